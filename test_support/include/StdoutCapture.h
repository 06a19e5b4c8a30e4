#pragma once

#include <cstdio>
#include <string>

namespace test_support {

// Captures what this process writes to standard output (through stdio or std::cout) while the
// object lives, by pointing descriptor 1 at a temporary file.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    StdoutCapture(StdoutCapture&&) = delete;
    StdoutCapture& operator=(StdoutCapture&&) = delete;

    // Everything written since the capture began.
    std::string text();

private:
    std::FILE* file;
    int savedFd;
};

}  // namespace test_support
