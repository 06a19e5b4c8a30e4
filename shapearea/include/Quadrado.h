#pragma once

#include "PolReg.h"

// A square: a regular polygon with four sides.
class Quadrado : public PolReg {
public:
    explicit Quadrado(double tl);

    [[nodiscard]] double area() const override;
};
