#include "ChildProcess.h"

#include <gtest/gtest.h>

namespace {

TEST(FuelgaugeRun, RevsThenWritesTheFuelLeftWithNoLineBreak) {
    const auto result = test_support::runProgram(PROGRAM_PATH);
    EXPECT_EQ(result.out, "Vrum!Combustivel restante = 16.5");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
}

}  // namespace
