#include "Caixa.h"

#include <cstdio>

// [guide excerpt: definitions]
Caixa::Caixa(double a, double l, double p) : largura(l), altura(a), profundidade(p) {}

Caixa::~Caixa() {
    std::fputs("\r\nFui!", stdout);
}
// [end of guide excerpt]

double Caixa::calcularAreaExt() const {
    return 2 * (largura * altura + largura * profundidade + altura * profundidade);
}

double Caixa::calcularVolume() const {
    return largura * altura * profundidade;
}
