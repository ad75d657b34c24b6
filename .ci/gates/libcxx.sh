# shellcheck shell=bash
# the `libcxx` workflow: Clang and LLVM's libc++, every test run; the programs use names of libc++ and
# none of libstdc++ (first shown a program of libstdc++, one with one name of it, one with no library name).

: "${known_bad:?}"
# uses_libcxx PROGRAM: names in std::__1, and none of libstdc++'s (std::__cxx11, __gnu_cxx).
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
