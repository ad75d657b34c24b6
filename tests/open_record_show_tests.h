// The tests that person_method and person_byvalue share: a record whose fields its caller writes,
// shown exactly as stored. Each of the two test files instantiates them with its own Person.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/person_texts.h"
#include "cout_capture.h"
#include "expected_output.h"
#include "open_record.h"

// Form: the Person of one program as Form::Record, and Form::show(record), which shows it the
// way that program does.
template <typename Form>
class OpenRecordShow : public ::testing::Test {
};
TYPED_TEST_SUITE_P(OpenRecordShow);

// Names an instantiation by its index, as GoogleTest does by default, and CTest's test names then
// end in the form's type. Given explicitly, since Clang's -Wpedantic refuses the macro without it.
struct IndexName {
    template <typename Form>
    static std::string GetName(int index)
    {
        return std::to_string(index);
    }
};

TYPED_TEST_P(OpenRecordShow, ShowsTheSampleAsTwoShiftJisLinesWithoutFlushing)
{
    const auto person =
        openRecord<typename TypeParam::Record>(person_texts::sampleName, person_texts::sampleAge);
    const CoutCapture capture;
    TypeParam::show(person);
    EXPECT_BYTES_EQ(capture.bytes(), expected::sampleLines);
    EXPECT_EQ(capture.flushes(), 0) << "show leaves flushing to the end of the program";
}

TYPED_TEST_P(OpenRecordShow, ShowsAnyStoredAgeUnclamped)
{
    for (const auto& age : expected::printedAges) {
        SCOPED_TRACE(age.text);
        const auto person = openRecord<typename TypeParam::Record>(expected::sampleName, age.value);
        EXPECT_BYTES_EQ(capturedOutput([&] { TypeParam::show(person); }),
                        expected::lines(expected::sampleName, age.text));
    }
}

TYPED_TEST_P(OpenRecordShow, ShowsNameBytesExactlyAsStored)
{
    for (const std::string name : {"", "\xFF\x80\x01\x7F", "\x83"}) {
        SCOPED_TRACE(expected::hex(name));
        const auto person = openRecord<typename TypeParam::Record>(name, 30);
        EXPECT_BYTES_EQ(capturedOutput([&] { TypeParam::show(person); }), expected::lines(name, "30"));
    }
}

REGISTER_TYPED_TEST_SUITE_P(OpenRecordShow, ShowsTheSampleAsTwoShiftJisLinesWithoutFlushing,
                            ShowsAnyStoredAgeUnclamped, ShowsNameBytesExactlyAsStored);
