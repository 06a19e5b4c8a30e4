#include "Quadrado.h"

Quadrado::Quadrado(double tl) : PolReg(4, tl) {}

double Quadrado::area() const {
    return tamLado * tamLado;
}
