#!/bin/sh
# Wine for the Windows build's tests and for the benchmark, set up in this one place. Every
# command works in the prefix that $WINEPREFIX names, without Wine's chatter on standard error
# and without the .NET and browser add-ons it would offer to install into a new prefix.
#   sh cmake/wine.sh prefix [32]  checks the prefix, and makes it anew where it cannot run a program
#                                 (missing, damaged, or made by a Wine since changed); with 32, a
#                                 32-bit program. Only a prefix this script made is ever removed.
#   sh cmake/wine.sh start        starts the server the tests share, with Wine's own services
#   sh cmake/wine.sh stop         stops the server, its services and programs at once, and removes
#                                 what it left in the temporary folder
#   sh cmake/wine.sh server-path  prints the Wine server's path, as every command here finds it
#   sh cmake/wine.sh run PROGRAM [ARGUMENT...]
#   sh cmake/wine.sh try PROGRAM [ARGUMENT...]   the same, with a start Wine itself failed made
#                                 once more, and so is a run whose 32-bit loader crashed after the
#                                 pass line; each noted in $WINEPREFIX.retries
set -u
: "${WINEPREFIX:?names the Wine prefix}"
WINEDEBUG=-all
# Wine's debugger is left out too: it would catch a program that crashes and print its backtrace
# to the program's standard output, as if the program had written it. So is its menu builder,
# which would write menu entries and file types for the prefix's programs into the user's home.
WINEDLLOVERRIDES='mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d'
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

# Debian's wine, or wine64 alone where only the 64-bit loader is on PATH.
if ! wine=$(command -v wine || command -v wine64); then
    echo "wine.sh: neither wine nor wine64 is on PATH" >&2
    exit 127
fi
# The server: on PATH, else beside wine.
wineserver=$(command -v wineserver || command -v wineserver64 || echo "${wine%/*}/wineserver")

# A running server keeps a folder in the temporary folder, named after the prefix's inode; Wine
# leaves it behind when the server ends.
remove_server_folder() {
    # shellcheck disable=SC2012 # ls -i is how POSIX tells a file's inode
    inode=$(ls -di "$WINEPREFIX" 2>/dev/null | awk '{ print $1 }')
    [ -n "$inode" ] || return 0
    for folder in "${TMPDIR:-/tmp}"/wine-*/server-*-"$(printf '%x' "$inode")"; do
        [ -d "$folder" ] || continue
        rm -rf "$folder"
        rmdir "${folder%/*}" 2>/dev/null || true
    done
}
stop() {
    "$wineserver" --kill 2>/dev/null
    "$wineserver" --wait 2>/dev/null
    remove_server_folder
}
# The check runs Windows' own command interpreter, of the build's width: a prefix made before
# Wine could run 32-bit programs (Debian's wine32) has no 32-bit one, or one Wine must update.
cmd=cmd
[ "${1:-}" != prefix ] || [ "${2:-}" != 32 ] || cmd='C:\windows\syswow64\cmd.exe'
runs_a_program() { "$wine" "$cmd" /c exit </dev/null >/dev/null 2>&1; }

# A prefix this script made holds this file; any other folder may be a user's own, with their
# programs in it, and is never removed.
made_here="$WINEPREFIX/made-by-wine.sh"

case "${1:-}" in
prefix)
    if [ -f "$WINEPREFIX/system.reg" ] && runs_a_program; then
        stop
        exit 0
    fi
    stop
    if [ -e "$WINEPREFIX" ] && [ ! -f "$made_here" ] && [ -n "$(ls -A "$WINEPREFIX" 2>/dev/null)" ]; then
        echo "wine.sh: the Wine prefix $WINEPREFIX cannot run a program, and this script did not make it, so it is left as it is; remove it yourself if nothing in it is needed, or name another folder (PERSON_WINEPREFIX)" >&2
        exit 1
    fi
    log="$WINEPREFIX.log"
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX" && : >"$made_here" || exit 1
    { "$wine" wineboot --init && "$wineserver" --wait; } >"$log" 2>&1
    if ! runs_a_program; then
        stop
        echo "wine.sh: the new Wine prefix $WINEPREFIX cannot run a program; Wine said, in $log:" >&2
        cat "$log" >&2
        exit 1
    fi
    stop
    ;;
start)
    "$wineserver" --kill 2>/dev/null
    "$wineserver" --persistent=60 </dev/null >/dev/null 2>&1 && runs_a_program
    ;;
stop)
    stop
    ;;
server-path)
    echo "$wineserver"
    ;;
run)
    shift
    exec "$wine" "$@"
    ;;
try)
    # Two failures are Wine's own, and recognised by what Wine shows of them.
    # A start Wine failed: a failing status, nothing on standard output, and on standard error
    # Wine's own lines alone, one of them about its server (under load, or where the server
    # cannot be reached: "wine: error opening file descriptor for wineserver tmpdir file",
    # "wineserver: mkdir ...", "wine client error:..."). Such a start is made once more, and said
    # so; a program that started and exited, with or without a word, is never run again.
    # A crash of Wine's 32-bit loader as the process ends: the loader dies of a segmentation
    # fault (status 139, and the shell's "Segmentation fault") in Wine's own code, while another
    # thread of the program still waits, after the program printed GoogleTest's pass line as its
    # last. A program's own crash ends otherwise, with the status Wine gives its exception. The
    # crash takes the status the program was ending with (a failing one from an exit handler,
    # say), so the run is made once more, said so, and noted; its status is the verdict.
    shift
    out=$(mktemp "${TMPDIR:-/tmp}/wine-out.XXXXXX")
    err=$(mktemp "${TMPDIR:-/tmp}/wine-err.XXXXXX")
    trap 'rm -f "$out" "$err"' EXIT
    trap 'rm -f "$out" "$err"; trap - EXIT; exit 130' HUP INT TERM
    wine_start_failed() {
        [ "$status" -ne 0 ] && [ ! -s "$out" ] &&
            grep -E '^(wine: .*wineserver|wineserver: |wine client error:)' "$err" >/dev/null &&
            ! grep -v -E '^(wine|wineserver|wine client error):' "$err" >/dev/null
    }
    crashed_after_its_pass() {
        [ "$status" -eq 139 ] &&
            tr -d '\r' <"$out" | awk 'NF { last = $0 } END { exit !(last ~ /^\[  PASSED  \] [0-9]+ tests?\.$/) }'
    }
    status=0
    "$wine" "$@" >"$out" 2>"$err" || status=$?
    if wine_start_failed; then
        cat "$err" >&2
        echo "wine.sh: Wine failed to start $1 (status $status, its message above); starting it once more" >&2
        # A retry that only standard error told of would pass unseen: the test's output shows only
        # when it fails. The runs that follow count these.
        echo "started again after Wine's status $status: $*" >>"$WINEPREFIX.retries"
        status=0
        "$wine" "$@" >"$out" 2>"$err" || status=$?
    fi
    if crashed_after_its_pass; then
        cat "$out"
        cat "$err" >&2
        echo "wine.sh: $1 printed its pass line, then Wine's loader died of a segmentation fault (status 139) as it ended, before its status was known; running it once more" >&2
        echo "run again after Wine's loader crashed (status 139) after the pass line of: $*" >>"$WINEPREFIX.retries"
        status=0
        "$wine" "$@" >"$out" 2>"$err" || status=$?
    fi
    cat "$out"
    cat "$err" >&2
    exit "$status"
    ;;
*)
    echo "usage: $0 prefix|start|stop|server-path|run|try PROGRAM [ARGUMENT...]" >&2
    exit 2
    ;;
esac
