// The SQL Server script runner on the SQLite3 ODBC driver (its SQL Server check passed: no SQL
// Server runs here), and field values turned into literals from a real MariaDB result.

#include "drivers/mariadb/MariaDBApi.h"
#include "drivers/mariadb/MariaDBDataSet.h"
#include "drivers/odbc/ODBCApi.h"
#include "drivers/odbc/ODBCDataSet.h"
#include "metadata/ado/ZADOBatchSql.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Meta;
using namespace testsupport;

namespace {

// Fixture for the script runner. Each test gets its own temporary directory, SQLite database and
// runner, so tables, hooks and row counts set up in one test do not reach the next.
class BatchSqlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The ODBC setup comes before Connect, which names its driver as SQLite3 in the connection
        // string. The database file lies in the temporary directory and is removed with it.
        SetUpOdbcIni();
        m_connection.Connect(QStringLiteral("Driver=SQLite3;Database=")
                             + m_dir.filePath(QStringLiteral("script.db")));
        m_batch.SetConnection(&m_connection);
        // ExecSQL would otherwise refuse this SQLite connection. The test of the real check puts
        // IsSqlServerConnection back in this place.
        m_batch.ServerCheck = [](TODBCConnection &) { return true; };
    }

    /// The statements a script is cut into (none of them run).
    QStringList Statements(const QString &script)
    {
        // The hook records each statement just before it would run and then sets skip, so the
        // cutting can be tested with SQL that names tables which do not exist.
        QStringList seen;
        m_batch.Sql = script.split(QStringLiteral("\r\n"));
        m_batch.OnBeforeStatementExec = [&](TZADOBatchSql *, const QString &sql, bool &skip,
                                            qint64 &) {
            seen << sql;
            skip = true;
        };
        m_batch.ExecSQL();
        // The lambda holds a reference to the local list, so it must be gone before this method
        // returns. A later ExecSQL would otherwise write into a destroyed object.
        m_batch.OnBeforeStatementExec = nullptr;
        return seen;
    }

    // Reads the first field of the first row over the runner's own connection, which lets it see
    // what a script has just written. It does not test for an empty result, so the query has to
    // return a row.
    QString Scalar(const QString &sql)
    {
        TODBCDataSet ds(m_connection);
        ds.SetSQL(sql);
        ds.Open();
        return ds.Field(0)->AsString();
    }

    // The order of these members matters: destruction runs backwards, so the runner goes before
    // the connection it points to, and the connection before the directory that holds its database
    // file.
    QTemporaryDir m_dir;
    TODBCConnection m_connection;
    TZADOBatchSql m_batch;
};

} // namespace

