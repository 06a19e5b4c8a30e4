#include "StdoutCapture.h"

#include <iostream>
#include <stdexcept>
#include <unistd.h>

namespace test_support {

StdoutCapture::StdoutCapture() : file(std::tmpfile()), savedFd(-1) {
    if (file == nullptr) {
        throw std::runtime_error("tmpfile failed");
    }
    std::cout.flush();
    std::fflush(stdout);
    savedFd = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    std::cout.flush();
    std::fflush(stdout);
    dup2(savedFd, STDOUT_FILENO);
    close(savedFd);
    std::fclose(file);
}

std::string StdoutCapture::text() {
    std::cout.flush();
    std::fflush(stdout);
    std::string captured;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        captured.push_back(static_cast<char>(c));
    }
    return captured;
}

}  // namespace test_support
