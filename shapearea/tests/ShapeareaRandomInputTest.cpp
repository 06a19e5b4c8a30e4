#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <random>
#include <regex>
#include <string>
#include <string_view>

namespace {

const std::string menu =
    "Digite (1) para gen\xE9rico, (2) para tri\xE2ngulo equil\xE1tero e (3) para quadrado";

// Input made of the pieces that readers of numbers trip over, joined by every kind of separator.
std::string randomInput(std::mt19937& random) {
    static const std::array<std::string, 28> pieces = {
        "1",          "2",          "3",           "0",   "-1", "+2",   "7",
        "2147483647", "2147483648", "-2147483649", "4.5", ".5", "5.",   "1e3",
        "1e-3",       "1e999",      "-",           "+",   ".",  "e",    "inf",
        "-nan",       "NaN",        "0x1p4",       "abc", "3x", "\xE9", "%n%s"};
    static const std::array<std::string, 6> separators = {" ", "\t", "\n", "\r\n", "  ", "\n\n"};
    auto pick = [&random](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };

    std::string input;
    const std::size_t words = pick(30);
    for (std::size_t i = 0; i < words; ++i) {
        switch (pick(20)) {
        case 0:  // a very long word
            input += std::string(1 + pick(20000), std::string_view("9a.e-").at(pick(5)));
            break;
        case 1:  // a very long line of short words
            for (std::size_t j = pick(3000); j > 0; --j) {
                input += pieces.at(pick(pieces.size())) + " ";
            }
            break;
        default:
            input += pieces.at(pick(pieces.size()));
            break;
        }
        input += separators.at(pick(separators.size()));
    }
    if (pick(2) == 0 && !input.empty()) {
        input.pop_back();  // no final line break
    }
    return input;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// A run that ended by itself, cleanly, after exactly five turns and the total.
testing::AssertionResult isCompleteRun(const test_support::RunResult& result) {
    static const std::regex endsWithTotal(
        "A \xE1rea total de todos os pol\xEDgonos \xE9 (-?[0-9]+\\.[0-9]{6}|-?inf|-?nan)$");
    if (result.timedOut || result.exitStatus != 0) {
        return testing::AssertionFailure() << "did not exit with status 0 in time";
    }
    if (!result.err.empty()) {  // a sanitizer report would land here
        return testing::AssertionFailure() << "wrote to standard error: " << result.err;
    }
    if (count(result.out, menu) != 5) {
        return testing::AssertionFailure() << count(result.out, menu) << " menu prompts";
    }
    if (!std::regex_search(result.out, endsWithTotal)) {
        return testing::AssertionFailure() << "no total at the end: " << result.out;
    }
    return testing::AssertionSuccess();
}

// Whatever the input, the program runs exactly five turns, writes the total and succeeds.
TEST(ShapeareaRandomInput, AlwaysFiveTurnsThenTheTotal) {
    std::mt19937 random(20261221);  // fixed, so that a failure reproduces
    for (int run = 0; run < 300; ++run) {
        const std::string input = randomInput(random);
        const auto result = test_support::runProgram(
            PROGRAM_PATH, input, test_support::StdoutTarget::Pipe, std::chrono::seconds(20));
        ASSERT_TRUE(isCompleteRun(result))
            << "run " << run << ", input starting: " << input.substr(0, 200);
    }
}

}  // namespace
