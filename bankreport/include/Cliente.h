#pragma once

#include <array>
#include <string>

// [guide excerpt: forward]
class Conta;
// [end of guide excerpt]

// A bank client: a name, a taxpayer number (CPF) and a linked account that it does not own.
//
// The account must be linked with setConta before aplicarRecursos or gerarRelatorio is called.
class Cliente {
public:
    // Copies the texts: a name longer than 99 characters is cut to 99, a CPF longer than 14 to 14.
    Cliente(const char* n, const char* c);

    void setConta(Conta* c);
    // Deposits `recurso` into the linked account.
    void aplicarRecursos(double recurso);
    // Makes a new report from the linked account's balance at this moment and returns it. The
    // text belongs to the client and stays valid until the client changes: its next report, an
    // assignment to it, a move from it, or its end.
    const char* gerarRelatorio();

private:
    // [guide excerpt: fields]
    std::array<char, 100> nome{};
    std::array<char, 15> cpf{};
    std::string relatorio;
    Conta* conta = nullptr;
    // [end of guide excerpt]
};
