#!/bin/bash
# Builds test programs with ThreadSanitizer into build-tsan/ and runs them, one report file per
# process under build-tsan/tsan-logs/<program>/. A developer tool: never part of CI.
#   scripts/sanitizers/run-tsan.sh [test_program...]   (none: every test program)
# Reports to judge by hand: Qt's own locks (futex-based QMutex) are invisible to the sanitizer;
# tsan.supp holds the ones judged to be such. Set TSAN_EXTRA for more options.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
out=$src/build-tsan
flags="-fsanitize=thread -fno-omit-frame-pointer"
if [ ! -f "$out/build.ninja" ]; then
    cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTARNWICK_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
fi
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
    mapfile -t programs < <(ctest --test-dir "$out" -N | sed -n 's/^ *Test *#[0-9]*: //p')
fi
nice -n 5 ninja -C "$out" -j"${JOBS:-3}" "${programs[@]}"
cc -shared -fPIC -O2 "$src/scripts/sanitizers/tsan-spawn-shim.c" -o "$out/tsan-spawn-shim.so" -ldl
logs=$out/tsan-logs
rm -rf "$logs"
for p in "${programs[@]}"; do
    exe=$(find "$out/tests" -name "$p" -type f -executable | head -1)
    mkdir -p "$logs/$p"
    # exitcode=0: a report must not turn into a failure of a test that runs a built program.
    # die_after_fork=0: the file-lock tests fork a holder process.
    # ignore_noninstrumented_modules=1: Qt, glibc and the drivers are built without the
    # sanitizer; their own memory accesses are theirs to answer for.
    rc=0
    CI=true QT_QPA_PLATFORM=offscreen TARNWICK_SOURCE_DIR="$src" TARNWICK_BINARY_DIR="$out" \
        LD_PRELOAD="$out/tsan-spawn-shim.so" \
        TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 history_size=4 exitcode=0 \
die_after_fork=0 ignore_noninstrumented_modules=1 suppressions=$src/scripts/sanitizers/tsan.supp log_path=$logs/$p/report \
${TSAN_EXTRA:-}" \
        "$exe" > "$logs/$p.log" 2>&1 || rc=$?
    reports=$(cat "$logs/$p"/report.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
    echo "$p: exit $rc, $reports report(s)"
done
