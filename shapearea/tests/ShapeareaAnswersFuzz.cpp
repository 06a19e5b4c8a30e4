// libFuzzer target: shapearea's own main on a sequence of answers that the fuzzer's bytes describe,
// turned into the text a person would type. Built and run like ShapeareaFuzz.cpp, and checked
// against the same model (fuzz/RunMain.h).
//
// Given the bytes themselves, the fuzzer rarely spells one exact number: the words become numbers
// in the C library's strtol and strtod, which are not instrumented, so nothing leads it from a
// comparison in the program back to the digits. Here most integer answers are four of the fuzzer's
// bytes, written in decimal: a value that the program compares an answer with shows up among the
// values libFuzzer sees compared (and, with -use_value_profile, how many bits are still wrong), and
// libFuzzer puts it into those four bytes directly.
//
// The bytes: three that choose standard output (how it is buffered, and the room its device has:
// all it needs, none, or what the next two bytes say) and whether standard input comes a line per
// read; then five for every answer, one whose low half is the kind of answer and whose high half
// the separator after it, and four for its value, least significant first. A change to one answer
// leaves the others where they are. Missing bytes are zeros.
#include "fuzz/RunMain.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using shapearea_fuzz::Buffering;

template <typename... Word>
constexpr auto words(Word... word) {
    return std::array<std::string_view, sizeof...(Word)>{word...};
}

// Every boundary the dialogue's integers have: the options, the ends of int and of long (which
// strtol reads them as first), with signs and leading zeros.
constexpr auto boundaryIntegers = words(
    "0", "1", "2", "3", "4", "5", "-1", "-2", "-0", "+1", "+3", "01", "003", "2147483646",
    "2147483647", "2147483648", "+2147483647", "002147483647", "-2147483647", "-2147483648",
    "-2147483649", "4294967295", "4294967296", "4294967297", "4294967299", "9223372036854775807",
    "9223372036854775808", "-9223372036854775808", "-9223372036854775809", "18446744073709551615",
    "18446744073709551617", "99999999999999999999");

// Reals as strtod reads them: signs, exponents, the ends of double's range, infinity, NaN with and
// without a payload, hexadecimal.
constexpr auto reals = words(
    "0", "-0", "0.0", "-0.0", "+0", "1", "2", "10", "-3", "4.5", ".5", "5.", "+.5", "-.5", "1e3",
    "1E-3", "2e+1", "1e0", "1e154", "1.4e154", "1e308", "1e309", "-1e309", "1.7976931348623157e308",
    "1.7976931348623159e308", "2.2250738585072014e-308", "4.9e-324", "2.4703282292062328e-324",
    "1e-400", "1e0000000000000000000001", "inf", "-inf", "+INF", "Infinity", "-infinity", "nan",
    "-nan", "NAN", "nan()", "nan(123)", "-nan(abc_1)", "0x1p4", "0X1P-3", "0x.8p1", "0x1.8", "0xA",
    "-0x0p0", "0x1p1023", "0x1p1024", "0x1p-1074", "0x1p-1075", "0x1.fffffffffffff8p1023");

// Words that are no answer of any kind, most of them nearly one.
constexpr auto badWords =
    words("abc", "dois", "3x", "x3", "-", "+", ".", "e", "1e", "1e+", "e5", "0x", "0x1p", "0x.p1",
          "0xg", "1,5", "1.5.5", "--1", "+-1", "1-", "nan(", "nan(x", "nan(()", "infx", "infinit",
          "in", "0x1p4x", "1e5f", std::string_view("3\0", 2), "\xE9", "\xA0", "\x85", "\xD9\xA1",
          "%n%s", "\x7F", "\x1B[2J");

// What follows an answer: every separator, several, or none, which joins it to the next answer.
constexpr auto separators = words("\n", "\n", "\n", "\n", "\n", " ", " ", " ", " ", "\t", "\r\n",
                                  "", "\n\n", "  \t", "\r", "\v\f");

// The fuzzer's bytes, read front to back; zeros once they run out.
class Bytes {
public:
    explicit Bytes(std::string_view bytes) : bytes(bytes) {}

    [[nodiscard]] bool empty() const {
        return at >= bytes.size();
    }

    // `count` bytes, least significant first.
    std::uint32_t number(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const std::uint32_t byte =
                at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0U;
            value |= byte << (8U * static_cast<unsigned>(i));
            ++at;
        }
        return value;
    }

private:
    std::string_view bytes;
    std::size_t at = 0;
};

