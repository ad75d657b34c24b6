#!/usr/bin/env bash
# Linux only: it counts instructions with ptrace and reads ELF files.
# Measures what each program costs to start, write its 22 bytes and end, beside a plain C
# program that writes the same bytes with fputs, linked dynamically (the toolchain's default)
# and statically, and a program that only makes the write and the exit, and checks what the
# README promises. The programs are built as the release preset ships them, in a folder of the
# benchmark's own, whatever the other build folders hold. Only counts that are the same at every
# run are checked: instructions (single-stepped, in an empty environment, without address
# randomisation), system calls, writes and bytes; peak memory (VmHWM) against a bound well
# above it. Wall time, taken round-robin on one core, is shown only.
#   bash bench/run.sh [--require-windows | --linux-only] [--target=NAME=VALUE]... [--save=FILE]
#   bash bench/run.sh --judge=FILE [--require-windows] [--target=NAME=VALUE]...
# With MinGW-w64 and Wine, the Windows programs' writes are checked too; --require-windows makes
# their absence a failure, and --linux-only leaves them out. --target replaces one of the targets
# below. --save keeps the measurements in FILE; --judge measures nothing and checks those of FILE
# against the targets, with the very code that checks a run's. Exit status: 0 all targets met,
# 1 a program's output is wrong, 2 it could not measure, 3 a target missed.
set -euo pipefail
unset CDPATH
cd -- "$(dirname -- "$0")/.."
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
    echo "usage: bash bench/run.sh [--require-windows | --linux-only] [--target=NAME=VALUE]... [--save=FILE]"
    echo "       bash bench/run.sh --judge=FILE [--require-windows] [--target=NAME=VALUE]..."
    echo "--target sets a target of its own: max_instruction_ratio ($max_instruction_ratio)," \
        "max_rss_kib ($max_rss_kib) or max_stripped_bytes ($max_stripped_bytes)"
}
require_windows=false
linux_only=false
save=""
judge=""
for argument in "$@"; do
    case $argument in
    --require-windows) require_windows=true ;;
    --linux-only) linux_only=true ;;
    --target=max_instruction_ratio=* | --target=max_rss_kib=* | --target=max_stripped_bytes=*)
        target=${argument#--target=}
        printf -v "${target%%=*}" '%s' "${target#*=}"
        ;;
    --save=?*) save=${argument#--save=} ;;
    --judge=?*) judge=${argument#--judge=} ;;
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
if [ -n "$judge" ] && { "$linux_only" || [ -n "$save" ]; }; then
    echo "bench/run.sh: --judge measures nothing, so --linux-only and --save mean nothing with it" >&2
    usage >&2
    exit 2
fi

read -r -a sample_bytes <<<"$sample_hex"
expected_bytes=${#sample_bytes[@]}
# On Windows each newline arrives as CR LF: a byte more for each.
newlines=$(tr ' ' '\n' <<<"$sample_hex" | grep -c -x 0A)
windows_bytes=$((expected_bytes + newlines))
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# judge FILE: checks the measurements of FILE against the targets, and ends the script with the
# verdict. Each line of FILE is a KIND, a NAME and its KEY=VALUE figures, KIND one of reference
# (the first is the one the programs are compared with), program and windows.
judge() {
    local kind name fields base_ins="" base_sys="" program missed=() measured=" " windows=" "
    local ins sys pipe file peak size dynamic canary got_plt relro instruction_ratio
    while read -r kind name fields; do
        ins="" sys="" pipe="" file="" peak="" size="" dynamic="" canary="" got_plt="" relro=""
        for field in $fields; do
            case $field in
            ins=* | sys=* | pipe=* | file=* | peak=* | size=* | dynamic=* | canary=* | got_plt=* | relro=*)
                printf -v "${field%%=*}" '%s' "${field#*=}" ;;
            esac
        done
        case $kind in
        reference)
            [ -n "$base_ins" ] || base_ins=$ins base_sys=$sys
            continue
            ;;
        windows)
            windows+="$name "
            [ "$pipe" = "1/$windows_bytes" ] ||
                missed+=("$name: writes to a pipe: $pipe, not one of $windows_bytes bytes")
            [ "$file" = "1/$windows_bytes" ] ||
                missed+=("$name: writes to a file: $file, not one of $windows_bytes bytes")
            continue
            ;;
        program) measured+="$name " ;;
        *)
            echo "bench/run.sh: $1: a line of unknown kind '$kind'" >&2
            exit 2
            ;;
        esac
        instruction_ratio=$(ratio "$ins" "$base_ins")
        awk -v r="$instruction_ratio" -v m="$max_instruction_ratio" 'BEGIN { exit !(r <= m) }' ||
            missed+=("$name: $instruction_ratio of the baseline's instructions, above $max_instruction_ratio")
        [ "$sys" -le "$base_sys" ] || missed+=("$name: $sys system calls, the baseline makes $base_sys")
        [ "$pipe" = "1/$expected_bytes" ] || missed+=("$name: writes to a pipe: $pipe, not one of $expected_bytes bytes")
        [ "$file" = "1/$expected_bytes" ] || missed+=("$name: writes to a file: $file, not one of $expected_bytes bytes")
        [ "$peak" -le "$max_rss_kib" ] || missed+=("$name: peak resident memory $peak KiB, above $max_rss_kib KiB")
        [ "$size" -le "$max_stripped_bytes" ] || missed+=("$name: $size bytes stripped, above $max_stripped_bytes")
        [ "$dynamic" = no ] || missed+=("$name: linked dynamically")
        [ "$canary" = yes ] || missed+=("$name: main has no stack-protector check")
        [ "$got_plt" = no ] || missed+=("$name: has a writable .got.plt (no -z relro -z now)")
        [ "$relro" = yes ] || missed+=("$name: has no read-only-after-relocation segment")
    done <"$1"
    [ -n "$base_ins" ] || { echo "bench/run.sh: $1 has no reference to compare with" >&2; exit 2; }
    for program in $programs; do
        [[ $measured == *" $program "* ]] || missed+=("$program: not measured")
        if [ "$windows" != " " ] || "$require_windows"; then
            [[ $windows == *" $program.exe "* ]] || missed+=("$program.exe: not measured")
        fi
    done

    echo
    echo "targets: instructions <= $max_instruction_ratio x the dynamic baseline, system calls <= it," \
        "one write of $expected_bytes bytes to a pipe and to a file ($windows_bytes on Windows)," \
        "peak memory (VmHWM) <= $max_rss_kib KiB, stripped size <= $max_stripped_bytes bytes, linked statically," \
        "a stack-protector check in main, no .got.plt"
    if [ "${#missed[@]}" -gt 0 ]; then
        printf 'MISSED: %s\n' "${missed[@]}"
        exit 3
    fi
    echo "all targets met"
    exit 0
}
if [ -n "$judge" ]; then
    [ -r "$judge" ] || { echo "bench/run.sh: cannot read the measurements $judge" >&2; exit 2; }
    echo "Judging the measurements in $judge"
    judge "$judge"
