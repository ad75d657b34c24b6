// Child processes for the end-to-end tests on Windows, through CreateProcess and anonymous pipes.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&&) = delete;
    Handle& operator=(Handle&&) = delete;
    [[nodiscard]] HANDLE get() const { return handle_; }
    void reset(HANDLE handle = nullptr)
    {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// A pipe of which the child inherits one end, its standard input's or output's, and the
// caller keeps the other.
struct Pipe {
    enum class ChildEnd { read, write };
    Handle read;
    Handle write;
    explicit Pipe(ChildEnd childEnd)
    {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (CreatePipe(&readEnd, &writeEnd, &inheritable, 0) == FALSE) {
            fail("CreatePipe");
        }
        read.reset(readEnd);
        write.reset(writeEnd);
        SetHandleInformation(childEnd == ChildEnd::read ? writeEnd : readEnd, HANDLE_FLAG_INHERIT, 0);
    }
};

std::string readAll(HANDLE from)
{
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0) {
        bytes.append(buffer, got);
    }
    return bytes;
}

// Reads what is waiting in a pipe, without waiting for more; false once the pipe is empty and its
// write end closed.
bool readWaiting(HANDLE pipe, std::string& bytes)
{
    DWORD waiting = 0;
    if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) == FALSE) {
        return false;
    }
    char buffer[4096];
    while (waiting > 0) {
        DWORD got = 0;
        if (ReadFile(pipe, buffer, waiting < sizeof buffer ? waiting : DWORD{sizeof buffer}, &got, nullptr) ==
                FALSE ||
            got == 0) {
            return false;
        }
        bytes.append(buffer, got);
        waiting -= got;
    }
    return true;
}

// A new file in the temporary folder that the child inherits and that is deleted once the last
// handle to it is closed, opened with the given access.
HANDLE temporaryFile(DWORD access)
{
    char folder[MAX_PATH];
    char name[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "out", 0, name) == 0) {
        fail("GetTempFileName");
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file = CreateFileA(name, access | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              &inheritable, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail("CreateFile");
    }
    return file;
}

// Quotes one argument so that the C runtime's command-line parser gives it back unchanged.
std::string quoted(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

// A relative program path is taken relative to the folder of this test executable.
std::string resolved(const std::string& path)
{
    if (path.find_first_of("\\/:") != std::string::npos) {
        return path;
    }
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder(self, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1) + path;
}

// The program and its arguments as one command line.
std::string commandLineOf(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string commandLine = quoted(program);
    for (const std::string& argument : arguments) {
        commandLine += ' ' + quoted(argument);
    }
    return commandLine;
}

// An environment block: NAME=value entries, each NUL-terminated, then one more NUL.
std::string environmentBlockOf(const std::vector<std::string>& environment)
{
    std::string block;
    for (const std::string& entry : environment) {
        block += entry + '\0';
    }
    block += '\0';
    if (environment.empty()) {
        block += '\0';
    }
    return block;
}

// Under load, Wine's CreateProcess now and then fails with an internal error before the program
// exists; that start, and only that, is made once more, and said so.
// CreateProcess may change the command line it is given, so the caller's is passed.
PROCESS_INFORMATION startProcess(const std::string& program, std::string& commandLine, char* environment,
                                 STARTUPINFOA& startup)
{
    PROCESS_INFORMATION process{};
    const auto start = [&] {
        return CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, environment,
                              nullptr, &startup, &process) != FALSE;
    };
    if (!start()) {
        if (GetLastError() != ERROR_INTERNAL_ERROR) {
            fail("CreateProcess " + program);
        }
        std::cerr << "runProgram: CreateProcess " << program << " failed with an internal error (1359); "
                  << "starting it once more\n";
        if (!start()) {
            fail("CreateProcess " + program);
        }
    }
    return process;
}

// Reads the program's standard error and, where given, its standard output, as their bytes
// arrive, until both close or the deadline; what is waiting is read even past the deadline.
void readUntil(std::chrono::steady_clock::time_point deadline, HANDLE errRead, std::string& err,
               HANDLE outRead, std::string& out)
{
    bool errOpen = true;
    bool outOpen = outRead != nullptr;
    while (true) {
        errOpen = errOpen && readWaiting(errRead, err);
        outOpen = outOpen && readWaiting(outRead, out);
        if (!(errOpen || outOpen) || std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        Sleep(1);
    }
}

}  // namespace

