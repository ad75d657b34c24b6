#!/usr/bin/env bash
# Linux only: it counts instructions with ptrace and reads ELF files.
# Measures what each program costs to start, write its 22 bytes and end, beside a plain C
# program that writes the same bytes with fputs, linked dynamically (the toolchain's default)
# and statically, and checks what the README promises. The programs are built as the release
# preset ships them, in a folder of the benchmark's own, whatever the other build folders hold.
# Only counts that are the same at every run are checked: instructions (single-stepped, in an
# empty environment, without address randomisation), system calls, writes and bytes; peak memory
# against a bound well above it. Wall time, taken round-robin, is shown only.
#   bash bench/run.sh [--require-windows | --linux-only] [--target=NAME=VALUE]...
# With MinGW-w64 and Wine, the Windows programs' writes are checked too; --require-windows makes
# their absence a failure, and --linux-only leaves them out. --target replaces one of the targets below. Exit status: 0 all targets met, 1 a program's output is wrong, 2 it
# could not measure, 3 a target missed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(uname -s)" != Linux ]; then
    echo "bench/run.sh runs on Linux only: it counts instructions with ptrace and reads ELF files." >&2
    exit 2
fi
. scripts/common.sh
require_programs

max_instruction_ratio=0.75
max_rss_kib=1536
max_stripped_bytes=1468006  # 1.4 MiB

