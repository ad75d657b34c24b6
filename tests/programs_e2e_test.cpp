// End-to-end tests: each built program run as a process, its exact output bytes and exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "expected_output.h"
#include "run_program.h"

namespace {

struct Program {
    const char* name;
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    const char* path;
};

// Names the parameter in test names and messages instead of dumping its bytes.
void PrintTo(const Program& program, std::ostream* out)
{
    *out << program.name;
}

// Every program the build makes, as the build lists them.
const Program programs[] = {PERSON_PROGRAM_TABLE};

const char* targetName(StdoutTarget target)
{
    switch (target) {
    case StdoutTarget::pipe:
        return "a pipe";
    case StdoutTarget::file:
        return "a file";
    case StdoutTarget::readOnly:
        return "a file open for reading only";
    case StdoutTarget::readerGone:
        return "a pipe whose reader has gone";
    case StdoutTarget::closed:
        return "no standard output";
    }
    return "?";
}

class ProgramRun : public ::testing::TestWithParam<Program> {
protected:
    static RunResult run(const RunOptions& options = {}) { return runProgram(GetParam().path, options); }

    static RunResult runWithStdout(StdoutTarget target, bool sigpipeIgnored = false)
    {
        RunOptions options;
        options.stdoutTarget = target;
        options.sigpipeIgnored = sigpipeIgnored;
        return run(options);
    }

    static void expectSampleRun(const RunResult& result)
    {
        EXPECT_FALSE(result.timedOut) << "still running at the time limit: is it waiting for input?";
        EXPECT_BYTES_EQ(result.out, expected::onStandardOutput(expected::sampleLines));
        EXPECT_BYTES_EQ(result.err, "");
        EXPECT_TRUE(result.exitedNormally) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exitCode, 0);
    }

    // A program that could not deliver its output must say so by its status alone.
    static void expectSilentFailure(const RunResult& result)
    {
        EXPECT_FALSE(result.timedOut) << "still running at the time limit";
        EXPECT_BYTES_EQ(result.err, "");
        EXPECT_TRUE(result.exitedNormally) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exitCode, 1);
    }

    static void expectEndedBySignal(const RunResult& result, int signal)
    {
        EXPECT_FALSE(result.timedOut) << "still running at the time limit";
        EXPECT_BYTES_EQ(result.err, "");
        EXPECT_FALSE(result.exitedNormally) << "exited " << result.exitCode;
        EXPECT_EQ(result.signal, signal);
    }
};

// All three write the same bytes, so only the file's name tells a test that runs the wrong one.
TEST_P(ProgramRun, RunsTheProgramItIsNamedFor)
{
    const std::string path = GetParam().path;
    const std::string file = path.substr(path.find_last_of("/\\") + 1);
    const std::string name = GetParam().name;
    EXPECT_TRUE(file == name || file == name + ".exe") << path;
}

TEST_P(ProgramRun, WritesTheSampleLinesToAPipeAndToAFile)
{
    for (const StdoutTarget target : {StdoutTarget::pipe, StdoutTarget::file}) {
        SCOPED_TRACE(targetName(target));
        expectSampleRun(runWithStdout(target));
    }
}

// A program that took its name or age from the command line would print something else.
TEST_P(ProgramRun, IgnoresItsArguments)
{
    std::vector<std::string> many;
    many.reserve(64);
    for (int i = 0; i < 64; ++i) {
        many.push_back(std::to_string(i));
    }
    const std::vector<std::string> argumentLists[] = {
        {"Taro"},
        {"\x83\x5E\x83\x8D\x83\x45"},  // a Shift_JIS name alone
        {"-5"},
        {"Taro", "42"},
        {"--help", "-v", "", "a b", "\x96\xBC\x91\x4F", "--age=-5"},
        many,
    };
    for (const auto& arguments : argumentLists) {
        SCOPED_TRACE(arguments.size() == 1 ? "one argument: " + arguments.front()
                                           : std::to_string(arguments.size()) + " arguments");
        RunOptions options;
        options.arguments = arguments;
        expectSampleRun(run(options));
    }
}

