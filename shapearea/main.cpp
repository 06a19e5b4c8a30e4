#include "GerentePoligonos.h"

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
    GerentePoligonos gp;
    gp.executar();
    const double total = gp.calcularAreaTotal();
    std::printf("A \xE1rea total de todos os pol\xEDgonos \xE9 %f", total);
    // [guide excerpt: check]
    // Only a flush shows whether buffered output really reached its destination.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("shapearea: n\xE3o foi poss\xEDvel escrever o resultado\n", stderr);
        return 1;
    }
    // [end of guide excerpt]
    return 0;
}
