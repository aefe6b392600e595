#!/usr/bin/python3
"""CSV export benchmark, per source.

For each source (an SQLite file through the SQLite3 ODBC driver, and PostgreSQL and MariaDB
servers started here on loopback as the tests start theirs, through their ODBC drivers) a table
of N mixed rows is made (integers, a decimal, a real, a date, a date-time, short text and a TEXT
column whose every 500th value is 5,000 characters long), then exported to CSV by:
  - tarnwick_capp, the console program, with a CSV project;
  - bench/odbc_yardstick, our raw ODBC program (row arrays, no layers), writing the same CSV;
  - the server's own client: sqlite3 -csv, psql \\copy ... to stdout csv, mariadb --batch --quick;
  - for SQLite also tarnwick_capp into an ODS spreadsheet, DOCX and ODT documents (of at most
    100,000 rows), an Access file, an XLSX workbook, XLS workbooks (split
    every 65,000 rows, the most a sheet holds being 65,536), fixed-width text, XML with its
    schema, HTML, RTF and Word, a FoxPro DBF table, and the long notes (every 500th row) as
    BLOB files.
Each is run --runs times (median shown) and its time and peak memory printed, with the ratios
tarnwick_capp/yardstick and tarnwick_capp/client; the console program's CSV is compared with the
yardstick's byte for byte. Where a format has a peer, the two run in turn (ours, peer, ours,
peer, ...) and the medians and the median of the pairs' ratios are printed, wall and processor
time: XLSX beside bench/xlsx_peer (libxlsxwriter in constant-memory mode, the table read with the
sqlite3 C API), HTML beside sqlite3 -html, XLS beside python xlwt (at most 100,000 rows), the
text-family formats and DBF beside our own CSV road on the same rows, the office documents per
cell beside our XLSX road, and on MariaDB the MySQL kind (libmariadb) beside mariadb --batch
--quick.

--parallel also exports 8 tables of N/4 rows with ThreadCount 8 beside ThreadCount 1 and prints
the speed-up. --memory prints the console program's peak memory for 100,000, 1,000,000 and
10,000,000 rows of the SQLite source (CSV and DBF), and for XLS at 200,000 and 1,000,000 rows
(split files: the peak should not grow with the rows).

Needs a built tree (scripts/build.sh). Speed targets are read off this output, never asserted.
"""

import argparse
import atexit
import os
import pwd
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from xml.sax.saxutils import escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CAPP = os.path.join(ROOT, "build", "runners", "tarnwick_capp")
YARDSTICK = os.path.join(ROOT, "build", "bench", "odbc_yardstick")
XLSX_PEER = os.path.join(ROOT, "build", "bench", "xlsx_peer")
XLS_PEER = os.path.join(ROOT, "bench", "xls_peer.py")
PASSWORD = "bench"
LONG_EVERY = 500
LONG_CHARS = 5000


def find_driver(name):
    for d in ["/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc",
              "/usr/lib64", "/usr/local/lib"]:
        path = os.path.join(d, name)
        if os.path.exists(path):
            return path
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, **kw)


def measure(cmd, out_path=None, env=None, messages=None):
    """Seconds and peak memory (MiB) of one run of cmd (see measure_cpu)."""
    secs, peak, _ = measure_cpu(cmd, out_path, env, messages)
    return secs, peak


def measure_cpu(cmd, out_path=None, env=None, messages=None):
    """Seconds, peak memory (MiB) and processor seconds of one run of cmd. The run's standard
    error goes into the list messages when one is given."""
    # The peak comes from /usr/bin/time: a child forked from this process counts this
    # process's size as its own peak (the kernel keeps the high mark across exec), which
    # would hide a program smaller than the benchmark.
    out = open(out_path, "wb") if out_path else tempfile.TemporaryFile()
    with tempfile.TemporaryFile() as err, tempfile.NamedTemporaryFile() as peak:
        start = time.monotonic()
        child = subprocess.Popen(["/usr/bin/time", "-q", "-f", "%M %U %S", "-o", peak.name]
                                 + cmd, stdout=out, stderr=err, env=env)
        _, status, _ = os.wait4(child.pid, 0)
        secs = time.monotonic() - start
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            text = b""
            for f in ([] if out_path else [out]) + [err]:
                f.seek(0)
                text += f.read()[-4000:]
            sys.exit(f"{cmd[0]} failed with exit code {code}:\n{text.decode(errors='replace')}")
        if messages is not None:
            err.seek(0)
            messages.extend(err.read().decode(errors="replace").splitlines())
        kib, user, system = open(peak.name).read().split()[-3:]
    out.close()
    return secs, int(kib) / 1024, float(user) + float(system)


