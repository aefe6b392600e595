#!/usr/bin/env bash
# Runs the workbook reader's fuzz tests longer, in a build with AddressSanitizer and UBSan
# (./build-asan). The default test run feeds a few thousand inputs; this feeds ITERATIONS
# (default 100000) to each fuzz test.
# Usage: bash scripts/fuzz-xls.sh [iterations]
set -euo pipefail
cd "$(dirname "$0")/.."
iterations=${1:-100000}
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_UNITY_BUILD=ON \
    "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build build-asan --parallel "$(nproc)" --target test_writers_xls_cfb test_writers_xls
export TARNWICK_FUZZ_ITERATIONS=$iterations QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
build-asan/tests/writers/xls/cfb/test_writers_xls_cfb --gtest_filter='*NeverCrash*'
build-asan/tests/writers/xls/test_writers_xls --gtest_filter='*NeverCrash*'
