// How each program hands its standard output to the system: as one write at the end, with an
// exit status that tells whether it arrived.
#pragma once

#include <cstdlib>
#include <iostream>

namespace console {

// Called first in main, before anything is written. With MinGW, a std::cout synchronised with
// C's stdio hands each insertion to the C runtime, which passes the text to the system at every
// newline: a record in two writes, between which another writer to the same pipe can put its
// own. Unsynchronised, std::cout keeps the whole record in its buffer until the flush. Elsewhere
// the record already leaves in one write, and the setting would only cost start-up time.
inline void writeOutputInOnePiece()
{
#ifdef __MINGW32__
    std::ios_base::sync_with_stdio(false);
#endif
}

// Flushes std::cout and tells whether everything written reached standard output,
// so that a lost output (a full disk, a closed descriptor) is not reported as success.
inline int flushedExitStatus()
{
    std::cout.flush();
    return std::cout ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace console
