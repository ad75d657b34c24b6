# shellcheck shell=bash
# README.md's transcripts print what they show: cram runs its indented "$ " commands, in C.UTF-8, on a
# git copy of the sources; first shown a page whose first transcript shows another age. CI leaves it
# out: the `fresh` gate runs every one of them on Debian 12 and 13.

gate_transcripts() (
    local work
    ensure_tools cram3 clang valgrind cmake ninja gtest strace
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # shellcheck disable=SC2317 # called through page_check
    transcripts_of() { run_transcripts "$1" "$work"; }
    # The first transcript alone, with the age it shows changed.
    awk '/^    \$ / { started = 1 } started && !/^    / && !/^$/ { exit } started' README.md |
        sed '0,/:30$/s//:31/' >"$work/falsified.md"
    cp README.md "$work/README.md"
    page_check transcripts_of "$work/README.md" \
        "a transcript that shows what its commands do not print" "^-    .*:31$" "$work/falsified.md"
    echo "README.md: every transcript prints what it shows"
)
# run_transcripts PAGE WORK: cram runs PAGE's indented "$ " commands on a git copy of the sources in WORK.
run_transcripts() {
    local page=$1 work=$2 copy
    copy=$(mktemp -d "$work/sources.XXXXXX")
    committed_sources "$copy" readme
    # cram's shell starts elsewhere in the C locale: this one goes to the copy, in a learner's locale.
    cram3 --indent=4 --shell=/bin/sh \
        --shell-opts="-c 'cd \"\$1\" && unset LANGUAGE && export LANG=C.UTF-8 LC_ALL=C.UTF-8 && exec sh' transcript $copy" "$page"
}
