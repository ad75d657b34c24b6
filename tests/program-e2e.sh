#!/bin/sh
# One person program run as a process, as a console tool is tested: its exact bytes to a pipe and
# to a file, nothing on standard error, status 0 whatever its arguments, environment and standard
# input, status 1 (or SIGPIPE) when its output cannot be delivered, and the record in one write.
#   sh tests/program-e2e.sh [OPTION...] --name=NAME PROGRAM
#     --windows          PROGRAM is a Windows .exe, run under Wine through cmake/wine.sh's `run`
#     --require-tools    a check that lacks its tool fails instead of being skipped; the same as
#                        PERSON_E2E_REQUIRE_TOOLS=1 in the environment
#     --name=NAME        PROGRAM's file must be NAME (NAME.exe with --windows); required, since the
#                        three write the same bytes and only the name tells one from another
#     --wine-sh=PATH     the Wine script; else $PERSON_WINE_SH, else cmake/wine.sh beside tests/
#     --wineprefix=DIR   the Wine prefix, as the build sets it; else $WINEPREFIX
#     --time-limit=SECONDS  a run still going after this long is killed and fails (default 20)
# PROGRAM is taken as a file, never looked up on PATH. Under Wine the script uses the Wine server
# that runs for the prefix (CTest's fixture), else starts one of its own and stops it at the end.
# Tools a check needs beyond POSIX: strace (the writes it counts, and what ran), GNU env's
# --default-signal and --ignore-signal (SIGPIPE's disposition), /dev/full.
# Prints `ok NAME`, `FAILED NAME: why` or `SKIPPED NAME: why` for each check, then a summary.
# Exit status: 0 all passed, 1 a check failed, 77 (CTest's skip code) some skipped and none
# failed, 2 it could not run at all.
set -u
set -f  # the environment tables below are split on newlines, never globbed

usage() {
    echo "usage: sh tests/program-e2e.sh [--windows] [--require-tools] [--wine-sh=PATH]" \
        "[--wineprefix=DIR] [--time-limit=SECONDS] --name=NAME PROGRAM"
}
cannot_run() {
    echo "program-e2e.sh: $*" >&2
    exit 2
}

windows=false
require_tools=false
[ "${PERSON_E2E_REQUIRE_TOOLS:-0}" = 1 ] && require_tools=true
name=
wine_sh=${PERSON_WINE_SH:-$(dirname "$0")/../cmake/wine.sh}
time_limit=20
program=
for argument; do
    case $argument in
    --windows) windows=true ;;
    --require-tools) require_tools=true ;;
    --name=*) name=${argument#--name=} ;;
    --wine-sh=*) wine_sh=${argument#--wine-sh=} ;;
    --wineprefix=*) WINEPREFIX=${argument#--wineprefix=} && export WINEPREFIX ;;
    --time-limit=*) time_limit=${argument#--time-limit=} ;;
    -h | --help)
        usage
        exit 0
        ;;
    -*)
        usage >&2
        cannot_run "unknown option '$argument'"
        ;;
    *)
        [ -z "$program" ] || cannot_run "one PROGRAM only, given '$program' and '$argument'"
        program=$argument
        ;;
    esac
done
[ -n "$program" ] || {
    usage >&2
    exit 2
}
[ -n "$name" ] || {
    usage >&2
    cannot_run "--name=NAME is required: the name that PROGRAM's file must have"
}
case $time_limit in '' | *[!0-9]*) cannot_run "--time-limit takes whole seconds, not '$time_limit'" ;; esac
command -v timeout >/dev/null 2>&1 || cannot_run "needs timeout, so that a program that hangs fails"
command -v mkfifo >/dev/null 2>&1 || cannot_run "needs mkfifo for the pipes it holds open"

# The bytes the record must arrive as, kept here apart from the sources: a program that prints
# something else fails whatever the sources say.
if $windows; then
    record="96 BC 91 4F 3A 83 6B 83 82 83 67 83 50 0D 0A 94 4E 97 EE 3A 33 30 0D 0A"
    record_size=24
