// Unit tests of person_method's Person: its own show writes the open fields as they are.
#include <gtest/gtest.h>

#include <type_traits>

#include "open_record_show_tests.h"
#include "person_method/person.h"

static_assert(std::is_same_v<decltype(&Person::show), void (Person::*)() const>,
              "show only reads the record");

// This program's way to show a record, for the shared tests.
struct MemberShow {
    using Record = Person;
    static void show(const Person& person) { person.show(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(PersonMethod, OpenRecordShow, MemberShow, IndexName);
