#!/usr/bin/env bash
# Fails when a C++ source of the repository is not laid out as .clang-format
# says, naming each place. Fix a file with `clang-format -i FILE`, or the lines
# a branch changes with `git clang-format main`.
set -euo pipefail
cd "$(dirname "$0")/.."
list_sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z -- '*.cpp' '*.h'
    else
        find . -path ./build -prune -o -path './build-*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0
    fi
}
list_sources | xargs -0 -r clang-format --dry-run --Werror
echo "Format: every source is formatted."
