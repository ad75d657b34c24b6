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

# The stand-ins keep a server's folder as Debian's Wine does at any start, its --kill included: in
# the folder named in the prefix's file wineserver, made in $TMPDIR (taken from the prefix where
# relative) and written there first, as server-DEVICE-INODE (the prefix's, in hex), with its lock;
# the server's --kill makes none where NO_SERVER_FOLDER is set, as the cases of stop plant their own.
cat >"$scratch/bin/server-folder" <<'FOLDER'
server_folder() {
    (
        cd -P "$WINEPREFIX" 2>/dev/null || exit 0
        [ -f wineserver ] || { made=$(mktemp -d "${TMPDIR-/tmp}/wine-XXXXXX") && printf %s "${made##*/}" >wineserver; } || exit 1
        folder="${TMPDIR-/tmp}/$(cat wineserver)/$(printf 'server-%x-%x' $(stat -c '%d %i' .))"
        mkdir -p "$folder" && : >"$folder/lock"
    )
}
FOLDER
# The stand-in Wine notes every call in calls. Its cmd, built in, always starts; any other program
# starts only where the prefix holds kernel32.dll (else it says so, and ends with 53, as Wine
# does), and runs the shell command of the case, given the number of its start; else, as a check
# program does, writes a line. wineboot makes a prefix that holds it unless BOOT_BREAKS is set,
# and, as Wine's menu builder does unless it is turned off, writes menu entries into the home.
cat >"$scratch/bin/wine" <<'WINE'
#!/bin/sh
printf 'wine %s\n' "$*" >>"$SCRATCH/calls"
. "$SCRATCH/bin/server-folder"
server_folder || { echo "wineserver: unable to create wineserver tmpdir" >&2; exit 1; }
kernel32="$WINEPREFIX/drive_c/windows/system32/kernel32.dll"
case $1 in
cmd) ;;
wineboot)
    mkdir -p "${kernel32%/*}" && touch "$WINEPREFIX/system.reg" && { [ -n "${BOOT_BREAKS:-}" ] || touch "$kernel32"; }
    case ";$WINEDLLOVERRIDES;" in
    *";winemenubuilder.exe=d;"*) ;;
    *) mkdir -p "$HOME/.local/share/applications" && touch "$HOME/.local/share/applications/wine.desktop" ;;
    esac
    ;;
*)
    if [ ! -f "$kernel32" ]; then
        echo "wine: could not load kernel32.dll, status c0000135" >&2
        exit 53
    fi
    echo start >>"$SCRATCH/starts"
    start=$(wc -l <"$SCRATCH/starts" | tr -d ' ')
    eval "${PROGRAM:-echo ran}"
    ;;
esac
WINE
cat >"$scratch/bin/wineserver" <<'SERVER'
#!/bin/sh
printf 'wineserver %s\n' "$*" >>"$SCRATCH/calls"
. "$SCRATCH/bin/server-folder"
case $1 in --kill | --persistent=*) [ -n "${NO_SERVER_FOLDER:-}" ] || server_folder ;; esac
# A server that ENDS_LATE is still ending after --kill, until --wait: no other starts beside it.
case $1 in
--kill) [ -z "${ENDS_LATE:-}" ] || : >"$SCRATCH/ending" ;;
--wait) rm -f "$SCRATCH/ending" ;;
--persistent=*) [ ! -f "$SCRATCH/ending" ] && [ -z "${NO_START:-}" ] || exit 2 ;;
esac
SERVER
chmod +x "$scratch/bin/wine" "$scratch/bin/wineserver"
# The check program the build would make: the stand-in Wine runs it as any program.
check_program="$scratch/check.exe"
: >"$check_program"

