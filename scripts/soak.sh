#!/usr/bin/env bash
# The soak of many sessions (and the backlog and SDL start/quit race cases beside it), longer than
# CI runs it and optionally under a sanitizer:
#   scripts/soak.sh [plain|address|thread] [sessions]
# Each kind builds in its own directory (build-soak-<kind>, or OV_BUILD_DIR). OV_SOAK_SEED varies
# the stop points.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-plain}
sessions=${2:-200}
jobs=${OV_JOBS:-$(nproc)}
build=${OV_BUILD_DIR:-$top/build-soak-$kind}

case "$kind" in
  plain) sanitize="" ;;
  address | thread) sanitize=$kind ;;
  *) echo "usage: $0 [plain|address|thread] [sessions]" >&2; exit 2 ;;
esac

cmake -S "$top" -B "$build" -G Ninja -DOV_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$jobs"

# The JVM handles its own SIGSEGV and its memory is not ours; the interpreters keep objects for
# the life of the process by design. A session sends standard error to its own log, so reports go
# to files of their own: <build>/sanitizer-reports.<pid>.
reports="$build/sanitizer-reports"
export ASAN_OPTIONS="handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:abort_on_error=1:log_path=$reports:${ASAN_OPTIONS:-}"
export TSAN_OPTIONS="halt_on_error=1:report_signal_unsafe=0:log_path=$reports:suppressions=$top/scripts/tsan-suppressions.txt:${TSAN_OPTIONS:-}"
export OV_SOAK_SESSIONS=$sessions
rm -f "$reports".*
cd "$build"
# The sanitizers' dlopen interceptor hides the calling library's run path from the loader, so the
# libraries the bridge opens by name (catalog providers) are found through the search path.
export LD_LIBRARY_PATH=${LD_LIBRARY_PATH:+$LD_LIBRARY_PATH:}$build/lib
status=0
ctest --output-on-failure --timeout 3600 -R 'SoakTest|BacklogTest|SdlLifetimeRaceTest' || status=$?
for report in "$reports".*; do
  [ -e "$report" ] && { echo "== $report"; cat "$report"; status=1; }
done
exit $status
