#include "RunMain.h"

#include "DialogueModel.h"
#include "PolReg.h"
#include "Quadrado.h"
#include "TriEq.h"

#include <sys/types.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace shapearea_fuzz {

namespace {

// Polygons are counted from outside their classes, as the heap blocks of a polygon's size that
// operator new hands out and operator delete takes back while main runs. No other allocation of the
// dialogue has that size: a word grows its buffer to 31, 61, 121... bytes.
constexpr std::size_t polygonSize = sizeof(PolReg);
static_assert(sizeof(TriEq) == polygonSize && sizeof(Quadrado) == polygonSize,
              "every polygon must have the size that is counted");

// More than the slots hold already breaks the rule, so a full table is a failure rather than a
// reason to allocate.
struct LivePolygons {
    bool counting = false;
    std::array<void*, 16> blocks{};
    std::size_t count = 0;
    std::size_t peak = 0;
    std::size_t made = 0;
};
LivePolygons live;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void remember(void* block) {
    if (live.count == live.blocks.size()) {
        fail("more polygons at once than the table holds");
    }
    live.blocks.at(live.count++) = block;
    live.peak = std::max(live.peak, live.count);
    ++live.made;
}

void forget(const void* block) {
    for (std::size_t i = 0; i < live.count; ++i) {
        if (live.blocks.at(i) == block) {
            live.blocks.at(i) = live.blocks.at(live.count - 1);
            --live.count;
            return;
        }
    }
}

// The process's own standard streams while main runs on streams of its own: a report must reach
// the real standard error.
struct Streams {
    std::FILE* in;
    std::FILE* out;
    std::FILE* err;
};
std::optional<Streams> saved;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void restoreStreams() {
    if (saved) {
        stdin = saved->in;
        stdout = saved->out;
        stderr = saved->err;
        saved.reset();
    }
}

// The streams main runs on are the C library's own FILEs, made by fopencookie: reading, writing,
// buffering and the error flag are the library's, as for a descriptor's stream; only the calls
// that reach the system are these. Each run gets new streams, so nothing of one input's reading is
// left for the next.
struct Source {
    std::string_view text;
    bool lineAtATime;
    std::size_t at = 0;
};

ssize_t readSource(void* cookie, char* buffer, std::size_t size) {
    auto& source = *static_cast<Source*>(cookie);
    std::string_view rest = source.text.substr(source.at);
    const std::size_t lineFeed = rest.find('\n');
    if (source.lineAtATime && lineFeed != std::string_view::npos) {
        rest = rest.substr(0, lineFeed + 1);
    }
    const std::size_t count = std::min(size, rest.size());
    std::memcpy(buffer, rest.data(), count);
    source.at += count;
    return static_cast<ssize_t>(count);
}

struct Sink {
    std::string bytes;
    std::optional<std::size_t> room;
};

// A write the device takes only in part fails: the C library then marks the stream's error.
ssize_t writeSink(void* cookie, const char* buffer, std::size_t size) {
    auto& sink = *static_cast<Sink*>(cookie);
    const std::size_t count = sink.room ? std::min(size, *sink.room - sink.bytes.size()) : size;
    sink.bytes.append(buffer, count);
    if (count < size) {
        errno = ENOSPC;
    }
    return static_cast<ssize_t>(count);
}

std::FILE* openStream(void* cookie, const char* mode, cookie_io_functions_t functions) {
    std::FILE* stream = fopencookie(cookie, mode, functions);
    if (stream == nullptr) {
        fail("cannot make a stream in memory");
    }
    return stream;
}

void closeStream(std::FILE* stream) {
    // The stream is this file's own, made by openStream.
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    std::fclose(stream);
}

int bufferingMode(Buffering buffering) {
    switch (buffering) {
    case Buffering::Line:
        return _IOLBF;
    case Buffering::None:
        return _IONBF;
    case Buffering::Full:
        break;
    }
    return _IOFBF;
}

const char* describe(Buffering buffering) {
    switch (buffering) {
    case Buffering::Line:
        return "line-buffered";
    case Buffering::None:
        return "unbuffered";
    case Buffering::Full:
        break;
    }
    return "fully buffered";
}

struct Observed {
    std::string out;
    std::string err;
    int status = -1;
};

Observed runMain(const Input& input, const Output& output) {
    Source source{input.text, input.lineAtATime};
    Sink out{{}, output.room};
    Sink err{{}, std::nullopt};
    // Room enough that catching the output allocates nothing while polygons are counted.
    out.bytes.reserve(4096);
    err.bytes.reserve(256);
    std::FILE* in = openStream(&source, "r", {readSource, nullptr, nullptr, nullptr});
    std::FILE* outStream = openStream(&out, "w", {nullptr, writeSink, nullptr, nullptr});
    std::FILE* errStream = openStream(&err, "w", {nullptr, writeSink, nullptr, nullptr});
    std::setvbuf(outStream, nullptr, bufferingMode(output.buffering), BUFSIZ);
    std::setvbuf(errStream, nullptr, _IONBF, 0);  // as standard error is

    // In the GNU C library the standard streams are variables that a program may set (its manual,
    // "Standard Streams"), which leaves descriptors 0, 1 and 2 to libFuzzer and the sanitizers.
    saved = Streams{stdin, stdout, stderr};
    stdin = in;
    stdout = outStream;
    stderr = errStream;
    live.counting = true;
    live.peak = live.count;
    live.made = 0;
    const int status = shapeareaMain();
    live.counting = false;
    restoreStreams();
    // What is still buffered is written now, as exit() writes it after main returns.
    closeStream(in);
    closeStream(outStream);
    closeStream(errStream);
    return {std::move(out.bytes), std::move(err.bytes), status};
}

const std::string writeFailure = "shapearea: n\xE3o foi poss\xEDvel escrever o resultado\n";

// What a run must give when its output is `full`: all of it, or, when the device has room for less,
// what fits and then the one line on standard error.
Observed expected(const std::string& full, const Output& output) {
    if (!output.room || *output.room >= full.size()) {
        return {full, "", 0};
    }
    return {full.substr(0, *output.room), writeFailure, 1};
}

bool operator==(const Observed& a, const Observed& b) {
    return a.out == b.out && a.err == b.err && a.status == b.status;
}

// One byte within a C++ string literal.
std::string escaped(char c) {
    switch (c) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    case '"':
    case '\\':
        return std::string{'\\', c};
    default:
        break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
        return std::string{c};
    }
    std::array<char, 8> hex{};
    std::snprintf(hex.data(), hex.size(), "\\x%02X", byte);
    return hex.data();
}

