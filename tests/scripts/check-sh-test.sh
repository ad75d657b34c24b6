#!/bin/sh
# Tests of the gate runner, .ci/check.sh, with its own .ci/gates.bash and .ci/interrupts.bash and
# stand-in gates: it finds the gates, passes on each verdict, refuses what would check nothing, and
# SIGTERM stops the gate's whole group at once.
set -eu
root=$(CDPATH='' cd -- "$(dirname -- "$0")/../.." && pwd)
# shellcheck source=tests/test-lib.sh
. "$root/tests/test-lib.sh"
captured="out err"
tree=$scratch/tree
mkdir -p "$tree/.ci/gates" "$tree/scripts" "$scratch/notes"
for file in .ci/check.sh .ci/gates.bash .ci/interrupts.bash .ci/copy-sources.sh; do
    cp "$root/$file" "$tree/$file"
done
# What the runner calls of scripts/common.sh, doing nothing.
printf '%s\n' 'programs="a b c"' 'require_programs() { :; }' 'require_temporary_folder() { :; }' \
    'ensure_tools() { :; }' >"$tree/scripts/common.sh"

# gate NAME BODY: .ci/gates/NAME.sh, whose gate_NAME runs BODY, said to check NAME.
gate() {
    printf '# shellcheck shell=bash\n# checks %s\n# on two lines\n\ngate_%s() {\n%s\n}\n' "$1" "$1" "$2" \
        >"$tree/.ci/gates/$1.sh"
}
# shellcheck disable=SC2016 # expanded by the gates
{
    gate passes 'echo "passes ran" >>"$NOTES/ran"'
    gate says 'echo "says its word"; echo "says ran" >>"$NOTES/ran"'
    gate fails-later 'n=0; while [ ! -s "$NOTES/child" ] && [ "$n" -lt 600 ]; do sleep 0.1; n=$((n + 1)); done; return 3'
    gate fails 'echo "fails ran" >>"$NOTES/ran"; return 3'
    gate fails-midway 'false; echo "went on after a failure" >>"$NOTES/ran"'
    gate refusal 'must_refuse "a known-bad case" "$FINDING" sh -c "$COMMAND"'
    # shellcheck disable=SC2086 # the pages' words, relative to the tree
    gate pages 'bad_word() { ! grep "bad" "$1" || { echo "$1 says bad"; return 1; }; }
    page_check bad_word pages/page $PAGES'
    gate waits 'echo "$BASHPID" >"$NOTES/gate"
    sh -c '\''trap "echo TERM >\"\$1/term\"; exit 143" TERM; echo "$$" >"$1/child"; while :; do sleep 1; done'\'' waits "$NOTES" &
    wait'
}
NOTES=$scratch/notes
export NOTES

# run WHAT ARGUMENT...: the runner, from a folder of another tree, its output and status kept.
run() {
    checking "$1"
    shift
    rm -f "$scratch/notes/ran"
    status=0
    (cd "$scratch/notes" && bash "$tree/.ci/check.sh" "$@") >"$scratch/out" 2>"$scratch/err" || status=$?
}
# says FILE LINE: the scratch folder's FILE (out, err, notes/ran) has the line, whole.
says() { grep -x -F -e "$2" "$scratch/$1" >/dev/null || fail "no line \"$2\" in $1"; }
# says_not LINE: standard output does not have a line that starts so.
says_not() { ! grep -F -e "$1" "$scratch/out" >/dev/null || fail "said \"$1\""; }
wants_status() { [ "$status" -eq "$1" ] || fail "exit status $status, not $1"; }

run "--help, which lists the gates in their names' order, each with its file's first comments" --help
wants_status 0
says out "Runs the named gates, or every gate; --skip leaves one out. The gates: fails fails-later fails-midway pages passes refusal says waits"
says out "  passes          checks passes"
says out "                  on two lines"

run "a gate that passes" passes
wants_status 0
says out "=== gate: passes"
grep -x -E '=== gate passes passed in [0-9]+ s' "$scratch/out" >/dev/null || fail "no line that it passed"
says out "=== all gates passed: passes"
says notes/ran "passes ran"

# Each gate that fails stops the run with its status, says nothing of a pass, and none runs after.
while IFS='|' read -r gate wanted; do
    run "a gate that fails: $gate, before one that passes" "$gate" passes
    wants_status "$wanted"
    says_not "=== gate $gate passed"
    says_not "=== all gates passed"
    [ ! -e "$scratch/notes/ran" ] || ! grep -x -e "passes ran" -e "went on after a failure" "$scratch/notes/ran" >/dev/null || fail "went on: $(cat "$scratch/notes/ran")"
