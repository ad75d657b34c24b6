#!/bin/sh
# Tests of cmake/wine.sh's try with a stand-in Wine: a start that ends before the program wrote
# anything is made once more, and said so; a program that ran is never run again.
set -eu
wine_sh="$(cd "$(dirname "$0")/.." && pwd)/cmake/wine.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wine-sh-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'rm -rf "$scratch"; trap - EXIT; exit 130' HUP INT TERM

failures=0
# check WHAT STAND-IN-COMMAND WANTED-STATUS WANTED-STARTS WANTED-NOTE: the stand-in Wine runs the
# command at each start; the note is whether try says it starts again (yes or no).
check() {
    printf '#!/bin/sh\necho start >>"%s/starts"\n%s\n' "$scratch" "$2" >"$scratch/wine"
    chmod +x "$scratch/wine"
    rm -f "$scratch/starts"
    status=0
    WINEPREFIX="$scratch/prefix" PATH="$scratch:$PATH" sh "$wine_sh" try program.exe >"$scratch/out" 2>&1 ||
        status=$?
    starts=$(wc -l <"$scratch/starts" | tr -d ' ')
    note=no
    ! grep -q 'starting it once more' "$scratch/out" || note=yes
    if [ "$status/$starts/$note" != "$3/$4/$5" ]; then
        echo "FAILED: $1: status/starts/note $status/$starts/$note, not $3/$4/$5"
        sed 's/^/    | /' "$scratch/out"
        failures=$((failures + 1))
    fi
}
check "a start that fails before any output" 'exit 1' 1 2 yes
check "a program that fails after writing" 'echo ran; exit 1' 1 1 no
check "a program that fails after writing to standard error" 'echo ran >&2; exit 1' 1 1 no
check "a program that passes" 'echo ran' 0 1 no

if [ "$failures" -gt 0 ]; then
    echo "wine.sh: $failures failed"
    exit 1
fi
echo "wine.sh: all checks passed"
