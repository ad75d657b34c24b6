# shellcheck shell=bash
# no pipeline of a script under `pipefail`, or of a file it sources, ends in a reader that may stop
# early (`grep -q`, `head`, `sed` with `q`, `awk` with `exit`): it would fail at random
# (`.ci/check-pipelines.sh`); first shown each form it knows, beside forms that read all their input.

: "${known_bad:?}"
gate_pipelines() {
    ensure_tools shfmt jq
    local scripts
    local name
    # Sourced by a name, through its folder, and through a pattern; the last one is sourced by none.
    for name in sourced by-folder by-pattern-1 unsourced; do
        printf '# shellcheck shell=sh\nseq 100000 | head -n 1\n' | known_bad_file "$name.sh" >/dev/null
    done
    known_bad_file pipelines.sh <<'SCRIPT' >/dev/null
#!/usr/bin/env bash
set -euo pipefail
. ./sourced.sh
. "$(dirname "$0")/by-folder.sh"
source "./by-pattern-$1.sh"
seq 100000 | grep -q 1
seq 100000 | grep -Fxm1 1
numbers=$(seq 100000 |
    sed -n '/5/{p;q;}')
seq 100000 | awk '/5/ { exit }'
seq 100000 | cat | grep --quiet 5 || true
seq 100000 | grep -l 1
seq 100000 | grep -L 1
seq 100000 | grep --max-count=1 1
seq 100000 | grep --silent 1
seq 100000 | grep --files-with-matches 1
seq 100000 |& head -n 1
seq 100000 | sed 5q
seq 100000 | /usr/bin/head -n 1
seq 100000 | egrep -q 1
seq 100000 | gawk 'NR == 5 { exit }'
seq 100000 | grep -c 5 >/dev/null
seq 100000 | grep --line-buffered -i -v -e q >/dev/null
seq 100000 | sed -n 5p
seq 100000 | sed 's/q/Q/' >/dev/null
seq 100000 | tail -n 1
seq 100000 | awk '{ n++ } END { print n }'
grep -q 5 <<<"$numbers"
SCRIPT
    must_refuse "eighteen readers that may stop early, beside the forms that read it all" \
        "^18 pipelines end in a reader that may stop early" bash .ci/check-pipelines.sh "$known_bad/pipelines.sh" \
        "$known_bad/sourced.sh" "$known_bad/by-folder.sh" "$known_bad/by-pattern-1.sh" "$known_bad/unsourced.sh"
    mapfile -t scripts < <(shell_scripts)
    bash .ci/check-pipelines.sh "${scripts[@]}"
}
