#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again: it installs only
# what is missing. CPython 3.12, 3.9 and 2.7 come from pyenv's builds on the machine.
set -euo pipefail
# A command that already ran this (scripts/test.sh before its fuzz and sanitizer steps) says so.
[ "${OV_DEPS_READY:-0}" = 1 ] && exit 0

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  openjdk-17-jdk-headless
  libsdl2-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev  # the movie decoder; the media libraries forward to it
  xvfb xauth  # a real X display for the main job's windowed run (SDL's x11 driver)
  libfreetype-dev libharfbuzz-dev libfribidi-dev fonts-dejavu-core python3-fonttools
  dpkg-dev patch python3  # the SDL 1.2 core's Debian source package, fetched at configure time
  libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev  # carried whole by the SDL 2 media libraries
  libsdl-image1.2-dev libsdl-ttf2.0-dev  # carried by the SDL 1.2 media library, on the SDL 1.2 layer
  libegl-dev libgles-dev libegl-mesa0
  cython3
  ca-certificates
  valgrind
  clang libclang-rt-14-dev llvm  # the fuzzers (libFuzzer) and the sanitizer runtimes
  libssl-dev openssl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The SDL 1.2 core is built from Debian's source package, fetched by CMake's configure.
"$(dirname "$0")/add-deb-src.sh"