class Work:
    """The temporary folder, the ODBC ini files and the servers of one benchmark run."""

    def __init__(self, keep):
        self.dir = tempfile.mkdtemp(prefix="tw-bench-")
        os.chmod(self.dir, 0o755)
        self.keep = keep
        self.servers = []
        atexit.register(self.close)
        inst = "[ODBC]\nTrace=No\n\n"
        for name, lib, extra in [("SQLite3", "libsqlite3odbc.so", ""),
                                 ("MariaDB", "libmaodbc.so", ""),
                                 ("PostgreSQL", "psqlodbcw.so", "Debug=0\nCommLog=0\n")]:
            path = find_driver(lib)
            if path:
                inst += f"[{name}]\nDriver={path}\n{extra}\n"
        self.write("odbcinst.ini", inst)
        self.write("odbc.ini", "")
        self.env = dict(os.environ, ODBCSYSINI=self.dir, ODBCINSTINI="odbcinst.ini",
                        ODBCINI=os.path.join(self.dir, "odbc.ini"))

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)

    def add_dsn(self, name, driver, attributes):
        with open(self.path("odbc.ini"), "a") as f:
            f.write(f"[{name}]\nDriver={driver}\n" + "".join(f"{k}={v}\n" for k, v in attributes)
                    + "\n")

    def close(self):
        for proc, sig in self.servers:
            if proc.poll() is None:
                proc.send_signal(sig)
                try:
                    proc.wait(30)
                except subprocess.TimeoutExpired:
                    proc.kill()
        self.servers = []
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)


def as_user(user):
    return ["/usr/bin/setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", "--"] \
        if os.geteuid() == 0 else []


# ---- sources ----

class Source:
    name = ""
    client_label = ""
    yardstick_flags = []
    schema = ""   # how a project names the source's tables: "public." on PostgreSQL

    def available(self):
        return None   # or the reason it is not

    def start(self, work):
        pass

    def make_tables(self, tables, rows):
        raise NotImplementedError

    def odbc(self):
        """(dsn, connection string for the yardstick with the console program's options)."""
        raise NotImplementedError

    def client(self, table):
        raise NotImplementedError


def facts_select(table):
    return f"select * from {table} order by id"


class SqliteSource(Source):
    name = "SQLite"
    client_label = "sqlite3 -csv"

    def available(self):
        if not find_driver("libsqlite3odbc.so") or not shutil.which("sqlite3"):
            return "the SQLite3 ODBC driver or the sqlite3 shell is not installed"
        return None

    def start(self, work):
        self.work = work
        self.db = work.path("bench.db")
        work.add_dsn("bench_sqlite", "SQLite3", [("Database", self.db)])

    def make_tables(self, tables, rows):
        if os.path.exists(self.db):
            os.remove(self.db)
        sql = ""
        for t in tables:
            sql += f"""
CREATE TABLE {t} (id INTEGER PRIMARY KEY, code VARCHAR(20), amount DECIMAL(18,4),
                  ratio DOUBLE, born DATE, seen TIMESTAMP, note TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {rows})
INSERT INTO {t} SELECT i, 'C' || (i % 9973), (i * 7919 % 1000000) / 10000.0, i / 3.0,
       date('2000-01-01', '+' || (i % 9000) || ' days'),
       datetime('2020-01-01 00:00:00', '+' || i || ' seconds'),
       CASE WHEN i % {LONG_EVERY} = 0 THEN printf('%.{LONG_CHARS}c', 'L')
            ELSE 'note "' || i || '", with comma' END FROM n;
"""
        subprocess.run(["sqlite3", self.db], input=sql.encode(), check=True)

    def odbc(self):
        return "bench_sqlite", f"Driver=SQLite3;Database={self.db};StepAPI=1;"

    def client(self, table):
        return ["sqlite3", "-csv", "-header", self.db, facts_select(table)]