TEST_F(BatchSqlTest, StatementsEndAtGoLinesOnly)
{
    struct Case { const char *Script; QStringList Expected; };
    const QString header = QStringLiteral("-- Definition for view v\r\n--\r\n\r\n");
    // The block comment and its line break take 2 + 520 + 2 + 2 = 526 characters, so the
    // definition header starts at index 526. The shorter header above starts at index 0 and is cut
    // off.
    const QString farHeader = QStringLiteral("/*") + QString(520, u'x')
                              + QStringLiteral("*/\r\n-- Definition for x\r\nCREATE VIEW w");
    // GO ends a statement when it is alone on its line, in either case and with blanks allowed: "
    // go  " cuts, "1GO" and "SELECT go FROM t" do not. Within a quoted text or a block comment it
    // is plain content, and a semicolon never cuts here. Pieces that are empty or hold only a
    // comment are dropped, so "GO\r\nGO" gives no statement at all.
    const Case cases[] = {
        {"CREATE TABLE t (a int)\r\nGO\r\nINSERT INTO t VALUES (1)\r\n  go  \r\n",
         {"CREATE TABLE t (a int)", "INSERT INTO t VALUES (1)"}},
        {"SELECT 1GO", {"SELECT 1GO"}},
        {"SELECT go FROM t", {"SELECT go FROM t"}},
        {"  \r\n-- only a comment\r\nGO\r\nSELECT 2", {"SELECT 2"}},
        {"GO\r\nGO", {}},
        {"INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)\r\nGO",
         {"INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)"}},
        {"SELECT 'a\r\nGO\r\nb'\r\nGO\r\nSELECT 3", {"SELECT 'a\r\nGO\r\nb'", "SELECT 3"}},
        {"SELECT 1 /*\r\nGO\r\n*/", {"SELECT 1 /*\r\nGO\r\n*/"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Statements(QString::fromLatin1(c.Script)), c.Expected) << c.Script;
    EXPECT_EQ(Statements(header + QStringLiteral("CREATE VIEW v AS SELECT 1")),
              QStringList{QStringLiteral("CREATE VIEW v AS SELECT 1")});
    EXPECT_EQ(Statements(farHeader), QStringList{farHeader});   // past 500 characters: kept
}

TEST_F(BatchSqlTest, RunsStatementsAndCountsRowsAlsoFromASlicedStream)
{
    // Sql and SqlStream are both set for one ExecSQL. The lines in Sql have to run first, because
    // they create the table that the stream fills.
    m_batch.Sql = {QStringLiteral("PRAGMA synchronous = OFF"), QStringLiteral("GO"),
                   QStringLiteral("CREATE TABLE t (a int, s text)"), QStringLiteral("GO")};
    // A long stream whose 10000-byte slices fall inside multi-byte characters.
    const QString text = QStringLiteral("caf\u00e9 \u20ac \U0001F600 ").repeated(20);
    QByteArray script;
    int rows = 0;
    while (script.size() < 35000) {
        // Both arguments go in through one arg call, so the number lands in both places marked %1.
        // Each row's text therefore ends in its own number, which the query below uses to find
        // damaged or swapped rows.
        script += QStringLiteral("INSERT INTO t VALUES (%1, '%2%1')\r\nGO\r\n")
                      .arg(QString::number(++rows), text).toUtf8();
    }
    // The last statement has no GO after it and must still run at the end of the stream. It adds
    // two rows, numbered 100001 and 100002.
    script += "INSERT INTO t SELECT a + 100000, s FROM t WHERE a <= 2";
    QBuffer stream(&script);
    stream.open(QIODevice::ReadOnly);
    m_batch.SqlStream = &stream;
    m_batch.ExecSQL();
    EXPECT_EQ(m_batch.RowsAffected(), rows + 2);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), rows + 2);
    // In SQLite || binds tighter than <>, so each text is compared with the sample text plus the
    // row number. The remainder brings copied rows back to their source: 100001 % 100000 = 1. Zero
    // mismatches means no character was lost where two slices meet.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM t WHERE s <> '%1' || (a % 100000)")
                         .arg(text)).toInt(), 0);

    // Words beginning with GO at the start of a line, GO lines in a text and in comments, a
    // lower-case GO line with blanks around it, and characters of two to four bytes.
    const QByteArray goScript =
        "INSERT INTO g (n,\r\nGOAL) VALUES (1, 'caf\xc3\xa9')\r\n"
        "GO\r\n"
        "INSERT INTO g (n,\r\nGOTO) VALUES (2, '\xf0\x9f\x98\x80 \xe2\x82\xac')\r\n"
        "  go  \r\n"
        "INSERT INTO g (n, goal) VALUES (3, 'it''s\r\nGO\r\nin a text')\r\n"
        "GO\r\n"
        "/* a comment\r\nGO\r\nstill */ INSERT INTO g (n, goal) VALUES (4, 'x') -- GO\r\n"
        "GO\r\n"
        "INSERT INTO g (n, goal) VALUES (5, 'last')\r\n"
        "GO";
    // Only the separating GO lines disappear. Line breaks, doubled quotes, the leading comment and
    // the trailing "-- GO" stay in the statement as written, since a GO behind "--" is not alone
    // on its line.
    const QStringList expected = {
        QStringLiteral("INSERT INTO g (n,\r\nGOAL) VALUES (1, 'caf\u00e9')"),
        QStringLiteral("INSERT INTO g (n,\r\nGOTO) VALUES (2, '\U0001F600 \u20ac')"),
        QStringLiteral("INSERT INTO g (n, goal) VALUES (3, 'it''s\r\nGO\r\nin a text')"),
        QStringLiteral("/* a comment\r\nGO\r\nstill */ INSERT INTO g (n, goal) VALUES (4, 'x')"
                       " -- GO"),
        QStringLiteral("INSERT INTO g (n, goal) VALUES (5, 'last')")};
    // One entry per row in the form n:goal:goto, with an empty part where the column is NULL. Row
    // 3 has a single quote here because SQLite has already resolved the doubled one.
    const QString goRows = QStringLiteral("1:caf\u00e9:|2::\U0001F600 \u20ac|3:it's\r\nGO\r\n"
                                          "in a text:|4:x:|5:last:");
    m_batch.Sql.clear();
    QStringList ran;
    m_batch.OnAfterStatementExec = [&](TZADOBatchSql *, const QString &sql, qint64 &) {
        ran << sql;
    };
    // The table is rebuilt through a separate dataset, not through the runner, so these two
    // statements appear neither in the list of statements that ran nor in the affected row count.
    auto fresh = [&] {
        for (const char *sql : {"DROP TABLE IF EXISTS g",
                                "CREATE TABLE g (n int, goal text, goto text)"}) {
            TODBCDataSet ds(m_connection);
            ds.SetSQL(QString::fromLatin1(sql));
            ds.ExecSQL();
        }
    };
    // Runs the script from a stream read in slices of \a sliceBytes, after \a head.
    auto run = [&](qint64 sliceBytes, const QByteArray &head) {
        fresh();
        QByteArray bytes = head + goScript;
        QBuffer sliced(&bytes);
        sliced.open(QIODevice::ReadOnly);
        m_batch.SqlStream = &sliced;
        m_batch.SliceBytes = sliceBytes;
        ran.clear();
        // An exception is recorded as a failure and the lambda goes on, so the stream pointer is
        // still cleared and the comparisons below show how far the script got.
        try {
            m_batch.ExecSQL();
        } catch (const Exception &e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
        // The buffer is local to this lambda, so the runner must not keep its address after the
        // call.
        m_batch.SqlStream = nullptr;
        EXPECT_EQ(ran.join(u"\n----\n").toStdString(),
                  expected.join(u"\n----\n").toStdString());
        // One row for each of the five inserts. The same runner is used for every call, so this
        // also shows that the count starts again with each ExecSQL.
        EXPECT_EQ(m_batch.RowsAffected(), 5);
        // The ifnull calls are needed because joining with NULL gives NULL, and group_concat
        // leaves NULL entries out: a row with one empty column would vanish from the result.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT group_concat(r, '|') FROM (SELECT n || ':' ||"
                                        " ifnull(goal, '') || ':' || ifnull(goto, '') AS r"
                                        " FROM g ORDER BY n)")).toStdString(),
                  goRows.toStdString());
    };

    // Where the first slice ends ("|" in the marker); each cut is run with slices of that
    // size, and with the usual slices of 10000 bytes after a comment that moves the cut to the
    // second slice's end (the comment spans the first end and holds GO lines).
    struct Cut { const char *What; const char *Marker; };
    const Cut cuts[] = {
        {"inside the GO of a longer word", "(n,\r\nGO|AL)"},
        {"inside the GO of a longer word", "(n,\r\nGO|TO)"},
        {"inside the GO of a longer word", "(n,\r\nG|OTO)"},
        {"right after a GO", "')\r\nGO|\r\nINSERT INTO g (n,\r\nGOTO"},
        {"inside the line break of a GO line", "')\r\nGO\r|\nINSERT INTO g (n,\r\nGOTO"},
        {"right after a GO line", "')\r\nGO\r\n|INSERT INTO g (n,\r\nGOTO"},
        {"inside the blanks after a GO", "  go |"},
        {"inside a quoted text", "'it'|'s"},
        {"inside a quoted text", "it''s\r\nGO|\r\nin"},
        {"inside a quoted text", "it''s\r\nGO\r\n|in"},
        {"inside a comment", "/* a comment\r\nGO|\r\nstill"},
        {"inside a comment", "/|* a comment"},
        {"inside a comment", "-- GO|\r\n"},
        {"inside a character", "caf\xc3|\xa9"},
        {"inside a character", "\xf0|\x9f\x98\x80"},
        {"inside a character", "\xf0\x9f\x98|\x80"},
        {"inside a character", "\xe2\x82|\xac"},
        {"inside the last GO", "\r\nG|O"},
    };
    // The padded runs below use 10000 as the usual slice size. If the default changes, this stops
    // the test before they are run with a size that is no longer the usual one.
    ASSERT_EQ(TZADOBatchSql().SliceBytes, 10000);
    for (const Cut &cut : cuts) {
        const QByteArray marker(cut.Marker);
        // The bar is taken out to find the marker's bytes in the script, and its position in the
        // marker is then added. For "(n,\r\nGO|AL)" the match is at 14 and the bar at 7, so the
        // slice is 21 bytes and its last two bytes look like a complete GO line.
        const qsizetype at = goScript.indexOf(QByteArray(marker).replace('|', ""));
        ASSERT_GE(at, 0) << cut.Marker;
        const qsizetype slice = at + marker.indexOf('|');
        SCOPED_TRACE(std::string(cut.What) + " at byte " + std::to_string(slice) + ": "
                     + cut.Marker);
        run(slice, QByteArray());
        // The ten bytes taken off are the comment's opening and closing marks and the GO line
        // after it. With a cut at 21 the filler is 19969 bytes and the padding 19979, so the cut
        // falls at byte 20000, the end of the second slice. The padding holds only a comment and
        // thus adds no statement to the expected list.
        const QByteArray padding = "/*" + QByteArray("\r\nGO\r\nx").repeated(4000).left(
                                              20000 - slice - 10) + "*/\r\nGO\r\n";
        ASSERT_EQ(padding.size() + slice, 20000);
        run(10000, padding);
    }
    // Every other place: slices of every size up to the whole script, so the texts, the comment
    // and every statement also run whole over many slices.
    for (qint64 size = 1; size <= goScript.size(); ++size) {
        SCOPED_TRACE("slices of " + std::to_string(size) + " bytes");
        // With slices of one byte, every multi-byte character, line break and GO arrives in
        // pieces. At the full size the whole script comes in one read.
        run(size, QByteArray());
        // One fault would probably show at many sizes, so the first failing size ends the loop and
        // keeps the output readable.
        if (HasFailure())
            break;
    }

    // One statement over several slices of the usual size, its text holding GO lines and
    // characters cut by the slices.
    const QString longText = QStringLiteral("\r\nGO\r\ncaf\u00e9 \U0001F600").repeated(2000);
    // Each repeat is 16 bytes in UTF-8, so the text alone is 32000 bytes and the statement runs
    // over four slices. The runner has to remember across them that it is still inside the quotes,
    // or the first GO line in the text would cut the statement.
    QByteArray longScript = QStringLiteral("INSERT INTO g (n, goal) VALUES (6, '%1')\r\nGO\r\n")
                                .arg(longText).toUtf8();
    ASSERT_GT(longScript.size(), 30000);
    fresh();
    QBuffer longStream(&longScript);
    longStream.open(QIODevice::ReadOnly);
    m_batch.SqlStream = &longStream;
    m_batch.SliceBytes = 10000;
    m_batch.ExecSQL();
    EXPECT_EQ(m_batch.RowsAffected(), 1);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of 26000 UTF-16 units
    // each.
    EXPECT_TRUE(Scalar(QStringLiteral("SELECT goal FROM g WHERE n = 6")) == longText);
}

