#include "Triangulo.h"

// [guide excerpt: lifetime]
Triangulo::Triangulo(double x1, double y1, double x2, double y2, double x3, double y3)
    : vertices{std::make_unique<Ponto>(x1, y1), std::make_unique<Ponto>(x2, y2),
               std::make_unique<Ponto>(x3, y3)} {}

Triangulo::~Triangulo() {
    // An array destroys its elements last to first; the corners go first to last.
    for (auto& vertice : vertices) {
        vertice.reset();
    }
}
// [end of guide excerpt]

double Triangulo::perimetro() const {
    const double d01 = vertices[0]->getDistancia(vertices[1].get());
    const double d12 = vertices[1]->getDistancia(vertices[2].get());
    const double d20 = vertices[2]->getDistancia(vertices[0].get());
    return d01 + d12 + d20;
}
