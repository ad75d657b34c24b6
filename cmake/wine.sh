#!/bin/sh
# Wine for the Windows build's tests and for the benchmark, set up in this one place. Every
# command works in the prefix that $WINEPREFIX names, without Wine's chatter on standard error
# and without the .NET and browser add-ons it would offer to install into a new prefix.
#   sh cmake/wine.sh prefix [32]  checks the prefix, and makes it anew where it cannot run a program
#                                 (missing, damaged, or made by a Wine since changed); with 32, a
#                                 32-bit program
#   sh cmake/wine.sh start        starts the server the tests share, with Wine's own services
#   sh cmake/wine.sh stop         stops the server and removes what it left in the temporary folder
#   sh cmake/wine.sh run PROGRAM [ARGUMENT...]
#   sh cmake/wine.sh try PROGRAM [ARGUMENT...]   the same, with a start Wine failed made once more,
#                                 and noted in $WINEPREFIX.retries
set -u
: "${WINEPREFIX:?names the Wine prefix}"
WINEDEBUG=-all
# Wine's debugger is left out too: it would catch a program that crashes and print its backtrace
# to the program's standard output, as if the program had written it.
WINEDLLOVERRIDES='mscoree,mshtml=;winedbg.exe=d'
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

# Debian's wine, or wine64 alone where only the 64-bit loader is on PATH.
if ! wine=$(command -v wine || command -v wine64); then
    echo "wine.sh: neither wine nor wine64 is on PATH" >&2
    exit 127
fi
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

case "${1:-}" in
prefix)
    if [ -f "$WINEPREFIX/system.reg" ] && runs_a_program; then
        stop
        exit 0
    fi
    stop
    log="$WINEPREFIX.log"
    rm -rf "$WINEPREFIX"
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
run)
    shift
    exec "$wine" "$@"
    ;;
try)
    # Under load, Wine now and then fails to start a program at all: it ends at once with a failing
    # status, before the program has written anything. Such a start, and only such a start, is
    # made once more, and said so; whatever a program that started reports is never tried again.
    # For programs that always write as they start, such as GoogleTest's.
    shift
    out=$(mktemp "${TMPDIR:-/tmp}/wine-out.XXXXXX")
    err=$(mktemp "${TMPDIR:-/tmp}/wine-err.XXXXXX")
    trap 'rm -f "$out" "$err"' EXIT
    trap 'rm -f "$out" "$err"; trap - EXIT; exit 130' HUP INT TERM
    status=0
    "$wine" "$@" >"$out" 2>"$err" || status=$?
    if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
        echo "wine.sh: Wine ended with status $status before $1 wrote anything; starting it once more" >&2
        # A retry that only standard error told of would pass unseen: the test's output shows only
        # when it fails. The runs that follow count these.
        echo "started again after Wine's status $status: $*" >>"$WINEPREFIX.retries"
        status=0
        "$wine" "$@" >"$out" 2>"$err" || status=$?
    fi
    cat "$out"
    cat "$err" >&2
    exit "$status"
    ;;
*)
    echo "usage: $0 prefix|start|stop|run|try PROGRAM [ARGUMENT...]" >&2
    exit 2
    ;;
esac
