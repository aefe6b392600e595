#!/usr/bin/env bash
# Times the query builder's parser and writer on the test dialect: the PostgreSQL and MariaDB
# catalog scripts installed here parsed and written ROUNDS times (default 5), then long and deep
# inputs one by one; prints statements per second, way points per statement, each bounded
# input's time and the peak memory. Needs a built tree (scripts/build.sh).
# Usage: bash bench/qb_parser.sh [rounds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec "$root/build/bench/qb_parser" "${1:-5}"
