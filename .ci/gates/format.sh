# shellcheck shell=bash
# clang-format (`.clang-format`) finds no file to change: `clang-format -i $(git ls-files '*.cpp' '*.h')`
# fixes them; first shown a file with one blank more than its layout.

sources() { git ls-files '*.cpp' '*.h'; }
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
