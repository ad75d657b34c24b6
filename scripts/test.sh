#!/bin/sh
# Builds the programs and their tests and runs the whole test suite: natively, then, where
# MinGW-w64 and Wine are installed, as Windows executables under Wine. Ends with one line that
# sums up both runs, and fails if either failed. Plain POSIX sh.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh

ensure_tools cmake ninja c++ gtest

summary() {
    echo
    echo "Native tests: $1. Windows tests: $2."
}

if ! cmake --workflow --preset test; then
    summary FAILED "not run"
    exit 1
fi

windows_missing=$(missing_tools mingw wine gtest-sources)
if [ -n "$windows_missing" ]; then
    needed=""
    for tool in $windows_missing; do
        needed="$needed${needed:+, }$(tool_description "$tool")"
    done
    # shellcheck disable=SC2086 # one tool name a word
    summary passed "skipped, they need $needed ($(install_hint $windows_missing), then run this again)"
    exit 0
fi
if ! cmake --workflow --preset windows-mingw; then
    summary passed "FAILED under Wine"
    exit 1
fi
summary passed "passed under Wine"
