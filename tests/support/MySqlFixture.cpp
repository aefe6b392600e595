/*
 * Builds a MariaDB table of limit values and checks exported CSV files against what the server
 * itself returns. One column table, kColumns, drives the DDL, the name and kind lists and the
 * reference query. A typical test creates the fixture, runs a project from NewMySqlCsvProject
 * through RunConsoleProgram, and passes the CSV to CompareWithMariaDbBatch. That builds a SELECT
 * for CompareWithMariaDbQuery, which fetches the reference rows with the command-line client and
 * lets a Python script compare them field by field. The null, boolean and date formats of the
 * project must stay in step with what that script expects.
 */
#include "tests/support/MySqlFixture.h"

#include "core/project/ProjectClasses.h"
#include "core/writers/CSVDataWriter.h"
#include "drivers/mariadb/MariaDBApi.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace testsupport {

namespace {

// One fixture column: its name, the SQL type used in CREATE TABLE, and the kind that picks the
// comparison branch in kCompare.
struct TColumn
{
    const char *Name;
    const char *Ddl;
    const char *Kind;
};

// The order matters: kRows inserts without a column list, so a column added or moved here needs
// its value at the same place in every row there. A kind without a branch of its own in kCompare,
// such as text or memo, is compared as an exact string.
const TColumn kColumns[] = {
    {"id", "int PRIMARY KEY", "int"},
    {"i8", "tinyint", "int"}, {"u8", "tinyint unsigned", "int"},
    {"i16", "smallint", "int"}, {"u16", "smallint unsigned", "int"},
    {"i24", "mediumint", "int"}, {"u24", "mediumint unsigned", "int"},
    {"i32", "int", "int"}, {"u32", "int unsigned", "int"},
    {"i64", "bigint", "int"}, {"u64", "bigint unsigned", "int"},
    {"flag", "tinyint(1)", "int"},
    {"d10", "decimal(10,2)", "dec"}, {"d65", "decimal(65,30)", "dec"},
    {"f", "float", "float"}, {"dbl", "double", "float"},
    {"b1", "bit(1)", "bool"}, {"b9", "bit(9)", "int"},
    {"y", "year", "int"}, {"dt", "date", "date"}, {"dtm", "datetime(3)", "datetime"},
    {"ts", "timestamp(3) NULL", "datetime"}, {"tm", "time(3)", "time"},
    {"txt", "varchar(100)", "text"}, {"memo", "text", "memo"}, {"j", "json", "memo"},
    {"e", "enum('red','green')", "text"}, {"s", "set('a','b','c')", "text"},
    {"bin", "varbinary(20)", "text"}, {"blb", "blob", "text"}, {"u", "uuid", "text"},
};

// The rows hold lower limits, upper limits, NULLs, and zero dates among ordinary values. The raw
// string leaves \t, \n and \r for the server to interpret as escapes, and '' is a quote inside a
// SQL string. 0.1e0 + 0.2e0 gives a double that needs more than 15 digits, which exercises the
// rounding in kCompare.
const char kRows[] = R"sql(
INSERT INTO all_types VALUES
(1, -128, 0, -32768, 0, -8388608, 0, -2147483648, 0, -9223372036854775808, 0, 0,
 -99999999.99, -99999999999999999999999999999999999.999999999999999999999999999999,
 -3.40282e38, -1.5e-300, b'0', b'0', 1901, '1000-01-01', '1000-01-01 00:00:00.000',
 '2000-01-01 00:00:00.000', '00:00:00.000', '', '', '[]', 'red', '', x'', x'',
 '00000000-0000-0000-0000-000000000000'),
(2, 127, 255, 32767, 65535, 8388607, 16777215, 2147483647, 4294967295,
 9223372036854775807, 18446744073709551615, 1, 99999999.99,
 99999999999999999999999999999999999.999999999999999999999999999999, 3.40282e38, 1e300,
 b'1', b'111111111', 2155, '9999-12-31', '9999-12-31 23:59:59.999',
 '2038-01-19 03:14:07.999', '23:59:59.999',
 'a,b;"q" ''x'' tab\there é 😀 𝄞', 'memo\nline2\r\nend',
 '{"k": [1, "é"]}', 'green', 'a,c', 'abc', 'hello blob',
 '123e4567-e89b-12d3-a456-426614174000'),
(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
 NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
(4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 12.50, 0.000000000000000000000000000001, 3.14,
 0.1e0 + 0.2e0, b'1', b'100000001', 2024, '0000-00-00', '0000-00-00 00:00:00',
 '0000-00-00 00:00:00', '12:34:56.789', 'x', 'y', '{}', 'red', 'b', 'z', 'w',
 'ffffffff-ffff-ffff-ffff-ffffffffffff')
)sql";

// The client's batch output escapes line breaks and tabs inside values, so splitting on them is
// sound before unescape runs. Floats are compared at 15 significant digits: a reference of
// 0.30000000000000004 becomes 0.3, and the CSV must hold 0.3. A date or datetime made up of zeros
// and separators is expected as NULL, but a time of 00:00:00.000 stays a real value. A ValueError
// while parsing counts as a difference. Differences are printed and leave the exit code at 0.
const char kCompare[] = R"py(
import csv, datetime, json, sys
from decimal import Decimal
csv_path, ref_path, kinds = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
delimiter, date_format = sys.argv[4], sys.argv[5]
def unescape(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == '\\' and i + 1 < len(s):
            out.append({'n': '\n', 't': '\t', '0': '\0', '\\': '\\'}.get(s[i + 1], s[i + 1]))
            i += 2
        else:
            out.append(s[i])
            i += 1
    return ''.join(out)
lines = open(ref_path, encoding='utf-8', newline='').read().split('\n')
header = lines[0].split('\t')
ref = [l.split('\t') for l in lines[1:] if l]
got = list(csv.reader(open(csv_path, encoding='utf-8', newline=''), delimiter=delimiter))
problems = []
if got[0] != header:
    problems.append('captions %r' % got[0])
if len(got) - 1 != len(ref):
    problems.append('rows %d, want %d' % (len(got) - 1, len(ref)))
for want_row, got_row in zip(ref, got[1:]):
    for name, kind, w, g in zip(header, kinds, want_row, got_row):
        w = None if w == 'NULL' else unescape(w)
        if w is not None and kind in ('date', 'datetime') and set(w) <= set('0-: .'):
            w = None   # the all-zero date reads as NULL
        try:
            if w is None:
                ok = g == '<null>'
            elif kind == 'int':
                ok = int(g) == int(w)
            elif kind == 'dec':
                ok = Decimal(g) == Decimal(w)
            elif kind == 'float':
                ok = float(g) == float('%.15g' % float(w))
            elif kind == 'bool':
                ok = g == ('true' if int(w) else 'false')
            elif kind == 'date':
                got_date = (datetime.date.fromisoformat(g) if date_format == '%Y-%m-%d'
                            else datetime.datetime.strptime(g, date_format).date())
                ok = got_date == datetime.date.fromisoformat(w)
            elif kind == 'datetime':
                ok = datetime.datetime.fromisoformat(g) == datetime.datetime.fromisoformat(w)
            elif kind == 'time':
                ok = datetime.time.fromisoformat(g) == datetime.time.fromisoformat(w)
            else:
                ok = g == w
        except ValueError as e:
            ok = False
        if not ok:
            problems.append('%s: want %r got %r' % (name, w, g))
print('\n'.join(problems))
)py";

// The mariadb name is tried first, then mysql; the result is empty when neither is executable.
QString ClientProgram()
{
    for (const char *p : {"/usr/bin/mariadb", "/usr/bin/mysql"})
        if (QFileInfo(QString::fromLatin1(p)).isExecutable())
            return QString::fromLatin1(p);
    return QString();
}

} // namespace

