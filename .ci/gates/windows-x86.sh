# shellcheck shell=bash
# the `windows-x86-release` and `windows-x86` workflows: 32-bit programs (PE32, i386) that import
# only Windows' own DLLs, tested as shipped, every test passed under Debian's `wine32`; under a Wine
# without its 32-bit loader the workflow passes and says that its tests were not run.

: "${known_bad:?}" "${programs:?}"
# x86_tests_ran LOG, x86_tests_not_run LOG: every 32-bit test ran and passed, or none, saying why.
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

# Wine's 32-bit loader is hidden in a mount namespace of the run's own.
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
