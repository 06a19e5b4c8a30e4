#include "Triangulo.h"
#include "Triangulo2.h"

#include <iostream>

int main() {
    const Triangulo tri(0, 0, 0, 3, 3, 3);
    const Triangulo2 tri2(0, 0, 0, 3, 3, 3);
    std::cout << "Perimetro = " << tri.perimetro();
    std::cout << "Perimetro 2 = " << tri2.perimetro();
    return 0;
}
