#!/usr/bin/env bash
# The objects page over a SQLite source with 5,000 tables (or the count given): filling the
# lists, choosing all, storing the choice and filling again, timed, with the peak memory.
#   bash bench/wizard_objects.sh [tables]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build}"
tables="${1:-5000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/many.db" "$tables" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
for i in range(int(sys.argv[2])):
    c.execute('create table t%05d (id integer primary key, name text, amount real)' % i)
c.commit()
PY
printf '[ODBC]\nDRIVER=SQLite3\nDatabase=%s\n' "$work/many.db" > "$work/many.dsn"
/usr/bin/time -f 'peak memory: %M KiB, wall %e s' "$build/bench/wizard_objects" "$work/many.dsn"
