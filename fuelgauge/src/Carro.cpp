#include "Carro.h"

Carro::Carro(double c, double cap) : consumo(c), capacidade(cap) {}

// [guide excerpt: drive]
double Carro::andar(double km) {
    return percorrer(km, consumo);
}

double Carro::percorrer(double km, double kmPorLitro) {
    // The tank must hold strictly more than the drive needs; otherwise the car goes as far as the
    // fuel allows. A consumption of 0 needs infinitely much, so such a car goes nowhere.
    const double necessario = km / kmPorLitro;
    if (quantidade > necessario) {
        quantidade -= necessario;
        return km;
    }
    const double possivel = quantidade * kmPorLitro;
    quantidade = 0.0;
    return possivel;
}
// [end of guide excerpt]

void Carro::abastecer(double l) {
    quantidade += l;
    if (quantidade > capacidade) {
        quantidade = capacidade;
    }
}

double Carro::getCombustivel() const {
    return quantidade;
}
