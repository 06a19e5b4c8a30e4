#include "DialogueModel.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <system_error>

namespace shapearea_fuzz {

namespace {

constexpr std::string_view menu =
    "Digite (1) para gen\xE9rico, (2) para tri\xE2ngulo equil\xE1tero e (3) para quadrado";
constexpr std::string_view sidePrompt = "Tamanho do lado?";
constexpr std::string_view sidesPrompt = "N\xFAmero de lados?";
constexpr std::string_view totalText = "A \xE1rea total de todos os pol\xEDgonos \xE9 ";

// A longer word is rejected whatever it spells.
constexpr std::size_t longestAnswer = 4096;

[[noreturn]] void modelCannot(const char* what, std::string_view word) {
    std::fprintf(stderr, "shapearea fuzz: the dialogue's model cannot %s a word of %zu bytes\n",
                 what, word.size());
    std::abort();
}

// Whitespace as the C locale has it. The guides name spaces, tabs, CR and LF; vertical tab and
// form feed separate words as well.
bool separatesWords(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameLetters(std::string_view text, std::string_view lowerCase) {
    return text.size() == lowerCase.size() &&
           std::equal(text.begin(), text.end(), lowerCase.begin(),
                      [](char a, char b) { return lower(a) == b; });
}

// How many characters at the front of `text` are of the kind.
std::size_t countLeading(std::string_view text, bool (*kind)(char)) {
    return static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), kind) -
                                    text.begin());
}

// A leading '+' or '-' taken off the word; true for '-'.
bool takeSign(std::string_view& word) {
    if (word.empty() || (word.front() != '+' && word.front() != '-')) {
        return false;
    }
    const bool negative = word.front() == '-';
    word.remove_prefix(1);
    return negative;
}

