// How each program hands its standard output to the system: as one write at the end, with an
// exit status that tells whether it arrived.
#pragma once

#include <cstdlib>
#include <iostream>

namespace console {

// Called first in main: MinGW's synchronised std::cout writes at each newline, so that another
// writer to the same pipe could come between the two lines; elsewhere the record is one write.
inline void writeOutputInOnePiece()
{
#ifdef __MINGW32__
    std::ios_base::sync_with_stdio(false);
#endif
}

// The exit status after the flush: a lost output (a full disk, a closed descriptor) is a failure.
inline int flushedExitStatus()
{
    std::cout.flush();
    return std::cout ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace console
