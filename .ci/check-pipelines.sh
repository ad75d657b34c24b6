#!/usr/bin/env bash
# Names FILE:LINE of each pipeline that ends in a reader which may stop before its input ends (grep -q,
# -m or -l, head, sed with a q, awk with an exit), in a script under pipefail or a file such a script
# sources: its writer, killed by SIGPIPE, fails it at random. Exits 1 if there is any.
#   bash .ci/check-pipelines.sh SCRIPT...
set -euo pipefail
[ "$#" -gt 0 ] || { echo "usage: bash .ci/check-pipelines.sh SCRIPT..." >&2; exit 2; }

# Each tree's "next", its "source GLOB"s (expansions made *) and "LINE: WORDS" of readers after a | or |&.
# shellcheck disable=SC2016 # $-names are jq's
tree_facts='
def word(expansion): [.Parts[]? | if .Type == "Lit" or .Type == "SglQuoted" then .Value
    elif .Type == "DblQuoted" then ([.Parts[]? | if .Type == "Lit" then .Value else expansion end] | join(""))
    else expansion end] | join("");
# shfmt writes | as the operator 12, |& as 13.
def piped: .Type? == "BinaryCmd" and (.Op == 12 or .Op == 13);
def leftmost: if .Cmd | piped then .Cmd.X | leftmost else . end;
def sourced: select((.Args | length) >= 2 and (.Args[0] | word("$") | . == "." or . == "source"))
    | "source " + (.Args[1] | word("*"));
def early_reader: .Y | leftmost
    | select(.Cmd.Type == "CallExpr") | [.Cmd.Args[] | word("$")] as $words | ($words[0] | sub(".*/"; "")) as $name
    | select((($name | test("^[ef]?grep$")) and any($words[1:][];
                test("^-[A-Za-z]*[qlLm]|^--(quiet|silent|max-count|files-with)")))
        or $name == "head"
        or ($name == "sed" and any($words[1:][]; test("(^|[;{}[:space:]/0-9$])[qQ]([[:space:];}]|[0-9]*$)")))
        or (($name | test("^[gm]?awk$")) and any($words[1:][]; test("\\bexit\\b"))))
    | "\(.Pos.Line): \($words | join(" "))";
"next", (.. | objects | if .Type? == "CallExpr" then sourced
    elif piped then early_reader else empty end)'

# The scripts that set pipefail, then, a round at a time, those they source: one jq a round, as each starts slowly.
declare -A counted=() readers=()
round=()
for script in "$@"; do
    grep -E '^[[:space:]]*set[[:space:]].*pipefail' "$script" >/dev/null && counted[$script]=1 && round+=("$script")
done
while [ "${#round[@]}" -gt 0 ]; do
    trees=$(for script in "${round[@]}"; do
        shfmt --to-json <"$script" || { echo "$script: shfmt cannot read it" >&2; exit 2; }
    done) || exit 2
    facts=$(jq -r "$tree_facts" <<<"$trees")
    sourcing=() index=-1
    while read -r kind fact; do
        case $kind in
        next) index=$((index + 1)) && readers[${round[$index]}]="" ;;
        source) sourcing+=("$fact") ;;
        *) readers[${round[$index]}]+="$kind $fact"$'\n' ;;
        esac
    done <<<"$facts"
    round=()
    for sourced in "${sourcing[@]}"; do
        while [[ $sourced == \*/* || $sourced == ./* ]]; do sourced=${sourced#*/}; done
        for script in "$@"; do
            # shellcheck disable=SC2053 # the sourced name is a pattern
            [[ -z ${counted[$script]:-} && /$script == */$sourced ]] || continue
            counted[$script]=1
            round+=("$script")
        done
    done
done

found=0
for script in "$@"; do
    while IFS= read -r reader; do
        [ -n "$reader" ] || continue
        echo "$script:$reader"
        found=$((found + 1))
    done <<<"${readers[$script]:-}"
done
if [ "$found" -gt 0 ]; then
    echo "$found pipelines end in a reader that may stop early, which fails them at random under pipefail:" \
        "read all of the input (grep -c, grep >/dev/null), or give it a here-string or a temporary file" >&2
    exit 1
fi
echo "no pipeline ends in a reader that may stop early: $# scripts"
