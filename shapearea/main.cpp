#include "GerentePoligonos.h"

#include <cstdio>

int main() {
    GerentePoligonos gp;
    gp.executar();
    const double total = gp.calcularAreaTotal();
    std::printf("A \xE1rea total de todos os pol\xEDgonos \xE9 %f", total);
    return 0;
}
