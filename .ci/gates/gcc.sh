# shellcheck shell=bash
# the `gcc` workflow: a build with GCC and the whole test suite, every test run; built by GCC
# (clang++ refused), and one warning of each of the programs' flags stops its compile.

gate_gcc() { ensure_tools g++ clang jq; compiler_gate gcc gcc; }
