# shellcheck shell=bash
# Sourced by fresh-machine.sh: a run's steps, the run in its tree, and the verdict on all runs.
# shellcheck disable=SC2154 # work, step_limit, base_fd and the run_* functions are fresh-machine.sh's

# step RUN WHAT COMMAND...: one step of a run, its output in the run's log; a line for each.
step() {
    local run=$1 what=$2 log=$work/logs/$1.log status=0 step_started
    shift 2
    step_started=$(date +%s)
    echo "[$run] $what"
    printf '\n=== %s\n' "$what" >>"$log"
    "$@" >>"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        # timeout's SIGKILL, once the limit has passed, where the step hung.
        [ "$status" -ne 137 ] || [ "$(($(date +%s) - step_started))" -lt "$step_limit" ] ||
            what="$what, stopped after $step_limit s"
        printf '%s (exit status %s)\n' "$what" "$status" >"$work/logs/$run.failed"
        echo "[$run] FAILED, exit status $status: $what"
        return 1
    fi
    echo "[$run]   done in $(($(date +%s) - step_started)) s: $what"
}

# run RELEASE-RUN: the whole run in a fresh tree of its release, removed afterwards where it can be.
run() {
    local status=0 run_started base fd
    run_started=$(date +%s)
    base=$(base_of "${1%%-*}")
    if step "$1" "unpack $(shown "$base") into a fresh tree" unpack "$1" "/dev/fd/${base_fd[${1%%-*}]}"; then
        # What runs in the tree is given none of the bases.
        for fd in "${base_fd[@]}"; do exec {fd}<&-; done
        "run_${1#*-}" "$1" || status=1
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

failed_at() { cat "$work/logs/$1.failed" 2>/dev/null || echo "unknown"; }
# judge_runs NAME...: a line for each run's job; the logs of those that failed, and then a failure.
judge_runs() {
    local name status took failed=()
    for name in "$@"; do
        status=0
        wait_job "$name" || status=$?
        took=$(cat "$work/logs/$name.took" 2>/dev/null || echo "?")
        if [ "$status" -eq 0 ] && [ -f "$work/logs/$name.refused" ]; then
            echo "run $name: passed in $took s, and refused: $(cat "$work/logs/$name.refused")"
        elif [ "$status" -eq 0 ]; then
            echo "run $name: passed in $took s"
        else
            failed+=("$name")
            echo "run $name: FAILED after $took s, at: $(failed_at "$name")"
        fi
    done
    for name in "${failed[@]}"; do
        echo "=== log of run $name ($work/logs/$name.log)" >&2
        cat "$work/logs/$name.log" >&2
        echo "=== run $name FAILED at: $(failed_at "$name")" >&2
    done
    [ "${#failed[@]}" -eq 0 ] || { echo "fresh-machine: failed: ${failed[*]}" >&2; return 1; }
}

# started_and_judged NAME...: those runs started as jobs, then judged.
started_and_judged() {
    local name
    for name in "$@"; do start_job "$name" run "$name"; done
    judge_runs "$@"
}
# check_runs: stand-in runs failing at a step, at unpacking or at removing their tree fail the verdict.
check_runs() {
    local work=$top_folder/runs-check check_fd
    remove_tree "$work"
    mkdir -p "$work/trees" "$work/logs"
    exec {check_fd}</dev/null
    # shellcheck disable=SC2317 # the stand-ins, which run calls by their names
    (
        local -A base_fd=([0]="$check_fd")
        base_of() { echo "base-$1.tar"; }
        shown() { echo "$1"; }
        unpack() { mkdir "$work/trees/$1" && [ "$1" != 0-unpack_fails ]; }
        run_passes() { step "$1" "a step that passes" true; }
        run_refuses() { step "$1" "a step that refuses" true && echo "what it refused" >"$work/logs/$1.refused"; }
        run_fails() { step "$1" "a step that passes" true && step "$1" "a step that fails" false; }
        run_unpack_fails() { echo "ran in a tree never unpacked" >"$work/logs/$1.ran"; }
        run_keeps_its_tree() { rmdir "$work/trees/$1" && ln -s /nonexistent "$work/trees/$1"; }
        refuses "a run whose step fails" "" run 0-fails
        refuses "a run whose tree was not unpacked" "" run 0-unpack_fails
        [ ! -e "$work/logs/0-unpack_fails.ran" ] || fail "run ran its steps in a tree whose unpacking failed"
        refuses "a run whose tree cannot be removed" "" run 0-keeps_its_tree
        rm "$work/trees/0-keeps_its_tree"
        refuses "runs, one of which fails at a step" "at: a step that fails (exit status 1)" \
            started_and_judged 0-passes 0-fails 0-refuses
        refuses "runs, one of which was not unpacked" "fresh-machine: failed: 0-unpack_fails" \
            started_and_judged 0-unpack_fails 0-passes
        started_and_judged 0-passes 0-refuses >"$work/judged" 2>&1 ||
            fail "judge_runs fails runs that passed: $(cat "$work/judged")"
        grep -q -x -E "run 0-refuses: passed in [0-9]+ s, and refused: what it refused" "$work/judged" ||
            fail "judge_runs does not say what a passing run refused: $(cat "$work/judged")"
        echo "passed, as they must: runs whose steps passed, one of which refused what it must"
    ) || exit 1
    exec {check_fd}<&-
    remove_tree "$work"
}
