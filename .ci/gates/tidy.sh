# shellcheck shell=bash
# the `tidy` workflow (`build/tidy`): clang-tidy on each source as it compiles (`.clang-tidy`, every
# check an error); beside it, a copy with a 0 for a null pointer in `person_method/main.cpp` is refused.

gate_tidy() {
    ensure_tools clang-tidy
    lint_gate tidy "a 0 for a null pointer" \
        'person_method/main\.cpp:[0-9]+:[0-9]+: error: use nullptr \[modernize-use-nullptr,-warnings-as-errors\]' \
        '[[maybe_unused]] const int* none = 0;'
}
