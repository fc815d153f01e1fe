#!/usr/bin/env bash
# The layers a run works in never use the options record or the no-menu flag:
# planted uses in them fail the layering check naming the file; the same
# names in a comment, as members of other records, or in the front ends and
# the app layer pass.
set -uo pipefail
check="$1"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
plant() {  # folder, file, line: a tree of that one file
    rm -rf "$work/src"
    mkdir -p "$work/src/$1"
    printf '%s\n' "$3" >"$work/src/$1/$2"
}
fail=0
expect_failure() {  # folder, file, line
    plant "$1" "$2" "$3"
    if out=$("$check" "$work" 2>&1); then
        echo "not caught: $3 in src/$1"; fail=1
    elif ! grep -q "src/$1/$2:1:" <<<"$out"; then
        echo "caught without naming src/$1/$2: $out"; fail=1
    fi
}
expect_pass() {  # folder, file, line
    plant "$1" "$2" "$3"
    "$check" "$work" >/dev/null 2>&1 || { echo "refused: $3 in src/$1"; fail=1; }
}

expect_failure production Run.cpp '    if (Options.FitBitRateToDisc)'
expect_failure burn Writers.cpp '    finder.TransportType = tl::Options.IsWin9x ? ttAspi : ttSpti;'
expect_failure project Budget.cpp '    settings.noMenus = NoMenuDvd;'
expect_failure transcode Job.h 'const TOptions& stored = Options;'
expect_failure authoring Page.cpp '    Options.LastOpenDir = chosen; // a write is a use too'
expect_failure engine Drive.cpp 'bool menus = !tl::NoMenuDvd;'

expect_pass burn Burner.cpp '    b.BurnOptions.TestMode = true; // not Options.TestMode'
expect_pass authoring Tools.cpp '// Options of the form "-x value", each allowed once'
expect_pass authoring Xml.cpp '    WriteNoMenuDvdXml(run.workDir, run.resourcesDir, 2, 0);'
expect_pass ui Main.cpp '    Options.DVDLabel = S(text);'
expect_pass cli main.cpp 'const bool win9x = tl::Options.IsWin9x;'
expect_pass app Globals.cpp '    Options.Quality = 6400;'
exit "$fail"
