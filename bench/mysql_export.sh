#!/usr/bin/env bash
# Times the console program exporting a MariaDB table of N mixed-type rows (default 1,000,000)
# to CSV, beside the mariadb client writing the same table (--batch --quick), for 100,000 rows
# and for N rows, and prints rows per second and peak memory of each (ours should stay flat).
# Starts a throwaway MariaDB server on 127.0.0.1. Needs a built tree (scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rows="${1:-1000000}"
work="$(mktemp -d)"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
user_opt=()
[ "$(id -u)" -eq 0 ] && user_opt=(--user=root)
mariadb-install-db --no-defaults --datadir="$work/data" --auth-root-authentication-method=normal \
    --skip-test-db "${user_opt[@]}" >/dev/null
port="$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
mariadbd --no-defaults --datadir="$work/data" --socket="$work/sock" --port="$port" \
    --bind-address=127.0.0.1 --skip-log-bin --innodb-buffer-pool-size=256M \
    --innodb-flush-log-at-trx-commit=0 --character-set-server=utf8mb4 "${user_opt[@]}" \
    >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 300); do
    mariadb --no-defaults -uroot --socket="$work/sock" -e "SELECT 1" >/dev/null 2>&1 && break
    sleep 0.1
done
cat > "$work/client.cnf" <<CNF
[client]
user=bench
password=bench
CNF
mariadb --no-defaults -uroot --socket="$work/sock" <<SQL
CREATE DATABASE bench CHARACTER SET utf8mb4;
CREATE USER 'bench'@'%' IDENTIFIED BY 'bench';
GRANT ALL ON bench.* TO 'bench'@'%';
USE bench;
CREATE TABLE facts (id INT PRIMARY KEY, code VARCHAR(20), amount DECIMAL(18,4), ratio DOUBLE,
                    born DATE, seen DATETIME, note TEXT);
INSERT INTO facts SELECT seq, CONCAT('C', seq % 9973), (seq * 7919 % 1000000) / 10000.0,
       seq / 3.0, '2000-01-01' + INTERVAL (seq % 9000) DAY,
       '2020-01-01 00:00:00' + INTERVAL seq SECOND, CONCAT('note "', seq, '", with comma')
  FROM seq_1_to_$rows;
CREATE VIEW facts_100k AS SELECT * FROM facts WHERE id <= 100000;
SQL
project() {   # $1 table or view, $2 type
    cat <<XML
<?xml version="1.0" standalone ="yes"?>
<Root>
  <DatabaseConnection>
    <ConnectionType>MySQL</ConnectionType>
    <Host>127.0.0.1</Host>
    <Port>$port</Port>
    <DBName>bench</DBName>
    <Login>bench</Login>
    <Password>bench</Password>
  </DatabaseConnection>
  <ExportTables>
    <item0>
      <ObjType>$2</ObjType>
      <TableName>$1</TableName>
      <FileName>$1.csv</FileName>
      <DropExistingFile>True</DropExistingFile>
    </item0>
  </ExportTables>
  <ExportOptions>
    <DataFormats>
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
}
mkdir -p "$work/out"
project facts_100k eotView > "$work/small.xml"
project facts eotTable > "$work/all.xml"
/usr/bin/python3 - "$root/build/runners/tarnwick_capp" "$work" "$rows" "$port" <<'PY'
import os, subprocess, sys, time
capp, work, rows, port = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]

def measure(label, n, cmd):
    start = time.monotonic()
    with open(os.path.join(work, "client.out"), "w") as out:
        child = subprocess.Popen(cmd, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)   # this child's own peak
    secs = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{label} failed")
    print(f"{label:26s} {secs:8.2f} s  {n / secs:12,.0f} rows/s  peak {usage.ru_maxrss / 1024:8.1f} MiB")

client = ["mariadb", f"--defaults-extra-file={work}/client.cnf", "--batch", "--quick",
          "--host=127.0.0.1", f"--port={port}", "bench", "-e"]
small = min(100000, rows)
measure(f"mariadb --batch --quick {small}", small, client + ["SELECT * FROM facts_100k"])
measure(f"tarnwick_capp {small}", small, [capp, os.path.join(work, "small.xml")])
measure(f"mariadb --batch --quick {rows}", rows, client + ["SELECT * FROM facts"])
measure(f"tarnwick_capp {rows}", rows, [capp, os.path.join(work, "all.xml")])
PY
