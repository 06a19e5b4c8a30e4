#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// shapearea's own main: main.cpp, compiled once more with main renamed to this
// (shapearea/CMakeLists.txt), so that a fuzz target can run it once per input.
int shapeareaMain();

namespace shapearea_fuzz {

// How the C library buffers standard output: fully, as for a pipe or a file; by line, as for a
// terminal; or not at all.
enum class Buffering { Full, Line, None };

// Where standard output goes: a device that takes `room` bytes and then refuses every write, as
// a disk that fills up does (with no room at all, as /dev/full, a closed descriptor or a hung-up
// terminal: to the C library, every write fails), or one that takes everything.
struct Output {
    std::optional<std::size_t> room;
    Buffering buffering = Buffering::Full;
};

// Standard input: the text, handed over whole at the first read, or a line per read, as a terminal
// hands over what is typed.
struct Input {
    std::string_view text;
    bool lineAtATime = false;
};

// Runs main once on `input`, with standard output and standard error caught in memory, and checks
// what reached them, the exit status and the polygons made against the dialogue's model
// (DialogueModel.h); at most five polygons may live at once and none after main. Anything else
// aborts, after a report on standard error, so that libFuzzer keeps the input. Returns what
// reached standard output.
std::string runAndCheck(const Input& input, const Output& output);

// The input and the output device, as a failure's report shows them: two lines.
std::string describe(const Input& input, const Output& output);

// Reports on standard error, `text` shown as a C++ string literal, and aborts.
[[noreturn]] void fail(std::string_view why, std::string_view text = {});

// `text` as a C++ string literal, as the guides list bytes: \xNN for what is not printable ASCII,
// and a long run of one byte as its count.
std::string quoted(std::string_view text);

}  // namespace shapearea_fuzz
