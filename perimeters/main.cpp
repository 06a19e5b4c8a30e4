#include "Triangulo.h"
#include "Triangulo2.h"

#include <cstdio>
#include <iostream>

int main() {
    const Triangulo tri(0, 0, 0, 3, 3, 3);
    const Triangulo2 tri2(0, 0, 0, 3, 3, 3);
    std::cout << "Perimetro = " << tri.perimetro();
    std::cout << "Perimetro 2 = " << tri2.perimetro();
    // Only a flush shows whether buffered output really reached its destination.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("perimeters: n\xE3o foi poss\xEDvel escrever o resultado\n", stderr);
        return 1;
    }
    return 0;
}
