#!/bin/sh
# Tests of cmake/wine.sh with a stand-in Wine and Wine server: each of its commands does what the
# tests and the benchmark rely on, prefix, start, stop, run and try.
set -eu
wine_sh="$(cd "$(dirname "$0")/.." && pwd)/cmake/wine.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wine-sh-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'rm -rf "$scratch"; trap - EXIT; exit 130' HUP INT TERM
mkdir "$scratch/bin" "$scratch/tmp"

# The stand-in Wine notes every call in calls; "cmd /c exit" passes where the prefix is sound
# (it holds a file named sound), wineboot makes a sound prefix unless BOOT_BREAKS is set, and a
# program runs the shell command of the case, given the number of its start.
cat >"$scratch/bin/wine" <<'WINE'
#!/bin/sh
printf 'wine %s\n' "$*" >>"$SCRATCH/calls"
case $1 in
cmd | *cmd.exe) [ -f "$WINEPREFIX/sound" ] ;;
wineboot) mkdir -p "$WINEPREFIX" && touch "$WINEPREFIX/system.reg" && { [ -n "${BOOT_BREAKS:-}" ] || touch "$WINEPREFIX/sound"; } ;;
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

failures=0
fail() {
    echo "FAILED: $what: $1"
    for file in out err calls; do
        [ ! -s "$scratch/$file" ] || { echo "  $file:" && sed 's/^/    | /' "$scratch/$file"; }
    done
    failures=$((failures + 1))
}
# wine_sh WHAT COMMAND [ARGUMENT...]: runs wine.sh with the stand-ins, PROGRAM as the program's
# shell command; its status, standard output and standard error go to status, out and err.
wine_sh() {
    what=$1
    shift
    rm -f "$scratch/calls" "$scratch/starts"
    status=0
    SCRATCH=$scratch WINEPREFIX="$scratch/prefix" TMPDIR="$scratch/tmp" PATH="$scratch/bin:$PATH" \
        sh "$wine_sh" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
}
called() { grep -q -x -e "$1" "$scratch/calls" 2>/dev/null; }
starts() { wc -l <"$scratch/starts" 2>/dev/null | tr -d ' ' || echo 0; }

# prefix: a sound prefix is kept, a damaged one is made anew, and a new one that cannot run a
# program fails, saying so.
mkdir -p "$scratch/prefix"
touch "$scratch/prefix/system.reg" "$scratch/prefix/sound" "$scratch/prefix/kept"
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

# run and try: the program's status and its two outputs, each where it belongs.
PROGRAM='echo to-out; echo to-err >&2; exit 4'
export PROGRAM
for command in run try; do
    wine_sh "$command, a program that writes to both outputs" "$command" program.exe argument
    [ "$status" -eq 4 ] || fail "exit status $status, not the program's 4"
    [ "$(cat "$scratch/out")" = to-out ] || fail "standard output is not the program's"
    grep -q -x to-err "$scratch/err" || fail "standard error is not the program's"
    called 'wine program.exe argument' || fail "not run with its argument"
done

# try alone: a start that failed before the program wrote anything is made once more, and said
# so; a program that ran is never run again; the second start's status is the verdict.
# check WHAT PROGRAM WANTED-STATUS WANTED-STARTS WANTED-NOTE: the note is yes or no.
check() {
    PROGRAM=$2
    wine_sh "try, $1" try program.exe
    note=no
    ! grep -q 'starting it once more' "$scratch/err" || note=yes
    [ "$status/$(starts)/$note" = "$3/$4/$5" ] || fail "status/starts/note $status/$(starts)/$note, not $3/$4/$5"
}
check "a start that fails before any output" 'exit 1' 1 2 yes
# shellcheck disable=SC2016 # the stand-in expands $start
check "a start that fails before any output, then one that passes" '[ "$start" -gt 1 ] || exit 1; echo ran' 0 2 yes
check "a program that fails after writing" 'echo ran; exit 1' 1 1 no
check "a program that fails after writing to standard error" 'echo ran >&2; exit 1' 1 1 no
check "a program that passes" 'echo ran' 0 1 no
rm -f "$scratch/prefix.retries"
check "a start that fails before any output, noted" 'exit 1' 1 2 yes
grep -q -x "started again after Wine's status 1: program.exe" "$scratch/prefix.retries" 2>/dev/null ||
    fail "the start made again is not noted in the prefix's retries"

if [ "$failures" -gt 0 ]; then
    echo "wine.sh: $failures failed"
    exit 1
fi
echo "wine.sh: all checks passed"
