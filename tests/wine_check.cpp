// Run by cmake/wine.sh to check the Wine prefix of the tests: a program of the build's own kind
// and width, which starts only where Wine loads the prefix's Windows DLLs, and says so in a line.
#include <cstdio>

int main()
{
    return std::puts("the Wine prefix runs this build's programs") < 0 ? 1 : 0;
}
