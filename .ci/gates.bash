# shellcheck shell=bash
# What more than one gate of .ci/gates/ uses; sourced by .ci/check.sh after scripts/common.sh.

shell_scripts() { git ls-files '*.sh' '*.bash' .ci/run; }
# shellcheck source=.ci/copy-sources.sh
. .ci/copy-sources.sh
# Known-bad cases go inside the work tree, so that the tools find the project's configuration for
# them; each gate's in a folder of its own below (run_gate in .ci/check.sh).
known_bad=build/known-bad
# known_bad_file NAME: a case from standard input; its path is printed.
known_bad_file() {
    mkdir -p "$known_bad"
    cat >"$known_bad/$1"
    echo "$known_bad/$1"
}
# must_refuse WHAT FINDING COMMAND...: it must run, fail and say FINDING (an ERE), or it proves nothing.
must_refuse() {
    local what=$1 finding=$2 status=0
    shift 2
    mkdir -p "$known_bad"
    "$@" >"$known_bad/refused.log" 2>&1 || status=$?
    if [ "$status" -eq 0 ] || [ "$status" -eq 126 ] || [ "$status" -eq 127 ] ||
        ! grep -q -E -e "$finding" "$known_bad/refused.log"; then
        cat "$known_bad/refused.log" >&2
        echo "the gate let $what pass: exit status $status, and not a word of: $finding" >&2
        echo "  the command: $*" >&2
        return 1
    fi
    echo "refused, as it must: $what"
}
# hold_gate_locks NAME...: the clone's locks (build/NAME.lock) as the scripts take them, naming the gate's group.
hold_gate_locks() {
    local name
    for name in "$@"; do
        hold_clone "$name"
    done
    note_clone "$(process_group "$BASHPID")"
}
# all_tests_ran RECORD: CTest's JUnit record names no test skipped or not run.
all_tests_ran() {
    local skipped
    [ -f "$1" ] || { echo "CTest left no record of its tests in $1"; return 1; }
    skipped=$(skipped_in "$1")
    [ -z "$skipped" ] || { echo "$1: $skipped; every test must run here"; return 1; }
}
# test_workflow PRESET: the preset's workflow, every test of which must run.
test_workflow() {
    local record
    record=$(tests_record_of "$1")
    mkdir -p "$known_bad/skip"
    printf '%s\n' 'add_test(skips sh -c "echo \"SKIPPED tool: it is not on PATH\"; exit 77")' \
        'set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)' >"$known_bad/skip/CTestTestfile.cmake"
    (cd "$known_bad/skip" && ctest --output-junit junit.xml >/dev/null)
    must_refuse "a test run with a test skipped" "1 skipped: skips \(it is not on PATH\); every test must run" \
        all_tests_ran "$known_bad/skip/junit.xml"
    rm -f "$record"
    cmake --workflow --preset "$1"
    all_tests_ran "$record" >&2
    echo "every test ran: $1"
}
# compiled_as_program BUILD SOURCE: SOURCE compiled with the command BUILD compiles a program with.
compiled_as_program() {
    local command
    command=$(jq -r '.[] | select(.file | endswith("/person_class/main.cpp")) | .command' "$1/compile_commands.json")
    [ -n "$command" ] || { echo "$1/compile_commands.json has no command for person_class/main.cpp"; return 2; }
    # shellcheck disable=SC2016 # $1 and $2 are the inner shell's
    (cd "$1" && sh -c "${command% -o *}"' -o "$1" -c "$2"' compile "$OLDPWD/$known_bad/one-warning.o" "$OLDPWD/$2")
}
# warnings_are_errors BUILD: one warning of each of the programs' flags must stop BUILD's compile.
warnings_are_errors() {
    local flag source
    while IFS='|' read -r flag source; do
        must_refuse "one warning of $flag in a build whose warnings are errors" "\\[-Werror" \
            compiled_as_program "$1" "$(printf '%s\n' "$source" | known_bad_file "one-warning${flag}.cpp")" </dev/null || return 1
    done <<'SOURCES'
-Wall|int main() { int unused = 0; return 0; }
-Wextra|int main(int argc, char**) { return 0; }
-Wpedantic|int zero[0]; int main() { return 0; }
-Wconversion|int narrowed(long value) { return value; } int main() { return narrowed(0); }
-Wsign-conversion|unsigned widened(int value) { return value; } int main() { return static_cast<int>(widened(0)); }
-Wshadow|int value = 1; int main() { int value = 2; return value; }
SOURCES
}
# compiler_gate PRESET gcc|clang: the workflow, built by that compiler, a warning an error.
compiler_gate() {
    local other=clang++
    [ "$2" = gcc ] || other=g++
    must_refuse "$other as $2" "#error not $2" compiled_by "$other" "$2"
    test_workflow "$1"
    compiled_by "$(build_compiler "build/$1")" "$2" || { echo "build/$1 was not built with $2" >&2; return 1; }
    echo "build/$1 was built with $2"
    warnings_are_errors "build/$1"
}
# planted_copy NAME LINE: a copy of the sources with LINE after person_method's "Person person;".
planted_copy() {
    local copy=$known_bad/$1 line=$2
    rm -rf "$copy"
    copy_sources "$copy"
    awk -v line="    $line" '{ print } $0 == "    Person person;" { print line }' person_method/main.cpp >"$copy/person_method/main.cpp"
    if [ "$(grep -c -x -F -e "    $line" "$copy/person_method/main.cpp")" -ne 1 ]; then
        echo "could not plant '$line' in a copy of person_method/main.cpp: it no longer declares 'Person person;'" >&2
        return 1
    fi
    echo "$copy"
}
# lint_copy FOLDER PRESET: the copy's person_method built through the preset, as the tree is.
lint_copy() { (cd "$1" && cmake --preset "$2" && cmake --build --preset "$2" --target person_method); }
# lint_gate PRESET WHAT FINDING LINE: the workflow, and beside it, to take no longer, a planted copy refused.
lint_gate() {
    local preset=$1 what=$2 finding=$3 copy refusal status=0
    copy=$(planted_copy "$preset" "$4")
    must_refuse "$what, planted in a copy of person_method/main.cpp" "$finding" lint_copy "$copy" "$preset" &
    refusal=$!
    cmake --workflow --preset "$preset" || status=$?
    wait "$refusal" || status=1
    return "$status"
}
# same_bytes A B: two files, not one by two names, with the same bytes.
same_bytes() {
    [ ! "$1" -ef "$2" ] || { echo "$1 and $2 are one file: compared with itself, it proves nothing"; return 1; }
    cmp "$1" "$2"
}
# flip_byte FILE OFFSET: the byte at OFFSET of FILE, its bits inverted.
flip_byte() {
    local value
    value=$(od -An -v -tu1 -j "$2" -N 1 "$1")
    printf '%b' "$(printf '\\0%03o' "$((255 - value))")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
# refuse_different_programs FOLDER: same_bytes refuses one file twice, two programs, a byte changed or added.
refuse_different_programs() {
    local size
    must_refuse "a program compared with itself, by another name" "are one file: compared with itself" \
        same_bytes "$1/person_class" "$1/../${1##*/}/person_class"
    must_refuse "two different programs" " differ: " same_bytes "$1/person_class" "$1/person_method"
    size=$(wc -c <"$1/person_class")
    cp "$1/person_class" "$known_bad/one-byte-changed"
    flip_byte "$known_bad/one-byte-changed" "$((size / 2))"
    must_refuse "a copy with one byte changed" " differ: byte $((size / 2 + 1))," same_bytes "$1/person_class" \
        "$known_bad/one-byte-changed"
    { cat "$1/person_class" && printf '\0'; } >"$known_bad/one-byte-more"
    must_refuse "a copy with one byte more" "EOF on $1/person_class after byte $size" same_bytes "$1/person_class" \
        "$known_bad/one-byte-more"
}
# cmake_warned LOG TEXT: a "CMake Warning" of LOG says TEXT, its wrapping undone.
cmake_warned() {
    local warnings
    warnings=$(awk '/^CMake Warning/ { if (inside) print text; inside = 1; text = ""; next }
        inside && /^(  |$)/ { text = text " " $0; next }
        inside { print text; inside = 0 } END { if (inside) print text }' "$1" | tr -s ' ')
    grep -F -e "$2" <<<"$warnings" >/dev/null || { echo "$1: no warning of CMake says: $2"; return 1; }
}
# imports_only_system_dlls EXE: the Windows program needs no DLL beside it, only Windows' own.
imports_only_system_dlls() {
    local imported
    imported=$(objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if [ -z "$imported" ] || grep -q -v -i -x -e KERNEL32.dll -e msvcrt.dll <<<"$imported"; then
        echo "$1 imports: $(echo "$imported" | tr "\n" " ")" >&2
        return 1
    fi
}
# windows_release_as_built EXE: stripped, no time stamp, ASLR and NX; names what it lacks.
windows_release_as_built() {
    local header flags property lacks=""
    header=$(TZ=UTC0 objdump -p "$1")
    flags=$(objdump -f "$1")
    ! grep -F -w HAS_SYMS <<<"$flags" >/dev/null || lacks="$lacks, no symbol table"
    ! grep -F -w HAS_DEBUG <<<"$flags" >/dev/null || lacks="$lacks, no debugging information"
    grep -E '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970$' <<<"$header" >/dev/null || lacks="$lacks, no time stamp"
    for property in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
        [ "$property" != HIGH_ENTROPY_VA ] || grep -E '^Magic.*\(PE32\+\)$' <<<"$header" >/dev/null || continue
        grep -E "^[[:space:]]+$property\$" <<<"$header" >/dev/null || lacks="$lacks, $property"
    done
    [ -z "$lacks" ] || { echo "$1 lacks what a release program has: ${lacks#, }"; return 1; }
}
# refuse_windows_release_unlike_built x86_64|i686: one linked as the release passes, each lack refused.
refuse_windows_release_unlike_built() {
    local cxx row options lacking
    cxx=$(mingw_cxx "$1")
    printf 'int main() { return 0; }\n' | known_bad_file "windows-$1.cpp" >/dev/null
    "$cxx" -static -o "$known_bad/windows-$1.exe" "$known_bad/windows-$1.cpp" -Wl,--no-insert-timestamp,--strip-all
    windows_release_as_built "$known_bad/windows-$1.exe"
    while IFS='|' read -r row options lacking; do
        [ "$1" = x86_64 ] || [ "$lacking" != HIGH_ENTROPY_VA ] || continue
        # shellcheck disable=SC2086 # the linker's options are words
        "$cxx" -static -o "$known_bad/windows-$1-$row.exe" "$known_bad/windows-$1.cpp" $options
        must_refuse "a $1 Windows program with $row" "lacks what a release program has: ([A-Z_]+, )?$lacking$" \
            windows_release_as_built "$known_bad/windows-$1-$row.exe" </dev/null || return 1
    done <<'ROWS'
its symbols|-Wl,--no-insert-timestamp,--strip-debug|no symbol table
a time stamp|-Wl,--strip-all|no time stamp
no ASLR|-Wl,--no-insert-timestamp,--strip-all,--disable-dynamicbase|DYNAMIC_BASE
no high-entropy ASLR|-Wl,--no-insert-timestamp,--strip-all,--disable-high-entropy-va|HIGH_ENTROPY_VA
no NX|-Wl,--no-insert-timestamp,--strip-all,--disable-nxcompat|NX_COMPAT
ROWS
}
# page_check CHECK PAGE [WHAT FINDING BAD-PAGE]...: CHECK refuses each bad page, then passes PAGE.
page_check() {
    local check=$1 page=$2
    shift 2
    while [ "$#" -ge 3 ]; do
        must_refuse "$1" "$2" "$check" "$3" || return 1
        shift 3
    done
    [ "$#" -eq 0 ] || { echo "page_check $check: a bad page without its WHAT, FINDING and page: $*" >&2; return 1; }
    "$check" "$page"
}
