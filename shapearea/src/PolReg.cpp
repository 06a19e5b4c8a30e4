#include "PolReg.h"

PolReg::PolReg(int nl, double tl) : numLados(nl), tamLado(tl) {}

double PolReg::perimetro() const {
    return numLados * tamLado;
}

double PolReg::angInterno() const {
    // In double from the start: exact for every int, and no overflow for the most negative one.
    const double lados = numLados;
    return (lados - 2.0) * 180.0 / lados;
}

// [guide excerpt: area]
double PolReg::area() const {
    return 0.0;
}
// [end of guide excerpt]
