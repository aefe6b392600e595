#!/usr/bin/env bash
# Installs, builds and exports the bundled demo database (SQLite over ODBC) to CSV with the
# console program. The database, the file data source, the project and the CSV files end up in
# build/demo/ (CSV files in build/demo/out/). Extra arguments go to the console program, e.g.
# query parameters: bash scripts/run-demo.sh -since=2024-06-01
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
work="$root/build/demo"
rm -rf "$work"
mkdir -p "$work"
sqlite3 "$work/demo.db" < "$root/demo/demo.sql"
cp "$root/demo/demo.dsn" "$root/demo/demo-project.xml" "$work/"
cd "$work"
set +e
"$root/build/runners/tarnwick_capp" demo-project.xml "$@" -log=demo.log
code=$?
set -e
echo
echo "Result code $code. Files written to $work/out:"
ls -l "$work/out"
exit $code