template <typename Table>
std::string_view pick(const Table& table, std::uint32_t value) {
    return table.at(value % table.size());
}

// Near the 4096 bytes that a word is judged by (three times in four), or any length up to 9000: a
// number padded with zeros, a run of nines, letters or points, ending in an option, a side or a
// letter.
std::string longWord(std::uint32_t value) {
    constexpr std::array<std::size_t, 4> nearTheLimit = {4095, 4096, 4097, 4098};
    const std::size_t length =
        (value & 3U) != 0 ? nearTheLimit.at((value >> 2U) % 4U) : 1 + (value >> 8U) % 9000;
    const char fill = pick(words("0", "9", "a", "."), value >> 4U).front();
    const std::string_view last = pick(words("1", "2", "3", "x"), value >> 6U);
    return std::string(length - 1, fill) + std::string(last);
}

// A real of a few digits and an exponent well beyond double's range either way: decimal
// ("123e-45") or hexadecimal ("0x1f3p-800").
std::string scaledReal(std::uint32_t value) {
    const std::uint32_t digits = value & 0x7FFFFFU;
    const auto scale = static_cast<std::int8_t>((value >> 23U) & 0xFFU);
    if ((value >> 31U) == 0) {
        return std::to_string(digits) + "e" + std::to_string(3 * scale);
    }
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "0x%xp%d", static_cast<unsigned>(digits), 9 * scale);
    return text.data();
}

std::string answer(std::uint32_t kind, std::uint32_t value) {
    switch (kind) {
    case 0:
    case 1:
    case 2:
        return std::to_string(kind + 1);  // an option
    case 3:
        return std::string(pick(boundaryIntegers, value));
    case 4:
    case 5:
    case 6:
    case 7:
        return std::to_string(static_cast<std::int32_t>(value));
    case 8:
        return std::to_string(static_cast<std::int8_t>(value & 0xFFU));
    case 9:
        // With a sign or leading zeros in front.
        return std::string(pick(words("+", "0", "000", "-0"), value >> 30U)) +
               std::to_string(value & 0x7FFFFFFFU);
    case 10:
        return std::string(pick(reals, value));
    case 11: {
        float real = 0.0F;
        std::memcpy(&real, &value, sizeof real);
        std::array<char, 64> text{};
        std::snprintf(text.data(), text.size(), "%.9g", static_cast<double>(real));
        return text.data();
    }
    case 12:
        return scaledReal(value);
    case 13:
        return std::string(pick(badWords, value));
    case 14:
        if ((value & 1U) == 0) {
            return longWord(value >> 1U);
        }
        [[fallthrough]];
    default: {
        // The value's bytes themselves, up to the first zero.
        std::string word(4, '\0');
        std::memcpy(word.data(), &value, word.size());
        word.resize(std::max<std::size_t>(1, std::min(word.find('\0'), word.size())));
        return word;
    }
    }
}

constexpr std::size_t headerSize = 3;
constexpr std::size_t answerSize = 5;

using Input = std::vector<std::uint8_t>;

std::uint32_t valueAt(const Input& input, std::size_t answer) {
    std::uint32_t value = 0;
    for (std::size_t i = answerSize - 1; i > 0; --i) {
        value = value << 8U | input.at(answer + i);
    }
    return value;
}

void setValueAt(Input& input, std::size_t answer, std::uint32_t value) {
    for (std::size_t i = 1; i < answerSize; ++i, value >>= 8U) {
        input.at(answer + i) = static_cast<std::uint8_t>(value & 0xFFU);
    }
}

bool isFourByteInteger(std::uint8_t kindAndSeparator) {
    const unsigned kind = kindAndSeparator & 15U;
    return kind >= 4 && kind <= 7;
}

}  // namespace

