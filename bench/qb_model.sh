#!/usr/bin/env bash
# Times the query builder's model on three texts of about 2,000 lines (a 30-table join, a
# 100-member union, a GROUP BY report with 300 aggregates): SetSQL and GetSQL of each, then
# EDITS single edits of each kind (default 20) to the change report plus GetSQL; prints the
# times and the peak memory. Needs a built tree (scripts/build.sh).
# Usage: bash bench/qb_model.sh [edits [text]]   (text 1, 2 or 3: that text only)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec "$root/build/bench/qb_model" "${1:-20}" "${2:-0}"
