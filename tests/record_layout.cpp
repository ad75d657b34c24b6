// Compile-time checks that a program's Person is the plain record all three programs share.
// Built once for each program, with PERSON_RECORD_HEADER naming its record's header and
// PERSON_PROGRAM the program, as part of every build of the programs.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/person_texts.h"
#include PERSON_RECORD_HEADER

static_assert(std::is_trivially_default_constructible_v<Person>, "fields start uninitialised");
static_assert(std::is_trivially_copyable_v<Person>, "a copy is the record's bytes");
static_assert(std::is_standard_layout_v<Person>);
static_assert(!std::is_polymorphic_v<Person>);
static_assert(sizeof(Person) == person_texts::nameSize + sizeof(std::int32_t),
              "name and age only, no padding");

// Each field where the others' records have it: a record with its fields swapped keeps its size
// and its standard layout. A class that keeps its fields private names this struct its friend.
struct PersonRecordLayout {
    static_assert(offsetof(Person, name) == 0, PERSON_PROGRAM ": the name is the record's first field");
    static_assert(offsetof(Person, age) == person_texts::nameSize,
                  PERSON_PROGRAM ": the age follows the name's bytes");
};
