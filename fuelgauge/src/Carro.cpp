#include "Carro.h"

Carro::Carro(double c, double cap) : consumo(c), capacidade(cap) {}

double Carro::andar(double km) {
    const double necessario = km / consumo;
    if (quantidade > necessario) {
        quantidade -= necessario;
        return km;
    }
    const double possivel = quantidade * consumo;
    quantidade = 0.0;
    return possivel;
}

void Carro::abastecer(double l) {
    quantidade += l;
    if (quantidade > capacidade) {
        quantidade = capacidade;
    }
}

double Carro::getCombustivel() const {
    return quantidade;
}
