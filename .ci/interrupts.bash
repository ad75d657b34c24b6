# shellcheck shell=bash
# Sourced by .ci/check.sh and .ci/run: Ctrl-C or SIGTERM stops the running step whole, and the
# Wine servers of the build's prefixes, and the script ends by that signal, starting nothing more.
# A step runs in the background, so that a trap interrupts the wait, in a process group stopped
# whole: the script's own where it leads one (so that sudo can still ask on the terminal), else its own.

# The fields of /proc/PID/stat after the command's name, which may hold blanks and parentheses:
# state, parent, process group.
process_group() { sed 's/.*) //' "/proc/$1/stat" | cut -d ' ' -f 3; }
job=""
job_group=""
# stoppable COMMAND...: runs the command (a function too) as that step, and gives its status.
stoppable() {
    local status=0
    if [ "$(process_group "$$")" = "$$" ]; then
        "$@" &
        job=$!
        job_group=$$
    else
        set -m
        "$@" &
        job=$!
        set +m
        job_group=$job
    fi
    wait "$job" || status=$?
    job=""
    return "$status"
}
# group_members GROUP: the processes of the group, but for this script, what lists them, and the
# ended ones that wait for their parent to collect their status.
group_members() {
    local lister=$BASHPID
    # Processes end while they are read: cat's complaint about them says nothing.
    { cat /proc/[0-9]*/stat 2>/dev/null || true; } | awk -v group="$1" -v script="$$" -v lister="$lister" '
        { pid = $1; sub(/.*\) /, "") }
        $1 != "Z" && $3 == group && pid != script && pid != lister && $2 != lister { print pid }'
}
# stop_group GROUP: SIGTERM to the group, a minute for it to end, then SIGKILL to what is left.
stop_group() {
    kill -TERM -- "-$1" 2>/dev/null
    local waited=0 left
    while left=$(group_members "$1") && [ -n "$left" ] && [ "$waited" -lt 120 ]; do
        sleep 0.5
        waited=$((waited + 1))
    done
    # shellcheck disable=SC2086 # one process a word
    [ -z "$left" ] || { echo "$0: killing what did not end:" $left >&2; kill -KILL $left 2>/dev/null; }
}
# beside LOG COMMAND...: starts the command in a group of its own, reading nothing, its output to
# LOG, and goes on; its pid is beside_job. end_beside, which stopped calls, stops what still runs.
beside() {
    local log=$1
    shift
    set -m
    "$@" </dev/null >"$log" 2>&1 &
    # shellcheck disable=SC2034 # read by the caller
    beside_job=$!
    set +m
}
# end_beside: stops each child of this script that leads a group, found by the system, not by a
# note: a signal may come between a start and the line that would note it.
end_beside() {
    local group
    for group in $({ cat /proc/[0-9]*/stat 2>/dev/null || true; } |
        awk -v script="$$" '{ pid = $1; sub(/.*\) /, "") } $1 != "Z" && $2 == script && $3 == pid { print pid }'); do
        stop_group "$group"
    done
}
# stopped SIGNAL STATUS: SIGTERM to the job's group, a minute to clean up (fresh-machine.sh unmounts
# its trees), then SIGKILL and the Wine servers stopped; said on standard error; ends by SIGNAL.
stopped() {
    set +e
    trap '' INT TERM PIPE
    echo "$0: stopped by SIG$1" >&2
    [ -z "$job" ] || stop_group "$job_group"
    end_beside
    local prefix
    for prefix in build/*/wineprefix; do
        [ ! -d "$prefix" ] || WINEPREFIX="$PWD/$prefix" sh cmake/wine.sh stop >/dev/null 2>&1
    done
    # Ended by the signal itself, so that a shell that started this one stops as well.
    trap - "$1"
    kill "-$1" "$$"
    exit "$2"
}
trap 'stopped INT 130' INT
trap 'stopped TERM 143' TERM
