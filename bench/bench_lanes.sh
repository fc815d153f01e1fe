#!/usr/bin/env bash
# Titles converted side by side, and the pictures they make, against the bare
# chain (one "ffmpeg -target pal-dvd" per title, one after the other, with the
# fit to 720x576 the adapter applies, then dvdauthor), all in the same go:
#   (a) 40 two-second 1280x720 clips (a pile of phone videos);
#   (b) two 60-second detailed 1280x720 clips (a zoom into a fractal, and a
#       test picture under camera noise);
#   each through tessaline-cli without menus with one lane (--jobs 1) and with
#   two (--jobs 2);
#   (c) the picture of the first detailed clip at 3,500 and 6,400 kbit/s, by
#   the adapter and by the bare chain's ffmpeg: PSNR and SSIM against the
#   source scaled and padded to the disc's 720x576.
# The machine may be shared: the three runs of a set take turns for
# ${TL_BENCH_REPEAT:-3} rounds (the order turning each round); the ratios of
# the best times and of the medians are printed.
# Prints lanes1_vs_chain_<set>_ratio, lanes2_vs_chain_<set>_ratio (best),
# the same with _median, for set (a) own_seconds_per_title (our programs'
# processor time beyond ffmpeg's conversions and dvdauthor, from one more run
# with those tools behind tool_cpu.c), extra_cpu_seconds_per_title_vs_chain
# (all of our run beyond all of the bare chain) and ffmpeg's time per title
# in each, and psnr_gain_<rate>_db, ssim_<rate>_ours / ssim_<rate>_chain.
# Usage: bench/bench_lanes.sh [dist folder]   (default: build/dist)
set -euo pipefail
cd "$(dirname "$0")/.."
dist="$(cd "${1:-${TESSALINE_DIST_DIR:-build/dist}}" && pwd)"
cli="$dist/tessaline-cli"
adapter="$dist/transcoder.dll"
[ -x "$cli" ] || { echo "no program at $cli (build the tessaline-cli target)" >&2; exit 1; }
rounds=${TL_BENCH_REPEAT:-3}
count=${TL_BENCH_TITLES:-40}

work="$(mktemp -d "${TMPDIR:-/tmp}/tl-bench-lanes.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/short" "$work/detailed"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# (a) one clip made once, copied: every title is a file of its own
ff -f lavfi -i "testsrc2=s=1280x720:r=25:d=2" -f lavfi -i "sine=f=440:d=2" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$work/clip.mp4"
short=()
for ((i = 0; i < count; i++)); do
  cp "$work/clip.mp4" "$work/short/clip$i.mp4"
  short+=("$work/short/clip$i.mp4")
done
# (b) detail everywhere and all of it moving, coded as a camera would
seconds=${TL_BENCH_SECONDS:-60}
ff -f lavfi -i "mandelbrot=s=1280x720:r=25:end_scale=0.001:maxiter=1000,trim=duration=$seconds" \
  -f lavfi -i "sine=f=330:d=$seconds" -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p \
  -c:a aac -shortest "$work/detailed/fractal.mp4"
ff -f lavfi -i "testsrc2=s=1280x720:r=25:d=$seconds,noise=alls=10:allf=t" \
  -f lavfi -i "sine=f=550:d=$seconds" -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p \
  -c:a aac -shortest "$work/detailed/grain.mp4"
detailed=("$work/detailed/fractal.mp4" "$work/detailed/grain.mp4")

source "$(dirname "$0")/bare_chain.sh"

ours() { # work-folder lanes source...
  local out="$1" lanes="$2"
  shift 2
  "$cli" --pal --aspect 4:3 --bitrate 6400 --no-menus --jobs "$lanes" --workdir "$out" "$@" > "$out.log"
  [ -f "$(tail -n 1 "$out.log")/VIDEO_TS.IFO" ] || { echo "tessaline-cli made no disc" >&2; exit 1; }
}

