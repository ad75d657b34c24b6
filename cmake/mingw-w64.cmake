# Cross-builds Windows executables with MinGW-w64 for CMAKE_SYSTEM_PROCESSOR (x86_64 or i686),
# included by the toolchain file of each. The compiler is the one with POSIX threads under the
# name Debian gives it (x86_64-w64-mingw32-g++-posix), else under the plain name that Arch's,
# Fedora's and MSYS2's packages give theirs.
set(CMAKE_SYSTEM_NAME Windows)

set(mingw_triplet ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
find_program(PERSON_MINGW_CXX NAMES ${mingw_triplet}-g++-posix ${mingw_triplet}-g++)
if(NOT PERSON_MINGW_CXX)
    message(FATAL_ERROR "MinGW-w64's C++ compiler for ${CMAKE_SYSTEM_PROCESSOR} is not on PATH: neither "
                        "${mingw_triplet}-g++-posix nor ${mingw_triplet}-g++ (Debian's package: "
                        "g++-mingw-w64-${CMAKE_SYSTEM_PROCESSOR}-posix, with _ as -).")
endif()
set(CMAKE_CXX_COMPILER "${PERSON_MINGW_CXX}")
# GoogleTest, built from its sources for the tests, is C++ and C.
find_program(PERSON_MINGW_CC NAMES ${mingw_triplet}-gcc-posix ${mingw_triplet}-gcc)
if(PERSON_MINGW_CC)
    set(CMAKE_C_COMPILER "${PERSON_MINGW_CC}")
endif()

# Where the systems keep MinGW's own libraries and packages: Debian and Arch, then Fedora.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} /usr/${mingw_triplet}/sys-root/mingw)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine, in a prefix of the build's own, through cmake/wine.sh, which sets up every
# Wine command of the build. Wine is looked for on PATH at every configure, so that the build
# follows a Wine installed, mended or removed since the last one.
find_program(PERSON_WINE NAMES wine wine64 NO_CACHE)
if(PERSON_WINE)
    set(PERSON_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for the tests")
    set(PERSON_WINE_SH env "WINEPREFIX=${PERSON_WINEPREFIX}" sh "${CMAKE_CURRENT_LIST_DIR}/wine.sh")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PERSON_WINE_SH} try)
endif()  # without it the programs still build; a build of the tests stops and says why

# Every executable, tests included, links MinGW's runtime in, so that it runs on a bare Windows
# (and under Wine) without MinGW's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
