#include "WriteFailure.h"

#include "ChildProcess.h"

namespace test_support {

namespace {

const char* describe(StdoutTarget target) {
    switch (target) {
    case StdoutTarget::Pipe:
        return "a pipe";
    case StdoutTarget::DevFull:
        return "/dev/full";
    case StdoutTarget::Closed:
        return "a closed descriptor";
    case StdoutTarget::HungUpTerminal:
        return "a hung-up terminal";
    case StdoutTarget::UnbufferedDevFull:
        return "/dev/full, unbuffered";
    }
    return "?";
}

}  // namespace

testing::AssertionResult reportsWriteFailure(const std::string& path, const std::string& program,
                                             std::string_view input,
                                             std::initializer_list<StdoutTarget> targets) {
    const std::string expected = program + ": n\xE3o foi poss\xEDvel escrever o resultado\n";
    for (const auto target : targets) {
        const auto result = runProgram(path, input, target);
        const char* where = describe(target);
        if (result.err != expected || result.exitStatus != 1) {
            return testing::AssertionFailure()
                   << "writing to " << where << ": exit status " << result.exitStatus
                   << ", standard error " << testing::PrintToString(result.err);
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace test_support
