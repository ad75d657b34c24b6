#!/bin/sh
# Builds the programs and their tests and runs the whole test suite: natively, then, where
# MinGW-w64 and Wine are installed, as Windows executables under Wine. Ends with one line that
# sums up both runs, and fails if either failed. Plain POSIX sh.
#   sh scripts/test.sh [--windows]
# --windows installs what the Windows run needs where it is missing, instead of skipping it.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh

case ${1:-} in
"") windows=where-installed ;;
--windows) windows=required ;;
*)
    echo "usage: $0 [--windows]" >&2
    exit 2
    ;;
esac
# shellcheck disable=SC2086 # one tool name a word
ensure_tools $setup_tools
[ "$windows" = where-installed ] || ensure_tools mingw wine gtest-sources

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
    if command -v apt-get >/dev/null 2>&1; then
        how="bash scripts/test.sh --windows installs them and runs them"
    else
        how="install them with your system's package manager"
    fi
    summary passed "skipped, they need $needed ($how)"
    exit 0
fi
# Starts that Wine failed and the tests made again are noted beside the prefix; those of this run
# are shown, so that a retry is never a pass unseen.
retries=build/windows-mingw/wineprefix.retries
retried_before=0
[ ! -f "$retries" ] || retried_before=$(wc -l <"$retries")
windows_status=0
cmake --workflow --preset windows-mingw || windows_status=$?
if [ -f "$retries" ]; then
    retried=$(($(wc -l <"$retries") - retried_before))
    [ "$retried" -eq 0 ] || { echo "Started again under Wine, $retried in this run:" && tail -n "$retried" "$retries"; }
fi
if [ "$windows_status" -ne 0 ]; then
    summary passed "FAILED under Wine"
    exit 1
fi
summary passed "passed under Wine"
