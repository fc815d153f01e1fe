#!/usr/bin/env bash
# Builds the Debian package from the build tree that scripts/build.sh makes
# (build/; a tree already built is reused as it is) and checks it: lintian
# without errors, the AppStream data and the desktop entry as installed.
# The package lands in build/package/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# The package's version is the program's.
version="$(sed -n 's/^project(Tessaline VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
changelog="$(dpkg-parsechangelog --show-field Version)"
if [ "$version" != "$changelog" ]; then
    echo "debian/changelog is at $changelog but the program at $version: add a changelog entry" >&2
    exit 1
fi

if ! grep -q "<release version=\"$version\"" packaging/*.metainfo.xml; then
    echo "packaging/*.metainfo.xml names no release $version: add it" >&2
    exit 1
fi

# The tree the tests use, configured as they have it (debian/rules builds it
# again, which then finds nothing to do).
scripts/build.sh

out=build/package
rm -rf "$out"
mkdir -p "$out"
# No debugging-symbols package: the program's own build keeps its symbols.
DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-} noautodbgsym" \
    dpkg-buildpackage --build=binary --no-sign --no-pre-clean \
    --buildinfo-option="-u$out" --buildinfo-option="-O$out/tessaline_${version}_$(dpkg --print-architecture).buildinfo" \
    --changes-option="-u$out" --changes-option="-O$out/tessaline_${version}_$(dpkg --print-architecture).changes"
deb="$(ls "$out"/tessaline_"$version"_*.deb)"

# What the package installs, checked as it lies in the package.
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb --extract "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/tessaline.desktop"
appstreamcli validate --no-net --pedantic "$tree"/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net "$tree"
lintian --fail-on error "$deb"
echo "$deb"