done <<'EOF'
fails|3
fails-midway|1
EOF

# What is named, skipped or asked is checked before any gate runs.
while IFS='|' read -r arguments wanted line; do
    # shellcheck disable=SC2086 # the words of each case
    run "the runner given: $arguments" $arguments
    wants_status "$wanted"
    says "${line%%:*}" "${line#*: }"
    [ "$wanted" -eq 0 ] || [ ! -e "$scratch/notes/ran" ] || fail "a gate ran: $(cat "$scratch/notes/ran")"
done <<'EOF'
--skip passes passes|2|err: .ci/check.sh: every gate named is also skipped: nothing would be checked
--skip fails fails passes|0|out: === all gates passed: passes
--skip|2|err: .ci/check.sh: --skip needs the name of a gate
--skip missing passes|2|err: .ci/check.sh: unknown gate 'missing' after --skip
missing|2|err: .ci/check.sh: unknown gate 'missing'
--missing|2|err: .ci/check.sh: unknown option '--missing'
--beside|2|err: .ci/check.sh: --beside needs the name of a gate
--beside missing passes|2|err: .ci/check.sh: unknown gate 'missing' after --beside
--beside fails passes|2|err: .ci/check.sh: --beside fails: that gate is not run
EOF

# --beside: the gate runs beside the others, its output after theirs, and its verdict counts.
run "a gate that passes, run beside another" says passes --beside says
wants_status 0
says out "=== gate: says, beside the others; its output follows theirs"
grep -x -E '=== gate passes passed in [0-9]+ s' "$scratch/out" >/dev/null || fail "the other gate did not pass"
[ "$(sed -n '/^=== gate says, run beside: its output$/{n;p;}' "$scratch/out")" = "says its word" ] ||
    fail "its output does not follow the line that says it ran beside"
# Its time is its own: said in its own output, as it ended.
sed -n '/^=== gate says, run beside: its output$/,$p' "$scratch/out" >"$scratch/beside"
grep -x -E '=== gate says passed in [0-9]+ s' "$scratch/beside" >/dev/null ||
    fail "no line, in its output, that says it passed, and in what time"
says out "=== all gates passed: says passes"
says notes/ran "says ran"
run "a gate that fails, run beside one that passes" fails passes --beside fails
wants_status 3
says notes/ran "passes ran"
says_not "=== gate fails passed"
says_not "=== all gates passed"

# A file of .ci/gates/ that says nothing of what it checks, or is named otherwise, stops any run.
for file in silent.sh Upper_case.sh; do
    purpose="# checks it"
    [ "$file" != silent.sh ] || purpose=""
    printf '# shellcheck shell=bash\n%s\ngate_x() { :; }\n' "$purpose" >"$tree/.ci/gates/$file"
    run "a gate's file $file, without a purpose or a gate's name" passes
    wants_status 2
    says err ".ci/check.sh: .ci/gates/${file%.sh}.sh is no gate: name it NAME.sh (a-z, 0-9, -) and say what it checks in the comments after its first line"
    [ ! -e "$scratch/notes/ran" ] || fail "a gate ran: $(cat "$scratch/notes/ran")"
    rm "$tree/.ci/gates/$file"
done
printf '# shellcheck shell=bash\n# checks nothing\n\ngate_other() { :; }\n' >"$tree/.ci/gates/unnamed.sh"
run "a gate's file without its function" unnamed
wants_status 1
says err ".ci/gates/unnamed.sh defines no function gate_unnamed"
says_not "=== all gates passed"
rm "$tree/.ci/gates/unnamed.sh"

# must_refuse: a known-bad case must fail and say its finding, or the gate fails.
while IFS='|' read -r what COMMAND FINDING wanted line; do
    export COMMAND FINDING
    run "must_refuse given $what" refusal
    wants_status "$wanted"
    case $wanted in
    0) says out "refused, as it must: a known-bad case" ;;
    *) says err "the gate let a known-bad case pass: $line" ;;
    esac
done <<'EOF'
a command that fails saying the finding|echo "found: X1"; exit 1|found: X[0-9]|0|
a command that fails saying another thing|echo "found: Y1"; exit 1|found: X[0-9]|1|exit status 1, and not a word of: found: X[0-9]
a command that passes saying the finding|echo "found: X1"|found: X[0-9]|1|exit status 0, and not a word of: found: X[0-9]
a command that is not found|echo "found: X1"; exit 127|found: X[0-9]|1|exit status 127, and not a word of: found: X[0-9]
a command that cannot run|echo "found: X1"; exit 126|found: X[0-9]|1|exit status 126, and not a word of: found: X[0-9]
EOF

