#!/usr/bin/env bash
# Linux only: the gates read ELF files, count with Linux's tools and cross-build for Windows.
# Quality gates. `bash .ci/check.sh` runs them all; `bash .ci/check.sh GATE...` runs
# only those named, and `--skip GATE` leaves one out; `--help` lists them. Any finding fails the
# gate, and the script stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(uname -s)" != Linux ]; then
    echo ".ci/check.sh runs on Linux only; elsewhere, bash scripts/test.sh runs the test suite." >&2
    exit 2
fi
. scripts/common.sh
require_programs

sources() { git ls-files '*.cpp' '*.h'; }
cpp_sources() { git ls-files '*.cpp'; }
shell_scripts() { git ls-files '*.sh' .ci/run; }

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

# compiler_gate PRESET gcc|clang: the preset's workflow, then a check that its compiler is the one
# it names, first shown the other compiler.
compiler_gate() {
    local other=clang++
    [ "$2" = gcc ] || other=g++
    must_refuse "$other as $2" "#error not $2" compiled_by "$other" "$2"
    cmake --workflow --preset "$1"
    compiled_by "$(build_compiler "build/$1")" "$2" || { echo "build/$1 was not built with $2" >&2; return 1; }
    echo "build/$1 was built with $2"
}
# uses_libcxx PROGRAM: the program was built with LLVM's libc++: its names are in std::__1, and
# none is of GCC's libstdc++ (std::__cxx11, __gnu_cxx).
uses_libcxx() {
    local names
    names=$(nm -C "$1")
    if ! grep -q 'std::__1::' <<<"$names" || grep -q -E 'std::__cxx11::|__gnu_cxx::' <<<"$names"; then
        echo "$1 is not built with libc++: $(grep -c -E 'std::__cxx11::|__gnu_cxx::' <<<"$names") names of libstdc++"
        return 1
    fi
}
gate_libcxx() {
    ensure_tools clang libcxx gtest-sources binutils
    printf '#include <iostream>\n#include <string>\nint main() { std::cout << std::string("1"); }\n' |
        known_bad_file libstdcxx.cpp >/dev/null
    clang++ -o "$known_bad/libstdcxx" "$known_bad/libstdcxx.cpp"
    must_refuse "a program built with GCC's libstdc++" "not built with libc\\+\\+: [1-9]" uses_libcxx \
        "$known_bad/libstdcxx"
    cmake --workflow --preset libcxx
    uses_libcxx build/libcxx/bin/person_class || { echo "build/libcxx was not built with libc++" >&2; return 1; }
    echo "build/libcxx was built with libc++"
}
gate_gcc() { ensure_tools g++ clang; compiler_gate gcc gcc; }
gate_clang() { ensure_tools g++ clang; compiler_gate clang clang; }
# The sanitize build's own tests include two programs that overflow a signed integer and a buffer,
# and that must be stopped (SanitizerProbe.*): the sanitizers run with the very options of the
# build, and a report that did not stop the program would pass.
gate_sanitize() { cmake --workflow --preset sanitize; }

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
    for program in $programs; do
        echo "memcheck: $program"
        "${memcheck[@]}" "build/valgrind/bin/$program" >/dev/null
    done
    for program in $programs; do
        echo "memcheck: ${program}_test"
        "${memcheck[@]}" "build/valgrind/bin/${program}_test" --gtest_brief=1
    done
}

# clang-tidy on one file, named first, without its count of the warnings it was told to leave out.
tidy() {
    local output status=0
    output=$(clang-tidy --quiet "$@" 2>&1) || status=$?
    echo "tidy: $1"
    grep -v -E '^[0-9]+ warnings? generated\.$' <<<"$output" || true
    return "$status"
}

gate_tidy() {
    ensure_tools clang-tidy
    cmake --preset test >/dev/null
    must_refuse "a 0 for a null pointer" "modernize-use-nullptr" tidy "$(printf 'int* none() { return 0; }\n' | known_bad_file tidy.cpp)" \
        -- -std=c++17
    export -f tidy
    # shellcheck disable=SC2016 # $1 is expanded by the inner shell, one file each
    cpp_sources | xargs -P "$(getconf _NPROCESSORS_ONLN)" -I{} bash -c 'tidy "$1" -p build/test' _ {}
}

