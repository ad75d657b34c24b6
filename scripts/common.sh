# shellcheck shell=sh
# What the project's scripts share; POSIX sh, so that it runs wherever they do (bash 3.2, dash, ...).

# The programs, as the build lists them, for the scripts that run from the top of the sources.
# shellcheck disable=SC2034 # used by the scripts that source this file
programs=$(sed -n 's/^set(PERSON_PROGRAMS \(.*\))$/\1/p' CMakeLists.txt 2>/dev/null || true)
# require_programs: stops where that list is not found, so that no loop over it checks nothing.
require_programs() {
    [ -n "$programs" ] && return 0
    echo "$0: no programs found in $(pwd)/CMakeLists.txt (set(PERSON_PROGRAMS ...))" >&2
    exit 2
}
# require_temporary_folder: stops in one line, before any build, where TMPDIR cannot serve the tests.
require_temporary_folder() {
    temporary_folder=${TMPDIR:-/tmp}
    temporary_why=""
    if [ "${temporary_folder#/}" = "$temporary_folder" ]; then
        temporary_why="is not an absolute path, which the tests need as they change folders"
    elif [ ! -e "$temporary_folder" ]; then
        temporary_why="does not exist"
    elif [ ! -d "$temporary_folder" ]; then
        temporary_why="is not a folder"
    elif ! temporary_probe=$(mktemp -d "$temporary_folder/person-samples-probe.XXXXXX" 2>/dev/null); then
        temporary_why="cannot be written to (read-only, full or another user's)"
    else
        printf '#!/bin/sh\nexit 0\n' >"$temporary_probe/runs" && chmod +x "$temporary_probe/runs" &&
            "$temporary_probe/runs" 2>/dev/null || temporary_why="holds no program that can run (mounted noexec?)"
        rm -rf "$temporary_probe"
    fi
    [ -n "$temporary_why" ] || return 0
    echo "$0: the temporary folder $temporary_folder $temporary_why: set TMPDIR to a folder of your own, or unset it for /tmp." >&2
    exit 2
}
# unfit_chars native|windows: in $unfit (tr's form) and $unfit_named, the bytes CMake or Windows refuse.
unfit_chars() {
    case $1 in
    native) unfit='"#\\<>|\n' unfit_named='" # \ < > | or a line break' ;;
    *) unfit='\001-\037"\\*?<>|' unfit_named='" \ * ? < > | or a control character' ;;
    esac
}
# holds_unfit native|windows PATH: the path holds one of those bytes.
holds_unfit() {
    unfit_chars "$1"
    [ "$(printf '%s' "$2" | tr -d "$unfit" | wc -c)" -ne "$(printf '%s' "$2" | wc -c)" ]
}
# folder_unfit native|windows: a line saying why the clone's folder cannot serve, and what to do.
folder_unfit() {
    unfit_what="CMake cannot build"
    [ "$1" = native ] || unfit_what="Wine cannot run programs"
    for unfit_path in "$(pwd && echo .)" "$(pwd -P && echo .)"; do
        unfit_path=${unfit_path%??}
        if holds_unfit "$1" "$unfit_path"; then
            unfit_shown=$(printf '%s' "$unfit_path" | tr '\001-\037' '?')
            printf '%s\n' "$unfit_what in a folder whose path holds any of $unfit_named, as $unfit_shown does: move or rename the clone's folder"
            return
        fi
    done
}
# stop_unfit WHY: stops with folder_unfit's line, where it gave one.
stop_unfit() {
    [ -n "$1" ] || return 0
    printf '%s: %s.\n' "$0" "$1" >&2
    exit 2
}
# require_buildable_folder: stops where CMake cannot build in the clone's folder.
require_buildable_folder() { stop_unfit "$(folder_unfit native)"; }
# The bytes each program writes, the scripts' one copy: the C++ tests keep their own.
# shellcheck disable=SC2034
sample_hex="96 BC 91 4F 3A 83 6B 83 82 83 67 83 50 0A 94 4E 97 EE 3A 33 30 0A"

