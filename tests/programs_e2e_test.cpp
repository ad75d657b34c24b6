// End-to-end tests: each built program run as a process, its exact output bytes and exit status.
#include <gtest/gtest.h>

#include <ostream>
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
        EXPECT_BYTES_EQ(result.out, expected::onStandardOutput(expected::sampleLines));
        EXPECT_BYTES_EQ(result.err, "");
        EXPECT_TRUE(result.exitedNormally) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exitCode, 0);
    }

    // A program that could not deliver its output must say so by its status alone.
    static void expectSilentFailure(const RunResult& result)
    {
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

TEST_P(ProgramRun, NeedsNoStandardInput)
{
    RunOptions options;
    options.closeStdin = true;
    expectSampleRun(run(options));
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

}  // namespace
