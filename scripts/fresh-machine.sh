#!/usr/bin/env bash
# The README's set-up, on a Debian 12 as it comes: each run unpacks a minimal Debian 12, made
# once with debootstrap and kept in build/fresh-machine/base.tar, clones the work tree's sources
# into it as the README says, and runs there, with chroot, what the README tells a reader to run:
#   root         the clone, then the two set-up commands, as root;
#   user         the README's packages for a user without root, then the same as that user;
#   transcripts  the packages each transcript section names, then its transcripts, with cram.
# Runs as root, on Linux. The runs go side by side; name some to run only those.
#   bash scripts/fresh-machine.sh [--readme PAGE] [root|user|transcripts]...
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/common.sh
. scripts/common.sh
umask 022

suite=bookworm
root_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
user_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
learner=learner
sources_section="## Get the sources, and what each part needs"
commands_section="## Build and test everything"
transcript_sections=("## Build one program by hand" "## Try it")
top=build/fresh-machine
base=$top/base.tar

fail() {
    echo "fresh-machine: $*" >&2
    exit 1
}
usage() { echo "usage: bash scripts/fresh-machine.sh [--readme PAGE] [root|user|transcripts]..."; }

page=README.md
runs=()
while [ "$#" -gt 0 ]; do
    case $1 in
    --readme)
        [ "$#" -ge 2 ] || { usage >&2; exit 2; }
        page=$2
        shift 2
        ;;
    root | user | transcripts)
        runs+=("$1")
        shift
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        usage >&2
        exit 2
        ;;
    esac
done
[ "${#runs[@]}" -gt 0 ] || runs=(root user transcripts)
[ -f "$page" ] || fail "no such page: $page"
[ "$(uname -s)" = Linux ] || fail "runs on Linux only"
[ "$(id -u)" -eq 0 ] || fail "runs as root: it makes and enters a Debian tree with debootstrap and chroot"
# Mount points are matched as text against /proc/self/mountinfo, which escapes blanks and the like.
[[ "$PWD" =~ ^[A-Za-z0-9/._+-]+$ ]] || fail "the work tree's path has characters this script does not handle: $PWD"

# --- The README's blocks ---------------------------------------------------------------------

# section PAGE TITLE: the section of the page under that heading, up to the next one.
section() {
    awk -v title="$2" '
        /^```/ { fenced = !fenced }
        !fenced && /^## / { if (on) exit; on = ($0 == title) }
        on' "$1"
}
# sh_blocks PAGE TITLE starts|is|holds TEXT: the ```sh blocks of that section whose first line
# starts with TEXT, which are TEXT exactly, or which hold a line that starts with TEXT; each
# followed by a NUL byte.
sh_blocks() {
    section "$1" "$2" | awk -v mode="$3" -v text="$4" '
        function emit() {
            if ((mode == "starts" && index(first, text) == 1) ||
                (mode == "is" && block == text "\n") ||
                (mode == "holds" && held))
                printf "%s%c", block, 0
        }
        inside && /^```[[:space:]]*$/ { emit(); inside = 0; next }
        inside {
            if (block == "") first = $0
            block = block $0 "\n"
            if (index($0, text) == 1) held = 1
            next
        }
        /^```sh[[:space:]]*$/ { inside = 1; block = ""; first = ""; held = 0 }'
}
# what_blocks MODE TEXT: those blocks, in words.
what_blocks() {
    case $1 in
    starts) echo "a \`\`\`sh block whose first line starts with \"$2\"" ;;
    is) echo "a \`\`\`sh block that holds exactly \"$2\"" ;;
    holds) echo "a \`\`\`sh block holding a line that starts with \"$2\"" ;;
    esac
}
# one_block PAGE TITLE MODE TEXT WHAT: the first such block; says which is missing otherwise.
one_block() {
    local blocks=()
    mapfile -d '' blocks < <(sh_blocks "$@")
    [ "${#blocks[@]}" -gt 0 ] || fail "$1 has no $5 in section \"$2\": $(what_blocks "$3" "$4")"
    printf '%s' "${blocks[0]}"
}

