#!/usr/bin/env bash
# Quality gates. `bash scripts/check.sh` runs them all; `bash scripts/check.sh GATE...` runs
# only those named. Any finding fails the gate, and the script stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

sources() { git ls-files '*.cpp' '*.h'; }
native_sources() { git ls-files '*.cpp' | grep -v '_windows\.cpp$'; }
windows_sources() { git ls-files '*_windows.cpp'; }
shell_scripts() { git ls-files '*.sh' .ci/run; }

# A copy of the tracked sources, as they are in the work tree, in folder $1.
copy_sources() {
    mkdir -p "$1"
    git ls-files -z | xargs -0 cp --parents -t "$1"
}

# Include folders of MinGW's C++ library and Windows headers, for checking Windows-only sources.
mingw_flags() {
    local dirs
    mapfile -t dirs < <(echo | x86_64-w64-mingw32-g++-posix -E -x c++ - -v 2>&1 |
        sed -n '/#include <...> search starts here/,/End of search/p' | sed -n 's/^ //p' |
        grep -v -E 'lib/gcc/[^/]+/[^/]+/include(-fixed)?$')
    printf -- '--target=x86_64-w64-mingw32 -nostdinc++ -std=c++17 -Itests'
    printf -- ' -isystem%s' "${dirs[@]}"
}

# The test preset builds with the default compiler, which on Debian is GCC.
gate_gcc() { cmake --workflow --preset test; }
gate_clang() { ensure_packages clang; cmake --workflow --preset clang; }
gate_sanitize() { cmake --workflow --preset sanitize; }

# Memcheck needs the runtimes linked dynamically, so that it can watch their allocations.
gate_valgrind() {
    ensure_packages valgrind
    cmake --preset test -B build/valgrind -DCMAKE_BUILD_TYPE=Debug -DPERSON_STATIC_RUNTIME=OFF >/dev/null
    cmake --build build/valgrind
    local memcheck=(valgrind --quiet --error-exitcode=99 --leak-check=full "--errors-for-leak-kinds=definite,indirect"
        --track-origins=yes)
    local program
    for program in "${programs[@]}"; do
        echo "memcheck: $program"
        "${memcheck[@]}" "build/valgrind/bin/$program" >/dev/null
    done
    for program in "${programs[@]/%/_test}"; do
        echo "memcheck: $program"
        "${memcheck[@]}" "build/valgrind/bin/$program" --gtest_brief=1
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
    ensure_packages clang-tidy g++-mingw-w64-x86-64-posix
    cmake --preset test >/dev/null
    export -f tidy
    # shellcheck disable=SC2016 # $1 is expanded by the inner shell, one file each
    native_sources | xargs -P "$(nproc)" -I{} bash -c 'tidy "$1" -p build/test' _ {}
    local file flags
    read -r -a flags <<<"$(mingw_flags)"
    for file in $(windows_sources); do
        tidy "$file" -- "${flags[@]}"
    done
}

gate_cppcheck() {
    ensure_packages cppcheck
    cmake --preset test >/dev/null
    local common=("--enable=warning,style,performance,portability" --std=c++17 --error-exitcode=1 --inline-suppr
        --suppress=missingIncludeSystem --quiet)
    cppcheck "${common[@]}" --library=googletest --library=posix --project=build/test/compile_commands.json
    windows_sources | xargs cppcheck "${common[@]}" --library=windows -D_WIN32 -I tests
}

gate_format() {
    ensure_packages clang-format
    sources | xargs clang-format --dry-run -Werror
}

gate_shellcheck() {
    ensure_packages shellcheck
    shell_scripts | xargs shellcheck --external-sources
}

# The release programs, Linux and Windows, built twice from two source folders at different
# paths, are the same byte for byte.
gate_reproducible() (
    ensure_packages g++-mingw-w64-x86-64-posix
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
    for program in "${programs[@]}"; do
        for file in "release/bin/$program" "windows-release/bin/$program.exe"; do
            cmp "$work/a/build/$file" "$work/b/another/path/build/$file"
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
    grep -q 'cannot link a C++ program statically' "$log" || { cat "$log"; echo "no warning" >&2; return 1; }
    for program in "${programs[@]}"; do
        "$work/src/build/release/bin/$program" >"$work/out"
        [ "$(hex_of "$work/out")" = "$sample_hex" ] || { echo "$program wrote $(hex_of "$work/out")" >&2; return 1; }
        readelf -d "$work/src/build/release/bin/$program" | grep -q NEEDED ||
            { echo "$program is not linked dynamically" >&2; return 1; }
        echo "linked dynamically, writes the sample: $program"
    done
)

all_gates=(gcc clang sanitize valgrind tidy cppcheck format shellcheck reproducible static-fallback)
ensure_packages git cmake ninja-build g++ libgtest-dev
for gate in "${@:-${all_gates[@]}}"; do
    if ! declare -F "gate_$gate" >/dev/null; then
        echo "unknown gate '$gate'; the gates are: ${all_gates[*]}" >&2
        exit 2
    fi
    echo "=== gate: $gate"
    "gate_$gate"
done
echo "=== all gates passed: ${*:-${all_gates[*]}}"
