#!/usr/bin/env bash
# Finds the pipelines that fail by chance. Under pipefail (in a script that sets it, or in one such
# a script sources), a pipeline with a reader that may stop before its input ends (grep -q, -m or
# -l, head, sed with a q, awk with an exit) fails whenever its writer is still writing then, killed
# by SIGPIPE. Names FILE:LINE of each such reader; exits 1 if there is any.
#   bash .ci/check-pipelines.sh SCRIPT...
set -euo pipefail
[ "$#" -gt 0 ] || { echo "usage: bash .ci/check-pipelines.sh SCRIPT..." >&2; exit 2; }

# The scripts that run under pipefail, then those they source (by file name), until no more come.
declare -A counts=()
for script in "$@"; do
    grep -E '^[[:space:]]*set[[:space:]].*pipefail' "$script" >/dev/null && counts[${script##*/}]=1
done
added=1
while [ "$added" -eq 1 ]; do
    added=0
    for script in "$@"; do
        [ -n "${counts[${script##*/}]:-}" ] || continue
        while read -r sourced; do
            sourced=${sourced##*/}
            [ -n "${counts[$sourced]:-}" ] || { counts[$sourced]=1; added=1; }
        done < <(sed -n -E 's/^[[:space:]]*(\.|source)[[:space:]]+"?([^"[:space:]]+)"?.*/\2/p' "$script")
    done
done

# Every command after a pipe's | (shfmt's syntax tree: a BinaryCmd of Op 12 is |, of Op 13 |&),
# its words as far as they are written out, that is a reader which may stop early.
# shellcheck disable=SC2016 # $-names are jq's
early_readers='
def word: [.Parts[]? | if .Type == "Lit" or .Type == "SglQuoted" then .Value
    elif .Type == "DblQuoted" then ([.Parts[]? | if .Type == "Lit" then .Value else "$" end] | join(""))
    else "$" end] | join("");
def leftmost: if .Cmd.Type == "BinaryCmd" and (.Cmd.Op == 12 or .Cmd.Op == 13) then .Cmd.X | leftmost else . end;
.. | objects | select(.Type? == "BinaryCmd" and (.Op == 12 or .Op == 13)) | .Y | leftmost
| select(.Cmd.Type == "CallExpr") | [.Cmd.Args[] | word] as $words | ($words[0] | sub(".*/"; "")) as $name
| select((($name | test("^[ef]?grep$")) and any($words[1:][];
            test("^-[A-Za-z]*[qlLm]|^--(quiet|silent|max-count|files-with)")))
    or $name == "head"
    or ($name == "sed" and any($words[1:][]; test("(^|[;{}[:space:]/0-9$])[qQ]([[:space:];}]|[0-9]*$)")))
    or (($name | test("^[gm]?awk$")) and any($words[1:][]; test("\\bexit\\b"))))
| "\(.Pos.Line): \($words | join(" "))"'

found=0
for script in "$@"; do
    [ -n "${counts[${script##*/}]:-}" ] || continue
    tree=$(shfmt --to-json <"$script") || { echo "$script: shfmt cannot read it" >&2; exit 2; }
    readers=$(jq -r "$early_readers" <<<"$tree")
    [ -n "$readers" ] || continue
    while IFS= read -r reader; do
        echo "$script:$reader"
        found=$((found + 1))
    done <<<"$readers"
done
if [ "$found" -gt 0 ]; then
    echo "$found pipelines end in a reader that may stop early, which fails them at random under pipefail:" \
        "read all of the input (grep -c, grep >/dev/null), or give it a here-string or a temporary file" >&2
    exit 1
fi
echo "no pipeline ends in a reader that may stop early: $# scripts"
