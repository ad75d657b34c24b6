// Unit tests of person_method's Person: its show writes the open fields as they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "cout_capture.h"
#include "expected_output.h"
#include "open_record.h"
#include "person_method/person.h"

namespace {

static_assert(std::is_same_v<decltype(&Person::show), void (Person::*)() const>,
              "show only reads the record");

Person makePerson(const std::string& name, std::int32_t age)
{
    return openRecord<Person>(name, age);
}

TEST(PersonMethod, ShowsTheSampleAsTwoShiftJisLinesWithoutFlushing)
{
    const Person person = makePerson(person_texts::sampleName, person_texts::sampleAge);
    const CoutCapture capture;
    person.show();
    EXPECT_BYTES_EQ(capture.bytes(), expected::sampleLines);
    EXPECT_EQ(capture.flushes(), 0) << "show leaves flushing to the end of the program";
}

TEST(PersonMethod, ShowsAnyStoredAgeUnclamped)
{
    for (const auto& age : expected::printedAges) {
        SCOPED_TRACE(age.text);
        const Person person = makePerson(expected::sampleName, age.value);
        EXPECT_BYTES_EQ(capturedOutput([&] { person.show(); }),
                        expected::lines(expected::sampleName, age.text));
    }
}

TEST(PersonMethod, ShowsNameBytesExactlyAsStored)
{
    for (const std::string name : {"", "\xFF\x80\x01\x7F", "\x83"}) {
        SCOPED_TRACE(expected::hex(name));
        const Person person = makePerson(name, 30);
        EXPECT_BYTES_EQ(capturedOutput([&] { person.show(); }), expected::lines(name, "30"));
    }
}

}  // namespace
