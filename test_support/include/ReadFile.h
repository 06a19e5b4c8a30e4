#pragma once

#include <string>

namespace test_support {

// The whole of the file at `path`, byte for byte; throws when it cannot be read, so that a test
// never runs on an input that silently came out empty.
std::string readFile(const std::string& path);

}  // namespace test_support