gate_cppcheck() {
    ensure_tools cppcheck
    cmake --preset test >/dev/null
    local common=("--enable=warning,style,performance,portability" --std=c++17 --error-exitcode=1 --inline-suppr
        --suppress=missingIncludeSystem --suppress=noConstructor:person_class/person.h --quiet)
    must_refuse "a write past an array" "arrayIndexOutOfBounds" cppcheck "${common[@]}" \
        "$(printf 'int last() { int a[2] = {1, 2}; a[2] = 3; return a[0]; }\n' | known_bad_file cppcheck.cpp)"
    cppcheck "${common[@]}" --library=googletest --library=posix --project=build/test/compile_commands.json
}

format_check() { clang-format --dry-run -Werror "$@"; }
gate_format() {
    ensure_tools clang-format
    must_refuse "a file with its layout changed" "code should be clang-formatted" format_check \
        "$(printf 'int  main( ) {return 0;}\n' | known_bad_file format.cpp)"
    local files
    mapfile -t files < <(sources)
    format_check "${files[@]}"
}

shell_check() { shellcheck --external-sources "$@"; }
gate_shellcheck() {
    ensure_tools shellcheck
    # shellcheck disable=SC2016 # the known-bad script's $1 is meant unquoted
    must_refuse "an unquoted variable" "SC2086" shell_check "$(printf '#!/bin/sh\nrm $1\n' | known_bad_file shellcheck.sh)"
    local scripts
    mapfile -t scripts < <(shell_scripts)
    shell_check "${scripts[@]}"
}

# Pipelines that end in a reader which may stop early fail at random under pipefail, which is not
# among what shellcheck looks for (.ci/check-pipelines.sh). First shown one of each kind,
# one of them in a file that a script under pipefail sources, beside the forms that read it all.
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
seq 100000 | grep -c 5 >/dev/null
grep -q 5 <<<"$numbers"
SCRIPT
    must_refuse "six readers that may stop early" "^6 pipelines end in a reader that may stop early" \
        bash .ci/check-pipelines.sh "$known_bad/pipelines.sh" "$known_bad/sourced.sh"
    mapfile -t scripts < <(shell_scripts)
    bash .ci/check-pipelines.sh "${scripts[@]}"
}

# ran_under FOLDER: the shell of that folder, first on PATH as sh, is what ran: its sh notes each
# start in FOLDER/started.
ran_under() {
    [ -s "$1/started" ] || { echo "the sh of $1 never ran"; return 1; }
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
    for shell in dash bash mksh yash posh ksh busybox; do
        mkdir "$work/$shell"
        if [ "$shell" = busybox ]; then
            set -- busybox sh
        else
            set -- "$(command -v "$shell")"
        fi
        printf '#!/bin/sh\necho "$$" >>"%s"\nexec %s "$@"\n' "$work/$shell/started" "$*" >"$work/$shell/sh"
        chmod +x "$work/$shell/sh"
        echo "under $shell as sh: show-output-test.sh, test-sh-test.sh, run-programs.sh"
        for script in tests/scripts/show-output-test.sh tests/scripts/test-sh-test.sh scripts/run-programs.sh; do
            : >"$work/$shell/started"
            PATH="$work/$shell:$PATH" sh "$script" >"$work/log" 2>&1 || { cat "$work/log"; return 1; }
            ran_under "$work/$shell"
        done
        [ "$(grep -c -F -e "${sample_hex%%0A*}0A" "$work/log")" -eq 3 ] ||
            { cat "$work/log"; echo "run-programs.sh under $shell did not show the three programs' first line" >&2; return 1; }
    done
)