// Each call opens a connection of its own, so session settings such as sql_mode last for one
// script and do not reach the next call.
void ExecMariaDb(const QString &script)
{
    const TestServer &s = MariaDbServer();
    TMariaDBConnection c;
    c.Settings.Host = QStringLiteral("127.0.0.1");
    c.Settings.Port = s.Port;
    c.Settings.User = s.User;
    c.Settings.Password = s.Password;
    c.Settings.Database = s.Database;
    c.Open();
    c.ExecScript(script);
}

void CreateMySqlTypesFixture()
{
    static std::once_flag once;
    // If the lambda throws, the flag stays unset and the next caller tries again.
    std::call_once(once, [] {
        QStringList columns;
        for (const TColumn &c : kColumns)
            columns << QStringLiteral("`%1` %2").arg(QLatin1String(c.Name), QLatin1String(c.Ddl));
        // The empty sql_mode lets the server take the zero dates, which strict modes can reject.
        // The drops come first because the tables may remain from an earlier program run. kRows
        // ends without a semicolon, so the literal after it starts with one. The value 838:59:59
        // is the largest TIME the server can store.
        ExecMariaDb(QStringLiteral(
                        "SET SESSION sql_mode = '';"
                        "DROP TABLE IF EXISTS all_types; DROP TABLE IF EXISTS bad_time;"
                        "DROP VIEW IF EXISTS v_all_types;"
                        "CREATE TABLE all_types (%1) CHARACTER SET utf8mb4;")
                        .arg(columns.join(u','))
                    + QString::fromUtf8(kRows)
                    + QStringLiteral(";CREATE VIEW v_all_types AS SELECT * FROM all_types;"
                                     "CREATE TABLE bad_time (id int, t time);"
                                     "INSERT INTO bad_time VALUES (1, '12:00:00'),"
                                     " (2, '838:59:59')"));
    });
}

