// Bytes placed so that they end exactly where this process can no longer read: a read past
// their last byte crashes the process, in any build, not only under a sanitizer.
#pragma once

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

class GuardedText {
public:
    // Copies the bytes as they are, with no NUL after them; they must fit in one page.
    explicit GuardedText(const std::string& bytes)
    {
        const std::size_t page = pageSize();
        if (bytes.size() > page) {
            throw std::length_error("GuardedText holds at most one page");
        }
#ifdef _WIN32
        void* pages = VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old = 0;
        if (pages == nullptr ||
            VirtualProtect(static_cast<char*>(pages) + page, page, PAGE_NOACCESS, &old) == FALSE) {
            throw std::runtime_error("GuardedText: VirtualAlloc or VirtualProtect failed");
        }
#else
        // cppcheck-suppress invalidFunctionArg ; an anonymous mapping has no file, which -1 says
        void* pages = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED || ::mprotect(static_cast<char*>(pages) + page, page, PROT_NONE) != 0) {
            throw std::runtime_error("GuardedText: mmap or mprotect failed");
        }
#endif
        pages_ = static_cast<char*>(pages);
        data_ = pages_ + page - bytes.size();
        std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedText()
    {
#ifdef _WIN32
        VirtualFree(pages_, 0, MEM_RELEASE);
#else
        ::munmap(pages_, 2 * pageSize());
#endif
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;
    GuardedText(GuardedText&&) = delete;
    GuardedText& operator=(GuardedText&&) = delete;

    [[nodiscard]] const char* data() const
    {
        return data_;
    }

private:
    static std::size_t pageSize()
    {
#ifdef _WIN32
        SYSTEM_INFO system{};
        GetSystemInfo(&system);
        return system.dwPageSize;
#else
        return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
#endif
    }

    char* pages_ = nullptr;
    char* data_ = nullptr;
};