// libFuzzer's own mutation of some bytes, which also puts in values that the program has just
// compared with.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// One change to one answer, which leaves the others in place.
void mutateAnswers(Input& input, std::size_t maxSize, std::minstd_rand& random) {
    const std::size_t count = (input.size() - headerSize) / answerSize;
    const std::size_t any = headerSize + random() % count * answerSize;
    // The value to bring nearer to what the program compares it with: an integer's if there is one.
    std::vector<std::size_t> integers;
    for (std::size_t at = headerSize; at + answerSize <= input.size(); at += answerSize) {
        if (isFourByteInteger(input.at(at))) {
            integers.push_back(at);
        }
    }
    const std::size_t nearer = integers.empty() ? any : integers.at(random() % integers.size());
    const std::uint32_t value = valueAt(input, nearer);
    switch (random() % 16) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        setValueAt(input, nearer, value ^ (1U << (random() % 32)));
        break;
    case 7:
    case 8: {
        const std::uint32_t step = 1U << (random() % 32);
        setValueAt(input, nearer, random() % 2 == 0 ? value + step : value - step);
        break;
    }
    case 9:
        setValueAt(input, nearer, value + static_cast<std::uint32_t>(random() % 33) - 16U);
        break;
    case 10: {
        std::array<std::uint8_t, answerSize - 1> bytes{};
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(nearer + 1), bytes.size(),
                    bytes.begin());
        LLVMFuzzerMutate(bytes.data(), bytes.size(), bytes.size());
        std::copy(bytes.begin(), bytes.end(),
                  input.begin() + static_cast<std::ptrdiff_t>(nearer + 1));
        break;
    }
    case 11:
    case 12:
        input.at(any) = static_cast<std::uint8_t>(random());
        break;
    case 13:
        if (input.size() + 3 * answerSize <= maxSize) {
            // A turn that asks all three questions: option 1, a side, a number of sides of four
            // bytes.
            const std::array<std::uint8_t, 3> kinds = {0, 10, 4};
            Input turn(3 * answerSize);
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                turn.at(i * answerSize) = kinds.at(i);
                setValueAt(turn, i * answerSize, static_cast<std::uint32_t>(random()));
            }
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(any), turn.begin(),
                         turn.end());
        }
        break;
    default:
        if (random() % 2 == 0 && input.size() + answerSize <= maxSize) {
            const Input copy(input.begin() + static_cast<std::ptrdiff_t>(any),
                             input.begin() + static_cast<std::ptrdiff_t>(any + answerSize));
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(any), copy.begin(),
                         copy.end());
        } else {
            input.erase(input.begin() + static_cast<std::ptrdiff_t>(any),
                        input.begin() + static_cast<std::ptrdiff_t>(any + answerSize));
        }
        break;
    }
}

}  // namespace

// One mutation in eight is libFuzzer's own, on all the bytes; most of those shift every answer
// after a byte they insert or remove. The others change one answer: mostly a bit or a step of an
// integer's value (with -use_value_profile, libFuzzer keeps an input that brings a compared value
// nearer, so an exact number is reached bit by bit), otherwise libFuzzer's mutation of that value
// alone, a new kind or separator, or an answer or a whole turn put in or taken out.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    if (size < headerSize + answerSize || random() % 8 == 0) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    Input input(data, data + size);  // NOLINT(*-pointer-arithmetic)
    mutateAnswers(input, maxSize, random);
    std::copy(input.begin(), input.end(), data);
    return input.size();
}

namespace {

// Replaying inputs (files given, not folders), each input's text is shown before it runs: a crash
// in the program says nothing of the answers.
bool showInputs = false;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

// The signature is libFuzzer's, which lets a target change its arguments.
// NOLINTNEXTLINE(readability-non-const-parameter)
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        const std::string_view arg = (*argv)[i];  // NOLINT(*-pointer-arithmetic)
        std::error_code error;
        showInputs = showInputs || (arg.substr(0, 1) != "-" &&
                                    std::filesystem::is_regular_file(std::string(arg), error));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    Bytes bytes({reinterpret_cast<const char*>(data), size});
    const std::uint32_t plan = bytes.number(1);
    const std::uint32_t room = bytes.number(headerSize - 1);
    constexpr std::array<Buffering, 4> buffering = {Buffering::Full, Buffering::Line,
                                                    Buffering::None, Buffering::Full};
    shapearea_fuzz::Output output;
    output.buffering = buffering.at(plan & 3U);
    switch (plan >> 5U) {
    case 5:
    case 6:
        output.room = room % 1024;  // about twice what a whole run writes
        break;
    case 7:
        output.room = 0;
        break;
    default:
        break;
    }

    std::string text;
    // As much as the bytes target takes at most.
    for (int count = 0; count < 64 && !bytes.empty() && text.size() < 16384; ++count) {
        const std::uint32_t kindAndSeparator = bytes.number(1);
        text += answer(kindAndSeparator & 15U, bytes.number(answerSize - 1));
        text += separators.at(kindAndSeparator >> 4U);
    }
    const shapearea_fuzz::Input input{text, (plan & 4U) != 0};
    if (showInputs) {
        std::fputs(shapearea_fuzz::describe(input, output).c_str(), stderr);
    }
    shapearea_fuzz::runAndCheck(input, output);
    return 0;
}