RunResult runProgram(const std::string& path, const RunOptions& options)
{
    const std::string program = resolved(path);
    std::string environmentBlock = options.environment ? environmentBlockOf(*options.environment) : "";

    // The input is written while the program runs, as it reads; the write end stays open until
    // the program has ended, so a read for more waits instead of ending.
    Pipe inPipe(Pipe::ChildEnd::read);
    Pipe errPipe(Pipe::ChildEnd::write);
    Pipe outPipe(Pipe::ChildEnd::write);
    Handle outFile;
    HANDLE childStdout = nullptr;
    switch (options.stdoutTarget) {
    case StdoutTarget::pipe:
        childStdout = outPipe.write.get();
        break;
    case StdoutTarget::file:
        outFile.reset(temporaryFile(GENERIC_READ | GENERIC_WRITE));
        childStdout = outFile.get();
        break;
    case StdoutTarget::readOnly:
        outFile.reset(temporaryFile(GENERIC_READ));
        childStdout = outFile.get();
        break;
    case StdoutTarget::readerGone:
        outPipe.read.reset();
        childStdout = outPipe.write.get();
        break;
    case StdoutTarget::closed:
        break;
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = options.stdinSource == StdinSource::heldPipe ? inPipe.read.get() : nullptr;
    startup.hStdOutput = childStdout;
    startup.hStdError = errPipe.write.get();

    std::string commandLine = commandLineOf(program, options.arguments);
    const PROCESS_INFORMATION process =
        startProcess(program, commandLine, options.environment ? environmentBlock.data() : nullptr, startup);
    const Handle processHandle(process.hProcess);
    CloseHandle(process.hThread);
    inPipe.read.reset();
    outPipe.write.reset();
    errPipe.write.reset();

    // The input is written on a thread of its own, which a write blocks until the program reads;
    // the program's end closes the pipe's read end, which ends the write. The output pipes are
    // read here until they close or the time limit is reached.
    std::thread writer([&] {
        DWORD wrote = 0;
        for (std::size_t done = 0; done < options.input.size(); done += wrote) {
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(options.input.size() - done, 65536));
            if (WriteFile(inPipe.write.get(), options.input.data() + done, chunk, &wrote, nullptr) == FALSE) {
                return;
            }
        }
    });
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
    HANDLE outRead = options.stdoutTarget == StdoutTarget::pipe ? outPipe.read.get() : nullptr;
    readUntil(deadline, errPipe.read.get(), result.err, outRead, result.out);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (WaitForSingleObject(processHandle.get(), static_cast<DWORD>(std::max<long long>(left.count(), 0))) ==
        WAIT_TIMEOUT) {
        result.timedOut = true;
        TerminateProcess(processHandle.get(), 1);
        WaitForSingleObject(processHandle.get(), INFINITE);
    }
    writer.join();
    // What a killed program wrote before it ended.
    readUntil(std::chrono::steady_clock::now(), errPipe.read.get(), result.err, outRead, result.out);

    DWORD code = 0;
    GetExitCodeProcess(processHandle.get(), &code);
    if (options.stdoutTarget == StdoutTarget::file) {
        SetFilePointer(outFile.get(), 0, nullptr, FILE_BEGIN);
        result.out = readAll(outFile.get());
    }
    // A crash ends a Windows process with an NTSTATUS error code instead of an exit status.
    result.exitedNormally = code < 0xC0000000U;
    result.exitCode = result.exitedNormally ? static_cast<int>(code) : -1;
    result.signal = result.exitedNormally ? 0 : static_cast<int>(code);
    return result;
}

TemporaryFile::TemporaryFile() : handle_(temporaryFile(GENERIC_READ | GENERIC_WRITE)) {}

TemporaryFile::~TemporaryFile()
{
    CloseHandle(handle_);
}

int openDescriptorCount()
{
    // Handle values are multiples of 4, given out lowest first; each open one answers
    // GetHandleInformation. GetProcessHandleCount would be simpler, but Wine's answers 0.
    constexpr std::uintptr_t lastProbed = std::uintptr_t{4} * 4096;
    int count = 0;
    for (std::uintptr_t value = 4; value <= lastProbed; value += 4) {
        DWORD flags = 0;
        // A handle is a number the system gave out.
        // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)
        count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE ? 1 : 0;
    }
    if (count == 0) {
        throw std::runtime_error("openDescriptorCount: no handle answered, not even the standard ones");
    }
    return count;
}
