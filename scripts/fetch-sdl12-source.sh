#!/usr/bin/env bash
# fetch-sdl12-source.sh <dir>: fetches and unpacks Debian's SDL 1.2 source package (with Debian's
# patches applied) into <dir>/libsdl1.2 unless it is already there. CMake's configure calls it;
# scripts/add-deb-src.sh (from install-deps.sh) provides the deb-src entry it needs.
set -euo pipefail

dest=${1:?usage: fetch-sdl12-source.sh <dir>}
version=1.2.15+dfsg2
mkdir -p "$dest"
if [ -f "$dest/libsdl1.2/.ov-unpacked" ]; then
  exit 0
fi
work=$(mktemp -d "$dest/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -qq "libsdl1.2=${version}-8" >/dev/null 2>&1 || apt-get source -qq libsdl1.2 >/dev/null)
src=$(find "$work" -maxdepth 1 -type d -name "libsdl1.2-${version}*" | head -n1)
if [ -z "$src" ] || [ ! -f "$src/src/SDL.c" ]; then
  echo "fetch-sdl12-source: apt-get source libsdl1.2 gave no source tree (is a deb-src entry present?)" >&2
  exit 1
fi
rm -rf "$dest/libsdl1.2"
mv "$src" "$dest/libsdl1.2"
touch "$dest/libsdl1.2/.ov-unpacked"
