// Child processes for the end-to-end tests, through posix_spawn and pipes, on any POSIX system.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's kill is declared here
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run_program.h"

// POSIX has the program declare it; posix_spawn passes it on as the child's environment.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables,readability-redundant-declaration)
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what, int error = errno)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// A file descriptor that is closed when it goes out of scope.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Keeps a descriptor of the caller's out of every child that is started later.
void closeOnExec(int fd)
{
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {  // NOLINT(cppcoreguidelines-pro-type-vararg)
        fail("fcntl");
    }
}

// Lets a write to fd return at once with what fits, instead of waiting for room.
void nonBlocking(int fd)
{
    // NOLINTBEGIN(cppcoreguidelines-pro-type-vararg)
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        fail("fcntl");
    }
    // NOLINTEND(cppcoreguidelines-pro-type-vararg)
}

struct Pipe {
    Descriptor read;
    Descriptor write;
    Pipe()
    {
        int ends[2];
        if (::pipe(ends) != 0) {
            fail("pipe");
        }
        read.reset(ends[0]);
        write.reset(ends[1]);
        closeOnExec(ends[0]);
        closeOnExec(ends[1]);
    }
};

// Opens an unnamed regular file in the temporary folder (TMPDIR, else the system's) into file,
// for reading and writing or for reading only, and keeps it out of children like the pipes.
void openAnonymousFile(Descriptor& file, bool writable)
{
    std::string path = (std::filesystem::temp_directory_path() / "person-stdout-XXXXXX").string();
    file.reset(::mkstemp(path.data()));
    if (file.get() < 0) {
        fail("mkstemp " + path);
    }
    if (!writable) {
        file.reset(::open(path.c_str(), O_RDONLY));  // NOLINT(cppcoreguidelines-pro-type-vararg)
    }
    const int error = errno;
    ::unlink(path.c_str());
    if (file.get() < 0) {
        fail("open " + path, error);
    }
    closeOnExec(file.get());
}

// Throws for a posix_spawn function's result, which is an error number rather than -1 and errno.
void checkSpawn(int error, const char* what)
{
    if (error != 0) {
        fail(what, error);
    }
}

