#!/usr/bin/env bash
# Configures and builds into build/ (the installation folder is build/dist/)
# with the CMake preset "default": a compiler warning fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build build --parallel "$(nproc)" "$@"
