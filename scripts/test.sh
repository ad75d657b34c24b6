#!/usr/bin/env bash
# Builds the programs and their tests and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

ensure_packages cmake make g++ libgtest-dev
cmake --workflow --preset test
