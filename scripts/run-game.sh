#!/usr/bin/env bash
# The main job: builds what is missing, then runs the application's role against the bridge.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${OV_BUILD_DIR:-$top/build}

"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
exec java -cp "$build/java/ov_platform.jar" com.nurv.orvale.tools.PlayGame \
  --bridge "$build/lib/libengine_vn.so" "$@"
