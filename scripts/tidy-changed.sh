#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the C++ files a change
# touches and fails on any finding, naming each place.
#
# Usage: scripts/tidy-changed.sh [BASE]
#   The change is every commit after BASE up to HEAD, plus what is not yet
#   committed. Without BASE:
#   - on a branch other than main: the commits the branch adds to main
#     (from `git merge-base main HEAD`);
#   - on main itself (CI's checkout): the commits of the latest working
#     session, that is every commit made in the TIDY_HOURS (12) hours up to
#     HEAD's own commit. Landings are fast-forwards and leave no merge commit
#     to start from; a session lasts a few hours and sessions lie further
#     apart, so this takes in all of the latest one and seldom more. It
#     starts no earlier than the commit that last changed .clang-tidy: code
#     from before the checks were set is not held to them.
#   The files are the .cpp and .h files under src/, tools/, tests/, fuzz/,
#   bench/ and artwork/ that the change adds or alters, other than in spaces
#   and line breaks alone (a file only laid out anew counts as untouched). A source file is
#   checked as it is compiled; a header through the source of the same name
#   beside it, else through a source that includes it. Findings are reported
#   in the changed files only.
#
# The compile commands come from the build folder (TIDY_BUILD_DIR, default
# build/), which must have been built (Qt's generated files are read).
# TIDY_JOBS sets how many files are checked at once (default: the cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${TIDY_BUILD_DIR:-build}"
jobs="${TIDY_JOBS:-$(nproc)}"
hours="${TIDY_HOURS:-12}"
db="$build/compile_commands.json"
if [ ! -f "$db" ]; then
    echo "No $db: configure and build first (scripts/build.sh)." >&2
    exit 1
fi

if ! git rev-parse --verify -q HEAD >/dev/null 2>&1; then
    echo "Tidy: not a git checkout, no change to look at."
    exit 0
fi

# ---- the change ------------------------------------------------------------------
empty_tree=$(git hash-object -t tree /dev/null)
if [ $# -gt 0 ]; then
    base="$1"
    how="since $base"
elif [ "$(git rev-parse HEAD)" != "$(git rev-parse --verify -q main || true)" ] &&
    git rev-parse --verify -q main >/dev/null; then
    base=$(git merge-base main HEAD)
    how="on this branch (since $(git rev-parse --short "$base"))"
else
    head_time=$(git log -1 --format=%ct HEAD)
    oldest=$(git rev-list --first-parent --since=$((head_time - hours * 3600)) HEAD | tail -n 1)
    if git rev-parse --verify -q "$oldest^" >/dev/null; then
        base="$oldest^"
    elif [ "$(git rev-parse --is-shallow-repository)" = true ]; then
        # A shallow clone ends before the session began: what the oldest commit
        # here changed cannot be told, so the change starts after it.
        echo "Tidy: shallow clone, the history before $(git rev-parse --short "$oldest") is missing."
        base="$oldest"
    else
        base=$empty_tree
    fi
    # Code that came before the checks were set (or last changed) is not held
    # to them: the change starts no earlier than the commit that did that.
    rules=$(git log -1 --format=%H -- .clang-tidy)
    if [ -n "$rules" ] && git rev-parse --verify -q "$rules^" >/dev/null &&
        { [ "$base" = "$empty_tree" ] || git merge-base --is-ancestor "$base" "$rules^"; }; then
        base="$rules^"
    fi
    count=$(git rev-list --count "$base..HEAD" 2>/dev/null || git rev-list --count HEAD)
    how="in the $count commits of the $hours hours up to HEAD"
fi
# A file whose text differs from the base only in spaces and line breaks (laid
# out anew by clang-format) is not touched.
touched() {
    local old
    old=$(git show "$base:$1" 2>/dev/null | tr -d '[:space:]') || return 0
    [ -z "$old" ] && return 0
    [ "$old" != "$(tr -d '[:space:]' <"$1")" ]
}
changed=()
while IFS= read -r file; do
    [ -f "$file" ] && touched "$file" && changed+=("$file")
done < <({
    git diff --name-only --diff-filter=AMR "$base" HEAD
    git diff --name-only --diff-filter=AMR HEAD
    git ls-files --others --exclude-standard
} | grep -E '^(src|tools|tests|fuzz|bench|artwork)/.*\.(cpp|h)$' | sort -u)
if [ ${#changed[@]} -eq 0 ]; then
    echo "Tidy: no C++ file changed $how."
    exit 0
fi

# ---- the files to compile -----------------------------------------------------------
# Every source the build compiles, as a path inside the repository.
mapfile -t compiled < <(python3 - "$db" "$root" <<'EOF'
import json, os, sys
db, root = sys.argv[1], sys.argv[2]
seen = set()
for entry in json.load(open(db)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root + os.sep) and path not in seen:
        seen.add(path)
        print(os.path.relpath(path, root))
EOF
)
is_compiled() {
    local f
    for f in "${compiled[@]}"; do [ "$f" = "$1" ] && return 0; done
    return 1
}
units=()
unchecked=()
for file in "${changed[@]}"; do
    case "$file" in
    *.cpp)
        if is_compiled "$file"; then units+=("$file"); else unchecked+=("$file"); fi
        ;;
    *.h)
        unit="${file%.h}.cpp"
        if ! is_compiled "$unit"; then
            # Included as "folder/Name.h" from anywhere, or as "Name.h" beside it.
            top_relative="${file#*/}"
            unit=""
            for candidate in "${compiled[@]}"; do
                if grep -qF "#include \"$top_relative\"" "$candidate" ||
                    { [ "$(dirname "$candidate")" = "$(dirname "$file")" ] &&
                        grep -qF "#include \"$(basename "$file")\"" "$candidate"; }; then
                    unit="$candidate"
                    break
                fi
            done
        fi
        if [ -n "$unit" ]; then units+=("$unit"); else unchecked+=("$file"); fi
        ;;
    esac
done
mapfile -t units < <(printf '%s\n' "${units[@]}" | sort -u)

# Findings count in the changed files only (clang-tidy matches the end of the path).
filter="["
for file in "${changed[@]}"; do filter+="{\"name\":\"$file\"},"; done
filter="${filter%,}]"

echo "Tidy: ${#changed[@]} changed files $how, checked through ${#units[@]} sources."
for file in "${unchecked[@]}"; do
    echo "  not compiled in $build, not checked: $file"
done
[ ${#units[@]} -eq 0 ] && exit 0

log="$(mktemp)"
trap 'rm -rf "$log"' EXIT
# The compile commands are the build's own (GCC's): clang is told to accept
# options it does not know and that warnings stay warnings; the findings of
# .clang-tidy are errors (WarningsAsErrors there).
status=0
printf '%s\0' "${units[@]}" | xargs -0 -P "$jobs" -n 1 \
    clang-tidy -p "$build" --quiet --header-filter='.*' --line-filter="$filter" \
    --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-error >"$log" 2>&1 || status=$?
grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log" || true
if [ "$status" -ne 0 ]; then
    echo "Tidy: findings in the changed files (above)." >&2
    exit 1
fi
echo "Tidy: no finding in the changed files."