# What the two set-up commands need between them; strace for the end-to-end tests' traced checks.
setup_tools="cmake ninja c++ gtest strace"

# hex_of FILE: the file's bytes as upper-case hex pairs separated by single blanks.
hex_of() { od -An -v -tx1 "$1" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//' | tr a-f A-F; }

# tests_record_of PRESET: the record CTest writes of a test preset's run (its outputJUnitFile).
tests_record_of() { echo "build/$1/Testing/junit.xml"; }
# skipped_in RECORD: "N skipped: NAME, ... (WHY; ...)" for the tests not run, or nothing.
skipped_in() {
    awk '
    function text(s) {
        gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
        gsub(/&amp;/, "\\&", s)
        return s
    }
    function because(why) { if (!(why in said)) { said[why] = 1; whys = whys (whys == "" ? "" : "; ") why } }
    function close_test() { if (skipped && !told) because(fallback); skipped = 0 }
    /<testcase / {
        close_test()
        name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
        status = $0; sub(/.* status="/, "", status); sub(/".*/, "", status)
        skipped = status != "run" && status != "fail"; told = 0; fallback = status; output = 0
        if (skipped) names = names (count++ ? ", " : "") text(name)
        next
    }
    skipped && /<skipped message="/ { fallback = $0; sub(/.*<skipped message="/, "", fallback); sub(/".*/, "", fallback); fallback = text(fallback) }
    skipped && /<system-out>/ { output = 1; sub(/.*<system-out>/, "") }
    skipped && output {
        line = $0
        if (sub(/<\/system-out>.*/, "", line)) output = 0
        line = text(line)
        if (line ~ /^SKIPPED [^ ]*: /) { sub(/^SKIPPED [^ ]*: /, "", line); because(line); told = 1 }
        else if (line ~ /^Not run: /) { sub(/^Not run: /, "", line); because(line); told = 1 }
        else if (fallback == "disabled" && line != "") fallback = line
    }
    END { close_test(); if (count) printf "%d skipped: %s (%s)\n", count, names, whys }
    ' "$1"
}

# commands_except FOLDER PATTERN...: FOLDER linked to PATH's commands but those named so, for tests.
# PATH may name empty or missing folders, or be empty between colons: the current folder.
commands_except() {
    commands_folder=$1
    shift
    mkdir -p "$commands_folder"
    commands_patterns=$*
    commands_ifs=$IFS
    IFS=:
    for commands_path_folder in $PATH; do
        IFS=$commands_ifs
        commands_path_folder=$(CDPATH='' cd "${commands_path_folder:-.}" 2>/dev/null && pwd) || continue
        set --
        for commands_command in "$commands_path_folder"/*; do
            # An empty or missing folder leaves the pattern itself; only programs count.
            if [ ! -f "$commands_command" ] || [ ! -x "$commands_command" ]; then
                continue
            fi
            commands_name=${commands_command##*/}
            if [ -e "$commands_folder/$commands_name" ] || [ -L "$commands_folder/$commands_name" ]; then
                continue
            fi
            set -f
            for commands_pattern in $commands_patterns; do
                # shellcheck disable=SC2254 # the pattern is meant to match
                case $commands_name in $commands_pattern) set +f && continue 2 ;; esac
            done
            set +f
            # posh, under set -u, takes an empty "$@" for an unset parameter.
            if [ "$#" -eq 0 ]; then set -- "$commands_command"; else set -- "$@" "$commands_command"; fi
        done
        [ "$#" -eq 0 ] || ln -s "$@" "$commands_folder"
    done
    IFS=$commands_ifs
}

# The compiler CMake will take: $CXX, else the first of those it looks for.
cxx_command() {
    for cxx_candidate in ${CXX:-} c++ g++ clang++; do
        if command -v "$cxx_candidate" >/dev/null 2>&1; then
            echo "$cxx_candidate"
            return 0
        fi
    done
    return 1
}

