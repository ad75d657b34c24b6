#!/bin/sh
# Tests of test.sh with stand-in tools: it reports a failing native run, a failing Windows run and
# Windows tests it was told to run but cannot as failures, and passes only when its runs pass; an
# interrupt stops all it started, and its lock keeps a second run out while any of that lives.
set -eu
root=$(CDPATH='' cd -- "$(dirname -- "$0")/../.." && pwd)
scripts=$root/scripts
# shellcheck source=tests/test-lib.sh
. "$root/tests/test-lib.sh"
captured=out

# A copy of the scripts, and PATH without the tools they look for, beside stand-ins: CMake, whose
# workflows pass or fail as told, and the rest, present or not as each case says. No apt-get or
# sudo: nothing is installed.
mkdir -p "$scratch/repo/scripts" "$scratch/gtest-sources"
cp "$scripts/test.sh" "$scripts/common.sh" "$scratch/repo/scripts/"
touch "$scratch/gtest-sources/CMakeLists.txt"
commands_except "$scratch/tools" cmake ninja ninja-build samu 'c++' 'g++*' 'clang++*' '*-w64-mingw32-*' 'wine*' \
    strace apt-get sudo
# A workflow writes CTest's record of its tests where the test presets have it, the one its case
# gives (every test run, by default); with $WAIT_IN set to its preset, it first notes its pid and
# that of a child in a process group of its own (timeout makes one), in $WAIT_NOTE, and waits for
# what ends it; a wait that ends by itself, not by a signal, is noted in $WAIT_NOTE.ended. With
# $WAIT_STUBBORN set, that child is one process alone in its group, which ignores SIGTERM, as a
# hung test may: the one process still_runs must count.
cat >"$scratch/tools/cmake" <<'STAND_IN'
#!/bin/sh
workflow() {
    if [ "${WAIT_IN:-}" = "$1" ]; then
        if [ -n "${WAIT_STUBBORN:-}" ]; then
            perl -e 'setpgrp; $SIG{TERM} = "IGNORE"; sleep 300' &
        else
            timeout 300 sleep 300 &
        fi
        echo "$$ $!" >"$WAIT_NOTE.new" && mv "$WAIT_NOTE.new" "$WAIT_NOTE"
        wait
        : >"$WAIT_NOTE.ended"
    fi
    mkdir -p "build/$1/Testing"
    [ "$3" = none ] || cp "$3" "build/$1/Testing/junit.xml"
    exit "$2"
}
case "$*" in
--version) echo "cmake version 3.25.1" ;;
"--workflow --preset test") workflow test "$NATIVE_STATUS" "${NATIVE_RECORD:-$ALL_RUN}" ;;
"--workflow --preset windows-mingw")
    if [ -n "${WINDOWS_RETRY:-}" ]; then
        mkdir -p build/windows-mingw && echo "$WINDOWS_RETRY" >>build/windows-mingw/wineprefix.retries
    fi
    workflow windows-mingw "$WINDOWS_STATUS" "${WINDOWS_RECORD:-$ALL_RUN}"
    ;;
*) echo "cmake stand-in: unexpected arguments: $*" >&2; exit 99 ;;
esac
STAND_IN
printf '#!/bin/sh\nexit 0\n' >"$scratch/tools/ninja"
printf '#!/bin/sh\nexit 0\n' >"$scratch/tools/c++"  # it also "finds" GoogleTest's header
printf '#!/bin/sh\nexit 0\n' >"$scratch/tools/strace"
chmod +x "$scratch/tools/cmake" "$scratch/tools/ninja" "$scratch/tools/c++" "$scratch/tools/strace"
# CTest's records, as it writes them: every test run; and three not run, skipped as the
# end-to-end tests are without strace, and as a disabled test is.
ALL_RUN=$scratch/all-run.xml
export ALL_RUN
cat >"$ALL_RUN" <<'RECORD'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)"
	tests="2"
	>
	<testcase name="PersonClass.Prints" classname="PersonClass.Prints" time="0.01" status="run">
		<system-out>[  PASSED  ] 1 test.
</system-out>
	</testcase>
	<testcase name="Program.person_class" classname="Program.person_class" time="0.3" status="run">
		<system-out>ok program-ran
SKIPPED is what a check says &lt;here&gt; when it skips
</system-out>
	</testcase>
