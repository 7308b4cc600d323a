#!/usr/bin/env bash
# The main job: builds what is missing, then plays a game through the whole stack in the role of
# the application and SDL's activity. Without --game it plays the project's sample game on the
# stand-in engine and the cp312 substrate. Extra arguments go to PlayGame (see its usage line).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${OV_BUILD_DIR:-$top/build}

"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# Headless unless a display is there (SDL then picks x11); the dummy audio driver stands in for
# AAudio.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
[ -n "${DISPLAY:-}" ] || export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}

game=()
case " $* " in
  *" --game "*) ;;
  *) game=(--game "$top/platform/sample_game" --engine "$top/platform/stand_in_engine"
           --python-home "$build/python-home/cp312" --adapters "$top/platform/adapters" --abi cp312) ;;
esac

# PlayGame reports on a stream of its own, opened from fd 1 before the bridge redirects it; through
# a pipe that stream keeps its place even when the caller's output is a file.
java -cp "$build/java/ov_platform.jar" com.nurv.orvale.tools.PlayGame \
  --bridge "$build/lib/libengine_vn.so" --activity-lib "$build/lib/libov_sdl_activity.so" "${game[@]}" "$@" | cat