# page_check: every bad page refused, however many, then the page itself passed.
mkdir "$tree/pages"
echo good >"$tree/pages/page"
pages=""
for number in 1 2 3 4 5; do
    echo "bad $number" >"$tree/pages/bad-$number"
    pages="$pages page-$number bad pages/bad-$number"
done
PAGES=$pages
export PAGES
run "page_check given five bad pages" pages
wants_status 0
for number in 1 2 3 4 5; do
    says out "refused, as it must: page-$number"
done
says out "=== all gates passed: pages"
while IFS='|' read -r what PAGES; do
    run "page_check given $what" pages
    [ "$status" -ne 0 ] || fail "it passed"
    says_not "=== all gates passed"
done <<EOF
a bad page its check passes, the last of six|$pages page-6 bad pages/page
a bad page without its finding, the last of six|$pages page-6
EOF
echo bad >"$tree/pages/page"
PAGES="page-1 bad pages/bad-1"
run "page_check given a page that its check refuses" pages
[ "$status" -ne 0 ] || fail "it passed"

# SIGTERM to the runner alone stops the gate and all it started at once (the stand-in's child
# notes the TERM it got), ends 143 and starts no other gate: as a step of another script, whose
# group the gate is given one of its own, and leading its own group, as from a terminal.
test_cleanup() {
    for noted in gate child; do
        [ ! -s "$scratch/notes/$noted" ] || kill -KILL "$(cat "$scratch/notes/$noted")" 2>/dev/null || true
    done
}
# alive PID: the process is there and not a zombie.
alive() { [ -e "/proc/$1" ] && ! grep -q '^[^)]*) Z' "/proc/$1/stat" 2>/dev/null; }
for run in ":waits passes" "setsid:waits passes" ":passes waits --beside waits" "setsid:passes waits --beside waits"; do
    leader=${run%%:*} arguments=${run#*:}
    case $arguments in *--beside*) what=", run beside" ;; *) what= ;; esac
    checking "SIGTERM to the runner${leader:+, leading its own group,} while a gate runs$what"
    if [ -n "$leader" ] && ! command -v setsid >/dev/null; then
        skip "setsid is not on PATH"
        continue
    fi
    rm -f "$scratch/notes/gate" "$scratch/notes/child" "$scratch/notes/term" "$scratch/notes/ran"
    # An exec with its redirections inside, so that the pid is the runner's: yash forks for those outside.
    # shellcheck disable=SC2086 # the words of the run
    (exec $leader bash "$tree/.ci/check.sh" $arguments >"$scratch/out" 2>"$scratch/err") &
    runner=$!
    waited=0
    while [ ! -s "$scratch/notes/child" ] && [ "$waited" -lt 600 ]; do sleep 0.1; waited=$((waited + 1)); done
    [ -s "$scratch/notes/child" ] || { fail "the stand-in gate never started its child"; kill -KILL "$runner" 2>/dev/null || true; continue; }
    kill -TERM "$runner"
    status=0
    wait "$runner" || status=$?
    # Ended by SIGTERM, as each shell says so: 143, 271 (ksh), 399 (yash).
    if [ "$status" -le 128 ] || [ $((status % 128)) -ne 15 ]; then
        fail "exit status $status, not that of SIGTERM"
    fi
    says err "$tree/.ci/check.sh: stopped by SIGTERM"
    says_not "=== gate waits passed"
    [ -n "$what" ] || [ ! -e "$scratch/notes/ran" ] || fail "a gate started after: $(cat "$scratch/notes/ran")"
    [ -s "$scratch/notes/term" ] || fail "the gate's child was not sent SIGTERM"
    for noted in gate child; do
        ! alive "$(cat "$scratch/notes/$noted")" || fail "the $noted still runs"
    done
    test_cleanup
done
# A gate that fails ends the runner, and with it the gate run beside, whole.
checking "a gate that fails while another runs beside"
rm -f "$scratch/notes/gate" "$scratch/notes/child" "$scratch/notes/term"
status=0
bash "$tree/.ci/check.sh" fails-later waits --beside waits >"$scratch/out" 2>"$scratch/err" || status=$?
wants_status 3
[ -s "$scratch/notes/term" ] || fail "the child of the gate run beside was not sent SIGTERM"
for noted in gate child; do
    [ ! -s "$scratch/notes/$noted" ] || ! alive "$(cat "$scratch/notes/$noted")" || fail "the $noted still runs"
done
test_cleanup
test_done ".ci/check.sh"