TEST_F(BatchSqlTest, SkippedStatementsKeepThePreviousCountAndErrorsGoWhereAsked)
{
    m_batch.Sql = QStringLiteral("CREATE TABLE u (a int)\r\nGO\r\nINSERT INTO u VALUES (1), (2)"
                                 "\r\nGO\r\nINSERT INTO u VALUES (3)\r\nGO\r\nSELECT * FROM none"
                                 "\r\nGO\r\nINSERT INTO u VALUES (4)")
                      .split(QStringLiteral("\r\n"));
    QStringList errors;
    // The hook assigns skip for each statement, so just the insert of 3 is left out and the others
    // run.
    m_batch.OnBeforeStatementExec = [](TZADOBatchSql *, const QString &sql, bool &skip, qint64 &) {
        skip = sql == u"INSERT INTO u VALUES (3)";
    };
    // Setting stop to false lets the script go on after the failed SELECT, which is why 4 still
    // reaches the table.
    m_batch.OnStatementError = [&](TZADOBatchSql *, const Exception &e, bool &stop) {
        errors << e.Message();
        stop = false;
    };
    m_batch.ExecSQL();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(u"none")) << errors.first().toStdString();
    // 2 inserted, the skipped one counted with the previous count (2) again, then 1.
    EXPECT_EQ(m_batch.RowsAffected(), 2 + 2 + 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT group_concat(a) FROM u")), QStringLiteral("1,2,4"));

    m_batch.OnStatementError = nullptr;
    m_batch.OnBeforeStatementExec = nullptr;
    // With no error handler set, the database error leaves ExecSQL and reaches the caller.
    m_batch.Sql = {QStringLiteral("SELECT * FROM none")};
    EXPECT_THROW(m_batch.ExecSQL(), EDatabaseError);
    for (const char *message : {"BLOB file error.", "something else"}) {
        bool handled = false;
        m_batch.Sql = {QStringLiteral("SELECT 1")};
        // The hook throws before the SELECT runs, so these are plain exceptions and not database
        // errors. The one with the BLOB message is passed to OnStatementError and can be waved
        // through. The other leaves ExecSQL without the handler being asked, even though it would
        // have set stop to false.
        m_batch.OnBeforeStatementExec = [&](TZADOBatchSql *, const QString &, bool &, qint64 &) {
            throw Exception(QString::fromLatin1(message));
        };
        m_batch.OnStatementError = [&](TZADOBatchSql *, const Exception &, bool &stop) {
            handled = true;
            stop = false;
        };
        if (QByteArray(message).startsWith("BLOB"))
            EXPECT_NO_THROW(m_batch.ExecSQL());
        else
            EXPECT_THROW(m_batch.ExecSQL(), Exception);
        EXPECT_EQ(handled, QByteArray(message).startsWith("BLOB")) << message;
    }
}

