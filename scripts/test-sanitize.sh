#!/usr/bin/env bash
# Builds with the address and undefined-behaviour sanitizers into
# build-sanitize/ (CMake preset "sanitize": the core, the tools, the
# command-line program and the tests; no Qt front end) and runs the unit tests
# there: every test but those labelled "long", the whole runs of the real tools
# (tests/CMakeLists.txt). Any memory error, leak or undefined behaviour fails
# a test; the leak check leaves out only what scripts/lsan-suppressions.txt
# names (caches of system libraries, each with its reason). CI runs this after
# scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --parallel "$(nproc)"
ctest --preset sanitize --parallel "$(nproc)"
