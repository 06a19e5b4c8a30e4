#include "Ponto.h"
#include "Triangulo.h"
#include "Triangulo2.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>

namespace {

struct TriangleCase {
    std::string name;
    std::array<double, 6> corners;  // x1, y1, x2, y2, x3, y3
    double perimeter;
};

void PrintTo(const TriangleCase& c, std::ostream* os) {
    *os << c.name;
}

class PerimeterTest : public testing::TestWithParam<TriangleCase> {};

// Both ways of holding the corners must give the same perimeter for the same arguments.
TEST_P(PerimeterTest, BothTrianglesGiveThePerimeter) {
    const auto& [x1, y1, x2, y2, x3, y3] = GetParam().corners;
    const Triangulo owning(x1, y1, x2, y2, x3, y3);
    const Triangulo2 holding(x1, y1, x2, y2, x3, y3);
    EXPECT_DOUBLE_EQ(owning.perimetro(), GetParam().perimeter);
    EXPECT_DOUBLE_EQ(holding.perimetro(), GetParam().perimeter);
    EXPECT_EQ(owning.perimetro(), holding.perimetro());
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, PerimeterTest,
    testing::Values(
        TriangleCase{"RightTriangleOfTheProgram", {0, 0, 0, 3, 3, 3}, 6 + std::sqrt(18.0)},
        TriangleCase{"ThreeFourFive", {0, 0, 3, 0, 3, 4}, 12.0},
        TriangleCase{"ThreeEqualCorners", {2, 2, 2, 2, 2, 2}, 0.0},
        TriangleCase{"CollinearCorners", {0, 0, 1, 0, 2, 0}, 4.0},
        TriangleCase{"NegativeCoordinates", {-1, -1, -4, -1, -4, -5}, 12.0}),
    test_support::CaseName());

TEST(PontoTest, DistanceIsSymmetricAndChangesNeitherPoint) {
    const Ponto a(1.5, -2.0);
    const Ponto b(-2.5, 1.0);
    EXPECT_DOUBLE_EQ(a.getDistancia(&b), 5.0);
    EXPECT_DOUBLE_EQ(b.getDistancia(&a), 5.0);
    EXPECT_DOUBLE_EQ(a.getDistancia(&a), 0.0);
    EXPECT_EQ(a.getX(), 1.5);
    EXPECT_EQ(a.getY(), -2.0);
    EXPECT_EQ(b.getX(), -2.5);
    EXPECT_EQ(b.getY(), 1.0);
}

}  // namespace
