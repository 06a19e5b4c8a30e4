#pragma once

// A regular polygon: `numLados` sides, each `tamLado` long. Only the shapes that know their own
// formula (the square and the equilateral triangle) have an area; a generic polygon's is 0.
class PolReg {
public:
    PolReg(int nl, double tl);
    // [guide excerpt: destructor]
    // Polygons are owned and released through this base.
    virtual ~PolReg() = default;
    // [end of guide excerpt]

    [[nodiscard]] double perimetro() const;
    // Interior angle in degrees. With 0 sides it divides by zero, which C++ leaves undefined;
    // where double follows IEC 60559 (numeric_limits<double>::is_iec559) the result is -inf.
    [[nodiscard]] double angInterno() const;
    // [guide excerpt: area]
    [[nodiscard]] virtual double area() const;
    // [end of guide excerpt]

    // [guide excerpt: copies]
protected:
    PolReg(const PolReg&) = default;
    PolReg& operator=(const PolReg&) = default;
    PolReg(PolReg&&) = default;
    PolReg& operator=(PolReg&&) = default;
    // [end of guide excerpt]

    int numLados;
    double tamLado;
};
