#!/usr/bin/env bash
# Times the console program exporting an SQLite table of N mixed-type rows (default 1,000,000)
# to CSV and to an Access file, beside the sqlite3 shell writing the same query as CSV, and
# prints rows per second and peak memory of each. Needs a built tree (scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rows="${1:-1000000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sqlite3 "$work/bench.db" <<SQL
CREATE TABLE facts (id INTEGER PRIMARY KEY, code VARCHAR(20), amount DECIMAL(18,4),
                    ratio DOUBLE, born DATE, seen TIMESTAMP, note TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO facts SELECT i, 'C' || (i % 9973), (i * 7919 % 1000000) / 10000.0, i / 3.0,
       date('2000-01-01', '+' || (i % 9000) || ' days'),
       datetime('2020-01-01 00:00:00', '+' || i || ' seconds'),
       'note "' || i || '", with comma' FROM n;
SQL
cat > "$work/bench.dsn" <<DSN
[ODBC]
DRIVER=SQLite3
Database=$work/bench.db
DSN
# The source connection and the exported table, shared by both projects.
project_head="$(cat <<XML
<?xml version="1.0" standalone ="yes"?>
<Root>
  <DatabaseConnection>
    <ConnectionType>ODBCFileDSN</ConnectionType>
    <DBName>$work/bench.dsn</DBName>
  </DatabaseConnection>
  <ExportTables>
    <item0>
      <ObjType>eotTable</ObjType>
      <TableName>facts</TableName>
XML
)"
{ echo "$project_head"; cat; } > "$work/bench.xml" <<XML
      <FileName>facts.csv</FileName>
      <DropExistingFile>True</DropExistingFile>
    </item0>
  </ExportTables>
  <ExportOptions>
    <DataFormats>
      <DecimalSeparator>46</DecimalSeparator>
      <DateFormat>yyyy-mm-dd</DateFormat>
      <DateTimeFormat>yyyy-mm-dd hh:nn:ss</DateTimeFormat>
      <NullValue></NullValue>
    </DataFormats>
    <TextProp>
      <WriteCaptions>True</WriteCaptions>
      <QuoteText>True</QuoteText>
      <QuoteChar>34</QuoteChar>
    </TextProp>
    <ColumnDelimiter>,</ColumnDelimiter>
  </ExportOptions>
  <ExportType>CSV</ExportType>
  <ExportDir>$work/out</ExportDir>
</Root>
XML
mkdir -p "$work/out"
{ echo "$project_head"; cat; } > "$work/bench-mdb.xml" <<XML
      <DestTableName>facts</DestTableName>
    </item0>
  </ExportTables>
  <ExportType>MS Access</ExportType>
  <ExportFile>$work/out/facts.mdb</ExportFile>
  <DeleteExistingExportFiles>True</DeleteExistingExportFiles>
</Root>
XML
/usr/bin/python3 - "$root/build/runners/tarnwick_capp" "$work" "$rows" <<'PY'
import os, subprocess, sys, time
capp, work, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])

def measure(label, cmd, stdout):
    start = time.monotonic()
    child = subprocess.Popen(cmd, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)   # this child's own peak, not the largest so far
    child.returncode = os.waitstatus_to_exitcode(status)
    secs = time.monotonic() - start
    if child.returncode != 0:
        sys.exit(f"{label} failed with exit code {child.returncode}")
    print(f"{label:14s} {secs:8.2f} s  {rows / secs:12,.0f} rows/s  peak {usage.ru_maxrss / 1024:8.1f} MiB")

with open(os.path.join(work, "sqlite.csv"), "w") as out:
    measure("sqlite3 -csv", ["sqlite3", "-csv", "-header", os.path.join(work, "bench.db"),
                              "select * from facts"], out)
measure("tarnwick_capp", [capp, os.path.join(work, "bench.xml")], subprocess.DEVNULL)
measure("capp to .mdb", [capp, os.path.join(work, "bench-mdb.xml")], subprocess.DEVNULL)
PY
