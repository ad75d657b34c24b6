# shellcheck shell=bash
# the README's commands on Debian 12 and 13 as they come (`.ci/fresh-machine.sh`): the clone and the two
# set-up commands as root and as a user without root, then the transcripts, each after installing only
# what the README names; Debian 12's "Try it" from a README without Valgrind must fail first, for want of it.

: "${known_bad:?}"
# fresh_refused LOG: run 12-transcripts refused the known-bad README at "Try it", for want of Valgrind.
fresh_refused() {
    local try='transcripts of "Try it" of '
    if ! grep -q -E "^run 12-transcripts: passed in [0-9]+ s, and refused: $try" "$1"; then
        echo "no refusal of the known-bad README's $try... by run 12-transcripts"
        return 1
    fi
    if ! grep -q -E '^\[12-transcripts\]   \| .*valgrind: not found' "$1"; then
        echo "run 12-transcripts refused the known-bad README, but not for want of valgrind (no \"valgrind: not found\")"
        return 1
    fi
}

# The check of the refusal is first shown refusals that prove nothing.
gate_fresh() {
    local status=0 page=$known_bad/fresh.md log=$known_bad/fresh.log refusal
    mkdir -p "$known_bad"
    refusal='[12-transcripts]   | +  sh: 1: valgrind: not found'
    printf '%s\n' 'run 12-transcripts: passed in 95 s, and refused: transcripts of "Build one program by hand" of x.md' \
        "$refusal" >"$known_bad/fresh-elsewhere.log"
    printf '%s\n' 'run 12-transcripts: passed in 95 s, and refused: transcripts of "Try it" of x.md' \
        '[12-transcripts]   | +  sh: 1: clang: not found' >"$known_bad/fresh-other-reason.log"
    printf '%s\n' 'run 12-transcripts: passed in 95 s, and refused: transcripts of "Try it" of x.md' \
        '[12-user]   | +  sh: 1: valgrind: not found' >"$known_bad/fresh-other-run.log"
    printf '%s\n' 'run 12-transcripts: passed in 95 s' "$refusal" >"$known_bad/fresh-not-refused.log"
    must_refuse "a refusal at another section" "no refusal .* by run 12-transcripts" fresh_refused "$known_bad/fresh-elsewhere.log"
    must_refuse "a refusal for another package" "not for want of valgrind" fresh_refused "$known_bad/fresh-other-reason.log"
    must_refuse "Valgrind missed by another run" "not for want of valgrind" fresh_refused "$known_bad/fresh-other-run.log"
    must_refuse "a run that refused nothing" "no refusal" fresh_refused "$known_bad/fresh-not-refused.log"
    # Its "Try it" cut after the first transcript that runs Valgrind: the rest would fail the same way.
    sed '/^sudo apt-get install -y clang valgrind/s/ valgrind//' README.md |
        awk '/^## / { try = ($0 == "## Try it"); ran = 0; cut = 0 }
            try && ran && /^    \$ / { cut = 1 }
            try && /^    \$ .*valgrind/ { ran = 1 }
            !cut' >"$page"
    if cmp -s README.md "$page"; then
        echo "the fresh gate's known-bad README is the README itself: no line \"sudo apt-get install -y clang valgrind\" to take Valgrind out of" >&2
        return 1
    fi
    bash .ci/fresh-machine.sh --known-bad "$page" 2>&1 | tee "$log" || status=$?
    [ "$status" -eq 0 ] || return "$status"
    fresh_refused "$log" >&2 || return 1
    echo "refused, as it must: a README that does not install what its transcripts need"
}
