#!/bin/sh
# Builds the programs and their tests and runs the whole test suite: natively, then, where
# MinGW-w64 and Wine are installed, as Windows executables under Wine. Ends with one line that
# sums up both runs, naming any test that was skipped, and fails if either failed. Plain POSIX sh.
#   sh scripts/test.sh [--windows]
# --windows installs what the Windows run needs where it is missing, instead of skipping it.
set -eu
unset CDPATH
cd -- "$(dirname -- "$0")/.."
. scripts/common.sh

case ${1:-} in
"") windows=where-installed ;;
--windows) windows=required ;;
*)
    echo "usage: $0 [--windows]" >&2
    exit 2
    ;;
esac

require_temporary_folder
require_buildable_folder
# A folder Wine cannot name stops a run that requires the Windows tests, and skips them otherwise.
windows_unfit=$(folder_unfit windows)
[ "$windows" != required ] || stop_unfit "$windows_unfit"

# One run at a time in a clone: two would build, and make their Wine prefix, in the same folders.
hold_clone test
trap release_clone EXIT
# The Wine server of the Windows build's prefix outlives the tests that started it.
stop_wine() {
    wine_prefix=$(sed -n 's/^PERSON_WINEPREFIX:[A-Z]*=//p' build/windows-mingw/CMakeCache.txt 2>/dev/null) || true
    wine_prefix=${wine_prefix:-build/windows-mingw/wineprefix}
    [ ! -d "$wine_prefix" ] || [ ! -f cmake/wine.sh ] || WINEPREFIX=$wine_prefix sh cmake/wine.sh stop >/dev/null 2>&1 || true
}
stop_on_interrupt stop_wine

# strace, which the end-to-end tests need for some of their checks, is installed where apt-get can;
# a system without it (macOS has none) runs every other test, and the summary names those skipped.
needed_tools=$setup_tools
command -v apt-get >/dev/null 2>&1 || needed_tools=$(echo " $setup_tools " | sed 's/ strace / /')
# Every package of the run is asked for at once: a user without root is given one list for root.
[ "$windows" = where-installed ] || needed_tools="$needed_tools mingw wine gtest-sources"
# shellcheck disable=SC2086 # one tool name a word
ensure_tools $needed_tools

summary() {
    echo
    echo "Native tests: $1. Windows tests: $2."
}

# run_tests PRESET: its test workflow; then, where it passed, the tests CTest skipped or did not
# run, from the record of them it writes (the test presets' outputJUnitFile), in $tests_skipped.
run_tests() {
    tests_record=$(tests_record_of "$1")
    rm -f "$tests_record"
    run_step cmake --workflow --preset "$1" || return
    if [ ! -f "$tests_record" ]; then
        echo "$0: CTest left no record of the tests it ran in $tests_record" >&2
        return 1
    fi
    tests_skipped=$(skipped_in "$tests_record")
}

if ! run_tests test; then
    summary FAILED "not run"
    exit 1
fi
native_result="passed${tests_skipped:+, $tests_skipped}"

if [ -n "$windows_unfit" ]; then
    summary "$native_result" "skipped, $windows_unfit"
    exit 0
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
    summary "$native_result" "skipped, they need $needed ($how)"
    exit 0
fi
# Starts that Wine failed and the tests made again are noted beside the prefix; those of this run
# are shown, so that a retry is never a pass unseen.
retries=build/windows-mingw/wineprefix.retries
retried_before=0
[ ! -f "$retries" ] || retried_before=$(wc -l <"$retries")
windows_status=0
run_tests windows-mingw || windows_status=$?
if [ -f "$retries" ]; then
    retried=$(($(wc -l <"$retries") - retried_before))
    [ "$retried" -eq 0 ] || { echo "Started again under Wine, $retried in this run:" && tail -n "$retried" "$retries"; }
fi
if [ "$windows_status" -ne 0 ]; then
    summary "$native_result" "FAILED under Wine"
    exit 1
fi
summary "$native_result" "passed under Wine${tests_skipped:+, $tests_skipped}"
