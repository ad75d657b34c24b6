# shellcheck shell=bash
# the programs of the `test` and `windows-mingw` builds, which the tests run, are byte for byte those
# of `release` and `windows-release`; the Windows ones import only `KERNEL32.dll` and `msvcrt.dll`, and
# are stripped, with ASLR and NX.

: "${known_bad:?}" "${programs:?}"
gate_shipped() (
    ensure_tools mingw wine gtest-sources
    local shipped tested program file
    trap release_clone EXIT
    hold_gate_locks test release
    for shipped in release windows-release; do
        tested="test"
        [ "$shipped" = release ] || tested=windows-mingw
        echo "building $shipped and $tested"
        cmake --workflow --preset "$shipped" >/dev/null
        { cmake --preset "$tested" && cmake --build --preset "$tested"; } >/dev/null
        [ "$shipped" = windows-release ] || refuse_different_programs "build/$shipped/bin"
        for program in $programs; do
            file="bin/$program"
            [ "$shipped" = release ] || file="$file.exe"
            same_bytes "build/$shipped/$file" "build/$tested/$file"
            echo "tested as shipped: build/$tested/$file = build/$shipped/$file"
        done
    done
    printf '#include <iostream>\nint main() { std::cout << 1; }\n' | known_bad_file dll.cpp >/dev/null
    "$(mingw_cxx x86_64)" -o "$known_bad/dll.exe" "$known_bad/dll.cpp"
    must_refuse "a program that needs MinGW's DLLs" "imports: .*libstdc\\+\\+-6\\.dll" imports_only_system_dlls "$known_bad/dll.exe"
    # At the edge: static but for one DLL of MinGW's, the last it imports.
    "$(mingw_cxx x86_64)" -static-libgcc -static-libstdc++ -o "$known_bad/one-dll.exe" "$known_bad/dll.cpp"
    must_refuse "a program that needs one DLL of MinGW's" "imports: KERNEL32\\.dll msvcrt\\.dll libwinpthread-1\\.dll $" \
        imports_only_system_dlls "$known_bad/one-dll.exe"
    refuse_windows_release_unlike_built x86_64
    for program in $programs; do
        imports_only_system_dlls "build/windows-release/bin/$program.exe"
        windows_release_as_built "build/windows-release/bin/$program.exe"
        echo "imports only Windows' own DLLs, stripped, ASLR and NX: build/windows-release/bin/$program.exe"
    done
)
