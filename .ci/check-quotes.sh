#!/bin/sh
# Checks that a Markdown page quotes the code it shows: in every table whose header cells all
# name files (`person_class/main.cpp`, say), each code span of a column must be a whole line of
# that column's file, indentation aside. Fails on a line the file no longer has, and when the
# page quotes nothing at all, so that a table the check no longer recognises cannot pass.
#   sh .ci/check-quotes.sh PAGE [ROOT]    ROOT: where the files are, by default .
set -eu
page=$1
root=${2:-.}

# One "file<TAB>quoted line" for each code span in a column of a quoting table.
quotes() {
    awk -F'|' '
        function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
        !/^\|/ { in_table = 0; next }
        !in_table {
            in_table = 1; quoting = 1; columns = NF - 2
            for (i = 2; i < NF; ++i) {
                cell = trim($i)
                if (cell !~ /^`[^`]+\/[^`]+`$/) quoting = 0
                file[i] = substr(cell, 2, length(cell) - 2)
            }
            next
        }
        /^\|[ -:|]*$/ || !quoting { next }
        {
            for (i = 2; i < NF && i - 2 < columns; ++i) {
                cell = $i
                while (match(cell, /`[^`]+`/)) {
                    print file[i] "\t" substr(cell, RSTART + 1, RLENGTH - 2)
                    cell = substr(cell, RSTART + RLENGTH)
                }
            }
        }' "$page"
}

quoted=$(mktemp "${TMPDIR:-/tmp}/check-quotes.XXXXXX")
trap 'rm -f "$quoted"' EXIT
trap 'exit 130' HUP INT TERM
tab=$(printf '\t')
checked=0
missing=0
quotes >"$quoted"
while IFS=$tab read -r file line; do
    checked=$((checked + 1))
    if [ ! -f "$root/$file" ]; then
        echo "$page quotes $file, which does not exist" >&2
        missing=$((missing + 1))
    elif ! sed 's/^[[:space:]]*//; s/[[:space:]]*$//' "$root/$file" | grep -F -x -q -e "$line"; then
        echo "$page quotes a line $file does not have: $line" >&2
        missing=$((missing + 1))
    fi
done <"$quoted"

if [ "$checked" -eq 0 ]; then
    echo "$page quotes no code: no table there names files in its header" >&2
    exit 1
fi
if [ "$missing" -gt 0 ]; then
    exit 1
fi
echo "$page: all $checked quoted lines are in their files"
