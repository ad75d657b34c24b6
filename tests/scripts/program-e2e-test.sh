#!/bin/sh
# Tests of tests/program-e2e.sh on the build's stand-ins, one per flaw: each must fail it where named.
#   PERSON_E2E_STAND_INS=DIR sh tests/scripts/program-e2e-test.sh [--windows --wine-sh=PATH --wineprefix=DIR]
set -eu
# The dot keeps a folder's name that ends in a newline whole.
root=$(CDPATH='' cd -- "$(dirname -- "$0")/../.." && pwd && echo .) && root=${root%??}
e2e=$root/tests/program-e2e.sh
# shellcheck source=tests/test-lib.sh
. "$root/tests/test-lib.sh"
# The test's folder as the kernel names it, which the script compares with what strace saw.
scratch=$(cd -P "$scratch" && pwd)

windows=false
wine_sh=$root/cmake/wine.sh
wineprefix=${WINEPREFIX:-}
for argument; do
    case $argument in
    --windows) windows=true ;;
    --wine-sh=*) wine_sh=${argument#--wine-sh=} ;;
    --wineprefix=*) wineprefix=${argument#--wineprefix=} ;;
    *) cannot_test "usage: sh tests/scripts/program-e2e-test.sh [--windows --wine-sh=PATH --wineprefix=DIR]" ;;
    esac
done
exe=
if $windows; then
    exe=.exe
    [ -n "$wineprefix" ] || cannot_test "--windows needs the Wine prefix: --wineprefix=DIR or WINEPREFIX"
fi
stand_ins=${PERSON_E2E_STAND_INS:-}
if [ -z "$stand_ins" ] || [ ! -x "$stand_ins/none$exe" ]; then
    cannot_test "no stand-ins in '$stand_ins': build the tests, and name their folder (build/PRESET/e2e-stand-ins) in PERSON_E2E_STAND_INS"
fi

# The rows choose whether tools are required; the test itself needs those of every check.
[ "${PERSON_E2E_REQUIRE_TOOLS:-0}" != 1 ] || tools_required=true
unset PERSON_E2E_REQUIRE_TOOLS
missing=
command -v timeout >/dev/null 2>&1 || missing="timeout"
strace -f -o /dev/null true </dev/null >/dev/null 2>&1 || missing="strace, able to trace a process"
env --default-signal=PIPE true >/dev/null 2>&1 || missing="${missing:+$missing, }GNU env's --default-signal"
[ -c /dev/full ] || missing="${missing:+$missing, }/dev/full"
if [ -n "$missing" ]; then
    checking tools
    skip "needs $missing (Debian's strace and coreutils)"
    # shellcheck disable=SC2119 # no subject: the summary counts the checks
    test_done
fi

# A short limit for a run that must be killed, and it alone; the bound only a hung run reaches.
if $windows; then short_limit=2 bound=250; else short_limit=1 bound=100; fi
real_timeout=$(command -v timeout)
# The variable a stand-in needs: USER, which Wine passes on as it is (HOME it keeps to itself).
: "${USER:=person}"
export USER

pids=
own_server=false
# Each row's timeout leads a process group of its own, and passes a signal on to all of it.
# shellcheck disable=SC2317 # called by the library as the test ends
test_cleanup() {
    for pid in $pids; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in $pids; do wait "$pid" || true; done
    if $own_server; then WINEPREFIX=$wineprefix sh "$wine_sh" stop || true; fi
}

# Under Wine the rows share one server, its services started before any traced run waits on them.
if $windows; then
    wineserver=$(WINEPREFIX=$wineprefix sh "$wine_sh" server-path) ||
        cannot_test "--windows needs Wine: Debian's wine, whose server $wine_sh finds"
    server_status=0
    WINEPREFIX=$wineprefix WINEDEBUG=-all "$real_timeout" -k 5 60 "$wineserver" --persistent=60 \
        </dev/null >/dev/null 2>&1 || server_status=$?
    case $server_status in
    0)
        own_server=true
        WINEPREFIX=$wineprefix "$real_timeout" -k 5 60 sh "$wine_sh" run cmd /c exit </dev/null >/dev/null 2>&1 ||
            cannot_test "Wine cannot run a program in '$wineprefix'"
        ;;
    2) ;;
    *) cannot_test "cannot start a Wine server for '$wineprefix' (status $server_status)" ;;
    esac
fi

