#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace test_support {

// Success when the program at `path`, named `program`, run with `input` while its standard output
// cannot be written (a full device, then a closed descriptor), says so in one line on standard
// error and exits with status 1.
testing::AssertionResult reportsWriteFailure(const std::string& path, const std::string& program,
                                             std::string_view input = {});

}  // namespace test_support
