// A plain person record with open fields, which shows itself on standard output.
#pragma once

#include <cstdint>
#include <iostream>

#include "common/person_texts.h"

struct Person {
    char name[person_texts::nameSize];
    std::int32_t age;

    void show() const
    {
        std::cout << person_texts::nameLabel << name << '\n' << person_texts::ageLabel << age << '\n';
    }
};
