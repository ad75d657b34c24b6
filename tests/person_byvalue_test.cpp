// Unit tests of person_byvalue: the free show displays its own copy of the record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>

#include "cout_capture.h"
#include "expected_output.h"
#include "open_record.h"
#include "open_record_show_tests.h"
#include "person_byvalue/person.h"

static_assert(std::is_same_v<decltype(&show), void (*)(Person)>, "show takes the record by value");

// This program's way to show a record, for the shared tests.
struct FreeShow {
    using Record = Person;
    static void show(const Person& person) { ::show(person); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(PersonByValue, OpenRecordShow, FreeShow, IndexName);

namespace {

// Stands in for std::cout's buffer while it lives: keeps the bytes written and, at the first of
// them, runs a change, so that what is printed after it shows which record the writer reads.
class ChangeAtFirstByte : public std::streambuf {
public:
    explicit ChangeAtFirstByte(std::function<void()> change)
        : change_(std::move(change)), saved_(std::cout.rdbuf(this))
    {
    }
    ~ChangeAtFirstByte() override { std::cout.rdbuf(saved_); }
    ChangeAtFirstByte(const ChangeAtFirstByte&) = delete;
    ChangeAtFirstByte& operator=(const ChangeAtFirstByte&) = delete;
    ChangeAtFirstByte(ChangeAtFirstByte&&) = delete;
    ChangeAtFirstByte& operator=(ChangeAtFirstByte&&) = delete;

    [[nodiscard]] const std::string& bytes() const { return bytes_; }

private:
    // With no buffer of its own, each byte comes here.
    int overflow(int byte) override
    {
        if (change_) {
            std::exchange(change_, nullptr)();
        }
        if (byte != traits_type::eof()) {
            bytes_ += traits_type::to_char_type(byte);
        }
        return traits_type::not_eof(byte);
    }

    std::function<void()> change_;
    std::streambuf* saved_;
    std::string bytes_;
};

// The caller's record is changed while show writes its first byte: a show that read the caller's
// record rather than its own copy would print the new name and age.
TEST(PersonByValue, EachCallShowsTheRecordAsItWasAtTheCall)
{
    auto person = openRecord<Person>(person_texts::sampleName, person_texts::sampleAge);
    std::string first;
    {
        const ChangeAtFirstByte changing([&] {
            person.age = -5;
            std::strcpy(person.name, "");
        });
        show(person);
        first = changing.bytes();
    }
    const std::string second = capturedOutput([&] { show(person); });

    EXPECT_BYTES_EQ(first, expected::sampleLines);
    EXPECT_BYTES_EQ(second, expected::lines("", "-5"));
}

}  // namespace
