# shellcheck shell=bash
# the `clang` workflow: a Debug build with Clang and the whole test suite, every test run; built by
# Clang (g++ refused), and one warning of each of the programs' flags stops its compile.

gate_clang() { ensure_tools g++ clang jq; compiler_gate clang clang; }
