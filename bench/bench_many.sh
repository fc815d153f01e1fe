#!/usr/bin/env bash
# Many short titles: 40 two-second 1280x720 clips (a pile of phone videos)
# through tessaline-cli without menus, against the bare chain on the same
# clips in the same go: one "ffmpeg -target pal-dvd" per clip (the same fit
# to 720x576 the adapter applies), then dvdauthor on a structure file like
# the run's (40 titles: no jump pads, the titles chained one after another).
# What the run adds per title (probing, thumbnails, batch files, starting the
# tools) shows as the difference divided by the number of titles.
# Prints cli_vs_chain_40x2s_ratio=<x> and own_seconds_per_title=<s>.
# Usage: bench/bench_many.sh [dist folder]   (default: build/dist)
set -euo pipefail
cd "$(dirname "$0")/.."
dist="$(cd "${1:-${TESSALINE_DIST_DIR:-build/dist}}" && pwd)"
cli="$dist/tessaline-cli"
[ -x "$cli" ] || { echo "no program at $cli (build the tessaline-cli target)" >&2; exit 1; }
count=${TL_BENCH_TITLES:-40}

work="$(mktemp -d "${TMPDIR:-/tmp}/tl-bench-many.XXXXXX")"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src"
# One clip made once, copied: every title is a file of its own.
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc2=s=1280x720:r=25:d=2" -f lavfi -i "sine=f=440:d=2" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$work/clip.mp4"
sources=()
for ((i = 0; i < count; i++)); do
  cp "$work/clip.mp4" "$work/src/clip$i.mp4"
  sources+=("$work/src/clip$i.mp4")
done

source "$(dirname "$0")/bare_chain.sh"

# The machine is shared: each side runs ${TL_BENCH_REPEAT:-3} times, the two
# sides taking turns, and the fastest run of each counts.
chain_s="" cli_s=""
for ((round = 0; round < ${TL_BENCH_REPEAT:-3}; round++)); do
  rm -rf "$work/chain" "$work/cli"
  start=$(now); chain "$work/chain" "${sources[@]}"; t=$(since "$start")
  chain_s=$(awk -v a="$t" -v b="$chain_s" 'BEGIN { print (b == "" || a < b) ? a : b }')
  start=$(now); run_cli "$work/cli" "${sources[@]}"; t=$(since "$start")
  cli_s=$(awk -v a="$t" -v b="$cli_s" 'BEGIN { print (b == "" || a < b) ? a : b }')
done
label="${count}x2s"
printf 'chain_%s_seconds=%.2f\ncli_%s_seconds=%.2f\n' "$label" "$chain_s" "$label" "$cli_s"
awk -v a="$cli_s" -v b="$chain_s" -v l="$label" -v n="$count" \
  'BEGIN { printf "cli_vs_chain_%s_ratio=%.3f\nown_seconds_per_title=%.3f\n", l, a / b, (a - b) / n }'
