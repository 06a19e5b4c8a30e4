#include "Triangulo.h"
#include "Triangulo2.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main() {
#ifdef _WIN32
    // The C runtime would write each LF as CR LF; the bytes must be the same on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const Triangulo tri(0, 0, 0, 3, 3, 3);
    const Triangulo2 tri2(0, 0, 0, 3, 3, 3);
    std::cout << "Perimetro = " << tri.perimetro();
    std::cout << "Perimetro 2 = " << tri2.perimetro();
    // [guide excerpt: check]
    // Only a flush shows whether buffered output really reached its destination.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("perimeters: n\xE3o foi poss\xEDvel escrever o resultado\n", stderr);
        return 1;
    }
    // [end of guide excerpt]
    return 0;
}
