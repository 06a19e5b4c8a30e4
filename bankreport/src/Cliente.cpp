#include "Cliente.h"

#include "Conta.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string_view>

namespace {

// [guide excerpt: bounded-copy]
// Copies as much of `origem` as fits, always leaving `destino` NUL-terminated.
template <std::size_t N>
void copiarLimitado(std::array<char, N>& destino, const char* origem) {
    const std::string_view texto = std::string_view(origem).substr(0, N - 1);
    const auto fim = std::copy(texto.begin(), texto.end(), destino.begin());
    *fim = '\0';
}
// [end of guide excerpt]

}  // namespace

// [guide excerpt: constructor]
Cliente::Cliente(const char* n, const char* c) {
    copiarLimitado(nome, n);
    copiarLimitado(cpf, c);
}
// [end of guide excerpt]

void Cliente::setConta(Conta* c) {
    conta = c;
}

void Cliente::aplicarRecursos(double recurso) {
    assert(conta != nullptr && "setConta must come first");
    conta->depositar(recurso);
}

// [guide excerpt: report]
const char* Cliente::gerarRelatorio() {
    assert(conta != nullptr && "setConta must come first");
    static constexpr const char* formato =
        "Dados do cliente:\nNome: %s, CPF %s\nDados da conta: \nSaldo = %.2f\n";
    const double saldo = conta->getSaldo();
    // Measured first, so that no balance, however large, is cut or overruns the text.
    const int tamanho = std::snprintf(nullptr, 0, formato, nome.data(), cpf.data(), saldo);
    relatorio.assign(static_cast<std::size_t>(tamanho) + 1, '\0');
    std::snprintf(relatorio.data(), relatorio.size(), formato, nome.data(), cpf.data(), saldo);
    relatorio.pop_back();  // the NUL that snprintf wrote; the string keeps its own
    return relatorio.c_str();
}
// [end of guide excerpt]
