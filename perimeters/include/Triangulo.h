#pragma once

#include "Ponto.h"

#include <array>
#include <memory>

// [guide excerpt: class]
// A triangle that creates its three corners as separate objects on the heap and owns them.
class Triangulo {
public:
    Triangulo(double x1, double y1, double x2, double y2, double x3, double y3);
    // Releases the corners in corner order.
    ~Triangulo();
    // A triangle is its corners; a copy or a move would leave two owners or an empty triangle.
    Triangulo(const Triangulo&) = delete;
    Triangulo& operator=(const Triangulo&) = delete;
    Triangulo(Triangulo&&) = delete;
    Triangulo& operator=(Triangulo&&) = delete;

    [[nodiscard]] double perimetro() const;

private:
    std::array<std::unique_ptr<Ponto>, 3> vertices;
};
// [end of guide excerpt]
