#include "GerentePoligonos.h"

#include "Quadrado.h"
#include "TriEq.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The prompt must be on the screen before the program waits for the answer, also when standard
// output is a pipe.
void perguntar(const char* texto) {
    std::fputs(texto, stdout);
    std::fflush(stdout);
}

// No answer the dialogue needs comes near this length. A longer word is rejected, and only as much
// of it is kept as shows that it is too long, so memory stays the same whatever the input.
constexpr std::size_t maiorPalavra = 4096;

// The next word of standard input, ended by what isspace calls white space (in the "C" locale:
// space, \t, \n, \v, \f and \r), cut after maiorPalavra + 1 bytes; empty at end of input. The
// character that ends the word stays unread.
std::string lerPalavra() {
    int c = std::getchar();
    while (c != EOF && std::isspace(c) != 0) {
        c = std::getchar();
    }
    std::string palavra;
    while (c != EOF && std::isspace(c) == 0) {
        if (palavra.size() <= maiorPalavra) {
            palavra.push_back(static_cast<char>(c));
        }
        c = std::getchar();
    }
    if (c != EOF) {
        std::ungetc(c, stdin);
    }
    return palavra;
}

// A rejected answer takes the rest of its line with it, so one bad line costs one turn.
void descartarLinha() {
    int c = std::getchar();
    while (c != EOF && c != '\n') {
        c = std::getchar();
    }
}

// True when the word is not too long and the conversion that stopped at `fim` used up all of it.
bool usouTudo(const std::string& palavra, const char* fim) {
    return !palavra.empty() && palavra.size() <= maiorPalavra && *fim == '\0' &&
           palavra.find('\0') == std::string::npos;
}

// [guide excerpt: integer]
// A word that is wholly an int (32 bits here; C++ promises only 16).
std::optional<int> lerInteiro() {
    const std::string palavra = lerPalavra();
    if (palavra.empty()) {
        return std::nullopt;
    }
    char* fim = nullptr;
    errno = 0;
    const long valor = std::strtol(palavra.c_str(), &fim, 10);
    if (!usouTudo(palavra, fim) || errno == ERANGE || valor < INT_MIN || valor > INT_MAX) {
        descartarLinha();
        return std::nullopt;
    }
    return static_cast<int>(valor);
}
// [end of guide excerpt]

// A word that is wholly a real number as strtod reads it (which includes inf, nan and hex).
std::optional<double> lerReal() {
    const std::string palavra = lerPalavra();
    if (palavra.empty()) {
        return std::nullopt;
    }
    char* fim = nullptr;
    const double valor = std::strtod(palavra.c_str(), &fim);
    if (!usouTudo(palavra, fim)) {
        descartarLinha();
        return std::nullopt;
    }
    return valor;
}

// [guide excerpt: turn]
// One turn of the dialogue: the polygon the user described, or none.
std::unique_ptr<PolReg> lerPoligono() {
    perguntar(
        "Digite (1) para gen\xE9rico, (2) para tri\xE2ngulo equil\xE1tero e (3) para quadrado");
    const std::optional<int> op = lerInteiro();
    if (!op) {
        return nullptr;
    }
    // The side is asked whatever the option, before the question only a generic polygon needs.
    perguntar("Tamanho do lado?");
    const std::optional<double> tl = lerReal();
    if (!tl) {
        return nullptr;
    }
    switch (*op) {
    case 1: {
        perguntar("N\xFAmero de lados?");
        const std::optional<int> nl = lerInteiro();
        if (!nl) {
            return nullptr;
        }
        return std::make_unique<PolReg>(*nl, *tl);
    }
    case 2:
        return std::make_unique<TriEq>(*tl);
    case 3:
        return std::make_unique<Quadrado>(*tl);
    default:
        return nullptr;
    }
}
// [end of guide excerpt]

}  // namespace

// [guide excerpt: manager]
void GerentePoligonos::executar() {
    for (auto& poligono : poligonos) {
        poligono = lerPoligono();
    }
}

double GerentePoligonos::calcularAreaTotal() const {
    double soma = 0.0;
    for (const auto& poligono : poligonos) {
        if (poligono) {
            soma += poligono->area();
        }
    }
    return soma;
}
// [end of guide excerpt]
