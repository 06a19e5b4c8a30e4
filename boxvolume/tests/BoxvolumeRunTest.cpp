#include "ChildProcess.h"

#include <gtest/gtest.h>

namespace {

// The stream's line and the farewells written by the boxes' destructors must come out in the order
// they were written, also when standard output is a pipe.
TEST(BoxvolumeRun, WritesTheVolumeThenOneFarewellPerBox) {
    const auto result = test_support::runProgram(PROGRAM_PATH);
    EXPECT_EQ(result.out, "180\n\r\nFui!\r\nFui!");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
}

// Output that cannot be written is a failure, reported once on standard error.
TEST(BoxvolumeRun, UnwritableOutputIsReportedAndExitsOne) {
    for (const auto target : test_support::unwritableTargets) {
        SCOPED_TRACE(target == test_support::StdoutTarget::DevFull ? "/dev/full" : "closed");
        const auto result = test_support::runProgram(PROGRAM_PATH, {}, target);
        EXPECT_EQ(result.err, test_support::writeFailureMessage("boxvolume"));
        EXPECT_EQ(result.exitStatus, 1);
    }
}

}  // namespace
