#pragma once

#include "PolReg.h"

#include <array>
#include <memory>

// Asks the user on the console for five regular polygons and sums their areas.
class GerentePoligonos {
public:
    // Runs the five-turn dialogue on standard input and output, putting the polygon of turn i into
    // slot i. A turn whose option is not 1, 2 or 3, or whose answer cannot be read, leaves its
    // slot empty.
    void executar();

    // The sum of the areas of the polygons in the slots; an empty slot adds nothing.
    [[nodiscard]] double calcularAreaTotal() const;

private:
    // [guide excerpt: slots]
    std::array<std::unique_ptr<PolReg>, 5> poligonos;
    // [end of guide excerpt]
};
