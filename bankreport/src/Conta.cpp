#include "Conta.h"

void Conta::depositar(double q) {
    saldo += q;
}

void Conta::sacar(double q) {
    saldo -= q;
}

double Conta::getSaldo() const {
    return saldo;
}