# CPU seconds of every program this shell has waited for so far ("times"
# must run in this shell itself, not in a subshell of a substitution).
child_cpu() {
  times > "$work/times"
  tail -n 1 "$work/times" | awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.3f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }'
}

# Appends "wall-seconds cpu-seconds" of the command (a function or a program).
timed() { # result-file command...
  local file="$1" start before after
  shift
  child_cpu > "$work/cpu-before"
  start=$(now)
  "$@"
  local wall
  wall=$(since "$start")
  child_cpu > "$work/cpu-after"
  before=$(cat "$work/cpu-before")
  after=$(cat "$work/cpu-after")
  printf '%s %s\n' "$wall" "$(awk -v a="$after" -v b="$before" 'BEGIN { print a - b }')" >> "$file"
}

best() { sort -g "$1" | head -n 1 | cut -d' ' -f"${2:-1}"; }
median() { cut -d' ' -f"${2:-1}" "$1" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

measure() { # label source...
  local label="$1" round run
  shift
  rm -f "$work/$label".{chain,lanes1,lanes2}
  for ((round = 0; round < rounds; round++)); do
    local order=(chain lanes1 lanes2)
    # each of the three goes first once in three rounds
    order=("${order[@]:$((round % 3))}" "${order[@]:0:$((round % 3))}")
    for run in "${order[@]}"; do
      rm -rf "$work/out-$run"
      case $run in
        chain) timed "$work/$label.chain" chain "$work/out-$run" "$@" ;;
        lanes1) timed "$work/$label.lanes1" ours "$work/out-$run" 1 "$@" ;;
        lanes2) timed "$work/$label.lanes2" ours "$work/out-$run" 2 "$@" ;;
      esac
    done
  done
  local c1 c2 c0
  c0=$(best "$work/$label.chain")
  c1=$(best "$work/$label.lanes1")
  c2=$(best "$work/$label.lanes2")
  printf 'chain_%s_seconds=%.2f\nlanes1_%s_seconds=%.2f\nlanes2_%s_seconds=%.2f\n' \
    "$label" "$c0" "$label" "$c1" "$label" "$c2"
  echo "lanes1_vs_chain_${label}_ratio=$(ratio "$c1" "$c0")"
  echo "lanes2_vs_chain_${label}_ratio=$(ratio "$c2" "$c0")"
  echo "lanes1_vs_chain_${label}_median_ratio=$(ratio "$(median "$work/$label.lanes1")" "$(median "$work/$label.chain")")"
  echo "lanes2_vs_chain_${label}_median_ratio=$(ratio "$(median "$work/$label.lanes2")" "$(median "$work/$label.chain")")"
  echo "cpu_lanes1_vs_chain_${label}_ratio=$(ratio "$(median "$work/$label.lanes1" 2)" "$(median "$work/$label.chain" 2)")"
}

measure "${count}x2s" "${short[@]}"
cpu_chain=$(median "$work/${count}x2s.chain" 2)
cpu_ours=$(median "$work/${count}x2s.lanes1" 2)
awk -v a="$cpu_ours" -v b="$cpu_chain" -v n="$count" \
  'BEGIN { printf "extra_cpu_seconds_per_title_vs_chain=%.4f\n", (a - b) / n }'

