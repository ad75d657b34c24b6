# shellcheck shell=bash
# memcheck over the three programs and their unit tests, built Debug with dynamic runtimes
# (`build/valgrind`): any error or leak fails, a GoogleTest skip too; first shown an uninitialised
# read and a leak of one byte.

: "${known_bad:?}" "${programs:?}"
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
