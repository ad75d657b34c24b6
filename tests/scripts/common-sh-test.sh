#!/bin/sh
# Tests of common.sh with stand-in tools: a PATH built without some commands, whatever folders
# PATH names; and what ensure_tools does without root, with a sudo that refuses, and while
# another install holds apt's lock or another update the lists' lock, and apt_get giving up on one.
set -eu
root=$(CDPATH='' cd -- "$(dirname -- "$0")/../.." && pwd)
# shellcheck source=tests/test-lib.sh
. "$root/tests/test-lib.sh"
captured=out

# program FOLDER NAME [COMMAND]: a program that runs the shell command, by default exit 0.
program() {
    mkdir -p "$1"
    printf '#!/bin/sh\n%s\n' "${3:-exit 0}" >"$1/$2"
    chmod +x "$1/$2"
}

checking "commands_except with empty, missing, relative and empty-named folders on PATH"
mkdir -p "$scratch/empty1" "$scratch/empty2" "$scratch/cwd"
program "$scratch/first" tool 'echo first'
printf 'not a program\n' >"$scratch/first/shadowed"
program "$scratch/second" tool 'echo second'
program "$scratch/second" shadowed 'echo program'
program "$scratch/second" left_out
program "$scratch/cwd" in_cwd
# Two empty folders, a missing one, the current folder as an empty entry and as ".", then the rest,
# and last the two commands commands_except itself runs.
# Those, and "[", which yash runs from PATH alone, are taken from PATH's folders.
mkdir "$scratch/its-own"
its_own_ifs=$IFS
for its_own in mkdir ln '['; do
    IFS=:
    for its_own_folder in $PATH; do
        if [ -x "$its_own_folder/$its_own" ]; then
            ln -s "$its_own_folder/$its_own" "$scratch/its-own/" && break
        fi
    done
    IFS=$its_own_ifs
done
status=0
(cd "$scratch/cwd" &&
    PATH="$scratch/empty1:$scratch/empty2:$scratch/missing::.:$scratch/first:$scratch/second:$scratch/its-own" &&
    commands_except "$scratch/except" 'left_*') >"$scratch/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
[ ! -s "$scratch/out" ] || fail "it complained"
if [ -e "$scratch/except/*" ] || [ -L "$scratch/except/*" ]; then fail "a link named '*'"; fi
[ "$(PATH="$scratch/except" tool)" = first ] || fail "tool is not the first one on PATH"
[ "$(PATH="$scratch/except" shadowed)" = program ] || fail "a file that is no program hides one"
[ -x "$scratch/except/in_cwd" ] || fail "the program of the folder an empty entry names is missing"
[ ! -e "$scratch/except/left_out" ] || fail "a command it should leave out is there"

# ensure_tools asked for a tool that is missing, "needed", run with stand-ins for id, sudo and
# apt-get on a PATH without the real ones.
commands_except "$scratch/system" id sudo apt-get dpkg needed
mkdir "$scratch/stand-ins"
# shellcheck disable=SC2016 # expanded when the stand-in runs
program "$scratch/stand-ins" id 'echo "$STAND_IN_UID"'
# shellcheck disable=SC2016 # expanded when the stand-in runs
program "$scratch/stand-ins" apt-get 'echo "apt-get $*" >>"$STAND_IN_LOG"
mirror=http://deb.debian.org/debian
case $* in
*update*)
    if [ "$(wc -l <"$STAND_IN_LOG")" -le "$STAND_IN_LISTS_LOCKED" ]; then
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4343 (apt-get)" >&2
        exit 100
    fi
    ;;
esac
case $STAND_IN_OFFLINE,$* in
no-route,*update*)
    printf "Err:2 %s bookworm Release\n  Cannot initiate the connection to deb.debian.org:80 (127.0.0.1). - connect (101: Network is unreachable)\n" "$mirror"
    echo "E: The repository $mirror bookworm Release no longer has a Release file." >&2
    exit 100
    ;;
*,*update*)
    [ "$STAND_IN_OFFLINE" = online ] || [ "$STAND_IN_OFFLINE" = unknown ] ||
        printf "W: Failed to fetch %s/dists/bookworm/InRelease  Temporary failure resolving %s\nW: Some index files failed to download. They have been ignored, or old ones used instead.\n" \
            "$mirror" "'"'deb.debian.org'"'" >&2
    exit 0
    ;;