# A PATH without strace; and a timeout that starts another program where the one named is given.
commands_except "$scratch/no-strace" strace
mkdir "$scratch/other" "$scratch/other-timeout"
cp "$stand_ins/none$exe" "$scratch/other/person_class$exe"
cat >"$scratch/other-timeout/timeout" <<'TIMEOUT'
#!/bin/sh
for argument; do
    shift
    [ "$argument" != "$E2E_TEST_NAMED" ] || argument=$E2E_TEST_OTHER
    set -- "$@" "$argument"
done
exec "$E2E_TEST_TIMEOUT" "$@"
TIMEOUT
chmod +x "$scratch/other-timeout/timeout"
# A timeout whose first run leaves a process holding standard output, as one of Wine's may.
mkdir "$scratch/writer-left"
cat >"$scratch/writer-left/timeout" <<'TIMEOUT'
#!/bin/sh
if [ -f "$E2E_TEST_LEFT" ]; then
    kill "$(cat "$E2E_TEST_LEFT")" 2>/dev/null
else
    sleep 60 </dev/null 2>/dev/null &
    echo "$!" >"$E2E_TEST_LEFT"
fi
exec "$E2E_TEST_TIMEOUT" "$@"
TIMEOUT
chmod +x "$scratch/writer-left/timeout"
# Wine's script, failing the person program's first start (each with -always) as Wine can.
cat >"$scratch/wine-fails.sh" <<'WINE'
#!/bin/sh
case $1/${2##*/} in
run/person_class.exe)
    if [ "$E2E_TEST_WINE_FAILS" = always ] || [ ! -f "$E2E_TEST_WINE_FAILED" ]; then
        : >"$E2E_TEST_WINE_FAILED"
        printf 'Application could not be started, or no application associated with the specified file.\nShellExecuteEx failed: Internal error.\r\n\n'
        exit 1
    fi
    ;;
esac
exec sh "$E2E_TEST_WINE_SH" "$@"
WINE

# Folders named as users name theirs; natively also with bytes no Windows file name holds.
# shellcheck disable=SC2016 # the dollar is part of the name
odd=$(printf '\343\203\207\343\202\271\343\202\257\343\203\210\343\203\203\343\203\227/my code \303\251/$HOME \047q\047')
any=$odd$(printf '/"d" \\b\nc\n.') && any=${any%.}
$windows || odd=$any

# Each row: the stand-in, run as SETTING says; its status; the check that must catch its flaw (for
# status 2, a word of its refusal); one that must still pass, to show the run got that far.
# Native rows alone: Wine has no SIGPIPE, and cannot look into a pipe without waiting.
#   plain            as the build registers it: every check
#   judged           the check that catches the flaw and the one still ok, alone
#   killed=CHECK     CHECK alone, with --time-limit at the short limit above
#   only=CHECK,...   those checks alone
#   not-executable   FILE without its x bits
#   odd-folder       FILE in the folders named above; odd-tmpdir: TMPDIR one of them, with every byte
#   any-folder       FILE in the one with every byte, which the script under Wine must refuse
#   no-name          without --name
#   no-strace        PATH without strace; -required: with --require-tools, -required-env: with
#                    PERSON_E2E_REQUIRE_TOOLS=1
#   other-timeout    PATH's timeout starts a copy of the well-behaved stand-in, from another folder
#   writer-left      PATH's timeout leaves a process holding standard output after its first run,
#                    with the two checks of a pipe whose reader has gone alone
#   wine-fails-once  Wine fails to start the program the first time, with record-to-a-pipe alone,
#                    in a prefix reached through a link, beside which the retry must be noted;
#                    wine-fails-always: at every start
rows=$(
    cat <<'ROWS'
# row                     where    setting                                stand-in                 file              status  caught by                           still ok
well-behaved              both     plain                                  none                     person_class      0       -                                   one-write-to-a-file
a-byte-more               both     judged                                 extra_byte               person_class      1       record-to-a-pipe                    program-named
a-word-on-stderr          both     judged                                 word_on_stderr           person_class      1       record-to-a-pipe                    program-named
status-3                  both     judged                                 status_3                 person_class      1       record-to-a-pipe                    program-named
reads-stdin               both     killed=record-to-a-pipe                reads_stdin              person_class      1       record-to-a-pipe                    -
reads-stdin-none-waiting  both     only=stdin-closed,stdin-an-empty-file  reads_stdin              person_class      0       -                                   stdin-an-empty-file
echoes-waiting-input      native   judged                                 echoes_waiting_input     person_class      1       stdin-a-held-pipe-holding-input     record-to-a-pipe
fails-at-end-of-input     both     judged                                 fails_at_end_of_input    person_class      1       stdin-an-empty-file                 record-to-a-pipe
fails-without-stdin       both     judged                                 fails_without_stdin      person_class      1       stdin-closed                        record-to-a-pipe
prints-an-argument        both     judged                                 prints_argument          person_class      1       arguments-a-name                    record-to-a-pipe
needs-user                both     judged                                 needs_user               person_class      1       environment-empty                   record-to-a-pipe
ignores-sigpipe           native   judged                                 ignores_sigpipe          person_class      1       stdout-reader-gone-sigpipe-default  stdout-reader-gone-sigpipe-ignored
sigint-on-a-broken-pipe   native   judged                                 sigint_on_broken_pipe    person_class      1       stdout-reader-gone-sigpipe-default  stdout-reader-gone-sigpipe-ignored
two-writes                both     judged                                 two_writes               person_class      1       one-write-to-a-pipe                 record-to-a-pipe
success-on-a-full-device  both     judged                                 succeeds_on_full_device  person_class      1       stdout-a-full-device                record-to-a-pipe
a-name-after-the-name     both     judged                                 none                     person_class.old  1       program-named                       record-to-a-pipe
a-prefix-of-the-name      both     judged                                 none                     person_clas       1       program-named                       record-to-a-pipe
not-executable            both     not-executable                         none                     person_class      1       program-named                       -
odd-folder                both     odd-folder                             none                     person_class      0       -                                   program-ran
odd-tmpdir                both     odd-tmpdir                             none                     person_class      0       -                                   one-write-to-a-pipe
a-folder-windows-refuses  windows  any-folder                             none                     person_class      2       Windows                             -
only-a-check-not-there    both     only=no-such-check                     none                     person_class      2       no-such-check                       -
no-name-given             both     no-name                                none                     person_class      2       required                            -
no-strace                 both     no-strace                              none                     person_class      77      program-ran                         record-to-a-pipe
no-strace-required        both     no-strace-required                     none                     person_class      1       program-ran                         record-to-a-pipe
no-strace-required-env    both     no-strace-required-env                 none                     person_class      1       one-write-to-a-pipe                 record-to-a-pipe
another-program-ran       both     other-timeout                          none                     person_class      1       program-ran                         record-to-a-pipe
a-writer-left-behind      both     writer-left                            none                     person_class      0       -                                   stdout-reader-gone-sigpipe-ignored
wine-fails-to-start-once  windows  wine-fails-once                        none                     person_class      0       -                                   record-to-a-pipe
wine-fails-at-each-start  windows  wine-fails-always                      none                     person_class      1       record-to-a-pipe                    -
ROWS
)

