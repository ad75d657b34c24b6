// Writes a line, then crashes: how a crash must end for the tests' runners, with a failing
// status and no more output than the program wrote. Given "exits", it ends with status 0 after
// the line instead, as a crash that went unseen would: the crash check must refuse that run.
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // Flushed first, so that the line is out before the crash.
    if (std::puts("written before the crash") < 0 || std::fflush(stdout) != 0) {
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "exits") == 0) {
        return 0;
    }
    __builtin_trap();
}
