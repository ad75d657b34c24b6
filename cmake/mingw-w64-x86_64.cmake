# Cross-builds Windows x64 executables with MinGW-w64 (Debian's g++-mingw-w64-x86-64-posix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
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
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PERSON_WINE_SH} run)
endif()  # without it the programs still build; a build of the tests stops and says why

# Every executable, tests included, links MinGW's runtime in, so that it runs on a bare Windows
# (and under Wine) without MinGW's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
