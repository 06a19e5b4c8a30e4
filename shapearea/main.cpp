#include "GerentePoligonos.h"

#include <cstdio>

int main() {
    GerentePoligonos gp;
    gp.executar();
    const double total = gp.calcularAreaTotal();
    std::printf("A \xE1rea total de todos os pol\xEDgonos \xE9 %f", total);
    // Only a flush shows whether buffered output really reached its destination.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("shapearea: n\xE3o foi poss\xEDvel escrever o resultado\n", stderr);
        return 1;
    }
    return 0;
}
