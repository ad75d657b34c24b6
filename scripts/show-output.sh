#!/bin/sh
# Runs each program given and shows exactly the bytes it wrote to standard output: each line as
# hex, its newline included, and beside it the line decoded from Shift_JIS (code page 932) for
# reading. Whatever a program writes is shown, NUL bytes and bytes that are not Shift_JIS
# included, and a program that fails does not keep the next from being shown. Exits 0 if every
# program exited 0, else 1.
#   sh scripts/show-output.sh PROGRAM...
set -eu

work=$(mktemp -d "${TMPDIR:-/tmp}/show-output.XXXXXX")
# The folder goes on every way out: at the end, on a signal, and when the reader of the output
# has gone. A signal's exit status is set with the EXIT trap cleared, since some shells (mksh)
# would give the status of the EXIT trap's last command instead.
trap 'rm -rf "$work"' EXIT
trap 'rm -rf "$work"; trap - EXIT; exit 129' HUP
trap 'rm -rf "$work"; trap - EXIT; exit 130' INT
trap 'rm -rf "$work"; trap - EXIT; exit 143' TERM
trap 'rm -rf "$work"; trap - EXIT; exit 141' PIPE

# The text is decoded by iconv, to this terminal's character set where that can show Japanese,
# else to UTF-8 (a terminal set to the C locale, say, has only ASCII). Without an iconv that knows
# code page 932, only the bytes are shown.
sample='\0226\0274\0221\0117'  # printf %b's octal escapes
charset=$(locale charmap 2>/dev/null || echo UTF-8)
decode=yes
if ! command -v iconv >/dev/null 2>&1; then
    decode=no
    echo "The programs write Shift_JIS (code page 932). Each line below is the bytes a program"
    echo "wrote, in hex. The text is not shown: iconv, which decodes it, is not installed here."
elif ! printf '%b' "$sample" | iconv -f CP932 -t UTF-8 >/dev/null 2>&1; then
    decode=no
    echo "The programs write Shift_JIS (code page 932). Each line below is the bytes a program"
    echo "wrote, in hex. The text is not shown: this iconv cannot decode code page 932 (CP932)."
else
    if printf '%b' "$sample" | iconv -f CP932 -t "$charset" >/dev/null 2>&1; then
        shown_as="decoded to this terminal's character set ($charset)"
    else
        shown_as="decoded to UTF-8 (this terminal's ${charset:-character set} has no Japanese)"
        charset=UTF-8
    fi
    echo "The programs write Shift_JIS (code page 932). Each line below is the bytes a program"
    echo "wrote, in hex, and beside them the text, $shown_as."
fi

# A file's bytes, a line of its output at a time: "nl", or "end" for a last line without a
# newline; the line's bytes without that newline, as printf %b escapes; then all of them in hex.
lines_of() {
    od -An -v -to1 "$1" | tr ' ' '\n' | sed '/^$/d' | awk '
        { value = 0; for (i = 1; i <= 3; ++i) value = value * 8 + substr($0, i, 1)
          hex = hex sprintf(" %02X", value)
          if (value == 10) { print "nl", (bytes == "" ? "-" : bytes), substr(hex, 2); bytes = ""; hex = "" }
          else bytes = bytes "\\0" $0 }
        END { if (hex != "") print "end", bytes, substr(hex, 2) }'
}

status=0
for program in "$@"; do
    code=0
    "$program" >"$work/out" 2>"$work/err" </dev/null || code=$?
    echo
    echo "$program: exit status $code, $(wc -c <"$work/out" | tr -d ' ') bytes"
    [ -s "$work/out" ] || echo "  (no output)"
    lines_of "$work/out" >"$work/lines"
    while read -r ending bytes hex; do
        [ "$bytes" != - ] || bytes=""
        printf '%b' "$bytes" >"$work/line"
        # The line decoded, without its newline; control characters shown as dots. The text goes
        # from file to output, never through a shell variable: some shells (yash) drop the bytes
        # of a command's output that are not characters of the locale.
        printf '  %-44s ' "$hex"
        if [ "$decode" = no ]; then
            :
        elif iconv -f CP932 -t "$charset" <"$work/line" >"$work/text" 2>/dev/null; then
            tr '\000-\010\013-\037\177' '.' <"$work/text"
        else
            printf '%s' "[not valid Shift_JIS: hex only]"
        fi
        [ "$ending" = nl ] || printf '  [no newline at the end]'
        echo
    done <"$work/lines"
    if [ -s "$work/err" ]; then
        echo "  and to standard error:"
        sed 's/^/    /' "$work/err"
    fi
    [ "$code" -eq 0 ] || status=1
done
exit "$status"
