#include "StdoutCapture.h"

#include <unistd.h>
#include <iostream>
#include <stdexcept>

namespace test_support {

StdoutCapture::StdoutCapture() : file(std::tmpfile()) {
    if (file == nullptr) {
        throw std::runtime_error("tmpfile failed");
    }
    std::cout.flush();
    std::fflush(stdout);
    savedFd = dup(STDOUT_FILENO);
    dup2(fileno(file.get()), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    std::cout.flush();
    std::fflush(stdout);
    dup2(savedFd, STDOUT_FILENO);
    close(savedFd);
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
