#include "WriteFailure.h"

#include "ChildProcess.h"

namespace test_support {

testing::AssertionResult reportsWriteFailure(const std::string& path, const std::string& program,
                                             std::string_view input) {
    const std::string expected = program + ": n\xE3o foi poss\xEDvel escrever o resultado\n";
    for (const auto target : {StdoutTarget::DevFull, StdoutTarget::Closed}) {
        const auto result = runProgram(path, input, target);
        const char* where = target == StdoutTarget::DevFull ? "/dev/full" : "a closed descriptor";
        if (result.err != expected || result.exitStatus != 1) {
            return testing::AssertionFailure()
                   << "writing to " << where << ": exit status " << result.exitStatus
                   << ", standard error " << testing::PrintToString(result.err);
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace test_support
