// Writes a line, then crashes: how a crash must end for the tests' runners, with a failing
// status and no more output than the program wrote.
#include <cstdio>

int main()
{
    std::puts("written before the crash");
    std::fflush(stdout);
    __builtin_trap();
}