with-lists,*)
    for deb in needed_1.0_amd64.deb libneeded_1.0_amd64.deb; do
        echo "E: Failed to fetch $mirror/pool/main/n/needed/$deb  Temporary failure resolving" >&2
    done
    echo "E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?" >&2
    exit 100
    ;;
without-lists,* | unknown,*)
    echo "E: Unable to locate package needed" >&2
    exit 100
    ;;
esac
if [ "$(wc -l <"$STAND_IN_LOG")" -le "$STAND_IN_LOCKED" ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
    exit 100
fi
printf "#!/bin/sh\n" >"$STAND_IN_TOOLS/needed" && chmod +x "$STAND_IN_TOOLS/needed"'
# ensure WHAT UID SUDO LOCKED: ensure_tools needed, as that user id, with sudo absent, refusing
# or letting, and apt-get's installs failing on a held lock that many times first; its updates
# fail so on the lists' lock $lists_locked times first.
ensure() {
    checking "$1"
    rm -rf "$scratch/tools" "$scratch/log" "$scratch/out"
    mkdir "$scratch/tools"
    : >"$scratch/log"
    case $3 in
    refuses) program "$scratch/tools" sudo 'echo "learner is not in the sudoers file." >&2; exit 1' ;;
    lets) program "$scratch/tools" sudo 'echo "[sudo] password for learner:" >&2; "$@"' ;;
    esac
    status=0
    (
        PATH="$scratch/tools:$scratch/stand-ins:$scratch/system"
        apt_lock_tries=3 apt_lock_pause=0
        STAND_IN_UID=$2 STAND_IN_LOCKED=$4 STAND_IN_LOG="$scratch/log" STAND_IN_TOOLS="$scratch/tools"
        STAND_IN_OFFLINE=${offline:-online} STAND_IN_LISTS_LOCKED=${lists_locked:-0}
        export STAND_IN_UID STAND_IN_LOCKED STAND_IN_LOG STAND_IN_TOOLS STAND_IN_OFFLINE STAND_IN_LISTS_LOCKED
        ensure_tools needed
    ) >"$scratch/out" 2>&1 || status=$?
}
root_list() { sed -n '/^Missing Debian packages:/{N;p;}' "$scratch/out"; }

ensure "without root or sudo" 1000 absent 0
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
[ ! -s "$scratch/log" ] || fail "apt-get was run"
root_list >"$scratch/without-sudo"
grep -q -e '^  apt-get update && apt-get install -y needed' "$scratch/without-sudo" || fail "no command for root with the package"

ensure "with a sudo that refuses" 1000 refuses 0
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
[ ! -s "$scratch/log" ] || fail "apt-get was run"
root_list >"$scratch/with-refusing-sudo"
compare "$scratch/without-sudo" "$scratch/with-refusing-sudo" "not the list a user without sudo is given"

ensure "with a sudo that lets the user install" 1000 lets 0
[ "$status" -eq 0 ] || fail "exit status $status, not 0"
grep -q ' install .*needed' "$scratch/log" || fail "apt-get did not install the package"
said=$(grep -n -m 1 '^Installing missing packages: needed (through sudo), for:$' "$scratch/out" | cut -d: -f1)
asked=$(grep -n -m 1 '^\[sudo\] password' "$scratch/out" | cut -d: -f1)
if [ -z "$said" ] || [ -z "$asked" ] || [ "$said" -gt "$asked" ]; then
    fail "sudo asks for a password before what is installed is said"
fi
grep -q -x '  - needed' "$scratch/out" || fail "what each package is for is not said"
[ "$(grep -c -e '--no-download' "$scratch/log")" -eq 0 ] || fail "the install was kept from downloading"

ensure "as root, while another install holds apt's lock for a while" 0 absent 2
[ "$status" -eq 0 ] || fail "exit status $status, not 0"
[ "$(grep -c ' install ' "$scratch/log")" -eq 2 ] || fail "not tried again until the lock was free"
grep -q '^Waiting for another install to finish: .*held by process 4242' "$scratch/out" || fail "no word of the wait"

