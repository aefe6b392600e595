#!/usr/bin/env bash
# Fuzzes the query builder's parser and writers for a given time (default 10 minutes) with
# random seeds, in a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (./build-sanitize), and prints every seed that fails. A failing seed is replayed with
#   QB_FUZZ_SEED=<seed> QB_FUZZ_COUNT=<count> build-sanitize/tests/querybuilder/core/test_querybuilder_core --gtest_filter='QbFuzz.*'
# Usage: bash scripts/fuzz-parser.sh [seconds] [inputs per seed]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
count="${2:-20000}"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-sanitize --target test_querybuilder_core --parallel "$(nproc)"
program=build-sanitize/tests/querybuilder/core/test_querybuilder_core
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
end=$((SECONDS + seconds))
runs=0
failed=()
while [ "$SECONDS" -lt "$end" ]; do
    seed=$(( (RANDOM << 15 | RANDOM) ))
    runs=$((runs + 1))
    if ! QB_FUZZ_SEED="$seed" QB_FUZZ_COUNT="$count" "$program" --gtest_filter='QbFuzz.*' \
            >"build-sanitize/fuzz-$seed.log" 2>&1; then
        failed+=("$seed")
        echo "failing seed $seed (log: build-sanitize/fuzz-$seed.log)"
    else
        rm -f "build-sanitize/fuzz-$seed.log"
    fi
done
echo "$runs seeds of $count inputs, ${#failed[@]} failing${failed:+: ${failed[*]}}"
[ "${#failed[@]}" -eq 0 ]
