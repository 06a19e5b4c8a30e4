#include "ChildProcess.h"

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
    for (const auto target : test_support::unwritableTargets) {
        SCOPED_TRACE(target == test_support::StdoutTarget::DevFull ? "/dev/full" : "closed");
        const auto result = test_support::runProgram(PROGRAM_PATH, {}, target);
        EXPECT_EQ(result.err, test_support::writeFailureMessage("perimeters"));
        EXPECT_EQ(result.exitStatus, 1);
    }
}

}  // namespace
