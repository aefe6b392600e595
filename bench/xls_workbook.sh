#!/usr/bin/env bash
# Times the XLS workbook library on its own: a workbook of ROWS rows (default 65,000) of six
# columns built in the model and written, the same rows through a sheet's cell spool, and the
# file read back; prints each step's median of RUNS runs (default 5) with cells per second and
# the peak memory. Needs a built tree (scripts/build.sh).
# Usage: bash bench/xls_workbook.sh [rows] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec "$root/build/bench/xls_workbook" "${1:-65000}" "${2:-5}"
