#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Runs apt-get as root, or through sudo for another user. Does nothing when
# everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libmediainfo-dev libglib2.0-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libgtest-dev googletest
  ffmpeg mjpegtools dvdauthor libavformat-dev libavcodec-dev libavutil-dev
  libdvdread-dev libdvdnav-dev mediainfo
  libburn-dev genisoimage libchm-dev fp-utils
  xvfb xauth
  clang libclang-rt-14-dev clang-format clang-tidy python3
  libpango1.0-dev libcairo2-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-noto-core fonts-noto-color-emoji fonts-droid-fallback
  iso-codes
  tesseract-ocr tesseract-ocr-eng
  debhelper lintian desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
