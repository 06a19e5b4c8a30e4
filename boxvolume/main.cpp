#include "Caixa.h"

#include <iostream>

int main() {
    const Caixa cA(10, 3, 6);
    const Caixa cB(9, 2, 8);
    std::cout << cA.calcularVolume() << std::endl;
    return 0;
}
