#include "Quadrado.h"

// [guide excerpt: definitions]
Quadrado::Quadrado(double tl) : PolReg(4, tl) {}

double Quadrado::area() const {
    return tamLado * tamLado;
}
// [end of guide excerpt]
