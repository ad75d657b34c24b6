// A record with its age before its name, the same size and layout kind: the record checks must
// refuse it.
#pragma once

#include <cstdint>

#include "common/person_texts.h"

struct Person {
    std::int32_t age;
    char name[person_texts::nameSize];
};
