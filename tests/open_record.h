// Builds a record with open fields the way person_method and person_byvalue fill theirs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// The record starts zeroed, so that whole records can be compared byte for byte.
template <typename Record>
Record openRecord(const std::string& name, std::int32_t age)
{
    Record record{};
    std::strcpy(record.name, name.c_str());
    record.age = age;
    return record;
}
