# shellcheck shell=bash
# Sourced by .ci/check.sh and .ci/fresh-machine.sh: copies of the tracked sources, as they are in
# the work tree (edits not yet committed included), made from the top of the work tree.

# copy_sources FOLDER: the tracked files, in FOLDER.
copy_sources() {
    mkdir -p "$1"
    git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$1"
}
# committed_sources FOLDER WHO: the same, as the one commit of a new repository, by WHO.
committed_sources() {
    copy_sources "$1"
    git -C "$1" init --quiet
    git -C "$1" add --all
    git -C "$1" -c user.name="$2" -c user.email="$2@localhost" commit --quiet --message "sources as in the work tree"
}
