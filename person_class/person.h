// A person record kept private behind setters, which shows itself on standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "common/person_texts.h"

// No constructor: a Person starts uninitialised and is filled through its setters.
class Person {
public:
    // Copies text with its NUL. A text too long for the field is cut to the longest
    // prefix that fits without splitting a double-byte Shift_JIS character.
    void setName(const char* text)
    {
        const std::size_t length = storedLength(text);
        std::memcpy(name, text, length);
        name[length] = '\0';
    }

    // A negative age is stored as 0.
    void setAge(std::int32_t years) { age = years < 0 ? 0 : years; }

    void show() const
    {
        std::cout << person_texts::nameLabel << name << '\n' << person_texts::ageLabel << age << '\n';
    }

private:
    static constexpr std::size_t maxNameLength = person_texts::nameSize - 1;

    static bool isLeadByte(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    }

    // How many bytes of text go into the field. A long text is read no further
    // than the field is wide.
    static std::size_t storedLength(const char* text)
    {
        std::size_t length = 0;
        while (length <= maxNameLength && text[length] != '\0') {
            ++length;
        }
        if (length <= maxNameLength) {
            return length;  // fits whole, whatever its bytes are
        }
        // Too long: walk whole characters from the start, since a trail byte can
        // have the same value as a lead byte.
        std::size_t cut = 0;
        while (true) {
            const std::size_t next = cut + (isLeadByte(text[cut]) ? std::size_t{2} : std::size_t{1});
            if (next > maxNameLength) {
                return cut;
            }
            cut = next;
        }
    }

    char name[person_texts::nameSize];
    std::int32_t age;

    // The build checks that the fields lie where the other programs' records have theirs.
    friend struct PersonRecordLayout;
};
