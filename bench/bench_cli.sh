#!/usr/bin/env bash
# Times the whole no-menu run through tessaline-cli against the bare chain on
# the same sources, in the same go:
#   bare chain: one "ffmpeg -target pal-dvd" per title (the same fit to 720x576
#   the adapter applies), then dvdauthor on a structure file like the run's
#   (a first-play menu of resources/empty.mpg, the titles chained one after
#   another, the same chapter marks).
# Two sets: one 60-second 1280x720 clip, and five 10-second 1280x720 clips.
# Prints cli_vs_chain_60s_ratio=<x> and cli_vs_chain_5x10s_ratio=<x>.
# Usage: bench/bench_cli.sh [dist folder]   (default: build/dist)
set -euo pipefail
cd "$(dirname "$0")/.."
dist="$(cd "${1:-${TESSALINE_DIST_DIR:-build/dist}}" && pwd)"
cli="$dist/tessaline-cli"
[ -x "$cli" ] || { echo "no program at $cli (build the tessaline-cli target)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tl-bench-cli.XXXXXX")"
trap 'rm -rf "$work"' EXIT

clip() { # name seconds
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=s=1280x720:r=25:d=$2" -f lavfi -i "sine=f=440:d=$2" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$work/src/$1.mp4"
}
mkdir -p "$work/src"
clip long 60
for i in 1 2 3 4 5; do clip "short$i" 10; done

source "$(dirname "$0")/bare_chain.sh"

# The machine is shared: each side runs ${TL_BENCH_REPEAT:-3} times, the two
# sides taking turns, and the fastest run of each counts.
measure() { # label source...
  local label="$1"; shift
  local start t chain_s="" cli_s="" round
  for ((round = 0; round < ${TL_BENCH_REPEAT:-3}; round++)); do
    rm -rf "$work/chain-$label" "$work/cli-$label"
    start=$(now); chain "$work/chain-$label" "$@"; t=$(since "$start")
    chain_s=$(awk -v a="$t" -v b="$chain_s" 'BEGIN { print (b == "" || a < b) ? a : b }')
    start=$(now); run_cli "$work/cli-$label" "$@"; t=$(since "$start")
    cli_s=$(awk -v a="$t" -v b="$cli_s" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  printf 'chain_%s_seconds=%.2f\ncli_%s_seconds=%.2f\n' "$label" "$chain_s" "$label" "$cli_s"
  awk -v a="$cli_s" -v b="$chain_s" -v l="$label" 'BEGIN { printf "cli_vs_chain_%s_ratio=%.3f\n", l, a / b }'
}

measure 60s "$work/src/long.mp4"
measure 5x10s "$work/src/short1.mp4" "$work/src/short2.mp4" "$work/src/short3.mp4" "$work/src/short4.mp4" "$work/src/short5.mp4"
