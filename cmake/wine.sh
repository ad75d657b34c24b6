#!/bin/sh
# Wine for the Windows build's tests and for the benchmark, set up in this one place. Every
# command works in the prefix that $WINEPREFIX names, without Wine's chatter on standard error
# and without the .NET and browser add-ons it would offer to install into a new prefix.
#   sh cmake/wine.sh prefix PROGRAM
#                                 checks the prefix by running PROGRAM, a Windows program of the
#                                 build's own kind and width that writes a line, and makes the
#                                 prefix anew where it cannot run it (missing, damaged, or made by
#                                 a Wine since changed). Only a prefix this script made is ever
#                                 removed, and whose it is is decided before anything is written.
#   sh cmake/wine.sh start        starts the server the tests share, with Wine's own services
#   sh cmake/wine.sh stop         stops the server, its services and programs at once, and removes
#                                 what it left in the temporary folder
#   sh cmake/wine.sh server-path  prints the Wine server's path, as every command here finds it
#   sh cmake/wine.sh run PROGRAM [ARGUMENT...]
#   sh cmake/wine.sh try PROGRAM [ARGUMENT...]   the same, with a start Wine itself failed made
#                                 once more, and so is a run whose 32-bit loader crashed after the
#                                 pass line; each noted in $WINEPREFIX.retries
#   sh cmake/wine.sh start-failed STATUS OUT ERR WHAT
#                                 whether a run that ended with STATUS, its standard output and
#                                 error in the files OUT and ERR, is a start Wine itself failed;
#                                 if so, WHAT is noted in $WINEPREFIX.retries as started again
set -u
: "${WINEPREFIX:?names the Wine prefix}"
# Wine reads a relative prefix or TMPDIR from the folder it runs in, and an empty TMPDIR as the
# prefix itself: each is given absolute, the temporary folder /tmp where TMPDIR names none.
case $WINEPREFIX in /*) ;; *) WINEPREFIX=$PWD/$WINEPREFIX ;; esac
tmp=${TMPDIR:-/tmp}
case $tmp in /*) ;; *) tmp=$PWD/$tmp ;; esac
TMPDIR=$tmp
WINEDEBUG=-all
# Wine's debugger is left out too: it would catch a program that crashes and print its backtrace
# to the program's standard output, as if the program had written it. So is its menu builder,
# which would write menu entries and file types for the prefix's programs into the user's home.
WINEDLLOVERRIDES='mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d'
export WINEPREFIX TMPDIR WINEDEBUG WINEDLLOVERRIDES
# Wine names files through the locale's character set, and none outside ASCII under C or a
# locale not installed: it is given C.UTF-8's, whatever the user's, and LC_ALL, which would
# override it, as LANG, so that the program still sees the user's other settings.
if [ -n "${LC_ALL+set}" ]; then
    LANG=$LC_ALL
    export LANG
    unset LC_ALL
fi
LC_CTYPE=C.UTF-8
export LC_CTYPE

# Debian's wine, or wine64 alone where only the 64-bit loader is on PATH.
if ! wine=$(command -v wine || command -v wine64); then
    echo "wine.sh: neither wine nor wine64 is on PATH" >&2
    exit 127
fi
# The server: on PATH, else beside wine.
wineserver=$(command -v wineserver || command -v wineserver64 || echo "${wine%/*}/wineserver")
# Every command needs the temporary folder, but stop, which must stop the server however the
# shell is set, and server-path.
case ${1:-} in
stop | server-path | start-failed) ;;
*)
    if [ ! -d "$tmp" ]; then
        echo "wine.sh: the temporary folder $tmp (TMPDIR) is not a folder; make it, or set TMPDIR to a folder you can write to" >&2
        exit 2
    fi
    ;;
esac
uid=$(id -u)

# Removes the folder server-DEVICE-INODE (the prefix's, in hex) that Wine leaves behind, from
# /run/user/UID/wine, else from the folder the prefix's file wineserver names in $TMPDIR or /tmp.
remove_server_folder() {
    ids=$(cd -P "$WINEPREFIX" 2>/dev/null && stat -c '%d %i' .) || return 0
    # shellcheck disable=SC2086 # the device and the inode, two numbers
    server=$(printf 'server-%x-%x' $ids)
    remove_own "/run/user/$uid" wine kept
    name=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || return 0
    a='[A-Za-z0-9]'
    # shellcheck disable=SC2254 # the pattern of mkdtemp's names
    case $name in wine-$a$a$a$a$a$a) ;; *) return 0 ;; esac
    remove_own "$tmp" "$name"
    [ "$tmp" = /tmp ] || remove_own /tmp "$name"
}
# remove_own BASE NAME [kept]: the server's folder out of BASE/NAME, and NAME once empty unless kept,
# only where NAME, as opened, is this user's, closed to others, and reached through no link.
remove_own() (
    cd -P "$1" 2>/dev/null || exit 0
    base=$(pwd -P && echo .) && base=${base%?} && base=${base%?}
    cd -P "./$2" 2>/dev/null || exit 0
    here=$(pwd -P && echo .) && here=${here%?} && here=${here%?}
    [ "$here" = "${base%/}/$2" ] || exit 0
    case $(stat -c '%u %A' .) in "$uid "d????-??-? | "$uid "d????-??-?.) ;; *) exit 0 ;; esac
    if [ -d "$server" ] && [ ! -L "$server" ] && [ "$(stat -c %u "$server")" = "$uid" ]; then
        rm -rf "./$server"
    fi
    [ "$#" -eq 3 ] || { cd "$base" && rmdir "./$2" 2>/dev/null; }
    exit 0
)
stop() {
    "$wineserver" --kill 2>/dev/null
    "$wineserver" --wait 2>/dev/null
    remove_server_folder
}
# checks PROGRAM: the prefix runs PROGRAM, which exits 0 having written its line. Wine's own cmd
# would not do: it is built in, and starts where the prefix's Windows DLLs (kernel32.dll) are
# gone. A Wine without 32-bit support (Debian's wine32) ends a 32-bit program with 0, silent.
checks() {
    check_output=$("$wine" "$1" </dev/null 2>/dev/null) && [ -n "$check_output" ]
}

# A prefix this script made holds this file; any other folder may be a user's own, with their
# programs in it, and is never removed.
made_here="$WINEPREFIX/made-by-wine.sh"
cannot_run="wine.sh: the Wine prefix $WINEPREFIX cannot run a program, and this script did not make it, so it is left as it is; remove it yourself if nothing in it is needed, or name another folder (PERSON_WINEPREFIX)"

# wine_start_failed STATUS OUT ERR: whether Wine itself failed to start the program, OUT and ERR
# the run's outputs: Wine's own lines about its server alone, or its start.exe's internal error.
wine_start_failed() {
    case $1 in '' | 0 | *[!0-9]*) return 1 ;; esac
    own_lines='^(wine|wineserver|wine client error):'
    if [ ! -s "$2" ]; then
        grep -E '^(wine: .*wineserver|wineserver: |wine client error:)' "$3" >/dev/null &&
            ! grep -v -E "$own_lines" "$3" >/dev/null
    else
        [ "$1" -eq 1 ] && ! grep -v -E "$own_lines" "$3" >/dev/null &&
            tr -d '\r' <"$2" | awk '
                NR == 1 { ok = $0 == "Application could not be started, or no application associated with the specified file." }
                NR == 2 { ok = ok && $0 == "ShellExecuteEx failed: Internal error." }
                NR > 2 && $0 != "" { ok = 0 }
                END { exit !(ok && NR >= 2) }'
    fi
}
# start_failed_noted STATUS OUT ERR WHAT: the same, and WHAT noted as started again where so: a
# retry that only standard error told of would pass unseen, and the test runs count these.
start_failed_noted() {
    wine_start_failed "$1" "$2" "$3" && echo "started again after Wine's status $1: $4" >>"$WINEPREFIX.retries"
}

case "${1:-}" in
prefix)
    if [ "$#" -ne 2 ] || [ ! -f "$2" ]; then
        echo "usage: $0 prefix PROGRAM, a Windows program of the build's own kind that writes a line${2:+; there is no file $2}" >&2
        exit 2
    fi
    # Whose the folder is, decided before Wine writes into it: ours where it is missing, empty or
    # marked as made here; a user's own Wine prefix is used where it runs the program, and any
    # other folder is left as it is. Wine runs only in a prefix of the user's own.
    ours=true
    if [ -e "$WINEPREFIX" ] || [ -L "$WINEPREFIX" ]; then
        if ! owner=$(cd -P "$WINEPREFIX" 2>/dev/null && stat -c %u .); then
            echo "wine.sh: the Wine prefix $WINEPREFIX is not a folder you can enter; remove it, or name another folder (PERSON_WINEPREFIX)" >&2
            exit 1
        fi
        if [ "$owner" != "$uid" ]; then
            echo "wine.sh: the Wine prefix $WINEPREFIX belongs to another user (uid $owner), and Wine runs only in a prefix of your own; name another folder (PERSON_WINEPREFIX)" >&2
            exit 1
        fi
        [ -f "$made_here" ] || [ -z "$(ls -A "$WINEPREFIX")" ] || ours=false
    fi
    if ! $ours && [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "$cannot_run" >&2
        exit 1
    fi
    if [ -f "$WINEPREFIX/system.reg" ] && checks "$2"; then
        stop
        exit 0
    fi
    stop
    if ! $ours; then
        echo "$cannot_run" >&2
        exit 1
    fi
    log="$WINEPREFIX.log"
    [ ! -f "$made_here" ] || rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX" && : >"$made_here" || exit 1
    { "$wine" wineboot --init && "$wineserver" --wait; } >"$log" 2>&1
    if ! checks "$2"; then
        stop
        echo "wine.sh: the new Wine prefix $WINEPREFIX cannot run $2; Wine said, in $log:" >&2
        cat "$log" >&2
        exit 1
    fi
    stop
    ;;
start)
    # A server a killed run left is stopped, and waited for, first: a new one will not start beside it.
    stop
    status=0
    "$wineserver" --persistent=60 </dev/null >/dev/null 2>&1 && "$wine" cmd /c exit </dev/null >/dev/null 2>&1 ||
        status=$?
    if [ "$status" -ne 0 ]; then
        echo "wine.sh: Wine's server and services did not start for $WINEPREFIX (status $status); run the tests again, and if it persists, remove the prefix" >&2
        exit 1
    fi
    ;;
stop)
    stop
    ;;
server-path)
    echo "$wineserver"
    ;;
start-failed)
    [ "$#" -eq 5 ] || { echo "usage: $0 start-failed STATUS OUT ERR WHAT" >&2 && exit 2; }
    start_failed_noted "$2" "$3" "$4" "$5"
    ;;
run)
    shift
    exec "$wine" "$@"
    ;;
try)
    # Made once more, said so and noted: a start Wine failed, and a crash of Wine's 32-bit loader
    # (status 139) after GoogleTest's pass line, which hides the status the program ended with.
    shift
    out=$(mktemp "$tmp/wine-out.XXXXXX")
    err=$(mktemp "$tmp/wine-err.XXXXXX")
    trap 'rm -f "$out" "$err"' EXIT
    trap 'rm -f "$out" "$err"; trap - EXIT; exit 130' HUP INT TERM
    crashed_after_its_pass() {
        [ "$status" -eq 139 ] &&
            tr -d '\r' <"$out" | awk 'NF { last = $0 } END { exit !(last ~ /^\[  PASSED  \] [0-9]+ tests?\.$/) }'
    }
    status=0
    "$wine" "$@" >"$out" 2>"$err" || status=$?
    if start_failed_noted "$status" "$out" "$err" "$*"; then
        cat "$out" >&2
        cat "$err" >&2
        echo "wine.sh: Wine failed to start $1 (status $status, its message above); starting it once more" >&2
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
    echo "usage: $0 prefix|start|stop|server-path|run|try PROGRAM [ARGUMENT...] | start-failed STATUS OUT ERR WHAT" >&2
    exit 2
    ;;
esac
