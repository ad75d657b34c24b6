#!/usr/bin/env bash
# Builds the programs and their tests and runs the whole test suite: natively, then, where
# MinGW-w64 and Wine are installed, as Windows executables under Wine. Ends with one line that
# sums up both runs, and fails if either failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages cmake ninja-build g++ libgtest-dev

summary() {
    echo
    echo "Native tests: $1. Windows tests: $2."
}

if ! cmake --workflow --preset test; then
    summary FAILED "not run"
    exit 1
fi

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null ||
    [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
    summary passed "skipped, they need MinGW-w64 and Wine (sudo apt-get install \
g++-mingw-w64-x86-64-posix wine wine64 googletest)"
    exit 0
fi
if ! cmake --workflow --preset windows-mingw; then
    summary passed "FAILED under Wine"
    exit 1
fi
summary passed "passed under Wine"