ensure "as root, while another install holds apt's lock for too long" 0 absent 9
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
[ "$(grep -c ' install ' "$scratch/log")" -eq 3 ] || fail "not tried as often as it may"
grep -q 'held by process 4242 (unattended-upgr)' "$scratch/out" || fail "what held the lock is not said"
grep -q '^Gave up waiting for apt' "$scratch/out" || fail "no word of giving up"
[ "$(grep -c '^Still missing after the install' "$scratch/out")" -eq 0 ] || fail "went on as if the install had ended"

# The update waits for the lists' lock as an install does for its own, and an update that gave up
# is not followed by an install.
lists_locked=2
ensure "as root, while another update holds the lists' lock for a while" 0 absent 0
[ "$status" -eq 0 ] || fail "exit status $status, not 0"
[ "$(grep -c ' update' "$scratch/log")" -eq 3 ] || fail "the update not tried again until the lock was free"
[ "$(grep -c ' install ' "$scratch/log")" -eq 1 ] || fail "not installed once after the update"
grep -q '^Waiting for another install to finish: .*lists/lock.*held by process 4343' "$scratch/out" || fail "no word of the wait"
lists_locked=9
ensure "as root, while another update holds the lists' lock for too long" 0 absent 0
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
[ "$(grep -c ' update' "$scratch/log")" -eq 3 ] || fail "the update not tried as often as it may"
[ "$(grep -c ' install ' "$scratch/log")" -eq 0 ] || fail "an install after the update gave up"
grep -q 'held by process 4343 (apt-get)' "$scratch/out" || fail "what held the lock is not said"
grep -q '^Gave up waiting for apt' "$scratch/out" || fail "no word of giving up"
unset lists_locked

# apt_get itself, giving up on a lock, ends with apt-get's own failing status.
checking "apt_get giving up on a held lock"
: >"$scratch/log"
status=0
(
    PATH="$scratch/stand-ins:$scratch/system" apt_lock_tries=2 apt_lock_pause=0 ensure_as_root=""
    STAND_IN_LOG="$scratch/log" STAND_IN_LISTS_LOCKED=9 STAND_IN_OFFLINE=online
    export STAND_IN_LOG STAND_IN_LISTS_LOCKED STAND_IN_OFFLINE
    apt_get update
) >"$scratch/out" 2>&1 || status=$?
[ "$status" -eq 100 ] || fail "exit status $status, not apt-get's 100"
[ "$(grep -c ' update' "$scratch/log")" -eq 2 ] || fail "not tried as often as it may"

