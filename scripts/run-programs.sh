#!/bin/sh
# Builds the three programs as the release preset ships them, installs them stripped into
# build/release/install/bin and runs each, showing the bytes it wrote beside the text they
# spell (scripts/show-output.sh). The build's own output goes to build/release-build.log and
# is shown only if the build fails. Plain POSIX sh.
set -eu
unset CDPATH
cd -- "$(dirname -- "$0")/.."
. scripts/common.sh
require_programs
require_temporary_folder
require_buildable_folder

# One run at a time in a clone: two would configure, build and install in build/release at once.
hold_clone release
trap release_clone EXIT
stop_on_interrupt true

ensure_tools cmake ninja c++
# The text beside the bytes needs iconv; without it the bytes alone are shown.
if [ -n "$(missing_tools iconv)" ]; then
    echo "Not installed: $(tool_description iconv), from Debian's $(debian_packages iconv);" \
        "the text beside the bytes is left out."
fi
mkdir -p build
log=build/release-build.log
echo "Building the programs (cmake --workflow --preset release); the build's output goes to $log."
# A DESTDIR of the shell would install elsewhere, and the programs shown would be those of an earlier run.
if ! { run_step cmake --workflow --preset release && run_step env -u DESTDIR cmake --install build/release --strip; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "The build failed; its output is above and in $log." >&2
    exit 1
fi
# A warning of the build (the programs linked dynamically, say) is worth seeing: each runs from
# its first line to CMake's next line of its own ("-- ...").
awk '/^CMake Warning/ { shown = 1 } /^-- / { shown = 0 } shown' "$log"
echo

# shellcheck disable=SC2086 # one program a word
set -- $programs
for program in "$@"; do
    shift
    set -- "$@" "build/release/install/bin/$program"
done
release_clone
exec sh scripts/show-output.sh "$@"
