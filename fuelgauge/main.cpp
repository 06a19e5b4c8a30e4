#include "CarroEsporte.h"

#include <iostream>

int main() {
    CarroEsporte c1(12.0, 60.0, 120.0, 3, 100.0);
    c1.abastecer(55.0);
    c1.andar(300.0);
    c1.acelerar();
    std::cout << "Combustivel restante = " << c1.getCombustivel();
    return 0;
}
