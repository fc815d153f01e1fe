#!/usr/bin/env bash
# The layering check on the real tree passes, and on trees with a planted
# upward include, a sideways include between the front ends or between the
# layers of one level, or Qt in the core, it fails naming the file.
set -uo pipefail
check="$1"
source_root="$2"

"$check" "$source_root" >/dev/null || { echo "the real tree fails the check"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
plant() {  # folder, file, include line: a tree of one good and one bad file
    rm -rf "$work/src"
    mkdir -p "$work/src/platform" "$work/src/$1"
    printf '#include "platform/Text.h"\n' >"$work/src/platform/Good.cpp"
    printf '%s\n' "$3" >"$work/src/$1/$2"
}
fail=0
expect_failure() {
    if out=$("$check" "$work" 2>&1); then
        echo "not caught: $1"; fail=1
    elif ! grep -q "$2" <<<"$out"; then
        echo "caught without naming $2: $out"; fail=1
    fi
}
plant platform Upward.cpp '#include "ui/Main.h"'
expect_failure "platform including ui" "src/platform/Upward.cpp"
plant project Model.h '  #  include "production/ProductionRun.h"'
expect_failure "project including production" "src/project/Model.h"
plant cli Front.cpp '#include "ui/Main.h"'
expect_failure "cli including ui" "src/cli/Front.cpp"
plant engine Drive.cpp '#include "burn/Burner.h"'
expect_failure "engine including burn" "src/engine/Drive.cpp"
plant transcode Job.cpp '#include "authoring/DvdBuild.h"'
expect_failure "transcode including authoring" "src/transcode/Job.cpp"
plant engine Drive.cpp '#include <QString>'
expect_failure "Qt in the core" "src/engine/Drive.cpp"
plant transcode Job.cpp '#include "platform/Text.h"'
"$check" "$work" >/dev/null 2>&1 || { echo "a downward include was refused"; fail=1; }
exit "$fail"
