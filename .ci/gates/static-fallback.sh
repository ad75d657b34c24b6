# shellcheck shell=bash
# with a compiler that refuses `-static`, the `release` workflow warns with the compiler's words,
# links the programs dynamically and they write the sample; flags under which nothing compiles
# are told apart.

: "${programs:?}" "${sample_hex:?}"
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
