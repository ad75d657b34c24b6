# shellcheck shell=bash
# no finding of shellcheck in any shell script, all checked in one call; a tracked file whose first
# line names a shell and is not among them fails; first shown an unquoted variable and a style finding.

# unlisted_scripts LISTED...: of the files named on standard input, the shell scripts by their first
# line (a shell's #!, or shellcheck's shell directive in a sourced one) not among those LISTED.
unlisted_scripts() {
    local file first unlisted=()
    while IFS= read -r file; do
        first=""
        IFS= read -r first <"$file" || true
        [[ $first =~ ^(#!.*[/\ ](ba|da|k|mk|po|ya|z)?sh( |$)|#\ shellcheck\ shell=) ]] || continue
        [[ " $* " == *" $file "* ]] || unlisted+=("$file")
    done
    [ "${#unlisted[@]}" -eq 0 ] || { echo "shell scripts the gates do not check: ${unlisted[*]}"; return 1; }
}
shell_check() { shellcheck --external-sources "$@"; }
gate_shellcheck() {
    ensure_tools shellcheck
    # shellcheck disable=SC2016 # the known-bad script's $1 is meant unquoted
    must_refuse "an unquoted variable" "SC2086" shell_check "$(printf '#!/bin/sh\nrm $1\n' | known_bad_file shellcheck.sh)"
    # shellcheck disable=SC2016 # nor is this one's $n expanded here
    must_refuse "a finding of the lowest severity, style, alone" "SC2004 \\(style\\)" shell_check \
        "$(printf '#!/bin/sh\nn=1\necho "$(( $n + 1 ))"\n' | known_bad_file shellcheck-style.sh)"
    local scripts
    mapfile -t scripts < <(shell_scripts)
    must_refuse "a list of the scripts without .ci/run" "do not check: \\.ci/run$" unlisted_scripts \
        "${scripts[@]/#.ci\/run/}" < <(git ls-files)
    local first firsts=() shebangs
    for first in '#!/bin/sh' '#!/usr/bin/env bash' '#!/bin/dash -e' '#!/bin/ksh' '#!/bin/mksh' '#!/usr/bin/zsh' \
        '#!/usr/bin/yash' '#!/bin/posh' '#!/bin/busybox sh' '# shellcheck shell=sh' '#!/usr/bin/python3' '#!/bin/bashful'; do
        firsts+=("$(printf '%s\necho\n' "$first" | known_bad_file "first-line-${#firsts[@]}")")
    done
    shebangs=$(printf '%s ' "${firsts[@]:0:10}")
    must_refuse "a script of each shell, by its first line, left out of the list" "do not check: ${shebangs% }$" \
        unlisted_scripts "${scripts[@]}" < <(printf '%s\n' "${firsts[@]}")
    unlisted_scripts "${scripts[@]}" < <(git ls-files)
    shell_check "${scripts[@]}"
}