class PostgresSource(Source):
    name = "PostgreSQL"
    client_label = "psql \\copy"
    yardstick_flags = ["--setpos"]
    schema = "public."

    def bin(self):
        root = "/usr/lib/postgresql"
        if not os.path.isdir(root):
            return None
        for v in sorted(os.listdir(root), key=lambda x: -int(x) if x.isdigit() else 0):
            if os.path.exists(os.path.join(root, v, "bin", "postgres")):
                return os.path.join(root, v, "bin")
        return None

    def available(self):
        if not self.bin() or not find_driver("psqlodbcw.so"):
            return "PostgreSQL or its ODBC driver is not installed"
        if os.geteuid() == 0:
            try:
                pwd.getpwnam("postgres")
            except KeyError:
                return "no 'postgres' user to run the server as"
        return None

    def start(self, work):
        self.work = work
        self.sock = work.path("pg")
        os.mkdir(self.sock, 0o700)
        pwfile = work.path("pg", "pw")
        with open(pwfile, "w") as f:
            f.write(PASSWORD + "\n")
        if os.geteuid() == 0:
            run(["chown", "-R", "postgres:postgres", self.sock])
        data = os.path.join(self.sock, "data")
        run(as_user("postgres") + [os.path.join(self.bin(), "initdb"), "-D", data, "-U", "bench",
                                   f"--pwfile={pwfile}", "-E", "UTF8", "--no-locale",
                                   "--auth-local=trust", "--auth-host=scram-sha-256",
                                   "--no-sync"])
        self.port = free_port()
        proc = subprocess.Popen(as_user("postgres") + [
            os.path.join(self.bin(), "postgres"), "-D", data, "-h", "127.0.0.1",
            "-p", str(self.port), "-k", self.sock, "-F", "-c", "synchronous_commit=off"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        work.servers.append((proc, signal.SIGINT))
        for _ in range(600):
            if subprocess.run([os.path.join(self.bin(), "pg_isready"), "-q", "-h", "127.0.0.1",
                               "-p", str(self.port)]).returncode == 0:
                break
            time.sleep(0.1)
        else:
            sys.exit("PostgreSQL did not start")
        work.add_dsn("bench_pg", "PostgreSQL", [("Servername", "127.0.0.1"),
                                                 ("Port", self.port), ("Database", "postgres")])

    def psql(self):
        return [os.path.join(self.bin(), "psql"), "-q", "-h", self.sock, "-p", str(self.port),
                "-U", "bench", "-d", "postgres", "-v", "ON_ERROR_STOP=1"]

    def make_tables(self, tables, rows):
        sql = ""
        for t in tables:
            sql += f"""
DROP TABLE IF EXISTS {t};
CREATE TABLE {t} (id INTEGER PRIMARY KEY, code VARCHAR(20), amount DECIMAL(18,4),
                  ratio DOUBLE PRECISION, born DATE, seen TIMESTAMP, note TEXT);
INSERT INTO {t} SELECT i, 'C' || (i % 9973), (i::bigint * 7919 % 1000000) / 10000.0, i / 3.0,
       date '2000-01-01' + (i % 9000), timestamp '2020-01-01' + i * interval '1 second',
       CASE WHEN i % {LONG_EVERY} = 0 THEN repeat('L', {LONG_CHARS})
            ELSE 'note "' || i || '", with comma' END FROM generate_series(1, {rows}) i;
"""
        subprocess.run(self.psql(), input=sql.encode(), check=True, stdout=subprocess.DEVNULL)

    def odbc(self):
        return "bench_pg", (f"Driver=PostgreSQL;Servername=127.0.0.1;Port={self.port};"
                            f"Database=postgres;UID=bench;PWD={PASSWORD};UseDeclareFetch=1;"
                            "Fetch=10000;MaxVarcharSize=65535;MaxLongVarcharSize=65536;"
                            "BoolsAsChar=0;")

    def client(self, table):
        return self.psql() + ["-c", f"\\copy ({facts_select(table)}) to stdout csv header"]


class MariaDbSource(Source):
    name = "MariaDB"
    client_label = "mariadb --batch"

    def programs(self):
        server = shutil.which("mariadbd", path="/usr/sbin:/usr/bin") or \
            shutil.which("mysqld", path="/usr/sbin:/usr/bin")
        return server, shutil.which("mariadb-install-db"), shutil.which("mariadb")

    def available(self):
        if None in self.programs() or not find_driver("libmaodbc.so"):
            return "MariaDB or its ODBC driver is not installed"
        return None

    def start(self, work):
        self.work = work
        server, install, client = self.programs()
        data = work.path("mariadb")
        self.sock = work.path("mariadb.sock")
        user = ["--user=root"] if os.geteuid() == 0 else []
        run([install, "--no-defaults", f"--datadir={data}", "--auth-root-authentication-method=normal",
             "--skip-test-db", "--skip-name-resolve"] + user)
        self.port = free_port()
        proc = subprocess.Popen([server, "--no-defaults", f"--datadir={data}",
                                 f"--socket={self.sock}", f"--port={self.port}",
                                 "--bind-address=127.0.0.1", "--skip-name-resolve", "--skip-log-bin",
                                 "--innodb-buffer-pool-size=256M",
                                 "--innodb-flush-log-at-trx-commit=0", f"--tmpdir={work.dir}",
                                 f"--pid-file={work.path('mariadb.pid')}",
                                 "--character-set-server=utf8mb4",
                                 "--collation-server=utf8mb4_unicode_ci"] + user,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        work.servers.append((proc, signal.SIGTERM))
        self.client_cmd = [client, "--no-defaults", "-uroot", f"--socket={self.sock}"]
        for _ in range(600):
            if subprocess.run(self.client_cmd + ["-e", "SELECT 1"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.1)
        else:
            sys.exit("MariaDB did not start")
        subprocess.run(self.client_cmd + ["-e", "CREATE DATABASE bench CHARACTER SET utf8mb4; "
                                          f"CREATE USER 'bench'@'%' IDENTIFIED BY '{PASSWORD}'; "
                                          "GRANT ALL ON bench.* TO 'bench'@'%';"], check=True)
        work.add_dsn("bench_maria", "MariaDB", [("Server", "127.0.0.1"), ("Port", self.port),
                                                 ("Database", "bench")])

    def make_tables(self, tables, rows):
        sql = f"SET SESSION max_recursive_iterations = {rows + 10};\n"
        for t in tables:
            sql += f"""
DROP TABLE IF EXISTS {t};
CREATE TABLE {t} (id INTEGER PRIMARY KEY, code VARCHAR(20), amount DECIMAL(18,4), ratio DOUBLE,
                  born DATE, seen DATETIME, note TEXT) CHARACTER SET utf8mb4;
INSERT INTO {t} WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {rows})
SELECT i, CONCAT('C', i % 9973), (i * 7919 % 1000000) / 10000.0, i / 3.0,
       DATE_ADD('2000-01-01', INTERVAL (i % 9000) DAY),
       DATE_ADD('2020-01-01 00:00:00', INTERVAL i SECOND),
       CASE WHEN i % {LONG_EVERY} = 0 THEN REPEAT('L', {LONG_CHARS})
            ELSE CONCAT('note "', i, '", with comma') END FROM n;
"""
        subprocess.run(self.client_cmd + ["bench"], input=sql.encode(), check=True)

    def odbc(self):
        return "bench_maria", (f"Driver=MariaDB;Server=127.0.0.1;Port={self.port};Database=bench;"
                               f"UID=bench;PWD={PASSWORD};CHARSET=utf8mb4;")

    def client(self, table):
        return self.client_cmd + ["--batch", "--quick", "bench", "-e", facts_select(table)]


# ---- projects ----

def project(work, source, tables, threads, out_dir, connection=None, label=""):
    """A CSV project of tables; connection: the project's connection elements, by default the
    source's ODBC data source."""
    dsn, _ = source.odbc()
    login = "" if isinstance(source, SqliteSource) else \
        f"<Login>bench</Login><Password>{PASSWORD}</Password>"
    if connection is None:
        connection = f"""<ConnectionType>ODBC</ConnectionType>
    <DBName>{dsn}</DBName>{login}"""
    items = ""
    for i, t in enumerate(tables):
        items += f"""
    <item{i}>
      <ObjType>eotTable</ObjType>
      <TableName>{source.schema}{t}</TableName>
      <FileName>{t}{label}.csv</FileName>
      <DropExistingFile>True</DropExistingFile>
      <OrderSql>id</OrderSql>
    </item{i}>"""
    multi = "True" if threads > 1 else "False"
    path = work.path(f"{source.name}-{len(tables)}-{threads}{label}.xml")
    work.write(os.path.basename(path), f"""<?xml version="1.0" standalone="yes"?>
<Root>
  <DatabaseConnection>
    {connection}
  </DatabaseConnection>
  <ExportTables>{items}
  </ExportTables>
  <PerformanceOptions>
    <UseMultipleThreads>{multi}</UseMultipleThreads>
    <ThreadCount>{threads}</ThreadCount>
  </PerformanceOptions>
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
  <ExportDir>{out_dir}</ExportDir>
</Root>
""")
    return path


def table_project(work, source, label, export_type, item, rest):
    """A project exporting the facts table alone: item holds the object's own elements, rest
    the project's elements after the export type."""
    dsn, _ = source.odbc()
    path = work.path(f"{source.name}-{label}.xml")
    work.write(os.path.basename(path), f"""<?xml version="1.0" standalone="yes"?>
<Root>
  <DatabaseConnection>
    <ConnectionType>ODBC</ConnectionType>
    <DBName>{dsn}</DBName>
  </DatabaseConnection>
  <ExportTables>
    <item0>
      <ObjType>eotTable</ObjType>
      <TableName>{source.schema}facts</TableName>{item}
    </item0>
  </ExportTables>
  <ExportType>{export_type}</ExportType>{rest}
</Root>
""")
    return path


def access_project(work, source, out_dir):
    """The same table into an Access file (the Access writer's line beside CSV)."""
    return table_project(work, source, "mdb", "MS Access", """
      <DestTableName>facts</DestTableName>""", f"""
  <ExportFile>{out_dir}/facts.mdb</ExportFile>
  <DeleteExistingExportFiles>True</DeleteExistingExportFiles>""")


def xlsx_project(work, source, out_dir):
    """The same table into an XLSX workbook (the XLSX writer's line beside CSV)."""
    return table_project(work, source, "xlsx", "MS Excel 2007", """
      <FileName>facts.xlsx</FileName>
      <DropExistingFile>True</DropExistingFile>""", f"""
  <ExportDir>{out_dir}</ExportDir>""")


def xls_project(work, source, out_dir, file_name="facts.xls", filter_sql=""):
    """The same table (or the rows of a filter) into XLS workbooks of 65,000 rows each (the
    XLS writer's line); the sheet is named after the table."""
    where = f"\n      <FilterSql>{escape(filter_sql)}</FilterSql>" if filter_sql else ""
    return table_project(work, source, file_name, "MS Excel", f"""
      <FileName>{file_name}</FileName>{where}
      <DestTableName>facts</DestTableName>
      <DropExistingFile>True</DropExistingFile>
      <UseMultipleFiles>True</UseMultipleFiles>
      <RecordsPerFile>65000</RecordsPerFile>""", f"""
  <ExportOptions>
    <CaptionProp>
      <WriteCaptions>True</WriteCaptions>
    </CaptionProp>
  </ExportOptions>
  <ExportDir>{out_dir}</ExportDir>""")


def dbf_project(work, source, out_dir):
    """The same table into a FoxPro table with its memo file (the DBF writer's line)."""
    return table_project(work, source, "dbf", "DBF", """
      <FileName>facts.dbf</FileName>
      <DropExistingFile>True</DropExistingFile>""", f"""
  <ExportOptions>
    <DBFVersion>fvxFoxPro</DBFVersion>
  </ExportOptions>
  <ExportDir>{out_dir}</ExportDir>""")


# Text-family formats: (label, ExportType, file name, options XML); the same table each time.
TEXT_FORMATS = [
    ("capp to .txt", "Text", "facts.txt",
     "<TextProp><WriteCaptions>True</WriteCaptions></TextProp>"),
    ("capp to .xml+xsd", "XML", "facts.xml", "<CenerateXsd>True</CenerateXsd>"),
    ("capp to .html", "HTML", "facts.html",
     "<CaptionProp><WriteCaptions>True</WriteCaptions></CaptionProp>"),
    ("capp to .rtf", "Rich Text Format (RTF)", "facts.rtf",
     "<CaptionProp><WriteCaptions>True</WriteCaptions></CaptionProp>"),
    ("capp to .doc", "MS Word", "facts.doc",
     "<CaptionProp><WriteCaptions>True</WriteCaptions></CaptionProp>"),
]


TEXT_OPTIONS = {t[1]: t[3] for t in TEXT_FORMATS}


# Office documents: (label, ExportType, file name, row limit); the text documents are measured
# at up to 100,000 rows (a document of a million table rows is no document anyone opens).
OFFICE_FORMATS = [
    ("capp to .ods", "OpenDocument Spreadsheet", "facts.ods", None),
    ("capp to .docx", "MS Word 2007", "facts.docx", 100_000),
    ("capp to .odt", "OpenDocument Text", "facts.odt", 100_000),
]


def bench_office_formats(work, source, rows, runs, out, indent=""):
    for label, export_type, file_name, limit in OFFICE_FORMATS:
        n = min(rows, limit) if limit else rows
        where = f"id <= {n}" if n < rows else ""
        t, m = median_run(runs, [CAPP, format_project(
            work, source, export_type, file_name,
            "<CaptionProp><WriteCaptions>True</WriteCaptions></CaptionProp>", out, where)],
            None, work.env)
        print(f"  {indent}{label:16s} {t:7.2f} s  {n / t:11,.0f} rows/s  peak {m:7.1f} MiB"
              f"  ({n:,} rows)")


def format_project(work, source, export_type, file_name, options, out_dir, filter_sql=""):
    """The table (or the rows of a filter) into one file of a format, in its own folder."""
    where = f"\n      <FilterSql>{escape(filter_sql)}</FilterSql>" if filter_sql else ""
    return table_project(work, source, file_name, export_type, f"""
      <FileName>{file_name}</FileName>
      <DropExistingFile>True</DropExistingFile>{where}""", f"""
  <ExportOptions>{options}</ExportOptions>
  <ExportDir>{out_dir}</ExportDir>
  <DeleteExistingExportFiles>True</DeleteExistingExportFiles>
  <BlobFileTemplate>{{row_index}}.txt</BlobFileTemplate>""")


def bench_blob_files(work, source, runs, out):
    blobs = os.path.join(out, "blobs")
    shutil.rmtree(blobs, ignore_errors=True)
    t, m = median_run(runs, [CAPP, format_project(
        work, source, "BLOB data to files", "blobs", "", blobs,
        f"id % {LONG_EVERY} = 0")], None, work.env)
    files = len(os.listdir(blobs))
    print(f"  {'capp BLOB files':16s} {t:7.2f} s  {files:11,d} files   peak {m:7.1f} MiB")


def median_run(runs, cmd, out_path, env, messages=None):
    """Median seconds and peak memory of runs runs."""
    return median_run_cpu(runs, cmd, out_path, env, messages)[:2]


def median_run_cpu(runs, cmd, out_path, env, messages=None):
    """Median seconds, peak memory and processor seconds of runs runs."""
    results = [measure_cpu(cmd, out_path, env, messages) for _ in range(runs)]
    return (statistics.median(r[0] for r in results), statistics.median(r[1] for r in results),
            statistics.median(r[2] for r in results))


def paired_runs(runs, cmd_a, cmd_b, env, out_a=None, out_b=None):
    """Runs a and b in turn runs times each; (a, b, wall ratio, cpu ratio): medians of each
    command's (seconds, peak MiB, processor seconds) and of the pairs' ratios a/b."""
    a, b = [], []
    for _ in range(runs):
        a.append(measure_cpu(cmd_a, out_a, env))
        b.append(measure_cpu(cmd_b, out_b, env))
    med = lambda rs: tuple(statistics.median(r[i] for r in rs) for i in range(3))
    return (med(a), med(b), statistics.median(x[0] / y[0] for x, y in zip(a, b)),
            statistics.median(x[2] / y[2] for x, y in zip(a, b)))


def versus(label, result, peer_label, peer, rows, wall_ratio, cpu_ratio, target="", note=""):
    """Prints a format and its peer, each with time, processor time and peak, and the ratio."""
    line(label, result, rows)
    line(peer_label, peer, rows)
    print(f"  {'':16s} ratio {wall_ratio:5.2f} (cpu {cpu_ratio:5.2f})"
          + (f"; target {target}" if target else "") + (f"  {note}" if note else ""))


def first_difference(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        offset = 0
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                for i in range(min(len(x), len(y))):
                    if x[i] != y[i]:
                        return offset + i
                return offset + min(len(x), len(y))
            if not x:
                return None
            offset += len(x)


def line(label, result, rows):
    t, m, cpu = result
    print(f"  {label:16s} {t:7.2f} s  {rows / t:11,.0f} rows/s  cpu {cpu:6.2f} s  "
          f"peak {m:7.1f} MiB")


def file_size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def bench_source(work, source, rows, runs, csv_only=False):
    source.make_tables(["facts"], rows)
    dsn, conn = source.odbc()
    out = work.path("out-" + source.name)
    os.makedirs(out, exist_ok=True)
    capp = median_run_cpu(runs, [CAPP, project(work, source, ["facts"], 1, out)], None,
                          work.env)
    yard_csv = work.path(f"yardstick-{source.name}.csv")
    said = []
    yard = median_run_cpu(runs, [YARDSTICK, conn, facts_select("facts"), yard_csv]
                          + source.yardstick_flags, None, work.env, said)
    threading = next((x.split()[-1] for x in said if "threading level" in x), "?")
    client = median_run_cpu(runs, source.client("facts"),
                            work.path(f"client-{source.name}.csv"), work.env)
    print(f"{source.name} ({rows:,} rows, median of {runs}; "
          f"driver manager threading level {threading})")
    line("tarnwick_capp", capp, rows)
    line("odbc_yardstick", yard, rows)
    line(source.client_label, client, rows)
    # On a busy machine the ratio of processor times says more than that of wall times.
    print(f"  tarnwick_capp / yardstick {capp[0] / yard[0]:5.2f} (cpu {capp[2] / yard[2]:5.2f}; "
          f"target 1.15)   tarnwick_capp / {source.client_label} {capp[0] / client[0]:5.2f} "
          f"(cpu {capp[2] / client[2]:5.2f}"
          + ("; target 1.8)" if isinstance(source, SqliteSource) else ")"))
    if isinstance(source, SqliteSource) and not csv_only:
        bench_sqlite_formats(work, source, rows, runs, out)
    if isinstance(source, MariaDbSource):
        bench_mysql_kind(work, source, rows, runs, out)
    diff = first_difference(os.path.join(out, "facts.csv"), yard_csv)
    print("  the console program's CSV equals the yardstick's" if diff is None else
          f"  the console program's CSV differs from the yardstick's at byte {diff}")


def bench_sqlite_formats(work, source, rows, runs, out):
    """Every other format on the SQLite table, each beside its peer or our own road."""
    env = work.env
    csv_cmd = [CAPP, project(work, source, ["facts"], 1, out)]
    select = facts_select("facts")
    print(f"SQLite formats ({rows:,} rows; runs in turn with the peer, medians of {runs})")

    # XLSX beside the C library.
    xlsx = os.path.join(out, "facts.xlsx")
    peer_xlsx = os.path.join(out, "peer.xlsx")
    xlsx_cmd = [CAPP, xlsx_project(work, source, out)]
    if os.access(XLSX_PEER, os.X_OK):
        a, b, rw, rc = paired_runs(runs, xlsx_cmd, [XLSX_PEER, source.db, select, peer_xlsx],
                                   env)
        versus("capp to .xlsx", a, "libxlsxwriter", b, rows, rw, rc, "1.0",
               f"file {file_size(xlsx) / max(file_size(peer_xlsx), 1):.2f}x the peer's "
               f"({file_size(xlsx) / 2**20:.1f} MiB; target 1.1)")
    else:
        line("capp to .xlsx", median_run_cpu(runs, xlsx_cmd, None, env), rows)
        print(f"  (no XLSX peer: {XLSX_PEER} is not built; libxlsxwriter-dev is missing)")

    # HTML beside the SQLite shell's own.
    html_cmd = [CAPP, format_project(work, source, "HTML", "facts.html", TEXT_OPTIONS["HTML"],
                                     out)]
    a, b, rw, rc = paired_runs(runs, html_cmd,
                               ["sqlite3", "-html", "-header", source.db, select], env,
                               out_b=work.path("client.html"))
    versus("capp to .html", a, "sqlite3 -html", b, rows, rw, rc, "1.5")

    # The text family and DBF beside our CSV road on the same rows.
    for label, export_type, file_name, options in TEXT_FORMATS + [
            ("capp to .dbf", "DBF", "facts.dbf", "<DBFVersion>fvxFoxPro</DBFVersion>")]:
        cmd = [CAPP, format_project(work, source, export_type, file_name, options, out)]
        a, b, rw, rc = paired_runs(runs, cmd, csv_cmd, env)
        line(label, a, rows)
        target = "1.3" if export_type == "DBF" else "1.5" if export_type in (
            "HTML", "Text", "XML", "Rich Text Format (RTF)") else "none"
        print(f"  {'':16s} ratio to the CSV road {rw:5.2f} (cpu {rc:5.2f}); target {target}")
    mdb = median_run_cpu(runs, [CAPP, access_project(work, source, out)], None, env)
    line("capp to .mdb", mdb, rows)
    bench_blob_files(work, source, runs, out)

    # The office documents per cell beside our XLSX road on the same rows. A run of 100,000
    # rows takes half a second, where this machine's noise alone moves a pair by half: more
    # pairs than the longer runs get.
    pairs = max(runs, 9)
    for label, export_type, file_name, limit in OFFICE_FORMATS:
        n = min(rows, limit or 100_000)
        where = f"id <= {n}" if n < rows else ""
        caption = "<CaptionProp><WriteCaptions>True</WriteCaptions></CaptionProp>"
        cmd = [CAPP, format_project(work, source, export_type, file_name, caption, out, where)]
        same = [CAPP, format_project(work, source, "MS Excel 2007", "same.xlsx", "", out,
                                     where)]
        a, b, rw, rc = paired_runs(pairs, cmd, same, env)
        line(label, a, n)
        print(f"  {'':16s} per cell to the XLSX road {rw:5.2f} (cpu {rc:5.2f}); target 1.3"
              f"  ({n:,} rows, {pairs} pairs)")

    # XLS: memory flat in the rows (split every 65,000), beside python xlwt on 100,000 rows.
    line("capp to .xls", median_run_cpu(runs, [CAPP, xls_project(work, source, out)], None,
                                        env), rows)
    n = min(rows, 100_000)
    small = [CAPP, xls_project(work, source, out, "small.xls", f"id <= {n}")]
    peer_dir = work.path("xls-peer")
    os.makedirs(peer_dir, exist_ok=True)
    where = f"select * from facts where id <= {n} order by id"
    a, b, rw, rc = paired_runs(runs, small, ["/usr/bin/python3", XLS_PEER, source.db, where,
                                             peer_dir], env)
    versus(f"capp to .xls", a, "python xlwt", b, n, rw, rc, "same speed, peak < 40 MiB",
           f"({n:,} rows)")


def bench_mysql_kind(work, source, rows, runs, out):
    """The MySQL kind (libmariadb, streamed) beside the server's client."""
    path = project(work, source, ["facts"], 1, out, f"""<ConnectionType>MySQL</ConnectionType>
    <Host>127.0.0.1</Host>
    <Port>{source.port}</Port>
    <DBName>bench</DBName>
    <Login>bench</Login>
    <Password>{PASSWORD}</Password>""", "-mysql")
    a, b, rw, rc = paired_runs(runs, [CAPP, path], source.client("facts"), work.env,
                               out_b=work.path("client-mysql.csv"))
    versus("capp MySQL kind", a, "mariadb --batch", b, rows, rw, rc, "0.8, memory flat")


def bench_parallel(work, source, rows, runs):
    tables = [f"facts_{i}" for i in range(8)]
    source.make_tables(tables, rows // 4)
    out = work.path("out-par-" + source.name)
    os.makedirs(out, exist_ok=True)
    one, _ = median_run(runs, [CAPP, project(work, source, tables, 1, out)], None, work.env)
    eight, _ = median_run(runs, [CAPP, project(work, source, tables, 8, out)], None, work.env)
    print(f"{source.name}: 8 tables of {rows // 4:,} rows: ThreadCount 1 {one:.2f} s, "
          f"ThreadCount 8 {eight:.2f} s, speed-up {one / eight:.2f} on {os.cpu_count()} cores")


def bench_memory(work, source, csv_only=False):
    print(f"{source.name}: peak memory of tarnwick_capp by row count")
    out = work.path("out-mem")
    os.makedirs(out, exist_ok=True)
    for rows in (100_000, 1_000_000, 10_000_000):
        source.make_tables(["facts"], rows)
        t, m = measure([CAPP, project(work, source, ["facts"], 1, out)], None, work.env)
        if csv_only:
            print(f"  {rows:>12,} rows  {t:7.2f} s  peak {m:7.1f} MiB")
            continue
        dbf_t, dbf_m = measure([CAPP, dbf_project(work, source, out)], None, work.env)
        print(f"  {rows:>12,} rows  {t:7.2f} s  peak {m:7.1f} MiB"
              f"   to .dbf {dbf_t:7.2f} s  peak {dbf_m:7.1f} MiB")
        if rows <= 1_000_000:
            # The text-family formats stream too: their peak does not grow with the rows.
            for label, export_type, file_name, options in TEXT_FORMATS:
                t, m = measure([CAPP, format_project(work, source, export_type, file_name,
                                                     options, out)], None, work.env)
                print(f"  {'':>12s} {label:16s} {t:7.2f} s  peak {m:7.1f} MiB")
            # So do the office documents (the text documents up to 100,000 rows).
            bench_office_formats(work, source, rows, 1, out, indent=" " * 13)
    if csv_only:
        return
    print(f"{source.name}: peak memory of XLS exports (a workbook every 65,000 rows)")
    for rows in (200_000, 1_000_000):
        source.make_tables(["facts"], rows)
        t, m = measure([CAPP, xls_project(work, source, out)], None, work.env)
        print(f"  {rows:>12,} rows  {t:7.2f} s  peak {m:7.1f} MiB")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--rows", type=int, default=1_000_000)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--sources", default="sqlite,postgresql,mariadb")
    p.add_argument("--parallel", action="store_true", help="also 8 tables, ThreadCount 8 vs 1")
    p.add_argument("--memory", action="store_true", help="also peak memory at 100k to 10M rows")
    p.add_argument("--keep", action="store_true", help="keep the work folder")
    p.add_argument("--csv-only", action="store_true", help="CSV only, no other formats")
    args = p.parse_args()
    for program in (CAPP, YARDSTICK):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: build first (scripts/build.sh)")
    work = Work(args.keep)
    catalog = {"sqlite": SqliteSource, "postgresql": PostgresSource, "mariadb": MariaDbSource}
    sources = []
    for key in args.sources.split(","):
        source = catalog[key.strip().lower()]()
        why = source.available()
        if why:
            print(f"{source.name}: skipped, {why}")
            continue
        source.start(work)
        sources.append(source)
    for source in sources:
        bench_source(work, source, args.rows, args.runs, args.csv_only)
    if args.parallel:
        for source in sources:
            bench_parallel(work, source, args.rows, args.runs)
    if args.memory:
        bench_memory(work, sources[0] if sources else SqliteSource(), args.csv_only)
    if args.keep:
        print(f"work folder kept: {work.dir}")


if __name__ == "__main__":
    main()