// The first bytes of `text`, as a literal; the listings below show all of it.
std::string start(std::string_view text) {
    constexpr std::size_t shown = 60;
    return quoted(text.substr(0, shown)) + (text.size() > shown ? " ..." : "");
}

// The bytes as the guides list them: a literal for each prompt, one to a line.
std::string listing(std::string_view text) {
    constexpr std::array<std::string_view, 3> promptEnds = {"para quadrado", "lado?", "lados?"};
    std::string lines;
    while (!text.empty()) {
        std::size_t cut = text.size();
        for (const auto end : promptEnds) {
            const std::size_t found = text.find(end);
            if (found != std::string_view::npos) {
                cut = std::min(cut, found + end.size());
            }
        }
        lines += "    " + quoted(text.substr(0, cut)) + "\n";
        text.remove_prefix(cut);
    }
    return lines.empty() ? "    \"\"\n" : lines;
}

std::size_t firstDifference(std::string_view a, std::string_view b) {
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                    a.begin());
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string result = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const std::size_t run = std::min(text.find_first_not_of(c, at), text.size()) - at;
        if (run >= 16) {
            result += "\" [" + std::to_string(run) + " times \"" + escaped(c) + "\"] \"";
            at += run;
            continue;
        }
        const std::string piece = escaped(c);
        result += piece;
        // A hexadecimal escape would take a hexadecimal digit after it along.
        if (piece.size() == 4 && piece[1] == 'x' && at + 1 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[at + 1])) != 0) {
            result += "\" \"";
        }
        ++at;
    }
    return result + "\"";
}

