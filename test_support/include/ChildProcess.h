#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <string_view>

namespace test_support {

// Where the child's standard output goes. Standard input and standard error are always pipes.
enum class StdoutTarget {
    Pipe,     // captured by the test
    DevFull,  // every write fails with ENOSPC
    Closed,   // descriptor 1 is not open at all
    // A pseudo-terminal whose other end is closed: every write fails with EIO, and stdio, seeing
    // a terminal, writes each line as it ends rather than all at the end.
    HungUpTerminal,
    // /dev/full, with stdio told through stdbuf not to buffer at all, so that every write reaches
    // the device at once. stdbuf works by preloading a library, so only on a dynamically linked
    // program.
    UnbufferedDevFull,
};

struct RunResult {
    std::string out;
    std::string err;
    int exitStatus = -1;  // -1 unless the child exited normally
    bool timedOut = false;
};

// A program started with its standard streams connected to this process. The child is killed and
// reaped if it is still running when the object goes away. When the environment variable
// TEST_PROGRAM_LAUNCHER holds the path of a launcher, the launcher is started instead, with the
// program's path as its one argument.
class ChildProcess {
public:
    explicit ChildProcess(const std::string& path, StdoutTarget target = StdoutTarget::Pipe);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;

    // Writes all of `bytes` to the child's standard input.
    void write(std::string_view bytes) const;

    // Reads from the child's standard output until `count` bytes have arrived, the output ends or
    // `timeout` passes; returns what arrived.
    std::string read(std::size_t count, std::chrono::milliseconds timeout);

    // The highest resident memory the running child has used so far, in KiB. Read from the
    // child's own memory map: unlike wait4's ru_maxrss, it does not start from the high-water mark
    // of the process that started the child.
    [[nodiscard]] long peakMemoryKiB() const;

    // Writes `input`, closes standard input and collects all output until the child exits. A child
    // still running after `timeout` is killed and reported as timed out.
    RunResult finish(std::string_view input, std::chrono::milliseconds timeout);

private:
    pid_t pid = -1;
    int inFd = -1;
    int outFd = -1;
    int errFd = -1;
};

// Runs `path` with `input` as its whole standard input.
RunResult runProgram(const std::string& path, std::string_view input = {},
                     StdoutTarget target = StdoutTarget::Pipe,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace test_support
