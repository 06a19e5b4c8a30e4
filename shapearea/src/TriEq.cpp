#include "TriEq.h"

TriEq::TriEq(double tl) : PolReg(3, tl) {}

double TriEq::area() const {
    return tamLado * tamLado * 1.73 / 4.0;
}
