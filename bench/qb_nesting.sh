#!/usr/bin/env bash
# Times the query builder's model on one construct repeated n times (default: 800 derived
# tables nested in each other, SQL-92): SetSQL, GetSQL and the model's free; prints the times,
# the syntax-tree nodes made and the peak memory; with "window", in the query builder's
# window offscreen: how long an event posted meanwhile waited. Needs a built tree
# (scripts/build.sh).
# Usage: bash bench/qb_nesting.sh [construct [n [dialect [window]]]]   ("list" lists them)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec "$root/build/bench/qb_nesting" "${1:-derived}" "${2:-800}" "${3:-sql92}" ${4:+"$4"}
