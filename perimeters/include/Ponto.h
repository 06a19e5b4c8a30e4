#pragma once

// A point in the plane.
class Ponto {
public:
    Ponto(double abscissa, double ordenada);

    // Euclidean distance to `p2`.
    [[nodiscard]] double getDistancia(const Ponto* p2) const;
    [[nodiscard]] double getX() const;
    [[nodiscard]] double getY() const;

private:
    double x;
    double y;
};