const QStringList &MySqlFixtureColumns()
{
    static const QStringList list = [] {
        QStringList l;
        for (const TColumn &c : kColumns)
            l << QString::fromLatin1(c.Name);
        return l;
    }();
    return list;
}

// Entry i describes column i of MySqlFixtureColumns, because both lists are built from kColumns in
// the same order; kCompare pairs them by position.
const QStringList &MySqlFixtureKinds()
{
    static const QStringList list = [] {
        QStringList l;
        for (const TColumn &c : kColumns)
            l << QString::fromLatin1(c.Kind);
        return l;
    }();
    return list;
}

std::unique_ptr<TProjectInfo> NewMySqlCsvProject(const QString &exportDir)
{
    const TestServer &s = MariaDbServer();
    auto project = std::make_unique<TProjectInfo>();
    TDatabaseConnectionInfo *c = project->DatabaseConnection();
    c->ConnectionType = QStringLiteral("MySQL");
    c->Host = QStringLiteral("localhost");   // TCP on the port, never the local socket
    c->Port = QString::number(s.Port);
    c->DBName = s.Database;
    c->Login = s.User;
    c->SetPlainPassword(s.Password);
    project->ExportType = QStringLiteral("CSV");
    // This has to follow the ExportType assignment and precede the cast: static_cast checks
    // nothing, so it relies on the options being those of the CSV writer.
    project->RecreateExportOptions();
    auto *csv = static_cast<TCSVWriterProperties *>(project->ExportOptions());
    csv->TextProp()->SetWriteCaptions(true);
    TDataWriterFormats *f = csv->DataFormats();
    // kCompare looks for exactly this text, and for true and false below. A change here without
    // one there makes each such field a difference.
    f->NullValue = QStringLiteral("<null>");
    // ISO order lets Python's fromisoformat read the values back, for example 2038-01-19
    // 03:14:07.999 with its milliseconds.
    f->DateFormat = QStringLiteral("yyyy-mm-dd");
    f->TimeFormat = QStringLiteral("hh:nn:ss.zzz");
    f->DateTimeFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz");
    f->BooleanTrue = QStringLiteral("true");
    f->BooleanFalse = QStringLiteral("false");
    project->ExportDir = exportDir;
    project->DeleteExistingExportFiles = true;
    return project;
}

// The counter gives each run its own project file (project-1.xml, project-2.xml), so runs sharing
// a folder do not overwrite each other, even from several threads. Output holds all of stdout
// followed by all of stderr, not the order in which they were printed.
ConsoleRun RunConsoleProgram(TProjectInfo *project, const QString &folder)
{
    static std::atomic<int> counter{0};
    const QString file = folder + QStringLiteral("/project-%1.xml").arg(++counter);
    project->SaveToFile(file);
    const ProcessResult r = Run(QStringLiteral(TARNWICK_BINARY_DIR)
                                    + QStringLiteral("/runners/tarnwick_capp"),
                                {file});
    return ConsoleRun{r.ExitCode, QString::fromUtf8(r.Out + r.Err)};
}

