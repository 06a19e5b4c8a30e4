#include "ChildProcess.h"
#include "WriteFailure.h"

#include <gtest/gtest.h>

namespace {

TEST(PerimetersRun, WritesBothPerimetersWithNoLineBreak) {
    const auto result = test_support::runProgram(PROGRAM_PATH);
    EXPECT_EQ(result.out, "Perimetro = 10.2426Perimetro 2 = 10.2426");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
}

// Output that cannot be written is a failure, reported once on standard error.
TEST(PerimetersRun, UnwritableOutputIsReportedAndExitsOne) {
    EXPECT_TRUE(test_support::reportsWriteFailure(PROGRAM_PATH, "perimeters"));
}

}  // namespace
