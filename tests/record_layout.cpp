// Compile-time checks that a program's Person is the plain record all three programs share.
// Built once for each program, with PERSON_RECORD_HEADER naming its record's header, as part of
// every build of the programs.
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

// The open records can be checked field by field; the class keeps its fields private, and its
// size and standard layout above leave name then age as the only arrangement.
#ifdef PERSON_RECORD_IS_OPEN
static_assert(offsetof(Person, name) == 0 && offsetof(Person, age) == person_texts::nameSize);
#endif
