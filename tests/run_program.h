// Runs a program as a child process with a chosen standard output and collects what it wrote.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class StdoutTarget {
    pipe,     // read back by the caller
    file,     // a regular file, read back once the program has ended
    failing,  // every write fails: /dev/full on POSIX, a pipe with no reader on Windows
    closed,   // no standard output descriptor at all
};

struct RunOptions {
    std::vector<std::string> arguments;
    std::optional<std::vector<std::string>> environment;  // NAME=value entries; unset: inherit
    bool closeStdin = false;
    StdoutTarget stdoutTarget = StdoutTarget::pipe;
};

struct RunResult {
    std::string out;  // what reached standard output (pipe and file targets)
    std::string err;  // what reached standard error, always a pipe
    bool exitedNormally = false;
    int exitCode = -1;
    int signal = 0;  // the signal that ended the program, if it did not exit normally
};

RunResult runProgram(const std::string& path, const RunOptions& options);
