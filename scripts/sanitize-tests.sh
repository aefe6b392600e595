#!/usr/bin/env bash
# Builds everything with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
# (./build-asan, unity batches) and runs the whole test suite there. Leaks of outside libraries
# are suppressed by scripts/sanitizers/lsan.supp (each entry says why). Not for CI: the build
# takes about 40 minutes on three cores and the suite about a quarter of an hour.
# Usage: bash scripts/sanitize-tests.sh [compile jobs, default 3] [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${1:-3}"
shift || true
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
link="-fsanitize=address,undefined"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNWICK_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" >/dev/null
nice -n 5 ninja -C build-asan -j"$jobs"
export CI=true
# Full unwinding of every allocation: slower, but a leak is named by its whole call chain, also
# when the library that made it is unloaded by then (the suppressions rely on that).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:fast_unwind_on_malloc=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp:print_suppressions=0"
# The sanitizer's red zones make every stack frame several times larger: the deepest query
# trees the parsers let through need more than the usual 8 MiB of the main thread.
ulimit -s 32768
ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 3000 "$@"
