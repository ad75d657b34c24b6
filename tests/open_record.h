// Builds a record with open fields the way person_method and person_byvalue fill theirs.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

// The record is zeroed first, so that no test depends on what the memory held before. A name
// that does not fit the field with its NUL is refused, not written past the field.
template <typename Record>
Record openRecord(const std::string& name, std::int32_t age)
{
    Record record{};
    if (name.size() >= sizeof record.name) {
        throw std::length_error("openRecord: a name of " + std::to_string(name.size()) +
                                " bytes does not fit");
    }
    std::memcpy(record.name, name.c_str(), name.size() + 1);
    record.age = age;
    return record;
}
