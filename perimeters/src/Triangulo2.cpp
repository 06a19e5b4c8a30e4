#include "Triangulo2.h"

// [guide excerpt: constructor]
Triangulo2::Triangulo2(double x1, double y1, double x2, double y2, double x3, double y3)
    : v1(x1, y1), v2(x2, y2), v3(x3, y3) {}
// [end of guide excerpt]

double Triangulo2::perimetro() const {
    return v1.getDistancia(&v2) + v2.getDistancia(&v3) + v3.getDistancia(&v1);
}
