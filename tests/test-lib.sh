# shellcheck shell=sh
# Sourced by the scripts' tests, with $root set to the top of the sources: a scratch folder
# removed however the test ends, checks named by `checking`, `fail`, `skip` and `compare`, and
# `test_done`, the summary and the exit status: 0 all passed, 1 a check failed, 77 a check was
# skipped and none failed. A signal ends the test 128 and its number, never with a pass.
# A test whose checks each say `ok`, as the end-to-end script's do, gathers reasons with `because`
# and ends each check with `verdict`.
# shellcheck disable=SC2154 # set by the test that sources this file
: "${root:?is the top of the sources, set before tests/test-lib.sh is sourced}"
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"

failures=0
skips=0
passes=0
# Set to true by a test where a check that lacks its tool fails instead of being skipped.
tools_required=false
# The reasons gathered by `because` for the check that `verdict` ends.
reasons=""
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

# skip WHY: the case cannot be checked here; it fails instead where tools are required.
skip() {
    if $tools_required; then
        fail "$1 (and missing tools are required)"
        return
    fi
    echo "SKIPPED $what: $1"
    skips=$((skips + 1))
}

# because WHY: a reason the check fails, gathered until its `verdict`.
because() { reasons="${reasons:+$reasons; }$1"; }
# verdict: `ok WHAT` where no reason was gathered, else `FAILED WHAT: ` and every reason.
verdict() {
    if [ -z "$reasons" ]; then
        echo "ok $what"
        passes=$((passes + 1))
    else
        fail "$reasons"
        reasons=""
    fi
}

# cannot_test WHY: the test cannot run at all, said on standard error; it ends 2.
cannot_test() {
    echo "${0##*/}: $1" >&2
    test_ended=true
    exit 2
}

# What the test has to undo as it ends, however it ends, before its scratch folder goes; a test
# that starts something defines its own after sourcing this file.
test_cleanup() { :; }

# compare EXPECTED ACTUAL [WHY]: the two files hold the same bytes, else the case fails, with
# both in hex.
compare() {
    cmp -s "$1" "$2" && return 0
    fail "${3:-${2##*/} is not the bytes of ${1##*/}}: wanted $(hex_of "$1"), got $(hex_of "$2")"
}

# test_done [SUBJECT]: the summary line, for what the test checks, and the exit status; without
# a SUBJECT, the counts its verdicts and skips made: `P passed, F failed[, S skipped]`.
test_done() {
    test_ended=true
    if [ "$#" -eq 0 ]; then
        test_summary="$passes passed, $failures failed"
        [ "$skips" -eq 0 ] || test_summary="$test_summary, $skips skipped"
        echo "$test_summary"
        [ "$failures" -eq 0 ] || exit 1
        [ "$skips" -eq 0 ] || exit 77
        exit 0
    fi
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
    test_cleanup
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
    test_cleanup
    rm -rf "$scratch"
    exit "$1"
}
test_name=${0##*/}
if ! scratch=$(mktemp -d "${TMPDIR:-/tmp}/${test_name%.sh}.XXXXXX"); then
    echo "$0: cannot make a folder in ${TMPDIR:-/tmp}: make room there, or set TMPDIR to a folder you can write to" >&2
    exit 2
fi
trap test_at_exit EXIT
trap 'test_interrupted 129' HUP
trap 'test_interrupted 130' INT
trap 'test_interrupted 141' PIPE
trap 'test_interrupted 143' TERM
