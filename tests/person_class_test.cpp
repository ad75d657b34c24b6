// Unit tests of person_class's Person: its setters and the bytes its show writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "cout_capture.h"
#include "expected_output.h"
#include "person_class/person.h"

namespace {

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

TEST(PersonClass, SetNameStoresShortTextsUnchanged)
{
    const std::string cases[] = {
        "",
        std::string(39, 'A'),
        "\x83\x6B",
        "\xFF\x80\x01\x7F",             // not Shift_JIS: still written as stored
        std::string(38, 'A') + "\x83",  // 39 bytes ending in a lone lead byte
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(expected::hex(text));
        Person person = samplePerson();
        person.setName(text.c_str());
        EXPECT_BYTES_EQ(capturedOutput([&] { person.show(); }), expected::lines(text, "30"));
    }
}

TEST(PersonClass, SetNameCutsLongTextsBetweenCharactersWithinTheField)
{
    const std::string a37(37, 'A');
    const std::string a38(38, 'A');
    std::string pairs20;
    for (int i = 0; i < 20; ++i) {
        pairs20 += "\x83\x6B";
    }
    const struct {
        const char* what;
        std::string given;
        std::string stored;
    } cases[] = {
        {"40 single bytes", std::string(40, 'A'), std::string(39, 'A')},
        {"200 single bytes", std::string(200, 'A'), std::string(39, 'A')},
        {"40 half-width katakana", std::string(40, '\xB1'), std::string(39, '\xB1')},
        {"double-byte character across the limit", a38 + "\x83\x6B" + "B", a38},
        {"double-byte character ending at the limit", a37 + "\x83\x6B" + "B", a37 + "\x83\x6B"},
        {"trail byte that looks like a lead", a37 + "\x83\x81" + "\x81\x40", a37 + "\x83\x81"},
        {"only double-byte characters", pairs20, pairs20.substr(0, 38)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Person person = samplePerson();
        person.setName(c.given.c_str());
        // The age after the name shows that nothing was written past the field.
        EXPECT_BYTES_EQ(capturedOutput([&] { person.show(); }), expected::lines(c.stored, "30"));
    }
}

}  // namespace
