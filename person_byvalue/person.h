// A plain person record with no operations, and a free show that displays a copy of it.
#pragma once

#include <cstdint>
#include <iostream>

#include "common/person_texts.h"

struct Person {
    char name[person_texts::nameSize];
    std::int32_t age;
};

// Takes the record by value: the call works on its own copy of all 44 bytes.
inline void show(Person person)
{
    std::cout << person_texts::nameLabel << person.name << '\n'
              << person_texts::ageLabel << person.age << '\n';
}
