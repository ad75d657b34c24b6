// A stand-in program for the runner's own tests. With no argument it writes a known line to
// standard error and one to standard output; given "wait", it runs far past any time limit the
// tests set; given "env NAME", it writes the value of NAME, or "unset"; given "stdin", it writes
// the first byte it reads, or that it has no standard input.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "wait") {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return 0;
    }
    if (mode == "env" && argc > 2) {
        const char* value = std::getenv(argv[2]);  // NOLINT(concurrency-mt-unsafe): one thread
        (void)std::puts(value != nullptr ? value : "unset");
        return 0;
    }
    if (mode == "stdin") {
        const int byte = std::fgetc(stdin);
        if (byte != EOF) {
            (void)std::printf("read %c\n", byte);  // NOLINT(cppcoreguidelines-pro-type-vararg)
        } else {
            (void)std::puts(std::ferror(stdin) != 0 ? "no standard input" : "end of input");
        }
        return 0;
    }
    (void)std::fputs("to standard error\n", stderr);
    (void)std::fputs("to standard output\n", stdout);
    return 0;
}
