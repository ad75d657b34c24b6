// Unit tests of person_byvalue: the free show displays its own copy of the record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "cout_capture.h"
#include "expected_output.h"
#include "open_record.h"
#include "person_byvalue/person.h"

namespace {

static_assert(std::is_same_v<decltype(&show), void (*)(Person)>, "show takes the record by value");

Person makePerson(const std::string& name, std::int32_t age)
{
    return openRecord<Person>(name, age);
}

TEST(PersonByValue, ShowsTheSampleAsTwoShiftJisLinesWithoutFlushing)
{
    const Person person = makePerson(person_texts::sampleName, person_texts::sampleAge);
    const CoutCapture capture;
    show(person);
    EXPECT_BYTES_EQ(capture.bytes(), expected::sampleLines);
    EXPECT_EQ(capture.flushes(), 0) << "show leaves flushing to the end of the program";
}

TEST(PersonByValue, ShowsAnyStoredAgeUnclamped)
{
    for (const auto& age : expected::printedAges) {
        SCOPED_TRACE(age.text);
        EXPECT_BYTES_EQ(capturedOutput([&] { show(makePerson(expected::sampleName, age.value)); }),
                        expected::lines(expected::sampleName, age.text));
    }
}

TEST(PersonByValue, ShowsNameBytesExactlyAsStored)
{
    for (const std::string name : {"", "\xFF\x80\x01\x7F", "\x83"}) {
        SCOPED_TRACE(expected::hex(name));
        EXPECT_BYTES_EQ(capturedOutput([&] { show(makePerson(name, 30)); }), expected::lines(name, "30"));
    }
}

// That show cannot reach the caller's record is fixed by its signature, checked above.
TEST(PersonByValue, EachCallShowsTheRecordAsItWasAtTheCall)
{
    Person person = makePerson(person_texts::sampleName, person_texts::sampleAge);
    const std::string first = capturedOutput([&] { show(person); });

    person.age = -5;
    std::strcpy(person.name, "");
    const std::string second = capturedOutput([&] { show(person); });

    EXPECT_BYTES_EQ(first, expected::sampleLines);
    EXPECT_BYTES_EQ(second, expected::lines("", "-5"));
}

}  // namespace
