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

class BatchSqlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpOdbcIni();
        m_connection.Connect(QStringLiteral("Driver=SQLite3;Database=")
                             + m_dir.filePath(QStringLiteral("script.db")));
        m_batch.SetConnection(&m_connection);
        m_batch.ServerCheck = [](TODBCConnection &) { return true; };
    }

    /// The statements a script is cut into (none of them run).
    QStringList Statements(const QString &script)
    {
        QStringList seen;
        m_batch.Sql = script.split(QStringLiteral("\r\n"));
        m_batch.OnBeforeStatementExec = [&](TZADOBatchSql *, const QString &sql, bool &skip,
                                            qint64 &) {
            seen << sql;
            skip = true;
        };
        m_batch.ExecSQL();
        m_batch.OnBeforeStatementExec = nullptr;
        return seen;
    }

    QString Scalar(const QString &sql)
    {
        TODBCDataSet ds(m_connection);
        ds.SetSQL(sql);
        ds.Open();
        return ds.Field(0)->AsString();
    }

    QTemporaryDir m_dir;
    TODBCConnection m_connection;
    TZADOBatchSql m_batch;
};

} // namespace

TEST_F(BatchSqlTest, StatementsEndAtGoLinesOnly)
{
    struct Case { const char *Script; QStringList Expected; };
    const QString header = QStringLiteral("-- Definition for view v\r\n--\r\n\r\n");
    const QString farHeader = QStringLiteral("/*") + QString(520, u'x')
                              + QStringLiteral("*/\r\n-- Definition for x\r\nCREATE VIEW w");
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
    m_batch.Sql = {QStringLiteral("PRAGMA synchronous = OFF"), QStringLiteral("GO"),
                   QStringLiteral("CREATE TABLE t (a int, s text)"), QStringLiteral("GO")};
    // A long stream whose 10000-byte slices fall inside multi-byte characters.
    const QString text = QStringLiteral("caf\u00e9 \u20ac \U0001F600 ").repeated(20);
    QByteArray script;
    int rows = 0;
    while (script.size() < 35000) {
        script += QStringLiteral("INSERT INTO t VALUES (%1, '%2%1')\r\nGO\r\n")
                      .arg(QString::number(++rows), text).toUtf8();
    }
    script += "INSERT INTO t SELECT a + 100000, s FROM t WHERE a <= 2";
    QBuffer stream(&script);
    stream.open(QIODevice::ReadOnly);
    m_batch.SqlStream = &stream;
    m_batch.ExecSQL();
    EXPECT_EQ(m_batch.RowsAffected(), rows + 2);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), rows + 2);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM t WHERE s <> '%1' || (a % 100000)")
                         .arg(text)).toInt(), 0);
}

TEST_F(BatchSqlTest, SkippedStatementsKeepThePreviousCountAndErrorsGoWhereAsked)
{
    m_batch.Sql = QStringLiteral("CREATE TABLE u (a int)\r\nGO\r\nINSERT INTO u VALUES (1), (2)"
                                 "\r\nGO\r\nINSERT INTO u VALUES (3)\r\nGO\r\nSELECT * FROM none"
                                 "\r\nGO\r\nINSERT INTO u VALUES (4)")
                      .split(QStringLiteral("\r\n"));
    QStringList errors;
    m_batch.OnBeforeStatementExec = [](TZADOBatchSql *, const QString &sql, bool &skip, qint64 &) {
        skip = sql == u"INSERT INTO u VALUES (3)";
    };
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
    m_batch.Sql = {QStringLiteral("SELECT * FROM none")};
    EXPECT_THROW(m_batch.ExecSQL(), EDatabaseError);
    for (const char *message : {"BLOB file error.", "something else"}) {
        bool handled = false;
        m_batch.Sql = {QStringLiteral("SELECT 1")};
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
    TZADOBatchSql unbound;
    EXPECT_EQ(MessageOf([&] { unbound.ExecSQL(); }),
              QStringLiteral("Connection component not defined."));
}

namespace {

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
    EXPECT_EQ(FieldToMySQLLiteral(nullptr), QString());
    // The literals are written for the server's usual mode (backslash escapes on).
    c->ExecSQL(QStringLiteral("SET SESSION sql_mode = ''"));
    for (const QString &insert : inserts)
        c->ExecSQL(insert);
    TMariaDBDataSet diff(*c);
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
    ds.SetSQL(QString::fromUtf8(
        "SELECT -128, CAST(-12345678.90 AS decimal(10,2)), 3.14e0, CAST('2024-02-29' AS date),"
        " CAST('2024-01-02 03:04:05.678' AS datetime(3)), CAST('2024-01-01' AS datetime),"
        " CAST('2024-01-01 12:30:00' AS datetime(3)), CAST('23:59:58.789' AS time(3)), b,"
        " x'00ff10', x'', 'it''s  ', 'caf\xc3\xa9', NULL FROM lit_bit"));
    ds.Open();
    const char *const expected[] = {
        "-128", "-12345678.90", "3.14", "'20240229'", "'20240102 03:04:05.678'", "'20240101'",
        "'20240101 12:30:00'", "'23:59:58.789'", "1", "0x00FF10", "0x", "'it''s'",
        "N'caf\xc3\xa9'", "NULL"};
    ASSERT_EQ(ds.FieldCount(), int(std::size(expected)));
    for (int i = 0; i < ds.FieldCount(); ++i)
        EXPECT_EQ(FieldToMSSQLLiteral(ds.Field(i)), QString::fromUtf8(expected[i])) << i;
    EXPECT_EQ(BlobToHexLiteral(QByteArray()), QStringLiteral("0x"));
}
