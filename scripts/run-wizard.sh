#!/usr/bin/env bash
# Installs, builds and starts the export wizard tarnwick on the bundled demo database (SQLite
# over ODBC), with the demo project loaded: choose "Start export process immediately" in the
# first dialog to run it, or walk through the pages. The database, the file data source and
# the project are copied to build/demo-wizard/; the CSV files go to build/demo-wizard/out/.
# Needs a display (a desktop session, or xvfb-run). Extra arguments go to tarnwick.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
work="$root/build/demo-wizard"
mkdir -p "$work"
rm -f "$work/demo.db"
sqlite3 "$work/demo.db" < "$root/demo/demo.sql"
cp "$root/demo/demo.dsn" "$root/demo/demo-project.xml" "$work/"
cd "$work"
exec "$root/build/wizard/tarnwick" demo-project.xml "$@"
