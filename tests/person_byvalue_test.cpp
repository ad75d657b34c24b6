// Unit tests of person_byvalue: the free show displays its own copy of the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "cout_capture.h"
#include "expected_output.h"
#include "open_record.h"
#include "open_record_show_tests.h"
#include "person_byvalue/person.h"

static_assert(std::is_same_v<decltype(&show), void (*)(Person)>, "show takes the record by value");

// This program's way to show a record, for the shared tests.
struct FreeShow {
    using Record = Person;
    static void show(const Person& person) { ::show(person); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(PersonByValue, OpenRecordShow, FreeShow, IndexName);

namespace {

// That show cannot reach the caller's record is fixed by its signature, checked above.
TEST(PersonByValue, EachCallShowsTheRecordAsItWasAtTheCall)
{
    auto person = openRecord<Person>(person_texts::sampleName, person_texts::sampleAge);
    const std::string first = capturedOutput([&] { show(person); });

    person.age = -5;
    std::strcpy(person.name, "");
    const std::string second = capturedOutput([&] { show(person); });

    EXPECT_BYTES_EQ(first, expected::sampleLines);
    EXPECT_BYTES_EQ(second, expected::lines("", "-5"));
}

}  // namespace
