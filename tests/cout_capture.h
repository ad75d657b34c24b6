// Captures what code writes to std::cout, as raw bytes, for the life of the object.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

class CoutCapture {
public:
    CoutCapture() : saved_(std::cout.rdbuf(&buffer_)) {}
    ~CoutCapture() { std::cout.rdbuf(saved_); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    CoutCapture(CoutCapture&&) = delete;
    CoutCapture& operator=(CoutCapture&&) = delete;

    [[nodiscard]] std::string bytes() const { return buffer_.str(); }
    // How often the stream was flushed (std::flush, std::endl, unitbuf) while captured.
    [[nodiscard]] int flushes() const { return buffer_.syncs; }

private:
    struct CountingBuffer : std::stringbuf {
        int syncs = 0;
        int sync() override
        {
            ++syncs;
            return std::stringbuf::sync();
        }
    };

    CountingBuffer buffer_;
    std::streambuf* saved_;
};

// Runs action with std::cout captured and returns the bytes it wrote.
template <typename Action>
std::string capturedOutput(Action action)
{
    const CoutCapture capture;
    action();
    return capture.bytes();
}
