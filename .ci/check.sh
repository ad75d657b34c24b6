#!/usr/bin/env bash
# Runs the quality gates, each a file .ci/gates/NAME.sh whose first comments say what it checks.
# Linux only: the gates read ELF files, count with Linux's tools and cross-build for Windows.
set -euo pipefail
unset CDPATH
cd -- "$(dirname -- "$0")/.."
if [ "$(uname -s)" != Linux ]; then
    echo ".ci/check.sh runs on Linux only; elsewhere, bash scripts/test.sh runs the test suite." >&2
    exit 2
fi
. scripts/common.sh
require_programs
# shellcheck source=.ci/gates.bash
. .ci/gates.bash
# Ctrl-C and SIGTERM stop the gate that runs, and this script, at once.
# shellcheck source=.ci/interrupts.bash
. .ci/interrupts.bash

# The gates' order is that of their names' bytes, whatever the locale.
mapfile -t all_gates < <(for file in .ci/gates/*.sh; do file=${file##*/} && echo "${file%.sh}"; done | LC_ALL=C sort)
# purpose GATE: the comments after its file's first line, up to its first other line.
purpose() { sed -n '2,${/^# /!q;s/^# //p;}' ".ci/gates/$1.sh"; }
for gate in "${all_gates[@]}"; do
    if ! [[ $gate =~ ^[a-z0-9][a-z0-9-]*$ ]] || [ -z "$(purpose "$gate")" ]; then
        echo ".ci/check.sh: .ci/gates/$gate.sh is no gate: name it NAME.sh (a-z, 0-9, -) and say what it checks in the comments after its first line" >&2
        exit 2
    fi
done
usage() {
    echo "usage: bash .ci/check.sh [GATE...] [--skip GATE]... [--beside GATE]..."
    echo "Runs the named gates, or every gate; --skip leaves one out. The gates: ${all_gates[*]}"
    echo "--beside runs a gate that mostly waits (fresh) beside the others, its output after theirs."
}
refuse() {
    echo ".ci/check.sh: $1" >&2
    usage >&2
    exit 2
}
known_gate() { [[ " ${all_gates[*]} " == *" $1 "* ]]; }
gates=()
skipped=()
besides=()
while [ "$#" -gt 0 ]; do
    case $1 in
    -h | --help)
        usage
        for gate in "${all_gates[@]}"; do
            purpose "$gate" | awk -v gate="$gate" '{ printf "  %-16s%s\n", NR == 1 ? gate : "", $0 }'
        done
        exit 0
        ;;
    --skip)
        [ "$#" -ge 2 ] || refuse "--skip needs the name of a gate"
        known_gate "$2" || refuse "unknown gate '$2' after --skip"
        skipped+=("$2")
        shift 2
        ;;
    --beside)
        [ "$#" -ge 2 ] || refuse "--beside needs the name of a gate"
        known_gate "$2" || refuse "unknown gate '$2' after --beside"
        besides+=("$2")
        shift 2
        ;;
    -*) refuse "unknown option '$1'" ;;
    *)
        known_gate "$1" || refuse "unknown gate '$1'"
        gates+=("$1")
        shift
        ;;
    esac
done
[ "${#gates[@]}" -gt 0 ] || gates=("${all_gates[@]}")
to_run=()
for gate in "${gates[@]}"; do
    [[ " ${skipped[*]} " == *" $gate "* ]] || to_run+=("$gate")
done
[ "${#to_run[@]}" -gt 0 ] || refuse "every gate named is also skipped: nothing would be checked"
is_beside() { [[ " ${besides[*]} " == *" $1 "* ]]; }
for gate in "${besides[@]}"; do
    [[ " ${to_run[*]} " == *" $gate "* ]] || refuse "--beside $gate: that gate is not run"
done

# run_gate GATE: its file read in the gate's own process, so that no gate sees another's helpers,
# and its known-bad cases in a folder of its own, which no gate run beside it writes.
run_gate() {
    known_bad=$known_bad/$1
    # shellcheck source=/dev/null # each gate's file is checked on its own
    . ".ci/gates/$1.sh"
    declare -F "gate_$1" >/dev/null || { echo ".ci/gates/$1.sh defines no function gate_$1" >&2; return 1; }
    "gate_$1"
}
# timed_gate GATE: the gate, then the line that says it passed, and in what time of its own.
timed_gate() {
    local started
    started=$(date +%s)
    run_gate "$1"
    echo "=== gate $1 passed in $(($(date +%s) - started)) s"
}
require_temporary_folder
stoppable ensure_tools git cmake ninja c++ gtest
# A gate run beside is stopped with the runner, however it ends.
trap end_beside EXIT
declare -A beside_pid
[ "${#besides[@]}" -eq 0 ] || mkdir -p build/gates
for gate in "${besides[@]}"; do
    echo "=== gate: $gate, beside the others; its output follows theirs"
    beside "build/gates/$gate.log" timed_gate "$gate"
    beside_pid[$gate]=$beside_job
done
for gate in "${to_run[@]}"; do
    is_beside "$gate" && continue
    echo "=== gate: $gate"
    stoppable timed_gate "$gate"
done
for gate in "${besides[@]}"; do
    status=0
    wait "${beside_pid[$gate]}" || status=$?
    echo "=== gate $gate, run beside: its output"
    cat "build/gates/$gate.log"
    [ "$status" -eq 0 ] || exit "$status"
done
echo "=== all gates passed: ${to_run[*]}"
