#!/bin/sh
# Tests of cmake/wine.sh with a stand-in Wine and Wine server: each of its commands does what the
# tests and the benchmark rely on, prefix, start, stop, server-path, run and try.
set -eu
root=$(CDPATH='' cd -- "$(dirname -- "$0")/../.." && pwd)
wine_sh="$root/cmake/wine.sh"
# shellcheck source=tests/test-lib.sh
. "$root/tests/test-lib.sh"
captured="out err calls"
mkdir "$scratch/bin" "$scratch/tmp" "$scratch/home"

# The stand-in Wine notes every call in calls; "cmd /c exit" passes where the prefix is sound
# (it holds a file named sound), wineboot makes a sound prefix unless BOOT_BREAKS is set, and,
# as Wine's menu builder does unless it is turned off, writes menu entries into the home; a
# program runs the shell command of the case, given the number of its start.
cat >"$scratch/bin/wine" <<'WINE'
#!/bin/sh
printf 'wine %s\n' "$*" >>"$SCRATCH/calls"
case $1 in
cmd | *cmd.exe) [ -f "$WINEPREFIX/sound" ] ;;
wineboot)
    mkdir -p "$WINEPREFIX" && touch "$WINEPREFIX/system.reg" && { [ -n "${BOOT_BREAKS:-}" ] || touch "$WINEPREFIX/sound"; }
    case ";$WINEDLLOVERRIDES;" in
    *";winemenubuilder.exe=d;"*) ;;
    *) mkdir -p "$HOME/.local/share/applications" && touch "$HOME/.local/share/applications/wine.desktop" ;;
    esac
    ;;
*)
    echo start >>"$SCRATCH/starts"
    start=$(wc -l <"$SCRATCH/starts" | tr -d ' ')
    eval "$PROGRAM"
    ;;
esac
WINE
# shellcheck disable=SC2016 # expanded when the stand-in runs
printf '#!/bin/sh\nprintf "wineserver %%s\\n" "$*" >>"$SCRATCH/calls"\n' >"$scratch/bin/wineserver"
chmod +x "$scratch/bin/wine" "$scratch/bin/wineserver"

# wine_sh WHAT COMMAND [ARGUMENT...]: runs wine.sh with the stand-ins, PROGRAM as the program's
# shell command; its status, standard output and standard error go to status, out and err.
wine_sh() {
    checking "$1"
    shift
    rm -f "$scratch/calls" "$scratch/starts"
    status=0
    SCRATCH=$scratch WINEPREFIX="${PREFIX:-$scratch/prefix}" TMPDIR="$scratch/tmp" HOME="$scratch/home" PATH="$scratch/bin:$PATH" \
        sh "$wine_sh" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
}
called() { grep -q -x -e "$1" "$scratch/calls" 2>/dev/null; }
starts() { wc -l <"$scratch/starts" 2>/dev/null | tr -d ' ' || echo 0; }

# prefix: a missing prefix is made, and marked as made here; a sound prefix is kept, a damaged
# one this script made is made anew, and a new one that cannot run a program fails, saying so.
# Nothing is written into the home.
wine_sh "prefix, with no prefix" prefix
[ "$status" -eq 0 ] || fail "exit status $status"
[ -f "$scratch/prefix/sound" ] || fail "no prefix was made"
[ -f "$scratch/prefix/made-by-wine.sh" ] || fail "the prefix made is not marked as made here"
[ -z "$(ls -A "$scratch/home")" ] || fail "written into the home: $(find "$scratch/home" | tr '\n' ' ')"
touch "$scratch/prefix/kept"
wine_sh "prefix, with a sound prefix" prefix
[ "$status" -eq 0 ] || fail "exit status $status"
[ -f "$scratch/prefix/kept" ] || fail "the prefix was made anew"
rm "$scratch/prefix/sound"
wine_sh "prefix, with a damaged prefix" prefix
[ "$status" -eq 0 ] || fail "exit status $status"
if [ -f "$scratch/prefix/kept" ] || [ ! -f "$scratch/prefix/sound" ]; then fail "the prefix was not made anew"; fi
rm "$scratch/prefix/sound"
BOOT_BREAKS=yes
export BOOT_BREAKS
wine_sh "prefix, with a Wine whose new prefix cannot run a program" prefix
unset BOOT_BREAKS
[ "$status" -ne 0 ] || fail "exit status 0"
grep -q 'cannot run a program' "$scratch/err" || fail "it does not say why"
touch "$scratch/prefix/sound"
wine_sh "prefix 32, checked with the 32-bit command interpreter" prefix 32
called 'wine C:\\windows\\syswow64\\cmd.exe /c exit' || fail "the 32-bit interpreter was not run"

