#!/usr/bin/env bash
# Times the query builder's parser and writer for one dialect over a 2,000-line script cut from
# the PostgreSQL and MariaDB catalog scripts installed here: statements per second on one thread
# and on several at once, way points per statement, most live paths, the slowest statement
# (whole or cut at any token as while typing), long and deep inputs, peak memory. Needs a
# built tree (scripts/build.sh).
# Usage: bash bench/qb_parser.sh [dialect] [rounds] [threads] [lines]   (default: test 3 2 2000)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec "$root/build/bench/qb_parser" "${1:-test}" "${2:-3}" "${3:-2}" "${4:-2000}"
