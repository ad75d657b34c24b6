# shellcheck shell=bash
# the `cppcheck` workflow (`build/cppcheck`): cppcheck on each source as it compiles, any finding an
# error; beside it, a copy with a value compared with itself in `person_method/main.cpp` is refused.

gate_cppcheck() {
    ensure_tools cppcheck
    lint_gate cppcheck "a comparison of a value with itself" \
        'person_method/main\.cpp:[0-9]+:[0-9]+: style: Same expression on both sides of .* \[duplicateExpression\]' \
        'if (person_texts::sampleAge == person_texts::sampleAge) { return 1; }'
}
