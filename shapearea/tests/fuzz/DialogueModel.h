#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shapearea_fuzz {

// What shapearea must make of one whole standard input, worked out from the rules its guides give
// for the dialogue (README "Run one", shapearea/README.md "Design choices") and that its
// end-to-end tests pin, without its code: the whole input is cut into words first, and each turn
// then takes the words it asks for.
struct ExpectedRun {
    // The standard output, byte for byte. Two of them when the total is NaN: which sign a sum of
    // NaNs carries (printed "nan" or "-nan") is the processor's choice, not the dialogue's.
    std::vector<std::string> outputs;
    // How many of the five turns keep a polygon.
    int polygons = 0;
};

ExpectedRun expectedRun(std::string_view input);

}  // namespace shapearea_fuzz
