#!/usr/bin/env bash
# The main job: builds what is missing, then plays a game through the whole stack in the role of
# the application and SDL's activity. Without --game it plays the project's sample game on the
# cp312 substrate and the stand-in engine, or with --abi cp39 on the cp39 substrate, or with --abi
# cp27 on the cp27 substrate (Python 2.7) and the stand-in 7.x engine, each with its own module set
# and staged Python home. Extra arguments go to PlayGame (see its usage line).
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

# The substrate the sample game plays on: the last --abi given, cp312 without one.
abi=cp312
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  if [ "${args[i]}" = "--abi" ]; then abi=${args[i + 1]}; fi
done

game=()
case " $* " in
  *" --game "*) ;;
  *)
    case $abi in
      cp312 | cp39) engine=$top/platform/stand_in_engine ;;
      cp27) engine=$top/platform/stand_in_engine_py27 ;;
      *) echo "run-game.sh: --abi takes cp312, cp39 or cp27 for the sample game, not '$abi'" >&2; exit 2 ;;
    esac
    game=(--game "$top/platform/sample_game" --engine "$engine" --python-home "$build/python-home/$abi"
          --adapters "$top/platform/adapters" --abi "$abi") ;;
esac

# PlayGame reports on a stream of its own, opened from fd 1 before the bridge redirects it; through
# a pipe that stream keeps its place even when the caller's output is a file.
java -cp "$build/java/ov_platform.jar" com.nurv.orvale.tools.PlayGame \
  --bridge "$build/lib/libengine_vn.so" --activity-lib "$build/lib/libov_sdl_activity.so" "${game[@]}" "$@" | cat
