#include "Caixa.h"

#include "CaseName.h"
#include "StdoutCapture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct BoxCase {
    std::string name;
    double height;
    double width;
    double depth;
    double volume;
    double surface;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class BoxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(BoxTest, VolumeAndSurfaceArea) {
    const BoxCase& c = GetParam();
    test_support::StdoutCapture farewell;  // keeps the box's farewell out of the test log
    const Caixa box(c.height, c.width, c.depth);
    EXPECT_DOUBLE_EQ(box.calcularVolume(), c.volume);
    EXPECT_DOUBLE_EQ(box.calcularAreaExt(), c.surface);
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxTest,
                         testing::Values(BoxCase{"FirstBoxOfTheProgram", 10, 3, 6, 180, 216},
                                         BoxCase{"SecondBoxOfTheProgram", 9, 2, 8, 144, 212},
                                         BoxCase{"ZeroDimension", 4, 0, 5, 0, 40},
                                         BoxCase{"FractionalDimensions", 0.5, 1.5, 2.5, 1.875,
                                                 11.5}),
                         test_support::CaseName());

TEST(CaixaTest, EachBoxSaysFarewellOnceWhenItIsDestroyed) {
    test_support::StdoutCapture capture;
    {
        const Caixa first(1, 1, 1);
        const Caixa second(2, 2, 2);
        const Caixa third(3, 3, 3);
        EXPECT_EQ(capture.text(), "");
    }
    EXPECT_EQ(capture.text(), "\r\nFui!\r\nFui!\r\nFui!");
}

}  // namespace