# Offline, with apt's lists (every download fails) and without (apt knows no such package): each
# ends with one line naming the mirror and what is still missing, and of apt's many lines of a
# failed download, one from each of its runs.
for row in with-lists:2 without-lists:1 no-route:0; do
    offline=${row%:*} failed_lines=${row#*:}
    ensure "as root, offline, $offline" 0 absent 0
    [ "$status" -eq 1 ] || fail "exit status $status, not 1"
    grep -q -x 'The package mirror cannot be reached, so these are still missing: needed.' "$scratch/out" ||
        fail "no line saying the mirror cannot be reached, naming the package"
    grep -q '^Connect this machine to the network' "$scratch/out" || fail "no word of what to do"
    [ "$(grep -c 'Failed to fetch' "$scratch/out")" -eq "$failed_lines" ] ||
        fail "not $failed_lines of apt's lines of a failed download"
    [ "$(grep -c ' install ' "$scratch/log")" -eq "$(grep -c ' install .*--no-download' "$scratch/log")" ] ||
        fail "the install waits on a mirror the update did not reach"
done
offline=unknown
ensure "as root, online, a package apt does not know" 0 absent 0
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -q '^E: Unable to locate package needed$' "$scratch/out" || fail "apt's own line is not shown"
[ "$(grep -c 'mirror cannot be reached' "$scratch/out")" -eq 0 ] || fail "said the mirror cannot be reached"
unset offline

# stand_in_tree FOLDER WORD STATUS: the folders of the sources, where each file the scripts source
# first says WORD and ends with STATUS.
stand_in_tree() {
    mkdir -p "$1/scripts" "$1/tests/scripts" "$1/.ci" "$1/bench"
    for sourced in scripts/common.sh tests/test-lib.sh .ci/copy-sources.sh .ci/interrupts.bash; do
        printf 'echo %s\nexit %s\n' "$2" "$3" >"$1/$sourced"
    done
}
# The scripts that find the top of the sources from their own path, copied into a tree of
# stand-ins, each run by its own path from the top and from a folder whose name starts with "-",
# with CDPATH naming a decoy that holds the same folders: each sources its own tree's files. A
# locale that is not installed, of which bash warns on standard error, changes nothing.
stand_in_tree "$scratch/-tree" ours 5
stand_in_tree "$scratch/decoy" decoy 9
stand_in_tree "$scratch/decoy/-tree" decoy 9
for script in scripts/test.sh scripts/run-programs.sh .ci/run .ci/check.sh .ci/fresh-machine.sh bench/run.sh \
    "$root"/tests/scripts/*-test.sh; do
    script=${script#"$root"/}
    cp "$root/$script" "$scratch/-tree/$script"
    shell="sh"
    case $(sed -n 1p "$scratch/-tree/$script") in *bash*) shell=bash ;; esac
    for from in "$scratch/-tree:$script" "$scratch:-tree/$script"; do
        checking "$script run as $shell -- ${from#*:}, with CDPATH naming a decoy"
        status=0
        (cd "${from%%:*}" && CDPATH="$scratch/decoy" LC_ALL=ja_JP.SJIS exec "$shell" -- "${from#*:}") >"$scratch/out" 2>"$scratch/err" || status=$?
        if [ "$status" -ne 5 ] || [ "$(cat "$scratch/out")" != ours ]; then
            fail "exit status $status, not 5 from its own tree's files; standard error: $(cat "$scratch/err")"
        fi
    done
done

# A temporary folder that cannot be used stops each user's command in one line, before any build:
# through a copy of the scripts, with a CMake that notes that it was run.
mkdir -p "$scratch/tree/scripts" "$scratch/cmake" "$scratch/tmp file" "$scratch/no mktemp" "$scratch/no chmod"
cp "$root/scripts/test.sh" "$root/scripts/run-programs.sh" "$root/scripts/common.sh" "$root/CMakeLists.txt" "$scratch/tree/scripts/"
mv "$scratch/tree/scripts/CMakeLists.txt" "$scratch/tree/"
# shellcheck disable=SC2016 # expanded when the stand-in runs
program "$scratch/cmake" cmake 'case $* in --version) echo "cmake version 3.25.1" ;; *) echo "cmake $*" >>"$STAND_IN_LOG"; exit 1 ;; esac'
commands_except "$scratch/cmake" cmake
commands_except "$scratch/no mktemp" mktemp
program "$scratch/no mktemp" mktemp 'echo "mktemp: failed to create directory via template" >&2; exit 1'
commands_except "$scratch/no chmod" chmod
program "$scratch/no chmod" chmod
: >"$scratch/a file"
# row: WHY|TMPDIR|PATH's first folder
for row in "does not exist|$scratch/missing|cmake" "is not a folder|$scratch/a file|cmake" \
    "is not an absolute path|tmp file|cmake" "cannot be written to|$scratch/tmp file|no mktemp" \
    "holds no program that can run|$scratch/tmp file|no chmod"; do
    why=${row%%|*} tmp=${row#*|} tmp=${tmp%|*} first=${row##*|}
    for script in test.sh run-programs.sh; do
        checking "$script with a temporary folder that $why"
        : >"$scratch/log"
        status=0
        (cd "$scratch/tree" && PATH="$scratch/$first:$scratch/cmake" TMPDIR=$tmp STAND_IN_LOG="$scratch/log" \
            sh "scripts/$script") >"$scratch/out" 2>&1 || status=$?
        [ "$status" -eq 2 ] || fail "exit status $status, not 2"
        if [ "$(wc -l <"$scratch/out")" -ne 1 ] ||
            ! grep -q "^scripts/$script: the temporary folder $tmp $why.*: set TMPDIR to " "$scratch/out"; then
            fail "not one line saying why and what to do"
        fi
        [ ! -s "$scratch/log" ] || fail "it built first: $(cat "$scratch/log")"
    done
done
for script in test.sh run-programs.sh; do
    checking "$script with a temporary folder whose name has a space"
    : >"$scratch/log"
    (cd "$scratch/tree" && PATH="$scratch/cmake" TMPDIR="$scratch/tmp file" STAND_IN_LOG="$scratch/log" \
        sh "scripts/$script") >"$scratch/out" 2>&1 || true
    grep -q 'cmake --workflow' "$scratch/log" || fail "it never built"
    [ -z "$(ls -A "$scratch/tmp file")" ] || fail "left in TMPDIR: $(ls -A "$scratch/tmp file")"
done

# A folder CMake cannot build in stops each user's command in one line, before any build, its
# control characters shown as "?"; one that only Wine cannot name is built in.
for name in 'a"b' 'a#b' 'a\b' 'a<b' 'a>b' 'a|b' "$(printf 'a\nb')" 'a*b' 'a[1]b' "$(printf 'a\tb')"; do
    mkdir -p "$scratch/unfit/$name"
    cp -R "$scratch/tree" "$scratch/unfit/$name/"
    for script in test.sh run-programs.sh; do
        checking "$script in a folder named $name"
        : >"$scratch/log"
        status=0
        (cd "$scratch/unfit/$name/tree" && PATH="$scratch/cmake" STAND_IN_LOG="$scratch/log" sh "scripts/$script") \
            >"$scratch/out" 2>&1 || status=$?
        case $name in
        *'*'* | *'['* | *"$(printf '\t')"*)
            grep -q 'cmake --workflow' "$scratch/log" || fail "it never built: $(cat "$scratch/out")"
            ;;
        *)
            [ "$status" -eq 2 ] || fail "exit status $status, not 2"
            shown=$(printf '%s' "$scratch/unfit/$name/tree" | tr '\n' '?')
            if [ "$(wc -l <"$scratch/out")" -ne 1 ] || [ "$(cat "$scratch/out")" != "scripts/$script: CMake cannot build in a folder whose path holds any of \" # \\ < > | or a line break, as $shown does: move or rename the clone's folder." ]; then
                fail "not one line saying why and what to do: $(cat "$scratch/out")"
            fi
            [ ! -s "$scratch/log" ] || fail "it built first: $(cat "$scratch/log")"
            ;;
        esac
    done
done

# Nothing but PATH in the environment (no HOME, LANG or TMPDIR), PATH with an empty entry and a
# relative folder, and umask 077: test.sh finds its tools and builds.
checking "test.sh with HOME, LANG and TMPDIR unset, umask 077, and PATH with an empty and a relative entry"
: >"$scratch/log"
(cd "$scratch/tree" && umask 077 && env -i PATH="relative::$scratch/cmake" STAND_IN_LOG="$scratch/log" \
    sh scripts/test.sh) >"$scratch/out" 2>&1 || true
grep -q 'cmake --workflow --preset test' "$scratch/log" || fail "it never built"

# run-programs.sh installs into its build folder whatever DESTDIR the shell exports, which CMake's
# install would put before every path.
checking "run-programs.sh with DESTDIR exported"
mkdir "$scratch/cmake-builds"
# shellcheck disable=SC2016 # expanded when the stand-in runs
program "$scratch/cmake-builds" cmake 'case $* in --version) echo "cmake version 3.25.1" ;; --install*) echo "install, DESTDIR ${DESTDIR-unset}" >>"$STAND_IN_LOG" ;; esac'
: >"$scratch/log"
(cd "$scratch/tree" && PATH="$scratch/cmake-builds:$scratch/cmake" DESTDIR="$scratch/elsewhere" STAND_IN_LOG="$scratch/log" \
    sh scripts/run-programs.sh) >"$scratch/out" 2>&1 || true
[ "$(cat "$scratch/log")" = "install, DESTDIR unset" ] || fail "not installed into its build folder: $(cat "$scratch/log")"

# add_i386_for: dpkg is given the i386 architecture, through the runner, for a package of it,
# where its foreign architectures do not hold that one whole.
# shellcheck disable=SC2016 # expanded when the stand-ins run
{
    program "$scratch/dpkg" dpkg 'echo "dpkg $*" >>"$STAND_IN_LOG"; [ "$1" != --print-foreign-architectures ] || printf "$STAND_IN_FOREIGN"'
    program "$scratch/dpkg" sudo 'echo sudo >>"$STAND_IN_LOG"; "$@"'
}
while IFS='|' read -r packages foreign wanted; do
    checking "add_i386_for $packages, with foreign architectures '$foreign'"
    : >"$scratch/log"
    status=0
    (
        PATH="$scratch/dpkg:$scratch/system" STAND_IN_LOG="$scratch/log" STAND_IN_FOREIGN=$foreign
        export PATH STAND_IN_LOG STAND_IN_FOREIGN
        add_i386_for "$packages" sudo
    ) || status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
    [ "$(tr '\n' ';' <"$scratch/log")" = "$wanted" ] || fail "ran $(tr '\n' ';' <"$scratch/log"), not $wanted"
done <<'EOF'
wine wine32:i386||dpkg --print-foreign-architectures;sudo;dpkg --add-architecture i386;
wine wine32:i386|i386\n|dpkg --print-foreign-architectures;
wine wine32:i386|armhf\ni386x\n|dpkg --print-foreign-architectures;sudo;dpkg --add-architecture i386;
wine wine64||
EOF

# Without root, test.sh --windows names every package the run lacks, native and Windows, in the one
# list for root: one trip to an administrator.
checking "test.sh --windows without root, lacking strace and the Windows tools"
commands_except "$scratch/no-windows" id sudo apt-get strace '*-w64-mingw32-*' 'wine*'
status=0
(cd "$scratch/tree" && PATH="$scratch/stand-ins:$scratch/no-windows" STAND_IN_UID=1000 STAND_IN_LOG="$scratch/log" \
    PERSON_GTEST_SOURCES="$scratch/missing" sh scripts/test.sh --windows) >"$scratch/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
[ "$(grep -c '^Missing Debian packages:' "$scratch/out")" -eq 1 ] || fail "not one list for root"
root_list >"$scratch/root-list"
for package in strace g++-mingw-w64-x86-64-posix wine wine64 googletest; do
    grep -q "^  apt-get .* $package\( \|$\)" "$scratch/root-list" || fail "root's command leaves out $package"
done

# signal_group where kill takes "--" (posh runs procps's, which reads a group without it as
# options: kill -KILL -27737 signalled group 2), and the group has gone: never tried without it.
checking "signal_group with a kill that takes --, the group gone"
# shellcheck disable=SC2016 # expanded by that shell
ROOT=$root KILLS=$scratch/kills sh -c '
    kill() {
        echo "kill $*" >>"$KILLS"
        case $* in "-0 -- "*) return 0 ;; *" -- "*) return 1 ;; esac
    }
    . "$ROOT/scripts/common.sh"
    signal_group KILL 27737' || true
printf 'kill -KILL -- -27737\n' >"$scratch/wanted"
grep -v '^kill -0 ' "$scratch/kills" >"$scratch/got" || true
compare "$scratch/wanted" "$scratch/got" "not the one kill of the group, with --"

# still_runs through a stand-in ps, whose table (pid|pgid|sid, then state; rows split at ",") is
# the row's, or which fails ("fails"); a stand-in kill -0 finds only the row's pid or -group.
checking "still_runs"
for row in \
    "a live process|pid|100|100 S||yes" \
    "one live process of the group among zombies|pgid|200|200 Z,200 S,200 Z||yes" \
    "the session's zombies alone|sid|300|300 Z,300 Z|300|no" \
    "another id that starts with the same digits|pid|40|400 S,4 S,40Z S|40|no" \
    "no process at all|pgid|500||-500|no" \
    "ps fails, kill -0 finds the group|pgid|600|fails|-600|yes" \
    "ps fails, kill -0 finds the process|pid|700|fails|700|yes" \
    "ps fails, and only a group of the process's number lives|pid|800|fails|-800|no"; do
    IFS='|' read -r why field id states kill_finds wanted <<ROW
$row
ROW
    got=no
    # shellcheck disable=SC2016 # expanded by that shell
    ROOT=$root FIELD=$field STATES=$states KILL_FINDS=$kill_finds sh -c '
        ps() {
            [ "$*" = "-A -o $FIELD= -o stat=" ] || { echo "ps stand-in: asked for $*" >&2; return 9; }
            [ "$STATES" != fails ] || return 1
            [ -z "$STATES" ] || printf "%s\n" "$STATES" | tr , "\n"
        }
        kill() {
            [ "$1" = -0 ] || return 1
            shift
            [ "$1" != -- ] || shift
            [ "$1" = "$KILL_FINDS" ]
        }
        . "$ROOT/scripts/common.sh"
        still_runs "$FIELD" "$1"' still "$id" 2>"$scratch/out" && got=yes
    [ "$got" = "$wanted" ] || fail "$why: still_runs says $got, not $wanted"
done

test_done common.sh