# prefix, given a folder it did not make that cannot run a program (a user's own Wine prefix):
# it is left as it was, and the message names it; an empty folder is a prefix to make.
PREFIX="$scratch/users wine"
export PREFIX
mkdir -p "$PREFIX/drive_c"
echo theirs >"$PREFIX/drive_c/their-program.exe"
touch "$PREFIX/system.reg"
wine_sh "prefix, with a user's folder that cannot run a program" prefix
[ "$status" -ne 0 ] || fail "exit status 0"
[ "$(cat "$PREFIX/drive_c/their-program.exe" 2>/dev/null)" = theirs ] || fail "the user's file is gone"
grep -F "$PREFIX" "$scratch/err" >/dev/null || fail "the message does not name the folder"
if called 'wine wineboot --init'; then fail "a prefix was made in the user's folder"; fi
rm -rf "$PREFIX" && mkdir "$PREFIX"
wine_sh "prefix, with an empty folder" prefix
[ "$status" -eq 0 ] || fail "exit status $status"
[ -f "$PREFIX/sound" ] || fail "no prefix was made in the empty folder"
unset PREFIX

# start and stop: one server for the run, and nothing of it left in the temporary folder.
wine_sh "start" start
[ "$status" -eq 0 ] || fail "exit status $status"
called 'wineserver --persistent=60' || fail "no persistent server started"
# shellcheck disable=SC2012 # ls -i is how POSIX tells a file's inode
inode=$(printf '%x' "$(ls -di "$scratch/prefix" | awk '{ print $1 }')")
mkdir -p "$scratch/tmp/wine-0/server-1-$inode" "$scratch/tmp/wine-0/server-1-other"
wine_sh "stop" stop
[ "$status" -eq 0 ] || fail "exit status $status"
called 'wineserver --kill' || fail "the server was not stopped"
called 'wineserver --wait' || fail "the server was not waited for"
[ ! -e "$scratch/tmp/wine-0/server-1-$inode" ] || fail "the server's folder is left"
[ -e "$scratch/tmp/wine-0/server-1-other" ] || fail "another prefix's server folder was removed"

# server-path: the server every command uses, as the end-to-end script starts it too: the one on
# PATH, else the one beside wine.
wine_sh "server-path, with a server on PATH" server-path
echo "$scratch/bin/wineserver" >"$scratch/wanted"
compare "$scratch/wanted" "$scratch/out" "not the server on PATH"
mkdir "$scratch/wine-alone"
cp "$scratch/bin/wine" "$scratch/wine-alone/wine"
checking "server-path, with no server on PATH"
status=0
WINEPREFIX="$scratch/prefix" PATH="$scratch/wine-alone:/nonexistent" /bin/sh "$wine_sh" server-path >"$scratch/out" 2>"$scratch/err" ||
    status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
echo "$scratch/wine-alone/wineserver" >"$scratch/wanted"
compare "$scratch/wanted" "$scratch/out" "not the server beside wine"

# run and try: the program's status and its two outputs, each where it belongs.
PROGRAM='echo to-out; echo to-err >&2; exit 4'
export PROGRAM
echo to-out >"$scratch/program-out"
for command in run try; do
    wine_sh "$command, a program that writes to both outputs" "$command" program.exe argument
    [ "$status" -eq 4 ] || fail "exit status $status, not the program's 4"
    compare "$scratch/program-out" "$scratch/out" "standard output is not the program's"
    grep -q -x to-err "$scratch/err" || fail "standard error is not the program's"
    called 'wine program.exe argument' || fail "not run with its argument"
done