TEST_F(BatchSqlTest, OnlySqlServerConnectionsRunScripts)
{
    m_batch.ServerCheck = IsSqlServerConnection;
    m_batch.Sql = {QStringLiteral("CREATE TABLE never (a int)")};
    const QString m = MessageOf([&] { m_batch.ExecSQL(); });
    EXPECT_TRUE(m.contains(u"SQL Server")) << m.toStdString();
    EXPECT_TRUE(m.contains(u"SQLite")) << m.toStdString();
    // A runner without a connection must fail with its own message, even when it has been given no
    // script.
    TZADOBatchSql unbound;
    EXPECT_EQ(MessageOf([&] { unbound.ExecSQL(); }),
              QStringLiteral("Connection component not defined."));
}

namespace {

// Opens a new connection to the test server, owned by the caller. Tests call TW_REQUIRE_SERVER
// first, since this opens the connection at once.
std::unique_ptr<TMariaDBConnection> MariaDb()
{
    const TestServer &s = MariaDbServer();
    auto c = std::make_unique<TMariaDBConnection>();
    c->Settings.Port = s.Port;
    c->Settings.User = s.User;
    c->Settings.Password = s.Password;
    c->Settings.Database = s.Database;
    c->Open();
    return c;
}

} // namespace

TEST(SqlLiterals, MySqlLiteralsOfEveryTypeCopyARowExactly)
{
    TW_REQUIRE_SERVER(MariaDbServer());
    auto c = MariaDb();
    const char *columns =
        "i tinyint, u bigint unsigned, d decimal(65,30), f double, g float, b bit(1), dt date,"
        " ts datetime, tm time, s varchar(50), bin varbinary(10), e enum('x','y'), n int";
    c->ExecScript(QStringLiteral("DROP TABLE IF EXISTS lit_src; DROP TABLE IF EXISTS lit_copy;"
                                 "CREATE TABLE lit_src (%1) CHARACTER SET utf8mb4;"
                                 "CREATE TABLE lit_copy (%1) CHARACTER SET utf8mb4;")
                      .arg(QLatin1String(columns)));
    // The first row holds awkward values: the lowest tinyint, the highest unsigned bigint, a
    // decimal finer than a double can hold, and a text with a quote, a backslash, a line break and
    // a four-byte character. Its binary value has a zero byte and 0x27, the code of the quote
    // character. The second row covers zeros and empty values, and between them n is both NULL and
    // set.
    c->ExecSQL(QString::fromUtf8(
        "INSERT INTO lit_src VALUES (-128, 18446744073709551615,"
        " -1.000000000000000000000000000001,"
        " 0.1e0, 1.5, b'1', '2024-02-29', '2024-01-02 03:04:05', '12:34:56',"
        " 'it''s \\\\ \"q\" \xc3\xa9 \xf0\x9f\x98\x80\\n', x'00ff27', 'y', NULL),"
        " (0, 0, 0, -2.5e-300, 0, b'0', '1000-01-01', '2024-01-01 00:00:00', '00:00:00', '',"
        " x'', 'x', 1)"));
    TMariaDBDataSet ds(*c);
    ds.Streamed = false;
    ds.SetSQL(QStringLiteral("SELECT * FROM lit_src"));
    ds.Open();
    QStringList inserts;
    for (; !ds.Eof(); ds.Next()) {
        QStringList values;
        for (int i = 0; i < ds.FieldCount(); ++i)
            values << FieldToMySQLLiteral(ds.Field(i));
        inserts << QStringLiteral("INSERT INTO lit_copy VALUES (%1)").arg(values.join(u','));
    }
    // A null field pointer gives an empty string, not the word NULL, which stands for a field
    // whose value is NULL.
    EXPECT_EQ(FieldToMySQLLiteral(nullptr), QString());
    // The literals are written for the server's usual mode (backslash escapes on).
    c->ExecSQL(QStringLiteral("SET SESSION sql_mode = ''"));
    for (const QString &insert : inserts)
        c->ExecSQL(insert);
    TMariaDBDataSet diff(*c);
    // EXCEPT treats two NULLs as equal, so the row with n NULL can match its copy, which a join on
    // = would not allow. A count of 0 means that each source row has an equal row in the copy.
    diff.SetSQL(QStringLiteral("SELECT count(*) FROM (SELECT * FROM lit_src EXCEPT"
                               " SELECT * FROM lit_copy) x"));
    diff.Open();
    EXPECT_EQ(diff.Field(0)->AsLargeInt(), 0) << inserts.join(u'\n').toStdString();
}

