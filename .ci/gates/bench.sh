# shellcheck shell=bash
# `bash bench/run.sh --require-windows`: start-up within its targets, the static link, the hardening,
# and one write of the whole record on Linux and under Wine; its judge refuses each target one unit
# below the programs' own figures, and measurements planted just past a bound.

: "${known_bad:?}"
# Measured once; its judge is then shown the figures at each edge.
gate_bench() (
    ensure_tools mingw wine
    local measured=$known_bad/bench.measured peak size ratio base_sys sample_length windows_length
    mkdir -p "$known_bad"
    bash bench/run.sh --require-windows --save="$measured" | tee "$known_bad/bench.log"
    grep -x 'all targets met' "$known_bad/bench.log" >/dev/null ||
        { echo "bench/run.sh passed without its verdict" >&2; return 1; }
    # figure KEY [NAME]: the figure KEY of program NAME, or the largest of all the programs'.
    figure() {
        awk -v key="$1" -v name="${2:-}" '$1 == "program" && (name == "" || $2 == name) {
            for (i = 3; i <= NF; ++i) if (index($i, key "=") == 1) { v = substr($i, length(key) + 2) + 0; if (v > max) max = v } }
            END { print max }' "$measured"
    }
    instruction_ratio() {
        awk -v name="${1:-}" '$1 == "reference" && !base { base = substr($3, 5) }
            $1 == "program" && (name == "" || $2 == name) { r = sprintf("%.2f", substr($3, 5) / base); if (r + 0 > max + 0) max = r }
            END { print max }' "$measured"
    }
    judge() { bash bench/run.sh --judge="$measured" --require-windows "$@"; }
    judge --target=max_rss_kib="$(figure peak)" --target=max_stripped_bytes="$(figure size)" \
        --target=max_instruction_ratio="$(instruction_ratio)" >"$known_bad/edge.log" 2>&1 ||
        { cat "$known_bad/edge.log" >&2; echo "the benchmark refused targets its programs meet" >&2; return 1; }
    echo "passed, as it must: every target set to the programs' own largest figure"
    peak=$(figure peak person_class) size=$(figure size person_class) ratio=$(instruction_ratio person_class)
    must_refuse "a peak memory 1 KiB above its target" "^MISSED: person_class: peak resident memory $peak KiB, above $((peak - 1)) KiB\$" \
        judge --target=max_rss_kib=$((peak - 1))
    must_refuse "a stripped size 1 byte above its target" "^MISSED: person_class: $size bytes stripped, above $((size - 1))\$" \
        judge --target=max_stripped_bytes=$((size - 1))
    must_refuse "an instruction ratio 0.01 above its target" "^MISSED: person_class: $ratio of the baseline's instructions" \
        judge --target=max_instruction_ratio="$(awk -v r="$ratio" 'BEGIN { printf "%.2f", r - 0.01 }')"

    base_sys=$(awk '$1 == "reference" { print substr($4, 5); exit }' "$measured")
    # The bytes of the one write to a file, as measured: on Linux, and under Wine.
    sample_length=$(sed -n '/^program /{s|.* file=1/\([0-9]*\).*|\1|p;q}' "$measured")
    windows_length=$(sed -n '/^windows /{s|.* file=1/\([0-9]*\).*|\1|p;q}' "$measured")
    # planted WHAT FINDING SED-SCRIPT: the measurements with the script applied must be refused.
    planted() {
        sed "$3" "$measured" >"$known_bad/bench.planted"
        cmp -s "$measured" "$known_bad/bench.planted" && { echo "the plant of $1 changed nothing" >&2; return 1; }
        must_refuse "$1" "$2" bash bench/run.sh --judge="$known_bad/bench.planted" --require-windows
    }
    while IFS='|' read -r what finding script; do
        planted "$what" "^MISSED: $finding" "$script" || return 1
    done <<EOF_PLANTS
one system call more than the baseline|person_class: $((base_sys + 1)) system calls, the baseline makes $base_sys$|/^program person_class /s/ sys=[0-9]*/ sys=$((base_sys + 1))/
two writes to a pipe|person_class: writes to a pipe: 2/$sample_length, not one|/^program person_class /s/ pipe=1\// pipe=2\//
a byte too many to a file|person_method: writes to a file: 1/$((sample_length + 1)), not one|/^program person_method /s/ file=1\/[0-9]*/ file=1\/$((sample_length + 1))/
a dynamic link|person_byvalue: linked dynamically$|/^program person_byvalue /s/ dynamic=no/ dynamic=yes/
no stack-protector check|person_class: main has no stack-protector check$|/^program person_class /s/ canary=yes/ canary=no/
a writable .got.plt|person_class: has a writable .got.plt|/^program person_class /s/ got_plt=no/ got_plt=yes/
no read-only-after-relocation segment|person_class: has no read-only-after-relocation segment$|/^program person_class /s/ relro=yes/ relro=no/
a program not measured|person_byvalue: not measured$|/^program person_byvalue /d
two writes to a pipe under Wine|person_class.exe: writes to a pipe: 2/|/^windows person_class.exe /s/ pipe=1\// pipe=2\//
a byte too few to a file under Wine|person_method.exe: writes to a file: 1/$((windows_length - 1)), not one|/^windows person_method.exe /s/ file=1\/[0-9]*/ file=1\/$((windows_length - 1))/
a Windows program not measured|person_byvalue.exe: not measured$|/^windows person_byvalue.exe /d
EOF_PLANTS
)