</testsuite>
RECORD
cat >"$scratch/skipped.xml" <<'RECORD'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)"
	tests="4"
	>
	<testcase name="PersonClass.Prints" classname="PersonClass.Prints" time="0.01" status="run">
		<system-out>[  PASSED  ] 1 test.
</system-out>
	</testcase>
	<testcase name="Program.person_class" classname="Program.person_class" time="0.3" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>ok program-named
SKIPPED program-ran: strace is not on PATH
SKIPPED one-write-to-a-pipe: strace is not on PATH
22 passed, 0 failed, 2 skipped
</system-out>
	</testcase>
	<testcase name="Program.person_method" classname="Program.person_method" time="0.3" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>SKIPPED program-ran: strace is not on PATH
</system-out>
	</testcase>
	<testcase name="Script.slow" classname="Script.slow" time="0" status="disabled">
		<system-out>Disabled</system-out>
	</testcase>
</testsuite>
RECORD
mkdir "$scratch/windows"
printf '#!/bin/sh\nexit 0\n' >"$scratch/windows/x86_64-w64-mingw32-g++-posix"
printf '#!/bin/sh\nexit 0\n' >"$scratch/windows/wine"
chmod +x "$scratch/windows/"*

# check WHAT NATIVE WINDOWS TOOLS WANTED-STATUS WANTED-LAST-LINE [ARGUMENT]: runs test.sh with the
# native and Windows workflows ending with those statuses, the Windows tools present (yes) or not.
check() {
    checking "$1"
    tools_path=$scratch/tools
    [ "$4" = no ] || tools_path="$scratch/windows:$tools_path"
    status=0
    PATH=$tools_path NATIVE_STATUS=$2 WINDOWS_STATUS=$3 PERSON_GTEST_SOURCES="${gtest_sources:-$scratch/gtest-sources}" \
        sh "${repo:-$scratch/repo}/scripts/test.sh" ${7:+"$7"} >"$scratch/out" 2>&1 || status=$?
    if [ "$status" -ne "$5" ]; then
        fail "exit status $status, not $5"
    elif [ -n "$6" ] && [ "$(sed -n '$p' "$scratch/out")" != "$6" ]; then
        fail "last line not '$6'"
    fi
}

check "both runs pass" 0 0 yes 0 "Native tests: passed. Windows tests: passed under Wine."
check "the native run fails" 1 0 yes 1 "Native tests: FAILED. Windows tests: not run."
check "the Windows run fails" 0 1 yes 1 "Native tests: passed. Windows tests: FAILED under Wine."
check "no Windows tools, and they are not asked for" 0 0 no 0 ""
grep -q '^Native tests: passed. Windows tests: skipped' "$scratch/out" || fail "no line saying they were skipped"
check "no Windows tools, and they are required" 0 0 no 1 "" --windows
# A folder that only Wine cannot name skips the Windows tests, saying why and what to do, and
# stops a run that requires them before anything is built; its control characters shown as "?".
for name in 'a*b' 'a?b' "$(printf 'a\tb')"; do
    repo=$scratch/unfit/$name/repo
    mkdir -p "$repo" && cp -R "$scratch/repo/scripts" "$repo/"
    why="Wine cannot run programs in a folder whose path holds any of \" \\ * ? < > | or a control character, as $(printf '%s' "$repo" | tr '\t' '?') does: move or rename the clone's folder"
    check "a folder named $name" 0 0 yes 0 "Native tests: passed. Windows tests: skipped, $why."
    [ ! -d "$repo/build/windows-mingw" ] || fail "the Windows tests were run"
    rm -rf "$repo/build"
    check "a folder named $name, with the Windows tests required" 0 0 yes 2 "$repo/scripts/test.sh: $why." --windows
    [ "$(wc -l <"$scratch/out")" -eq 1 ] || fail "not one line"
    [ ! -d "$repo/build/test" ] || fail "it built first"
done
unset repo
gtest_sources=$scratch/no-such-folder
check "no GoogleTest sources for the Windows build, and they are not asked for" 0 0 yes 0 ""
grep -q "^Native tests: passed. Windows tests: skipped, they need GoogleTest's sources" "$scratch/out" ||
    fail "no line saying they were skipped for want of GoogleTest's sources"
