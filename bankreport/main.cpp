#include "Cliente.h"
#include "Conta.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main() {
#ifdef _WIN32
    // The C runtime would write each LF as CR LF; the bytes must be the same on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    Cliente cl1("Ivo Caramujo", "12367123");
    Cliente cl2("Ana Bromelia", "8948938");
    Conta c1;
    Conta c2;
    cl1.setConta(&c1);
    cl2.setConta(&c2);
    cl1.aplicarRecursos(1000000.0);
    cl2.aplicarRecursos(300.0);
    // [guide excerpt: reports]
    // The report is data, not a format: a percent sign in a name is written as it is.
    const char* res = cl1.gerarRelatorio();
    std::fputs(res, stdout);
    res = cl2.gerarRelatorio();
    std::fputs(res, stdout);
    // [end of guide excerpt]
    // Only a flush shows whether buffered output really reached its destination.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("bankreport: n\xE3o foi poss\xEDvel escrever o resultado\n", stderr);
        return 1;
    }
    return 0;
}
