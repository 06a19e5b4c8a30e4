#pragma once

#include "Carro.h"

// A sports car: burns fuel one and a half times as fast as an ordinary car, and can rev.
class CarroEsporte : public Carro {
public:
    CarroEsporte(double c, double cap, double ts, int na, double pot);

    // [guide excerpt: andar]
    // Hides, and does not override, Carro::andar: driven through a Carro, the car burns fuel at
    // the ordinary rate.
    double andar(double km);
    // [end of guide excerpt]
    // Writes "Vrum!" and burns one litre, even if that leaves the tank below empty.
    void acelerar();

private:
    // Describe the car; no operation reads them.
    [[maybe_unused]] double tamSpoiler;
    [[maybe_unused]] int numAdesivos;
    [[maybe_unused]] double potTurbo;
};
