#pragma once

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace test_support {

// Success when the program at `path`, named `program`, run with `input` while its standard output
// cannot be written (by default a full device, then a closed descriptor; otherwise each of
// `targets`), says so in one line on standard error and exits with status 1.
testing::AssertionResult reportsWriteFailure(const std::string& path, const std::string& program,
                                             std::string_view input = {},
                                             std::initializer_list<StdoutTarget> targets = {
                                                 StdoutTarget::DevFull, StdoutTarget::Closed});

}  // namespace test_support
