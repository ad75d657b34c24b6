#!/usr/bin/env bash
# The README's commands, run as it says in chroots of Debian 12 and 13 as they come, side by side:
#   root         the clone, then the two set-up commands, as root (every test must run);
#   user         the README's packages for a user without root, then the same as that user;
#   transcripts  the packages each transcript section names, then its transcripts, with cram;
#                with --known-bad, PAGE's differing sections first, which must fail.
# Bases are made once with mmdebstrap, kept in ${TMPDIR:-/tmp}/person-samples-fresh-machine-bases.
#   bash .ci/fresh-machine.sh [--readme PAGE] [--known-bad PAGE] [--debian 12|13]... [root|user|transcripts]...
set -euo pipefail
unset CDPATH
cd -- "$(dirname -- "$0")/.."
# shellcheck source=scripts/common.sh
. scripts/common.sh
# shellcheck source=.ci/copy-sources.sh
. .ci/copy-sources.sh
# shellcheck source=.ci/fresh-bases.bash
. .ci/fresh-bases.bash
# shellcheck source=.ci/fresh-runs.bash
. .ci/fresh-runs.bash
umask 022

# The releases tried, and their code names.
declare -A codename=([12]=bookworm [13]=trixie)
root_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
user_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
learner=learner
# Clone folders named as learners' are (~/<desktop>/<practice> in Japanese; a space, an accent).
learner_clones_in=/home/$learner/$'\xe3\x83\x87\xe3\x82\xb9\xe3\x82\xaf\xe3\x83\x88\xe3\x83\x83\xe3\x83\x97/\xe7\xb7\xb4\xe7\xbf\x92'
root_clones_in=/root/$'my code/caf\xc3\xa9'
sources_section="## Get the sources, and what each part needs"
commands_section="## Build and test everything"
transcript_sections=("## Build one program by hand" "## Try it")
top=build/fresh-machine
top_folder=$(realpath -m "$top")
# In the temporary folder, out of the clone, so that each fresh clone CI makes finds them made.
bases_name=person-samples-fresh-machine-bases

fail() {
    echo "fresh-machine: $*" >&2
    exit 1
}
usage() {
    echo "usage: bash .ci/fresh-machine.sh [--readme PAGE] [--known-bad PAGE] [--debian 12|13]..." \
        "[root|user|transcripts]..."
}

page=README.md
known_bad_page=""
releases=()
runs=()
while [ "$#" -gt 0 ]; do
    case $1 in
    --readme)
        [ "$#" -ge 2 ] || { usage >&2; exit 2; }
        page=$2
        shift 2
        ;;
    --known-bad)
        [ "$#" -ge 2 ] || { usage >&2; exit 2; }
        known_bad_page=$2
        shift 2
        ;;
    --debian)
        if [ "$#" -lt 2 ] || [ -z "${codename[$2]:-}" ]; then
            usage >&2
            exit 2
        fi
        releases+=("$2")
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
[ "${#releases[@]}" -gt 0 ] || releases=(12 13)
[ "${#runs[@]}" -gt 0 ] || runs=(root user transcripts)
[ -f "$page" ] || fail "no such page: $page"
[ -z "$known_bad_page" ] || [ -f "$known_bad_page" ] || fail "no such page: $known_bad_page"
[ -z "$known_bad_page" ] || [[ " ${runs[*]} " == *" transcripts "* ]] ||
    fail "--known-bad needs a transcripts run, where its transcripts are run"
[ "$(uname -s)" = Linux ] || fail "runs on Linux only"
[ "$(id -u)" -eq 0 ] || fail "runs as root: it makes and enters a Debian tree with mmdebstrap and chroot"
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
# sh_blocks PAGE TITLE starts|is|holds TEXT: the section's ```sh blocks so matched, NUL-ended.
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

# installs_of PAGE TITLE: the install lines of the section's first block that has one, without sudo.
installs_of() {
    one_block "$1" "$2" holds "sudo apt-get install -y " "list of packages to install" |
        sed -n 's/^sudo \(apt-get install -y .*\)/\1/p'
}
section_installs=()
in_sections=0
for title in "${transcript_sections[@]}"; do
    section_installs+=("$(installs_of "$page" "$title")")
    # Read whole first: grep -q stops at its first match, which would cut a writer short.
    text=$(section "$page" "$title")
    grep -q '^    \$ ' <<<"$text" || fail "$page has no transcript in section \"$title\""
    in_sections=$((in_sections + $(grep -c '^    \$ ' <<<"$text")))
