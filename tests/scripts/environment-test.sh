#!/bin/sh
# Tests of what a user's shell may carry into the presets' builds: CMake reads a toolchain file
# that CMAKE_TOOLCHAIN_FILE names at a first configure (as vcpkg's set-up exports it), which would
# make the native build another one; the presets name none but the Windows builds' own.
set -eu
root=$(CDPATH='' cd -- "$(dirname -- "$0")/../.." && pwd)
# shellcheck source=tests/test-lib.sh
. "$root/tests/test-lib.sh"
captured=out

# A toolchain file that stops any configure that reads it, saying so.
printf 'message(FATAL_ERROR "read the toolchain file of the shell")\n' >"$scratch/toolchain.cmake"
for preset in release windows-release; do
    checking "the $preset preset configured with CMAKE_TOOLCHAIN_FILE exported"
    status=0
    CMAKE_TOOLCHAIN_FILE="$scratch/toolchain.cmake" cmake -S "$root" --preset "$preset" -B "$scratch/$preset" \
        >"$scratch/out" 2>&1 || status=$?
    if grep -q 'read the toolchain file of the shell' "$scratch/out"; then
        fail "the shell's toolchain file was read"
    elif [ "$preset" = release ] && [ "$status" -ne 0 ]; then
        fail "exit status $status"
    elif [ "$preset" = windows-release ] && [ "$status" -eq 0 ] &&
        ! grep -q '^CMAKE_TOOLCHAIN_FILE:FILEPATH=.*/cmake/mingw-w64-x86_64\.cmake$' "$scratch/$preset/CMakeCache.txt"; then
        fail "the Windows build is not configured with its own toolchain file"
    fi
done

# A folder named with [ ] * ?, as a copy's "(1)" or "[1]" may be: its scripts' tests are all
# registered, the folder's name taken as itself and not as a pattern.
checking "the test preset configured in a folder named a[1]b"
mkdir "$scratch/a[1]b"
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$scratch/a[1]b" -xf -
status=0
cmake -S "$scratch/a[1]b" --preset test -B "$scratch/a[1]b/build" >"$scratch/out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    fail "exit status $status"
else
    for script in "$scratch/a[1]b/tests/scripts/"*-test.sh; do
        script=${script##*/}
        echo "Script.${script%.sh}"
    done | LC_ALL=C sort >"$scratch/wanted"
    ctest --test-dir "$scratch/a[1]b/build" -N -R '^Script\.' | sed -n 's/^ *Test *#[0-9]*: //p' | LC_ALL=C sort >"$scratch/got"
    compare "$scratch/wanted" "$scratch/got" "not every script's test is registered"
fi

test_done "the presets under the user's environment"
