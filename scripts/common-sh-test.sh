#!/bin/sh
# Tests of common.sh: a PATH built without some commands, whatever folders PATH names.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/common-sh-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'rm -rf "$scratch"; trap - EXIT; exit 130' HUP INT TERM

failures=0
fail() {
    echo "FAILED: $what: $1"
    [ ! -f "$scratch/out" ] || sed 's/^/    | /' "$scratch/out"
    failures=$((failures + 1))
}
# program FOLDER NAME [COMMAND]: a program that runs the shell command, by default exit 0.
program() {
    mkdir -p "$1"
    printf '#!/bin/sh\n%s\n' "${3:-exit 0}" >"$1/$2"
    chmod +x "$1/$2"
}

what="commands_except with empty, missing, relative and empty-named folders on PATH"
mkdir -p "$scratch/empty1" "$scratch/empty2" "$scratch/cwd"
program "$scratch/first" tool 'echo first'
printf 'not a program\n' >"$scratch/first/shadowed"
program "$scratch/second" tool 'echo second'
program "$scratch/second" shadowed 'echo program'
program "$scratch/second" left_out
program "$scratch/cwd" in_cwd
# Two empty folders, a missing one, the current folder as an empty entry and as ".", then the rest.
status=0
(cd "$scratch/cwd" &&
    PATH="$scratch/empty1:$scratch/empty2:$scratch/missing::.:$scratch/first:$scratch/second:$PATH" &&
    commands_except "$scratch/except" 'left_*') >"$scratch/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
[ ! -s "$scratch/out" ] || fail "it complained"
if [ -e "$scratch/except/*" ] || [ -L "$scratch/except/*" ]; then fail "a link named '*'"; fi
[ "$(PATH="$scratch/except" tool)" = first ] || fail "tool is not the first one on PATH"
[ "$(PATH="$scratch/except" shadowed)" = program ] || fail "a file that is no program hides one"
[ -x "$scratch/except/in_cwd" ] || fail "the program of the folder an empty entry names is missing"
[ ! -e "$scratch/except/left_out" ] || fail "a command it should leave out is there"

if [ "$failures" -gt 0 ]; then
    echo "common.sh: $failures failed"
    exit 1
fi
echo "common.sh: all checks passed"
