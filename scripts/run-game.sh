#!/usr/bin/env bash
# The main job: builds what is missing, then plays the application's role against the bridge.
# Extra arguments go to PlayGame (see its usage line).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${OV_BUILD_DIR:-$top/build}

"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# Headless unless a display is there; the dummy audio driver stands in for AAudio.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
[ -n "${DISPLAY:-}" ] || export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}

exec java -cp "$build/java/ov_platform.jar" com.nurv.orvale.tools.PlayGame \
  --bridge "$build/lib/libengine_vn.so" --activity-lib "$build/lib/libov_sdl_activity.so" "$@"
