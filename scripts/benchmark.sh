#!/usr/bin/env bash
# Builds the tree and runs the benchmarks: the session benchmark (time from prepare to the first
# frame for the first session of a process and for later ones, and the process's peak memory), the
# input benchmark (input from the Java native to the engine's SDL queue with the engine idle and
# busy, and one snapshot call), the text shaper benchmark (a 200-character Latin and a mixed
# Hebrew and Latin line shaped and rasterised, beside plain HarfBuzz and FreeType on the same text),
# the SDL 1.2 layer's benchmark (a tap from the host queue to SDL_PollEvent, one mix buffer's
# conversion), the movie decoder's frame-size limit (a 1080p frame scaled to 720p beside a 720p
# frame passed as decoded) and the forwarded-call benchmark (a call through a media library's stub
# beside a direct one).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${OV_BUILD_DIR:-$top/build}

cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target ov_session_benchmark ov_input_latency_benchmark \
  ov_text_shaper_benchmark ov_sdl1_host_benchmark ov_movie_frame_limit_benchmark \
  ov_forwarded_call_benchmark >/dev/null
# Each benchmark reports its own figures; one failing does not keep the others from running.
status=0
"$build/bin/ov_session_benchmark" || status=1
"$build/bin/ov_input_latency_benchmark" || status=1
"$build/bin/ov_text_shaper_benchmark" || status=1
"$build/bin/ov_sdl1_host_benchmark" || status=1
"$build/bin/ov_movie_frame_limit_benchmark" || status=1
"$build/bin/ov_forwarded_call_benchmark" || status=1
exit $status
