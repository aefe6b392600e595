// End to end: an SQLite file made by Python's sqlite3 module, read through the SQLite3 ODBC
// driver, driven record by record into the CSV writer, and the file read back by Python's csv
// module and compared with the database as Python's sqlite3 module sees it.

#include "core/engine/CoreTarnwick.h"
#include "core/writers/CSVDataWriter.h"
#include "drivers/odbc/ODBCApi.h"
#include "drivers/odbc/ODBCDataSet.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The raw literal leaves the backslash escapes to Python. Row 1 holds large values and awkward
// text: separators, quotes, line breaks, characters beyond the BMP, and blob bytes that are not
// valid UTF-8. Its i64, 9007199254740993, is 2^53 + 1, which a double cannot hold, so a detour
// through floating point would show. Row 2 has an empty string and an empty blob, row 3 has NULLs,
// so a mix-up of empty and NULL is caught.
const char *const kMakeDatabase = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("""CREATE TABLE orders (id integer PRIMARY KEY, i32 integer, i64 bigint,
    amount decimal(18,4), ratio double, d date, t time, ts timestamp, txt varchar(200),
    note text, data blob)""")
rows = [
    (1, 2147483647, 9007199254740993, '-1234567.8901', 1234.5678, '2024-02-29', '23:59:58',
     '1999-12-31 01:02:03', 'a,b;"q" \'x\'\r\nline2 \u00d8\u00d9 \u00e9 \u03a9 \U0001F600 end',
     'memo, "quoted"\r\n\U0001D11E', b'\x00\x01\x02"x,\r\n\xff\xfe'),
    (2, -2147483648, -9007199254740993, '12.5000', -2.5e-07, '0001-01-01', '00:00:00',
     '2024-02-29 13:14:15', '', 'm', b''),
    (3, None, None, None, None, None, None, None, None, 'not null', None),
]
db.executemany("INSERT INTO orders VALUES (?,?,?,?,?,?,?,?,?,?,?)", rows)
db.commit()
)py";

// Differences are printed, not raised, so exit code 0 only means that the script ran; the caller
// must also look for OK. Opening with newline='' keeps CR LF inside quoted fields, and
// surrogateescape carries bytes such as 0xFF through decoding and back for the blob comparison.
// Amounts are compared as numbers, so 12.5000 equals 12.5. The row count is checked separately
// because zip stops at the shorter list.
const char *const kCheck = R"py(
import csv, sqlite3, sys
from decimal import Decimal
db_path, csv_path = sys.argv[1], sys.argv[2]
src = sqlite3.connect(db_path).execute('SELECT * FROM orders ORDER BY id').fetchall()
cols = ['id', 'i32', 'i64', 'amount', 'ratio', 'd', 't', 'ts', 'txt', 'note', 'data']
with open(csv_path, encoding='utf-8', errors='surrogateescape', newline='') as f:
    out = list(csv.reader(f))
problems = []
if out[0] != cols:
    problems.append('captions %r' % out[0])
if len(out) != len(src) + 1:
    problems.append('row count %d' % (len(out) - 1))
for want, got in zip(src, out[1:]):
    for name, w, g in zip(cols, want, got):
        if w is None:
            ok = g == 'null'
        elif name in ('id', 'i32', 'i64'):
            ok = int(g) == w
        elif name == 'amount':
            ok = Decimal(g) == Decimal(str(w))
        elif name == 'ratio':
            ok = float(g) == w
        elif name == 'data':
            ok = g.encode('utf-8', 'surrogateescape') == w
        else:
            ok = g == w
        if not ok:
            problems.append('%s: want %r got %r' % (name, w, g))
print('\n'.join(problems) if problems else 'OK')
)py";