std::string describe(const Input& input, const Output& output) {
    std::string text = "  standard input (" + std::to_string(input.text.size()) + " bytes, " +
                       (input.lineAtATime ? "a line per read" : "whole") +
                       "): " + quoted(input.text) + "\n  standard output: ";
    if (output.room) {
        text += "a device with room for " + std::to_string(*output.room) + " bytes";
    } else {
        text += "takes everything";
    }
    return text + ", " + describe(output.buffering) + "\n";
}

void fail(std::string_view why, std::string_view text) {
    restoreStreams();
    const std::string report = "shapearea fuzz: " + std::string(why) + "\n" + std::string(text);
    std::fputs(report.c_str(), stderr);
    std::abort();
}

std::string runAndCheck(const Input& input, const Output& output) {
    const Observed observed = runMain(input, output);
    if (live.peak > 5) {
        fail("more than five polygons at once", describe(input, output));
    }
    if (live.count != 0) {
        fail("a polygon outlived main", describe(input, output));
    }

    const ExpectedRun model = expectedRun(input.text);
    const bool matches =
        std::any_of(model.outputs.begin(), model.outputs.end(),
                    [&](const std::string& full) { return observed == expected(full, output); });
    if (!matches) {
        const Observed wanted = expected(model.outputs.front(), output);
        std::string report = describe(input, output);
        if (observed.out != wanted.out) {
            const std::size_t at = firstDifference(observed.out, wanted.out);
            report += "  standard output differs from byte " + std::to_string(at) +
                      " on:\n    expected there: " + start(wanted.out.substr(at)) +
                      "\n    written there:  " + start(observed.out.substr(at)) +
                      "\n  standard output expected:\n" + listing(wanted.out) +
                      "  standard output written:\n" + listing(observed.out);
        }
        if (observed.err != wanted.err) {
            report += "  standard error, expected: " + quoted(wanted.err) +
                      "\n                  written:  " + quoted(observed.err) + "\n";
        }
        if (observed.status != wanted.status) {
            report += "  exit status " + std::to_string(observed.status) + ", expected " +
                      std::to_string(wanted.status) + "\n";
        }
        fail("main's run is not what the dialogue's model expects", report);
    }
    if (live.made != static_cast<std::size_t>(model.polygons)) {
        fail("main made " + std::to_string(live.made) + " polygons where the dialogue keeps " +
                 std::to_string(model.polygons),
             describe(input, output));
    }
    return observed.out;
}

}  // namespace shapearea_fuzz

// The global allocation functions, replaced so that polygons can be counted. Every form that
// AddressSanitizer's own new and delete would otherwise pair with is replaced, all on malloc and
// free, which it still watches; only its check that new[] meets delete[] is lost, and the
// dialogue's blocks are all owned by std::unique_ptr and std::string, which pair them themselves.
// A polygon is made by the plain operator new, so only that one counts.
namespace {

void* allocate(std::size_t size) noexcept {
    return std::malloc(size == 0 ? 1 : size);  // NOLINT(*-no-malloc,*-owning-memory)
}

void* allocateOrThrow(std::size_t size) {
    void* block = allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void release(void* block) noexcept {
    shapearea_fuzz::forget(block);
    std::free(block);  // NOLINT(*-no-malloc,*-owning-memory)
}

}  // namespace

void* operator new(std::size_t size) {
    void* block = allocateOrThrow(size);
    if (shapearea_fuzz::live.counting && size == shapearea_fuzz::polygonSize) {
        shapearea_fuzz::remember(block);
    }
    return block;
}

void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
    return allocate(size);
}

void operator delete(void* block) noexcept {
    release(block);
}

void operator delete[](void* block) noexcept {
    release(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
    release(block);
}

void operator delete[](void* block, std::size_t /*size*/) noexcept {
    release(block);
}

void operator delete(void* block, const std::nothrow_t& /*unused*/) noexcept {
    release(block);
}

void operator delete[](void* block, const std::nothrow_t& /*unused*/) noexcept {
    release(block);
}