done
# These runs stand for the readme's transcripts gate, which CI leaves out: they run every one.
elsewhere=$(($(grep -c '^    \$ ' "$page" || true) - in_sections))
if [ "$elsewhere" -ne 0 ]; then
    run_sections=$(printf '"%s", ' "${transcript_sections[@]#\#\# }")
    fail "$page has $elsewhere transcript commands outside the sections its runs run (${run_sections%, }):" \
        "move them into one, or run their section too"
fi

# The known-bad page installs none but the README's packages: installing those after makes its tree.
declare -A known_bad_installs=()
if [ -n "$known_bad_page" ]; then
    for index in "${!transcript_sections[@]}"; do
        title=${transcript_sections[$index]}
        [ "$(section "$known_bad_page" "$title")" != "$(section "$page" "$title")" ] || continue
        installs=$(installs_of "$known_bad_page" "$title")
        extra=$(comm -23 <(tr -s ' ' '\n' <<<"$installs" | sort -u) \
            <(tr -s ' ' '\n' <<<"${section_installs[$index]}" | sort -u))
        [ -z "$extra" ] || fail "$known_bad_page installs, in section \"$title\", what $page does not: ${extra//$'\n'/ }"
        known_bad_installs[$index]=$installs
    done
    [ "${#known_bad_installs[@]}" -gt 0 ] ||
        fail "$known_bad_page has the transcript sections of $page: there is nothing in it to refuse"
fi

# --- Trees, and their removal -----------------------------------------------------------------

