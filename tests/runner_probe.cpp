// A stand-in program for the runner's own tests: it writes a known line to standard error and
// one to standard output, or, given "wait", runs far past any time limit the tests set.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "wait") == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return 0;
    }
    (void)std::fputs("to standard error\n", stderr);
    (void)std::fputs("to standard output\n", stdout);
    return 0;
}
