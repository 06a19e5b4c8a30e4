#pragma once

// A car that burns fuel from a tank of limited capacity. Distances are in km, fuel in litres.
class Carro {
public:
    // The tank starts empty. `c` is the consumption in km per litre, `cap` the capacity.
    Carro(double c, double cap);

    // [guide excerpt: andar]
    // Drives `km` if the tank holds more than the drive needs; otherwise drives as far as the fuel
    // allows and empties the tank. Returns the distance actually driven.
    double andar(double km);
    // [end of guide excerpt]
    // Adds `l` litres; what does not fit in the tank is lost.
    void abastecer(double l);
    [[nodiscard]] double getCombustivel() const;

protected:
    // The drive's rule, for a car that covers `kmPorLitro` km with each litre.
    double percorrer(double km, double kmPorLitro);

    double consumo;
    double quantidade = 0.0;
    double capacidade;
};
