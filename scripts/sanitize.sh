#!/usr/bin/env bash
# Builds the tree with sanitizers in a build tree of its own and runs its tests there.
#   scripts/sanitize.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer, the whole tree and
#                              every test (build-asan-ubsan; OV_ASAN_UBSAN_BUILD_DIR)
#   scripts/sanitize.sh tsan   ThreadSanitizer, the bridge's and the runtime's tests (build-tsan;
#                              OV_TSAN_BUILD_DIR)
# Further arguments go to ctest (for example -R to pick cases). OV_JOBS sets the parallelism.
#
# The JVM catches SIGSEGV on purpose (null checks, safepoints), so the sanitizers leave that
# signal to it. Under ASan, processes that are not built with the sanitizer themselves (java,
# cmake, pyenv's python) get the runtime preloaded, since an instrumented library must not load
# before it; the TSan selection runs only its own instrumented binaries, and TSan preloaded into
# other processes stalls them. The
# suppression files hold only what the JVM, the interpreters and the system libraries do inside
# themselves (the TSan one is shared with scripts/soak.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:?usage: sanitize.sh asan|tsan [ctest arguments]}
shift
jobs=${OV_JOBS:-$(nproc)}
supp=$top/scripts/sanitizers

# The soak of many sessions, bounded here; scripts/soak.sh runs it longer.
export OV_SOAK_SESSIONS=${OV_SOAK_SESSIONS:-6}

"$top/scripts/install-deps.sh"
case $mode in
  asan)
    build=${OV_ASAN_UBSAN_BUILD_DIR:-$top/build-asan-ubsan}
    cmake -S "$top" -B "$build" -G Ninja -DOV_SANITIZE=address,undefined
    cmake --build "$build" -j "$jobs"
    # Mesa's software driver stays loaded, so that its leaks can be named after eglTerminate.
    preload="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)"
    mesa=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
    [ -e "$mesa" ] && preload="$preload $mesa"
    export LD_PRELOAD=$preload
    # Python's small-object allocator would hide overruns of the objects the modules fill.
    export PYTHONMALLOC=malloc
    export ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=1:verify_asan_link_order=0:detect_odr_violation=0:strict_string_checks=1:detect_stack_use_after_return=0
    export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp
    # Valgrind cannot run an instrumented binary; those cases have ASan here instead.
    selection=(-E '\.UnderValgrind$')
    ;;
  tsan)
    build=${OV_TSAN_BUILD_DIR:-$top/build-tsan}
    cmake -S "$top" -B "$build" -G Ninja -DOV_SANITIZE=thread
    labels='^(bridge_.*|substrate_cp(312|39)_tests|session_runner_.*|sdl2_backend_tests|runtime_abi_tests|session_outcome_tests)$'
    # The test binaries of those labels (a case's label is its binary's name), and every library
    # of the build, since the tests also load libraries they do not link (substrates, catalog
    # providers, fixtures).
    all_targets=$(ninja -C "$build" -t targets all)
    mapfile -t targets < <(grep -oE '^bin/[a-z0-9_]+:' <<<"$all_targets" | tr -d : | sed 's|^bin/||' |
                           grep -E "$labels" | sort -u)
    mapfile -t -O "${#targets[@]}" targets < <(grep -oE '^[^ ]*\.so:' <<<"$all_targets" | tr -d : | sort -u)
    cmake --build "$build" -j "$jobs" --target "${targets[@]}"
    export TSAN_OPTIONS="handle_segv=0:halt_on_error=1:second_deadlock_stack=1:suppressions=$top/scripts/tsan-suppressions.txt"
    selection=(-L "$labels")
    ;;
  *) echo "unknown mode $mode (asan or tsan)" >&2; exit 2 ;;
esac
cd "$build"
# The sanitizers' dlopen interceptor hides the calling library's run path from the loader, so the
# libraries the bridge and the tests open by name are found through the search path instead.
export LD_LIBRARY_PATH=${LD_LIBRARY_PATH:+$LD_LIBRARY_PATH:}$build/lib
ctest --output-on-failure -j "$jobs" --timeout 600 "${selection[@]}" "$@"