# wine_sh WHAT COMMAND [ARGUMENT...]: runs wine.sh with the stand-ins, PROGRAM as the program's
# shell command; its status, standard output and standard error go to status, out and err.
wine_sh() {
    checking "$1"
    shift
    rm -f "$scratch/calls" "$scratch/starts"
    status=0
    SCRATCH=$scratch WINEPREFIX="${PREFIX:-$scratch/prefix}" TMPDIR="${TEMPORARY-$scratch/tmp}" HOME="$scratch/home" \
        PATH="${ANOTHER_USER:+$scratch/another-user:}$scratch/bin:$PATH" sh "$wine_sh" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
}
# Another user's folders: as root, those that `give` is given become uid 65534's; else wine.sh, run
# with ANOTHER_USER set, is shown an `id` of another uid, to which this user's folders are another's.
mkdir "$scratch/another-user"
printf '#!/bin/sh
[ "$*" != -u ] || { echo %s; exit 0; }
exec %s "$@"
' "$(($(id -u) + 1))" "$(command -v id)" \
    >"$scratch/another-user/id"
chmod +x "$scratch/another-user/id"
give() { [ "$(id -u)" -ne 0 ] || chown 65534 "$@"; }
owner=65534 another_user=""
[ "$(id -u)" -eq 0 ] || owner=$(id -u) another_user=yes
called() { grep -q -x -e "$1" "$scratch/calls" 2>/dev/null; }
starts() { wc -l <"$scratch/starts" 2>/dev/null | tr -d ' ' || echo 0; }
# listing FOLDER: every file under FOLDER, with its owner, one a line.
listing() { (cd "$1" && find . -exec stat -c '%u %n' {} + | LC_ALL=C sort); }
kernel32=drive_c/windows/system32/kernel32.dll

# prefix: a missing prefix is made, marked as made here, and checked with the program given; a
# sound prefix is kept; one this script made is made anew where it cannot run that program (its
# kernel32.dll gone, which Wine's own cmd starts without), and where the program starts but
# writes nothing, as a 32-bit one does under a Wine without wine32; a new one that cannot run it
# fails, saying so. Nothing is written into the home, and no server's folder is left.
wine_sh "prefix, with no prefix" prefix "$check_program"
[ "$status" -eq 0 ] || fail "exit status $status"
[ -f "$scratch/prefix/$kernel32" ] || fail "no prefix was made"
[ -f "$scratch/prefix/made-by-wine.sh" ] || fail "the prefix made is not marked as made here"
called "wine $check_program" || fail "the prefix was not checked with the program given"
[ -z "$(ls -A "$scratch/home")" ] || fail "written into the home: $(find "$scratch/home" | tr '\n' ' ')"
[ -z "$(ls -A "$scratch/tmp")" ] || fail "left in the temporary folder: $(find "$scratch/tmp" | tr '\n' ' ')"
touch "$scratch/prefix/kept"
wine_sh "prefix, with a sound prefix" prefix "$check_program"
[ "$status" -eq 0 ] || fail "exit status $status"
[ -f "$scratch/prefix/kept" ] || fail "the prefix was made anew"
rm "$scratch/prefix/$kernel32"
wine_sh "prefix, with a prefix whose kernel32.dll is gone" prefix "$check_program"
[ "$status" -eq 0 ] || fail "exit status $status"
if [ -f "$scratch/prefix/kept" ] || [ ! -f "$scratch/prefix/$kernel32" ]; then fail "the prefix was not made anew"; fi
touch "$scratch/prefix/kept"
PROGRAM='exit 0'
export PROGRAM
wine_sh "prefix, with a Wine that runs the program without a word" prefix "$check_program"
unset PROGRAM
[ "$status" -ne 0 ] || fail "exit status 0"
[ ! -f "$scratch/prefix/kept" ] || fail "the prefix was not made anew"
grep -q "cannot run $check_program" "$scratch/err" || fail "it does not say why"
rm "$scratch/prefix/$kernel32"
BOOT_BREAKS=yes
export BOOT_BREAKS
wine_sh "prefix, with a Wine whose new prefix cannot run a program" prefix "$check_program"
unset BOOT_BREAKS
[ "$status" -ne 0 ] || fail "exit status 0"
grep -q "cannot run $check_program" "$scratch/err" || fail "it does not say why"
for arguments in "" "$scratch/no-such.exe"; do
    # shellcheck disable=SC2086 # no argument, or the one
    wine_sh "prefix, given ${arguments:-no program}" prefix $arguments
    [ "$status" -eq 2 ] || fail "exit status $status, not 2"
    grep -q 'usage: .* prefix PROGRAM' "$scratch/err" || fail "it does not say what it takes"
    [ ! -s "$scratch/calls" ] || fail "Wine was started: $(cat "$scratch/calls")"