fi

ensure_tools cmake ninja c++ strace binutils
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

# The measurers, and the references: the baseline at -O2, linked dynamically (the toolchain's
# default) and statically, and the program that only writes, where the compiler can build it.
for tool in count_instructions peak_memory time_round_robin; do
    cc -O2 -o "$work/$tool" "bench/$tool.c"
done
escaped=$(printf '\\x%s' "${sample_bytes[@]}")
cc -O2 -DSAMPLE_LINES="\"$escaped\"" bench/baseline.c -o "$work/baseline_c"
cc -O2 -static -DSAMPLE_LINES="\"$escaped\"" bench/baseline.c -o "$work/baseline_c_static"
references=(baseline_c baseline_c_static)
if cc -O2 -static -nostdlib -fno-stack-protector -DSAMPLE_LINES="\"$escaped\"" bench/write_only.c \
    -o "$work/write_only" 2>"$work/write_only.log"; then
    references+=(write_only)
else
    echo "write_only: not built, it is written for x86-64 and AArch64 only"
fi

instructions() { { "$work/count_instructions" "$1" >/dev/null; } 2>&1; }
peak_memory() { { "$work/peak_memory" "$1" >/dev/null; } 2>&1; }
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
stripped_size() { strip -o "$work/stripped" "$1" && wc -c <"$work/stripped" | tr -d ' '; }
# yes if the extended regular expression is in the text on standard input, no if it is not.
has() { if grep -E -e "$1" >/dev/null; then echo yes; else echo no; fi; }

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

