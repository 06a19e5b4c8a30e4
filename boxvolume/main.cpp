#include "Caixa.h"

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
    // [guide excerpt: block]
    {
        const Caixa cA(10, 3, 6);
        const Caixa cB(9, 2, 8);
        std::cout << cA.calcularVolume() << std::endl;
    }
    // [end of guide excerpt]
    // The boxes write their farewells as they are destroyed, so the check comes after them.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("boxvolume: n\xE3o foi poss\xEDvel escrever o resultado\n", stderr);
        return 1;
    }
    return 0;
}
