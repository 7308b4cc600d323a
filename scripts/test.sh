#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds everything and runs every test,
# then the tree under AddressSanitizer + UndefinedBehaviorSanitizer (every test), under
# ThreadSanitizer (the bridge's and the runtime's tests) and the fuzzers for a bounded time, each in
# a build tree of its own beside the plain one. OV_TEST_PLAIN_ONLY=1 stops after the plain run;
# OV_TEST_SANITIZERS=0 leaves the two sanitizer runs out.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${OV_BUILD_DIR:-$top/build}
jobs=${OV_JOBS:-$(nproc)}

"$top/scripts/install-deps.sh"
export OV_DEPS_READY=1
cmake -S "$top" -B "$build" -G Ninja
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300)

[ "${OV_TEST_PLAIN_ONLY:-0}" = 1 ] && exit 0
export OV_ASAN_UBSAN_BUILD_DIR=${OV_ASAN_UBSAN_BUILD_DIR:-$build-asan-ubsan}
export OV_TSAN_BUILD_DIR=${OV_TSAN_BUILD_DIR:-$build-tsan}
export OV_FUZZ_BUILD_DIR=${OV_FUZZ_BUILD_DIR:-$build-fuzz}
if [ "${OV_TEST_SANITIZERS:-1}" = 1 ]; then
  "$top/scripts/sanitize.sh" asan
  "$top/scripts/sanitize.sh" tsan
fi
"$top/scripts/fuzz.sh"
