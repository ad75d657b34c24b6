# shellcheck shell=bash
# the Linux and Windows release programs, built twice from copies of the sources at two paths, are
# the same bytes.

: "${programs:?}"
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
