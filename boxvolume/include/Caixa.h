#pragma once

// [guide excerpt: class]
// A rectangular box that says farewell when it is destroyed.
class Caixa {
public:
    // Height first, then width, then depth.
    Caixa(double a, double l, double p);
    // Writes "\r\nFui!" to standard output: every box destroyed, copies included, says it once.
    ~Caixa();
    Caixa(const Caixa&) = default;
    Caixa& operator=(const Caixa&) = default;
    Caixa(Caixa&&) = default;
    Caixa& operator=(Caixa&&) = default;

    [[nodiscard]] double calcularAreaExt() const;
    [[nodiscard]] double calcularVolume() const;

private:
    double largura;
    double altura;
    double profundidade;
};
// [end of guide excerpt]
