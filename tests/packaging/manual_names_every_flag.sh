#!/bin/sh
# Every option that tessaline-cli --help lists has an entry of its own (a
# tagged paragraph) in the manual page.
# Usage: manual_names_every_flag.sh TESSALINE-CLI MANUAL-PAGE
set -eu
cli="$1"
page="$2"
flags="$("$cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)"
[ -n "$flags" ] || { echo "no options in the usage text" >&2; exit 1; }
# the tags: the line after each .TP, with roff's \- as a plain hyphen
tags="$(awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$page" | sed 's/\\-/-/g')"
missing=""
for flag in $flags; do
    if ! printf '%s\n' "$tags" | grep -q -- "$flag\([^a-z-]\|\$\)"; then
        missing="$missing $flag"
    fi
done
if [ -n "$missing" ]; then
    echo "$page has no entry for:$missing" >&2
    exit 1
fi
echo "every option of the usage text has its entry in $page"
