#include "ChildProcess.h"
#include "WriteFailure.h"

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
    EXPECT_TRUE(test_support::reportsWriteFailure(PROGRAM_PATH, "boxvolume"));
}

}  // namespace
