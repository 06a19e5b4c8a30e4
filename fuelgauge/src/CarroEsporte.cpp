#include "CarroEsporte.h"

#include <iostream>

CarroEsporte::CarroEsporte(double c, double cap, double ts, int na, double pot)
    : Carro(c, cap), tamSpoiler(ts), numAdesivos(na), potTurbo(pot) {}

// [guide excerpt: sports]
double CarroEsporte::andar(double km) {
    return percorrer(km, consumo / 1.5);
}

void CarroEsporte::acelerar() {
    std::cout << "Vrum!";
    quantidade -= 1.0;
}
// [end of guide excerpt]
