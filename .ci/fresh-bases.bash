# shellcheck shell=bash
# Sourced by fresh-machine.sh: the bases' folder, whose tarballs are unpacked and run as root, so
# each part of it is checked as opened, through its descriptor, and used so.
# shellcheck disable=SC2154 # bases_name, top_folder and the helpers are fresh-machine.sh's

# shown PATH: the path, a file of the bases' folder as opened, by the folder's name.
shown() { echo "${1/#"$bases"/$bases_shown}"; }
# opened FD FORMAT: stat's FORMAT of what is open on the descriptor.
opened() { stat -L -c "$2" "/dev/fd/$1"; }
# others_write MODE: the octal mode lets the group or others write.
others_write() { ((8#$1 & 8#022)); }
# open_bases PARENT: bases=/dev/fd/N on the folder in PARENT, made if missing, where no other user
# could have put or renamed it; refused otherwise, saying what to do.
open_bases() {
    local parent_fd entry owner mode type
    bases_shown=$(realpath -m -- "$1")
    if ! { exec {parent_fd}<"$1"; } 2>/dev/null; then
        echo "fresh-machine: cannot open the temporary folder $bases_shown, where the base systems are kept: make it, or set TMPDIR to a folder of root's" >&2
        return 1
    fi
    read -r owner mode <<<"$(opened "$parent_fd" '%u %a')"
    if [ "$owner" != 0 ]; then
        echo "fresh-machine: the temporary folder $bases_shown is owned by $(opened "$parent_fd" %U), not root: they could put base systems of their own, run as root, in its place; set TMPDIR to a folder of root's (as /tmp is), or unset it" >&2
        return 1
    fi
    if others_write "$mode" && ((!(8#$mode & 8#1000))); then
        echo "fresh-machine: the temporary folder $bases_shown (mode $mode) lets other users rename what is in it, as it is not sticky: make it sticky (chmod +t), or set TMPDIR to a folder of root's" >&2
        return 1
    fi
    entry=/dev/fd/$parent_fd/$bases_name
    bases_shown=$bases_shown/$bases_name
    [ -e "$entry" ] || [ -L "$entry" ] || mkdir -m 700 -- "$entry"
    if ! { exec {bases_fd}<"$entry"; } 2>/dev/null; then
        echo "fresh-machine: cannot open $bases_shown: remove it, or set TMPDIR to another folder" >&2
        return 1
    fi
    # The folder's own entry, not a link to another, and the folder opened, not one put there since.
    if [ "$(stat -c %d:%i -- "$entry")" != "$(opened "$bases_fd" %d:%i)" ]; then
        echo "fresh-machine: $bases_shown is a link, or was replaced as it was opened: remove it, or set TMPDIR to another folder" >&2
        return 1
    fi
    read -r owner mode type <<<"$(opened "$bases_fd" '%u %a %F')"
    if [ "$type" != directory ] || [ "$owner" != 0 ] || others_write "$mode"; then
        echo "fresh-machine: $bases_shown is not root's own folder, closed to others (owner and mode: $(opened "$bases_fd" '%U %A')); remove it, or set TMPDIR to another folder" >&2
        return 1
    fi
    exec {parent_fd}<&-
    bases=/dev/fd/$bases_fd
}
# open_kept VAR FILE: VAR set to a descriptor on FILE, a regular file of root's closed to others.
open_kept() {
    local kept owner mode type
    if ! { exec {kept}<"$2"; } 2>/dev/null; then
        echo "fresh-machine: cannot read $(shown "$2"): remove it, and it is made again" >&2
        return 1
    fi
    read -r owner mode type <<<"$(opened "$kept" '%u %a %F')"
    if [ "$type" != "regular file" ] || [ "$owner" != 0 ] || others_write "$mode"; then
        echo "fresh-machine: $(shown "$2") is not a file of root's, closed to others (owner and mode: $(opened "$kept" '%U %A')); remove it, and it is made again" >&2
        exec {kept}<&-
        return 1
    fi
    printf -v "$1" %s "$kept"
}
# kept_recipe RELEASE: the recipe its base was made from, read as checked; nothing where none is.
kept_recipe() {
    local recipe fd
    recipe=$(base_of "$1").recipe
    [ -e "$recipe" ] || [ -L "$recipe" ] || return 0
    open_kept fd "$recipe" || return 1
    cat <&"$fd"
}

# bases_stand_in CASE PARENT: a temporary folder, made anew, as the case has it.
bases_stand_in() {
    local folder=$2/$bases_name
    mkdir -m 755 "$2"
    case $1 in
    open-parent) chmod 777 "$2" ;;
    parent-of-another) chown 65534 "$2" ;;
    folder-of-another) mkdir -m 700 "$folder" && chown 65534 "$folder" ;;
    open-folder) mkdir -m 770 "$folder" ;;
    link) mkdir -m 700 "$2.elsewhere" && ln -s "$2.elsewhere" "$folder" ;;
    sticky-parent) chmod 1777 "$2" ;;
    esac
}
# check_bases_folder: each way another user could slip in bases refused; a sticky /tmp taken, and
# writes go to the folder opened even once it is renamed and replaced.
check_bases_folder() {
    local check=$top_folder/bases-check case what parent
    local refused=(
        "open-parent:a temporary folder others can write to, not sticky:lets other users rename"
        "parent-of-another:a temporary folder of another user's (uid 65534):is owned by nobody, not root"
        "folder-of-another:a bases' folder of another user's (uid 65534):is not root's own folder"
        "open-folder:a bases' folder its group can write to:is not root's own folder"
        "link:a link, to a folder of root's, where the bases' folder should be:is a link"
    )
    remove_tree "$check"
    mkdir -p "$check"
    for case in "${refused[@]}"; do
        parent=$check/${case%%:*}
        bases_stand_in "${case%%:*}" "$parent"
        what=${case#*:}
        refuses "${what%%:*}" "${what#*:}" open_bases "$parent"
    done
    parent=$check/sticky-parent
    bases_stand_in sticky-parent "$parent"
    (
        open_bases "$parent" || fail "open_bases refuses a sticky temporary folder open to all, as /tmp is"
        echo "made by another" >"$bases/of-another"
        chown 65534 "$bases/of-another"
        echo "written by all" >"$bases/open-to-all"
        chmod 646 "$bases/open-to-all"
        refuses "a kept file of another user's (uid 65534)" "is not a file of root's" open_kept fd "$bases/of-another"
        refuses "a kept file others can write to" "is not a file of root's" open_kept fd "$bases/open-to-all"
        refuses "a kept file that is a folder" "is not a file of root's" open_kept fd "$bases/."
        echo "root's" >"$bases/root-s"
        open_kept fd "$bases/root-s" || fail "open_kept refuses a file of root's"
        mv "$parent/$bases_name" "$parent/renamed"
        mkdir -m 700 "$parent/$bases_name"
        base=$(base_of 12)
        echo "written once renamed" >"$base"
        if [ ! -f "$parent/renamed/${base##*/}" ] || [ -e "$parent/$bases_name/${base##*/}" ]; then
            fail "what is written to the bases' folder, renamed and replaced once opened, goes to the one in its place"
        fi
        echo "written, as it must, to the bases' folder opened, not to one put in its place once it was renamed"
    ) || exit 1
    remove_tree "$check"
}
