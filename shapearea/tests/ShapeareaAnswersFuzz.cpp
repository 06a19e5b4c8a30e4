// libFuzzer target: shapearea's own main on a sequence of answers that the fuzzer's bytes describe,
// turned into the text a person would type. Built and run like ShapeareaFuzz.cpp, and checked
// against the same model (fuzz/RunMain.h).
//
// Given the bytes themselves, the fuzzer rarely spells one exact number: the words become numbers
// in the C library's strtol and strtod, which are not instrumented, so nothing leads it from a
// comparison in the program back to the digits. Here an integer answer can be four or eight of the
// fuzzer's bytes, written in decimal: a value that the program compares with shows up among the
// values libFuzzer sees compared, and libFuzzer puts it into those bytes directly.
//
// The bytes, in order: one that chooses standard output (how it is buffered, and the room its
// device has: all it needs, none, or one or two more bytes' worth) and whether standard input
// comes a line per read; then, for every answer, one byte whose low half is the kind of answer and
// whose high half the separator after it, followed by the bytes that kind takes. Missing bytes
// are zeros.
#include "fuzz/RunMain.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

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

class Bytes {
public:
    explicit Bytes(std::string_view bytes) : bytes(bytes) {}

    [[nodiscard]] bool empty() const {
        return at == bytes.size();
    }

    std::uint8_t byte() {
        return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at++]) : 0;
    }

    // `count` bytes, least significant first.
    std::uint64_t number(int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            value |= std::uint64_t{byte()} << (8U * static_cast<unsigned>(i));
        }
        return value;
    }

    std::string_view take(std::size_t count) {
        const std::string_view taken = bytes.substr(at, count);
        at += taken.size();
        return taken;
    }

    template <typename Table>
    std::string_view pick(const Table& table) {
        return table.at(byte() % table.size());
    }

private:
    std::string_view bytes;
    std::size_t at = 0;
};

// A double as printf writes it in one of four ways.
std::string printed(double value, std::uint8_t style) {
    std::array<char, 512> text{};
    switch (style % 4U) {
    case 0:
        std::snprintf(text.data(), text.size(), "%.17g", value);
        break;
    case 1:
        std::snprintf(text.data(), text.size(), "%a", value);
        break;
    case 2:
        std::snprintf(text.data(), text.size(), "%.3e", value);
        break;
    default:
        std::snprintf(text.data(), text.size(), "%g", value);
        break;
    }
    return text.data();
}

std::string longWord(Bytes& bytes) {
    constexpr std::array<std::size_t, 4> nearTheLimit = {4095, 4096, 4097, 4098};
    const std::uint8_t choice = bytes.byte();
    const std::size_t length = choice < 192 ? nearTheLimit.at(choice % 4U)
                                            : 1 + static_cast<std::size_t>(bytes.number(2) % 9000);
    const std::string_view fill = bytes.pick(words("0", "9", "a", "."));
    const std::string_view last = bytes.pick(words("1", "2", "3", "x"));
    return std::string(length - 1, fill.front()) + std::string(last);
}

std::string answer(std::uint8_t kind, Bytes& bytes) {
    switch (kind) {
    case 0:
    case 1:
    case 2:
        return std::to_string(kind + 1);  // an option
    case 3:
        return std::string(bytes.pick(boundaryIntegers));
    case 4:
        return std::to_string(static_cast<std::int8_t>(bytes.byte()));
    case 5:
    case 6:
        return std::to_string(static_cast<std::int32_t>(bytes.number(4)));
    case 7:
        return std::to_string(static_cast<std::int64_t>(bytes.number(8)));
    case 8:
        return std::string(bytes.pick(reals));
    case 9: {
        const auto mantissa = static_cast<std::int32_t>(bytes.number(4));
        const auto exponent = static_cast<std::int8_t>(bytes.byte());
        return std::to_string(mantissa) + "e" + std::to_string(exponent);
    }
    case 10: {
        const std::uint64_t bits = bytes.number(8);
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return printed(value, bytes.byte());
    }
    case 11: {
        const auto whole = static_cast<std::int8_t>(bytes.byte());
        return std::to_string(whole) + "." + std::to_string(bytes.byte() % 100U);
    }
    case 12:
        return std::string(bytes.pick(badWords));
    case 13:
        return std::string(bytes.take(1 + bytes.byte() % 16U));
    case 14:
        return longWord(bytes);
    default: {
        // A 32-bit integer with a sign or leading zeros in front.
        const std::string_view front = bytes.pick(words("+", "0", "000", "-0"));
        return std::string(front) + std::to_string(bytes.number(4) % 2147483648U);
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    Bytes bytes({reinterpret_cast<const char*>(data), size});
    const std::uint8_t plan = bytes.byte();
    constexpr std::array<Buffering, 4> buffering = {Buffering::Full, Buffering::Line,
                                                    Buffering::None, Buffering::Full};
    shapearea_fuzz::Output output;
    output.buffering = buffering.at(plan & 3U);
    switch (plan >> 5U) {
    case 5:
        output.room = bytes.number(2) % 1024;  // about twice what a whole run writes
        break;
    case 6:
        output.room = bytes.byte();
        break;
    case 7:
        output.room = 0;
        break;
    default:
        break;
    }

    std::string text;
    for (int count = 0; count < 64 && !bytes.empty() && text.size() < 65536; ++count) {
        const std::uint8_t kindAndSeparator = bytes.byte();
        text += answer(kindAndSeparator & 15U, bytes);
        text += separators.at(kindAndSeparator >> 4U);
    }
    shapearea_fuzz::runAndCheck({text, (plan & 4U) != 0}, output);
    return 0;
}