# Our own work per title, beyond the tools' own: one more run of each with
# ffmpeg and dvdauthor behind a stand-in that notes the processor time they
# take (not one of the timed runs above).
cc -O2 -o "$work/tool_cpu" "$(dirname "$0")/tool_cpu.c"
mkdir -p "$work/tools"
for tool in ffmpeg ffprobe dvdauthor; do cp "$work/tool_cpu" "$work/tools/$tool"; done
tools_cpu() { awk -v t="$2" '$1 == t { s += $2 } END { printf "%.4f", s }' "$1"; }
own_run() { # log run-kind
  local log="$1" kind="$2" cpu
  rm -rf "$work/out-own" "$log"
  child_cpu > "$work/cpu-before"
  case $kind in
    chain) TL_BENCH_TOOL_LOG="$log" PATH="$work/tools:$PATH" chain "$work/out-own" "${short[@]}" ;;
    ours) TL_BENCH_TOOL_LOG="$log" PATH="$work/tools:$PATH" ours "$work/out-own" 1 "${short[@]}" ;;
  esac
  child_cpu > "$work/cpu-after"
  cpu=$(awk -v a="$(cat "$work/cpu-after")" -v b="$(cat "$work/cpu-before")" 'BEGIN { print a - b }')
  touch "$log"
  echo "$cpu"
}
total_ours=$(own_run "$work/tools-ours.log" ours)
total_chain=$(own_run "$work/tools-chain.log" chain)
# Our own: everything but ffmpeg's conversions and dvdauthor (a source probed
# with ffprobe counts as ours: the bare chain has none).
awk -v t="$total_ours" -v f="$(tools_cpu "$work/tools-ours.log" ffmpeg)" \
  -v d="$(tools_cpu "$work/tools-ours.log" dvdauthor)" -v n="$count" \
  'BEGIN { printf "own_seconds_per_title=%.4f\n", (t - f - d) / n }'
awk -v a="$(tools_cpu "$work/tools-ours.log" ffprobe)" -v n="$count" \
  'BEGIN { printf "ffprobe_seconds_per_title=%.4f\n", a / n }'
awk -v a="$(tools_cpu "$work/tools-ours.log" ffmpeg)" -v b="$(tools_cpu "$work/tools-chain.log" ffmpeg)" -v n="$count" \
  'BEGIN { printf "ffmpeg_seconds_per_title_ours=%.4f\nffmpeg_seconds_per_title_chain=%.4f\n", a / n, b / n }'
measure "2x${seconds}s" "${detailed[@]}"

# (c) pictures per byte, on the fractal: the reference is the source fitted
# to the disc's frame as both conversions fit it.
quality() { # encoded-file -> "psnr ssim"
  ffmpeg -nostdin -hide_banner -i "file:$1" -i "file:${detailed[0]}" -lavfi \
    "[0:v]setpts=PTS-STARTPTS,split[a][b];[1:v]$fit,setpts=PTS-STARTPTS,split[c][d];[a][c]psnr;[b][d]ssim" \
    -f null - 2>&1 | awk '/PSNR y:/ { for (i = 1; i <= NF; i++) if ($i ~ /^average:/) { sub("average:", "", $i); p = $i } }
                          /SSIM Y:/ { for (i = 1; i <= NF; i++) if ($i ~ /^All:/) { sub("All:", "", $i); s = $i } }
                          END { print p, s }'
}
for rate in 3500 6400; do
  ff -i "file:${detailed[0]}" -filter_complex "[0:0]$fit[v]" -map '[v]' -map 0:1 \
    -target pal-dvd -b:v "${rate}k" -maxrate 9000k -bufsize 1835k -aspect 4:3 "file:$work/chain-$rate.mpg"
  "$adapter" -p 4061775 -i "${detailed[0]}" -target pal-dvd -b "${rate}k" -aspect 4:3 "$work/ours-$rate.mpg" 2>/dev/null
  read -r chain_psnr chain_ssim < <(quality "$work/chain-$rate.mpg")
  read -r ours_psnr ours_ssim < <(quality "$work/ours-$rate.mpg")
  printf 'psnr_%s_chain_db=%s\npsnr_%s_ours_db=%s\n' "$rate" "$chain_psnr" "$rate" "$ours_psnr"
  awk -v a="$ours_psnr" -v b="$chain_psnr" -v r="$rate" 'BEGIN { printf "psnr_gain_%s_db=%.2f\n", r, a - b }'
  printf 'ssim_%s_chain=%s\nssim_%s_ours=%s\n' "$rate" "$chain_ssim" "$rate" "$ours_ssim"
  printf 'bytes_%s_chain=%s\nbytes_%s_ours=%s\n' "$rate" "$(stat -c %s "$work/chain-$rate.mpg")" \
    "$rate" "$(stat -c %s "$work/ours-$rate.mpg")"
done
