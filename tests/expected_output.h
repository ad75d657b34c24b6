// The bytes the person programs must write, spelled out independently of the program sources.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace expected {

inline const std::string nameLabel = "\x96\xBC\x91\x4F\x3A";
inline const std::string ageLabel = "\x94\x4E\x97\xEE\x3A";
inline const std::string sampleName = "\x83\x6B\x83\x82\x83\x67\x83\x50";

inline std::string lines(const std::string& name, const std::string& age)
{
    return nameLabel + name + "\n" + ageLabel + age + "\n";
}

// The two lines every program prints with the sample values: 22 bytes.
inline const std::string sampleLines = lines(sampleName, "30");

// Ages stored directly in a record, and how they must print: unchanged, no clamping.
struct PrintedAge {
    std::int32_t value;
    const char* text;
};
inline const PrintedAge printedAges[] = {
    {30, "30"},
    {0, "0"},
    {-5, "-5"},
    {std::numeric_limits<std::int32_t>::max(), "2147483647"},
    {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
};

// Hex dump for assertion messages, e.g. "96 BC 0A".
inline std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (!out.empty()) {
            out += ' ';
        }
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

}  // namespace expected

// Compares two byte strings as hex, so a failure shows exactly which bytes differ. A macro,
// so that a failure is reported at the line of the check.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage)
#define EXPECT_BYTES_EQ(actual, wanted) EXPECT_EQ(expected::hex(actual), expected::hex(wanted))