TEST(SqlLiterals, SqlServerLiteralsOfRealValues)
{
    TW_REQUIRE_SERVER(MariaDbServer());
    auto c = MariaDb();
    c->ExecScript(QStringLiteral("DROP TABLE IF EXISTS lit_bit; CREATE TABLE lit_bit (b bit(1));"
                                 "INSERT INTO lit_bit VALUES (b'1')"));
    TMariaDBDataSet ds(*c);
    // The bit value comes from a table column so that the result carries the bit type. The table
    // has one row, which makes the whole SELECT return one.
    ds.SetSQL(QString::fromUtf8(
        "SELECT -128, CAST(-12345678.90 AS decimal(10,2)), 3.14e0, CAST('2024-02-29' AS date),"
        " CAST('2024-01-02 03:04:05.678' AS datetime(3)), CAST('2024-01-01' AS datetime),"
        " CAST('2024-01-01 12:30:00' AS datetime(3)), CAST('23:59:58.789' AS time(3)), b,"
        " x'00ff10', x'', 'it''s  ', 'caf\xc3\xa9', NULL FROM lit_bit"));
    ds.Open();
    // Dates are written without separators, a form SQL Server reads the same under any DATEFORMAT
    // setting. A time of midnight is left out, and so are zero milliseconds: 12:30:00.000 becomes
    // '20240101 12:30:00'. Trailing blanks of a text are dropped, and the N prefix appears for the
    // text with a non-ASCII character.
    const char *const expected[] = {
        "-128", "-12345678.90", "3.14", "'20240229'", "'20240102 03:04:05.678'", "'20240101'",
        "'20240101 12:30:00'", "'23:59:58.789'", "1", "0x00FF10", "0x", "'it''s'",
        "N'caf\xc3\xa9'", "NULL"};
    // The loop indexes the expected list by field number, so a differing count has to end the test
    // here.
    ASSERT_EQ(ds.FieldCount(), int(std::size(expected)));
    for (int i = 0; i < ds.FieldCount(); ++i)
        EXPECT_EQ(FieldToMSSQLLiteral(ds.Field(i)), QString::fromUtf8(expected[i])) << i;
    EXPECT_EQ(BlobToHexLiteral(QByteArray()), QStringLiteral("0x"));
}
