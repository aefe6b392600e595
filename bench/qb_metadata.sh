#!/usr/bin/env bash
# Loads an SQLite database of TABLES tables (default 5000) of 20 columns into the query
# builder's metadata container with all fields, then runs a million name lookups; prints the
# rates and the peak memory. Needs a built tree (scripts/build.sh).
# Usage: bash bench/qb_metadata.sh [tables]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec "$root/build/bench/qb_metadata" "${1:-5000}"
