// The Shift_JIS texts and the sample values that all three person programs print.
#pragma once

#include <cstddef>
#include <cstdint>

namespace person_texts {

// Room for 39 bytes of Shift_JIS text and the terminating NUL.
inline constexpr std::size_t nameSize = 40;

// The texts are Shift_JIS (code page 932) bytes; the sources stay ASCII.
inline constexpr char nameLabel[] = "\x96\xBC\x91\x4F:";                  // "name:"
inline constexpr char ageLabel[] = "\x94\x4E\x97\xEE:";                   // "age:"
inline constexpr char sampleName[] = "\x83\x6B\x83\x82\x83\x67\x83\x50";  // katakana, 2 bytes each
inline constexpr std::int32_t sampleAge = 30;

// The programs copy the sample name into the field with strcpy, which only this keeps in bounds.
static_assert(sizeof sampleName <= nameSize, "the sample name must fit the name field");

}  // namespace person_texts
