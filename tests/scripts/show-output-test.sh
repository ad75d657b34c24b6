#!/bin/sh
# Tests of show-output.sh with small stand-in programs: it shows each program's exact bytes,
# whatever they are, goes on after a program that fails, and leaves no file behind.
set -eu
root=$(CDPATH='' cd -- "$(dirname -- "$0")/../.." && pwd)
script="$root/scripts/show-output.sh"
# shellcheck source=tests/test-lib.sh
. "$root/tests/test-lib.sh"
captured=shown
mkdir "$scratch/tmp" "$scratch/bin"

# stand_in NAME SHELL-COMMAND: a program that runs the command.
stand_in() { printf '#!/bin/sh\n%s\n' "$2" >"$scratch/bin/$1" && chmod +x "$scratch/bin/$1"; }
# The sample record's bytes, as printf's octal escapes, and its two lines in hex.
sample_escapes=$(for byte in $sample_hex; do printf '\\%03o' "0x$byte"; done)
sample_name_line=$(echo "$sample_hex" | sed 's/ 0A .*/ 0A/')
sample_age_line=$(echo "$sample_hex" | sed 's/.* 0A \(.* 0A\)$/\1/')
stand_in sample "printf '$sample_escapes'"
stand_in no_newline 'printf "xy"'
stand_in nul 'printf "A\000B\012"'
stand_in not_sjis 'printf "\377\012"'
stand_in fails 'printf "ok\012"; echo "something went wrong" >&2; exit 3'
stand_in repeats 'echo AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA'
# It sends its parent, the script, the signal named in $SEND.
# shellcheck disable=SC2016 # expanded when it runs
stand_in kills_the_show 'kill -"$SEND" "$PPID"'
# It says that it runs, then writes once the test says that the reader of the output has gone;
# it waits on files, never on a partner that may be gone, and for a minute at most.
stand_in slow "touch '$scratch/slow-runs'
waited=0
while [ ! -e '$scratch/reader-gone' ] && [ \"\$waited\" -lt 60 ]; do sleep 1; waited=\$((waited + 1)); done
echo late"

# check WHAT EXPECTED-STATUS PROGRAM...: runs the script on the programs, in the C locale so that
# the text is decoded to UTF-8, and keeps its output and status for the expectations below.
check() {
    checking "$1"
    wanted=$2
    shift 2
    status=0
    # shellcheck disable=SC2086 # the words of a launcher, where a case gives one
    (cd "$scratch/bin" && LC_ALL=C TMPDIR="$scratch/tmp" ${launcher:-} sh "$script" "$@") >"$scratch/shown" 2>&1 || status=$?
    if [ "$status" -ne "$wanted" ]; then
        fail "exit status $status, not $wanted"
    fi
    if [ -n "$(ls -A "$scratch/tmp")" ]; then
        fail "left files behind: $(ls -A "$scratch/tmp")"
    fi
}
# shows LINE: the output holds this line exactly (its octal escapes given as printf does).
shows() {
    # shellcheck disable=SC2059 # the line is a printf format, for its escapes
    wanted_line=$(printf "$1")
    grep -F -x -q -e "$wanted_line" "$scratch/shown" || fail "no line '$wanted_line'"
}

check "the sample record" 0 ./sample
shows './sample: exit status 0, 22 bytes'
shows "  $(printf '%-44s' "$sample_name_line") \\345\\220\\215\\345\\211\\215:\\343\\203\\214\\343\\203\\242\\343\\203\\210\\343\\202\\261"
shows "  $(printf '%-44s' "$sample_age_line") \\345\\271\\264\\351\\275\\242:30"

check "bytes of every kind, one program after another" 0 ./no_newline ./nul ./not_sjis ./repeats
shows '  78 79                                        xy  [no newline at the end]'
shows '  41 00 42 0A                                  A.B'
shows '  FF 0A                                        [not valid Shift_JIS: hex only]'
shows './not_sjis: exit status 0, 2 bytes'
forty_a=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA
shows "  $(echo "$forty_a" | sed 's/A/41 /g')0A $forty_a"

check "a program that fails, then one that is missing, then one that works" 1 ./fails ./missing ./sample
shows './fails: exit status 3, 3 bytes'
shows '  6F 6B 0A                                     ok'
shows '    something went wrong'
shows './missing: exit status 127, 0 bytes'
shows './sample: exit status 0, 22 bytes'

# A signal ends it with 128 and the signal's number. SIGINT as a foreground command has it: a
# shell ignores it for a child in the background, as this test may be.
default_int=""
! env --default-signal=INT true 2>/dev/null || default_int="env --default-signal=INT"
for row in HUP:129 INT:130 TERM:143; do
    SEND=${row%:*}
    export SEND
    launcher=""
    [ "$SEND" != INT ] || launcher=$default_int
    check "ended by SIG$SEND while a program runs" "${row#*:}" ./kills_the_show
done
unset SEND launcher

# Without iconv: the bytes, and why the text is missing, neither blamed on them nor on the terminal.
commands_except "$scratch/no-iconv" iconv
checking "without iconv"
status=0
(cd "$scratch/bin" && PATH="$scratch/no-iconv" LC_ALL=C TMPDIR="$scratch/tmp" sh "$script" ./sample) \
    >"$scratch/shown" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "exit status $status, not 0"
shows "wrote, in hex. The text is not shown: iconv, which decodes it, is not installed here."
shows "  $(printf '%-44s' "$sample_name_line") "
shows "  $(printf '%-44s' "$sample_age_line") "
! grep -q -e 'not valid' -e 'no Japanese' "$scratch/shown" || fail "it blames the bytes or the terminal"

# Through a named pipe, so that the script can be waited for: some shells (ksh) end a pipeline
# when its last command ends. The reader takes the two lines of the header, all that the script
# writes before its program ends, and goes; the program, once it runs, is told so.
checking "the reader of its output gone while a program runs"
mkfifo "$scratch/output"
(cd "$scratch/bin" && TMPDIR="$scratch/tmp" exec sh "$script" ./slow) >"$scratch/output" 2>/dev/null &
shown=$!
head -n 2 <"$scratch/output" >"$scratch/shown"
waited=0
while [ ! -e "$scratch/slow-runs" ] && kill -0 "$shown" 2>/dev/null && [ "$waited" -lt 60 ]; do
    sleep 1
    waited=$((waited + 1))
done
touch "$scratch/reader-gone"
status=0
wait "$shown" || status=$?
[ -e "$scratch/slow-runs" ] || fail "the program never ran: exit status $status"
[ "$status" -ne 0 ] || fail "exit status 0, with nobody to read what it wrote"
[ -z "$(ls -A "$scratch/tmp")" ] || fail "left files behind: $(ls -A "$scratch/tmp")"

test_done show-output.sh
