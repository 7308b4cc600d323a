#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in a
# build tree of their own (build-fuzz) and runs each for a bounded time from its committed seeds,
# several at once. A finding (crash, sanitizer report, broken property, leak, time-out) fails the
# run and leaves the input under the build tree's fuzz/findings/<target>/.
#   OV_FUZZ_BUILD_DIR  build tree (default: build-fuzz)
#   OV_FUZZ_SECONDS    time per target (default: 20)
#   OV_FUZZ_PARALLEL   targets run at once (default: 4)
#   OV_FUZZ_SEED       libFuzzer's random seed (default: 1, so a run's mutations repeat)
#   OV_JOBS            build jobs
#   $@                 only these targets (default: every target)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${OV_FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${OV_FUZZ_SECONDS:-20}
parallel=${OV_FUZZ_PARALLEL:-4}
seed=${OV_FUZZ_SEED:-1}
jobs=${OV_JOBS:-$(nproc)}

"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DOV_FUZZ=ON -DOV_SANITIZE=address,undefined
cmake --build "$build" -j "$jobs" --target fuzzers

# UBSan's findings stop the run as ASan's do; the suppressions (dependencies' own code only) are
# the sanitizer runs' own.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$top/scripts/sanitizers/ubsan.supp
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
run_one() {
  local name=$1 seeds=$2 env=$3 flags=$4
  local corpus="$build/fuzz/corpus/$name" findings="$build/fuzz/findings/$name"
  mkdir -p "$corpus" "$findings"
  local -a vars=()
  [ -n "$env" ] && IFS=';' read -r -a vars <<<"$env"
  local -a own=()
  [ -n "$flags" ] && IFS=';' read -r -a own <<<"$flags"
  if env "${vars[@]}" "$build/fuzz/$name" -max_total_time="$seconds" -seed="$seed" -timeout=10 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$findings/" "${own[@]}" "$corpus" "$seeds" >"$build/fuzz/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/fuzz/$name.log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "fuzz $name: FINDING (log: $build/fuzz/$name.log)"
    grep -m 20 -E 'ERROR|SUMMARY|property does not hold|runtime error' "$build/fuzz/$name.log" || tail -20 "$build/fuzz/$name.log"
    return 1
  fi
}
export -f run_one
export build seconds seed

selected=("$@")
failed=0
while IFS='|' read -r name seeds env flags; do
  [ -z "$name" ] && continue
  if ((${#selected[@]})) && [[ ! " ${selected[*]} " =~ " $name " ]]; then continue; fi
  printf '%s\0%s\0%s\0%s\0' "$name" "$seeds" "$env" "$flags"
done <"$build/fuzz/targets.txt" | xargs -0 -n 4 -P "$parallel" bash -c 'run_one "$@"' _ || failed=1
exit $failed
