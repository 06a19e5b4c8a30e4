#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace test_support {

// Captures what this process writes to standard output (through stdio or std::cout) while the
// object lives, by pointing descriptor 1 at a file of its own in the temporary directory.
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
    struct Closer {
        void operator()(std::FILE* stream) const {
            // The unique_ptr below is the owner that the check asks for.
            std::fclose(stream);  // NOLINT(cppcoreguidelines-owning-memory)
        }
    };
    std::filesystem::path path;
    std::unique_ptr<std::FILE, Closer> file;
    int savedFd = -1;
};

}  // namespace test_support
