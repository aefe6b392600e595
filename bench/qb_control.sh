#!/usr/bin/env bash
# Times the query builder's window offscreen: 50 table windows with 60 links created and
# painted, a 300-row grid edited cell by cell (EDITS edits of each kind, default 50), a
# 10-member union bar rebuilt; prints the times and the peak memory. Needs a built tree
# (scripts/build.sh).
# Usage: bash bench/qb_control.sh [edits]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" exec "$root/build/bench/qb_control" "${1:-50}"
