// Checks of the tests' own helpers, each fed a case it must catch: a helper that broke silently
// would leave the tests that rely on it unable to fail.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>

#include "cout_capture.h"
#include "expected_output.h"
#include "guarded_text.h"
#include "open_record.h"

namespace {

TEST(ExpectBytesEq, FailsOnBytesThatDifferInOneNibbleAndShowsThemInHex)
{
    EXPECT_EQ(expected::hex(std::string("\x96\x0A\xFF\x00", 4)), "96 0A FF 00");
    EXPECT_NONFATAL_FAILURE(EXPECT_BYTES_EQ("\x96", "\x86"), "86");                 // the high nibble
    EXPECT_NONFATAL_FAILURE(EXPECT_BYTES_EQ("\x96", "\x97"), "97");                 // the low nibble
    EXPECT_NONFATAL_FAILURE(EXPECT_BYTES_EQ(std::string("A\0", 2), "A"), "41 00");  // a NUL is a byte
}

TEST(CoutCapture, CountsEveryWayOfFlushingAndNoneWithout)
{
    const struct {
        const char* what;
        void (*write)();
        int flushes;
    } cases[] = {
        {"a newline", [] { std::cout << "a" << '\n'; }, 0},
        {"std::flush", [] { std::cout << "a" << std::flush; }, 1},
        {"std::endl", [] { std::cout << "a" << std::endl; }, 1},
        {"flush()", [] { std::cout.flush(); }, 1},
        {"unitbuf", [] { std::cout << std::unitbuf << "a" << std::nounitbuf; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CoutCapture capture;
        c.write();
        EXPECT_EQ(capture.flushes(), c.flushes);
    }
}

// A read past the text must crash; otherwise the tests that hand such a text to setName would
// pass whatever setName read.
TEST(GuardedTextDeathTest, HoldsItsBytesAndCrashesAReadPastThem)
{
    const GuardedText text("AB");
    EXPECT_BYTES_EQ(std::string(text.data(), 2), "AB");
    EXPECT_DEATH((void)*static_cast<const volatile char*>(text.data() + 2), "");
}

struct OpenRecord40 {
    char name[40];
    std::int32_t age;
};

bool openRecordTakes(std::size_t nameLength)
{
    try {
        (void)openRecord<OpenRecord40>(std::string(nameLength, 'A'), 30);
        return true;
    } catch (const std::length_error&) {
        return false;
    }
}

TEST(OpenRecord, StoresTheLongestNameThatFitsAndRefusesALongerOne)
{
    const struct {
        std::size_t nameLength;
        bool taken;
    } cases[] = {{0, true}, {39, true}, {40, false}, {41, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(openRecordTakes(c.nameLength), c.taken) << c.nameLength << " bytes";
    }
    const auto longest = openRecord<OpenRecord40>(std::string(39, 'A'), 30);
    EXPECT_BYTES_EQ(longest.name, std::string(39, 'A'));
    EXPECT_EQ(longest.age, 30);
}

}  // namespace