# try alone: a start that Wine itself failed (a failing status, nothing on standard output, and
# on standard error Wine's own lines about its server) is made once more, and said so; a program
# that started and exited is never run again, even one that wrote nothing; the second start's
# status is the verdict. A run whose loader died of a segmentation fault after the program's
# last line was GoogleTest's pass line is made once more, said so, and the second run's status
# is the verdict; any other such death fails.
# check WHAT PROGRAM WANTED-STATUS WANTED-STARTS WANTED-RETRY WANTED-CRASH-NOTE: yes or no.
check() {
    PROGRAM=$2
    wine_sh "try, $1" try program.exe
    retry=no crash=no
    ! grep 'starting it once more' "$scratch/err" >/dev/null || retry=yes
    ! grep 'died of a segmentation fault' "$scratch/err" >/dev/null || crash=yes
    [ "$status/$(starts)/$retry/$crash" = "$3/$4/$5/$6" ] ||
        fail "status/starts/retry/crash $status/$(starts)/$retry/$crash, not $3/$4/$5/$6"
}
# shellcheck disable=SC2016 # the stand-in expands $start and $$
{
    server='wine: error opening file descriptor for wineserver tmpdir file'
    check "Wine failing to reach its server, on the first start only" \
        "[ \"\$start\" -gt 1 ] || { echo '$server' >&2; echo 'wineserver: mkdir /t/wine-1: No such file or directory' >&2; exit 1; }; echo ran" 0 2 yes no
    check "Wine failing to reach its server at every start" "echo '$server' >&2; exit 1" 1 2 yes no
    check "Wine's client losing its server" "echo 'wine client error:2c: read: Connection reset by peer' >&2; exit 1" 1 2 yes no
    check "a program that exits 3 without a word on its first start only" '[ "$start" -gt 1 ] || exit 3; echo ran' 3 1 no no
    check "a program that fails without a word" 'exit 1' 1 1 no no
    check "a program that fails after writing" 'echo ran; exit 1' 1 1 no no
    check "a program that fails after writing to standard error" 'echo ran >&2; exit 1' 1 1 no no
    check "a program that fails with Wine's message and its own" "echo '$server' >&2; echo 'error: no record' >&2; exit 1" 1 1 no no
    check "Wine failing to open the program" 'echo "wine: failed to open \"program.exe\": c0000135" >&2; exit 53' 53 1 no no
    check "a program that passes" 'echo ran' 0 1 no no
    check "a crash after the pass line, then a pass" \
        '[ "$start" -gt 1 ] || { printf "[  PASSED  ] 2 tests.\r\n\r\n"; kill -SEGV $$; }; echo "[  PASSED  ] 2 tests."' 0 2 no yes
    check "a crash after the pass line, then the program's own failing status" \
        '[ "$start" -gt 1 ] || { echo "[  PASSED  ] 1 test."; kill -SEGV $$; }; echo "[  PASSED  ] 1 test."; exit 3' 3 2 no yes
    check "a crash after the pass line at every run" 'echo "[  PASSED  ] 1 test."; kill -SEGV $$' 139 2 no yes
    check "a crash after a test's start" 'echo "[ RUN      ] Suite.Name"; kill -SEGV $$' 139 1 no no
    check "a crash after a failure listed below the pass line" \
        'printf "[  PASSED  ] 1 test.\n[  FAILED  ] 1 test, listed below:\n"; kill -SEGV $$' 139 1 no no
    check "a program's own crash after the pass line" 'echo "[  PASSED  ] 1 test."; exit 5' 5 1 no no
    check "a crash after a line that only ends like the pass line" 'echo "not [  PASSED  ] 1 test."; kill -SEGV $$' 139 1 no no
}
rm -f "$scratch/prefix.retries"
check "Wine failing to reach its server, noted" "echo '$server' >&2; exit 1" 1 2 yes no
grep -x "started again after Wine's status 1: program.exe" "$scratch/prefix.retries" >/dev/null 2>&1 ||
    fail "the start made again is not noted in the prefix's retries"
# shellcheck disable=SC2016 # the stand-in expands $$
check "a crash after the pass line, noted" 'echo "[  PASSED  ] 1 test."; kill -SEGV $$' 139 2 no yes
grep -x "run again after Wine's loader crashed (status 139) after the pass line of: program.exe" "$scratch/prefix.retries" >/dev/null 2>&1 ||
    fail "the crash after the pass is not noted in the prefix's retries"

test_done wine.sh