else
    record="96 BC 91 4F 3A 83 6B 83 82 83 67 83 50 0A 94 4E 97 EE 3A 33 30 0A"
    record_size=22
fi

# An absolute path: `env -i` would otherwise look a bare name up on PATH, and the traces name
# files by their real paths.
program_file=${program##*/}
case $program in */*) program_folder=${program%/*} ;; *) program_folder=. ;; esac
if program_folder=$(CDPATH='' cd -P "${program_folder:-/}" 2>/dev/null && pwd -P); then
    program=${program_folder%/}/$program_file
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/program-e2e.XXXXXX") || cannot_run "cannot make a temporary folder"
work=$(CDPATH='' cd -P "$work" && pwd -P)
own_server=false
# shellcheck disable=SC2317 # called by the traps
cleanup() {
    exec 9>&-
    rm -rf "$work"
    if $own_server; then
        sh "$wine_sh" stop
    fi
}
trap cleanup EXIT
# Also when whoever reads this script's output stops reading (SIGPIPE).
trap 'cleanup; trap - EXIT; exit 129' HUP
trap 'cleanup; trap - EXIT; exit 130' INT
trap 'cleanup; trap - EXIT; exit 141' PIPE
trap 'cleanup; trap - EXIT; exit 143' TERM
mkfifo "$work/stdin" "$work/pipe" "$work/gone" || cannot_run "cannot make named pipes in $work"

if $windows; then
    [ -n "${WINEPREFIX:-}" ] || cannot_run "--windows needs the Wine prefix: --wineprefix=DIR or WINEPREFIX"
    [ -f "$wine_sh" ] || cannot_run "no Wine script at $wine_sh (--wine-sh=PATH or PERSON_WINE_SH)"
    wine=$(command -v wine || command -v wine64) || cannot_run "--windows needs wine or wine64 on PATH"
    wineserver=$(command -v wineserver || command -v wineserver64 || echo "${wine%/*}/wineserver")
    # A traced run must find the server and Wine's services up: strace would otherwise follow
    # their start and wait for them to end. A server exits 2 where one already runs.
    server_status=0
    WINEDEBUG=-all timeout -k 5 "$time_limit" "$wineserver" --persistent=60 </dev/null >/dev/null 2>&1 ||
        server_status=$?
    case $server_status in
    0)
        own_server=true
        timeout -k 5 "$time_limit" sh "$wine_sh" run cmd /c exit </dev/null >/dev/null 2>&1 ||
            cannot_run "Wine cannot run a program in $WINEPREFIX"
        ;;
    2) ;;
    *) cannot_run "cannot start a Wine server for $WINEPREFIX (status $server_status)" ;;
    esac
fi

newline='
'
passed=0
failed=0
skipped=0
reasons=
because() { reasons="${reasons:+$reasons; }$*"; }
# NAME: ok, or FAILED with every reason gathered since the last report.
report() {
    if [ -z "$reasons" ]; then
        echo "ok $1"
        passed=$((passed + 1))
    else
        echo "FAILED $1: $reasons"
        failed=$((failed + 1))
    fi
    reasons=
}
# NAME WHY: a check that cannot be made here.
skip() {
    if $require_tools; then
        echo "FAILED $1: $2 (and missing tools are required)"
        failed=$((failed + 1))
    else
        echo "SKIPPED $1: $2"
        skipped=$((skipped + 1))
    fi
}

# The tools some checks need, asked once: the reason a check skips, or empty.
strace_missing=
if ! command -v strace >/dev/null 2>&1; then
    strace_missing="strace is not on PATH"
elif ! strace -f -o /dev/null true </dev/null >/dev/null 2>&1; then
    strace_missing="strace cannot trace a process here"
fi
signals_missing=
if ! env --default-signal=PIPE true >/dev/null 2>&1 || ! env --ignore-signal=PIPE true >/dev/null 2>&1; then
    signals_missing="this env cannot set SIGPIPE's disposition (GNU coreutils' env --default-signal, --ignore-signal)"
fi
full_missing=
[ -c /dev/full ] || full_missing="this system has no /dev/full"

# FILE: its bytes as upper-case hex pairs, single blanks between them.
hex_of() { od -An -v -tx1 "$1" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//' | tr abcdef ABCDEF; }

# How the next run is set up; run() puts each back as it was.
stdin_mode=held  # held: a pipe whose write end this script keeps open; closed: none at all
stdin_text=
stdout_mode=pipe # pipe, named-pipe, file, read-only, closed, full, reader-gone
run_signal=      # default or ignored: SIGPIPE's disposition, set by env; empty: as inherited
run_env_set=false
run_env=         # with run_env_set: the whole environment, one NAME=value a line
run_trace=       # the system calls strace records in $work/trace; empty: not traced

# ARGUMENT...: the program with the run's environment, signals and standard input, killed at the
# time limit. Under Wine its environment keeps what Wine needs to start at all.
launch() {
    if $windows; then
        set -- sh "$wine_sh" run "$program" ${1+"$@"}
    else
        set -- "$program" ${1+"$@"}
    fi
    case $run_signal in
    default) set -- env --default-signal=PIPE "$@" ;;
    ignored) set -- env --ignore-signal=PIPE "$@" ;;
    esac
    if $run_env_set; then
        launch_ifs=$IFS
        IFS=$newline
        for assignment in $run_env; do
            set -- "$assignment" "$@"
        done
        IFS=$launch_ifs
        if $windows; then
            set -- "PATH=$PATH" "WINEPREFIX=$WINEPREFIX" "$@"
        fi
        set -- env -i "$@"
    fi
    if [ -n "$run_trace" ]; then
        # LeakSanitizer cannot work under ptrace, as strace runs the program: a sanitizer build's
        # leaks are looked for in every run but the traced ones.
        set -- env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@"
    fi
    set -- timeout -k 5 "$time_limit" "$@"
    if [ -n "$run_trace" ]; then
        set -- strace -f --seccomp-bpf -y -e "trace=$run_trace" -o "$work/trace" "$@"
    fi
    case $stdin_mode in
    held) "$@" <"$work/stdin" 9>&- ;;
    closed) "$@" <&- 9>&- ;;
    esac
}

# ARGUMENT...: one run, as the settings above say, its status, output and errors in $work.
run() {
    rm -f "$work/out" "$work/err" "$work/status" "$work/trace" "$work/read-only"
    : >"$work/out"
    : >"$work/err"
    if [ "$stdin_mode" = held ]; then
        # Read and write, so that opening it neither waits for a reader nor loses the input;
        # closed again after the run, which empties it.
        exec 9<>"$work/stdin"
        printf '%s' "$stdin_text" >&9
    fi
    case $stdout_mode in
    pipe)
        {
            launch ${1+"$@"} 2>"$work/err"
            echo "$?" >"$work/status"
        } | cat >"$work/out"
        ;;
    named-pipe)
        # A named pipe, so that strace names it.
        cat "$work/pipe" >"$work/out" &
        launch ${1+"$@"} >"$work/pipe" 2>"$work/err"
        echo "$?" >"$work/status"
        wait "$!"
        ;;
    file)
        launch ${1+"$@"} >"$work/out" 2>"$work/err"
        echo "$?" >"$work/status"
        ;;
    read-only)
        : >"$work/read-only"
        launch ${1+"$@"} 1<"$work/read-only" 2>"$work/err"
        echo "$?" >"$work/status"
        ;;
    closed)
        launch ${1+"$@"} >&- 2>"$work/err"
        echo "$?" >"$work/status"
        ;;
    full)
        launch ${1+"$@"} >/dev/full 2>"$work/err"
        echo "$?" >"$work/status"
        ;;
    reader-gone)
        # The reader opens the pipe and ends before the program starts: no write can land.
        (
            : <"$work/gone" &
            exec >"$work/gone"
            wait "$!"
            launch ${1+"$@"} 2>"$work/err"
            echo "$?" >"$work/status"
        )
        ;;
    esac
    if [ "$stdin_mode" = held ]; then
        exec 9>&-
    fi
    status=$(cat "$work/status" 2>/dev/null)
    stdin_mode=held stdin_text='' stdout_mode=pipe run_signal='' run_env_set=false run_env='' run_trace=''
}

# The signal that ended the run, by name, or nothing: shells report it as 128, 256 or 384 + its
# number.
signal_of() {
    [ "$1" -gt 128 ] 2>/dev/null || return 0
    kill -l $(($1 % 128)) 2>/dev/null | sed 's/^SIG//'
}
describe_status() {
    case $1 in
    '') echo "no status (the run did not end)" ;;
    124) echo "124, killed at the time limit of ${time_limit}s: is it waiting for input?" ;;
    *)
        ended_by=$(signal_of "$1")
        echo "$1${ended_by:+, ended by SIG$ended_by}"
        ;;
    esac
}
expect_status() {
    [ "$status" = "$1" ] || because "exit status $(describe_status "$status"), expected $1"
}
expect_no_errors() {
    errors=$(hex_of "$work/err")
    [ -z "$errors" ] || because "standard error: $errors, expected nothing"
}
expect_record() {
    got=$(hex_of "$work/out")
    [ "$got" = "$record" ] || because "standard output: ${got:-nothing}, expected $record"
    expect_no_errors
    expect_status 0
}
# A program that could not deliver its output says so by its status alone.
expect_silent_failure() {
    expect_no_errors
    expect_status 1
}

# NAME ARGUMENT...: a run with those arguments must print the record all the same.
check_arguments() {
    arguments_name=$1
    shift
    run "$@"
    expect_record
    report "$arguments_name"
}
# NAME NAME=value...: a run with only that environment must print the record all the same.
check_environment() {
    environment_name=$1
    shift
    run_env_set=true
    run_env=
    for assignment; do
        run_env="$run_env$assignment$newline"
    done
    run
    expect_record
    report "$environment_name"
}
# NAME TARGET: the writes the traced run made to TARGET must be one, of the whole record.
check_one_write() {
    writes=$(awk -v fd="<$2>" '
        index($0, "write(") && index($0, fd) && match($0, /, [0-9]+(\) += | <unfinished)/) {
            size = substr($0, RSTART + 2, RLENGTH - 2) + 0
            n++
            sizes = sizes (n > 1 ? " + " : "") size
        }
        END {
            if (n == 0) print "no write"
            else if (n == 1) print "one write of " sizes " bytes"
            else print n " writes (" sizes " bytes)"
        }' "$work/trace")
    [ "$writes" = "one write of $record_size bytes" ] ||
        because "$writes to it, expected one write of $record_size bytes"
    expect_record
    report "$1"
}

# The program is the file named: the three write the same bytes, so only its name tells one
# run in the place of another.
wanted=$name
if $windows; then wanted=$wanted.exe; fi
[ "$program_file" = "$wanted" ] || because "$program_file is not named $wanted"
if [ ! -f "$program" ] || [ ! -x "$program" ]; then
    because "$program is not an executable file"
fi
report program-named

# And it is what ran: natively the system started that file; under Wine, Wine mapped its image.
if [ -n "$strace_missing" ]; then
    skip program-ran "$strace_missing"
else
    if $windows; then
        run_trace='mmap,mmap2'  # a 32-bit Wine maps with mmap2
    else
        run_trace='execve'
    fi
    run
    if $windows; then
        awk -v fd="<$program>" '(index($0, "mmap(") || index($0, "mmap2(")) && index($0, fd) { found = 1 }
            END { exit !found }' \
            "$work/trace" || because "Wine mapped no image from $program"
    else
        # A call may be split over two lines of the trace: its start, then its result.
        awk -v call="execve(\"$program\", " '
            index($0, call) { pending[$1] = 1 }
            pending[$1] && / = 0$/ { found = 1 }
            / = -?[0-9]/ { delete pending[$1] }
            END { exit !found }' "$work/trace" || because "no successful execve of $program in the trace"
    fi
    expect_status 0
    report program-ran
fi

run
expect_record
report record-to-a-pipe
stdout_mode='file'
run
expect_record
report record-to-a-file

# A program that took its name or age from the command line would print something else.
check_arguments arguments-a-name Taro
check_arguments arguments-a-shift-jis-name "$(printf '\203\136\203\215\203\105')"
check_arguments arguments-a-negative-number -5
check_arguments arguments-a-name-and-an-age Taro 42
check_arguments arguments-options-empty-and-blank --help -v "" "a b" "$(printf '\226\274\221\117')" --age=-5
set --
count=0
while [ "$count" -lt 64 ]; do
    set -- ${1+"$@"} "$count"
    count=$((count + 1))
done
check_arguments arguments-64-numbers "$@"

# A program that took its locale from the environment would fail where the named locale is not
# installed, or print differently where it is.
check_environment environment-empty
check_environment environment-lang-installed LANG=C.UTF-8
check_environment environment-lang-not-installed LANG=ja_JP.SJIS
check_environment environment-lc-all-not-installed LC_ALL=ja_JP.eucJP
check_environment environment-several LC_ALL=C.UTF-8 LANG=ja_JP.SJIS POSIXLY_CORRECT=1 TZ=Asia/Tokyo

# Every run offers a pipe that stays open, so a program that reads standard input either prints
# something else or waits until the time limit; here it also has input, and none at all.
stdin_text="Taro${newline}42${newline}"
run
expect_record
report stdin-a-held-pipe-holding-input
run
expect_record
report stdin-a-held-empty-pipe
stdin_mode='closed'
run
expect_record
report stdin-closed

# Every write fails: with EBADF, on a descriptor open for reading only or on none, and with
# ENOSPC on a full device.
stdout_mode='read-only'
run
expect_silent_failure
report stdout-read-only
stdout_mode='closed'
run
expect_silent_failure
report stdout-closed
if [ -n "$full_missing" ]; then
    skip stdout-a-full-device "$full_missing"
else
    stdout_mode='full'
    run
    expect_silent_failure
    report stdout-a-full-device
fi

# Like any console tool: SIGPIPE ends the program, unless it is ignored, when the write fails and
# the program exits 1. Windows has no such signal, so there the write fails either way.
if [ -n "$signals_missing" ]; then
    skip stdout-reader-gone-sigpipe-default "$signals_missing"
    skip stdout-reader-gone-sigpipe-ignored "$signals_missing"
else
    stdout_mode='reader-gone'
    run_signal='default'
    run
    if $windows; then
        expect_silent_failure
    else
        expect_no_errors
        [ "$(signal_of "$status")" = PIPE ] ||
            because "exit status $(describe_status "$status"), expected the end by SIGPIPE"
    fi
    report stdout-reader-gone-sigpipe-default
    stdout_mode='reader-gone'
    run_signal='ignored'
    run
    expect_silent_failure
    report stdout-reader-gone-sigpipe-ignored
fi

# The record leaves in one write, so that another writer to the same pipe cannot put its own
# between the lines; counted over all of the run's processes, Wine's included.
if [ -n "$strace_missing" ]; then
    skip one-write-to-a-pipe "$strace_missing"
    skip one-write-to-a-file "$strace_missing"
else
    stdout_mode='named-pipe'
    run_trace='write'
    run
    check_one_write one-write-to-a-pipe "$work/pipe"
    stdout_mode='file'
    run_trace='write'
    run
    check_one_write one-write-to-a-file "$work/out"
fi

summary="$passed passed, $failed failed"
[ "$skipped" -eq 0 ] || summary="$summary, $skipped skipped"
echo "$summary"
[ "$failed" -eq 0 ] || exit 1
[ "$skipped" -eq 0 ] || exit 77
exit 0