clone_block=$(one_block "$page" "$sources_section" starts "git clone REPOSITORY-ADDRESS person-samples" \
    "clone step")
run_programs_block=$(one_block "$page" "$commands_section" is "bash scripts/run-programs.sh" "first set-up command")
test_block=$(one_block "$page" "$commands_section" is "bash scripts/test.sh" "second set-up command")
mapfile -d '' package_blocks < <(sh_blocks "$page" "$sources_section" holds "apt-get update && apt-get install -y")
[ "${#package_blocks[@]}" -eq 1 ] ||
    fail "$page has ${#package_blocks[@]} package lists for users without root in section \"$sources_section\"," \
        "not one: $(what_blocks holds "apt-get update && apt-get install -y")"
packages_block=${package_blocks[0]}
served=/srv/person-samples.git
clone_block=${clone_block//REPOSITORY-ADDRESS/$served}

# What a transcript section says to install, as root: its first block's install lines without sudo.
section_installs=()
for title in "${transcript_sections[@]}"; do
    block=$(one_block "$page" "$title" holds "sudo apt-get install -y " "list of packages to install")
    section_installs+=("$(printf '%s\n' "$block" | sed -n 's/^sudo \(apt-get install -y .*\)/\1/p')")
    # Read whole before grep looks: grep -q stops at its first match, which would cut a writer short.
    text=$(section "$page" "$title")
    grep -q '^    \$ ' <<<"$text" || fail "$page has no transcript in section \"$title\""
done

# --- Trees, and their removal -----------------------------------------------------------------

# mounts_under FOLDER: the mount points at or under the folder, as this mount namespace sees them.
mounts_under() { awk -v folder="$1" '$5 == folder || index($5, folder "/") == 1 { print $5 }' /proc/self/mountinfo; }
# remove_tree FOLDER: removes it, unless something is mounted inside; never crosses into another
# file system either.
remove_tree() {
    local tree mounted
    [ -e "$1" ] || return 0
    tree=$(realpath "$1")
    mounted=$(mounts_under "$tree")
    if [ -n "$mounted" ]; then
        echo "fresh-machine: NOT removing $tree: something is mounted inside it:" >&2
        printf '  %s\n' "$mounted" >&2
        echo "fresh-machine: unmount it (umount -R), then remove $tree by hand" >&2
        return 1
    fi
    rm -rf --one-file-system "$tree"
}

# ensure_devices TREE: the device nodes the builds and the tests write to or read from; debootstrap
# makes them, and what is missing is made here, never the host's /dev bound in.
ensure_devices() {
    local node major_minor
    for node in null:1:3 zero:1:5 full:1:7 urandom:1:9; do
        major_minor=${node#*:}
        node=$1/dev/${node%%:*}
        [ -c "$node" ] && continue
        rm -f "$node"
        mknod -m 666 "$node" c "${major_minor%:*}" "${major_minor#*:}"
        echo "made $node"
    done
}

# in_tree TREE USER FOLDER SCRIPT [NAME=VALUE...]: SCRIPT run by sh -e in FOLDER inside the tree,
# as root or the learner, in the environment Debian gives that user's login plus the NAME=VALUEs,
# with no standard input. Its own mount and process namespaces end with it, /proc with them.
in_tree() {
    local tree=$1 user=$2 folder=$3 script=$4 home=/root path=$root_path as_user=()
    shift 4
    if [ "$user" != root ]; then
        home=/home/$user
        path=$user_path
        as_user=(/usr/bin/setpriv --reuid="$user" --regid="$user" --init-groups)
    fi
    unshare --mount --pid --fork --kill-child --mount-proc="$tree/proc" \
        chroot "$tree" "${as_user[@]}" /usr/bin/env -i HOME="$home" TERM=dumb PATH="$path" "$@" \
        /bin/sh -e -c "cd \"\$1\"
$script" sh "$folder" </dev/null 9>&-
}

# --- The base system --------------------------------------------------------------------------

ensure_tools debootstrap cram3
mkdir -p "$top"
exec 9>"$top/lock"
flock -n 9 || fail "another fresh-machine.sh is running on $top"

arch=$(dpkg --print-architecture)
# The mirror this machine's apt takes Debian 12 from, and its suites of Debian 12, as an installed
# Debian 12 has them.
# shellcheck disable=SC2016 # apt's own $(FIELD)s
mirrors=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' "Release: $suite" \
    "Architecture: $arch")
mirror=$(head -n 1 <<<"$mirrors")
[ -n "$mirror" ] || fail "apt's sources name no mirror of Debian 12 ($suite) for $arch"
# shellcheck disable=SC2016
base_sources=$(apt-get indextargets --format 'deb $(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' \
    "Architecture: $arch" | awk -v s="$suite" '$3 == s || $3 == s "-updates" || $3 == s "-security"' | sort -u)
debootstrap_command=(debootstrap --variant=minbase "--include=git,ca-certificates" "$suite")
recipe=$(printf '%s\n' "${debootstrap_command[*]} $mirror" "$base_sources")

started=$(date +%s)
if [ ! -f "$base" ] || [ "$(cat "$base.recipe" 2>/dev/null)" != "$recipe" ]; then
    echo "making the base system: ${debootstrap_command[*]} $mirror"
    tree=$top/base-tree
    remove_tree "$tree"
    rm -f "$base" "$base.recipe"
    # debootstrap mounts /proc and /sys in the tree; in a mount namespace of its own those mounts
    # end with it, even when it fails.
    if ! unshare --mount --fork "${debootstrap_command[@]}" "$tree" "$mirror" >"$top/base.log" 2>&1; then
        cat "$top/base.log" >&2
        fail "debootstrap failed; its log: $top/base.log"
    fi
    printf '%s\n' "$base_sources" >"$tree/etc/apt/sources.list"
    rm -f "$tree"/var/cache/apt/archives/*.deb
    ensure_devices "$tree"
    tar --numeric-owner -C "$tree" -cf "$base.partial" .
    mv "$base.partial" "$base"
    printf '%s\n' "$recipe" >"$base.recipe"
    remove_tree "$tree"
    echo "made $base in $(($(date +%s) - started)) s"
else
    echo "base system: $base (from $mirror)"
fi

# --- This invocation's folder: the sources, the trees, the logs ---------------------------------

work=$top/last
remove_tree "$work" || fail "cannot clear $work, left by an earlier run"
mkdir -p "$work/trees" "$work/logs"
work=$(realpath "$work")

echo "sources: the work tree's tracked files, as they are, in one commit at $served"
mkdir "$work/sources"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$work/sources"
git -C "$work/sources" init --quiet
git -C "$work/sources" add --all
git -C "$work/sources" -c user.name=fresh-machine -c user.email=fresh-machine@localhost commit --quiet \
    --message "sources as in the work tree"
git clone --quiet --bare "$work/sources" "$work/person-samples.git"
git --git-dir="$work/person-samples.git" remote remove origin

# --- The runs -----------------------------------------------------------------------------------

# step RUN WHAT COMMAND...: one step of a run, its output in the run's log; a line for each.
step() {
    local run=$1 what=$2 log=$work/logs/$1.log status=0 step_started
    shift 2
    step_started=$(date +%s)
    echo "[$run] $what"
    printf '\n=== %s\n' "$what" >>"$log"
    "$@" >>"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        printf '%s (exit status %s)\n' "$what" "$status" >"$work/logs/$run.failed"
        echo "[$run] FAILED, exit status $status: $what"
        return 1
    fi
    echo "[$run]   done in $(($(date +%s) - step_started)) s: $what"
}

# unpack RUN: a fresh tree for the run, from the base, with the host's resolver and the sources.
unpack() {
    local tree=$work/trees/$1
    mkdir "$tree"
    tar --numeric-owner -xpf "$base" -C "$tree"
    ensure_devices "$tree"
    rm -f "$tree/etc/resolv.conf"
    cp -L /etc/resolv.conf "$tree/etc/resolv.conf"
    cp -a "$work/person-samples.git" "$tree$served"
}

# clone RUN USER HOME: the README's clone step; the folder it leaves the shell in is noted for the
# commands that follow.
clone() {
    in_tree "$work/trees/$1" "$2" "$3" "$clone_block
pwd >&3" 3>"$work/logs/$1.folder"
}
folder_of() { cat "$work/logs/$1.folder"; }

# every_test_ran OUTPUT: the test command's output names no test skipped or not run, by CTest,
# GoogleTest or the end-to-end scripts, and its summary line is the native tests' full pass (a
# fresh machine has no Windows tools: those are skipped as a whole, and the line says so).
every_test_ran() {
    local unrun summary
    unrun=$(grep -E 'Skipped|Not Run|SKIPPED' "$1" || true)
    if [ -n "$unrun" ]; then
        echo "fresh-machine: tests skipped or not run:"
        printf '  %s\n' "$unrun"
        return 1
    fi
    summary=$(tail -n 1 "$1")
    [[ $summary == "Native tests: passed. Windows tests: "* ]] && return 0
    echo "fresh-machine: the test command's last line is not the native tests' full pass: $summary"
    return 1
}
# every_test_ran is first shown outputs it must refuse, and one it must let pass.
check_every_test_ran() {
    local fixture=$top/every-test-ran.fixture passed="Native tests: passed. Windows tests: skipped, they need Wine."
    local refused=(
        "12/33 Test #12: Program.person_class ...........***Skipped   0.05 sec"
        "SKIPPED program-ran: strace is not on PATH"
        "[  SKIPPED ] PersonClass.Prints"
        " 3/33 Test  #3: Unit.person_class .............***Not Run   0.00 sec"
    ) case
    for case in "${refused[@]}"; do
        printf '%s\n\n%s\n' "$case" "$passed" >"$fixture"
        ! every_test_ran "$fixture" >/dev/null || fail "the check that every test ran lets this pass: $case"
    done
    printf '100%% tests passed\n\nNative tests: passed, 3 skipped: Program.person_class.\n' >"$fixture"
    ! every_test_ran "$fixture" >/dev/null || fail "the check that every test ran lets a summary of skipped tests pass"
    printf '100%% tests passed, 0 tests failed out of 33\n\n%s\n' "$passed" >"$fixture"
    every_test_ran "$fixture" >/dev/null || fail "the check that every test ran refuses a full pass"
    rm -f "$fixture"
}

# run_tests RUN USER: the README's test command, which must run every test.
run_tests() {
    local output=$work/logs/$1.tests status=0
    in_tree "$work/trees/$1" "$2" "$(folder_of "$1")" "$test_block" >"$output" 2>&1 || status=$?
    cat "$output"
    [ "$status" -eq 0 ] || return "$status"
    every_test_ran "$output"
}

# A run stops at its first failed step.
setup_commands() {  # RUN USER
    step "$1" "bash scripts/run-programs.sh, as $2" \
        in_tree "$work/trees/$1" "$2" "$(folder_of "$1")" "$run_programs_block" || return 1
    step "$1" "bash scripts/test.sh, as $2, running every test" run_tests "$1" "$2"
}

run_root() {
    step root "clone, as root: $(head -n 1 <<<"$clone_block")" clone root root /root || return 1
    setup_commands root root
}

run_user() {
    local tree=$work/trees/user
    step user "packages for a user without root, as root: $(grep '^apt-get update && ' <<<"$packages_block")" \
        in_tree "$tree" root /root "$packages_block" DEBIAN_FRONTEND=noninteractive || return 1
    step user "useradd -m $learner" in_tree "$tree" root /root "useradd -m $learner" || return 1
    # git refuses to read a repository that another user owns: the learner's copy is the learner's.
    step user "chown -R $learner: $served" in_tree "$tree" root /root "chown -R $learner: $served" || return 1
    step user "clone, as $learner: $(head -n 1 <<<"$clone_block")" clone user "$learner" "/home/$learner" ||
        return 1
    setup_commands user "$learner"
}

# cram's shell for the transcripts: cram sends the commands on standard input (it starts the
# shell with "-" as its last argument), and they run in the clone, inside the tree, in C.UTF-8.
write_transcript_shell() {
    cat >"$work/transcript-shell" <<SHELL
#!/bin/sh
exec unshare --mount --pid --fork --kill-child --mount-proc='$work/trees/transcripts/proc' \\
    chroot '$work/trees/transcripts' /usr/bin/env -i HOME=/root PATH='$root_path' \\
    LANG=C.UTF-8 LC_ALL=C.UTF-8 /bin/sh -c 'cd "\$1" && exec /bin/sh' transcript '$(folder_of transcripts)'
SHELL
    chmod +x "$work/transcript-shell"
}
# transcripts INDEX: the section's transcripts, on their own, run by cram through that shell.
transcripts() {
    local file
    file=$work/logs/transcripts-$1.md
    section "$page" "${transcript_sections[$1]}" >"$file"
    cram3 --indent=4 --shell="$work/transcript-shell" "$file"
}

run_transcripts() {
    local index title
    step transcripts "clone, as root: $(head -n 1 <<<"$clone_block")" clone transcripts root /root || return 1
    write_transcript_shell
    for index in "${!transcript_sections[@]}"; do
        title=${transcript_sections[$index]#\#\# }
        step transcripts "packages for \"$title\", as root: apt-get update; ${section_installs[$index]}" \
            in_tree "$work/trees/transcripts" root /root "apt-get update
${section_installs[$index]}" DEBIAN_FRONTEND=noninteractive || return 1
        step transcripts "transcripts of \"$title\", with cram3 --indent=4" transcripts "$index" || return 1
    done
}

# run RUN: the whole run in a tree of its own, removed afterwards unless something is still
# mounted in it.
run() {
    local status=0 run_started
    run_started=$(date +%s)
    if step "$1" "unpack $base into a fresh tree" unpack "$1"; then
        "run_$1" || status=1
    else
        status=1
    fi
    echo "[$1] removing its tree"
    echo "$(($(date +%s) - run_started))" >"$work/logs/$1.took"
    if ! remove_tree "$work/trees/$1" 2>>"$work/logs/$1.log"; then
        tail -n 3 "$work/logs/$1.log" >&2
        [ -f "$work/logs/$1.failed" ] || echo "removing the tree: something is still mounted in it" >"$work/logs/$1.failed"
        return 1
    fi
    return "$status"
}

check_every_test_ran
declare -A pids
stop_runs() {
    local run_name
    [ "${#pids[@]}" -eq 0 ] || echo "fresh-machine: stopping the runs still going: ${!pids[*]}" >&2
    for run_name in "${!pids[@]}"; do
        kill -- -"${pids[$run_name]}" 2>/dev/null || true
    done
    wait
    for run_name in "${!pids[@]}"; do
        remove_tree "$work/trees/$run_name" || true
    done
}
trap stop_runs EXIT
# Job control: each run is a process group of its own, so that an interrupted gate stops it whole.
set -m
for run_name in "${runs[@]}"; do
    run "$run_name" </dev/null &
    pids[$run_name]=$!
done
set +m

failed=()
for run_name in "${runs[@]}"; do
    status=0
    wait "${pids[$run_name]}" || status=$?
    unset "pids[$run_name]"
    took=$(cat "$work/logs/$run_name.took" 2>/dev/null || echo "?")
    if [ "$status" -eq 0 ]; then
        echo "run $run_name: passed in $took s"
    else
        failed+=("$run_name")
        echo "run $run_name: FAILED after $took s, at: $(cat "$work/logs/$run_name.failed" 2>/dev/null || echo "unknown")"
    fi
done
trap - EXIT

for run_name in "${failed[@]}"; do
    echo "=== log of run $run_name ($work/logs/$run_name.log)" >&2
    cat "$work/logs/$run_name.log" >&2
    echo "=== run $run_name FAILED at: $(cat "$work/logs/$run_name.failed" 2>/dev/null || echo "unknown")" >&2
done
echo "fresh-machine: $(($(date +%s) - started)) s in all"
[ "${#failed[@]}" -eq 0 ] || fail "failed: ${failed[*]}"
echo "fresh-machine: the README's commands work on a Debian 12 as it comes: ${runs[*]}"