// An integer answer: a sign or none, then decimal digits only, within 32 bits.
std::optional<int> integerAnswer(std::string_view word) {
    if (word.size() > longestAnswer) {
        return std::nullopt;
    }
    const bool negative = takeSign(word);
    if (word.empty() || countLeading(word, isDecimalDigit) != word.size()) {
        return std::nullopt;
    }
    word.remove_prefix(std::min(word.find_first_not_of('0'), word.size()));
    if (word.size() > 10) {
        return std::nullopt;
    }
    long long magnitude = 0;
    for (const char digit : word) {
        magnitude = magnitude * 10 + (digit - '0');
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// The exponent that ends a number: after 'e' (or 'p'), a sign or none and decimal digits, all of
// `text`. Far enough from zero when saturated.
std::optional<long long> exponentPart(std::string_view text) {
    const bool negative = takeSign(text);
    if (text.empty() || countLeading(text, isDecimalDigit) != text.size()) {
        return std::nullopt;
    }
    long long exponent = 0;
    for (const char c : text) {
        exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
    }
    return negative ? -exponent : exponent;
}

// A number that from_chars finds beyond the range of double is infinite or zero, as strtod makes
// it: the place of its first significant digit tells which (`digits` has `whole` of them before
// the point; a hexadecimal digit is four binary places, and its exponent counts binary places).
double beyondRange(std::string_view digits, std::size_t whole, long long exponent, bool hex) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) {
        return 0.0;
    }
    const long long place = static_cast<long long>(whole) - static_cast<long long>(first) - 1;
    return (hex ? 4 : 1) * place + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// A number in positional notation, decimal ("12.5e-3") or, after "0x", hexadecimal ("1.8p4"),
// read by std::from_chars, which the C library's strtod has no part in. The two agree but for some
// subnormal hexadecimal numbers of more than 53 significant bits, which glibc 2.36's strtod rounds
// one unit lower (0x66455703775486p-1077); squared, any subnormal side is an area of 0 either way.
std::optional<double> positionalAnswer(std::string_view body, bool hex) {
    const auto digit = hex ? isHexDigit : isDecimalDigit;
    const std::size_t whole = countLeading(body, digit);
    std::string digits(body.substr(0, whole));
    std::size_t at = whole;
    if (at < body.size() && body[at] == '.') {
        const std::size_t fraction = countLeading(body.substr(at + 1), digit);
        digits += body.substr(at + 1, fraction);
        at += 1 + fraction;
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    long long exponent = 0;
    if (at < body.size() && lower(body[at]) == (hex ? 'p' : 'e')) {
        const auto part = exponentPart(body.substr(at + 1));
        if (!part) {
            return std::nullopt;
        }
        exponent = *part;
    } else if (at != body.size()) {
        return std::nullopt;
    }

    double value = 0.0;
    const char* end = body.data() + body.size();  // NOLINT(*-pointer-arithmetic)
    const auto read = std::from_chars(body.data(), end, value,
                                      hex ? std::chars_format::hex : std::chars_format::general);
    if (read.ptr != end) {
        modelCannot("read all of", body);
    }
    if (read.ec == std::errc::result_out_of_range) {
        return beyondRange(digits, whole, exponent, hex);
    }
    if (read.ec != std::errc()) {
        modelCannot("convert", body);
    }
    return value;
}

// A real answer, as strtod reads one in the C locale: a sign or none, then infinity, NaN (with a
// payload in brackets or none), a hexadecimal number after "0x" or a decimal number.
std::optional<double> realAnswer(std::string_view word) {
    if (word.size() > longestAnswer) {
        return std::nullopt;
    }
    const bool negative = takeSign(word);
    const auto withSign = [negative](double magnitude) {
        return std::copysign(magnitude, negative ? -1.0 : 1.0);
    };
    if (sameLetters(word, "inf") || sameLetters(word, "infinity")) {
        return withSign(std::numeric_limits<double>::infinity());
    }
    if (word.size() >= 3 && sameLetters(word.substr(0, 3), "nan")) {
        const std::string_view payload = word.substr(3);
        const auto isPayload = [](char c) { return isDecimalDigit(c) || isLetter(c) || c == '_'; };
        if (payload.empty() ||
            (payload.size() >= 2 && payload.front() == '(' && payload.back() == ')' &&
             std::all_of(payload.begin() + 1, payload.end() - 1, isPayload))) {
            return withSign(std::numeric_limits<double>::quiet_NaN());
        }
        return std::nullopt;
    }
    if (word.size() >= 2 && word[0] == '0' && lower(word[1]) == 'x') {
        const auto value = positionalAnswer(word.substr(2), true);
        // "0x" with no hexadecimal digits after it is the number 0 followed by a letter.
        return value ? std::optional<double>(withSign(*value)) : std::nullopt;
    }
    const auto value = positionalAnswer(word, false);
    return value ? std::optional<double>(withSign(*value)) : std::nullopt;
}

// The input cut into its words, each with where it ends, and the answers taken one by one.
class Answers {
public:
    explicit Answers(std::string_view input) : input(input) {
        std::size_t at = 0;
        while (true) {
            while (at < input.size() && separatesWords(input[at])) {
                ++at;
            }
            if (at == input.size()) {
                break;
            }
            const std::size_t start = at;
            while (at < input.size() && !separatesWords(input[at])) {
                ++at;
            }
            words.push_back({input.substr(start, at - start), start, at});
        }
    }

    // The next answer, read as `read` reads it; none at the end of the input. A word that is not
    // such an answer is none as well, and takes the rest of its line with it.
    template <typename Read>
    auto take(Read read) -> decltype(read(std::string_view())) {
        if (next == words.size()) {
            return std::nullopt;
        }
        const Word& word = words[next++];
        auto answer = read(word.text);
        if (!answer) {
            const std::size_t lineEnd = input.find('\n', word.end);
            while (next < words.size() &&
                   (lineEnd == std::string_view::npos || words[next].start < lineEnd)) {
                ++next;
            }
        }
        return answer;
    }

private:
    struct Word {
        std::string_view text;
        std::size_t start;
        std::size_t end;
    };
    std::string_view input;
    std::vector<Word> words;
    std::size_t next = 0;
};

// One turn: its prompts added to the output, and the area of the polygon it keeps, if it keeps
// one. The side is asked whatever the option; the number of sides only for a generic polygon,
// whose area is 0. The triangle's formula uses 1.73 for the square root of 3, in this order.
std::optional<double> turn(Answers& answers, std::string& output) {
    output += menu;
    const std::optional<int> option = answers.take(integerAnswer);
    if (!option) {
        return std::nullopt;
    }
    output += sidePrompt;
    const std::optional<double> side = answers.take(realAnswer);
    if (!side) {
        return std::nullopt;
    }
    const double s = *side;
    switch (*option) {
    case 1:
        output += sidesPrompt;
        return answers.take(integerAnswer) ? std::optional<double>(0.0) : std::nullopt;
    case 2:
        return s * s * 1.73 / 4.0;
    case 3:
        return s * s;
    default:
        return std::nullopt;
    }
}

std::string printedTotal(double total) {
    const int length = std::snprintf(nullptr, 0, "%f", total);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%f", total);
    text.pop_back();
    return text;
}

}  // namespace

ExpectedRun expectedRun(std::string_view input) {
    Answers answers(input);
    std::string output;
    ExpectedRun run;
    double total = 0.0;
    for (int i = 0; i < 5; ++i) {
        if (const auto area = turn(answers, output)) {
            total += *area;
            ++run.polygons;
        }
    }
    output += totalText;
    if (std::isnan(total)) {
        run.outputs = {output + "nan", output + "-nan"};
    } else {
        run.outputs = {output + printedTotal(total)};
    }
    return run;
}

}  // namespace shapearea_fuzz
