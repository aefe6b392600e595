#!/usr/bin/env bash
# The export wizard beside the console program: one SQLite table of 1,000,000 rows (or the
# count given) exported to CSV by tarnwick_capp and by the wizard on the offscreen platform,
# each run timed (wall clock and peak memory) and the two files compared.
#   bash bench/wizard_csv.sh [rows]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build}"
rows="${1:-1000000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/bench.db" "$rows" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute('create table big (id integer, name text, amount real, born text)')
c.executemany('insert into big values (?, ?, ?, ?)',
              ((i, 'customer %d' % i, i * 1.25, '2024-01-%02d' % (i % 28 + 1))
               for i in range(int(sys.argv[2]))))
c.commit()
PY
printf '[ODBC]\nDRIVER=SQLite3\nDatabase=%s\nStepAPI=1\n' "$work/bench.db" > "$work/bench.dsn"
project() {
    cat > "$work/$1.xml" <<XML
<?xml version="1.0"?>
<Root><DatabaseConnection><ConnectionType>ODBCFileDSN</ConnectionType>
<DBName>$work/bench.dsn</DBName></DatabaseConnection>
<ExportTables><item0><ObjType>eotTable</ObjType><TableName>big</TableName>
<FileName>big.csv</FileName><DropExistingFile>True</DropExistingFile></item0></ExportTables>
<ExportType>CSV</ExportType><ExportDir>$work/$1</ExportDir></Root>
XML
    mkdir -p "$work/$1"
}
project capp
project wizard
echo "tarnwick_capp:"
/usr/bin/time -f "  %e s wall, %M KB peak" "$build/runners/tarnwick_capp" "$work/capp.xml" \
    > /dev/null
echo "tarnwick (wizard, offscreen):"
/usr/bin/time -f "  %e s wall, %M KB peak" "$build/bench/wizard_csv" "$work/wizard.xml"
cmp "$work/capp/big.csv" "$work/wizard/big.csv" && echo "the two files are the same"
