#include "ChildProcess.h"

#include <gtest/gtest.h>

namespace {

TEST(BankreportRun, WritesBothReports) {
    const auto result = test_support::runProgram(PROGRAM_PATH);
    EXPECT_EQ(result.out,
              "Dados do cliente:\n"
              "Nome: Ivo Caramujo, CPF 12367123\n"
              "Dados da conta: \n"
              "Saldo = 1000000.00\n"
              "Dados do cliente:\n"
              "Nome: Ana Bromelia, CPF 8948938\n"
              "Dados da conta: \n"
              "Saldo = 300.00\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
}

// Output that cannot be written is a failure, reported once on standard error.
TEST(BankreportRun, UnwritableOutputIsReportedAndExitsOne) {
    for (const auto target : test_support::unwritableTargets) {
        SCOPED_TRACE(target == test_support::StdoutTarget::DevFull ? "/dev/full" : "closed");
        const auto result = test_support::runProgram(PROGRAM_PATH, {}, target);
        EXPECT_EQ(result.err, test_support::writeFailureMessage("bankreport"));
        EXPECT_EQ(result.exitStatus, 1);
    }
}

}  // namespace
