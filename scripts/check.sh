#!/usr/bin/env bash
# Quality gates. `bash scripts/check.sh` runs them all; `bash scripts/check.sh GATE...` runs
# only those named. Any finding fails the gate, and the script stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

sources() { git ls-files '*.cpp' '*.h'; }
native_sources() { git ls-files '*.cpp' | grep -v '_windows\.cpp$'; }
windows_sources() { git ls-files '*_windows.cpp'; }

# Include folders of MinGW's C++ library and Windows headers, for checking Windows-only sources.
mingw_flags() {
    local dirs
    dirs=$(echo | x86_64-w64-mingw32-g++-posix -E -x c++ - -v 2>&1 |
        sed -n '/#include <...> search starts here/,/End of search/p' | sed -n 's/^ //p' |
        grep -v -E 'lib/gcc/[^/]+/[^/]+/include(-fixed)?$')
    printf -- '--target=x86_64-w64-mingw32 -nostdinc++ -std=c++17 -Itests'
    printf -- ' -isystem%s' $dirs
}

gate_gcc() { cmake --workflow --preset gcc; }
gate_clang() { ensure_packages clang; cmake --workflow --preset clang; }
gate_sanitize() { cmake --workflow --preset sanitize; }

gate_valgrind() {
    ensure_packages valgrind
    cmake --workflow --preset valgrind
    local memcheck=(valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect
        --track-origins=yes)
    local program
    for program in person_class person_method person_byvalue; do
        echo "memcheck: $program"
        "${memcheck[@]}" "build/valgrind/bin/$program" >/dev/null
    done
    for program in person_class_test person_method_test person_byvalue_test; do
        echo "memcheck: $program"
        "${memcheck[@]}" "build/valgrind/bin/$program" --gtest_brief=1
    done
}

# clang-tidy on one file, without its count of the warnings it was told to leave out.
tidy() {
    local output status=0
    output=$(clang-tidy --quiet "$@" 2>&1) || status=$?
    grep -v -E '^[0-9]+ warnings? generated\.$' <<<"$output" || true
    return "$status"
}

gate_tidy() {
    ensure_packages clang-tidy g++-mingw-w64-x86-64-posix
    cmake --preset test >/dev/null
    export -f tidy
    native_sources | xargs -P "$(nproc)" -I{} bash -c 'tidy -p build/test "$1"' _ {}
    local file flags
    read -r -a flags <<<"$(mingw_flags)"
    for file in $(windows_sources); do
        tidy "$file" -- "${flags[@]}"
    done
}

gate_cppcheck() {
    ensure_packages cppcheck
    cmake --preset test >/dev/null
    local common=(--enable=warning,style,performance,portability --std=c++17 --error-exitcode=1 --inline-suppr
        --suppress=missingIncludeSystem --quiet)
    cppcheck "${common[@]}" --library=googletest --library=posix --project=build/test/compile_commands.json
    windows_sources | xargs cppcheck "${common[@]}" --library=windows -D_WIN32 -I tests
}

gate_format() {
    ensure_packages clang-format
    sources | xargs clang-format --dry-run -Werror
}

all_gates=(gcc clang sanitize valgrind tidy cppcheck format)
ensure_packages git cmake make g++ libgtest-dev
for gate in "${@:-${all_gates[@]}}"; do
    if ! declare -F "gate_$gate" >/dev/null; then
        echo "unknown gate '$gate'; the gates are: ${all_gates[*]}" >&2
        exit 2
    fi
    echo "=== gate: $gate"
    "gate_$gate"
done
echo "=== all gates passed: ${*:-${all_gates[*]}}"
