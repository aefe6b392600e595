#!/usr/bin/env bash
# The wizard's fields page on a SQLite table of 1,000 columns (or the count given), offscreen:
# the time of each step and the peak memory of the whole program.
#   bash bench/wizard_fields.sh [columns]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build}"
columns="${1:-1000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/wide.db" "$columns" <<'PY'
import sqlite3, sys
n = int(sys.argv[2])
types = ['integer', 'varchar(40)', 'date', 'real', 'text']
c = sqlite3.connect(sys.argv[1])
c.execute('create table wide (%s)' % ', '.join('c%d %s' % (i, types[i % 5]) for i in range(n)))
c.commit()
PY
printf '[ODBC]\nDRIVER=SQLite3\nDatabase=%s\n' "$work/wide.db" > "$work/wide.dsn"
echo "fields page, $columns columns:"
/usr/bin/time -f "  %e s wall in all, %M KB peak" "$build/bench/wizard_fields" "$work/wide.dsn" wide
