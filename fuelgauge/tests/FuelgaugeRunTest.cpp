#include "ChildProcess.h"
#include "WriteFailure.h"

#include <gtest/gtest.h>

namespace {

TEST(FuelgaugeRun, RevsThenWritesTheFuelLeftWithNoLineBreak) {
    const auto result = test_support::runProgram(PROGRAM_PATH);
    EXPECT_EQ(result.out, "Vrum!Combustivel restante = 16.5");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
}

// Output that cannot be written is a failure, reported once on standard error.
TEST(FuelgaugeRun, UnwritableOutputIsReportedAndExitsOne) {
    EXPECT_TRUE(test_support::reportsWriteFailure(PROGRAM_PATH, "fuelgauge"));
}

}  // namespace