// The file actions of posix_spawn, destroyed with the object.
class FileActions {
public:
    FileActions() { checkSpawn(posix_spawn_file_actions_init(&actions_), "posix_spawn_file_actions_init"); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    FileActions(FileActions&&) = delete;
    FileActions& operator=(FileActions&&) = delete;
    [[nodiscard]] const posix_spawn_file_actions_t* get() const { return &actions_; }
    void close(int fd)
    {
        checkSpawn(posix_spawn_file_actions_addclose(&actions_, fd), "posix_spawn_file_actions");
    }
    void dup2(int source, int target)
    {
        checkSpawn(posix_spawn_file_actions_adddup2(&actions_, source, target), "posix_spawn_file_actions");
    }

private:
    posix_spawn_file_actions_t actions_{};
};

// The attributes of posix_spawn: the child starts with no signal blocked and SIGPIPE at its
// default action, or ignored as the caller has it (see ignoreSigpipe).
class SpawnAttributes {
public:
    explicit SpawnAttributes(bool sigpipeIgnored)
    {
        check(posix_spawnattr_init(&attributes_));
        sigset_t none;
        sigset_t sigpipe;
        sigemptyset(&none);
        sigemptyset(&sigpipe);
        sigaddset(&sigpipe, SIGPIPE);
        check(posix_spawnattr_setsigmask(&attributes_, &none));
        short flags = POSIX_SPAWN_SETSIGMASK;
        if (!sigpipeIgnored) {
            check(posix_spawnattr_setsigdefault(&attributes_, &sigpipe));
            flags |= POSIX_SPAWN_SETSIGDEF;
        }
        check(posix_spawnattr_setflags(&attributes_, flags));
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    SpawnAttributes(SpawnAttributes&&) = delete;
    SpawnAttributes& operator=(SpawnAttributes&&) = delete;
    [[nodiscard]] const posix_spawnattr_t* get() const { return &attributes_; }

private:
    static void check(int error) { checkSpawn(error, "posix_spawnattr"); }
    posix_spawnattr_t attributes_{};
};

// An ignored signal stays ignored across exec, and posix_spawn can only reset signals to their
// default, so a child that is to start with SIGPIPE ignored inherits it from this process. The
// runner loses nothing by it: it writes only to pipes whose read end it holds.
void ignoreSigpipe()
{
    static const bool ignored = [] {
        // NOLINTNEXTLINE(cert-err33-c): SIG_IGN for SIGPIPE cannot fail
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

// A started child that is killed and reaped if the caller leaves before it has waited for it.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&&) = delete;
    Child& operator=(Child&&) = delete;

    void kill() const { ::kill(pid_, SIGKILL); }

    // The child's wait status once it has ended, or nothing if it is still running.
    [[nodiscard]] std::optional<int> ended()
    {
        int status = 0;
        pid_t got = 0;
        while ((got = ::waitpid(pid_, &status, WNOHANG)) < 0) {
            if (errno != EINTR) {
                fail("waitpid");
            }
        }
        if (got == 0) {
            return std::nullopt;
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

// The bytes still to be written to the program's standard input, through the write end of the
// held pipe. That end does not block, so a program that does not read cannot stall the runner.
struct PendingInput {
    int fd = -1;  // -1: nothing more is written
    const char* bytes = nullptr;
    std::size_t left = 0;
};

// Writes what the pipe takes of the pending input; stops writing once the program has closed its
// end (the runner ignores SIGPIPE).
void writeSome(PendingInput& input)
{
    const ssize_t wrote = ::write(input.fd, input.bytes, input.left);
    if (wrote > 0) {
        input.bytes += wrote;
        input.left -= static_cast<std::size_t>(wrote);
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        input.fd = -1;
    }
    if (input.left == 0) {
        input.fd = -1;
    }
}

// Reads every given pipe until each reaches end of file, without letting one block the other,
// and writes the pending input as the program takes it, until the deadline.
void exchange(PendingInput input, std::vector<std::pair<Descriptor*, std::string*>> sources,
              Clock::time_point deadline)
{
    while (!sources.empty()) {
        std::vector<pollfd> fds(sources.size());
        std::transform(sources.begin(), sources.end(), fds.begin(), [](const auto& source) {
            return pollfd{source.first->get(), POLLIN, 0};
        });
        if (input.fd >= 0) {
            fds.push_back(pollfd{input.fd, POLLOUT, 0});
        }
        // nfds_t is unsigned long on some systems and unsigned int on others.
        const int ready = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), millisecondsUntil(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("poll");
        }
        if (ready == 0) {
            return;
        }
        if (input.fd >= 0) {
            if (fds.back().revents != 0) {
                writeSome(input);
            }
            fds.pop_back();
        }
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sources[i].second->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                sources[i].first->reset();
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

// Waits for the child to end; kills it if it is still running at the deadline.
int waitUntil(Child& child, Clock::time_point deadline, bool& timedOut)
{
    while (true) {
        if (const auto status = child.ended()) {
            return *status;
        }
        if (Clock::now() >= deadline && !timedOut) {
            timedOut = true;
            child.kill();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The argv or envp form of strings: pointers to each, then a null pointer.
std::vector<char*> nullTerminated(std::vector<std::string>& strings)
{
    std::vector<char*> pointers(strings.size() + 1, nullptr);
    std::transform(strings.begin(), strings.end(), pointers.begin(),
                   [](std::string& text) { return text.data(); });
    return pointers;
}

std::string readWholeFile(int file)
{
    std::string bytes;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::pread(file, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace

RunResult runProgram(const std::string& path, const RunOptions& options)
{
    std::vector<std::string> argStrings{path};
    argStrings.insert(argStrings.end(), options.arguments.begin(), options.arguments.end());
    const std::vector<char*> argv = nullTerminated(argStrings);
    std::vector<std::string> envStrings = options.environment.value_or(std::vector<std::string>{});
    const std::vector<char*> envp = nullTerminated(envStrings);

    // The input is written while the program runs, as it reads; the write end stays open until
    // the program has ended, so a read for more waits instead of ending.
    Pipe inPipe;
    nonBlocking(inPipe.write.get());
    Pipe outPipe;
    Pipe errPipe;
    Descriptor outFile;
    switch (options.stdoutTarget) {
    case StdoutTarget::file:
        openAnonymousFile(outFile, true);
        break;
    case StdoutTarget::readOnly:
        openAnonymousFile(outFile, false);
        break;
    case StdoutTarget::readerGone:
        outPipe.read.reset();
        break;
    case StdoutTarget::pipe:
    case StdoutTarget::closed:
        break;
    }

    FileActions actions;
    switch (options.stdinSource) {
    case StdinSource::heldPipe:
        actions.dup2(inPipe.read.get(), STDIN_FILENO);
        break;
    case StdinSource::closed:
        actions.close(STDIN_FILENO);
        break;
    }
    switch (options.stdoutTarget) {
    case StdoutTarget::pipe:
    case StdoutTarget::readerGone:
        actions.dup2(outPipe.write.get(), STDOUT_FILENO);
        break;
    case StdoutTarget::file:
    case StdoutTarget::readOnly:
        actions.dup2(outFile.get(), STDOUT_FILENO);
        break;
    case StdoutTarget::closed:
        actions.close(STDOUT_FILENO);
        break;
    }
    actions.dup2(errPipe.write.get(), STDERR_FILENO);
    ignoreSigpipe();
    const SpawnAttributes attributes(options.sigpipeIgnored);

    const auto deadline = Clock::now() + options.timeLimit;
    pid_t pid = 0;
    if (const int error = ::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv.data(),
                                        options.environment ? envp.data() : environ);
        error != 0) {
        fail("posix_spawn " + path, error);
    }
    Child child(pid);
    inPipe.read.reset();
    outPipe.write.reset();
    errPipe.write.reset();

    RunResult result;
    std::vector<std::pair<Descriptor*, std::string*>> sources{{&errPipe.read, &result.err}};
    if (options.stdoutTarget == StdoutTarget::pipe) {
        sources.emplace_back(&outPipe.read, &result.out);
    }
    PendingInput input;
    if (options.stdinSource == StdinSource::heldPipe && !options.input.empty()) {
        input = PendingInput{inPipe.write.get(), options.input.data(), options.input.size()};
    }
    exchange(input, sources, deadline);
    const int status = waitUntil(child, deadline, result.timedOut);
    if (options.stdoutTarget == StdoutTarget::file) {
        result.out = readWholeFile(outFile.get());
    }
    result.exitedNormally = WIFEXITED(status);
    result.exitCode = result.exitedNormally ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

TemporaryFile::TemporaryFile()
{
    Descriptor file;
    openAnonymousFile(file, true);
    fd_ = ::dup(file.get());
    if (fd_ < 0) {
        fail("dup");
    }
}

TemporaryFile::~TemporaryFile()
{
    ::close(fd_);
}

int openDescriptorCount()
{
    // Descriptors are numbered below the limit on open files, counted here up to 65536. POSIX
    // lets sysconf answer -1 when the limit is indeterminate; getrlimit then tells it.
    constexpr long mostCounted = 65536;
    long limit = ::sysconf(_SC_OPEN_MAX);
    rlimit files{};
    if (limit < 0 && ::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        limit = files.rlim_cur == RLIM_INFINITY ? mostCounted : static_cast<long>(files.rlim_cur);
    }
    if (limit < 0) {
        throw std::runtime_error("openDescriptorCount: the limit on open files is indeterminate");
    }
    int count = 0;
    for (int fd = 0; fd < std::min(limit, mostCounted); ++fd) {
        count += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;  // NOLINT(cppcoreguidelines-pro-type-vararg)
    }
    return count;
}