# ROW SETTING STAND-IN FILE CAUGHT STILL-OK: starts the row's run in the background.
start_row() {
    row=$scratch/rows/$1
    setting=$2
    judged=$5
    [ "$6" = - ] || judged=$judged,$6
    folder=$row
    [ "$setting" != odd-folder ] || folder=$row/$odd
    [ "$setting" != any-folder ] || folder=$row/$any
    mkdir -p "$folder"
    program=$folder/$4$exe
    cp "$stand_ins/$3$exe" "$program"
    path=$PATH
    required=
    tmpdir=
    set -- --name=person_class "$program"
    case $setting in
    plain | odd-folder | any-folder) ;;
    judged) set -- "--only=$judged" "$@" ;;
    killed=*) set -- "--time-limit=$short_limit" "--only=${setting#killed=}" "$@" ;;
    only=*) set -- "--only=${setting#only=}" "$@" ;;
    not-executable) chmod a-x "$program" ;;
    odd-tmpdir) tmpdir=$row/$any && mkdir -p "$tmpdir" ;;
    no-name) set -- "$program" ;;
    no-strace) path=$scratch/no-strace ;;
    no-strace-required) path=$scratch/no-strace && set -- --require-tools "$@" ;;
    no-strace-required-env) path=$scratch/no-strace required=1 ;;
    other-timeout) path=$scratch/other-timeout:$PATH ;;
    writer-left)
        path=$scratch/writer-left:$PATH
        set -- --only=stdout-reader-gone-sigpipe-default,stdout-reader-gone-sigpipe-ignored "$@"
        ;;
    wine-fails-*) set -- --only=record-to-a-pipe "$@" ;;
    *) cannot_test "row $1 has no setting '$setting'" ;;
    esac
    if $windows; then
        case $setting in
        wine-fails-*)
            ln -s "$wineprefix" "$row/prefix"
            set -- --windows "--wine-sh=$scratch/wine-fails.sh" "--wineprefix=$row/prefix" "$@"
            ;;
        *) set -- --windows "--wine-sh=$wine_sh" "--wineprefix=$wineprefix" "$@" ;;
        esac
    fi
    "$real_timeout" -k 5 "$bound" env PATH="$path" ${required:+"PERSON_E2E_REQUIRE_TOOLS=1"} ${tmpdir:+"TMPDIR=$tmpdir"} \
        E2E_TEST_NAMED="$program" E2E_TEST_OTHER="$scratch/other/person_class$exe" E2E_TEST_TIMEOUT="$real_timeout" \
        E2E_TEST_LEFT="$row/left" E2E_TEST_WINE_SH="$wine_sh" E2E_TEST_WINE_FAILED="$row/wine-failed" \
        E2E_TEST_WINE_FAILS="${setting#wine-fails-}" \
        sh "$e2e" "$@" >"$row/out" 2>"$row/err" </dev/null &
    echo "$!" >"$row/pid"
    pids="$pids $!"
}

