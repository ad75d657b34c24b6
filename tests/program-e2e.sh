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
#     --only=NAME[,NAME...]  runs the checks named alone (repeatable): a run that must be killed
#                        can be given a short limit without a check that must pass under it
# PROGRAM is taken as a file, never looked up on PATH. Under Wine the script uses the Wine server
# that runs for the prefix (CTest's fixture), else starts one of its own and stops it at the end.
# Tools a check needs beyond POSIX: strace (the writes it counts, and what ran), GNU env's
# --default-signal and --ignore-signal (SIGPIPE's disposition), /dev/full.
# Prints `ok NAME`, `FAILED NAME: why` or `SKIPPED NAME: why` for each check, then a summary.
# Exit status: 0 all passed, 1 a check failed, 77 (CTest's skip code) some skipped and none
# failed, 2 it could not run at all.
set -u
set -f # the environments of the rows are split on newlines, never globbed

usage() {
    echo "usage: sh tests/program-e2e.sh [--windows] [--require-tools] [--wine-sh=PATH]" \
        "[--wineprefix=DIR] [--time-limit=SECONDS] [--only=NAME[,NAME...]] --name=NAME PROGRAM"
}
# WHY: the command line cannot be run; said before any check, with the usage.
usage_error() {
    usage >&2
    echo "program-e2e.sh: $1" >&2
    exit 2
}

windows=false
require_tools=false
[ "${PERSON_E2E_REQUIRE_TOOLS:-0}" = 1 ] && require_tools=true
name=
# A folder's physical path; the dot keeps a name that ends in a newline whole.
physical() { CDPATH='' cd -P "$1" 2>/dev/null && pwd -P && echo .; }
root=$(physical "$(dirname "$0")/..") && root=${root%??}
wine_sh=${PERSON_WINE_SH:-$root/cmake/wine.sh}
time_limit=20
only=
program=
for argument; do
    case $argument in
    --windows) windows=true ;;
    --require-tools) require_tools=true ;;
    --name=*) name=${argument#--name=} ;;
    --wine-sh=*) wine_sh=${argument#--wine-sh=} ;;
    --wineprefix=*) WINEPREFIX=${argument#--wineprefix=} && export WINEPREFIX ;;
    --time-limit=*) time_limit=${argument#--time-limit=} ;;
    --only=*) only="$only,${argument#--only=}," ;;
    -h | --help)
        usage
        exit 0
        ;;
    -*) usage_error "unknown option '$argument'" ;;
    *)
        [ -z "$program" ] || usage_error "one PROGRAM only, given '$program' and '$argument'"
        program=$argument
        ;;
    esac
done
[ -n "$program" ] || usage_error "no PROGRAM given"
[ -n "$name" ] || usage_error "--name=NAME is required: the name that PROGRAM's file must have"
case $time_limit in '' | *[!0-9]*) usage_error "--time-limit takes whole seconds, not '$time_limit'" ;; esac

