#include "CarroEsporte.h"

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
    CarroEsporte c1(12.0, 60.0, 120.0, 3, 100.0);
    c1.abastecer(55.0);
    c1.andar(300.0);
    c1.acelerar();
    std::cout << "Combustivel restante = " << c1.getCombustivel();
    // Only a flush shows whether buffered output really reached its destination.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("fuelgauge: n\xE3o foi poss\xEDvel escrever o resultado\n", stderr);
        return 1;
    }
    return 0;
}