# mounts_under FOLDER: the mount points at or under the folder, as this mount namespace sees them.
mounts_under() { awk -v folder="$1" '$5 == folder || index($5, folder "/") == 1 { print $5 }' /proc/self/mountinfo; }
# remove_tree FOLDER: a tree of the top folder removed, never through a link, a mount or out of it.
remove_tree() {
    local tree mounted
    [ -e "$1" ] || [ -L "$1" ] || return 0
    if [ -L "$1" ]; then
        echo "fresh-machine: NOT removing $1: it is a symbolic link (to $(readlink -- "$1")), not a tree of this script's; remove the link by hand" >&2
        return 1
    fi
    tree=$(realpath -e -- "$1")
    if [[ $tree != "$top_folder"/* ]]; then
        echo "fresh-machine: NOT removing $1: it is $tree, out of $top_folder, where this script's trees are; remove it by hand if it is yours" >&2
        return 1
    fi
    mounted=$(mounts_under "$tree")
    if [ -n "$mounted" ]; then
        echo "fresh-machine: NOT removing $tree: something is mounted inside it:" >&2
        printf '  %s\n' "$mounted" >&2
        echo "fresh-machine: unmount it (umount -R), then remove $tree by hand" >&2
        return 1
    fi
    rm -rf --one-file-system -- "$tree"
}
# refuses WHAT TEXT COMMAND...: the command must fail, saying TEXT; the script fails otherwise.
refuses() {
    local what=$1 text=$2 said status=0
    shift 2
    said=$("$@" 2>&1) || status=$?
    [ "$status" -ne 0 ] || fail "the check of $what let it pass: ${said:-it said nothing}"
    [[ $said == *"$text"* ]] || fail "the check of $what refused it, but not saying \"$text\": $said"
    echo "refused, as it must: $what"
}
# check_remove_tree: shown links out of the top folder, and a tmpfs in a mount namespace of its own.
check_remove_tree() {
    local folder=$top_folder/mount-check outside=$top_folder-outside-check status=0
    remove_tree "$folder"
    rm -rf --one-file-system -- "$outside"
    mkdir -p "$folder/mounted" "$outside/tree"
    echo "not to be removed" >"$outside/tree/kept"
    ln -s "$outside/tree" "$folder/link"
    ln -s "$outside" "$folder/through"
    refuses "removing a link where a tree should be" "it is a symbolic link" remove_tree "$folder/link"
    refuses "removing a tree through a link out of $top_folder" "out of $top_folder" remove_tree "$folder/through/tree"
    [ -f "$outside/tree/kept" ] || fail "remove_tree removed what a link led to"
    [ -L "$folder/link" ] || fail "remove_tree removed a link it refused"
    rm -rf --one-file-system -- "$outside"
    export -f mounts_under remove_tree
    # shellcheck disable=SC2016 # the inner shell's own $1 and $(...)
    top_folder=$top_folder unshare --mount --propagation private bash -c '
        set -eu
        mount -t tmpfs -o size=1m fresh-machine-check "$1/mounted"
        echo "not to be removed" >"$1/mounted/kept"
        seen=$(mounts_under "$1")
        [ "$seen" = "$1/mounted" ] || { echo "mounts_under $1 names \"$seen\", not $1/mounted"; exit 1; }
        seen=$(mounts_under "$1/mounted")
        [ "$seen" = "$1/mounted" ] || { echo "mounts_under $1/mounted names \"$seen\", not itself"; exit 1; }
        seen=$(mounts_under "$1/mounte")
        [ -z "$seen" ] || { echo "mounts_under $1/mounte names \"$seen\": a folder is not a prefix"; exit 1; }
        if remove_tree "$1" 2>/dev/null || [ ! -f "$1/mounted/kept" ]; then
            echo "remove_tree removed $1, with $1/mounted mounted inside it"
            exit 1
        fi' check "$folder" || status=$?
    [ -z "$(mounts_under "$folder")" ] || fail "the check's tmpfs is still mounted in $folder"
    [ "$status" -eq 0 ] || fail "the tree-removal guard does not see a mount in a tree (exit status $status)"
    remove_tree "$folder"
    echo "refused, as it must: removing a tree with a tmpfs mounted inside it"
}

# ensure_devices TREE: the nodes the tests use, made in the tree: the host's /dev is never bound in.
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

# A hung step fails after this many seconds, not at CI's limit: by SIGKILL, which unshare and the
# first process of a namespace cannot ignore.
step_limit=1200

# in_tree TREE USER FOLDER SCRIPT [NAME=VALUE...]: sh -e SCRIPT in the tree, as that user logs in,
# in namespaces that end with it.
in_tree() {
    local tree=$1 user=$2 folder=$3 script=$4 home=/root path=$root_path as_user=()
    shift 4
    if [ "$user" != root ]; then
        home=/home/$user
        path=$user_path
        as_user=(/usr/bin/setpriv --reuid="$user" --regid="$user" --init-groups)
    fi
    timeout --foreground --signal=KILL "$step_limit" unshare --mount --pid --fork --kill-child --mount-proc="$tree/proc" \
        chroot "$tree" "${as_user[@]}" /usr/bin/env -i HOME="$home" TERM=dumb PATH="$path" "$@" \
        /bin/sh -e -c "cd \"\$1\"
$script" sh "$folder" </dev/null 9>&-
}

# --- Jobs, and their stopping -------------------------------------------------------------------

# Each base and each run is a job in a group of its own, so that stopping it stops all it started.
declare -A job_pids=()
start_job() {  # NAME COMMAND...
    local name=$1
    shift
    set -m
    "$@" </dev/null &
    job_pids[$name]=$!
    set +m
}
# wait_job NAME: the job's exit status.
wait_job() {
    local status=0
    wait "${job_pids[$1]}" || status=$?
    unset "job_pids[$1]"
    return "$status"
}
# processes_in FOLDER: the processes whose root is the folder or in it: those of its chroots.
processes_in() {
    [ -n "$1" ] || return 0
    find /proc -mindepth 2 -maxdepth 2 -name root \( -lname "$1" -o -lname "$1/*" \) -printf '%h\n' 2>/dev/null |
        sed 's|^/proc/||' || true
}
# stop_jobs: every job and every process in its trees killed; those left after 10 s named.
stop_jobs() {
    local name pid left
    # The shell's "Killed ..." for each job is no news.
    exec 3>&2 2>/dev/null
    for name in "${!job_pids[@]}"; do
        kill -KILL -- -"${job_pids[$name]}" || true
    done
    for _ in $(seq 100); do
        left=$(processes_in "$top_folder")
        [ -n "$left" ] || break
        for pid in $left; do kill -KILL "$pid" 2>/dev/null || true; done
        sleep 0.1
    done
    for name in "${!job_pids[@]}"; do
        wait "${job_pids[$name]}" || true
    done
    exec 2>&3 3>&-
    job_pids=()
    [ -z "$left" ] || echo "fresh-machine: processes still running in $top_folder after 10 s: ${left//$'\n'/ }" >&2
}
# remove_trees: the runs' trees; what cannot be removed is named.
remove_trees() {
    local tree
    for tree in "${work:-/nonexistent}"/trees/*; do
        [ ! -e "$tree" ] || remove_tree "$tree" || true
    done
}
# interrupted SIGNAL: all stopped, then ended by the signal; the trees' removal left to the next start.
interrupted() {
    trap '' INT TERM
    echo "fresh-machine: stopped by SIG$1: nothing was checked to the end" >&2
    stop_jobs
    echo "fresh-machine: its trees, in $top, are removed by its next start" >&2
    trap - EXIT "$1"
    kill -s "$1" "$$"
}
trap 'interrupted INT' INT
trap 'interrupted TERM' TERM

# --- The base systems -------------------------------------------------------------------------

ensure_tools mmdebstrap cram3
mkdir -p "$top"
exec 9>"$top/lock"
flock -n 9 || fail "another fresh-machine.sh is running on $top"
trap 'stop_jobs; remove_trees' EXIT
check_remove_tree

arch=$(dpkg --print-architecture)
# This machine's mirror and suites (release, updates, security), renamed for the release made.
# shellcheck source=/dev/null
host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$host_suite" ] || fail "runs on Debian: /etc/os-release names no release (VERSION_CODENAME)"
# shellcheck disable=SC2016 # apt's own $(FIELD)s
targets=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' \
    "Architecture: $arch")
host_sources=$(awk -v s="$host_suite" '$2 == s || $2 == s "-updates" || $2 == s "-security"' <<<"$targets" | sort -u)
mirror=$(awk -v s="$host_suite" '$2 == s { print $1; exit }' <<<"$host_sources")
[ -n "$mirror" ] || fail "apt's sources name no mirror of this machine's Debian ($host_suite) for $arch:" \
    "run apt-get update, or name one in /etc/apt/sources.list"
# sources_of SUITE: the lines of sources.list for that release.
sources_of() {
    awk -v host="$host_suite" -v suite="$1" '{ sub("^" host, suite, $2); print "deb " $1 " " $2 " " $3 }' \
        <<<"$host_sources"
}
base_command() { echo "mmdebstrap --variant=minbase --include=git,ca-certificates $1"; }
base_of() { echo "$bases/base-${codename[$1]}.tar"; }
# recipe_of RELEASE: what its base system is made from; a base made from another is made again.
recipe_of() { printf '%s\n' "$(base_command "${codename[$1]}")" "$(sources_of "${codename[$1]}")"; }

# make_base RELEASE: the release's base system, a tarball mmdebstrap writes, with its sources.
make_base() {
    local suite=${codename[$1]} base started sources=()
    local log=$top/base-$suite.log
    base=$(base_of "$1")
    started=$(date +%s)
    mapfile -t sources < <(sources_of "$suite")
    echo "making the base system of Debian $1: $(base_command "$suite")"
    # The recipe goes first and comes back last: a base is used only with the recipe it was made from.
    rm -f "$base.recipe" "$base" "$base.partial"
    # Its own namespaces, so that its mounts and processes end with it, even when it fails.
    # shellcheck disable=SC2046 # the command's words
    if ! unshare --mount --pid --fork --kill-child --mount-proc $(base_command "$suite") - "${sources[@]}" \
        >"$base.partial" {bases_fd}<&- 2>"$log"; then
        rm -f "$base.partial"
        cat "$log" >&2
        echo "fresh-machine: mmdebstrap of Debian $1 failed; its log: $log" >&2
        return 1
    fi
    mv "$base.partial" "$base"
    recipe_of "$1" >"$base.recipe.partial"
    mv "$base.recipe.partial" "$base.recipe"
    echo "made $(shown "$base") in $(($(date +%s) - started)) s"
}

check_bases_folder
check_runs
open_bases "${TMPDIR:-/tmp}" || exit 1
# Two runs side by side (of two clones) check, make or replace the bases one after the other.
exec 8>"$bases/lock"
if ! flock -n 8; then
    echo "waiting for another fresh-machine.sh's base systems, in $bases_shown (at most 900 s)"
    flock -w 900 8 || fail "another fresh-machine.sh has held $bases_shown/lock for 900 s; is it stuck?"
fi
started=$(date +%s)
made=()
for release in "${releases[@]}"; do
    base=$(base_of "$release")
    recipe=$(kept_recipe "$release") || exit 1
    if [ -f "$base" ] && [ "$recipe" = "$(recipe_of "$release")" ]; then
        echo "base system of Debian $release: $(shown "$base"), kept, its recipe unchanged (from $mirror)"
    else
        start_job "base-$release" make_base "$release"
        made+=("$release")
    fi
done
for release in "${made[@]}"; do
    wait_job "base-$release" || fail "cannot make the base system of Debian $release"
done
# Opened under the lock and unpacked as opened: a base replaced after the lock changes nothing here.
declare -A base_fd=()
for release in "${releases[@]}"; do
    open_kept "base_fd[$release]" "$(base_of "$release")" || exit 1
done
exec 8>&- {bases_fd}<&-

# --- This invocation's folder: the sources, the trees, the logs ---------------------------------

work=$top/last
# A job, as removing an earlier run's trees may take a while that an interrupt must not wait for.
start_job clear remove_tree "$work"
wait_job clear || fail "cannot clear $work, left by an earlier run"
mkdir -p "$work/trees" "$work/logs"
work=$(realpath "$work")

echo "sources: the work tree's tracked files, as they are, in one commit at $served"
committed_sources "$work/sources" fresh-machine
git clone --quiet --bare "$work/sources" "$work/person-samples.git"
git --git-dir="$work/person-samples.git" remote remove origin

# --- The runs -----------------------------------------------------------------------------------

# unpack RUN BASE: a fresh tree for the run, with the host's resolver and the sources.
unpack() {
    local tree=$work/trees/$1
    mkdir "$tree"
    tar --numeric-owner -xpf "$2" -C "$tree"
    ensure_devices "$tree"
    rm -f "$tree/etc/resolv.conf"
    cp -L /etc/resolv.conf "$tree/etc/resolv.conf"
    cp -a "$work/person-samples.git" "$tree$served"
}

# clone RUN USER FOLDER: the README's clone step there; the folder it ends in is noted for the rest.
clone() {
    # shellcheck disable=SC2016 # the tree's shell's own $FOLDER
    in_tree "$work/trees/$1" "$2" / 'mkdir -p -- "$FOLDER"' FOLDER="$3" || return 1
    in_tree "$work/trees/$1" "$2" "$3" "$clone_block
pwd >&3" 3>"$work/logs/$1.folder"
}
folder_of() { cat "$work/logs/$1.folder"; }

# every_test_ran OUTPUT: no test skipped or not run, and the native tests' full pass last (no Wine).
every_test_ran() {
    local unrun summary
    unrun=$(grep -E 'Skipped|Not Run|SKIPPED' "$1" || true)
    if [ -n "$unrun" ]; then
        echo "fresh-machine: tests skipped or not run:"
        printf '  %s\n' "${unrun//$'\n'/$'\n'  }"
        return 1
    fi
    summary=$(tail -n 1 "$1")
    [[ $summary == "Native tests: passed. Windows tests: "* ]] && return 0
    echo "fresh-machine: the test command's last line is not the native tests' full pass: $summary"
    return 1
}
# test_output [LINE]: a full pass of 33 tests, or with LINE as the twelfth.
test_output() {
    local n
    for n in $(seq 33); do
        if [ "$n" -eq 12 ] && [ -n "${1:-}" ]; then
            echo "$1"
        else
            printf '%2d/33 Test #%d: Case.Number%d ..........   Passed    0.02 sec\n' "$n" "$n" "$n"
        fi
    done
    printf '\n100%% tests passed, 0 tests failed out of 33\n\n'
    echo "Native tests: passed. Windows tests: skipped, they need Wine."
}
# every_test_ran first shown a test of many not run, a summary short of a full pass, and a full pass.
check_every_test_ran() {
    local fixture=$top/every-test-ran.fixture case
    local refused=(
        "12/33 Test #12: Program.person_class ...........***Skipped   0.05 sec"
        "SKIPPED program-ran: strace is not on PATH"
        "[  SKIPPED ] PersonClass.Prints"
        "12/33 Test #12: Unit.person_class .............***Not Run   0.00 sec"
    )
    for case in "${refused[@]}"; do
        test_output "$case" >"$fixture"
        ! every_test_ran "$fixture" >/dev/null || fail "the check that every test ran lets this pass: $case"
    done
    { test_output; echo "Native tests: passed, 1 skipped: Program.person_class."; } >"$fixture"
    ! every_test_ran "$fixture" >/dev/null || fail "the check that every test ran lets a summary of skipped tests pass"
    test_output >"$fixture"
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

# The runs, each given its name (RELEASE-root, ...).
run_root() {
    step "$1" "clone, as root, in $root_clones_in: $(head -n 1 <<<"$clone_block")" clone "$1" root "$root_clones_in" ||
        return 1
    if [ "${1%%-*}" = "${releases[0]}" ]; then
        step "$1" "the step limit, made 2 s, in the tree and in its shell for cram" check_step_limit "$1" || return 1
        step "$1" "a test command that skips one test of 33, run in the tree" check_run_tests "$1" || return 1
    fi
    setup_commands "$1" root
}

# A stand-in for a step: SCRIPT run in the RUN's tree by in_tree, or by its shell for cram.
in_tree_as_step() { in_tree "$work/trees/$1" root / "$2"; }
in_transcript_shell() { write_transcript_shell "$1" && "$work/$1.transcript-shell" - <<<"$2"; }
# check_step_limit RUN: at a 2 s limit a 1 s step passes; 2.5 s and 60 s ones die, children too.
check_step_limit() {
    local step_limit=2 runner status left began
    for runner in in_tree_as_step in_transcript_shell; do
        status=0
        "$runner" "$1" "sleep 1" || status=$?
        [ "$status" -eq 0 ] || { echo "$runner: a step of 1 s ended with exit status $status"; return 1; }
        "$runner" "$1" "sleep 2.5" || status=$?
        [ "$status" -eq 137 ] || { echo "$runner: a step of 2.5 s ended with exit status $status, not 137"; return 1; }
        status=0
        began=$(date +%s)
        "$runner" "$1" "sleep 60 & sleep 60" || status=$?
        [ "$status" -eq 137 ] || { echo "$runner: a step of 60 s ended with exit status $status, not 137"; return 1; }
        [ "$(($(date +%s) - began))" -le 4 ] ||
            { echo "$runner: a step of 60 s was ended $(($(date +%s) - began)) s after its start, not at 2"; return 1; }
        for _ in $(seq 50); do
            left=$(processes_in "$work/trees/$1")
            [ -n "$left" ] || break
            sleep 0.1
        done
        [ -z "$left" ] || { echo "$runner: what a stopped step started still runs: ${left//$'\n'/ }"; return 1; }
        echo "$runner: a step of 1 s ran; of 2.5 s, and one that starts another, were stopped, all they started with them"
    done
    # Its shell has this check's limit of 2 s: none is left for a later step.
    rm -f -- "$work/$1.transcript-shell"
}
# check_run_tests RUN: run_tests, in the tree, refuses one test skipped of 33 and passes all 33 run.
check_run_tests() {
    local tree=$work/trees/$1 test_block="cat /tmp/test-output"
    test_output "12/33 Test #12: Program.person_class ...........***Skipped   0.05 sec" >"$tree/tmp/test-output"
    if run_tests "$1" root >/dev/null; then
        echo "run_tests let a test command pass that skipped a test"
        return 1
    fi
    test_output >"$tree/tmp/test-output"
    run_tests "$1" root >/dev/null || { echo "run_tests refused a test command that ran every test"; return 1; }
    rm "$tree/tmp/test-output"
    echo "run_tests refused a test command that skipped one test of 33, and passed one that ran them all"
}

run_user() {
    local tree=$work/trees/$1
    step "$1" "packages for a user without root, as root: $(grep '^apt-get update && ' <<<"$packages_block")" \
        in_tree "$tree" root /root "$packages_block" DEBIAN_FRONTEND=noninteractive || return 1
    step "$1" "useradd -m $learner" in_tree "$tree" root /root "useradd -m $learner" || return 1
    # git refuses to read a repository that another user owns: the learner's copy is the learner's.
    step "$1" "chown -R $learner: $served" in_tree "$tree" root /root "chown -R $learner: $served" || return 1
    step "$1" "clone, as $learner, in $learner_clones_in: $(head -n 1 <<<"$clone_block")" \
        clone "$1" "$learner" "$learner_clones_in" ||
        return 1
    setup_commands "$1" "$learner"
}

# quoted TEXT: the text as one word of sh, whatever bytes it holds.
quoted() {
    local quote="'\\''"
    printf "'%s'" "${1//\'/$quote}"
}
# RUN's shell for cram, which sends the commands on standard input: in the tree's clone, in C.UTF-8.
write_transcript_shell() {
    cat >"$work/$1.transcript-shell" <<SHELL
#!/bin/sh
exec timeout --foreground --signal=KILL $step_limit unshare --mount --pid --fork --kill-child --mount-proc=$(quoted "$work/trees/$1/proc") \\
    chroot $(quoted "$work/trees/$1") /usr/bin/env -i HOME=/root PATH=$(quoted "$root_path") \\
    LANG=C.UTF-8 LC_ALL=C.UTF-8 /bin/sh -c 'cd "\$1" && exec /bin/sh' transcript $(quoted "$(folder_of "$1")")
SHELL
    chmod +x "$work/$1.transcript-shell"
}
# transcripts RUN INDEX [PAGE]: the section's transcripts, from the README or PAGE, run by cram.
transcripts() {
    local file from=${3:-$page}
    file=$work/logs/$1-$2${3:+-known-bad}.md
    section "$from" "${transcript_sections[$2]}" >"$file"
    cram3 --indent=4 --shell="$work/$1.transcript-shell" "$file"
}

# known_bad_transcripts RUN INDEX: the known-bad page's transcripts must fail as transcripts do (1).
known_bad_transcripts() {
    local run=$1 clone status=0 what began
    local log=$work/logs/$1-$2-known-bad.log
    what="transcripts of \"${transcript_sections[$2]#\#\# }\" of $known_bad_page"
    clone=$work/trees/$1$(folder_of "$1")
    echo "[$run] $what, which must fail"
    began=$(date +%s)
    cp -a "$clone" "$clone.kept"
    transcripts "$1" "$2" "$known_bad_page" >"$log" 2>&1 || status=$?
    rm -rf --one-file-system "$clone"
    mv "$clone.kept" "$clone"
    if [ "$status" -ne 1 ]; then
        cat "$log" >>"$work/logs/$run.log"
        printf '%s: exit status %s, not 1\n' "$what" "$status" >"$work/logs/$run.failed"
        echo "[$run] FAILED: $what: exit status $status, where they must fail (1)"
        return 1
    fi
    echo "$what" >"$work/logs/$run.refused"
    echo "[$run] refused, as it must, in $(($(date +%s) - began)) s: $what; they printed:"
    sed "s/^/[$run]   | /" "$log"
}

run_transcripts() {
    local index title
    step "$1" "clone, as root, in /root: $(head -n 1 <<<"$clone_block")" clone "$1" root /root || return 1
    write_transcript_shell "$1"
    for index in "${!transcript_sections[@]}"; do
        title=${transcript_sections[$index]#\#\# }
        if [ "${1%%-*}" = "${releases[0]}" ] && [ -n "${known_bad_installs[$index]+set}" ]; then
            step "$1" "packages for \"$title\" as $known_bad_page has them, as root: apt-get update; ${known_bad_installs[$index]}" \
                in_tree "$work/trees/$1" root /root "apt-get update
${known_bad_installs[$index]}" DEBIAN_FRONTEND=noninteractive || return 1
            known_bad_transcripts "$1" "$index" || return 1
        fi
        step "$1" "packages for \"$title\", as root: apt-get update; ${section_installs[$index]}" \
            in_tree "$work/trees/$1" root /root "apt-get update
${section_installs[$index]}" DEBIAN_FRONTEND=noninteractive || return 1
        step "$1" "transcripts of \"$title\", with cram3 --indent=4" transcripts "$1" "$index" || return 1
    done
}

check_every_test_ran
names=()
for release in "${releases[@]}"; do
    for run_name in "${runs[@]}"; do
        names+=("$release-$run_name")
        start_job "$release-$run_name" run "$release-$run_name"
    done
done

# A failed run ends the script here, by set -e.
judge_runs "${names[@]}"
trap - EXIT
echo "fresh-machine: $(($(date +%s) - started)) s in all"
echo "fresh-machine: the README's commands work on Debian ${releases[*]} as they come: ${names[*]}"
