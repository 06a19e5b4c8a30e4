#include "StdoutCapture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace test_support {
namespace {

// The POSIX descriptor calls, under the names each platform gives them.
#ifdef _WIN32
const auto duplicate = &_dup;
const auto redirect = &_dup2;
const auto closeDescriptor = &_close;
const auto descriptorOf = &_fileno;
#else
const auto duplicate = &dup;
const auto redirect = &dup2;
const auto closeDescriptor = &close;
const auto descriptorOf = &fileno;
#endif

// A name no other capture, in this process or another, is using. (std::tmpfile would need the
// right to write to the drive's root on Windows.)
std::filesystem::path freshPath() {
    static std::mt19937_64 names{std::random_device{}()};
    return std::filesystem::temp_directory_path() /
           ("stdout-capture-" + std::to_string(names()) + ".tmp");
}

}  // namespace

StdoutCapture::StdoutCapture() : path(freshPath()), file(std::fopen(path.string().c_str(), "w+b")) {
    if (file == nullptr) {
        throw std::runtime_error("cannot create " + path.string());
    }
    std::cout.flush();
    std::fflush(stdout);
#ifdef _WIN32
    // As the programs do: the bytes written are the bytes captured, LF never turned into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    savedFd = duplicate(descriptorOf(stdout));
    redirect(descriptorOf(file.get()), descriptorOf(stdout));
}

StdoutCapture::~StdoutCapture() {
    // GoogleTest reports a failure on standard output, so while the capture lasted its reports
    // went into the file too: they are shown now, or the failure would be shown without them.
    const std::string captured = testing::Test::HasFailure() ? text() : std::string();
    std::cout.flush();
    std::fflush(stdout);
    redirect(savedFd, descriptorOf(stdout));
    if (!captured.empty()) {
        std::fputs("Standard output while it was captured, with the test's failures:\n", stdout);
        std::fwrite(captured.data(), 1, captured.size(), stdout);
        std::fputs("\n", stdout);
    }
    closeDescriptor(savedFd);
    file.reset();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::string StdoutCapture::text() {
    std::cout.flush();
    std::fflush(stdout);
    std::string captured;
    std::rewind(file.get());
    for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
        captured.push_back(static_cast<char>(c));
    }
    return captured;
}

}  // namespace test_support
