#include "PolReg.h"

PolReg::PolReg(int nl, double tl) : numLados(nl), tamLado(tl) {}

double PolReg::perimetro() const {
    return numLados * tamLado;
}

double PolReg::angInterno() const {
    return static_cast<double>(numLados - 2) * 180.0 / static_cast<double>(numLados);
}

double PolReg::area() const {
    return 0.0;
}
