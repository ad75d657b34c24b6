// Tests that must fail, for the checks of how the tests are registered and judged: one fails
// its assertion, the other passes and then ends its process with a failing exit status.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(RegistrationProbe, FailsItsAssertion)
{
    EXPECT_EQ(1, 2) << "a failing test must fail";
}

TEST(RegistrationProbe, PassesThenExitsWithAFailingStatus)
{
    // NOLINTNEXTLINE(cert-err33-c): registering one handler cannot fail here
    std::atexit([] { std::_Exit(3); });
    SUCCEED();
}

}  // namespace
