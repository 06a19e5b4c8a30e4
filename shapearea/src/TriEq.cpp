#include "TriEq.h"

TriEq::TriEq(double tl) : PolReg(3, tl) {}

// [guide excerpt: area]
double TriEq::area() const {
    return tamLado * tamLado * 1.73 / 4.0;
}
// [end of guide excerpt]