// Each test gets its own folder, database and connection, so files left by one test cannot affect
// another.
class SqliteToCsv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpOdbcIni();
        m_db = m_dir.filePath(QStringLiteral("orders.db"));
        // The database must be filled before the connection opens it. A failed assertion here
        // keeps the test body from running.
        const ProcessResult made = RunPython(QString::fromUtf8(kMakeDatabase), {m_db});
        ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
        m_conn.Connect(QStringLiteral("Driver=SQLite3;Database=") + m_db + u';');
    }

    /// Exports one query into the CSV writer through the record driver.
    void Export(TCSVDataWriter &writer, const QString &sql)
    {
        // The data set lives only for this call, while the writer belongs to the caller.
        // Exceptions are not caught here, which the refused-target check relies on.
        TODBCDataSet q(m_conn);
        q.SetSQL(sql);
        q.Open();
        TCoreTarnwick driver;
        driver.DataWriter = &writer;
        driver.DataSet = &q;
        driver.Execute();
        EXPECT_FALSE(driver.Aborted());
    }

    // Members are destroyed in reverse order, so the connection goes before the folder that holds
    // its database file.
    QTemporaryDir m_dir;
    QString m_db;
    TODBCConnection m_conn;
};

} // namespace

TEST_F(SqliteToCsv, EveryValueEqualsTheSource)
{
    const QString csv = m_dir.filePath(QStringLiteral("orders.csv"));
    TCSVDataWriter writer;
    // The checking script expects the column names as the first line.
    writer.CSVProperties()->TextProp()->SetWriteCaptions(true);
    writer.CSVProperties()->FileProp()->SetFileName(csv);
    // The script reads the source in the same order, because it pairs rows by position.
    Export(writer, QStringLiteral("SELECT * FROM orders ORDER BY id"));
    const ProcessResult check = RunPython(QString::fromUtf8(kCheck), {m_db, csv});
    ASSERT_EQ(check.ExitCode, 0) << check.Err.toStdString();
    EXPECT_EQ(check.Out.trimmed(), QByteArray("OK")) << check.Out.toStdString();
}

TEST_F(SqliteToCsv, SplitEmptyAndExistingTargets)
{
    // Split every two records: orders0.csv, orders1.csv, each with its caption line.
    const QString base = m_dir.filePath(QStringLiteral("split/orders.csv"));
    // The folder holds nothing but the split output, so its full listing can be compared.
    QDir(m_dir.path()).mkdir(QStringLiteral("split"));
    {
        TCSVDataWriter writer;
        writer.CSVProperties()->TextProp()->SetWriteCaptions(true);
        writer.CSVProperties()->FileProp()->SetFileName(base);
        writer.CSVProperties()->MultipleFileProp()->SetUseMultipleFiles(true);
        // Three records at two per file give ids 1 and 2 in orders0.csv and id 3 in orders1.csv.
        writer.CSVProperties()->MultipleFileProp()->SetRecordsPerFile(2);
        Export(writer, QStringLiteral("SELECT id, txt FROM orders ORDER BY id"));
    }
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("split"))).entryList(QDir::Files),
              QStringList({"orders0.csv", "orders1.csv"}));
    QFile second(m_dir.filePath(QStringLiteral("split/orders1.csv")));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    // The caption line is repeated in the second file. The NULL text of id 3 appears as a bare
    // null, without the quotes that the captions have.
    EXPECT_EQ(second.readAll(), QByteArray("\"id\",\"txt\"\r\n3,null\r\n"));

    // An empty result leaves no file when empty files are not wanted.
    const QString empty = m_dir.filePath(QStringLiteral("empty.csv"));
    {
        TCSVDataWriter writer;
        writer.CSVProperties()->TextProp()->SetWriteCaptions(true);
        writer.CSVProperties()->FileProp()->SetFileName(empty);
        // Captions are switched on here too, so a caption line alone must not count as content
        // that keeps the file.
        writer.CSVProperties()->FileProp()->SetDontCreateEmptyFiles(true);
        Export(writer, QStringLiteral("SELECT * FROM orders WHERE id < 0"));
    }
    EXPECT_FALSE(QFile::exists(empty));

    // An existing target is refused with its name.
    TCSVDataWriter writer;
    writer.CSVProperties()->FileProp()->SetFileName(base);
    // The split run made only numbered files, so orders.csv itself has to be created here. It
    // stays empty: its existence is enough for the refusal.
    QFile(base).open(QIODevice::WriteOnly);
    try {
        Export(writer, QStringLiteral("SELECT * FROM orders"));
        FAIL() << "no exception";
    } catch (const EDataWriterError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File '%1' already exists!").arg(base));
    }
}
