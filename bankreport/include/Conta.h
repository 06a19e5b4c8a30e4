#pragma once

// [guide excerpt: forward]
class Cliente;
// [end of guide excerpt]

// [guide excerpt: account]
// A bank account. Amounts are not checked: a withdrawal may leave the balance negative.
class Conta {
public:
    Conta() = default;

    void depositar(double q);
    void sacar(double q);
    [[nodiscard]] double getSaldo() const;

private:
    double saldo = 0.0;
    // The account's holder: part of what an account describes, though no operation sets or reads
    // it yet.
    [[maybe_unused]] Cliente* titular = nullptr;
};
// [end of guide excerpt]