# same_bytes A B: the two files are the same bytes; shown first two that are not.
same_bytes() { cmp "$1" "$2"; }
refuse_different_programs() {
    must_refuse "two different programs" " differ: " same_bytes "$1/person_class" "$1/person_method"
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

# A toolchain that cannot link statically still builds the release programs, dynamically, and
# says so; shown with a compiler that refuses -static.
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
    grep -q 'compiles a C++ program but cannot link it statically' "$log" ||
        { cat "$log"; echo "no warning" >&2; return 1; }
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

# The tests run the programs of the test and windows-mingw builds: they must be the very programs
# the release and windows-release presets ship, byte for byte. What Windows users are given
# imports nothing but Windows' own DLLs.
gate_shipped() {
    ensure_tools mingw wine gtest-sources
    local shipped tested program file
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
    for program in $programs; do
        imports_only_system_dlls "build/windows-release/bin/$program.exe"
        echo "imports only Windows' own DLLs: build/windows-release/bin/$program.exe"
    done
}

# What a 32-bit test run says: all its tests ran and passed, or none ran, and it says why.
x86_tests_ran() {
    if grep -q -e 'NotRunWithoutWine32' -e 'The following tests did not run' "$1" ||
        ! grep -q '^100% tests passed, 0 tests failed out of [1-9]' "$1"; then
        echo "$1: the 32-bit tests did not all run and pass"
        return 1
    fi
}
x86_tests_not_run() {
    grep -q 'This Wine does not run 32-bit Windows programs' "$1" &&
        grep -q 'Emulator.NotRunWithoutWine32 .*Skipped' "$1" && ! grep -q 'Registration\.' "$1"
}

# The 32-bit Windows builds: the programs of the test build are those of the release build, and
# they are 32-bit (PE32, i386) programs that need no DLL but Windows' own. Every test runs, under
# a Wine with its 32-bit loader (Debian's wine32); under one without it, the workflow passes and
# says that its tests were not run: shown here with the 32-bit loader hidden, in a mount
# namespace of the run's own.
gate_windows-x86() {
    ensure_tools mingw32 wine wine32 gtest-sources
    local program file loader=/usr/lib/wine/wine
    mkdir -p "$known_bad"
    cmake --workflow --preset windows-x86-release >/dev/null
    echo "the windows-x86 workflow under a Wine that runs no 32-bit program ($loader hidden), in a new prefix"
    rm -rf build/windows-x86/wineprefix
    # shellcheck disable=SC2016 # $1 is the inner shell's
    unshare --mount sh -c 'mount --bind /dev/null "$1" && exec cmake --workflow --preset windows-x86' \
        sh "$loader" >"$known_bad/x86-not-run.log" 2>&1 || { cat "$known_bad/x86-not-run.log"; return 1; }
    x86_tests_not_run "$known_bad/x86-not-run.log" ||
        { cat "$known_bad/x86-not-run.log"; echo "it did not say that its tests were not run" >&2; return 1; }
    echo "passed, and said that its tests were not run"
    must_refuse "a 32-bit test run that ran no test" "did not all run and pass" x86_tests_ran "$known_bad/x86-not-run.log"
    cmake --workflow --preset windows-x86 2>&1 | tee "$known_bad/x86.log"
    x86_tests_ran "$known_bad/x86.log"
    for program in $programs; do
        file="bin/$program.exe"
        same_bytes "build/windows-x86-release/$file" "build/windows-x86/$file"
        grep -q 'file format pei-i386' <(i686-w64-mingw32-objdump -f "build/windows-x86-release/$file") ||
            { echo "build/windows-x86-release/$file is not a 32-bit Windows program" >&2; return 1; }
        imports_only_system_dlls "build/windows-x86-release/$file"
        echo "32-bit, imports only Windows' own DLLs, tested as shipped: build/windows-x86-release/$file"
    done
}

# What start-up costs, and how the release programs are linked and hardened (bench/run.sh).
# The benchmark is first shown a target that no program meets, which it must report as missed.
gate_bench() {
    ensure_tools mingw wine
    local status=0
    mkdir -p "$known_bad"
    echo "bench/run.sh with a target of at most 1 KiB of peak memory, which it must miss"
    bash bench/run.sh --linux-only --target=max_rss_kib=1 >"$known_bad/bench.log" 2>&1 || status=$?
    if [ "$status" -ne 3 ] || ! grep -q '^MISSED: person_class: peak resident memory' "$known_bad/bench.log"; then
        cat "$known_bad/bench.log" >&2
        echo "the benchmark let a missed target pass (exit status $status)" >&2
        return 1
    fi
    echo "refused, as it must: a target no program meets"
    bash bench/run.sh --require-windows
}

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
# picture of the record holds the bytes they print, and its first set-up command prints what it
# shows. Each check is first shown a README that is no longer true.
gate_readme() (
    local work program
    ensure_tools cram3 clang valgrind binutils
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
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

stoppable ensure_tools git cmake ninja c++ gtest
for gate in "${to_run[@]}"; do
    echo "=== gate: $gate"
    gate_started=$(date +%s)
    stoppable "gate_$gate"
    echo "=== gate $gate passed in $(($(date +%s) - gate_started)) s"
done
echo "=== all gates passed: ${to_run[*]}"
