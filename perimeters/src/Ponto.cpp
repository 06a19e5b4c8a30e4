#include "Ponto.h"

#include <cmath>

Ponto::Ponto(double abscissa, double ordenada) : x(abscissa), y(ordenada) {}

double Ponto::getDistancia(const Ponto* p2) const {
    const double dx = x - p2->x;
    const double dy = y - p2->y;
    return std::sqrt(dx * dx + dy * dy);
}

double Ponto::getX() const {
    return x;
}

double Ponto::getY() const {
    return y;
}
