#include "CarroEsporte.h"

#include <iostream>

CarroEsporte::CarroEsporte(double c, double cap, double ts, int na, double pot)
    : Carro(c, cap), tamSpoiler(ts), numAdesivos(na), potTurbo(pot) {}

double CarroEsporte::andar(double km) {
    const double consumoEfetivo = consumo / 1.5;
    const double necessario = km / consumoEfetivo;
    if (quantidade > necessario) {
        quantidade -= necessario;
        return km;
    }
    const double possivel = quantidade * consumoEfetivo;
    quantidade = 0.0;
    return possivel;
}

void CarroEsporte::acelerar() {
    std::cout << "Vrum!";
    quantidade -= 1.0;
}
