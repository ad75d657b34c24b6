#!/bin/sh
# Tests of tests/test-lib.sh through small tests that source it: what each prints and its exit
# status, passing, failing, skipping, verdicts counted, ending early, unable to run and stopped by
# a signal, its scratch folder gone and its own cleanup run each time. This test's own verdict rests on none of the library's code: a library that
# passed a failure would pass its own test too.
set -eu
root=$(CDPATH='' cd -- "$(dirname -- "$0")/../.." && pwd)
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"
own=$(mktemp -d "${TMPDIR:-/tmp}/test-lib-test.XXXXXX")
trap 'rm -rf "$own"' EXIT
trap 'rm -rf "$own"; trap - EXIT; exit 129' HUP
trap 'rm -rf "$own"; trap - EXIT; exit 130' INT
trap 'rm -rf "$own"; trap - EXIT; exit 143' TERM
# The small tests run in a folder whose name holds bytes a shell would read in a script: quotes, a
# "$", a backslash, a newline.
work="$own/\$x 'q' \"d\" \\ e
n"
mkdir "$work" "$work/tmp"

failures=0
fail() {
    echo "FAILED: $what: $1"
    sed 's/^/    | /' "$work/out"
    failures=$((failures + 1))
}
# small_test NAME BODY: a test that sources the library, notes its scratch folder, then runs BODY.
# It is given the top of the sources and this test's folder as its arguments, never written into
# it, so that they may hold any bytes.
small_test() {
    # shellcheck disable=SC2016 # expanded by the small test
    printf '#!/bin/sh\nset -eu\nroot=$1 work=$2\n. "$root/tests/test-lib.sh"\necho "$scratch" >"$work/scratch"\n%s\n' \
        "$2" >"$work/$1-test.sh"
}
# scratch_gone: the small test made its scratch folder in the temporary folder it was given, and
# nothing of it is left there.
scratch_gone() {
    case $(cat "$work/scratch" 2>/dev/null) in
    "$work/tmp/"*) ;;
    *) fail "no scratch folder in TMPDIR: '$(cat "$work/scratch" 2>/dev/null)'" ;;
    esac
    [ -z "$(ls -A "$work/tmp")" ] || fail "left in TMPDIR: $(ls -A "$work/tmp")"
}
# row WHAT WANTED-STATUS WANTED-OUTPUT BODY: a small test running BODY, as ./row-test.sh, ends
# with that status and prints exactly that output (a printf format), both outputs together.
row() {
    what=$1
    rm -f "$work/scratch"
    small_test row "$4"
    status=0
    (cd "$work" && TMPDIR="$work/tmp" sh ./row-test.sh "$root" "$work") >"$work/out" 2>&1 || status=$?
    # shellcheck disable=SC2059 # the wanted output is a format, for its escapes
    printf "$3" >"$work/wanted"
    [ "$status" -eq "$2" ] || fail "exit status $status, not $2"
    cmp -s "$work/wanted" "$work/out" || fail "printed $(hex_of "$work/out"), not $(hex_of "$work/wanted")"
    scratch_gone
}

