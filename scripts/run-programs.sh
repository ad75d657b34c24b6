#!/usr/bin/env bash
# Builds the three programs, installs them stripped into build/release/install/bin and runs
# each, showing its Shift_JIS output as the raw bytes beside the text decoded for reading.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages cmake ninja-build g++
cmake --workflow --preset release
cmake --install build/release --strip >/dev/null
bin=build/release/install/bin

# The text is decoded to this terminal's character set where that can show Japanese, else to
# UTF-8 (a terminal set to the C locale, say, has only ASCII).
charset=$(locale charmap 2>/dev/null || echo UTF-8)
if printf '\x96\xBC\x91\x4F' | iconv -f CP932 -t "$charset" >/dev/null 2>&1; then
    shown_as="decoded to this terminal's character set ($charset)"
else
    shown_as="decoded to UTF-8 (this terminal's $charset has no Japanese)"
    charset=UTF-8
fi
echo
echo "The programs write Shift_JIS (code page 932). Each line below is the bytes a program"
echo "wrote, in hex, and beside them the text, $shown_as."

status=0
for program in "${programs[@]}"; do
    raw=$(mktemp)
    code=0
    "$bin/$program" >"$raw" || code=$?
    echo
    echo "$program (exit status $code)"
    while IFS= read -r line || [ -n "$line" ]; do
        text=$(printf '%s' "$line" | iconv -f CP932 -t "$charset")
        hex=$(printf '%s\n' "$line" | od -An -tx1 | tr -s ' \n' ' ' | tr a-f A-F)
        printf '  %-44s %s\n' "${hex# }" "$text"
    done <"$raw"
    rm -f "$raw"
    [ "$code" -eq 0 ] || status=1
done
exit "$status"
