// Undefined behaviour that a sanitizer build must stop: given "overflow", a signed integer
// overflow; given "heap", a read past the end of a heap block.
#include <climits>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "overflow") == 0) {
        const volatile int largest = INT_MAX;
        const volatile int sum = largest + argc;
        (void)sum;
    }
    if (argc > 1 && std::strcmp(argv[1], "heap") == 0) {
        const auto two = std::make_unique<volatile int[]>(2);
        const volatile int past = two[static_cast<unsigned>(argc)];
        (void)past;
    }
    return 0;
}
