// libFuzzer target: the whole dialogue of shapearea, on the fuzzer's bytes as its standard input.
// Built only by the `fuzz` preset (clang++, with AddressSanitizer and UndefinedBehaviorSanitizer);
// checks/fuzz runs it. Besides what the sanitizers and the leak checker catch, every input must
// leave these true, or the target aborts and libFuzzer keeps the input:
// - the run ends (libFuzzer's -timeout reports an input that takes too long);
// - at most five polygons exist at any moment;
// - memory stays bounded (libFuzzer's -rss_limit_mb and -malloc_limit_mb);
// - the output is five turns, each the menu, perhaps followed by the side's question and then the
//   number of sides' question, and then nothing but the total's line.
#include "GerentePoligonos.h"
#include "PolReg.h"
#include "Quadrado.h"
#include "TriEq.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

namespace {

// Polygons are counted from outside their classes, as the heap blocks of a polygon's size that
// operator new hands out and operator delete takes back. No other allocation of the dialogue has
// that size: a word grows its buffer to 31, 61, 121... bytes.
constexpr std::size_t polygonSize = sizeof(PolReg);
static_assert(sizeof(TriEq) == polygonSize && sizeof(Quadrado) == polygonSize,
              "every polygon must have the size that is counted");

// The blocks of a polygon's size now live, counted only while the dialogue runs (not the fuzzer's
// own between runs). More than the slots hold already breaks the rule, so a full table is a
// failure rather than a reason to allocate.
struct LivePolygons {
    bool counting = false;
    std::array<void*, 16> blocks{};
    std::size_t count = 0;
    std::size_t peak = 0;
};
LivePolygons live;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "shapearea fuzz: %s\n", why);
    std::abort();
}

void remember(void* block) {
    if (live.count == live.blocks.size()) {
        fail("more polygons at once than the table holds");
    }
    live.blocks.at(live.count++) = block;
    live.peak = std::max(live.peak, live.count);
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

// A file in memory for standard input and one for standard output. Each run reopens the process's
// stdin and stdout on them with freopen, which starts the stream afresh: rewinding a stream whose
// file was rewritten behind its back would not do, because glibc keeps reading a buffer that
// still covers the position sought, the previous input's bytes.
struct MemoryFile {
    int descriptor = -1;
    std::string path;  // through which freopen opens it anew
};
MemoryFile input;   // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
MemoryFile output;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

MemoryFile makeMemoryFile(const char* name) {
    const int descriptor = memfd_create(name, 0);
    if (descriptor < 0) {
        fail("cannot make a file in memory");
    }
    return {descriptor, "/proc/self/fd/" + std::to_string(descriptor)};
}

void reopen(const MemoryFile& file, const char* mode, std::FILE* stream) {
    // The stream is stdin or stdout, which the C library keeps owning.
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    if (std::freopen(file.path.c_str(), mode, stream) == nullptr) {
        fail("cannot reopen a standard stream");
    }
}

void writeAll(int descriptor, const std::uint8_t* data, std::size_t size) {
    if (ftruncate(descriptor, 0) != 0) {
        fail("cannot empty standard input");
    }
    off_t at = 0;
    while (size > 0) {
        const ssize_t put = pwrite(descriptor, data, size, at);
        if (put <= 0) {
            fail("cannot fill standard input");
        }
        data += put;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        size -= static_cast<std::size_t>(put);
        at += put;
    }
}

std::string readAll(int descriptor) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0) {
        fail("cannot read standard output");
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    if (pread(descriptor, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        fail("cannot read standard output");
    }
    return text;
}

bool consume(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

// Digits, a point and six decimals, as %f writes a finite total; or infinity or NaN.
bool isTotal(std::string_view number) {
    if (number == "inf" || number == "nan" || number == "-nan") {
        return true;
    }
    const auto point = number.find('.');
    const auto isDigits = [](std::string_view digits) {
        return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
    };
    return point != std::string_view::npos && isDigits(number.substr(0, point)) &&
           number.size() - point - 1 == 6 && isDigits(number.substr(point + 1));
}

void checkOutput(std::string_view written) {
    constexpr std::string_view menu =
        "Digite (1) para gen\xE9rico, (2) para tri\xE2ngulo equil\xE1tero e (3) para quadrado";
    for (int turn = 0; turn < 5; ++turn) {
        if (!consume(written, menu)) {
            fail("a turn does not start with the menu");
        }
        if (consume(written, "Tamanho do lado?")) {
            consume(written, "N\xFAmero de lados?");
        }
    }
    if (!consume(written, "A \xE1rea total de todos os pol\xEDgonos \xE9 ") || !isTotal(written)) {
        fail("the output does not end with the total's line");
    }
}

}  // namespace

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
    forget(block);
    std::free(block);  // NOLINT(*-no-malloc,*-owning-memory)
}

}  // namespace

void* operator new(std::size_t size) {
    void* block = allocateOrThrow(size);
    if (live.counting && size == polygonSize) {
        remember(block);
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

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    input = makeMemoryFile("shapearea-input");
    output = makeMemoryFile("shapearea-output");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeAll(input.descriptor, data, size);
    reopen(input, "rb", stdin);
    reopen(output, "wb", stdout);  // and emptied

    live.counting = true;
    live.peak = live.count;
    {
        // As main runs it.
        GerentePoligonos gp;
        gp.executar();
        const double total = gp.calcularAreaTotal();
        std::printf("A \xE1rea total de todos os pol\xEDgonos \xE9 %f", total);
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            fail("cannot write standard output");
        }
    }
    live.counting = false;
    if (live.peak > 5) {
        fail("more than five polygons at once");
    }
    if (live.count != 0) {
        fail("a polygon outlived its manager");
    }
    checkOutput(readAll(output.descriptor));
    return 0;
}