done

# prefix, given a folder it did not make (a user's own): whose it is is decided before Wine is
# started in it, or anything is written there. A user's folder that is no Wine prefix, and one
# that cannot run a program, are left as they were, and the message names them; an empty folder
# is a prefix to make; a relative prefix and a relative TMPDIR are taken from where it runs.
PREFIX="$scratch/users wine"
export PREFIX
mkdir -p "$PREFIX/drive_c"
echo theirs >"$PREFIX/drive_c/their-program.exe"
listing "$PREFIX" >"$scratch/users-before"
wine_sh "prefix, with a user's folder that is no Wine prefix" prefix "$check_program"
[ "$status" -ne 0 ] || fail "exit status 0"
grep -F "$PREFIX" "$scratch/err" >/dev/null || fail "the message does not name the folder"
[ ! -s "$scratch/calls" ] || fail "Wine was started first: $(cat "$scratch/calls")"
listing "$PREFIX" >"$scratch/users-after"
compare "$scratch/users-before" "$scratch/users-after" "the user's folder changed"
touch "$PREFIX/system.reg"
wine_sh "prefix, with a user's Wine prefix that cannot run a program" prefix "$check_program"
[ "$status" -ne 0 ] || fail "exit status 0"
[ "$(cat "$PREFIX/drive_c/their-program.exe" 2>/dev/null)" = theirs ] || fail "the user's file is gone"
grep -F "$PREFIX" "$scratch/err" >/dev/null || fail "the message does not name the folder"
if called 'wine wineboot --init'; then fail "a prefix was made in the user's folder"; fi
rm -rf "$PREFIX" && mkdir "$PREFIX"
wine_sh "prefix, with an empty folder" prefix "$check_program"
[ "$status" -eq 0 ] || fail "exit status $status"
[ -f "$PREFIX/$kernel32" ] || fail "no prefix was made in the empty folder"
mkdir "$scratch/work" "$scratch/work/tmp"
checking "prefix, with a relative prefix and TMPDIR"
status=0
(cd "$scratch/work" && SCRATCH=$scratch WINEPREFIX=prefix TMPDIR=tmp HOME="$scratch/home" PATH="$scratch/bin:$PATH" \
    sh "$wine_sh" prefix "$check_program") >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
[ -f "$scratch/work/prefix/$kernel32" ] || fail "no prefix was made where it ran"
[ ! -e "$scratch/work/prefix/tmp" ] || fail "Wine's temporary folder was taken from the prefix"
rm -rf "$PREFIX" && mkdir "$PREFIX" && give "$PREFIX"
export ANOTHER_USER="$another_user"
wine_sh "prefix, with another user's empty folder" prefix "$check_program"
unset ANOTHER_USER
[ "$status" -ne 0 ] || fail "exit status 0"
grep -F "belongs to another user (uid $owner)" "$scratch/err" >/dev/null || fail "it does not say whose it is"
[ -z "$(ls -A "$PREFIX")" ] || fail "written into another user's folder: $(ls -A "$PREFIX")"
unset PREFIX
# TMPDIR no folder: said in a line before Wine is started; but stop still stops the server.
TEMPORARY="$scratch/no-such-folder"
wine_sh "prefix, with TMPDIR no folder" prefix "$check_program"
[ "$status" -eq 2 ] || fail "exit status $status, not 2"
grep -F "$scratch/no-such-folder (TMPDIR) is not a folder" "$scratch/err" >/dev/null || fail "it does not say why"
[ ! -s "$scratch/calls" ] || fail "Wine was started: $(cat "$scratch/calls")"
wine_sh "stop, with TMPDIR no folder" stop
called 'wineserver --kill' || fail "the server was not stopped"
unset TEMPORARY