# compiled_by CXX gcc|clang: whether the compiler is that one, told by what it predefines.
compiled_by() {
    compiled_by_not_it='!defined(__GNUC__) || defined(__clang__)'
    [ "$2" = gcc ] || compiled_by_not_it='!defined(__clang__)'
    printf '#if %s\n#error not %s\n#endif\n' "$compiled_by_not_it" "$2" | { "$1" -E -x c++ - >/dev/null; } 2>&1
}
# build_compiler FOLDER: the C++ compiler the build folder was configured with.
build_compiler() { sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$1/CMakeCache.txt"; }

# mingw_cxx x86_64|i686: MinGW-w64's C++ compiler, Debian's POSIX-threads one first.
mingw_cxx() { command -v "$1-w64-mingw32-g++-posix" || command -v "$1-w64-mingw32-g++"; }

# GoogleTest where find_package would find it: a header the compiler sees, or a package file.
gtest_present() {
    if gtest_cxx=$(cxx_command) &&
        printf '#include <gtest/gtest.h>\n' | "$gtest_cxx" -x c++ -E - >/dev/null 2>&1; then
        return 0
    fi
    gtest_prefixes="/usr /usr/local /opt/homebrew /opt/local $(echo "${CMAKE_PREFIX_PATH:-}" | tr ':;' '  ')"
    gtest_prefixes="$gtest_prefixes $(echo "$PATH" | tr ':' '\n' | sed -n 's|/s*bin/*$||p' | tr '\n' ' ')"
    for gtest_prefix in $gtest_prefixes; do
        for gtest_lib in "$gtest_prefix"/lib "$gtest_prefix"/lib64 "$gtest_prefix"/lib/*-linux-gnu "$gtest_prefix"/share; do
            [ -f "$gtest_lib/cmake/GTest/GTestConfig.cmake" ] && return 0
        done
    done
    return 1
}

# CMake 3.25 or later: the presets are workflow presets.
cmake_present() {
    cmake_version=$(cmake --version 2>/dev/null | sed -n '1s/^cmake version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p')
    [ -n "$cmake_version" ] || return 1
    # shellcheck disable=SC2086 # the two numbers become $1 and $2
    set -- $cmake_version
    [ "$1" -gt 3 ] || { [ "$1" -eq 3 ] && [ "$2" -ge 25 ]; }
}

# tool_present NAME: whether the tool is here; in a subshell, as ksh93 loses what it printed else.
tool_present() { (tool_probe "$1") >/dev/null 2>&1; }
tool_probe() {
    case $1 in
    cmake) cmake_present ;;
    ninja) command -v ninja || command -v ninja-build || command -v samu ;;
    c++) cxx_command ;;
    gtest) gtest_present ;;
    mingw) mingw_cxx x86_64 ;;
    mingw32) mingw_cxx i686 ;;
    wine) command -v wine || command -v wine64 ;;
    wine32) [ -x /usr/lib/wine/wine ] ;; # Debian's 32-bit loader, which /usr/bin/wine prefers
    gtest-sources) [ -f "${PERSON_GTEST_SOURCES:-/usr/src/googletest}/CMakeLists.txt" ] ;;
    binutils) command -v objdump && command -v readelf && command -v strip ;;
    iconv) printf '\226\274' | iconv -f CP932 -t UTF-8 ;;
    libcxx) printf '#include <version>\n' | clang++ -stdlib=libc++ -E -x c++ - ;;
    *) command -v "$1" ;;
    esac
}

# What a tool is, for a person to install it, and its Debian package(s).
tool_description() {
    case $1 in
    cmake) echo "CMake 3.25 or later (cmake); where the system's is older (Ubuntu 22.04 LTS has 3.22)," \
        "pip install cmake, snap install cmake --classic or Kitware's official binaries bring a newer one" ;;
    ninja) echo "Ninja (ninja)" ;;
    c++) echo "a C++17 compiler (c++, g++ or clang++)" ;;
    gtest) echo "GoogleTest, installed for CMake's find_package" ;;
    mingw) echo "MinGW-w64's C++ compiler for x64 (x86_64-w64-mingw32-g++-posix or x86_64-w64-mingw32-g++)" ;;
    mingw32) echo "MinGW-w64's C++ compiler for x86 (i686-w64-mingw32-g++-posix or i686-w64-mingw32-g++)" ;;
    wine) echo "Wine (wine)" ;;
    wine32) echo "Wine's 32-bit loader, for 32-bit Windows programs (Debian's wine32, of the i386 architecture)" ;;
    gtest-sources) echo "GoogleTest's sources in ${PERSON_GTEST_SOURCES:-/usr/src/googletest} (PERSON_GTEST_SOURCES)" ;;
    binutils) echo "binutils (objdump, readelf, strip)" ;;
    iconv) echo "iconv, with code page 932 (CP932)" ;;
    libcxx) echo "LLVM's C++ library, libc++, for clang++" ;;
    *) echo "$1" ;;
    esac
}
debian_packages() {
    case $1 in
    ninja) echo ninja-build ;;
    c++) echo g++ ;;
    gtest) echo libgtest-dev ;;
    mingw) echo g++-mingw-w64-x86-64-posix ;;
    mingw32) echo g++-mingw-w64-i686-posix ;;
    wine) echo wine wine64 ;;
    wine32) echo wine32:i386 ;;
    gtest-sources) echo googletest ;;
    cram3) echo python3-cram ;;
    iconv) echo libc-bin ;;
    libcxx) echo libc++-dev libc++abi-dev ;;
    *) echo "$1" ;;
    esac
}

# describe_tools NAME...: a line "  - what it is" for each named tool, on standard error.
describe_tools() {
    for described_tool in "$@"; do
        echo "  - $(tool_description "$described_tool")" >&2
    done
}

# missing_tools NAME...: those of the named tools that are not here.
missing_tools() {
    for missing_tool in "$@"; do
        tool_present "$missing_tool" || printf '%s ' "$missing_tool"
    done
}

# A held lock (a machine just booted runs its own updates) is waited for, five minutes at most, by
# trying again: apt-get update fails at once on the lists' lock, whatever DPkg::Lock::Timeout says.
apt_lock_tries=60 # of ...
apt_lock_pause=5  # ... seconds each
# A mirror that cannot be reached, or that never answers, fails a download within seconds rather
# than after minutes of apt's own waiting: each connection has that long, and is not tried again.
apt_timeout=15
apt_options="-o Acquire::http::Timeout=$apt_timeout -o Acquire::https::Timeout=$apt_timeout -o Acquire::ftp::Timeout=$apt_timeout -o Acquire::Retries=0"
# apt's first line saying it could not download, kept by apt_get from any of its runs, or empty.
apt_fetch_failed=""
# apt_get ARGUMENT...: apt-get, as root (through $ensure_as_root), with no question asked. Of
# apt's many lines that say a download failed, the first is shown, and kept in $apt_fetch_failed.
apt_get() {
    apt_tries=1
    apt_log=$(mktemp "${TMPDIR:-/tmp}/apt-get.XXXXXX")
    while :; do
        apt_status=0
        # shellcheck disable=SC2086 # no sudo when root; the options are words
        $ensure_as_root env DEBIAN_FRONTEND=noninteractive apt-get $apt_options "$@" 2>"$apt_log" || apt_status=$?
        if [ "$apt_status" -eq 0 ] || ! grep -q 'Could not get lock' "$apt_log"; then
            apt_show_log
            return "$apt_status"
        fi
        if [ "$apt_tries" -ge "$apt_lock_tries" ]; then
            apt_show_log
            echo "Gave up waiting for apt after $((apt_tries * apt_lock_pause)) seconds:" \
                "another install held its lock all along (apt-get said which, above)." >&2
            return "$apt_status"
        fi
        [ "$apt_tries" -gt 1 ] || echo "Waiting for another install to finish: $(sed -n '/Could not get lock/{p;q;}' "$apt_log")" >&2
        apt_tries=$((apt_tries + 1))
        sleep "$apt_lock_pause"
    done
}
# apt_show_log: apt-get's standard error, in $apt_log, which it removes, with one line of those
# that say a download failed.
apt_show_log() {
    apt_failed_line=$(sed -n '/^[EW]: Failed to fetch /{p;q;}' "$apt_log")
    if [ -z "$apt_failed_line" ]; then
        cat "$apt_log" >&2
    else
        [ -n "$apt_fetch_failed" ] || apt_fetch_failed=$apt_failed_line
        echo "$apt_failed_line" >&2
        apt_failed_more=$(grep -c '^[EW]: Failed to fetch ' "$apt_log")
        [ "$apt_failed_more" -le 1 ] || echo "   (and $((apt_failed_more - 1)) more downloads like it failed)" >&2
        grep -v '^[EW]: Failed to fetch ' "$apt_log" >&2 || true
    fi
    rm -f "$apt_log"
}

# Long steps run as a background child, waited for, so that an interrupt's trap runs at once; in a
# session of their own where setsid exists, so that all a step starts is stopped as one.
step_pid=""
step_launcher=""
! command -v setsid >/dev/null 2>&1 || step_launcher=setsid
! env --default-signal=INT true 2>/dev/null || step_launcher="$step_launcher env --default-signal=INT"
# run_step COMMAND [ARGUMENT...]: runs the command so, and waits for it; its exit status.
run_step() {
    (
        # A step in a session of its own outlives a run killed outright: the locks name its group,
        # the pid setsid keeps, before it starts.
        case $step_launcher in setsid*) note_clone "$(exec sh -c 'echo "$PPID"')" ;; esac
        # shellcheck disable=SC2086 # the launcher's words
        exec $step_launcher "$@"
    ) &
    step_pid=$!
    step_status=0
    wait "$step_pid" || step_status=$?
    step_pid=""
    case $step_launcher in setsid*) note_clone ;; esac
    return "$step_status"
}
# signal_group SIGNAL LEADER: the signal to the leader's process group, in the one form this kill
# takes: procps's (posh's) reads a group without "--" as options, dash's refuses "--".
if kill -0 -- "$$" 2>/dev/null; then
    signal_group() { kill -"$1" -- "-$2" 2>/dev/null; }
else
    signal_group() { kill -"$1" "-$2" 2>/dev/null; }
fi
# signal_process SIGNAL PID: sends the signal to that process alone.
signal_process() { kill -"$1" "$2" 2>/dev/null; }
# signal_session SIGNAL LEADER: sends the signal to the session the leader leads: its group, then
# each process of the groups that what it started made of their own (timeout makes one).
signal_session() {
    signal_group "$1" "$2" || true
    session_members=$(ps -A -o pid= -o sid= 2>/dev/null) || return 0
    for session_member in $(printf '%s\n' "$session_members" | awk -v id="$2" '$2 == id { print $1 }'); do
        signal_process "$1" "$session_member" || true
    done
}
# still_runs pid|pgid|sid ID: that process, or one of that group or session, still runs; an ended
# one awaiting collection does not count (where ps cannot tell, any process of it does).
still_runs() {
    running_states=$(ps -A -o "$1=" -o stat= 2>/dev/null) || {
        if [ "$1" = pid ]; then signal_process 0 "$2"; else signal_group 0 "$2"; fi
        return
    }
    running_left=$(printf '%s\n' "$running_states" | awk -v id="$2" '$1 == id && $2 !~ /^Z/ { left++ } END { print left + 0 }')
    [ "$running_left" -gt 0 ]
}
# stop_step: ends the step that runs, if one does, with all it started (its whole session, where
# it has one): asked to end, then, what is left ten seconds later, killed.
stop_step() {
    [ -n "$step_pid" ] || return 0
    step_signal=signal_process
    case $step_launcher in setsid*) step_signal=signal_session ;; esac
    $step_signal TERM "$step_pid" || true
    # No pid is kept past its collection, as the system may give it to another process by then;
    # the killer ends with the step, its last second's sleep left to end by itself.
    (
        step_waited=0
        while [ "$step_waited" -lt 10 ]; do
            sleep 1 &
            wait "$!"
            step_waited=$((step_waited + 1))
        done
        $step_signal KILL "$step_pid"
    ) 2>/dev/null &
    step_killer=$!
    wait "$step_pid" 2>/dev/null || true
    kill -KILL "$step_killer" 2>/dev/null || true
    wait "$step_killer" 2>/dev/null || true
    # What the step started may end after it; what is left of it ten seconds later is killed.
    step_tries=0
    step_field=pid
    [ "$step_signal" = signal_process ] || step_field=sid
    while still_runs "$step_field" "$step_pid"; do
        if [ "$step_tries" -ge 10 ]; then
            $step_signal KILL "$step_pid" 2>/dev/null || true
            break
        fi
        sleep 1
        step_tries=$((step_tries + 1))
    done
    step_pid=""
}
# stop_on_interrupt [COMMAND]: from here on, SIGHUP, SIGINT or SIGTERM stop the step that runs,
# then run the command (the script's own clean-up), and end the script with 128 and the signal's
# number: never with a pass, and nothing after it started.
stop_on_interrupt() {
    interrupt_cleanup=${1:-true}
    trap 'interrupted 129' HUP
    trap 'interrupted 130' INT
    trap 'interrupted 143' TERM
}
interrupted() {
    # A reader of the output that went with the interrupt (a tee) leaves a write failing, not
    # this run ending by SIGPIPE before it has stopped all it started.
    trap '' HUP INT TERM PIPE
    stop_step
    $interrupt_cleanup
    # The clone given back here, and the EXIT trap cleared: some shells (mksh) would end with the
    # status of that trap's last command instead of the signal's.
    release_clone
    trap - EXIT
    interrupted_said="$0: interrupted, and stopped with all it had started."
    # Said on the terminal where standard error went with that reader.
    { echo "$interrupted_said" >&3; } 3>&2 2>/dev/null || { echo "$interrupted_said" >/dev/tty; } 2>/dev/null || true
    exit "$1"
}

# hold_clone NAME: takes the clone's lock build/NAME.lock, or stops, saying what holds it; it names
# the run's pid and its step's group, and one naming no live run (an empty file, say) is taken over.
clone_locks=""
hold_clone() {
    hold_lock=build/$1.lock
    mkdir -p build
    # A folder there would take the link inside it, or out of the tree through a link to one.
    if [ -d "$hold_lock" ]; then
        echo "$0: $(pwd)/$hold_lock is a folder, not this clone's lock: remove it, then run this again." >&2
        exit 1
    fi
    echo "$$" >"$hold_lock.$$"
    hold_tries=0
    # A hard link is made whole or not at all, and never over another: the lock is one run's.
    until hold_failed=$(ln "$hold_lock.$$" "$hold_lock" 2>&1); do
        hold_pid="" hold_group=""
        { read -r hold_pid hold_group <"$hold_lock"; } 2>/dev/null || true
        # Only numbers are a run's pid and its step's group: anything else names nothing.
        case $hold_pid in "" | *[!0-9]*) hold_pid="" ;; esac
        case $hold_group in "" | *[!0-9]*) hold_group="" ;; esac
        if [ -n "$hold_pid" ] && { kill -0 "$hold_pid" 2>/dev/null || [ -d "/proc/$hold_pid" ]; }; then
            rm -f "$hold_lock.$$"
            echo "$0: another run (pid $hold_pid) holds this clone's build folder; wait for it to end," \
                "then run this again (where no such run exists, remove $(pwd)/$hold_lock)." >&2
            exit 1
        fi
        # A step's session holds the groups of what it started (timeout makes its own); a gate's
        # group is no session's: no session has its number.
        hold_left=""
        if [ -z "$hold_group" ]; then
            :
        elif still_runs sid "$hold_group"; then
            hold_left="session $hold_group" hold_stop="pkill -TERM -s $hold_group"
        elif still_runs pgid "$hold_group"; then
            hold_left="process group $hold_group" hold_stop="kill -TERM -- -$hold_group"
        fi
        if [ -n "$hold_left" ]; then
            rm -f "$hold_lock.$$"
            echo "$0: a run that has ended (pid $hold_pid) left what it started running in this clone's build" \
                "folder ($hold_left): stop it ($hold_stop) or wait for it to end, then run this again" \
                "(where no such run exists, remove $(pwd)/$hold_lock)." >&2
            exit 1
        fi
        # Moved aside before it is removed: of two runs that find it so, one removes it, and a
        # lock taken meanwhile is put back.
        if mv "$hold_lock" "$hold_lock.stale.$$" 2>/dev/null; then
            hold_now="" hold_now_group=""
            { read -r hold_now hold_now_group <"$hold_lock.stale.$$"; } 2>/dev/null || true
            [ "$hold_now $hold_now_group" = "$hold_pid $hold_group" ] || ln "$hold_lock.stale.$$" "$hold_lock" 2>/dev/null || true
            rm -f "$hold_lock.stale.$$"
        fi
        hold_tries=$((hold_tries + 1))
        if [ "$hold_tries" -ge 10 ]; then
            rm -f "$hold_lock.$$"
            if [ -e "$hold_lock" ]; then
                echo "$0: could not take the lock $(pwd)/$hold_lock, taken again each time it was free;" \
                    "wait for the other runs to end, then run this again (where none runs, remove it)." >&2
            else
                echo "$0: could not take the lock $(pwd)/$hold_lock: $hold_failed; keep the clone on a file" \
                    "system that makes hard links (not FAT or exFAT, say), then run this again." >&2
            fi
            exit 1
        fi
    done
    rm -f "$hold_lock.$$"
    clone_locks="$clone_locks $hold_lock"
}
# note_clone [GROUP]: the locks this run holds name it and, where given, its step's process group;
# each written whole beside it, then moved in its place, so that no run reads one half written.
note_clone() {
    for note_lock in $clone_locks; do
        { echo "$$${1:+ $1}" >"$note_lock.$$" && mv -f "$note_lock.$$" "$note_lock"; } 2>/dev/null ||
            rm -f "$note_lock.$$"
    done
}
# release_clone: gives back the locks hold_clone took, those this run still holds.
release_clone() {
    for release_lock in $clone_locks; do
        release_pid=""
        { read -r release_pid _ <"$release_lock"; } 2>/dev/null || true
        [ "$release_pid" != "$$" ] || rm -f "$release_lock"
    done
    clone_locks=""
}

# root_must_install PACKAGES: stops, saying what root must install for both set-up commands and
# for what is missing here, in one list, so that installing it once serves them all.
root_must_install() {
    root_packages=$1
    # shellcheck disable=SC2086 # one tool name a word
    for root_tool in $(missing_tools $setup_tools); do
        case " $root_packages " in
        *" $(debian_packages "$root_tool") "*) ;;
        *) root_packages="$root_packages $(debian_packages "$root_tool")" ;;
        esac
    done
    echo "Missing Debian packages:$root_packages. Install them as root, then run this again:" >&2
    case $root_packages in
    *:i386*) echo "  dpkg --add-architecture i386 && apt-get update && apt-get install -y$root_packages" >&2 ;;
    *) echo "  apt-get update && apt-get install -y$root_packages" >&2 ;;
    esac
    exit 1
}

# add_i386_for PACKAGES [RUNNER...]: where a package of the i386 architecture is among PACKAGES,
# adds that architecture to dpkg's through RUNNER (sudo), unless dpkg has it already.
add_i386_for() {
    case $1 in *:i386*) ;; *) return 0 ;; esac
    shift
    # The list is read whole before it is looked at: no reader ends the pipe early.
    i386_foreign=$(dpkg --print-foreign-architectures)
    case "
$i386_foreign
" in
    *"
i386
"*) ;;
    *) "$@" dpkg --add-architecture i386 ;;
    esac
}
# ensure_tools NAME...: makes sure the named tools are here. What is missing is installed with
# apt-get where it exists (through sudo when not root, where sudo lets this user); elsewhere the
# script stops and says what to install.
ensure_tools() {
    ensure_missing=$(missing_tools "$@")
    [ -n "$ensure_missing" ] || return 0

    if ! command -v apt-get >/dev/null 2>&1; then
        echo "This needs what is not installed here:" >&2
        # shellcheck disable=SC2086 # one tool name a word
        describe_tools $ensure_missing
        echo "Install them with your system's package manager (for example Homebrew's cmake, ninja and" >&2
        echo "googletest, or FreeBSD's pkg install cmake ninja googletest), then run this again." >&2
        exit 1
    fi
    ensure_packages=""
    for ensure_tool in $ensure_missing; do
        ensure_packages="$ensure_packages $(debian_packages "$ensure_tool")"
    done
    ensure_as_root=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null 2>&1 || root_must_install "$ensure_packages"
        ensure_as_root=sudo
    fi
    # What is installed, and for what, is said before sudo asks for a password.
    echo "Installing missing packages:$ensure_packages${ensure_as_root:+ (through sudo)}, for:"
    # shellcheck disable=SC2086 # one tool name a word
    describe_tools $ensure_missing 2>&1
    # A user whose sudo refuses (not in the sudoers file, say) needs root as much as one without.
    [ -z "$ensure_as_root" ] || sudo true || root_must_install "$ensure_packages"
    # shellcheck disable=SC2086 # sudo, or nothing as root
    add_i386_for "$ensure_packages" $ensure_as_root
    # Where the update reached no mirror at all, apt would try, and wait on, each package in turn:
    # then only those it has kept from an earlier download are installed.
    ensure_download=""
    ensure_update=$(mktemp "${TMPDIR:-/tmp}/apt-update.XXXXXX")
    ensure_status=0
    apt_get update >"$ensure_update" || ensure_status=$?
    cat "$ensure_update"
    # A mirror that refuses, or a machine without a route, is said only in apt's progress lines.
    [ -n "$apt_fetch_failed" ] || apt_fetch_failed=$(sed -n -e '/^  Cannot initiate the connection/{p;q;}' \
        -e '/^  Could not connect/{p;q;}' -e '/^  Temporary failure resolving/{p;q;}' -e '/^  Connection failed/{p;q;}' "$ensure_update")
    if [ -n "$apt_fetch_failed" ] && [ "$(grep -c -e '^Hit:' -e '^Get:' "$ensure_update")" -eq 0 ]; then
        ensure_download=--no-download
    fi
    rm -f "$ensure_update"
    # shellcheck disable=SC2086 # the package names are words
    if [ "$ensure_status" -ne 0 ] || ! apt_get install -y --no-install-recommends $ensure_download $ensure_packages; then
        # Without the mirror, apt says it cannot find a package its lists do not hold, as if the
        # name were wrong: a failed download above is what is said instead.
        if [ -n "$apt_fetch_failed" ]; then
            ensure_still=""
            for ensure_tool in $(missing_tools "$@"); do
                ensure_still="$ensure_still $(debian_packages "$ensure_tool")"
            done
            echo "The package mirror cannot be reached, so these are still missing:$ensure_still." >&2
            echo "Connect this machine to the network (or name a mirror it reaches in /etc/apt/sources.list), then run this again." >&2
        fi
        exit 1
    fi

    ensure_missing=$(missing_tools "$@")
    if [ -n "$ensure_missing" ]; then
        echo "Still missing after the install:" >&2
        # shellcheck disable=SC2086
        describe_tools $ensure_missing
        exit 1
    fi
}
