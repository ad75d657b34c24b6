// The exit status of a program whose only result is what it wrote to standard output.
#pragma once

#include <cstdlib>
#include <iostream>

namespace console {

// Flushes std::cout and tells whether everything written reached standard output,
// so that a lost output (a full disk, a closed descriptor) is not reported as success.
inline int flushedExitStatus()
{
    std::cout.flush();
    return std::cout ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace console