# start and stop: one server for the run, and nothing of it left in the temporary folder.
wine_sh "start" start
[ "$status" -eq 0 ] || fail "exit status $status"
called 'wineserver --persistent=60' || fail "no persistent server started"
wine_sh "stop" stop
[ "$status" -eq 0 ] || fail "exit status $status"
called 'wineserver --kill' || fail "the server was not stopped"
called 'wineserver --wait' || fail "the server was not waited for"
[ -z "$(ls -A "$scratch/tmp")" ] || fail "left in the temporary folder: $(find "$scratch/tmp" | tr '\n' ' ')"
export ENDS_LATE=1
wine_sh "start, after a killed run's server still ending" start
[ "$status" -eq 0 ] || fail "exit status $status"
unset ENDS_LATE
export NO_START=1
wine_sh "start, its server not starting" start
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -F "did not start for $scratch/prefix (status 2)" "$scratch/err" >/dev/null || fail "no word of the server's failure"
unset NO_START
wine_sh "stop, after the starts" stop

# stop, in a temporary folder others share: it removes its own server's folder, the one that the
# prefix's file wineserver names and its device and inode, and nothing through a link, of another
# user, open to others, or under a name Wine's mkdtemp does not give. Each case plants, in the folder the prefix names, the server's folder
# and its neighbours, and says what must be left; ours, a folder of ours reached through a link;
# theirs, another user's folder there (root only, with chown).
# stop_case WHAT SETUP WANTED: SETUP run in the temporary folder, with $name the folder the prefix
# names and $server its server's folder; WANTED what is left there, a path a line, sorted.
ids=$(stat -c '%d %i' "$scratch/prefix")
# shellcheck disable=SC2086 # the device and the inode, two numbers
server=$(printf 'server-%x-%x' $ids)
other_device=$(printf 'server-%x-%x' $((${ids% *} + 1)) "${ids#* }")
other_inode=$(printf 'server-%x-%x' "${ids% *}" $((${ids#* } + 1)))
name=$(cat "$scratch/prefix/wineserver")
stop_case() {
    checking "stop, $1"
    rm -rf "$scratch/tmp" "$scratch/roots" && mkdir "$scratch/tmp" "$scratch/roots"
    (cd "$scratch/tmp" && umask 077 && eval "$2") || fail "cannot set the case up"
    NO_SERVER_FOLDER=yes
    export NO_SERVER_FOLDER
    wine_sh "stop, $1" stop
    unset NO_SERVER_FOLDER
    [ "$status" -eq 0 ] || fail "exit status $status"
    (cd "$scratch" && find tmp roots -mindepth 1 | LC_ALL=C sort) >"$scratch/left"
    # shellcheck disable=SC2086 # the paths, one word each
    printf '%s\n' $3 | LC_ALL=C sort >"$scratch/wanted-left"
    compare "$scratch/wanted-left" "$scratch/left" "not what must be left: wanted '$3', got '$(tr '\n' ' ' <"$scratch/left")'"
}
# shellcheck disable=SC2016 # expanded by stop_case
{
    stop_case "its own server's folder" \
        'mkdir -p "$name/$server" "$name/$other_device" "$name/$other_inode" wine-other/"$server"' \
        "tmp/$name tmp/$name/$other_device tmp/$name/$other_inode tmp/wine-other tmp/wine-other/$server"
    stop_case "a link of another name to a folder of ours that holds its server's folder" \
        'mkdir -p "$name" "../roots/$server" && ln -s ../roots wine-evil' "roots/$server tmp/wine-evil"
    stop_case "the folder it names a link to a folder of ours" \
        'mkdir -p "../roots/$server" && ln -s ../roots "$name"' "roots/$server tmp/$name"
    stop_case "its folder open to others" \
        'mkdir -p "$name/$server" && chmod 777 "$name"' "tmp/$name tmp/$name/$server"
    stop_case "its server's folder a link to a folder of ours" \
        'mkdir -p "$name" ../roots/kept && ln -s ../../roots/kept "$name/$server"' "roots/kept tmp/$name tmp/$name/$server"
    stop_case "the prefix's file naming a folder inside the one Wine made" \
        'printf %s "$name/inner" >../prefix/wineserver && mkdir -p "$name/inner/$server"' \
        "tmp/$name tmp/$name/inner tmp/$name/inner/$server"
    printf %s "$name" >"$scratch/prefix/wineserver"
    export ANOTHER_USER="$another_user"
    stop_case "the folder it names another user's" \
        'mkdir -p "$name/$server" && give "$name"' "tmp/$name tmp/$name/$server"
    stop_case "its server's folder another user's" \
        'mkdir -p "$name/$server" && give "$name/$server"' "tmp/$name tmp/$name/$server"
    unset ANOTHER_USER
}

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
mkdir -p "$scratch/prefix/${kernel32%/*}" && touch "$scratch/prefix/$kernel32"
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
# on standard error Wine's own lines about its server; or status 1 and start.exe's two lines on
# standard output alone) is made once more, and said so; a program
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
    execfail="printf 'Application could not be started, or no application associated with the specified file.\\nShellExecuteEx failed: Internal error.\\r\\n\\n'"
    check "Wine falling back to start.exe, which cannot make the process either, on the first start only" \
        "[ \"\$start\" -gt 1 ] || { $execfail; exit 1; }; echo ran" 0 2 yes no
    check "start.exe's lines and one more" "$execfail; echo ran; exit 1" 1 1 no no
    check "start.exe's lines with status 2" "$execfail; exit 2" 2 1 no no
    check "start.exe's lines and a word on standard error" "$execfail; echo 'error: no record' >&2; exit 1" 1 1 no no
    check "start.exe's lines for a program not found" \
        "printf 'Application could not be started, or no application associated with the specified file.\\nShellExecuteEx failed: File not found.\\r\\n\\n'; exit 1" 1 1 no no
    check "start.exe's first line alone" "$execfail | head -n 1; exit 1" 1 1 no no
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
# start-failed: the same recognition, of a run made elsewhere, as its status says, and a start
# Wine failed noted as started again.
rm -f "$scratch/prefix.retries"
printf 'Application could not be started, or no application associated with the specified file.\nShellExecuteEx failed: Internal error.\n' >"$scratch/execfail"
: >"$scratch/nothing"
for case in "1 execfail 0" "2 execfail 1" "0 execfail 1" "1 nothing 1" "x execfail 1"; do
    # shellcheck disable=SC2086 # a status, a file's name and the status wanted
    set -- $case
    wine_sh "start-failed, status $1 with $2 on standard output" start-failed "$1" "$scratch/$2" "$scratch/nothing" "a run of $1"
    [ "$status" -eq "$3" ] || fail "exit status $status, not $3"
done
checking "start-failed, its notes"
[ "$(cat "$scratch/prefix.retries" 2>/dev/null)" = "started again after Wine's status 1: a run of 1" ] ||
    fail "noted, not the one start Wine failed: $(cat "$scratch/prefix.retries" 2>/dev/null)"
wine_sh "start-failed, without what to note" start-failed 1 "$scratch/execfail" "$scratch/nothing"
[ "$status" -eq 2 ] || fail "exit status $status, not 2 for a usage error"

rm -f "$scratch/prefix.retries"
check "Wine failing to reach its server, noted" "echo '$server' >&2; exit 1" 1 2 yes no
grep -x "started again after Wine's status 1: program.exe" "$scratch/prefix.retries" >/dev/null 2>&1 ||
    fail "the start made again is not noted in the prefix's retries"
# shellcheck disable=SC2016 # the stand-in expands $$
check "a crash after the pass line, noted" 'echo "[  PASSED  ] 1 test."; kill -SEGV $$' 139 2 no yes
grep -x "run again after Wine's loader crashed (status 139) after the pass line of: program.exe" "$scratch/prefix.retries" >/dev/null 2>&1 ||
    fail "the crash after the pass is not noted in the prefix's retries"

test_done wine.sh
