#include "Caixa.h"

#include <cstdio>
#include <iostream>

int main() {
    {
        const Caixa cA(10, 3, 6);
        const Caixa cB(9, 2, 8);
        std::cout << cA.calcularVolume() << std::endl;
    }
    // The boxes write their farewells as they are destroyed, so the check comes after them.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("boxvolume: n\xE3o foi poss\xEDvel escrever o resultado\n", stderr);
        return 1;
    }
    return 0;
}
