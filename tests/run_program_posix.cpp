// Child processes for the end-to-end tests, through posix_spawn and pipes.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            fail("pipe2");
        }
        read = ends[0];
        write = ends[1];
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    Pipe(Pipe&&) = delete;
    Pipe& operator=(Pipe&&) = delete;
    void closeRead()
    {
        if (read >= 0) {
            ::close(read);
            read = -1;
        }
    }
    void closeWrite()
    {
        if (write >= 0) {
            ::close(write);
            write = -1;
        }
    }
};

// Reads every given pipe until each reaches end of file, without letting one block the other.
void drain(std::vector<std::pair<Pipe*, std::string*>> sources)
{
    while (!sources.empty()) {
        std::vector<pollfd> fds(sources.size());
        std::transform(sources.begin(), sources.end(), fds.begin(), [](const auto& source) {
            return pollfd{source.first->read, POLLIN, 0};
        });
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("poll");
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
                sources[i].first->closeRead();
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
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

    Pipe outPipe;
    Pipe errPipe;
    int outFile = -1;
    if (options.stdoutTarget == StdoutTarget::file) {
        char outFileName[] = "/tmp/person-stdout-XXXXXX";
        outFile = ::mkostemp(outFileName, O_CLOEXEC);
        if (outFile < 0) {
            fail("mkostemp");
        }
        ::unlink(outFileName);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.closeStdin) {
        posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    }
    switch (options.stdoutTarget) {
    case StdoutTarget::pipe:
        posix_spawn_file_actions_adddup2(&actions, outPipe.write, STDOUT_FILENO);
        break;
    case StdoutTarget::file:
        posix_spawn_file_actions_adddup2(&actions, outFile, STDOUT_FILENO);
        break;
    case StdoutTarget::failing:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
        break;
    case StdoutTarget::closed:
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        break;
    }
    posix_spawn_file_actions_adddup2(&actions, errPipe.write, STDERR_FILENO);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(),
                                      options.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        errno = spawned;
        fail("posix_spawn " + path);
    }
    outPipe.closeWrite();
    errPipe.closeWrite();

    RunResult result;
    if (options.stdoutTarget == StdoutTarget::pipe) {
        drain({{&outPipe, &result.out}, {&errPipe, &result.err}});
    } else {
        drain({{&errPipe, &result.err}});
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            fail("waitpid");
        }
    }
    if (outFile >= 0) {
        result.out = readWholeFile(outFile);
        ::close(outFile);
    }
    result.exitedNormally = WIFEXITED(status);
    result.exitCode = result.exitedNormally ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}