# shellcheck disable=SC2016 # the bodies are expanded by the small tests
{
    row "a check that passes" 0 'subject: all checks passed\n' \
        'checking "a case"; [ 1 -eq 1 ] || fail "one is not one"; test_done subject'
    row "a check that fails" 1 'FAILED a case: it broke\nsubject: 1 failed\n' \
        'checking "a case"; fail "it broke"; checking "a case after it"; test_done subject'
    row "a failure, with the one file captured" 1 'FAILED a case: it broke\n    | its line\n    | its last line\nsubject: 1 failed\n' \
        'printf "its line\nits last line\n" >"$scratch/out"; captured=out; checking "a case"; fail "it broke"; test_done subject'
    row "a failure, with several files captured, one empty" 1 'FAILED a case: it broke\n  out:\n    | to out\n  calls:\n    | a call\nsubject: 1 failed\n' \
        'echo "to out" >"$scratch/out"; : >"$scratch/err"; echo "a call" >"$scratch/calls"
    captured="out err calls"; checking "a case"; fail "it broke"; test_done subject'
    row "a check that skips" 77 'SKIPPED a case: no tool here\nsubject: 1 skipped, the other checks passed\n' \
        'checking "a case"; skip "no tool here"; test_done subject'
    row "a check that skips, and one that fails" 1 'SKIPPED a case: no tool here\nFAILED another case: it broke\nsubject: 1 failed, 1 skipped\n' \
        'checking "a case"; skip "no tool here"; checking "another case"; fail "it broke"; test_done subject'
    row "two files of the same bytes compared" 0 'subject: all checks passed\n' \
        'printf "a\n" >"$scratch/wanted"; printf "a\n" >"$scratch/got"; checking "bytes"
    compare "$scratch/wanted" "$scratch/got" "not the bytes"; test_done subject'
    row "two files a byte apart compared" 1 'FAILED bytes: not the bytes: wanted 61 0A, got 61 0D 0A\nsubject: 1 failed\n' \
        'printf "a\n" >"$scratch/wanted"; printf "a\r\n" >"$scratch/got"; checking "bytes"
    compare "$scratch/wanted" "$scratch/got" "not the bytes"; test_done subject'
    row "a file compared with an empty one, saying nothing of why" 1 'FAILED bytes: got is not the bytes of wanted: wanted 61, got \nsubject: 1 failed\n' \
        'printf "a" >"$scratch/wanted"; : >"$scratch/got"; checking "bytes"; compare "$scratch/wanted" "$scratch/got"; test_done subject'
    row "a test that fails, then exits 0 before its summary" 1 'FAILED a case: it broke\n./row-test.sh: ended before its summary, with status 0\n' \
        'checking "a case"; fail "it broke"; exit 0; test_done subject'
    row "a test that exits 77 before its summary" 1 './row-test.sh: ended before its summary, with status 77\n' \
        'exit 77; test_done subject'
    row "a test whose command fails under set -e" 3 './row-test.sh: ended before its summary, with status 3\n' \
        'sh -c "exit 3"; test_done subject'
    row "verdicts that pass, counted" 0 'ok a case\nok another case\n2 passed, 0 failed\n' \
        'checking "a case"; verdict; checking "another case"; verdict; test_done'
    row "a verdict on two reasons, then one on none" 1 'FAILED a case: it broke; and it broke again\nok another case\n1 passed, 1 failed\n' \
        'checking "a case"; because "it broke"; because "and it broke again"; verdict; checking "another case"; verdict; test_done'
    row "a verdict that fails, and a skip, counted" 1 'FAILED a case: it broke\nSKIPPED another case: no tool here\n0 passed, 1 failed, 1 skipped\n' \
        'checking "a case"; because "it broke"; verdict; checking "another case"; skip "no tool here"; test_done'
    row "a verdict, and a skip, counted" 77 'ok a case\nSKIPPED another case: no tool here\n1 passed, 0 failed, 1 skipped\n' \
        'checking "a case"; verdict; checking "another case"; skip "no tool here"; test_done'
    row "a skip where tools are required" 1 'FAILED a case: no tool here (and missing tools are required)\n0 passed, 1 failed\n' \
        'tools_required=true; checking "a case"; skip "no tool here"; test_done'
    row "a test that cannot run at all" 2 'row-test.sh: no tool at all\n' \
        'cannot_test "no tool at all"; test_done subject'
    row "a cleanup of the test's own, as it ends" 0 'subject: all checks passed\ncleaned up\n' \
        'test_cleanup() { echo "cleaned up"; }; test_done subject'
}

# Stopped by a signal while it waits: it ends 128 and the signal's number, with no summary, and
# its scratch folder is gone. It is started with every signal as the system has it by default,
# since a shell ignores SIGINT for a command it starts in the background. It waits as the tests
# do, `wait PID || status=$?`: under set -e, ksh ends at a bare `wait` a signal stops, before the
# signal's trap.
# shellcheck disable=SC2016 # expanded by the small test
small_test waits 'test_cleanup() { : >"$work/cleaned"; }
echo $$ >"$work/waiting.new" && mv "$work/waiting.new" "$work/waiting"
sleep 10 >/dev/null 2>&1 &
echo $! >"$work/sleeper"
wait $! || status=$?
test_done subject'
default_signals=""
! env --default-signal true 2>/dev/null || default_signals="env --default-signal"
for row in HUP:129 INT:130 PIPE:141 TERM:143; do
    signal=${row%:*} wanted=${row#*:}
    what="SIG$signal while it waits"
    if [ "$signal" = INT ] && [ -z "$default_signals" ]; then
        echo "SKIPPED $what: env cannot set SIGINT to its default for a command in the background"
        skipped=yes
        continue
    fi
    rm -f "$work/scratch" "$work/waiting" "$work/sleeper" "$work/cleaned"
    # shellcheck disable=SC2086 # the words of env
    TMPDIR="$work/tmp" $default_signals sh "$work/waits-test.sh" "$root" "$work" >"$work/out" 2>&1 &
    small=$!
    tries=0
    until [ -s "$work/waiting" ] || [ "$tries" -ge 100 ]; do
        sleep 0.1 2>/dev/null || sleep 1
        tries=$((tries + 1))
    done
    # The pid the small test gives, not $!: some shells (yash) start a command in the background
    # in a subshell of their own.
    kill -"$signal" "$(cat "$work/waiting" 2>/dev/null)" 2>/dev/null || fail "never started waiting"
    status=0
    wait "$small" || status=$?
    [ "$status" -eq "$wanted" ] || fail "exit status $status, not $wanted"
    [ ! -s "$work/out" ] || fail "it printed something"
    [ -e "$work/cleaned" ] || fail "the test's own cleanup did not run"
    scratch_gone
    ! [ -s "$work/sleeper" ] || kill "$(cat "$work/sleeper")" 2>/dev/null || true
done

if [ "$failures" -gt 0 ]; then
    echo "test-lib.sh: $failures failed"
    exit 1
fi
if [ -n "${skipped:-}" ]; then
    echo "test-lib.sh: some checks skipped, the others passed"
    exit 77
fi
echo "test-lib.sh: all checks passed"
