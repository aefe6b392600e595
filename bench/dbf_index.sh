#!/usr/bin/env bash
# Times CDX and NTX index builds of the DBF engine over a table of RECORDS records (default
# 1,000,000) and prints each build's time, keys per second and peak memory (bounded by the
# sort arena), then the time of a walk through each tag both ways. Needs a built tree
# (scripts/build.sh).
# Usage: bash bench/dbf_index.sh [records]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec "$root/build/bench/dbf_index" "${1:-1000000}"