unset gtest_sources
WINDOWS_RETRY="started again after Wine's status 1: person_class_test.exe"
export WINDOWS_RETRY
check "a Windows run in which a start was made again" 0 0 yes 0 "Native tests: passed. Windows tests: passed under Wine."
grep -q -x "$WINDOWS_RETRY" "$scratch/out" || fail "the start made again is not shown"
grep -q '^Started again under Wine, 1 in this run:$' "$scratch/out" || fail "not counted"
# Starts made again by earlier runs stay in the file: this run's are counted from what it held.
retries=$scratch/repo/build/windows-mingw/wineprefix.retries
printf '%s\n' "an earlier run's start made again" "another earlier run's start made again" >"$retries"
check "a start made again, after earlier runs' starts made again" 0 0 yes 0 "Native tests: passed. Windows tests: passed under Wine."
grep -q '^Started again under Wine, 1 in this run:$' "$scratch/out" || fail "not counted from the earlier runs' starts"
grep -q -x "$WINDOWS_RETRY" "$scratch/out" || fail "the start made again is not shown"
[ "$(grep -c "earlier run's start" "$scratch/out")" -eq 0 ] || fail "an earlier run's start is shown as this run's"
unset WINDOWS_RETRY
check "no start made again, after earlier runs' starts made again" 0 0 yes 0 "Native tests: passed. Windows tests: passed under Wine."
[ "$(grep -c -e '^Started again' -e "start made again" "$scratch/out")" -eq 0 ] || fail "earlier runs' starts shown as this run's"
rm -f "$retries"

# A pass means every test ran: skipped ones are named, with why, on the last line.
NATIVE_RECORD=$scratch/skipped.xml
export NATIVE_RECORD
check "native tests skipped" 0 0 yes 0 "Native tests: passed, 3 skipped: Program.person_class, Program.person_method, Script.slow (strace is not on PATH; Disabled). Windows tests: passed under Wine."
# Without strace, where apt-get cannot install it, the tests run all the same, and say so.
mv "$scratch/tools/strace" "$scratch/strace-aside"
check "no strace, and no apt-get to install it" 0 0 yes 0 "Native tests: passed, 3 skipped: Program.person_class, Program.person_method, Script.slow (strace is not on PATH; Disabled). Windows tests: passed under Wine."
mv "$scratch/strace-aside" "$scratch/tools/strace"
unset NATIVE_RECORD
WINDOWS_RECORD=$scratch/skipped.xml
export WINDOWS_RECORD
check "Windows tests skipped" 0 0 yes 0 "Native tests: passed. Windows tests: passed under Wine, 3 skipped: Program.person_class, Program.person_method, Script.slow (strace is not on PATH; Disabled)."
WINDOWS_RECORD=none
check "no record of the Windows tests" 0 0 yes 1 "Native tests: passed. Windows tests: FAILED under Wine."
unset WINDOWS_RECORD
NATIVE_RECORD=none
export NATIVE_RECORD
check "no record of the native tests" 0 0 yes 1 "Native tests: FAILED. Windows tests: not run."
unset NATIVE_RECORD

# An interrupt stops everything at once: Ctrl-C, SIGINT to the whole process group, as a terminal
# sends it, or SIGTERM to test.sh alone, while a workflow waits. test.sh ends 130 or 143, with no
# summary, and what the stand-in started is gone, even a process that ignores SIGTERM (killed ten
# seconds on); the lock it held is given back. Meanwhile a second run in the clone refuses at
# once, naming the run that holds it.
lock=$scratch/repo/build/test.lock
# gone pid|pgid|sid ID: no such process, or none of that group or session, runs, as ps shows them
# here (one that has ended and waits to be collected does not run); not through still_runs.
gone() {
    gone_states=$(ps -A -o "$1=" -o stat=)
    [ "$(printf '%s\n' "$gone_states" | awk -v id="$2" '$1 == id && $2 !~ /^Z/' | wc -l)" -eq 0 ]
}
# waits_for COMMAND...: the command, tried every tenth of a second until it succeeds, for a minute
# at most (longer on a loaded machine); fails where it never did.
waits_for() {
    waits_tries=0
    until "$@"; do
        [ "$waits_tries" -lt 600 ] || return 1
        sleep 0.1 2>/dev/null || sleep 1
        waits_tries=$((waits_tries + 1))
    done
}
wait_for_note() { waits_for [ -s "$WAIT_NOTE" ]; }
# left_nothing: the stand-in and its child, noted in $WAIT_NOTE, are gone, stopped before their
# wait ended by itself, and the lock is given back.
left_nothing() {
    read -r stand_in stand_in_child <"$WAIT_NOTE" || true
    for pid in $stand_in $stand_in_child; do
        gone pid "$pid" || { fail "the stand-in, or its child, pid $pid, still runs"; kill "$pid"; }
    done
    [ ! -e "$WAIT_NOTE.ended" ] || fail "the workflow waited until it ended by itself: test.sh did not stop it"
    [ ! -e "$lock" ] || fail "the lock is left behind: $(cat "$lock")"
}
# test.sh, started by a shell that first notes its pid in $scratch/test-sh-pid.
TEST_SH=$scratch/repo/scripts/test.sh TEST_SH_PID=$scratch/test-sh-pid
export TEST_SH TEST_SH_PID
# shellcheck disable=SC2016 # expanded when it runs
printf '%s\n' 'echo "$$" >"$TEST_SH_PID" && exec sh "$TEST_SH"' >"$scratch/noted-test.sh"
# run OUTPUT COMMAND...: the command, with the stand-ins (after those of $first_tools, where set),
# its output into the file.
run() {
    run_out=$1
    shift
    PATH="${first_tools:+$first_tools:}$scratch/windows:$scratch/tools" NATIVE_STATUS=0 WINDOWS_STATUS=0 \
        PERSON_GTEST_SOURCES="$scratch/gtest-sources" "$@" >"$run_out" 2>&1
}
# The INT case starts test.sh as a terminal would: leader of its own process group, with SIGINT
# as a foreground command has it (a shell ignores it for a child in the background).
default_int=""
! env --default-signal=INT true 2>/dev/null || default_int="env --default-signal=INT"
for row in INT:test:130 TERM:test:143 INT:windows-mingw:130 TERM:windows-mingw:143 TERM:test:143:stubborn; do
    signal=${row%%:*} WAIT_IN=${row#*:}
    WAIT_STUBBORN=${WAIT_IN#*:*:} wanted=${WAIT_IN#*:}
    [ "$WAIT_STUBBORN" != "$WAIT_IN" ] || WAIT_STUBBORN=""
    WAIT_IN=${WAIT_IN%%:*} wanted=${wanted%%:*}
    export WAIT_STUBBORN
    checking "SIG$signal while the $WAIT_IN workflow runs${WAIT_STUBBORN:+, a process of it ignoring SIGTERM}"
    WAIT_NOTE=$scratch/waiting
    rm -f "$WAIT_NOTE" "$WAIT_NOTE.ended" "$scratch/test-sh-pid"
    export WAIT_IN WAIT_NOTE
    # The one who sends the signal, once the workflow waits: a second run first, then the signal.
    (
        wait_for_note || exit 1
        target=$(cat "$scratch/test-sh-pid")
        status=0
        WAIT_IN="" run "$scratch/second-out" sh "$scratch/repo/scripts/test.sh" || status=$?
        echo "$status" >"$scratch/second-status"
        if [ "$signal" = INT ]; then signal_group INT "$target"; else kill -TERM "$target"; fi
    ) &
    sender=$!
    status=0
    if [ "$signal" = INT ]; then
        # shellcheck disable=SC2086 # the words of env
        run "$scratch/out" setsid $default_int sh "$scratch/noted-test.sh" ||
            status=$?
    else
        run "$scratch/out" sh "$scratch/noted-test.sh" &
        test_sh=$!
        wait "$test_sh" || status=$?
    fi
    wait "$sender" || fail "the signal was never sent: the workflow did not start waiting"
    [ "$status" -eq "$wanted" ] || fail "exit status $status, not $wanted"
    [ "$(grep -c '^Native tests:' "$scratch/out")" -eq 0 ] || fail "a summary was printed"
    left_nothing
    grep "another run (pid $(cat "$scratch/test-sh-pid")) holds this clone" "$scratch/second-out" >/dev/null ||
        { cp "$scratch/second-out" "$scratch/out" && fail "the second run did not say which run holds the clone"; }
    [ "$(cat "$scratch/second-status")" -eq 1 ] || fail "the second run ended $(cat "$scratch/second-status"), not 1"
done
unset WAIT_STUBBORN

# Killed outright (SIGKILL, as an out-of-memory killer or a closed container sends it) while a
# workflow waits: the workflow runs on in a session of its own, and the lock holds while a process
# of it does, its own group ended or not. Another run refuses, naming the session, until the test
# has stopped it all; then the next run passes.
orphan="" orphan_child=""
# The orphaned workflow is stopped however this test ends: its group, and the timeout, which
# passes SIGTERM on to its sleep.
test_cleanup() {
    [ -z "$orphan" ] || signal_group KILL "$orphan" || true
    [ -z "$orphan_child" ] || kill -TERM "$orphan_child" 2>/dev/null || true
}
# refused_while_left WHAT: a run refuses, naming the session of the orphaned workflow.
refused_while_left() {
    status=0
    WAIT_IN="" run "$scratch/second-out" sh "$scratch/repo/scripts/test.sh" || status=$?
    [ "$status" -eq 1 ] || fail "$1: a run ended $status, not 1"
    grep "a run that has ended (pid $(cat "$scratch/test-sh-pid")) left what it started running .* (session $orphan): stop it (pkill -TERM -s $orphan)" \
        "$scratch/second-out" >/dev/null || { cp "$scratch/second-out" "$scratch/out" && fail "$1: the run did not say what holds the clone"; }
}
checking "SIGKILL to test.sh while the test workflow runs"
WAIT_IN="test"
rm -f "$WAIT_NOTE" "$WAIT_NOTE.ended" "$scratch/test-sh-pid"
run "$scratch/out" sh "$scratch/noted-test.sh" &
killed=$!
if wait_for_note; then
    kill -KILL "$(cat "$scratch/test-sh-pid")"
    { wait "$killed"; } 2>/dev/null || true
    read -r orphan orphan_child <"$WAIT_NOTE" || true
    refused_while_left "while its group runs"
    signal_group KILL "$orphan" || true
    if ! waits_for gone pgid "$orphan"; then
        fail "the orphaned workflow's group, $orphan, outlived SIGKILL"
    fi
    refused_while_left "its group ended, while its timeout runs"
    test_cleanup
    if ! waits_for gone sid "$orphan"; then
        fail "the orphaned workflow's session, $orphan, outlived its stopping"
    else
        status=0
        WAIT_IN="" run "$scratch/third-out" sh "$scratch/repo/scripts/test.sh" || status=$?
        [ "$status" -eq 0 ] || { cp "$scratch/third-out" "$scratch/out" && fail "once it had all ended, a run ended $status, not 0"; }
        [ ! -e "$lock" ] || fail "the lock is left behind: $(cat "$lock")"
    fi
    orphan="" orphan_child=""
else
    { wait "$killed"; } 2>/dev/null || true
    fail "the workflow did not start waiting"
fi

# SIGTERM while a workflow waits, with the output through a pipe whose reader has gone, as a tee
# that Ctrl-C ended: test.sh still stops all, ends 143, not by SIGPIPE, and says so on the terminal
# (where util-linux's script gives one). The pipe's own shell may end with its reader (ksh), and
# the terminal is kept until test.sh has ended: test.sh's status comes in a file.
checking "SIGTERM while the test workflow runs, its output through a pipe whose reader has gone"
WAIT_IN="test"
rm -f "$WAIT_NOTE" "$WAIT_NOTE.ended" "$scratch/test-sh-pid" "$scratch/piped-status" "$scratch/terminal"
cat >"$scratch/piped.sh" <<'PIPED'
{
    status=0
    sh "$PIPED_NOTED" 2>&1 || status=$?
    echo "$status" >"$PIPED_STATUS"
} | true
tries=0
until [ -s "$PIPED_STATUS" ] || [ "$tries" -ge 600 ]; do
    sleep 0.1 2>/dev/null || sleep 1
    tries=$((tries + 1))
done
PIPED
terminal=""
! script -q -e -c true /dev/null </dev/null >/dev/null 2>&1 || terminal=$(command -v sh)
PIPED_NOTED=$scratch/noted-test.sh PIPED_STATUS=$scratch/piped-status PIPED_DRIVER=$scratch/piped.sh
export PIPED_NOTED PIPED_STATUS PIPED_DRIVER
if [ -n "$terminal" ]; then
    # shellcheck disable=SC2016 # expanded by the shell script starts
    run "$scratch/terminal" env SHELL="$terminal" script -q -e -c 'sh "$PIPED_DRIVER"' /dev/null </dev/null &
else
    run "$scratch/terminal" sh "$PIPED_DRIVER" &
fi
piped=$!
if wait_for_note; then
    kill -TERM "$(cat "$scratch/test-sh-pid")"
else
    fail "the workflow did not start waiting"
fi
wait "$piped" || true
status=$(cat "$scratch/piped-status" 2>/dev/null) || status="none: it never ended"
[ "$status" = 143 ] || fail "exit status $status, not 143"
[ -z "$terminal" ] || [ "$(grep -c 'test.sh: interrupted, and stopped with all it had started' "$scratch/terminal")" -eq 1 ] ||
    { cp "$scratch/terminal" "$scratch/out" && fail "not said on the terminal"; }
left_nothing
unset WAIT_IN WAIT_NOTE PIPED_NOTED PIPED_STATUS PIPED_DRIVER

# A lock whose run has ended (killed, say) is taken over; one a running process holds is not.
sh -c 'exit 0' &
ended=$!
wait "$ended"
mkdir -p "$scratch/repo/build"
echo "$ended" >"$lock"
check "a lock left by a run that has ended" 0 0 yes 0 "Native tests: passed. Windows tests: passed under Wine."
[ ! -e "$lock" ] || fail "the lock is left behind"
sleep 300 &
holder=$!
echo "$holder" >"$lock"
check "a lock a running process holds" 0 0 yes 1 ""
grep "another run (pid $holder) holds this clone" "$scratch/out" >/dev/null || fail "the holder is not named"
[ "$(cat "$lock")" = "$holder" ] || fail "the holder's lock was taken"
kill "$holder"
# A gate of check.sh names its process group, which leads no session, as the group timeout makes.
timeout 300 sleep 300 &
holder=$!
echo "$ended $holder" >"$lock"
check "a lock whose run has ended and whose process group lives" 0 0 yes 1 ""
grep "a run that has ended (pid $ended) left what it started running .* (process group $holder): stop it (kill -TERM -- -$holder)" \
    "$scratch/out" >/dev/null || fail "the group is not named"
kill "$holder"
rm -f "$lock"

# An empty lock, as a crash leaves one, names no run: it is taken over.
: >"$lock"
check "an empty lock" 0 0 yes 0 "Native tests: passed. Windows tests: passed under Wine."
[ ! -e "$lock" ] || fail "the lock is left behind"
rm -f "$lock"
# A folder where the lock goes would take the link inside it.
mkdir "$lock"
check "a folder where the lock goes" 0 0 yes 1 ""
grep "build/test.lock is a folder, not this clone's lock: remove it" "$scratch/out" >/dev/null || fail "not said"
[ -z "$(ls -A "$lock")" ] || fail "a file was made inside it: $(ls -A "$lock")"
rm -rf "$lock"

# On a file system that makes no hard links (FAT, say) every try fails: test.sh stops after a few,
# saying what ln said. It is bounded here: one that never stops trying is killed, a minute on.
checking "a file system that makes no hard links"
first_tools=$scratch/no-links
mkdir "$first_tools"
printf '#!/bin/sh\necho "ln: failed to create hard link: Operation not permitted" >&2\nexit 1\n' >"$first_tools/ln"
chmod +x "$first_tools/ln"
rm -f "$scratch/test-sh-pid" "$scratch/bounded-status"
(
    status=0
    run "$scratch/out" sh "$scratch/noted-test.sh" || status=$?
    echo "$status" >"$scratch/bounded-status"
) &
bounded=$!
if waits_for [ -s "$scratch/bounded-status" ]; then
    [ "$(cat "$scratch/bounded-status")" -eq 1 ] || fail "exit status $(cat "$scratch/bounded-status"), not 1"
    grep "could not take the lock .*build/test.lock: ln: failed to create hard link: Operation not permitted; keep the clone on a file system that makes hard links" \
        "$scratch/out" >/dev/null || fail "ln's words and what to do are not said"
else
    kill -KILL "$(cat "$scratch/test-sh-pid")" 2>/dev/null || true
    fail "still trying to take the lock a minute on"
fi
wait "$bounded" || true
unset first_tools

test_done test.sh