usage() {
    echo "usage: bash bench/run.sh [--require-windows | --linux-only] [--target=NAME=VALUE]..."
    echo "--target sets a target of its own: max_instruction_ratio ($max_instruction_ratio)," \
        "max_rss_kib ($max_rss_kib) or max_stripped_bytes ($max_stripped_bytes)"
}
require_windows=false
linux_only=false
for argument in "$@"; do
    case $argument in
    --require-windows) require_windows=true ;;
    --linux-only) linux_only=true ;;
    --target=max_instruction_ratio=* | --target=max_rss_kib=* | --target=max_stripped_bytes=*)
        target=${argument#--target=}
        printf -v "${target%%=*}" '%s' "${target#*=}"
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        echo "bench/run.sh: unknown argument '$argument'" >&2
        usage >&2
        exit 2
        ;;
    esac
done
if "$require_windows" && "$linux_only"; then
    echo "bench/run.sh: --require-windows and --linux-only ask for opposites" >&2
    usage >&2
    exit 2
fi

read -r -a sample_bytes <<<"$sample_hex"
expected_bytes=${#sample_bytes[@]}
# On Windows each newline arrives as CR LF: a byte more for each.
newlines=$(tr ' ' '\n' <<<"$sample_hex" | grep -c -x 0A)
windows_bytes=$((expected_bytes + newlines))

ensure_tools cmake ninja c++ strace time binutils
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An interrupt ends the script through its EXIT trap, which stops the Wine server of its prefix.
trap 'exit 130' INT
trap 'exit 143' TERM
mkfifo "$work/pipe"

echo "Building the release programs in $work/build"
if ! { cmake --preset release -B "$work/build" && cmake --build "$work/build"; } >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 2
fi
bin="$work/build/bin"

# The counter, and the baselines: -O2, linked dynamically (the toolchain's default) and statically.
cc -O2 -o "$work/count_instructions" bench/count_instructions.c
cc -O2 -o "$work/time_round_robin" bench/time_round_robin.c
escaped=$(printf '\\x%s' "${sample_bytes[@]}")
cc -O2 -DSAMPLE_LINES="\"$escaped\"" bench/baseline.c -o "$work/baseline_c"
cc -O2 -static -DSAMPLE_LINES="\"$escaped\"" bench/baseline.c -o "$work/baseline_c_static"

instructions() { { "$work/count_instructions" "$1" >/dev/null; } 2>&1; }
syscalls() {
    env -i strace -f -c -o "$work/syscalls" "$1" >/dev/null
    awk '$NF == "total" { print $4 }' "$work/syscalls"
}
# "count/bytes count/bytes": the writes the command "$@" makes to its standard output, first a
# pipe (a named one, so that strace names it), then a file. They are counted over all of its
# processes (Wine runs several); a call may be split over two lines of the trace, and its byte
# count is its last argument.
stdout_writes() {
    local target
    for target in pipe file; do
        if [ "$target" = pipe ]; then
            cat "$work/pipe" >/dev/null &
        fi
        strace -f -y -e trace=write -o "$work/writes" "$@" >"$work/$target"
        wait
        awk -v fd="<$work/$target>" 'index($0, "write(") && index($0, fd) && match($0, /, [0-9]+(\)| <unfinished)/) {
            n++; bytes += substr($0, RSTART + 2, RLENGTH - 2) + 0 } END { printf "%d/%d ", n, bytes }' "$work/writes"
    done
}
peak_rss_kib() { env -i /usr/bin/time -f '%M' -o "$work/rss" "$1" >/dev/null && cat "$work/rss"; }
stripped_size() { strip -o "$work/stripped" "$1" && wc -c <"$work/stripped" | tr -d ' '; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

status=0
for program in $programs; do
    env -i "$bin/$program" >"$work/out"
    if [ "$(hex_of "$work/out")" != "$sample_hex" ]; then
        echo "$program wrote: $(hex_of "$work/out")" >&2
        echo "expected:       $sample_hex" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] || exit 1

# The table is shown once every row is measured; each measurement says what it is doing.
row() { printf '%-17s %12s %6s %9s %11s %11s %8s %10s %8s %6s\n' "$@" >>"$work/table"; }
row program instructions ratio syscalls 'writes pipe' 'writes file' 'rss KiB' 'stripped B' 'wall us' ratio
names=() paths=() measured=()

# Measures one executable into ins, sys, pipe, file, rss and size, against the dynamic baseline's
# base_ins (its own, for that baseline itself); its row waits for the wall times.
measure() {  # name path
    echo "Measuring $1: instructions (single-stepped), system calls, writes, memory, size"
    ins=$(instructions "$2")
    sys=$(syscalls "$2")
    read -r pipe file <<<"$(stdout_writes env -i "$2")"
    rss=$(peak_rss_kib "$2")
    size=$(stripped_size "$2")
    names+=("$1") paths+=("$2")
    measured+=("$ins $(ratio "$ins" "${base_ins:-$ins}") $sys $pipe $file $rss $size")
}

measure baseline_c "$work/baseline_c"
base_ins=$ins base_sys=$sys
measure baseline_c_static "$work/baseline_c_static"

missed=()
for program in $programs; do
    path="$bin/$program"
    measure "$program" "$path"
    instruction_ratio=$(ratio "$ins" "$base_ins")
    awk -v r="$instruction_ratio" -v m="$max_instruction_ratio" 'BEGIN { exit !(r <= m) }' ||
        missed+=("$program: $instruction_ratio of the baseline's instructions, above $max_instruction_ratio")
    [ "$sys" -le "$base_sys" ] || missed+=("$program: $sys system calls, the baseline makes $base_sys")
    [ "$pipe" = "1/$expected_bytes" ] || missed+=("$program: writes to a pipe: $pipe, not one of $expected_bytes bytes")
    [ "$file" = "1/$expected_bytes" ] || missed+=("$program: writes to a file: $file, not one of $expected_bytes bytes")
    [ "$rss" -le "$max_rss_kib" ] || missed+=("$program: peak resident memory $rss KiB, above $max_rss_kib KiB")
    [ "$size" -le "$max_stripped_bytes" ] || missed+=("$program: $size bytes stripped, above $max_stripped_bytes")

    # Linked statically: no program interpreter, no shared library.
    if grep -q INTERP <(readelf -lW "$path") || grep -q NEEDED <(readelf -dW "$path"); then
        missed+=("$program: linked dynamically")
    fi
    # Hardened: main checks its stack canary, and no pointer table stays writable (no .got.plt).
    grep -q 'call.*<__stack_chk_fail' <(objdump -d --no-show-raw-insn --disassemble=main "$path") ||
        missed+=("$program: main has no stack-protector check")
    grep -q '\.got\.plt' <(readelf -SW "$path") && missed+=("$program: has a writable .got.plt (no -z relro -z now)")
    grep -q GNU_RELRO <(readelf -lW "$path") || missed+=("$program: has no read-only-after-relocation segment")
done

# Wall time, round-robin: one run of each executable in turn, so that a load on the machine falls
# on all of them alike.
echo "Timing them all, round-robin: 50 rounds to warm up, then 1000, one run of each in turn"
mapfile -t walls < <("$work/time_round_robin" 50 1000 "${paths[@]}")
[ "${#walls[@]}" -eq "${#paths[@]}" ] || { echo "bench/run.sh: the round-robin timing failed" >&2; exit 2; }
for index in "${!names[@]}"; do
    read -r -a columns <<<"${measured[$index]}"
    row "${names[$index]}" "${columns[@]}" "${walls[$index]}" "$(ratio "${walls[$index]}" "${walls[0]}")"
done

echo
cat "$work/table"

# The Windows programs: each hands the whole record, 24 bytes with CR LF, to the system in one
# write, to a pipe (a named one, so that strace names it) and to a file.
windows_missing=$(missing_tools mingw wine)
echo
if "$linux_only"; then
    echo "Windows programs: not measured (--linux-only)"
elif [ -n "$windows_missing" ]; then
    echo "Windows programs: not measured, this needs MinGW-w64 and Wine"
    "$require_windows" && missed+=("Windows programs: not measured (missing: $windows_missing)")
else
    echo "Building the Windows release programs in $work/windows"
    if ! { cmake --preset windows-release -B "$work/windows" && cmake --build "$work/windows"; } \
        >"$work/build.log" 2>&1; then
        cat "$work/build.log" >&2
        exit 2
    fi
    export WINEPREFIX="$work/wineprefix"
    trap 'sh cmake/wine.sh stop; rm -rf "$work"' EXIT
    echo "Making a Wine prefix in $WINEPREFIX"
    sh cmake/wine.sh prefix
    # The server first, so that strace follows the programs, not the server's start.
    sh cmake/wine.sh start
    printf '%-17s %11s %11s\n' program 'writes pipe' 'writes file'
    for program in $programs; do
        exe="$work/windows/bin/$program.exe"
        read -r pipe file <<<"$(stdout_writes sh cmake/wine.sh run "$exe")"
        printf '%-17s %11s %11s\n' "$program.exe" "$pipe" "$file"
        [ "$pipe" = "1/$windows_bytes" ] ||
            missed+=("$program.exe: writes to a pipe: $pipe, not one of $windows_bytes bytes")
        [ "$file" = "1/$windows_bytes" ] ||
            missed+=("$program.exe: writes to a file: $file, not one of $windows_bytes bytes")
    done
fi

echo
echo "targets: instructions <= $max_instruction_ratio x the dynamic baseline, system calls <= it," \
    "one write of $expected_bytes bytes to a pipe and to a file ($windows_bytes on Windows)," \
    "peak RSS <= $max_rss_kib KiB, stripped size <= $max_stripped_bytes bytes, linked statically," \
    "a stack-protector check in main, no .got.plt"
if [ "${#missed[@]}" -gt 0 ]; then
    printf 'MISSED: %s\n' "${missed[@]}"
    exit 3
fi
echo "all targets met"
