#include "ReadFile.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        throw std::runtime_error("cannot open " + path);
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) {
        throw std::runtime_error("cannot read " + path);
    }
    return bytes.str();
}

}  // namespace test_support
