// Writes a line, then crashes: how a crash must end for the tests' runners, with a failing
// status and no more output than the program wrote.
#include <cstdio>

int main()
{
    // Flushed first, so that the line is out before the crash.
    if (std::puts("written before the crash") < 0 || std::fflush(stdout) != 0) {
        return 1;
    }
    __builtin_trap();
}
