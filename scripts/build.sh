#!/usr/bin/env bash
# Configures and builds into ./build (Release with debug info, unity units, Ninja, ccache when
# present). TARNWICK_CMAKE_ARGS adds configure options (CI: -DCMAKE_BUILD_TYPE=Release, no
# debug info; -DTARNWICK_UNITY_BUILD=OFF for one-file-at-a-time rebuilds).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck disable=SC2086
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_UNITY_BUILD=ON \
    ${TARNWICK_CMAKE_ARGS:-} >/dev/null
cmake --build build --parallel "$(nproc)"
