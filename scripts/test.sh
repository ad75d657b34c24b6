#!/usr/bin/env bash
# Builds the programs and their tests and runs the whole test suite: natively, then, where
# MinGW-w64 and Wine are installed, as Windows executables under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

ensure_packages cmake ninja-build g++ libgtest-dev
cmake --workflow --preset test

if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null &&
    [ -f /usr/src/googletest/CMakeLists.txt ]; then
    cmake --workflow --preset windows-mingw
else
    echo "Skipped the Windows tests: they need MinGW-w64 and Wine" \
        "(apt-get install g++-mingw-w64-x86-64-posix wine wine64 googletest)."
fi
