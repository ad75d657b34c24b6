# shellcheck shell=bash
# README.md is true: the code its tables quote is in its files, its picture of the record holds what
# its dumps print, its first screen shows the commands the `fresh` gate runs, the files
# `docs/teaching.md` lists for students build alone, and `bash scripts/run-programs.sh` prints what it
# shows and installs its programs stripped; each check is first shown a page that is no longer true.
# Its transcripts are the `transcripts` gate's.

: "${known_bad:?}" "${programs:?}"
gate_readme() (
    local work program
    ensure_tools binutils
    work=$(mktemp -d)
    trap 'rm -rf "$work"; release_clone' EXIT
    # shellcheck disable=SC2317 # called through page_check
    quotes_of() { sh .ci/check-quotes.sh "$1" .; }
    # shellcheck disable=SC2016 # the backticks are Markdown's
    sed 's/`show(person);`/`show(person); \/\/ no longer there`/' README.md >"$work/quote.md"
    # shellcheck disable=SC2016
    sed 's/| `Person person;` |/| `Person person` |/' README.md >"$work/partial.md"
    # shellcheck disable=SC2016
    sed 's/^| `person_class\/main.cpp` |/| `person_class\/missing.cpp` |/' README.md >"$work/missing.md"
    grep -v '^|' README.md >"$work/no-quotes.md"
    page_check quotes_of README.md \
        "a quote of a line its file does not have" "quotes a line person_byvalue/main.cpp does not have" "$work/quote.md" \
        "a quote of part of a line" "quotes a line person_class/main.cpp does not have: Person person$" "$work/partial.md" \
        "a quote of a missing file" "quotes person_class/missing.cpp, which does not exist" "$work/missing.md" \
        "a page that quotes nothing" "quotes no code" "$work/no-quotes.md"

    sed '/^  0- 3 /s/83 6B 83 82/83 6B 83 83/' README.md >"$work/picture.md"
    page_check record_picture_agrees README.md \
        "a picture of the record that is not what its dumps print" "^\\+1: 83 6b 83 83$" "$work/picture.md"
    echo "README.md: the record's picture is what its dumps print"
    sed '0,/^bash scripts\/test.sh$/s//bash scripts\/test.sh --windows/' README.md >"$work/quick.md"
    sed '/^## Build and test everything$/,$s/^bash scripts\/run-programs.sh$/sh scripts\/run-programs.sh/' \
        README.md >"$work/section.md"
    awk '/^## / { started = 1 } started' README.md >"$work/no-quick.md"
    page_check quick_start_agrees README.md \
        "a first screen that shows another command" "^\\+bash scripts/test.sh --windows$" "$work/quick.md" \
        "a set-up command that is not the first screen's" "^-sh scripts/run-programs.sh$" "$work/section.md" \
        "a first screen without the commands" "no commands before its first section" "$work/no-quick.md"
    echo "README.md: its first screen shows the clone and the set-up commands that the fresh gate runs"
    # shellcheck disable=SC2016 # the backticks are Markdown's
    sed 's/; and `common\/standard_output.h`/; and common-standard-output/' docs/teaching.md >"$work/no-output.md"
    # shellcheck disable=SC2016
    sed 's/ and `tests\/guarded_text.h`/ and tests-guarded-text/' docs/teaching.md >"$work/no-guard.md"
    page_check students_files_build docs/teaching.md \
        "a list for students without the programs' output header" "standard_output.h: No such file" \
        "$work/no-output.md" \
        "a list for students without a header the test needs" "guarded_text.h: No such file" "$work/no-guard.md"
    echo "docs/teaching.md: the files it lists for students build, alone, and the test passes"

    # The README's first set-up command, on a UTF-8 terminal, prints what the README shows.
    echo "running bash scripts/run-programs.sh"
    LC_ALL=C.UTF-8 bash scripts/run-programs.sh >"$work/shown" 2>&1 || { cat "$work/shown"; return 1; }
    # shellcheck disable=SC2317 # called through page_check
    output_of() { shows_what_readme_says "$1" "$work/shown"; }
    sed 's/exit status 0, 22 bytes/exit status 0, 23 bytes/' README.md >"$work/falsified-output.md"
    page_check output_of README.md \
        "a README that shows another output" "^-.*: exit status 0, 23 bytes$" "$work/falsified-output.md" ||
        { cat "$work/shown"; return 1; }
    echo "bash scripts/run-programs.sh prints what README.md shows"
    # What it built is read under its lock, which it gave back as it ended.
    hold_gate_locks release
    must_refuse "a program that is not stripped" "is not stripped" stripped build/release/bin/person_class
    for program in $programs; do
        stripped "build/release/install/bin/$program"
    done
    echo "the programs it installs are stripped"
)
# record_picture_agrees PAGE: the picture's three columns are what the page's three dumps (od -tx1 -w4) print.
record_picture_agrees() {
    local groups dumps drawn
    groups=$(awk '/^The 44 bytes, as the three runs above printed them/ { found = 1 }
        found && /^```text/ { inside = 1; next } inside && /^```/ { exit } inside' "$1" |
        grep -E '^ *[0-9]+- *[0-9]+ ' | grep -o -E '([0-9A-F]{2} ){3}[0-9A-F]{2}' | tr A-F a-f)
    dumps=$(awk '/^    \$ .*\| od -An -v -tx1 -w4/ { n++; inside = 1; next }
        /^    \$ / || !/^    / { inside = 0 } inside { print n ": " substr($0, 6) }' "$1")
    drawn=$(awk '{ column[NR % 3] = column[NR % 3] "\n" $0 }
        END { n = split(substr(column[1], 2), sample, "\n"); split(substr(column[2], 2), copied, "\n")
              split(substr(column[0], 2), assigned, "\n")
              for (i = 1; i <= n; ++i) print "1: " sample[i]
              for (i = 1; i <= n; ++i) print "2: " assigned[i]
              print "3: " copied[n]
              for (i = 1; i < n; ++i) if (copied[i] != assigned[i]) print "the middle column differs from the last in line " i }' <<<"$groups")
    [ "$(wc -l <<<"$dumps")" -eq 23 ] || { echo "$1: not the three dumps of 11, 11 and 1 lines" >&2; return 1; }
    diff -u --label "the page's dumps" --label "its picture" <(printf '%s\n' "$dumps") <(printf '%s\n' "$drawn")
}
# quick_start_agrees PAGE: the first screen's commands are the fresh gate's, from their sections.
quick_start_agrees() {
    local shown ran
    # shellcheck disable=SC2016 # the backticks are Markdown's
    shown=$(awk '/^## / { exit } inside && /^```/ { exit } inside; /^```sh$/ { inside = 1 }' "$1")
    [ -n "$shown" ] || { echo "$1: no commands before its first section"; return 1; }
    # shellcheck disable=SC2016
    ran=$(awk '/^```/ { fenced = !fenced }
        !fenced && /^## / { sources = ($0 == "## Get the sources, and what each part needs")
                            commands = ($0 == "## Build and test everything"); blocks = 0 }
        /^```sh$/ { inside = 1; ++blocks; next } inside && /^```/ { inside = 0; next }
        inside && ((sources && blocks == 1) || commands)' "$1")
    diff -u --label "what the fresh gate runs" --label "the first screen of $1" <(printf '%s\n' "$ran") \
        <(printf '%s\n' "$shown")
}

# students_files_build PAGE: the files PAGE lists for students, alone in a folder, build and test.
students_files_build() {
    local folder status=0
    mkdir -p "$known_bad"
    folder=$(mktemp -d "$known_bad/students.XXXXXX")
    students_build_in "$1" "$folder" || status=$?
    rm -rf "$folder"
    return "$status"
}
students_build_in() {
    local file command
    # shellcheck disable=SC2016 # the backticks are Markdown's
    for file in $(awk '/^## / { on = ($0 == "## What students need, in order") } on' "$1" |
        grep -o -E '`[a-z_]+/[a-z_]+\.(h|cpp)`' | tr -d '`' | sort -u); do
        mkdir -p "$2/$(dirname "$file")"
        cp "$file" "$2/$file"
    done
    mkdir "$2/build"
    while IFS= read -r command; do
        (cd "$2" && eval "$command") || return 1
    done < <(sed -n 's/^    \$ \(g++ .* -o build\/[a-z_]* [a-z_]*\/main\.cpp\)$/\1/p' README.md)
    for file in $programs; do
        [ -x "$2/build/$file" ] || { echo "README.md built no build/$file from the students' files"; return 1; }
    done
    # shellcheck disable=SC2016
    command=$(grep -o -E '`g\+\+ [^`]* tests/[a-z_]+\.cpp [^`]*`' "$1" | tr -d '`')
    [ -n "$command" ] || { echo "$1: no command that builds a test"; return 1; }
    (cd "$2" && eval "$command" && ./person_class_test --gtest_brief=1)
}

# shows_what_readme_says PAGE OUTPUT: OUTPUT is PAGE's block for person_class, then each other program's.
shows_what_readme_says() {
    local block program
    block=$(awk '/it prints, on a UTF-8 terminal:$/ { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next } inside' "$1")
    {
        printf '%s\n' "$block"
        for program in $programs; do
            [ "$program" = person_class ] && continue
            echo
            printf '%s\n' "$block" | sed -n '/person_class: /,$p' | sed "s/person_class:/$program:/"
        done
    } >"$known_bad/readme-expects"
    sed -n '/^The programs write Shift_JIS/,$p' "$2" | diff -u "$known_bad/readme-expects" -
}
stripped() {
    if grep -q -F .symtab <(readelf -SW "$1"); then
        echo "$1 is not stripped: it has a symbol table"
        return 1
    fi
}
