# shellcheck shell=bash
# the POSIX scripts' own tests that it lists, and `scripts/run-programs.sh`, pass under each POSIX
# shell Debian offers, each also as the `sh` first on `PATH`, so that their own `sh` commands run under it.

: "${programs:?}" "${sample_hex:?}"
# sh_quoted TEXT: TEXT as one word of sh, whatever bytes it holds.
sh_quoted() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
# sh_that_notes FOLDER COMMAND: FOLDER/sh, which notes its pid in FOLDER/started, then runs COMMAND.
sh_that_notes() {
    printf '#!/bin/sh\necho "$$" >>%s\nexec %s "$@"\n' "$(sh_quoted "$1/started")" "$2" >"$1/sh"
    chmod +x "$1/sh"
}
# ran_under FOLDER: the sh of that folder, first on PATH, noted a start.
ran_under() {
    [ -s "$1/started" ] || { echo "the sh of $1 never ran"; return 1; }
}
# showed_every_program LOG: run-programs.sh's LOG shows the sample's first line once a program.
showed_every_program() {
    local shown
    shown=$(grep -c -F -e "${sample_hex%%0A*}0A" "$1" || true)
    [ "$shown" -eq "$(wc -w <<<"$programs")" ] ||
        { echo "$1: run-programs.sh's output shows $shown of the programs' first line, not one for each of: $programs"; return 1; }
}
gate_shells() (
    local shells=(dash bash mksh yash posh ksh busybox) tests=(test-lib-test show-output-test test-sh-test common-sh-test)
    ensure_tools "${shells[@]}"
    local work shell script
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/unused"
    must_refuse "a script run under another shell than the one named" "never ran" ran_under "$work/unused"
    # As the loop leaves it before each script: emptied, and never written.
    : >"$work/unused/started"
    must_refuse "a script after which the shell's note is still empty" "never ran" ran_under "$work/unused"
    local pair pairs=() jobs
    # The tests mostly wait, on their stand-ins' sleeps and limits: twice as many at once as cores.
    jobs=$((2 * $(nproc)))
    [ "$jobs" -ge 4 ] || jobs=4
    for shell in "${shells[@]}"; do
        mkdir "$work/$shell"
        if [ "$shell" = busybox ]; then
            set -- busybox sh
        else
            set -- "$(command -v "$shell")"
        fi
        sh_that_notes "$work/$shell" "$*"
    done
    # Each test with a note of its own, side by side.
    for shell in "${shells[@]}"; do
        for script in "${tests[@]}"; do
            pair=$work/$shell/$script
            mkdir "$pair"
            sh_that_notes "$pair" "$(sh_quoted "$work/$shell/sh")"
            while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
            { PATH="$pair:$PATH" sh "tests/scripts/$script.sh" && ran_under "$pair" && : >"$pair/passed"; } >"$pair/log" 2>&1 &
            pairs+=("$pair")
        done
    done
    wait
    for pair in "${pairs[@]}"; do
        [ -e "$pair/passed" ] || { cat "$pair/log"; echo "failed: ${pair#"$work"/} (its output above)" >&2; return 1; }
    done
    for shell in "${shells[@]}"; do
        echo "under $shell as sh: ${tests[*]/%/.sh}, run-programs.sh"
        # One shell at a time: run-programs.sh holds the clone's build/release.lock.
        : >"$work/$shell/started"
        PATH="$work/$shell:$PATH" sh scripts/run-programs.sh >"$work/log" 2>&1 || { cat "$work/log"; return 1; }
        ran_under "$work/$shell"
        if [ "$shell" = dash ]; then
            # Its first line of the sample once left out, then once shown twice.
            awk -v first="${sample_hex%%0A*}0A" '!done && index($0, first) { done = 1; next } 1' \
                "$work/log" >"$work/one-less.log"
            must_refuse "run-programs.sh's output with a program's first line left out" "shows 2 of the" \
                showed_every_program "$work/one-less.log"
            awk -v first="${sample_hex%%0A*}0A" '!done && index($0, first) { done = 1; print } 1' \
                "$work/log" >"$work/one-more.log"
            must_refuse "run-programs.sh's output with a program's first line shown twice" "shows 4 of the" \
                showed_every_program "$work/one-more.log"
        fi
        showed_every_program "$work/log" || { cat "$work/log"; echo "(run-programs.sh under $shell)" >&2; return 1; }
    done
)