# Each executable's figures go to the measurements, a line each, and its row to the table, which
# is shown once every row is measured; each measurement says what it is doing.
measurements="$work/measurements"
row() { printf '%-17s %12s %6s %9s %11s %11s %8s %10s\n' "$@" >>"$work/table"; }
row program instructions ratio syscalls 'writes pipe' 'writes file' 'peak KiB' 'stripped B'
names=() paths=() base_ins=""
measure() {  # KIND NAME PATH
    local ins sys pipe file peak size elf=""
    echo "Measuring $2: instructions (single-stepped), system calls, writes, memory, size"
    ins=$(instructions "$3")
    sys=$(syscalls "$3")
    read -r pipe file <<<"$(stdout_writes env -i "$3")"
    peak=$(peak_memory "$3")
    size=$(stripped_size "$3")
    if [ "$1" = program ]; then
        # Linked statically: no program interpreter, no shared library. Hardened: main checks its
        # stack canary, and no pointer table stays writable (no .got.plt).
        elf=" dynamic=$({ readelf -lW "$3" && readelf -dW "$3"; } | has 'INTERP|NEEDED')"
        elf+=" canary=$(objdump -d --no-show-raw-insn --disassemble=main "$3" | has 'call.*<__stack_chk_fail')"
        elf+=" got_plt=$(readelf -SW "$3" | has '\.got\.plt')"
        elf+=" relro=$(readelf -lW "$3" | has GNU_RELRO)"
    fi
    echo "$1 $2 ins=$ins sys=$sys pipe=$pipe file=$file peak=$peak size=$size$elf" >>"$measurements"
    base_ins=${base_ins:-$ins}
    row "$2" "$ins" "$(ratio "$ins" "$base_ins")" "$sys" "$pipe" "$file" "$peak" "$size"
    names+=("$2") paths+=("$3")
}
for reference in "${references[@]}"; do
    measure reference "$reference" "$work/$reference"
done
for program in $programs; do
    measure program "$program" "$bin/$program"
done

# Wall time, round-robin on one core: one run of each executable in turn, so that a load on the
# machine falls on all of them alike.
rounds=1000
echo "Timing them all, round-robin on one core: 50 rounds to warm up, then $rounds, one run of each in turn"
mapfile -t walls < <("$work/time_round_robin" 50 "$rounds" 2 "${paths[@]}")
[ "${#walls[@]}" -eq $((${#paths[@]} + 1)) ] || { echo "bench/run.sh: the round-robin timing failed" >&2; exit 2; }
wall_row() { printf '%-17s %7s %11s %8s %13s %8s %13s\n' "$@" >>"$work/walls"; }
wall_row program 'wall us' '(IQR)' "ratio" '(IQR)' "ratio" '(IQR)'
for index in "${!names[@]}"; do
    read -r -a w <<<"${walls[$index + 1]}"
    wall_row "${names[$index]}" "${w[0]}" "(${w[1]}-${w[2]})" "${w[3]}" "(${w[4]}-${w[5]})" "${w[6]}" "(${w[7]}-${w[8]})"
done

echo
cat "$work/table"
echo
echo "Wall time, pinned to CPU ${walls[0]#cpu }, $rounds rounds: the median and interquartile range (IQR) of each"
echo "one's time in microseconds, then of its time over ${names[0]}'s and over ${names[1]}'s in the same round"
cat "$work/walls"

# The Windows programs: each hands the whole record, 24 bytes with CR LF, to the system in one
# write, to a pipe (a named one, so that strace names it) and to a file.
windows_missing=$(missing_tools mingw wine)
echo
if "$linux_only"; then
    echo "Windows programs: not measured (--linux-only)"
elif [ -n "$windows_missing" ]; then
    echo "Windows programs: not measured, this needs MinGW-w64 and Wine (missing: $windows_missing)"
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
    # The prefix is checked with one of the programs just built.
    sh cmake/wine.sh prefix "$work/windows/bin/${programs%% *}.exe"
    # The server first, so that strace follows the programs, not the server's start.
    sh cmake/wine.sh start
    printf '%-17s %11s %11s\n' program 'writes pipe' 'writes file'
    for program in $programs; do
        exe="$work/windows/bin/$program.exe"
        read -r pipe file <<<"$(stdout_writes sh cmake/wine.sh run "$exe")"
        printf '%-17s %11s %11s\n' "$program.exe" "$pipe" "$file"
        echo "windows $program.exe pipe=$pipe file=$file" >>"$measurements"
    done
fi

[ -z "$save" ] || cp "$measurements" "$save"
judge "$measurements"
