#!/usr/bin/env bash
# Builds the three programs, installs them into build/release/install/bin and runs each,
# showing its Shift_JIS output decoded for this terminal beside the raw bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

ensure_packages cmake ninja-build g++
cmake --workflow --preset release
cmake --install build/release >/dev/null
bin=build/release/install/bin

charset=$(locale charmap 2>/dev/null || echo UTF-8)
echo
echo "The programs write Shift_JIS (code page 932). Each line is shown as the bytes the"
echo "program wrote, in hex, and beside them as text decoded to this terminal's $charset."

status=0
for program in person_class person_method person_byvalue; do
    raw=$(mktemp)
    code=0
    "$bin/$program" >"$raw" || code=$?
    echo
    echo "$program (exit status $code)"
    while IFS= read -r line || [ -n "$line" ]; do
        text=$(printf '%s' "$line" | iconv -f CP932 -t "$charset" 2>/dev/null) ||
            text=$(printf '%s' "$line" | iconv -f CP932 -t UTF-8)
        hex=$(printf '%s\n' "$line" | od -An -tx1 | tr -s ' \n' ' ' | tr a-f A-F)
        printf '  %-44s %s\n' "${hex# }" "$text"
    done <"$raw"
    rm -f "$raw"
    [ "$code" -eq 0 ] || status=1
done
exit "$status"
