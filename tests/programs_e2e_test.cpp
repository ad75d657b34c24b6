// End-to-end tests: each built program run as a process, its exact output bytes and exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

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

const Program programs[] = {
    {"person_class", PERSON_CLASS_PATH},
    {"person_method", PERSON_METHOD_PATH},
    {"person_byvalue", PERSON_BYVALUE_PATH},
};

class ProgramRun : public ::testing::TestWithParam<Program> {
protected:
    static RunResult run(const RunOptions& options = {}) { return runProgram(GetParam().path, options); }

    static RunResult runWithStdout(StdoutTarget target)
    {
        RunOptions options;
        options.stdoutTarget = target;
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
};

TEST_P(ProgramRun, WritesTheSampleLinesToAPipe)
{
    expectSampleRun(run());
}

TEST_P(ProgramRun, WritesTheSampleLinesToAFile)
{
    expectSampleRun(runWithStdout(StdoutTarget::file));
}

TEST_P(ProgramRun, IgnoresItsArguments)
{
    RunOptions options;
    options.arguments = {"--help", "-v", "", "a b", "\x96\xBC\x91\x4F", "--age=-5"};
    expectSampleRun(run(options));
}

TEST_P(ProgramRun, IgnoresTheEnvironment)
{
    for (const auto& environment :
         {std::vector<std::string>{},
          std::vector<std::string>{"LC_ALL=ja_JP.UTF-8", "LANG=ja_JP.SJIS", "POSIXLY_CORRECT=1"}}) {
        SCOPED_TRACE(environment.size());
        RunOptions options;
        options.environment = environment;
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
    expectSilentFailure(runWithStdout(StdoutTarget::failing));
}

TEST_P(ProgramRun, FailsSilentlyWithStandardOutputClosed)
{
    expectSilentFailure(runWithStdout(StdoutTarget::closed));
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramRun, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<Program>& run) {
                             return std::string(run.param.name);
                         });

// The runner itself, which the tests above rely on.
class ProgramRunner : public ::testing::Test {
protected:
    static bool cannotRun(const std::string& path, StdoutTarget target)
    {
        RunOptions options;
        options.stdoutTarget = target;
        try {
            runProgram(path, options);
            return false;
        } catch (const std::runtime_error&) {
            return true;
        }
    }
};

TEST_F(ProgramRunner, ReleasesWhatItOpenedWhenTheProgramCannotStart)
{
    for (const StdoutTarget target :
         {StdoutTarget::pipe, StdoutTarget::file, StdoutTarget::failing, StdoutTarget::closed}) {
        SCOPED_TRACE(static_cast<int>(target));
        const int before = openDescriptorCount();
        EXPECT_TRUE(cannotRun("no-such-folder/no-such-program", target));
        EXPECT_EQ(openDescriptorCount(), before);
    }
}

#ifndef _WIN32
// Sets TMPDIR for the life of the object.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const char* value)
    {
        const char* old = std::getenv("TMPDIR");
        saved_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", value, 1);
    }
    ~ScopedTmpdir() { saved_ ? ::setenv("TMPDIR", saved_->c_str(), 1) : ::unsetenv("TMPDIR"); }
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;
    ScopedTmpdir(ScopedTmpdir&&) = delete;
    ScopedTmpdir& operator=(ScopedTmpdir&&) = delete;

private:
    std::optional<std::string> saved_;
};

// The output file goes where TMPDIR says: one that does not exist makes a file run fail.
TEST_F(ProgramRunner, PutsTheOutputFileUnderTmpdir)
{
    const ScopedTmpdir tmpdir("/nonexistent-person-tmpdir");
    EXPECT_TRUE(cannotRun(PERSON_CLASS_PATH, StdoutTarget::file));
    EXPECT_FALSE(cannotRun(PERSON_CLASS_PATH, StdoutTarget::pipe)) << "only the output file goes there";
}
#endif

}  // namespace