// Problems before the client starts come back as exit code -1 with a message in Err, so callers
// need to check just the one result.
ProcessResult RunMariaDbClient(const QStringList &args, const QByteArray &input)
{
    const TestServer &s = MariaDbServer();
    const QString client = ClientProgram();
    if (client.isEmpty())
        return {-1, {}, "the mariadb client is not installed (package mariadb-client)"};
    // Deletes the folder and the option file in it when the function returns, so it must live
    // until Run has finished.
    QTemporaryDir dir;
    // The password goes in an option file of the test, never on a command line.
    const QString options = dir.filePath(QStringLiteral("client.cnf"));
    {
        // The inner block closes the file, which flushes it, before the client reads it.
        QFile f(options);
        if (!f.open(QIODevice::WriteOnly))
            return {-1, {}, "cannot write the client option file"};
        f.write(QStringLiteral("[client]\nuser=%1\npassword=\"%2\"\n")
                    .arg(s.User, s.Password).toUtf8());
    }
    // The client accepts --defaults-extra-file only as its first option, so args are appended at
    // the end. The numeric host makes the client use TCP, where localhost would mean the local
    // socket.
    return Run(client,
               QStringList{QStringLiteral("--defaults-extra-file=") + options,
                           QStringLiteral("--default-character-set=utf8mb4"),
                           QStringLiteral("--host=127.0.0.1"),
                           QStringLiteral("--port=%1").arg(s.Port), s.Database}
                   + args,
               300000, input);
}

QString CompareWithMariaDbBatch(const QString &csvFile, const QString &where)
{
    QStringList select;
    // The alias keeps the column's own name; without it the header would show the CAST expression
    // and the caption check would fail. For b9, the bits 100000001 arrive as 257 and are compared
    // as an int.
    for (const TColumn &c : kColumns) {
        const QString name = QLatin1String(c.Name);
        // The client prints BIT values as their bytes: as numbers they compare.
        select << (QByteArray(c.Ddl).startsWith("bit")
                       ? QStringLiteral("CAST(`%1` AS UNSIGNED) AS `%1`").arg(name)
                       : QStringLiteral("`%1`").arg(name));
    }
    // Rows are compared by position, so the CSV must be in id order too. The where text is
    // inserted as it is and has to bring its own WHERE keyword.
    return CompareWithMariaDbQuery(
        csvFile,
        QStringLiteral("SELECT %1 FROM all_types %2 ORDER BY id").arg(select.join(u','), where),
        MySqlFixtureKinds());
}

// An empty result means equal; a failed client, file or script also yields a text, so a test
// cannot mistake it for a match.
QString CompareWithMariaDbQuery(const QString &csvFile, const QString &sql,
                                const QStringList &kinds, const QString &delimiter,
                                const QString &dateFormat)
{
    QTemporaryDir dir;
    const ProcessResult ref =
        RunMariaDbClient({QStringLiteral("--batch"), QStringLiteral("-e"), sql});
    if (ref.ExitCode != 0)
        return QStringLiteral("mariadb --batch failed: ") + QString::fromUtf8(ref.Err);
    const QString refFile = dir.filePath(QStringLiteral("ref.tsv"));
    QFile out(refFile);
    // Comparing the written size catches a short write, which would otherwise show up as missing
    // rows.
    if (!out.open(QIODevice::WriteOnly) || out.write(ref.Out) != ref.Out.size())
        return QStringLiteral("cannot write the reference file");
    // Flushes the data before the Python process opens the file.
    out.close();
    const QString kindList = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(kinds)).toJson(QJsonDocument::Compact));
    const ProcessResult check = RunPython(QString::fromUtf8(kCompare),
                                          {csvFile, refFile, kindList, delimiter, dateFormat});
    // A non-zero exit means the script itself broke off, not that values differ.
    if (check.ExitCode != 0)
        return QStringLiteral("compare failed: ") + QString::fromUtf8(check.Err);
    // With no differences the script still prints a line break, and trimming turns that into the
    // empty string.
    return QString::fromUtf8(check.Out).trimmed();
}

} // namespace testsupport