// A program that took its locale from the environment would fail where the named locale is not
// installed, or print differently where it is.
TEST_P(ProgramRun, IgnoresTheEnvironment)
{
    const struct {
        const char* what;
        std::vector<std::string> environment;
    } cases[] = {
        {"an empty environment", {}},
        {"LANG alone, an installed locale", {"LANG=C.UTF-8"}},
        {"LANG alone, a locale not installed", {"LANG=ja_JP.SJIS"}},
        {"LC_ALL, a locale not installed", {"LC_ALL=ja_JP.eucJP"}},
        {"several at once", {"LC_ALL=C.UTF-8", "LANG=ja_JP.SJIS", "POSIXLY_CORRECT=1", "TZ=Asia/Tokyo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.environment = c.environment;
        expectSampleRun(run(options));
    }
}

// Every run offers input on a pipe that stays open, so a program that reads standard input
// either prints something else or waits until it is killed; here it also has none at all.
TEST_P(ProgramRun, ReadsNoStandardInput)
{
    const struct {
        const char* what;
        StdinSource source;
        std::string input;
    } cases[] = {
        {"an open pipe holding input", StdinSource::heldPipe, "Taro\n42\n"},
        {"an open, empty pipe", StdinSource::heldPipe, ""},
        {"no standard input", StdinSource::closed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.stdinSource = c.source;
        options.input = c.input;
        expectSampleRun(run(options));
    }
}

TEST_P(ProgramRun, FailsSilentlyWhenEveryWriteFails)
{
    for (const StdoutTarget target : {StdoutTarget::readOnly, StdoutTarget::closed}) {
        SCOPED_TRACE(targetName(target));
        expectSilentFailure(runWithStdout(target));
    }
}

// Like any console tool: SIGPIPE ends the program, unless it is ignored, when the write fails
// and the program exits 1. Windows has no such signal, so there the write fails either way.
TEST_P(ProgramRun, OnAPipeWhoseReaderHasGoneEndsAsAConsoleToolDoes)
{
    const struct {
        const char* what;
        bool sigpipeIgnored;
        int endedBy;  // the signal that must end the program; 0: it must exit 1
    } cases[] = {
#ifdef _WIN32
        {"SIGPIPE at its default action, which Windows lacks", false, 0},
#else
        {"SIGPIPE at its default action", false, SIGPIPE},
#endif
        {"SIGPIPE ignored", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult result = runWithStdout(StdoutTarget::readerGone, c.sigpipeIgnored);
        c.endedBy == 0 ? expectSilentFailure(result) : expectEndedBySignal(result, c.endedBy);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramRun, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<Program>& run) {
                             return std::string(run.param.name);
                         });

// The runner itself, which the tests above rely on, shown with a stand-in program.
class ProgramRunner : public ::testing::Test {
protected:
    // A missing program either fails to start or, where the system starts the child before it
    // looks for the program, exits 127 without having written anything.
    static bool cannotRun(const std::string& path, StdoutTarget target)
    {
        RunOptions options;
        options.stdoutTarget = target;
        try {
            const RunResult result = runProgram(path, options);
            return result.exitedNormally && result.exitCode == 127 && result.out.empty();
        } catch (const std::runtime_error&) {
            return true;
        }
    }
};

TEST_F(ProgramRunner, CapturesStandardErrorWhateverStandardOutputIs)
{
    for (const StdoutTarget target : allStdoutTargets) {
        SCOPED_TRACE(targetName(target));
        RunOptions options;
        options.stdoutTarget = target;
        options.sigpipeIgnored = true;
        const RunResult result = runProgram(RUNNER_PROBE_PATH, options);
        EXPECT_BYTES_EQ(result.err, expected::onStandardOutput("to standard error\n"));
        const bool readBack = target == StdoutTarget::pipe || target == StdoutTarget::file;
        EXPECT_BYTES_EQ(result.out, readBack ? expected::onStandardOutput("to standard output\n") : "");
    }
}

// The stand-in waits 30 s; a runner whose limit did not fire would return only after that. The
// input it never reads is more than a pipe holds, so a runner that waited to write it all would
// never reach its limit.
TEST_F(ProgramRunner, KillsAProgramStillRunningAtTheTimeLimitWhateverItsInput)
{
    for (const std::size_t inputSize : {std::size_t{0}, std::size_t{1} << 20}) {
        SCOPED_TRACE(std::to_string(inputSize) + " bytes of input");
        RunOptions options;
        options.arguments = {"wait"};
        options.input.assign(inputSize, 'x');
        options.timeLimit = std::chrono::milliseconds(300);
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = runProgram(RUNNER_PROBE_PATH, options);
        EXPECT_TRUE(result.timedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    }
}

TEST_F(ProgramRunner, EndsTheRunOfAProgramThatExitsWithoutReadingItsInput)
{
    RunOptions options;
    options.input.assign(std::size_t{1} << 20, 'x');
    const RunResult result = runProgram(RUNNER_PROBE_PATH, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exitedNormally);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_BYTES_EQ(result.out, expected::onStandardOutput("to standard output\n"));
}

// Sets an environment variable of this process for the life of the object; a child started with
// no environment of its own inherits it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        const char* old = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): set before any thread
        saved_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        set(value.c_str());
    }
    ~ScopedVariable() { set(saved_ ? saved_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ScopedVariable(ScopedVariable&&) = delete;
    ScopedVariable& operator=(ScopedVariable&&) = delete;

private:
    void set(const char* value) const
    {
#ifdef _WIN32
        SetEnvironmentVariableA(name_, value);
#else
        value != nullptr ? ::setenv(name_, value, 1) : ::unsetenv(name_);  // NOLINT(concurrency-mt-unsafe)
#endif
    }
    const char* name_;
    std::optional<std::string> saved_;
};

// The tests that a program ignores its environment rely on both: a chosen environment replaces
// the inherited one entirely.
TEST_F(ProgramRunner, GivesTheProgramTheChosenEnvironmentOrElseItsOwn)
{
    const ScopedVariable inherited("PERSON_RUNNER_PROBE", "inherited");
    const struct {
        const char* what;
        std::optional<std::vector<std::string>> environment;
        const char* seen;
    } cases[] = {
        {"the runner's own", std::nullopt, "inherited"},
        {"a chosen one", std::vector<std::string>{"PERSON_RUNNER_PROBE=chosen"}, "chosen"},
        {"an empty one", std::vector<std::string>{}, "unset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.arguments = {"env", "PERSON_RUNNER_PROBE"};
        options.environment = c.environment;
        const RunResult result = runProgram(RUNNER_PROBE_PATH, options);
        EXPECT_BYTES_EQ(result.out, expected::onStandardOutput(std::string(c.seen) + "\n"));
    }
}

// The tests that a program reads no input rely on both: "no standard input" is none at all.
TEST_F(ProgramRunner, GivesTheProgramTheHeldPipeOrNoStandardInput)
{
    const struct {
        const char* what;
        StdinSource source;
        const char* seen;
    } cases[] = {
        {"the held pipe", StdinSource::heldPipe, "read x"},
        {"none", StdinSource::closed, "no standard input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.arguments = {"stdin"};
        options.stdinSource = c.source;
        options.input = "x";
        const RunResult result = runProgram(RUNNER_PROBE_PATH, options);
        EXPECT_BYTES_EQ(result.out, expected::onStandardOutput(std::string(c.seen) + "\n"));
    }
}

TEST_F(ProgramRunner, CountsTheDescriptorsThisProcessHasOpen)
{
    const int before = openDescriptorCount();
    {
        const TemporaryFile file;
        EXPECT_EQ(openDescriptorCount(), before + 1);
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST_F(ProgramRunner, ReleasesWhatItOpenedWhenTheProgramCannotStart)
{
    const std::string missing = "no-such-folder/no-such-program";
    // The system keeps what it opens at the first start of a process (Wine: two handles), so
    // that is not counted.
    (void)cannotRun(missing, StdoutTarget::pipe);
    for (const StdoutTarget target : allStdoutTargets) {
        SCOPED_TRACE(targetName(target));
        const int before = openDescriptorCount();
        EXPECT_TRUE(cannotRun(missing, target));
        EXPECT_EQ(openDescriptorCount(), before);
    }
}

#ifndef _WIN32
// The output file goes where TMPDIR says: one that does not exist makes a file run fail.
TEST_F(ProgramRunner, PutsTheOutputFileUnderTmpdir)
{
    const ScopedVariable tmpdir("TMPDIR", "/nonexistent-person-tmpdir");
    EXPECT_TRUE(cannotRun(RUNNER_PROBE_PATH, StdoutTarget::file));
    EXPECT_FALSE(cannotRun(RUNNER_PROBE_PATH, StdoutTarget::pipe)) << "only the output file goes there";
}
#endif

}  // namespace
