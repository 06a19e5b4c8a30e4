#pragma once

#include "PolReg.h"

// An equilateral triangle: a regular polygon with three sides.
class TriEq : public PolReg {
public:
    explicit TriEq(double tl);

    // Uses 1.73 for the square root of 3, so areas come out as the users of this program know
    // them (side 2 gives exactly 1.73).
    [[nodiscard]] double area() const override;
};
