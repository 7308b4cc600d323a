#!/usr/bin/env bash
# Builds the Python module tests with AddressSanitizer in a build tree of their own and runs the
# text shaper's cases there, in CPython 3.12 and 3.9: overruns, use after free, double frees and
# leaks on every path, the refusals and their clean-up included.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${OV_ASAN_BUILD_DIR:-$top/build-asan}
jobs=${OV_JOBS:-$(nproc)}

"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DOV_SANITIZE=address
cmake --build "$build" -j "$jobs" --target python_modules_cp312_tests python_modules_cp39_tests
cd "$build"
# Python's small-object allocator would hide overruns of the bytes objects the shaper fills.
export PYTHONMALLOC=malloc
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
ctest --output-on-failure -j "$jobs" -R '^Text(Shaper|BitmapRgba)_'
