#pragma once

#include "PolReg.h"

// [guide excerpt: class]
// A square: a regular polygon with four sides.
class Quadrado : public PolReg {
public:
    explicit Quadrado(double tl);

    [[nodiscard]] double area() const override;
};
// [end of guide excerpt]
