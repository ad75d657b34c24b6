// Unit tests of person_class's Person: its setters and the bytes its show writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "cout_capture.h"
#include "expected_output.h"
#include "guarded_text.h"
#include "person_class/person.h"

namespace {

static_assert(std::is_same_v<decltype(&Person::show), void (Person::*)() const>,
              "show only reads the record");

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

Person samplePerson()
{
    Person person;
    person.setName(person_texts::sampleName);
    person.setAge(person_texts::sampleAge);
    return person;
}

TEST(PersonClass, ShowsTheSampleAsTwoShiftJisLinesWithoutFlushing)
{
    const Person person = samplePerson();
    const CoutCapture capture;
    person.show();
    EXPECT_BYTES_EQ(capture.bytes(), expected::sampleLines);
    EXPECT_EQ(capture.flushes(), 0) << "show leaves flushing to the end of the program";
}

TEST(PersonClass, SetAgeReplacesNegativeAgesByZeroAndKeepsTheRest)
{
    const struct {
        std::int32_t given;
        const char* printed;
    } cases[] = {
        {30, "30"},
        {0, "0"},
        {1, "1"},
        {-1, "0"},
        {-5, "0"},
        {std::numeric_limits<std::int32_t>::min(), "0"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        Person person = samplePerson();
        person.setAge(c.given);
        EXPECT_BYTES_EQ(capturedOutput([&] { person.show(); }),
                        expected::lines(expected::sampleName, c.printed));
    }
}

TEST(PersonClass, SetAgeAfterShowChangesOnlyTheNextShow)
{
    Person person = samplePerson();
    const std::string output = capturedOutput([&] {
        person.show();
        person.setAge(31);
        person.show();
    });
    EXPECT_BYTES_EQ(output, expected::sampleLines + expected::lines(expected::sampleName, "31"));
}

// A text given to setName and the bytes it must leave in the field.
struct NameCase {
    const char* what;
    std::string given;
    std::string stored;
};

// What show prints after setName(text) on the sample record. The age line after the name
// shows that nothing was written past the field.
std::string shownAfterSetName(const char* text)
{
    Person person = samplePerson();
    person.setName(text);
    return capturedOutput([&] { person.show(); });
}

TEST(PersonClass, SetNameStoresTextsThatFitAndCutsLongerOnesBetweenCharacters)
{
    const std::string a37(37, 'A');
    const std::string a38(38, 'A');
    const std::string a39(39, 'A');
    const std::string pairs20 = repeated("\x83\x6B", 20);
    const NameCase cases[] = {
        {"empty", "", ""},
        {"one double-byte character", "\x83\x6B", "\x83\x6B"},
        {"not Shift_JIS: still stored as given", "\xFF\x80\x01\x7F", "\xFF\x80\x01\x7F"},
        {"39 single bytes: the most that fits", a39, a39},
        {"39 bytes ending in a lone lead byte", a38 + "\x83", a38 + "\x83"},
        {"40 single bytes: one too many", std::string(40, 'A'), a39},
        {"200 single bytes", std::string(200, 'A'), a39},
        {"40 half-width katakana", std::string(40, '\xB1'), std::string(39, '\xB1')},
        {"double-byte character across the limit", a38 + "\x83\x6B" + "B", a38},
        {"double-byte character ending at the limit", a37 + "\x83\x6B" + "B", a37 + "\x83\x6B"},
        {"trail byte that looks like a lead", a37 + "\x83\x81" + "\x81\x40", a37 + "\x83\x81"},
        {"only double-byte characters", pairs20, pairs20.substr(0, 38)},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_BYTES_EQ(shownAfterSetName(c.given.c_str()), expected::lines(c.stored, "30"));
    }
}

// What each byte value from 01 to FF is in code page 932, one character each, sixteen a row:
// 'L' begins a double-byte character, '.' stands alone. 00 ends a text, so it has no place here.
constexpr std::string_view byteKinds = "..............."    // 01-0F
                                       "................"   // 10-1F
                                       "................"   // 20-2F
                                       "................"   // 30-3F
                                       "................"   // 40-4F
                                       "................"   // 50-5F
                                       "................"   // 60-6F
                                       "................"   // 70-7F
                                       ".LLLLLLLLLLLLLLL"   // 80-8F
                                       "LLLLLLLLLLLLLLLL"   // 90-9F
                                       "................"   // A0-AF
                                       "................"   // B0-BF
                                       "................"   // C0-CF
                                       "................"   // D0-DF
                                       "LLLLLLLLLLLLLLLL"   // E0-EF
                                       "LLLLLLLLLLLLL...";  // F0-FF
static_assert(byteKinds.size() == 0xFF, "one kind for each byte value from 01 to FF");
static_assert(byteKinds.find_first_not_of("L.") == std::string_view::npos, "each kind is L or .");

// Every byte value at the two places where a long text is cut: where a lead byte's character
// would cross the limit, and where it would end exactly at it. The walk is the table's own, so
// that it reaches every byte value the table holds.
TEST(PersonClass, SetNameCutsAfterWholeCharactersForEveryByteValue)
{
    const std::string a37(37, 'A');
    const std::string a38(38, 'A');
    int value = 0;
    for (const char kind : byteKinds) {
        ++value;
        const bool lead = kind == 'L';
        const std::string byte(1, static_cast<char>(value));
        SCOPED_TRACE(expected::hex(byte) + (lead ? " as a lead byte" : " as a single byte"));

        EXPECT_BYTES_EQ(shownAfterSetName((a38 + byte + "@B").c_str()),
                        expected::lines(lead ? a38 : a38 + byte, "30"))
            << "at the last byte that fits";
        // Followed by 81, itself a lead byte unless it is this character's trail byte.
        EXPECT_BYTES_EQ(shownAfterSetName((a37 + byte + "\x81@B").c_str()),
                        expected::lines(lead ? a37 + byte + "\x81" : a37 + byte, "30"))
            << "one byte before the last that fits";
    }
    EXPECT_EQ(value, 0xFF) << "the walk ended before FF, the table's last byte value";
}

// A long text is read no further than the field is wide, so it may even lack its NUL: each
// text here ends where the process can no longer read, and a read past it crashes the test.
TEST(PersonClass, SetNameReadsALongTextNoFurtherThanTheField)
{
    const std::string pairs20 = repeated("\x83\x6B", 20);
    const NameCase cases[] = {
        {"40 single bytes", std::string(40, 'A'), std::string(39, 'A')},
        {"20 double-byte characters", pairs20, pairs20.substr(0, 38)},
        {"39 single bytes and a lead byte", std::string(39, 'A') + "\x83", std::string(39, 'A')},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const GuardedText unterminated(c.given);
        EXPECT_BYTES_EQ(shownAfterSetName(unterminated.data()), expected::lines(c.stored, "30"));
    }
}

}  // namespace
