#!/usr/bin/env bash
# Fuzzes one dialect's query builder parser and the writers for a given time (default 10
# minutes) with random seeds, in a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (./build-sanitize, unity batches, at most three compile jobs), and prints every seed that
# fails. The dialect is "test" (the tests' own dialect, in the core's test program) or a
# dialect folder of querybuilder/dialects ("sql92", ...), whose test program holds its fuzz
# test. A failing seed is replayed with
#   QB_FUZZ_SEED=<seed> QB_FUZZ_COUNT=<count> <program> --gtest_filter='*Fuzz*'
# Usage: bash scripts/fuzz-parser.sh [dialect] [seconds] [inputs per seed]
set -euo pipefail
cd "$(dirname "$0")/.."
dialect="${1:-test}"
seconds="${2:-600}"
count="${3:-20000}"
if [ "$dialect" = test ]; then
    target=test_querybuilder_core
    program=build-sanitize/tests/querybuilder/core/$target
else
    target=test_querybuilder_dialects_$dialect
    program=build-sanitize/tests/querybuilder/dialects/$dialect/$target
fi
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNWICK_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-sanitize --target "$target" --parallel 3
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
end=$((SECONDS + seconds))
runs=0
failed=()
while [ "$SECONDS" -lt "$end" ]; do
    seed=$(( (RANDOM << 15 | RANDOM) ))
    runs=$((runs + 1))
    if ! QB_FUZZ_SEED="$seed" QB_FUZZ_COUNT="$count" "$program" --gtest_filter='*Fuzz*' \
            >"build-sanitize/fuzz-$dialect-$seed.log" 2>&1; then
        failed+=("$seed")
        echo "failing seed $seed (log: build-sanitize/fuzz-$dialect-$seed.log)"
    else
        rm -f "build-sanitize/fuzz-$dialect-$seed.log"
    fi
done
echo "$runs seeds of $count inputs, ${#failed[@]} failing${failed:+: ${failed[*]}}"
[ "${#failed[@]}" -eq 0 ]
