#!/usr/bin/env bash
# Smoke check of the installed package (run after apt-get install of the .deb):
# the programs start from /usr/bin, a two-clip disc is made and written by the
# Image Writer, the window starts and is closed, and nothing is written into
# the installation.
set -euo pipefail

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A user of our own: settings, working folder and disc images go below it.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export TESSALINE_DRIVE_SCAN=0 LANG=C.UTF-8
mkdir -p "$HOME"
installed_files() { find /usr/lib/tessaline | sort; }
before="$(installed_files)"

echo "== tessaline-cli --version"
/usr/bin/tessaline-cli --version

echo "== two clips to the Image Writer"
for name in one two; do
    ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=duration=2:size=320x240:rate=25" \
        -f lavfi -i "sine=frequency=440:duration=2" -shortest -c:v libx264 -c:a aac "$work/$name.mp4"
done
/usr/bin/tessaline-cli --writer 1 --workdir "$work/run" "$work/one.mp4" "$work/two.mp4" >"$work/run.log"
image="$(tail -n 1 "$work/run.log")"
case "$image" in
"$HOME"/Videos/Tessaline/*.iso) ;;
*)
    cat "$work/run.log"
    echo "the run did not end with a disc image in $HOME/Videos/Tessaline: $image" >&2
    exit 1
    ;;
esac
/usr/bin/tessaline-cli --check "$image" >/dev/null
echo "$image"

echo "== the window, offscreen"
QT_QPA_PLATFORM=offscreen /usr/bin/tessaline >"$work/window.log" 2>&1 &
window=$!
for _ in $(seq 1 60); do
    [ -f "$XDG_CONFIG_HOME/Tessaline/config.ini" ] && break
    sleep 0.5
done
sleep 2
if ! kill -0 "$window" 2>/dev/null; then
    cat "$work/window.log"
    echo "the window did not stay open" >&2
    exit 1
fi
kill -TERM "$window"
wait "$window" || true
if [ ! -f "$XDG_CONFIG_HOME/Tessaline/config.ini" ]; then
    cat "$work/window.log"
    echo "the window kept no settings in $XDG_CONFIG_HOME/Tessaline" >&2
    exit 1
fi

echo "== the installation is as installed"
dpkg --verify tessaline
if [ "$(installed_files)" != "$before" ]; then
    diff <(echo "$before") <(installed_files) >&2 || true
    echo "a run wrote into /usr/lib/tessaline" >&2
    exit 1
fi
echo "The installed package works."
