# shellcheck shell=sh
# Sourced by the scripts' tests, with $root set to the top of the sources: a scratch folder
# removed however the test ends, checks named by `checking`, `fail`, `skip` and `compare`, and
# `test_done`, the summary and the exit status: 0 all passed, 1 a check failed, 77 a check was
# skipped and none failed. A signal ends the test 128 and its number, never with a pass.
# shellcheck disable=SC2154 # set by the test that sources this file
: "${root:?is the top of the sources, set before tests/test-lib.sh is sourced}"
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

failures=0
skips=0
# What is being checked, as `fail` and `skip` name it; set by `checking`.
what="${0##*/}"
# The files in the scratch folder that `fail` shows, those that are not empty: one alone as it
# is, several each under its name.
captured=""
test_ended=false

# checking WHAT: the case the checks after it belong to.
checking() { what=$1; }

# fail WHY: the case failed; it is said, with what the test captured.
fail() {
    echo "FAILED $what: $1"
    for test_file in $captured; do
        [ -s "$scratch/$test_file" ] || continue
        [ "$captured" = "$test_file" ] || echo "  $test_file:"
        sed 's/^/    | /' "$scratch/$test_file"
    done
    failures=$((failures + 1))
}

# skip WHY: the case cannot be checked here.
skip() {
    echo "SKIPPED $what: $1"
    skips=$((skips + 1))
}

# compare EXPECTED ACTUAL [WHY]: the two files hold the same bytes, else the case fails, with
# both in hex.
compare() {
    cmp -s "$1" "$2" && return 0
    fail "${3:-${2##*/} is not the bytes of ${1##*/}}: wanted $(hex_of "$1"), got $(hex_of "$2")"
}

# test_done SUBJECT: the summary line, for what the test checks, and the exit status.
test_done() {
    test_ended=true
    if [ "$failures" -gt 0 ]; then
        test_summary="$1: $failures failed"
        [ "$skips" -eq 0 ] || test_summary="$test_summary, $skips skipped"
        echo "$test_summary"
        exit 1
    fi
    if [ "$skips" -gt 0 ]; then
        echo "$1: $skips skipped, the other checks passed"
        exit 77
    fi
    echo "$1: all checks passed"
    exit 0
}

# The scratch folder goes when the test ends. A test that ends before its summary (an `exit`
# left in, a command that failed under set -e) neither passes nor skips, whatever its status.
# The status is given again: some shells (mksh) would end with that of the trap's last command.
test_at_exit() {
    test_status=$?
    rm -rf "$scratch"
    if ! $test_ended; then
        echo "$0: ended before its summary, with status $test_status" >&2
        case $test_status in 0 | 77) test_status=1 ;; esac
    fi
    exit "$test_status"
}
# test_interrupted STATUS: the scratch folder removed, and the test ended with STATUS.
test_interrupted() {
    trap - EXIT
    rm -rf "$scratch"
    exit "$1"
}
if ! scratch=$(mktemp -d "${TMPDIR:-/tmp}/$(basename "$0" .sh).XXXXXX"); then
    echo "$0: cannot make a folder in ${TMPDIR:-/tmp}: make room there, or set TMPDIR to a folder you can write to" >&2
    exit 2
fi
trap test_at_exit EXIT
trap 'test_interrupted 129' HUP
trap 'test_interrupted 130' INT
trap 'test_interrupted 141' PIPE
trap 'test_interrupted 143' TERM
