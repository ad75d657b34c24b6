// Compile-time checks that a program's Person is the plain record all three programs share.
#pragma once

#include <cstdint>
#include <type_traits>

#include "common/person_texts.h"

namespace person_record {

// Instantiated by each program's header right after its Person.
template <typename Record>
constexpr bool isPlain()
{
    static_assert(std::is_trivially_default_constructible_v<Record>, "fields start uninitialised");
    static_assert(std::is_trivially_copyable_v<Record>, "a copy is the record's bytes");
    static_assert(std::is_standard_layout_v<Record>);
    static_assert(!std::is_polymorphic_v<Record>);
    static_assert(sizeof(Record) == person_texts::nameSize + sizeof(std::int32_t),
                  "name and age only, no padding");
    return true;
}

}  // namespace person_record
