# shellcheck shell=bash
# `bash bench/run.sh --require-windows`: start-up within its targets, the static link, the hardening,
# and one write of the whole record on Linux and under Wine; its judge refuses each target one unit
# below the programs' own figures, and measurements planted just past a bound.

: "${known_bad:?}"
# targets_promised PAGE: the targets bench/run.sh sets are the figures PAGE's "The targets" promises.
targets_promised() {
    local targets ratio kib bytes promised missing=()
    targets=$(bash bench/run.sh --help)
    ratio=$(sed -n 's/.*max_instruction_ratio (\([0-9.]*\)).*/\1/p' <<<"$targets")
    kib=$(sed -n 's/.*max_rss_kib (\([0-9]*\)).*/\1/p' <<<"$targets")
    bytes=$(sed -n 's/.*max_stripped_bytes (\([0-9]*\)).*/\1/p' <<<"$targets")
    if [ -z "$ratio" ] || [ -z "$kib" ] || [ -z "$bytes" ]; then
        echo "bench/run.sh --help names no targets"
        return 1
    fi
    promised=$(awk '/^The targets, / { on = 1 } on && /^$/ { exit } on' "$1" | tr '\n' ' ')
    [[ $promised == *"at most $ratio of its instructions"* ]] || missing+=("max_instruction_ratio $ratio")
    [[ $promised == *"at most $(awk -v k="$kib" 'BEGIN { print k / 1024 }') MiB peak memory"* ]] ||
        missing+=("max_rss_kib $kib")
    [[ $promised == *"($(sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta' <<<"$bytes") bytes) stripped"* ]] ||
        missing+=("max_stripped_bytes $bytes")
    [ "${#missing[@]}" -eq 0 ] || { echo "$1 does not promise the targets of bench/run.sh: ${missing[*]}"; return 1; }
}
# Measured once; its judge is then shown the figures at each edge.
gate_bench() (
    ensure_tools mingw wine
    local measured=$known_bad/bench.measured peak size ratio base_sys sample_length windows_length
    mkdir -p "$known_bad"
    sed '/^The targets, /s/0\.75/0.76/' bench/README.md >"$known_bad/bench-ratio.md"
    sed '/^(of the 24 bytes/s/1\.5 MiB/1.6 MiB/' bench/README.md >"$known_bad/bench-memory.md"
    sed 's/^(1,468,006 bytes) stripped/(1,468,007 bytes) stripped/' bench/README.md >"$known_bad/bench-size.md"
    page_check targets_promised bench/README.md \
        "a page that promises another instruction ratio" "promise the targets of bench/run.sh: max_instruction_ratio 0\.75$" \
        "$known_bad/bench-ratio.md" \
        "a page that promises another peak memory" "promise the targets of bench/run.sh: max_rss_kib 1536$" \
        "$known_bad/bench-memory.md" \
        "a page that promises another stripped size" "promise the targets of bench/run.sh: max_stripped_bytes [0-9]+$" \
        "$known_bad/bench-size.md"
    echo "bench/README.md promises the targets bench/run.sh sets"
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