# An absolute path: `env -i` would look a bare name up on PATH, and traces name real paths.
program_file=${program##*/}
case $program in */*) program_folder=${program%/*} ;; *) program_folder=. ;; esac
if program_folder=$(physical "${program_folder:-/}"); then
    program=${program_folder%??}
    program=${program%/}/$program_file
fi

# shellcheck source=tests/test-lib.sh
. "$root/tests/test-lib.sh"
tools_required=$require_tools
scratch=$(physical "$scratch") && scratch=${scratch%??}
own_server=false
# shellcheck disable=SC2317 # called by the library as the test ends
test_cleanup() {
    exec 9>&-
    if $own_server; then
        sh "$wine_sh" stop
    fi
}
command -v timeout >/dev/null 2>&1 || cannot_test "needs timeout, so that a program that hangs fails"
command -v mkfifo >/dev/null 2>&1 || cannot_test "needs mkfifo for the pipes it holds open"
mkfifo "$scratch/stdin" "$scratch/pipe" "$scratch/gone" || cannot_test "cannot make named pipes in $scratch"
: >"$scratch/empty"

# The scripts' copy of the record's bytes, apart from the sources: a program that prints something
# else fails whatever the sources say. Windows ends each line with CR LF.
record=$sample_hex
if $windows; then record=$(echo "$record" | sed 's/0A/0D 0A/g'); fi
record_size=$(($(echo "$record" | wc -w)))

# shellcheck disable=SC2059 # the format is the record's bytes as octal escapes
printf "$(echo "$record" | awk '{
    for (i = 1; i <= NF; i++)
        printf "\\%03o", 16 * (index("0123456789ABCDEF", substr($i, 1, 1)) - 1) + index("0123456789ABCDEF", substr($i, 2, 1)) - 1
}')" >"$scratch/record"
[ "$(hex_of "$scratch/record")" = "$record" ] || cannot_test "cannot write the record's bytes to $scratch/record"

if $windows; then
    [ -n "${WINEPREFIX:-}" ] || cannot_test "--windows needs the Wine prefix: --wineprefix=DIR or WINEPREFIX"
    [ -f "$wine_sh" ] || cannot_test "no Wine script at $wine_sh (--wine-sh=PATH or PERSON_WINE_SH)"
    # Wine cannot name the program or the folder it starts in where no Windows file name could.
    folder=$(pwd -P && echo .)
    for wine_path in "$program" "${folder%??}"; do
        ! holds_unfit windows "$wine_path" ||
            cannot_test "Wine cannot name $wine_path: no Windows file name holds any of $unfit_named; keep the build and run the tests in folders without them"
    done
    wineserver=$(sh "$wine_sh" server-path) || cannot_test "--windows needs wine or wine64 on PATH"
    # The server and Wine's services up first, or strace would follow their start and wait on them.
    server_status=0
    WINEDEBUG=-all timeout -k 5 "$time_limit" "$wineserver" --persistent=60 </dev/null >/dev/null 2>&1 ||
        server_status=$?
    case $server_status in
    0)
        own_server=true
        timeout -k 5 "$time_limit" sh "$wine_sh" run cmd /c exit </dev/null >/dev/null 2>&1 ||
            cannot_test "Wine cannot run a program in $WINEPREFIX"
        ;;
    2) ;;
    *) cannot_test "cannot start a Wine server for $WINEPREFIX (status $server_status)" ;;
    esac
fi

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

newline='
'

# ARGUMENT...: the program run as the row says, killed at the time limit.
launch() {
    if $windows; then
        set -- sh "$wine_sh" run "$program" ${1+"$@"}
    else
        set -- "$program" ${1+"$@"}
    fi
    case $disposition in
    default) set -- env --default-signal=PIPE "$@" ;;
    ignored) set -- env --ignore-signal=PIPE "$@" ;;
    esac
    if $cleared || [ -n "$assignments" ]; then
        launch_ifs=$IFS
        IFS=$newline
        for assignment in $assignments; do
            set -- "$assignment" "$@"
        done
        IFS=$launch_ifs
        if $cleared; then
            if $windows; then
                # The user's temporary folder too: Wine would otherwise start a second server in /tmp.
                set -- "PATH=$PATH" "WINEPREFIX=$WINEPREFIX" ${TMPDIR+"TMPDIR=$TMPDIR"} "$@"
            fi
            set -- -i "$@"
        fi
        set -- env "$@"
    fi
    if [ -n "$trace" ]; then
        # LeakSanitizer cannot work under ptrace: a sanitizer build's traced runs go without it.
        set -- env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@"
    fi
    set -- timeout -k 5 "$time_limit" "$@"
    if [ -n "$trace" ]; then
        # -xx: every byte of a string or a descriptor's path as \xHH, as the matches below encode theirs.
        set -- strace -f --seccomp-bpf -xx -y -e "trace=$trace" -o "$scratch/trace" "$@"
    fi
    case $stdin in
    held | input) "$@" <"$scratch/stdin" 9>&- ;;
    empty) "$@" <"$scratch/empty" 9>&- ;;
    closed) "$@" <&- 9>&- ;;
    esac
}

# ARGUMENT...: the run; under Wine, a start Wine failed is made once more, and noted by the prefix.
run() {
    run_once ${1+"$@"}
    if $windows && [ "$status" != 0 ] &&
        sh "$wine_sh" start-failed "$status" "$scratch/out" "$scratch/err" "$program, in program-e2e.sh's check $what"; then
        run_once ${1+"$@"}
    fi
}

# ARGUMENT...: one run, its status, output and errors in the scratch folder.
run_once() {
    rm -f "$scratch/out" "$scratch/err" "$scratch/status" "$scratch/trace" "$scratch/read-only"
    : >"$scratch/out"
    : >"$scratch/err"
    if [ "$stdin" = held ] || [ "$stdin" = input ]; then
        # Read and write, so that opening it neither waits for a reader nor loses the input.
        exec 9<>"$scratch/stdin"
        [ "$stdin" != input ] || printf 'Taro\n42\n' >&9
    fi
    case $stdout in
    pipe)
        {
            launch ${1+"$@"} 2>"$scratch/err"
            echo "$?" >"$scratch/status"
        } | cat >"$scratch/out"
        ;;
    named-pipe)
        # A named pipe, so that the trace names it; the reader must be up before the program starts.
        cat "$scratch/pipe" >"$scratch/out" 9>&- &
        launch ${1+"$@"} >"$scratch/pipe" 2>"$scratch/err"
        echo "$?" >"$scratch/status"
        wait "$!" || :
        ;;
    file) launch ${1+"$@"} >"$scratch/out" 2>"$scratch/err" ;;
    read-only)
        : >"$scratch/read-only"
        launch ${1+"$@"} 1<"$scratch/read-only" 2>"$scratch/err"
        ;;
    closed) launch ${1+"$@"} >&- 2>"$scratch/err" ;;
    full) launch ${1+"$@"} >/dev/full 2>"$scratch/err" ;;
    reader-gone)
        # Opened read-write first, so that opening it to write never waits, whoever still holds it.
        (
            # shellcheck disable=SC2094 # the same pipe, opened twice on purpose
            exec 8<>"$scratch/gone" >"$scratch/gone" 8<&-
            launch ${1+"$@"} 2>"$scratch/err"
            echo "$?" >"$scratch/status"
        )
        ;;
    *) cannot_test "row $what: no standard output '$stdout'" ;;
    esac
    # The run's status, where the branch did not note it: that of launch, its last command.
    launched=$?
    [ -s "$scratch/status" ] || echo "$launched" >"$scratch/status"
    exec 9>&-
    status=
    read -r status <"$scratch/status" 2>/dev/null || :
}

# The signal that ended the run, by name, or nothing (shells report 128, 256 or 384 + its number).
signal_of() {
    [ "$1" -gt 128 ] 2>/dev/null || return 0
    kill -l $(($1 % 128)) 2>/dev/null | sed 's/^SIG//'
}
describe_status() {
    case $1 in
    '') echo "no status (the run did not end)" ;;
    124) echo "124, killed at the time limit of ${time_limit}s: it waits for input, or the machine is too slow for the limit (--time-limit)" ;;
    *)
        ended_by=$(signal_of "$1")
        echo "$1${ended_by:+, ended by SIG$ended_by}"
        ;;
    esac
}
expect_status() {
    [ "$status" = "$1" ] || because "exit status $(describe_status "$status"), expected $1"
}
# Compared as bytes; shown in hex where they differ.
expect_no_errors() {
    [ ! -s "$scratch/err" ] || because "standard error: $(hex_of "$scratch/err"), expected nothing"
}
expect_record() {
    if ! cmp -s "$scratch/record" "$scratch/out"; then
        got=$(hex_of "$scratch/out")
        because "standard output: ${got:-nothing}, expected $record"
    fi
    expect_no_errors
    expect_status 0
}
# PATH's bytes as strace -xx writes them; from awk's environment, as -v would read the escapes.
traced() { printf '%s' "$1" | od -An -v -tx1 | sed 's/ /\\x/g' | tr -d '\n'; }
# Natively the system started the very file; under Wine, Wine mapped its image.
expect_the_program_ran() {
    if $windows; then
        E2E_FD="<$(traced "$program")>" awk '
            (index($0, "mmap(") || index($0, "mmap2(")) && index($0, ENVIRON["E2E_FD"]) { found = 1 }
            END { exit !found }' "$scratch/trace" || because "Wine mapped no image from $program"
    else
        # A call may be split over two lines of the trace: its start, then its result.
        E2E_CALL="execve(\"$(traced "$program")\", " awk '
            index($0, ENVIRON["E2E_CALL"]) { pending[$1] = 1 }
            pending[$1] && / = 0$/ { found = 1 }
            / = -?[0-9]/ { delete pending[$1] }
            END { exit !found }' "$scratch/trace" || because "no successful execve of $program in the trace"
    fi
}
# The writes of the traced run to its standard output: one, of the whole record.
expect_one_write() {
    case $stdout in named-pipe) target=$scratch/pipe ;; *) target=$scratch/out ;; esac
    writes=$(E2E_FD="<$(traced "$target")>" awk '
        index($0, "write(") && index($0, ENVIRON["E2E_FD"]) && match($0, /, [0-9]+(\) += | <unfinished)/) {
            size = substr($0, RSTART + 2, RLENGTH - 2) + 0
            n++
            sizes = sizes (n > 1 ? " + " : "") size
        }
        END {
            if (n == 0) print "no write"
            else if (n == 1) print "one write of " sizes " bytes"
            else print n " writes (" sizes " bytes)"
        }' "$scratch/trace")
    [ "$writes" = "one write of $record_size bytes" ] ||
        because "$writes to it, expected one write of $record_size bytes"
}

# check NAME WANT STDOUT STDIN [-i] [NAME=value...] [SIGPIPE=DISPOSITION] -- [ARGUMENT...]
# One promise, one run of the program, one verdict. WANT:
#   0          status 0, the record on standard output, nothing on standard error
#   1          status 1 and nothing on standard error: the output could not be delivered
#   SIGPIPE    ended by SIGPIPE, nothing on standard error; under Wine, which has no such
#              signal, as 1
#   ran        status 0, and the trace shows the very file ran
#   one-write  as 0, and the trace shows one write of the whole record to standard output
# STDOUT: pipe (a named one where its writes are traced), file, read-only, closed, full
# (/dev/full) or reader-gone (a pipe whose reader has ended). STDIN: held (a pipe this script
# holds open), input (the same, holding a name and an age), empty (a file, at its end at once)
# or closed. -i: the environment is
# emptied, then holds the NAME=value given. SIGPIPE=default or SIGPIPE=ignored sets that
# signal's disposition for the run (through GNU env).
# A row whose tool is missing here is skipped, or fails where tools are required.
check() {
    selected "$1" || return 0
    checking "$1"
    want=$2 stdout=$3 stdin=$4
    shift 4
    cleared=false assignments='' disposition='' trace=''
    while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
        case $1 in
        -i) cleared=true ;;
        SIGPIPE=default | SIGPIPE=ignored) disposition=${1#SIGPIPE=} ;;
        *=*) assignments="$assignments$1$newline" ;;
        *) cannot_test "row $what: '$1' is neither -i nor NAME=value, before --" ;;
        esac
        shift
    done
    [ "$#" -gt 0 ] || cannot_test "row $what: no -- before its arguments"
    shift
    missing=
    case $want in ran | one-write) missing=$strace_missing ;; esac
    [ "$stdout" != full ] || missing=$full_missing
    [ -z "$disposition" ] || missing=$signals_missing
    if [ -n "$missing" ]; then
        skip "$missing"
        return
    fi
    case $want in
    ran) if $windows; then trace='mmap,mmap2'; else trace=execve; fi ;; # a 32-bit Wine maps with mmap2
    one-write) trace='write' ;;
    esac
    [ "$trace" != write ] || [ "$stdout" != pipe ] || stdout=named-pipe
    run ${1+"$@"}
    case $want in
    0) expect_record ;;
    1)
        expect_no_errors
        expect_status 1
        ;;
    SIGPIPE)
        expect_no_errors
        if $windows; then
            expect_status 1
        elif [ "$(signal_of "$status")" != PIPE ]; then
            because "exit status $(describe_status "$status"), expected the end by SIGPIPE"
        fi
        ;;
    ran)
        expect_the_program_ran
        expect_status 0
        ;;
    one-write)
        expect_one_write
        expect_record
        ;;
    *) cannot_test "row $what: no outcome '$want'" ;;
    esac
    verdict
}

# NAME: whether the check is run, as --only chooses; each name chosen is noted as found.
selected() {
    [ -n "$only" ] || return 0
    case $only in *",$1,"*) ;; *) return 1 ;; esac
    found="$found,$1,"
}
found=

# The program is the file named: the three write the same bytes, so only its name tells them apart.
if selected program-named; then
    checking program-named
    wanted=$name
    if $windows; then wanted=$wanted.exe; fi
    [ "$program_file" = "$wanted" ] || because "$program_file is not named $wanted"
    if [ ! -f "$program" ] || [ ! -x "$program" ]; then
        because "$program is not an executable file"
    fi
    verdict
fi

# Arguments, locale and input must change nothing; each failed write is status 1; one write whole.
numbers=0
while [ "${numbers##* }" -lt 63 ]; do numbers="$numbers $((${numbers##* } + 1))"; done
#     NAME                                  WANT       STDOUT       STDIN   ENVIRONMENT -- ARGUMENTS
check program-ran                           ran        pipe         held    --
check record-to-a-pipe                      0          pipe         held    --
check record-to-a-file                      0          file         held    --
check arguments-a-name                      0          pipe         held    -- Taro
check arguments-a-shift-jis-name            0          pipe         held    -- "$(printf '\203\136\203\215\203\105')"
check arguments-a-negative-number           0          pipe         held    -- -5
check arguments-a-name-and-an-age           0          pipe         held    -- Taro 42
check arguments-options-empty-and-blank     0          pipe         held    -- --help -v "" "a b" "$(printf '\226\274\221\117')" --age=-5
# shellcheck disable=SC2086 # the 64 numbers, one argument each
check arguments-64-numbers                  0          pipe         held    -- $numbers
check environment-empty                     0          pipe         held    -i --
check environment-lang-installed            0          pipe         held    -i LANG=C.UTF-8 --
check environment-lang-not-installed        0          pipe         held    -i LANG=ja_JP.SJIS --
check environment-lc-all-not-installed      0          pipe         held    -i LC_ALL=ja_JP.eucJP --
check environment-several                   0          pipe         held    -i LC_ALL=C.UTF-8 LANG=ja_JP.SJIS POSIXLY_CORRECT=1 TZ=Asia/Tokyo --
check stdin-a-held-pipe-holding-input       0          pipe         input   --
check stdin-an-empty-file                   0          pipe         empty   --
check stdin-closed                          0          pipe         closed  --
check stdout-read-only                      1          read-only    held    --
check stdout-closed                         1          closed       held    --
check stdout-a-full-device                  1          full         held    --
check stdout-reader-gone-sigpipe-default    SIGPIPE    reader-gone  held    SIGPIPE=default --
check stdout-reader-gone-sigpipe-ignored    1          reader-gone  held    SIGPIPE=ignored --
check one-write-to-a-pipe                   one-write  pipe         held    --
check one-write-to-a-file                   one-write  file         held    --
# A name --only chose that no check has: a typo would otherwise pass, having run nothing.
for chosen in $(echo "$only" | tr ',' ' '); do
    case $found in *",$chosen,"*) ;; *) cannot_test "--only: no check is named '$chosen'" ;; esac
done
# shellcheck disable=SC2119 # no subject: the summary counts the checks
test_done