# FILE: what is wrong with the lines the script printed (ok, FAILED, SKIPPED, the summary), or nothing.
line_forms() {
    awk '
        summary != "" { wrong = wrong "a line after the summary: " $0 "; " }
        /^ok [a-z0-9-]+$/ { passed++; next }
        /^FAILED [a-z0-9-]+: ./ { failed++; next }
        /^SKIPPED [a-z0-9-]+: ./ { skipped++; next }
        /^[0-9]+ passed, [0-9]+ failed(, [0-9]+ skipped)?$/ { summary = $0; next }
        { wrong = wrong "a line of no known form: " $0 "; " }
        END {
            split(summary, count, /[ ,]+/)
            if (summary == "") wrong = wrong "no summary; "
            else if (count[1] != passed + 0 || count[3] != failed + 0 || count[5] + 0 != skipped + 0)
                wrong = wrong "the summary says " summary ", the lines " passed + 0 " passed, " failed + 0 " failed, " skipped + 0 " skipped; "
            if (passed + failed + skipped == 0) wrong = wrong "no check; "
            printf "%s", wrong
        }' "$1"
}

# ROW STATUS CAUGHT STILL-OK: the row's verdict on the finished run, with what it printed.
judge_row() {
    checking "$1"
    row=$scratch/rows/$1
    captured="rows/$1/out rows/$1/err"
    out=$row/out
    status=0
    pid=$(cat "$row/pid")
    wait "$pid" || status=$?
    # The rows are judged in the order they started: one judged is no longer stopped at the end.
    pids=${pids#" $pid"}
    [ "$status" = "$2" ] || because "exit status $status, expected $2"
    case $2 in
    0)
        others=$(grep -c -v -E '^(ok [a-z0-9-]+|[0-9]+ passed, 0 failed)$' "$out" || true)
        [ "$others" -eq 0 ] || because "$others lines are not ok"
        ;;
    1) grep -E "^FAILED $3: " "$out" >/dev/null || because "no line 'FAILED $3: ...'" ;;
    77) grep -E "^SKIPPED $3: " "$out" >/dev/null || because "no line 'SKIPPED $3: ...'" ;;
    esac
    if [ "$2" = 2 ]; then
        [ ! -s "$out" ] || because "it ran checks"
        grep -F -e "$3" "$row/err" >/dev/null || because "standard error does not say '$3'"
    else
        forms=$(line_forms "$out")
        [ -z "$forms" ] || because "$forms"
    fi
    [ "$4" = - ] || grep -x -F "ok $4" "$out" >/dev/null || because "no line 'ok $4'"
    if [ -L "$row/prefix" ]; then
        [ -f "$row/wine-failed" ] || because "Wine's script never failed a start"
        noted=$(grep -c -x "started again after Wine's status 1: .*person_class.exe, in program-e2e.sh's check record-to-a-pipe" \
            "$row/prefix.retries" 2>/dev/null) || :
        [ "$noted/$(wc -l <"$row/prefix.retries")" = 1/1 ] 2>/dev/null || because "not one retry noted in $row/prefix.retries"
    fi
    verdict
}

applies() { [ "$1" = both ] || { [ "$1" = windows ] && $windows; } || { [ "$1" = native ] && ! $windows; }; }
while read -r name where setting stand_in file status caught still_ok; do
    case $name in '#'* | '') continue ;; esac
    if applies "$where"; then start_row "$name" "$setting" "$stand_in" "$file" "$caught" "$still_ok"; fi
done <<ROWS
$rows
ROWS
while read -r name where setting stand_in file status caught still_ok; do
    case $name in '#'* | '') continue ;; esac
    if applies "$where"; then judge_row "$name" "$status" "$caught" "$still_ok"; fi
done <<ROWS
$rows
ROWS
# shellcheck disable=SC2119 # no subject: the summary counts the rows
test_done
