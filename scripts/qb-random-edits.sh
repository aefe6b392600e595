#!/usr/bin/env bash
# Runs random edits of the query builder's model (tests/querybuilder/control, QbRandomEdits)
# with random seeds for a given time (default 10 minutes), in a build with AddressSanitizer
# and UndefinedBehaviorSanitizer (./build-sanitize), and prints every seed that fails. A
# failing seed is replayed with
#   QB_RANDOM_SEED=<seed> QB_RANDOM_STEPS=<steps> build-sanitize/tests/querybuilder/control/test_querybuilder_control --gtest_filter='QbRandomEdits.*'
# Usage: bash scripts/qb-random-edits.sh [seconds] [steps per seed]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
steps="${2:-400}"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
nice -n 5 cmake --build build-sanitize --target test_querybuilder_control --parallel 3
program=build-sanitize/tests/querybuilder/control/test_querybuilder_control
# The ODBC drivers the rows are checked with keep memory to the end of the process.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
end=$((SECONDS + seconds))
runs=0
failed=()
while [ "$SECONDS" -lt "$end" ]; do
    seed=$(( (RANDOM << 15 | RANDOM) ))
    runs=$((runs + 1))
    if ! QB_RANDOM_SEED="$seed" QB_RANDOM_STEPS="$steps" "$program" \
            --gtest_filter='QbRandomEdits.*' >"build-sanitize/qb-edits-$seed.log" 2>&1; then
        failed+=("$seed")
        echo "failing seed $seed (log: build-sanitize/qb-edits-$seed.log)"
    else
        rm -f "build-sanitize/qb-edits-$seed.log"
    fi
done
echo "$runs seeds of $steps steps, ${#failed[@]} failing${failed:+: ${failed[*]}}"
[ "${#failed[@]}" -eq 0 ]
