#!/bin/sh
# Tests of test.sh with stand-in tools: it reports a failing native run, a failing Windows run and
# Windows tests it was told to run but cannot as failures, and passes only when its runs pass.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/test-sh-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'rm -rf "$scratch"; trap - EXIT; exit 130' HUP INT TERM

# A copy of the scripts, and PATH without the tools they look for, beside stand-ins: CMake, whose
# workflows pass or fail as told, and the rest, present or not as each case says. No apt-get or
# sudo: nothing is installed.
# shellcheck source=scripts/common.sh
. "$here/common.sh"
mkdir -p "$scratch/repo/scripts" "$scratch/gtest-sources"
cp "$here/test.sh" "$here/common.sh" "$scratch/repo/scripts/"
touch "$scratch/gtest-sources/CMakeLists.txt"
commands_except "$scratch/tools" cmake ninja ninja-build samu 'c++' 'g++*' 'clang++*' '*-w64-mingw32-*' 'wine*' \
    apt-get sudo
cat >"$scratch/tools/cmake" <<'STAND_IN'
#!/bin/sh
case "$*" in
--version) echo "cmake version 3.25.1" ;;
"--workflow --preset test") exit "$NATIVE_STATUS" ;;
"--workflow --preset windows-mingw")
    if [ -n "${WINDOWS_RETRY:-}" ]; then
        mkdir -p build/windows-mingw && echo "$WINDOWS_RETRY" >>build/windows-mingw/wineprefix.retries
    fi
    exit "$WINDOWS_STATUS"
    ;;
*) echo "cmake stand-in: unexpected arguments: $*" >&2; exit 99 ;;
esac
STAND_IN
printf '#!/bin/sh\nexit 0\n' >"$scratch/tools/ninja"
printf '#!/bin/sh\nexit 0\n' >"$scratch/tools/c++"  # it also "finds" GoogleTest's header
chmod +x "$scratch/tools/cmake" "$scratch/tools/ninja" "$scratch/tools/c++"
mkdir "$scratch/windows"
printf '#!/bin/sh\nexit 0\n' >"$scratch/windows/x86_64-w64-mingw32-g++-posix"
printf '#!/bin/sh\nexit 0\n' >"$scratch/windows/wine"
chmod +x "$scratch/windows/"*

failures=0
# check WHAT NATIVE WINDOWS TOOLS WANTED-STATUS WANTED-LAST-LINE [ARGUMENT]: runs test.sh with the
# native and Windows workflows ending with those statuses, the Windows tools present (yes) or not.
check() {
    what=$1
    tools_path=$scratch/tools
    [ "$4" = no ] || tools_path="$scratch/windows:$tools_path"
    status=0
    PATH=$tools_path NATIVE_STATUS=$2 WINDOWS_STATUS=$3 PERSON_GTEST_SOURCES="${gtest_sources:-$scratch/gtest-sources}" \
        sh "$scratch/repo/scripts/test.sh" ${7:+"$7"} >"$scratch/out" 2>&1 || status=$?
    if [ "$status" -ne "$5" ]; then
        fail "exit status $status, not $5"
    elif [ -n "$6" ] && [ "$(sed -n '$p' "$scratch/out")" != "$6" ]; then
        fail "last line not '$6'"
    fi
}
fail() {
    echo "FAILED: $what: $1"
    sed 's/^/    | /' "$scratch/out"
    failures=$((failures + 1))
}

check "both runs pass" 0 0 yes 0 "Native tests: passed. Windows tests: passed under Wine."
check "the native run fails" 1 0 yes 1 "Native tests: FAILED. Windows tests: not run."
check "the Windows run fails" 0 1 yes 1 "Native tests: passed. Windows tests: FAILED under Wine."
check "no Windows tools, and they are not asked for" 0 0 no 0 ""
grep -q '^Native tests: passed. Windows tests: skipped' "$scratch/out" || fail "no line saying they were skipped"
check "no Windows tools, and they are required" 0 0 no 1 "" --windows
gtest_sources=$scratch/no-such-folder
check "no GoogleTest sources for the Windows build, and they are not asked for" 0 0 yes 0 ""
grep -q "^Native tests: passed. Windows tests: skipped, they need GoogleTest's sources" "$scratch/out" ||
    fail "no line saying they were skipped for want of GoogleTest's sources"
unset gtest_sources
WINDOWS_RETRY="started again after Wine's status 1: person_class_test.exe"
export WINDOWS_RETRY
check "a Windows run in which a start was made again" 0 0 yes 0 "Native tests: passed. Windows tests: passed under Wine."
grep -q -x "$WINDOWS_RETRY" "$scratch/out" || fail "the start made again is not shown"
grep -q '^Started again under Wine, 1 in this run:$' "$scratch/out" || fail "not counted"
unset WINDOWS_RETRY

if [ "$failures" -gt 0 ]; then
    echo "test.sh: $failures failed"
    exit 1
fi
echo "test.sh: all checks passed"
