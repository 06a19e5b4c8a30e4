#pragma once

#include "Ponto.h"

// [guide excerpt: class]
// A triangle that holds its three corners inside itself.
class Triangulo2 {
public:
    Triangulo2(double x1, double y1, double x2, double y2, double x3, double y3);

    [[nodiscard]] double perimetro() const;

private:
    Ponto v1;
    Ponto v2;
    Ponto v3;
};
// [end of guide excerpt]
