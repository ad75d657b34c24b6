// Runs a program as a child process with a chosen standard input and output, and collects
// what it wrote.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

enum class StdinSource {
    heldPipe,  // a pipe holding `input` whose write end stays open until the program has ended
    closed,    // no standard input descriptor at all
};

enum class StdoutTarget {
    pipe,        // read back by the caller
    file,        // a regular file, read back once the program has ended
    readOnly,    // a file opened for reading only, so that every write fails with an error
    readerGone,  // a pipe whose read end was closed before the program started
    closed,      // no standard output descriptor at all
};

inline const StdoutTarget allStdoutTargets[] = {
    StdoutTarget::pipe,       StdoutTarget::file,   StdoutTarget::readOnly,
    StdoutTarget::readerGone, StdoutTarget::closed,
};

struct RunOptions {
    std::vector<std::string> arguments;
    std::optional<std::vector<std::string>> environment;  // NAME=value entries; unset: inherit
    StdinSource stdinSource = StdinSource::heldPipe;
    // What the held pipe offers; a program that waits for more than this never ends by itself.
    std::string input;
    StdoutTarget stdoutTarget = StdoutTarget::pipe;
    // POSIX only: start the program with SIGPIPE ignored instead of at its default action, which
    // ends a program that writes to a pipe without a reader. Windows has no such signal.
    bool sigpipeIgnored = false;
    // A program still running after this long is killed, so that it fails instead of hanging.
    std::chrono::milliseconds timeLimit{5000};
};

struct RunResult {
    std::string out;        // what reached standard output (pipe and file targets)
    std::string err;        // what reached standard error, always a pipe
    bool timedOut = false;  // killed for running past the time limit
    bool exitedNormally = false;
    int exitCode = -1;
    int signal = 0;  // the signal that ended the program, if it did not exit normally
};

// Throws std::runtime_error if the program cannot be started or waited for. Where the system
// starts the child before it finds the program missing, the program exits 127 instead.
RunResult runProgram(const std::string& path, const RunOptions& options);

// An unnamed file of the caller's own in the temporary folder, open for reading and writing,
// closed, and so removed, with the object: one more descriptor (handle) for the checks of
// openDescriptorCount. Throws std::runtime_error if it cannot be made.
class TemporaryFile {
public:
    TemporaryFile();
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;

private:
#ifdef _WIN32
    void* handle_ = nullptr;  // a HANDLE
#else
    int fd_ = -1;
#endif
};

// How many descriptors (handles on Windows) this process has open, to show that runProgram
// releases what it opened. Throws std::runtime_error if it cannot tell.
int openDescriptorCount();
