#!/usr/bin/env bash
# Measures what each program costs to start, write its 22 bytes and end, beside a plain C
# program that writes the same bytes with fputs, and checks the targets. The programs are built
# as the release preset ships them, in a folder of the benchmark's own, whatever the other
# build folders hold. Every measured run has an empty environment, since each variable adds to
# the start-up. Instruction counts come from Valgrind (callgrind), which does not drift with the
# machine's load; wall time, from hyperfine where it is installed, does.
# Exit status: 0 all targets met, 1 a program's output is wrong, 3 a target missed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

read -r -a sample_bytes <<<"$sample_hex"
expected_bytes=${#sample_bytes[@]}
max_instruction_ratio=0.75
max_rss_kib=1536

ensure_packages cmake ninja-build g++ valgrind strace time binutils
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Building the release programs in $work/build"
if ! { cmake --preset release -B "$work/build" && cmake --build "$work/build"; } >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
fi
bin="$work/build/bin"

# The baseline: -O2 and the toolchain's default, dynamic linking.
escaped=$(printf '\\x%s' "${sample_bytes[@]}")
cc -O2 -DSAMPLE_LINES="\"$escaped\"" bench/baseline.c -o "$work/baseline_c"

instructions() {
    env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
syscalls() {
    env -i strace -f -c -o "$work/syscalls" "$1" >/dev/null
    awk '$NF == "total" { print $4 }' "$work/syscalls"
}
# "count/bytes" of the write calls, standard output being a pipe ($2 = pipe) or a file.
writes() {
    if [ "$2" = pipe ]; then
        env -i strace -e trace=write -o "$work/writes" "$1" | cat >/dev/null
    else
        env -i strace -e trace=write -o "$work/writes" "$1" >"$work/out"
    fi
    awk -F' = ' '/^write\(/ { n++; bytes += $NF } END { printf "%d/%d", n, bytes }' "$work/writes"
}
peak_rss_kib() { env -i /usr/bin/time -f '%M' -o "$work/rss" "$1" >/dev/null && cat "$work/rss"; }
stripped_size() { strip -o "$work/stripped" "$1" && stat -c %s "$work/stripped"; }
wall_us() {
    command -v hyperfine >/dev/null || { echo n/a; return; }
    env -i hyperfine -N --warmup 50 --runs 1000 --output=null --export-json "$work/wall.json" "$1" >/dev/null 2>&1
    sed -n 's/.*"mean": *\([0-9.e-]*\).*/\1/p' "$work/wall.json" | head -n 1 | awk '{ printf "%.0f", $1 * 1e6 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a" || b == 0) print "n/a"; else printf "%.2f", a / b }'; }

status=0
for program in "${programs[@]}"; do
    env -i "$bin/$program" >"$work/out"
    if [ "$(hex_of "$work/out")" != "$sample_hex" ]; then
        echo "$program wrote: $(hex_of "$work/out")" >&2
        echo "expected:       $sample_hex" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] || exit 1

printf '%-15s %12s %6s %9s %11s %11s %9s %10s %8s %6s\n' program instructions ratio syscalls \
    'writes pipe' 'writes file' 'rss KiB' 'stripped B' 'wall us' ratio

# Measures one executable into ins, sys, pipe, file, rss, size and wall, and prints its row
# against the baseline's base_ins and base_wall (its own, for the baseline itself).
measure() {  # name path
    ins=$(instructions "$2")
    sys=$(syscalls "$2")
    pipe=$(writes "$2" pipe)
    file=$(writes "$2" file)
    rss=$(peak_rss_kib "$2")
    size=$(stripped_size "$2")
    wall=$(wall_us "$2")
    printf '%-15s %12s %6s %9s %11s %11s %9s %10s %8s %6s\n' "$1" "$ins" "$(ratio "$ins" "${base_ins:-$ins}")" \
        "$sys" "$pipe" "$file" "$rss" "$size" "$wall" "$(ratio "$wall" "${base_wall:-$wall}")"
}

measure baseline_c "$work/baseline_c"
base_ins=$ins base_sys=$sys base_wall=$wall

missed=()
for program in "${programs[@]}"; do
    measure "$program" "$bin/$program"
    instruction_ratio=$(ratio "$ins" "$base_ins")
    awk -v r="$instruction_ratio" -v m="$max_instruction_ratio" 'BEGIN { exit !(r <= m) }' ||
        missed+=("$program: $instruction_ratio of the baseline's instructions, above $max_instruction_ratio")
    [ "$sys" -le "$base_sys" ] || missed+=("$program: $sys system calls, the baseline makes $base_sys")
    [ "$pipe" = "1/$expected_bytes" ] || missed+=("$program: writes to a pipe: $pipe, not one of $expected_bytes bytes")
    [ "$file" = "1/$expected_bytes" ] || missed+=("$program: writes to a file: $file, not one of $expected_bytes bytes")
    [ "$rss" -le "$max_rss_kib" ] || missed+=("$program: peak resident memory $rss KiB, above $max_rss_kib KiB")
done

echo
echo "targets: instructions <= $max_instruction_ratio x baseline, system calls <= baseline," \
    "one write of $expected_bytes bytes to a pipe and to a file, peak RSS <= $max_rss_kib KiB"
if [ "${#missed[@]}" -gt 0 ]; then
    printf 'MISSED: %s\n' "${missed[@]}"
    exit 3
fi
echo "all targets met"
