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

now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { print a - b }'; }

fit="scale=w='if(gte(dar,4/3),720,2*trunc(720*dar/(4/3)/2+0.5))':h='if(gte(dar,4/3),2*trunc(576*(4/3)/dar/2+0.5),576)',pad=720:576:(ow-iw)/2:(oh-ih)/2:black,setsar=16/15"
chapters="15:00,30:00,45:00,1:00:00,1:15:00,1:30:00,1:45:00,2:00:00"

chain() { # out-folder source...
  local out="$1"; shift
  mkdir -p "$out"
  local k=0 xml="$out/dvd.xml"
  for src in "$@"; do
    ffmpeg -nostdin -hide_banner -loglevel error -y -i "file:$src" \
      -filter_complex "[0:0]$fit[v]" -map '[v]' -map 0:1 \
      -target pal-dvd -b:v 6400k -maxrate 9000k -bufsize 1835k -aspect 4:3 "file:$out/$k.mpg"
    k=$((k + 1))
  done
  {
    echo '<dvdauthor><vmgm><menus><pgc>'
    echo "<vob file=\"$dist/resources/empty.mpg\"/>"
    echo '<pre>jump title 1;</pre></pgc></menus></vmgm><titleset><titles>'
    for ((i = 0; i < k; i++)); do
      next=$((i < k - 1 ? i + 2 : 1))
      echo "<pgc><vob chapters=\"$chapters\" file=\"$out/$i.mpg\"/><post>jump title $next;</post></pgc>"
    done
    echo '</titles></titleset></dvdauthor>'
  } > "$xml"
  dvdauthor -o "$out/DVD_DISC1" -x "$xml" >/dev/null 2>&1
}

run_cli() { # work-folder source...
  local out="$1"; shift
  "$cli" --pal --aspect 4:3 --bitrate 6400 --no-menus --workdir "$out" "$@" > "$out.log"
  [ -f "$(tail -n 1 "$out.log")/VIDEO_TS.IFO" ] || { echo "tessaline-cli made no disc" >&2; exit 1; }
}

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
