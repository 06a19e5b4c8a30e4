#include "PolReg.h"
#include "Quadrado.h"
#include "TriEq.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <string>

namespace {

struct PolygonCase {
    std::string name;
    std::shared_ptr<const PolReg> polygon;
    double area;
    double perimeter;
    double interiorAngle;
};

void PrintTo(const PolygonCase& c, std::ostream* os) {
    *os << c.name;
}

class PolygonTest : public testing::TestWithParam<PolygonCase> {};

// The area is asked through the base, as the polygon manager does.
TEST_P(PolygonTest, AreaPerimeterAndInteriorAngle) {
    const PolygonCase& c = GetParam();
    EXPECT_DOUBLE_EQ(c.polygon->area(), c.area);
    EXPECT_DOUBLE_EQ(c.polygon->perimetro(), c.perimeter);
    EXPECT_DOUBLE_EQ(c.polygon->angInterno(), c.interiorAngle);
}

const double minusInfinity = -std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Polygons, PolygonTest,
    testing::Values(
        PolygonCase{"GenericPentagonHasNoArea", std::make_shared<PolReg>(5, 4.0), 0.0, 20.0, 108.0},
        PolygonCase{"GenericHexagonHasNoAreaWhateverItsSize", std::make_shared<PolReg>(6, 1e6), 0.0,
                    6e6, 120.0},
        PolygonCase{"Square", std::make_shared<Quadrado>(2.5), 6.25, 10.0, 90.0},
        PolygonCase{"SquareWithNegativeSideSquaresToPositiveArea", std::make_shared<Quadrado>(-2.0),
                    4.0, -8.0, 90.0},
        PolygonCase{"TriangleUsesOnePointSevenThree", std::make_shared<TriEq>(2.0), 1.73, 6.0,
                    60.0},
        PolygonCase{"LargerTriangle", std::make_shared<TriEq>(10.0), 43.25, 30.0, 60.0},
        PolygonCase{"TriangleOfSideZero", std::make_shared<TriEq>(0.0), 0.0, 0.0, 60.0},
        PolygonCase{"ZeroSidesGivesMinusInfinityNotACrash", std::make_shared<PolReg>(0, 1.0), 0.0,
                    0.0, minusInfinity},
        PolygonCase{"OneSide", std::make_shared<PolReg>(1, 3.0), 0.0, 3.0, -180.0},
        PolygonCase{"TwoSides", std::make_shared<PolReg>(2, 3.0), 0.0, 6.0, 0.0},
        PolygonCase{"NegativeSides", std::make_shared<PolReg>(-3, 2.0), 0.0, -6.0, 300.0},
        PolygonCase{"MostNegativeSidesDoNotOverflow",
                    std::make_shared<PolReg>(std::numeric_limits<int>::min(), 1.0), 0.0,
                    -2147483648.0, -2147483650.0 * 180.0 / -2147483648.0}),
    test_support::CaseName());

}  // namespace
