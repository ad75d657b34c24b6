#!/usr/bin/env bash
# Linux only: the gates read ELF files, count with Linux's tools and cross-build for Windows.
# Quality gates. `bash .ci/check.sh` runs them all; `bash .ci/check.sh GATE...` runs
# only those named, and `--skip GATE` leaves one out; `--help` lists them. Any finding fails the
# gate, and the script stops at the first failure.
set -euo pipefail
unset CDPATH
cd -- "$(dirname -- "$0")/.."
if [ "$(uname -s)" != Linux ]; then
    echo ".ci/check.sh runs on Linux only; elsewhere, bash scripts/test.sh runs the test suite." >&2
    exit 2
fi
. scripts/common.sh
require_programs

sources() { git ls-files '*.cpp' '*.h'; }
shell_scripts() { git ls-files '*.sh' '*.bash' .ci/run; }
# unlisted_scripts LISTED...: the tracked files that are shell scripts by their first line (a #! of
# a shell, or shellcheck's shell directive in a sourced one) and are not among those LISTED.
unlisted_scripts() {
    local file first unlisted=()
    while IFS= read -r file; do
        first=""
        IFS= read -r first <"$file" || true
        [[ $first =~ ^(#!.*[/\ ](ba|da|k|mk|z)?sh( |$)|#\ shellcheck\ shell=) ]] || continue
        [[ " $* " == *" $file "* ]] || unlisted+=("$file")
    done < <(git ls-files)
    [ "${#unlisted[@]}" -eq 0 ] || { echo "shell scripts the gates do not check: ${unlisted[*]}"; return 1; }
}

# copy_sources FOLDER, committed_sources FOLDER WHO: copies of the tracked sources.
# shellcheck source=.ci/copy-sources.sh
. .ci/copy-sources.sh

# Each gate is first shown a known-bad case of its own kind, which it must refuse: a gate that lets
# it pass would let the project's own faults pass too. The cases are written under build/, inside
# the work tree, so that the tools find the project's configuration for them.
known_bad=build/known-bad
known_bad_file() {  # NAME: the file's contents come on standard input
    mkdir -p "$known_bad"
    cat >"$known_bad/$1"
    echo "$known_bad/$1"
}
# must_refuse WHAT FINDING COMMAND...: the command, run on a known-bad case, must run and fail,
# saying FINDING (an extended regular expression): a command that passes, that could not be run
# at all, or that fails for another reason proves nothing of the gate.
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

# hold_gate_locks NAME...: the gate, a subshell whose EXIT trap gives them back, takes the clone's
# locks of those names as the scripts do (build/test.lock, ...), naming its process group in them.
hold_gate_locks() {
    local name
    for name in "$@"; do
        hold_clone "$name"
    done
    note_clone "$(process_group "$BASHPID")"
}

# all_tests_ran RECORD: CTest's record of a run (a test preset's outputJUnitFile) names no test
# skipped or not run: a gate's test run must run every test.
all_tests_ran() {
    local skipped
    [ -f "$1" ] || { echo "CTest left no record of its tests in $1"; return 1; }
    skipped=$(skipped_in "$1")
    [ -z "$skipped" ] || { echo "$1: $skipped; every test must run here"; return 1; }
}
# test_workflow PRESET: the preset's workflow, whose tests must all run. The check of its record is
# first shown one that CTest wrote of a test that skipped itself.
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
# compiled_as_program BUILD SOURCE: SOURCE compiled as the build folder compiles a program's own
# code, with that command (its compiler, flags, warnings) from BUILD/compile_commands.json.
compiled_as_program() {
    local command
    command=$(jq -r '.[] | select(.file | endswith("/person_class/main.cpp")) | .command' "$1/compile_commands.json")
    [ -n "$command" ] || { echo "$1/compile_commands.json has no command for person_class/main.cpp"; return 2; }
    # shellcheck disable=SC2016 # $1 and $2 are the inner shell's
    (cd "$1" && sh -c "${command% -o *}"' -o "$1" -c "$2"' compile "$OLDPWD/$known_bad/one-warning.o" "$OLDPWD/$2")
}
# warnings_are_errors BUILD: the build's promise that a warning of our code stops it, at its edge:
# each source has one warning of one of the flags the programs are built with, and must be refused.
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

# compiler_gate PRESET gcc|clang: the preset's workflow, then a check that its compiler is the one
# it names, first shown the other compiler, and that a warning stops its build.
compiler_gate() {
    local other=clang++
    [ "$2" = gcc ] || other=g++
    must_refuse "$other as $2" "#error not $2" compiled_by "$other" "$2"
    test_workflow "$1"
    compiled_by "$(build_compiler "build/$1")" "$2" || { echo "build/$1 was not built with $2" >&2; return 1; }
    echo "build/$1 was built with $2"
    warnings_are_errors "build/$1"
}
# uses_libcxx PROGRAM: the program was built with LLVM's libc++: its names are in std::__1, and
# none is of GCC's libstdc++ (std::__cxx11, __gnu_cxx).
uses_libcxx() {
    local names ours theirs
    names=$(nm -C "$1")
    ours=$(grep -c 'std::__1::' <<<"$names" || true)
    theirs=$(grep -c -E 'std::__cxx11::|__gnu_cxx::' <<<"$names" || true)
    if [ "$ours" -eq 0 ] || [ "$theirs" -ne 0 ]; then
        echo "$1 is not built with libc++ alone: $ours names of libc++, $theirs of libstdc++"
        return 1
    fi
}
# Shown a program built with libstdc++, then two at the edge: one of libc++ with a single name of
# libstdc++'s, and one of libc++ that uses no name of it.
gate_libcxx() {
    ensure_tools clang libcxx gtest-sources binutils
    printf '#include <iostream>\n#include <string>\nint main() { std::cout << std::string("1"); }\n' |
        known_bad_file libstdcxx.cpp >/dev/null
    clang++ -o "$known_bad/libstdcxx" "$known_bad/libstdcxx.cpp"
    must_refuse "a program built with GCC's libstdc++" "not built with libc\\+\\+ alone: 0 names of libc\\+\\+, [1-9]" \
        uses_libcxx "$known_bad/libstdcxx"
    printf 'namespace __gnu_cxx { int one() { return 1; } }\n#include <iostream>\nint main() { std::cout << __gnu_cxx::one(); }\n' |
        known_bad_file one-gnu-name.cpp >/dev/null
    clang++ -stdlib=libc++ -o "$known_bad/one-gnu-name" "$known_bad/one-gnu-name.cpp"
    must_refuse "a program of libc++ with one name of libstdc++" "[1-9][0-9]* names of libc\\+\\+, 1 of libstdc\\+\\+" \
        uses_libcxx "$known_bad/one-gnu-name"
    printf 'int main() { return 0; }\n' | known_bad_file no-library-name.cpp >/dev/null
    clang++ -stdlib=libc++ -o "$known_bad/no-library-name" "$known_bad/no-library-name.cpp"
    must_refuse "a program that uses no name of libc++" "0 names of libc\\+\\+, 0 of libstdc\\+\\+" \
        uses_libcxx "$known_bad/no-library-name"
    test_workflow libcxx
    uses_libcxx build/libcxx/bin/person_class || { echo "build/libcxx was not built with libc++" >&2; return 1; }
    echo "build/libcxx was built with libc++"
}
gate_gcc() { ensure_tools g++ clang jq; compiler_gate gcc gcc; }
gate_clang() { ensure_tools g++ clang jq; compiler_gate clang clang; }
# The sanitize build's own tests include two programs that overflow a signed integer and a buffer,
# and that must be stopped (SanitizerProbe.*): the sanitizers run with the very options of the
# build, and a report that did not stop the program would pass. Each probe that tests/CMakeLists.txt
# registers must have run and passed: a preset without them would pass them by not running them.
gate_sanitize() {
    ensure_tools jq
    mkdir -p "$known_bad"
    test_workflow sanitize 2>&1 | tee "$known_bad/sanitize.log"
    sed '/Test *#[0-9]*: SanitizerProbe\.StopsASignedOverflow /d' "$known_bad/sanitize.log" >"$known_bad/sanitize-one-probe.log"
    must_refuse "a test run without one of the sanitizer probes" "did not pass: SanitizerProbe\\.StopsASignedOverflow$" \
        sanitizer_probes_passed "$known_bad/sanitize-one-probe.log"
    sanitizer_probes_passed "$known_bad/sanitize.log"
    warnings_are_errors build/sanitize
}
# sanitizer_probes_passed LOG: every sanitizer probe of tests/CMakeLists.txt passed in the test run LOG.
sanitizer_probes_passed() {
    local probe probes failed=()
    probes=$(sed -n 's/.*add_test(NAME \(SanitizerProbe\.[A-Za-z]*\).*/\1/p' tests/CMakeLists.txt)
    [ -n "$probes" ] || { echo "tests/CMakeLists.txt registers no sanitizer probe"; return 1; }
    for probe in $probes; do
        grep -E "Test +#[0-9]+: $probe \.* +Passed" "$1" >/dev/null || failed+=("$probe")
    done
    [ "${#failed[@]}" -eq 0 ] || { echo "$1: the sanitizer probes that did not pass: ${failed[*]}"; return 1; }
}

# Memcheck needs the runtimes linked dynamically, so that it can watch their allocations.
gate_valgrind() {
    ensure_tools valgrind
    cmake --preset test -B build/valgrind -DCMAKE_BUILD_TYPE=Debug -DPERSON_STATIC_RUNTIME=OFF >/dev/null
    cmake --build build/valgrind
    local memcheck=(valgrind --quiet --error-exitcode=99 --leak-check=full "--errors-for-leak-kinds=definite,indirect"
        --track-origins=yes)
    local program
    known_bad_file uninitialised.cpp <<'SOURCE' >/dev/null
int main()
{
    int never_set;
    const volatile int* read = &never_set;
    return *read == 42 ? 1 : 0;
}
SOURCE
    c++ -O0 -o "$known_bad/uninitialised" "$known_bad/uninitialised.cpp"
    must_refuse "a read of an uninitialised int" "depends on uninitialised value" "${memcheck[@]}" "$known_bad/uninitialised"
    # The least a program can leak: one byte, its only pointer overwritten.
    known_bad_file leak.cpp <<'SOURCE' >/dev/null
int main()
{
    char* volatile kept = new char[1];
    kept = nullptr;
    return kept == nullptr ? 0 : 1;
}
SOURCE
    c++ -O0 -o "$known_bad/leak" "$known_bad/leak.cpp"
    must_refuse "a leak of one byte" "^==[0-9]+== 1 bytes in 1 blocks are definitely lost" "${memcheck[@]}" "$known_bad/leak"
    for program in $programs; do
        echo "memcheck: $program"
        "${memcheck[@]}" "build/valgrind/bin/$program" >/dev/null
    done
    known_bad_file skips.cpp <<'SOURCE' >/dev/null
#include <gtest/gtest.h>
TEST(KnownBad, Skips) { GTEST_SKIP() << "a tool is missing"; }
SOURCE
    c++ -o "$known_bad/skips" "$known_bad/skips.cpp" -lgtest_main -lgtest -pthread
    "$known_bad/skips" --gtest_brief=1 >"$known_bad/skips.log" 2>&1
    must_refuse "a GoogleTest run that skipped a test" "GoogleTest skipped tests" none_skipped "$known_bad/skips.log"
    for program in $programs; do
        echo "memcheck: ${program}_test"
        "${memcheck[@]}" "build/valgrind/bin/${program}_test" --gtest_brief=1 | tee "$known_bad/memcheck.log"
        none_skipped "$known_bad/memcheck.log"
    done
}
# none_skipped LOG: GoogleTest's summary in LOG names no test skipped: every test must run here.
none_skipped() {
    if grep -E '^\[  SKIPPED \] [0-9]+ tests?\.' "$1"; then
        echo "$1: GoogleTest skipped tests; every test must run here" >&2
        return 1
    fi
}

# planted_copy NAME LINE: a copy of the tracked sources in build/known-bad/NAME, with LINE added
# to person_method/main.cpp's main just after its record is declared; its folder is printed. A
# main without that declaration stops the gate rather than leave the fault out.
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
# lint_copy FOLDER PRESET: the copy's person_method, the program planted with a fault, and the
# objects it depends on, built through the preset as the gate builds the whole tree.
lint_copy() { (cd "$1" && cmake --preset "$2" && cmake --build --preset "$2" --target person_method); }

# lint_gate PRESET WHAT FINDING LINE: the preset runs its linter on each source as the build
# compiles it, with the build's own flags, and fails the build on a finding. Its workflow checks
# the tree; beside it, so that the gate takes no longer, a copy of the sources with LINE planted
# must be refused by the same preset, saying FINDING. The gate waits for both.
lint_gate() {
    local preset=$1 what=$2 finding=$3 copy refusal status=0
    copy=$(planted_copy "$preset" "$4")
    must_refuse "$what, planted in a copy of person_method/main.cpp" "$finding" lint_copy "$copy" "$preset" &
    refusal=$!
    cmake --workflow --preset "$preset" || status=$?
    wait "$refusal" || status=1
    return "$status"
}
gate_tidy() {
    ensure_tools clang-tidy
    lint_gate tidy "a 0 for a null pointer" \
        'person_method/main\.cpp:[0-9]+:[0-9]+: error: use nullptr \[modernize-use-nullptr,-warnings-as-errors\]' \
        '[[maybe_unused]] const int* none = 0;'
}
gate_cppcheck() {
    ensure_tools cppcheck
    lint_gate cppcheck "a comparison of a value with itself" \
        'person_method/main\.cpp:[0-9]+:[0-9]+: style: Same expression on both sides of .* \[duplicateExpression\]' \
        'if (person_texts::sampleAge == person_texts::sampleAge) { return 1; }'
}

format_check() { clang-format --dry-run -Werror "$@"; }
gate_format() {
    ensure_tools clang-format
    must_refuse "a file with its layout changed" "code should be clang-formatted" format_check \
        "$(printf 'int  main( ) {return 0;}\n' | known_bad_file format.cpp)"
    # At the edge: a file in the project's layout, which passes, and the same with one blank more.
    format_check "$(printf 'int main()\n{\n    return 0;\n}\n' | known_bad_file formatted.cpp)"
    must_refuse "a file with one blank more than its layout" "format-one-blank.cpp:3:14: error: code should be clang-formatted" \
        format_check "$(printf 'int main()\n{\n    return 0; \n}\n' | known_bad_file format-one-blank.cpp)"
    local files
    mapfile -t files < <(sources)
    format_check "${files[@]}"
}

shell_check() { shellcheck --external-sources "$@"; }
gate_shellcheck() {
    ensure_tools shellcheck
    # shellcheck disable=SC2016 # the known-bad script's $1 is meant unquoted
    must_refuse "an unquoted variable" "SC2086" shell_check "$(printf '#!/bin/sh\nrm $1\n' | known_bad_file shellcheck.sh)"
    # shellcheck disable=SC2016 # nor is this one's $n expanded here
    must_refuse "a finding of the lowest severity, style, alone" "SC2004 \\(style\\)" shell_check \
        "$(printf '#!/bin/sh\nn=1\necho "$(( $n + 1 ))"\n' | known_bad_file shellcheck-style.sh)"
    local scripts
    mapfile -t scripts < <(shell_scripts)
    must_refuse "a list of the scripts without .ci/run" "do not check: \\.ci/run$" unlisted_scripts \
        "${scripts[@]/#.ci\/run/}"
    unlisted_scripts "${scripts[@]}"
    shell_check "${scripts[@]}"
}

# Pipelines that end in a reader which may stop early fail at random under pipefail, which is not
# among what shellcheck looks for (.ci/check-pipelines.sh). First shown one of each kind, each
# option and name of a reader it knows, one of them in a file that a script under pipefail sources,
# beside the forms that read it all.
gate_pipelines() {
    ensure_tools shfmt jq
    local scripts
    printf '# shellcheck shell=sh\nseq 100000 | head -n 1\n' | known_bad_file sourced.sh >/dev/null
    known_bad_file pipelines.sh <<'SCRIPT' >/dev/null
#!/usr/bin/env bash
set -euo pipefail
. ./sourced.sh
seq 100000 | grep -q 1
seq 100000 | grep -Fxm1 1
numbers=$(seq 100000 |
    sed -n '/5/{p;q;}')
seq 100000 | awk '/5/ { exit }'
seq 100000 | cat | grep --quiet 5 || true
seq 100000 | grep -l 1
seq 100000 | grep -L 1
seq 100000 | grep --max-count=1 1
seq 100000 | grep --silent 1
seq 100000 | grep --files-with-matches 1
seq 100000 |& head -n 1
seq 100000 | sed 5q
seq 100000 | /usr/bin/head -n 1
seq 100000 | egrep -q 1
seq 100000 | gawk 'NR == 5 { exit }'
seq 100000 | grep -c 5 >/dev/null
seq 100000 | grep --line-buffered -i -v -e q >/dev/null
seq 100000 | sed -n 5p
seq 100000 | sed 's/q/Q/' >/dev/null
seq 100000 | tail -n 1
seq 100000 | awk '{ n++ } END { print n }'
grep -q 5 <<<"$numbers"
SCRIPT
    must_refuse "sixteen readers that may stop early, beside the forms that read it all" \
        "^16 pipelines end in a reader that may stop early" \
        bash .ci/check-pipelines.sh "$known_bad/pipelines.sh" "$known_bad/sourced.sh"
    mapfile -t scripts < <(shell_scripts)
    bash .ci/check-pipelines.sh "${scripts[@]}"
}

# sh_quoted TEXT: TEXT as one word of sh, whatever bytes it holds.
sh_quoted() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
# sh_that_notes FOLDER COMMAND: FOLDER/sh, which notes its pid in FOLDER/started, then runs
# COMMAND (words of sh) with its arguments.
sh_that_notes() {
    printf '#!/bin/sh\necho "$$" >>%s\nexec %s "$@"\n' "$(sh_quoted "$1/started")" "$2" >"$1/sh"
    chmod +x "$1/sh"
}
# ran_under FOLDER: the shell of that folder, first on PATH as sh, is what ran: its sh notes each
# start in FOLDER/started.
ran_under() {
    [ -s "$1/started" ] || { echo "the sh of $1 never ran"; return 1; }
}

# showed_every_program LOG: run-programs.sh's LOG shows the first line of the sample once for each
# program.
showed_every_program() {
    local shown
    shown=$(grep -c -F -e "${sample_hex%%0A*}0A" "$1" || true)
    [ "$shown" -eq "$(wc -w <<<"$programs")" ] ||
        { echo "$1: run-programs.sh's output shows $shown of the programs' first line, not one for each of: $programs"; return 1; }
}

# The POSIX scripts that run programs hold under each POSIX shell Debian offers, each also as the
# sh first on PATH, so that the scripts' own sh commands run under it too.
gate_shells() (
    ensure_tools dash mksh yash posh ksh busybox
    local work shell script
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/unused"
    must_refuse "a script run under another shell than the one named" "never ran" ran_under "$work/unused"
    # As the loop leaves it before each script: emptied, and never written.
    : >"$work/unused/started"
    must_refuse "a script after which the shell's note is still empty" "never ran" ran_under "$work/unused"
    local shells=(dash bash mksh yash posh ksh busybox) tests=(test-lib-test show-output-test test-sh-test common-sh-test)
    local pair pairs=() jobs
    jobs=$(nproc)
    [ "$jobs" -ge 2 ] || jobs=2
    for shell in "${shells[@]}"; do
        mkdir "$work/$shell"
        if [ "$shell" = busybox ]; then
            set -- busybox sh
        else
            set -- "$(command -v "$shell")"
        fi
        sh_that_notes "$work/$shell" "$*"
    done
    # The scripts' tests, each with a scratch folder and a note of its own, side by side: as many
    # at once as the machine has cores.
    for shell in "${shells[@]}"; do
        for script in "${tests[@]}"; do
            pair=$work/$shell/$script
            mkdir "$pair"
            sh_that_notes "$pair" "$(sh_quoted "$work/$shell/sh")"
            while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
            { PATH="$pair:$PATH" sh "tests/scripts/$script.sh" && ran_under "$pair" && : >"$pair/passed"; } >"$pair/log" 2>&1 &
            pairs+=("$pair")
        done
    done
    wait
    for pair in "${pairs[@]}"; do
        [ -e "$pair/passed" ] || { cat "$pair/log"; echo "failed: ${pair#"$work"/} (its output above)" >&2; return 1; }
    done
    for shell in "${shells[@]}"; do
        echo "under $shell as sh: ${tests[*]/%/.sh}, run-programs.sh"
        # One shell at a time: run-programs.sh holds the clone's build/release.lock.
        : >"$work/$shell/started"
        PATH="$work/$shell:$PATH" sh scripts/run-programs.sh >"$work/log" 2>&1 || { cat "$work/log"; return 1; }
        ran_under "$work/$shell"
        if [ "$shell" = dash ]; then
            # Its first line of the sample once left out, then once shown twice.
            awk -v first="${sample_hex%%0A*}0A" '!done && index($0, first) { done = 1; next } 1' \
                "$work/log" >"$work/one-less.log"
            must_refuse "run-programs.sh's output with a program's first line left out" "shows 2 of the" \
                showed_every_program "$work/one-less.log"
            awk -v first="${sample_hex%%0A*}0A" '!done && index($0, first) { done = 1; print } 1' \
                "$work/log" >"$work/one-more.log"
            must_refuse "run-programs.sh's output with a program's first line shown twice" "shows 4 of the" \
                showed_every_program "$work/one-more.log"
        fi
        showed_every_program "$work/log" || { cat "$work/log"; echo "(run-programs.sh under $shell)" >&2; return 1; }
    done
)

# same_bytes A B: the two files are the same bytes; shown first two that are not, then a copy of
# one with a single byte changed in its middle, and one with a byte more at its end.
same_bytes() { cmp "$1" "$2"; }
# flip_byte FILE OFFSET: the byte at OFFSET of FILE, its bits inverted, written in its place.
flip_byte() {
    local value
    value=$(od -An -v -tu1 -j "$2" -N 1 "$1")
    printf '%b' "$(printf '\\0%03o' "$((255 - value))")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
refuse_different_programs() {
    local size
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

# The release programs, Linux and Windows, built twice from two source folders at different
# paths, are the same byte for byte.
gate_reproducible() (
    ensure_tools mingw
    local work copy preset program file
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    for copy in "$work/a" "$work/b/another/path"; do
        copy_sources "$copy"
        for preset in release windows-release; do
            echo "building $preset in $copy"
            (cd "$copy" && cmake --workflow --preset "$preset" >"$work/build.log" 2>&1) ||
                { cat "$work/build.log"; return 1; }
        done
    done
    refuse_different_programs "$work/a/build/release/bin"
    for program in $programs; do
        for file in "release/bin/$program" "windows-release/bin/$program.exe"; do
            same_bytes "$work/a/build/$file" "$work/b/another/path/build/$file"
            echo "same bytes: $file"
        done
    done
)

# cmake_warned LOG TEXT: CMake's output LOG holds a warning (a "CMake Warning" and its indented
# lines, whose wrapping is undone) that says TEXT; a line that says it outside one is no warning.
cmake_warned() {
    local warnings
    warnings=$(awk '/^CMake Warning/ { if (inside) print text; inside = 1; text = ""; next }
        inside && /^(  |$)/ { text = text " " $0; next }
        inside { print text; inside = 0 } END { if (inside) print text }' "$1" | tr -s ' ')
    grep -F -e "$2" <<<"$warnings" >/dev/null || { echo "$1: no warning of CMake says: $2"; return 1; }
}

# A toolchain that cannot link statically still builds the release programs, dynamically, and
# says so in a warning; shown with a compiler that refuses -static. The check of the warning is
# first shown the same output with its "CMake Warning" line taken out.
gate_static-fallback() (
    local work program log
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    copy_sources "$work/src"
    cat >"$work/c++" <<'WRAPPER'
#!/bin/sh
for argument in "$@"; do
    [ "$argument" = -static ] && { echo "c++: -static is not supported here" >&2; exit 1; }
done
exec c++ "$@"
WRAPPER
    chmod +x "$work/c++"
    log="$work/build.log"
    (cd "$work/src" && CXX="$work/c++" cmake --workflow --preset release >"$log" 2>&1) || { cat "$log"; return 1; }
    sed '/^CMake Warning/d' "$log" >"$work/not-warned.log"
    must_refuse "the warning's words, but not as a warning" "no warning of CMake says" cmake_warned \
        "$work/not-warned.log" 'compiles a C++ program but cannot link it statically, so the three programs are linked dynamically'
    cmake_warned "$log" 'compiles a C++ program but cannot link it statically, so the three programs are linked dynamically' ||
        { cat "$log"; return 1; }
    grep -q -e '-static is not supported here' "$log" ||
        { cat "$log"; echo "the warning does not quote the toolchain" >&2; return 1; }
    for program in $programs; do
        "$work/src/build/release/bin/$program" >"$work/out"
        [ "$(hex_of "$work/out")" = "$sample_hex" ] || { echo "$program wrote $(hex_of "$work/out")" >&2; return 1; }
        grep -q NEEDED <(readelf -d "$work/src/build/release/bin/$program") ||
            { echo "$program is not linked dynamically" >&2; return 1; }
        echo "linked dynamically, writes the sample: $program"
    done
    # Flags under which nothing compiles are told apart from a toolchain that cannot link statically.
    rm -rf "$work/src/build"
    if (cd "$work/src" && CXXFLAGS=-U_GNU_SOURCE cmake --preset release >"$log" 2>&1) ||
        ! grep -q 'cannot compile a C++ program with the flags of this build' "$log"; then
        cat "$log"
        echo "a compile failure was not told from a link failure" >&2
        return 1
    fi
    echo "told a compile failure from a link failure"
)

# imports_only_system_dlls EXE: the Windows program needs no DLL beside it, only Windows' own.
imports_only_system_dlls() {
    local imported
    imported=$(objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if [ -z "$imported" ] || grep -q -v -i -x -e KERNEL32.dll -e msvcrt.dll <<<"$imported"; then
        echo "$1 imports: $(echo "$imported" | tr "\n" " ")" >&2
        return 1
    fi
}

# windows_release_as_built EXE: what the build makes of a Windows release program: stripped (no
# symbol table, no debugging information), stamped with no time, and with ASLR (DYNAMIC_BASE, and
# HIGH_ENTROPY_VA for a 64-bit program) and NX (NX_COMPAT). Names each of these it lacks.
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
# refuse_windows_release_unlike_built x86_64|i686: a program linked as the Windows release is, which
# passes, then the same linked with one of those properties left out, which must be refused.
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

# The tests run the programs of the test and windows-mingw builds: they must be the very programs
# the release and windows-release presets ship, byte for byte. What Windows users are given
# imports nothing but Windows' own DLLs, and is as the release build promises (stripped, ASLR, NX).
gate_shipped() (
    ensure_tools mingw wine gtest-sources
    local shipped tested program file
    trap release_clone EXIT
    hold_gate_locks test release
    for shipped in release windows-release; do
        tested="test"
        [ "$shipped" = release ] || tested=windows-mingw
        echo "building $shipped and $tested"
        cmake --workflow --preset "$shipped" >/dev/null
        { cmake --preset "$tested" && cmake --build --preset "$tested"; } >/dev/null
        [ "$shipped" = windows-release ] || refuse_different_programs "build/$shipped/bin"
        for program in $programs; do
            file="bin/$program"
            [ "$shipped" = release ] || file="$file.exe"
            same_bytes "build/$shipped/$file" "build/$tested/$file"
            echo "tested as shipped: build/$tested/$file = build/$shipped/$file"
        done
    done
    printf '#include <iostream>\nint main() { std::cout << 1; }\n' | known_bad_file dll.cpp >/dev/null
    "$(mingw_cxx x86_64)" -o "$known_bad/dll.exe" "$known_bad/dll.cpp"
    must_refuse "a program that needs MinGW's DLLs" "imports: .*libstdc\\+\\+-6\\.dll" imports_only_system_dlls "$known_bad/dll.exe"
    # At the edge: static but for one DLL of MinGW's, the last it imports.
    "$(mingw_cxx x86_64)" -static-libgcc -static-libstdc++ -o "$known_bad/one-dll.exe" "$known_bad/dll.cpp"
    must_refuse "a program that needs one DLL of MinGW's" "imports: KERNEL32\\.dll msvcrt\\.dll libwinpthread-1\\.dll $" \
        imports_only_system_dlls "$known_bad/one-dll.exe"
    refuse_windows_release_unlike_built x86_64
    for program in $programs; do
        imports_only_system_dlls "build/windows-release/bin/$program.exe"
        windows_release_as_built "build/windows-release/bin/$program.exe"
        echo "imports only Windows' own DLLs, stripped, ASLR and NX: build/windows-release/bin/$program.exe"
    done
)

# What a 32-bit test run says: all its tests ran and passed, or none ran, and it says why.
x86_tests_ran() {
    if grep -q -e 'NotRunWithoutWine32' -e 'The following tests did not run' "$1" ||
        ! grep -q '^100% tests passed, 0 tests failed out of [1-9]' "$1"; then
        echo "$1: the 32-bit tests did not all run and pass"
        return 1
    fi
}
x86_tests_not_run() {
    cmake_warned "$1" 'This Wine does not run 32-bit Windows programs' &&
        grep -q 'Emulator.NotRunWithoutWine32 .*Skipped' "$1" && ! grep -q 'Registration\.' "$1"
}
# windows_32bit EXE: the Windows program is a 32-bit one (PE32, for i386).
windows_32bit() {
    grep -q 'file format pei-i386$' <(objdump -f "$1") || { echo "$1 is not a 32-bit Windows program"; return 1; }
}

# The 32-bit Windows builds: the programs of the test build are those of the release build, and
# they are 32-bit (PE32, i386) programs that need no DLL but Windows' own. Every test runs, under
# a Wine with its 32-bit loader (Debian's wine32); under one without it, the workflow passes and
# says that its tests were not run: shown here with the 32-bit loader hidden, in a mount
# namespace of the run's own.
gate_windows-x86() {
    ensure_tools mingw mingw32 wine wine32 gtest-sources
    local program file loader=/usr/lib/wine/wine
    mkdir -p "$known_bad"
    printf 'int main() { return 0; }\n' | known_bad_file x86_64.cpp >/dev/null
    "$(mingw_cxx x86_64)" -o "$known_bad/x86_64.exe" "$known_bad/x86_64.cpp"
    must_refuse "a 64-bit Windows program" "is not a 32-bit Windows program" windows_32bit "$known_bad/x86_64.exe"
    refuse_windows_release_unlike_built i686
    cmake --workflow --preset windows-x86-release >/dev/null
    echo "the windows-x86 workflow under a Wine that runs no 32-bit program ($loader hidden), in a new prefix"
    rm -rf build/windows-x86/wineprefix
    # shellcheck disable=SC2016 # $1 is the inner shell's
    unshare --mount sh -c 'mount --bind /dev/null "$1" && exec cmake --workflow --preset windows-x86' \
        sh "$loader" >"$known_bad/x86-not-run.log" 2>&1 || { cat "$known_bad/x86-not-run.log"; return 1; }
    x86_tests_not_run "$known_bad/x86-not-run.log" ||
        { cat "$known_bad/x86-not-run.log"; echo "it did not say that its tests were not run" >&2; return 1; }
    echo "passed, and said that its tests were not run"
    sed '/^CMake Warning/d' "$known_bad/x86-not-run.log" >"$known_bad/x86-not-warned.log"
    must_refuse "a run that says why its tests were not run, but not in a warning" "no warning of CMake says" \
        x86_tests_not_run "$known_bad/x86-not-warned.log"
    must_refuse "a 32-bit test run that ran no test" "did not all run and pass" x86_tests_ran "$known_bad/x86-not-run.log"
    must_refuse "a 32-bit test run that ran no test" "1 skipped: Emulator.NotRunWithoutWine32" \
        all_tests_ran "$(tests_record_of windows-x86)"
    test_workflow windows-x86 2>&1 | tee "$known_bad/x86.log"
    x86_tests_ran "$known_bad/x86.log"
    # At the edge: the same run, but for one test that failed, or one that did not run.
    sed 's/^100% tests passed, 0 tests failed out of \([0-9]*\)/99% tests passed, 1 tests failed out of \1/' \
        "$known_bad/x86.log" >"$known_bad/x86-one-failed.log"
    must_refuse "a 32-bit test run with one test failed" "did not all run and pass" x86_tests_ran "$known_bad/x86-one-failed.log"
    { cat "$known_bad/x86.log" && printf 'The following tests did not run:\n\t  1 - Program.person_class (Skipped)\n'; } \
        >"$known_bad/x86-one-skipped.log"
    must_refuse "a 32-bit test run with one test not run" "did not all run and pass" x86_tests_ran "$known_bad/x86-one-skipped.log"
    for program in $programs; do
        file="bin/$program.exe"
        same_bytes "build/windows-x86-release/$file" "build/windows-x86/$file"
        windows_32bit "build/windows-x86-release/$file"
        imports_only_system_dlls "build/windows-x86-release/$file"
        windows_release_as_built "build/windows-x86-release/$file"
        echo "32-bit, imports only Windows' own DLLs, stripped, ASLR and NX, tested as shipped: build/windows-x86-release/$file"
    done
}

# What start-up costs, and how the release programs are linked and hardened (bench/run.sh).
# The benchmark runs once and keeps its measurements; then its judge, the code that gave that
# run's verdict, is shown them at each edge: every bound set to the programs' own figures, which
# it must pass, and one unit below, which it must refuse; and copies with one figure planted
# just past what is promised, which it must refuse, naming it.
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

# README.md's transcripts, its lines indented by four spaces (Markdown's code blocks): cram runs
# each "$ " command on a scratch git copy of the sources, from its top, and the command must print
# exactly the lines shown after it. Run on PAGE, a copy of the README in folder WORK.
run_transcripts() {
    local page=$1 work=$2 copy
    copy=$(mktemp -d "$work/sources.XXXXXX")
    committed_sources "$copy" readme
    # cram starts its shell in a folder of its own and in the C locale; this one goes to the copy
    # first, in the locale of a learner's terminal.
    cram3 --indent=4 --shell=/bin/sh \
        --shell-opts="-c 'cd \"\$1\" && unset LANGUAGE && export LANG=C.UTF-8 LC_ALL=C.UTF-8 && exec sh' transcript $copy" "$page"
}

# page_check CHECK PAGE [WHAT FINDING BAD-PAGE]...: the function CHECK, given each known-bad page,
# must refuse it, saying FINDING; then, given PAGE, it must pass. One function for both, so that
# the check the README passes is the very one shown to refuse.
page_check() {
    local check=$1 page=$2
    shift 2
    while [ "$#" -ge 3 ]; do
        must_refuse "$1" "$2" "$check" "$3" || return 1
        shift 3
    done
    "$check" "$page"
}

# The code README.md quotes is still in its files, its transcripts still print what they show, its
# picture of the record holds the bytes they print, its first screen shows the commands the fresh
# gate runs, the teacher's list of files builds alone, and the first set-up command prints what
# the README shows. Each check is first shown a page that is no longer true.
gate_readme() (
    local work program
    ensure_tools cram3 clang valgrind binutils
    work=$(mktemp -d)
    trap 'rm -rf "$work"; release_clone' EXIT
    # shellcheck disable=SC2317 # called through page_check
    quotes_of() { sh .ci/check-quotes.sh "$1" .; }
    # shellcheck disable=SC2016 # the backticks are Markdown's
    sed 's/`show(person);`/`show(person); \/\/ no longer there`/' README.md >"$work/quote.md"
    # shellcheck disable=SC2016
    sed 's/| `Person person;` |/| `Person person` |/' README.md >"$work/partial.md"
    # shellcheck disable=SC2016
    sed 's/^| `person_class\/main.cpp` |/| `person_class\/missing.cpp` |/' README.md >"$work/missing.md"
    grep -v '^|' README.md >"$work/no-quotes.md"
    page_check quotes_of README.md \
        "a quote of a line its file does not have" "quotes a line person_byvalue/main.cpp does not have" "$work/quote.md" \
        "a quote of part of a line" "quotes a line person_class/main.cpp does not have: Person person$" "$work/partial.md" \
        "a quote of a missing file" "quotes person_class/missing.cpp, which does not exist" "$work/missing.md" \
        "a page that quotes nothing" "quotes no code" "$work/no-quotes.md"

    # The first transcript alone, with the age it shows changed.
    # shellcheck disable=SC2317 # called through page_check
    transcripts_of() { run_transcripts "$1" "$work"; }
    awk '/^    \$ / { started = 1 } started && !/^    / && !/^$/ { exit } started' README.md |
        sed '0,/:30$/s//:31/' >"$work/falsified.md"
    cp README.md "$work/README.md"
    page_check transcripts_of "$work/README.md" \
        "a transcript that shows what its commands do not print" "^-    .*:31$" "$work/falsified.md"
    sed '/^  0- 3 /s/83 6B 83 82/83 6B 83 83/' README.md >"$work/picture.md"
    page_check record_picture_agrees README.md \
        "a picture of the record that is not what its dumps print" "^\\+1: 83 6b 83 83$" "$work/picture.md"
    echo "README.md: every transcript prints what it shows, and the record's picture what they print"
    sed '0,/^bash scripts\/test.sh$/s//bash scripts\/test.sh --windows/' README.md >"$work/quick.md"
    sed '/^## Build and test everything$/,$s/^bash scripts\/run-programs.sh$/sh scripts\/run-programs.sh/' \
        README.md >"$work/section.md"
    awk '/^## / { started = 1 } started' README.md >"$work/no-quick.md"
    page_check quick_start_agrees README.md \
        "a first screen that shows another command" "^\\+bash scripts/test.sh --windows$" "$work/quick.md" \
        "a set-up command that is not the first screen's" "^-sh scripts/run-programs.sh$" "$work/section.md" \
        "a first screen without the commands" "no commands before its first section" "$work/no-quick.md"
    echo "README.md: its first screen shows the clone and the set-up commands that the fresh gate runs"
    # shellcheck disable=SC2016 # the backticks are Markdown's
    sed 's/; and `common\/standard_output.h`/; and common-standard-output/' docs/teaching.md >"$work/no-output.md"
    # shellcheck disable=SC2016
    sed 's/ and `tests\/guarded_text.h`/ and tests-guarded-text/' docs/teaching.md >"$work/no-guard.md"
    page_check students_files_build docs/teaching.md \
        "a list for students without the programs' output header" "standard_output.h: No such file" \
        "$work/no-output.md" \
        "a list for students without a header the test needs" "guarded_text.h: No such file" "$work/no-guard.md"
    echo "docs/teaching.md: the files it lists for students build, alone, and the test passes"

    # The README's first set-up command, on a UTF-8 terminal, prints what the README shows.
    echo "running bash scripts/run-programs.sh"
    LC_ALL=C.UTF-8 bash scripts/run-programs.sh >"$work/shown" 2>&1 || { cat "$work/shown"; return 1; }
    # shellcheck disable=SC2317 # called through page_check
    output_of() { shows_what_readme_says "$1" "$work/shown"; }
    sed 's/exit status 0, 22 bytes/exit status 0, 23 bytes/' README.md >"$work/falsified-output.md"
    page_check output_of README.md \
        "a README that shows another output" "^-.*: exit status 0, 23 bytes$" "$work/falsified-output.md" ||
        { cat "$work/shown"; return 1; }
    echo "bash scripts/run-programs.sh prints what README.md shows"
    # What it built is read under its lock, which it gave back as it ended.
    hold_gate_locks release
    must_refuse "a program that is not stripped" "is not stripped" stripped build/release/bin/person_class
    for program in $programs; do
        stripped "build/release/install/bin/$program"
    done
    echo "the programs it installs are stripped"
)

# record_picture_agrees PAGE: the picture of the record's 44 bytes holds the bytes the page's three
# dumps of it print (od -An -v -tx1 -w4, four bytes a line): the sample in its first column, the
# 41 letters after age = 30 in its last, and in the middle the same but for age, which is what the
# third dump, the copy alone, left there.
record_picture_agrees() {
    local groups dumps drawn
    groups=$(awk '/^The 44 bytes, as the three runs above printed them/ { found = 1 }
        found && /^```text/ { inside = 1; next } inside && /^```/ { exit } inside' "$1" |
        grep -E '^ *[0-9]+- *[0-9]+ ' | grep -o -E '([0-9A-F]{2} ){3}[0-9A-F]{2}' | tr A-F a-f)
    dumps=$(awk '/^    \$ .*\| od -An -v -tx1 -w4/ { n++; inside = 1; next }
        /^    \$ / || !/^    / { inside = 0 } inside { print n ": " substr($0, 6) }' "$1")
    drawn=$(awk '{ column[NR % 3] = column[NR % 3] "\n" $0 }
        END { n = split(substr(column[1], 2), sample, "\n"); split(substr(column[2], 2), copied, "\n")
              split(substr(column[0], 2), assigned, "\n")
              for (i = 1; i <= n; ++i) print "1: " sample[i]
              for (i = 1; i <= n; ++i) print "2: " assigned[i]
              print "3: " copied[n]
              for (i = 1; i < n; ++i) if (copied[i] != assigned[i]) print "the middle column differs from the last in line " i }' <<<"$groups")
    [ "$(wc -l <<<"$dumps")" -eq 23 ] || { echo "$1: not the three dumps of 11, 11 and 1 lines" >&2; return 1; }
    diff -u --label "the page's dumps" --label "its picture" <(printf '%s\n' "$dumps") <(printf '%s\n' "$drawn")
}

# fresh_refused LOG: fresh-machine.sh's output says that Debian 12's transcripts run refused the
# known-bad README at the transcripts of "Try it", and that what they printed there names the
# Valgrind it does not install.
fresh_refused() {
    local try='transcripts of "Try it" of '
    if ! grep -q -E "^run 12-transcripts: passed in [0-9]+ s, and refused: $try" "$1"; then
        echo "no refusal of the known-bad README's $try... by run 12-transcripts"
        return 1
    fi
    if ! grep -q -E '^\[12-transcripts\]   \| .*valgrind: not found' "$1"; then
        echo "run 12-transcripts refused the known-bad README, but not for want of valgrind (no \"valgrind: not found\")"
        return 1
    fi
}

# The README's commands on Debian 12 and 13 as they come (.ci/fresh-machine.sh): the clone and the
# two set-up commands as root and as a user without root, then the transcripts, each after
# installing only what the README names for it. In the same runs, Debian 12's transcripts of
# "Try it" are first run from a README that leaves Valgrind out, before it is installed, and must
# fail; the check of that refusal is first shown the outputs of refusals that prove nothing.
gate_fresh() {
    local status=0 page=$known_bad/fresh.md log=$known_bad/fresh.log refusal
    mkdir -p "$known_bad"
    refusal='[12-transcripts]   | +  sh: 1: valgrind: not found'
    printf '%s\n' 'run 12-transcripts: passed in 95 s, and refused: transcripts of "Build one program by hand" of x.md' \
        "$refusal" >"$known_bad/fresh-elsewhere.log"
    printf '%s\n' 'run 12-transcripts: passed in 95 s, and refused: transcripts of "Try it" of x.md' \
        '[12-transcripts]   | +  sh: 1: clang: not found' >"$known_bad/fresh-other-reason.log"
    printf '%s\n' 'run 12-transcripts: passed in 95 s, and refused: transcripts of "Try it" of x.md' \
        '[12-user]   | +  sh: 1: valgrind: not found' >"$known_bad/fresh-other-run.log"
    printf '%s\n' 'run 12-transcripts: passed in 95 s' "$refusal" >"$known_bad/fresh-not-refused.log"
    must_refuse "a refusal at another section" "no refusal .* by run 12-transcripts" fresh_refused "$known_bad/fresh-elsewhere.log"
    must_refuse "a refusal for another package" "not for want of valgrind" fresh_refused "$known_bad/fresh-other-reason.log"
    must_refuse "Valgrind missed by another run" "not for want of valgrind" fresh_refused "$known_bad/fresh-other-run.log"
    must_refuse "a run that refused nothing" "no refusal" fresh_refused "$known_bad/fresh-not-refused.log"
    sed '/^sudo apt-get install -y clang valgrind/s/ valgrind//' README.md >"$page"
    if cmp -s README.md "$page"; then
        echo "the fresh gate's known-bad README is the README itself: no line \"sudo apt-get install -y clang valgrind\" to take Valgrind out of" >&2
        return 1
    fi
    bash .ci/fresh-machine.sh --known-bad "$page" 2>&1 | tee "$log" || status=$?
    [ "$status" -eq 0 ] || return "$status"
    fresh_refused "$log" >&2 || return 1
    echo "refused, as it must: a README that does not install what its transcripts need"
}

# quick_start_agrees PAGE: the commands of the page's first screen, before its first section, are
# the ones the fresh gate runs: the clone block of "Get the sources", then the blocks of "Build and
# test everything".
quick_start_agrees() {
    local shown ran
    # shellcheck disable=SC2016 # the backticks are Markdown's
    shown=$(awk '/^## / { exit } inside && /^```/ { exit } inside; /^```sh$/ { inside = 1 }' "$1")
    [ -n "$shown" ] || { echo "$1: no commands before its first section"; return 1; }
    # shellcheck disable=SC2016
    ran=$(awk '/^```/ { fenced = !fenced }
        !fenced && /^## / { sources = ($0 == "## Get the sources, and what each part needs")
                            commands = ($0 == "## Build and test everything"); blocks = 0 }
        /^```sh$/ { inside = 1; ++blocks; next } inside && /^```/ { inside = 0; next }
        inside && ((sources && blocks == 1) || commands)' "$1")
    diff -u --label "what the fresh gate runs" --label "the first screen of $1" <(printf '%s\n' "$ran") \
        <(printf '%s\n' "$shown")
}

# students_files_build PAGE: the files the teacher's PAGE lists for students, copied alone into an
# empty folder, build: each program with the README's commands of "Build one program by hand", the
# test with the page's own command, which it then runs.
students_files_build() {
    local folder status=0
    mkdir -p "$known_bad"
    folder=$(mktemp -d "$known_bad/students.XXXXXX")
    students_build_in "$1" "$folder" || status=$?
    rm -rf "$folder"
    return "$status"
}
students_build_in() {
    local file command
    # shellcheck disable=SC2016 # the backticks are Markdown's
    for file in $(awk '/^## / { on = ($0 == "## What students need, in order") } on' "$1" |
        grep -o -E '`[a-z_]+/[a-z_]+\.(h|cpp)`' | tr -d '`' | sort -u); do
        mkdir -p "$2/$(dirname "$file")"
        cp "$file" "$2/$file"
    done
    mkdir "$2/build"
    while IFS= read -r command; do
        (cd "$2" && eval "$command") || return 1
    done < <(sed -n 's/^    \$ \(g++ .* -o build\/[a-z_]* [a-z_]*\/main\.cpp\)$/\1/p' README.md)
    for file in $programs; do
        [ -x "$2/build/$file" ] || { echo "README.md built no build/$file from the students' files"; return 1; }
    done
    # shellcheck disable=SC2016
    command=$(grep -o -E '`g\+\+ [^`]* tests/[a-z_]+\.cpp [^`]*`' "$1" | tr -d '`')
    [ -n "$command" ] || { echo "$1: no command that builds a test"; return 1; }
    (cd "$2" && eval "$command" && ./person_class_test --gtest_brief=1)
}

# shows_what_readme_says PAGE OUTPUT: run-programs.sh's OUTPUT, from its header on, is the block
# the PAGE shows for person_class, then the same for each other program.
shows_what_readme_says() {
    local block program
    block=$(awk '/it prints, on a UTF-8 terminal:$/ { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next } inside' "$1")
    {
        printf '%s\n' "$block"
        for program in $programs; do
            [ "$program" = person_class ] && continue
            echo
            printf '%s\n' "$block" | sed -n '/person_class: /,$p' | sed "s/person_class:/$program:/"
        done
    } >"$known_bad/readme-expects"
    sed -n '/^The programs write Shift_JIS/,$p' "$2" | diff -u "$known_bad/readme-expects" -
}
stripped() {
    if grep -q -F .symtab <(readelf -SW "$1"); then
        echo "$1 is not stripped: it has a symbol table"
        return 1
    fi
}

# Ctrl-C and SIGTERM stop the gate that runs, and this script, at once.
# shellcheck source=.ci/interrupts.bash
. .ci/interrupts.bash

all_gates=(gcc clang libcxx sanitize valgrind tidy cppcheck format shellcheck pipelines shells readme fresh reproducible
    static-fallback shipped windows-x86 bench)
usage() {
    echo "usage: bash .ci/check.sh [GATE...] [--skip GATE]..."
    echo "Runs the named gates, or every gate; --skip leaves one out. The gates: ${all_gates[*]}"
}
refuse() {
    echo ".ci/check.sh: $1" >&2
    usage >&2
    exit 2
}
known_gate() { [[ " ${all_gates[*]} " == *" $1 "* ]]; }
gates=()
skipped=()
while [ "$#" -gt 0 ]; do
    case $1 in
    -h | --help)
        usage
        exit 0
        ;;
    --skip)
        [ "$#" -ge 2 ] || refuse "--skip needs the name of a gate"
        known_gate "$2" || refuse "unknown gate '$2' after --skip"
        skipped+=("$2")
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

require_temporary_folder
stoppable ensure_tools git cmake ninja c++ gtest
for gate in "${to_run[@]}"; do
    echo "=== gate: $gate"
    gate_started=$(date +%s)
    stoppable "gate_$gate"
    echo "=== gate $gate passed in $(($(date +%s) - gate_started)) s"
done
echo "=== all gates passed: ${to_run[*]}"
