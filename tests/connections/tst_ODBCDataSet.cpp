/*
 * Runs ODBC data sets against a SQLite file, PostgreSQL and MariaDB, and checks that values, field
 * types and NULLs survive the trip. The parameterised fixture connects to one source in SetUp;
 * CreateTyped then writes the rows built by Rows, and the typed-value test reads them back and
 * compares them with a second call of Rows, so one list serves as both input and expectation. The
 * ODBCTextValues tests use SQLite alone and check how values held as text turn into dates, numbers
 * and decimals.
 */
#include "connections/odbc/ODBCApi.h"
#include "connections/odbc/ODBCDataSet.h"
#include "tests/support/TestOdbc.h"

#include <QDate>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace testsupport;

namespace {

/// One source kind: how to reach it and its column types for the shared table.
struct TSource
{
    // Also becomes the test name's suffix and is compared with literals to pick the SQL in the
    // streaming test, so renaming a source means changing both places.
    const char *Name;
    std::function<const TestServer *()> Server;   ///< null for the embedded SQLite file
    // Table and column names have to agree across the sources, since one INSERT and one SELECT
    // serve them all.
    QString Ddl;
    /// Types the source reports for the text, memo and binary columns (several are fine).
    std::vector<TFieldType> TextTypes, MemoTypes, BlobTypes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of TSource;
// without it a failing parameter would be printed as raw bytes.
void PrintTo(const TSource &s, std::ostream *os)
{
    *os << s.Name;
}

// The lambdas put off asking for a server until SetUp calls them, so building this table during
// static initialisation touches none. MariaDB needs utf8mb4 because the test texts hold a
// character of four UTF-8 bytes.
const TSource kSources[] = {
    {"SQLite", nullptr,
     "CREATE TABLE typed (id integer PRIMARY KEY, i32 integer, i64 bigint, num decimal(18,4),"
     " dbl double, d date, t time, ts timestamp, txt varchar(200), memo text, bin blob)",
     {ftString, ftWideString}, {ftMemo, ftWideMemo}, {ftBlob}},
    {"PostgreSQL", [] { return &PostgresServer(); },
     "CREATE TABLE typed (id integer PRIMARY KEY, i32 integer, i64 bigint, num numeric(18,4),"
     " dbl double precision, d date, t time, ts timestamp(3), txt varchar(200), memo text,"
     " bin bytea)",
     {ftString, ftWideString}, {ftMemo, ftWideMemo}, {ftBlob, ftVarBytes}},
    {"MariaDB", [] { return &MariaDbServer(); },
     "CREATE TABLE typed (id int PRIMARY KEY, i32 int, i64 bigint, num decimal(18,4),"
     " dbl double, d date, t time, ts datetime(3), txt varchar(200), memo longtext,"
     " bin longblob) CHARACTER SET utf8mb4",
     {ftString, ftWideString}, {ftMemo, ftWideMemo}, {ftBlob}},
};

// Since 7 is odd, the first 256 bytes take every value once, zero included. The i / 256 term
// shifts the pattern from block to block: byte 0 is 0, while byte 256 is (1792 + 1) & 0xFF = 1, so
// a repeated or misplaced block shows up.
QByteArray Bytes(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + i / 256) & 0xFF);
    return b;
}

// Mixes separators, both kinds of quote, a line break, two-byte characters and one outside the
// 16-bit range, which takes two QChars in a QString.
const QString kText = QString::fromUtf8("a,b;\"q\" 'x'\r\nline2 \xc3\x98\xc3\x99\xc3\x9a\xc3\x9b "
                                        "\xc3\xa9 \xf0\x9f\x98\x80 end");

QString LongText()
{
    QString s;
    // The size is tested before each append, so the text ends with a whole line at 60000 QChars or
    // slightly more. The line number makes a lost or doubled piece visible.
    for (int i = 0; s.size() < 60000; ++i)
        s += QString::fromUtf8("line %1 \xc3\x98\xc3\x9b \xf0\x9f\x98\x80\r\n").arg(i);
    return s;
}

/// One row of the shared table, as inserted and as expected back.
struct TRow
{
    int Id;
    // QVariant rather than a plain integer, so that a row can hold NULL.
    QVariant I32, I64;
    // Kept as text because a double could not hold all the digits of a decimal(18,4). A null
    // string stands for NULL.
    QString Dec;
    QVariant Dbl;
    // An invalid date, time or timestamp stands for NULL. Midnight is a valid QTime, so the
    // 0:00:00 of row 2 is still a value.
    QDate D;
    QTime T;
    QDateTime Ts;
    QVariant Txt, Memo, Bin;
};

// Row 1 holds large ordinary values, row 2 limits and an empty string, row 3 NULL in every column
// but the id. Ids must ascend, because the reading test matches rows by position after ORDER BY
// id.
std::vector<TRow> Rows(bool sqlite)
{
    // The 123 milliseconds fit the three fractional digits that the server tables declare for ts.
    const QDateTime ts(QDate(2024, 2, 29), QTime(13, 14, 15, 123), Qt::UTC);
    // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold, so a detour through
    // floating point would change it. The smallest int is written as a subtraction because
    // 2147483648 does not fit an int literal. QString("") is empty but not null, which keeps it
    // apart from the NULL of row 3.
    std::vector<TRow> rows = {
        {1, 2147483647, qint64(9007199254740993LL), "1234567890.1234", 1.0 / 3.0,
         QDate(2024, 2, 29), QTime(23, 59, 58), ts, kText, LongText(), Bytes(300)},
        {2, -2147483647 - 1, std::numeric_limits<qint64>::min(), "-0.0001", -2.5e-300,
         QDate(1, 1, 1), QTime(0, 0, 0), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59),
                                                    Qt::UTC),
         QString(""), QString("x"), Bytes(100000)},
        {3, QVariant(), QVariant(), QString(), QVariant(), QDate(), QTime(), QDateTime(),
         QVariant(), QVariant(), QVariant()},
    };
    if (sqlite) {
        // SQLite keeps 2^31 in an "integer" column: a 32-bit fetch would wrap it.
        rows[0].I32 = qint64(2147483648LL);
        // Its driver hands doubles over as text of 15 digits; a value of more is cut there.
        rows[0].Dbl = 0.1;
    }
    return rows;
}

class ODBCSourceTest : public ::testing::TestWithParam<TSource>
{
protected:
    void SetUp() override
    {
        // Has to come before Connect, which looks up its driver by name.
        SetUpOdbcIni();
        const TSource &src = GetParam();
        if (src.Server) {
            const TestServer *server = src.Server();
            if (!server->Available) {
                // A server with a stated reason for its absence skips the test; one without a
                // reason fails it. Both macros return from SetUp, and GoogleTest then leaves out
                // the test body, so no test runs with a null m_conn.
                if (!server->SkipReason.isEmpty())
                    GTEST_SKIP() << server->SkipReason.toStdString();
                FAIL() << src.Name << " server did not start";
            }
            m_connStr = server->ConnectionString();
        } else {
            // The file lies in the fixture's own temporary directory, so each SQLite test starts
            // with an empty database.
            m_connStr = "Driver=SQLite3;Database=" + m_dir.filePath("test.db") + ";";
        }
        m_conn = std::make_unique<TODBCConnection>();
        m_conn->LoginTimeout = 10;
        m_conn->Connect(m_connStr);
    }

    // Errors pass through as exceptions; CreateTyped relies on that for its DROP.
    void Exec(const QString &sql)
    {
        TODBCDataSet q(*m_conn);
        q.SetSQL(sql);
        q.ExecSQL();
    }

    void CreateTyped()
    {
        // The servers may still hold the table from an earlier test, while a new database has none
        // and the DROP raises. If the table survives for some other reason, the CREATE that
        // follows raises and the test fails.
        try {
            Exec("DROP TABLE typed");
        } catch (const EDatabaseError &) {
        }
        Exec(GetParam().Ddl);
        TODBCDataSet ins(*m_conn);
        ins.ParseParameters = true;
        ins.SetSQL("INSERT INTO typed (id, i32, i64, num, dbl, d, t, ts, txt, memo, bin) VALUES "
                   "(:id, :i32, :i64, :num, :dbl, :d, :t, :ts, :txt, :memo, :bin)");
        // One statement is run for all rows. Every parameter is set again in each round, so no
        // value of the previous row is carried over.
        for (const TRow &r : Rows(IsSqlite())) {
            ins.SetParam("id", r.Id);
            ins.SetParam("i32", r.I32);
            ins.SetParam("i64", r.I64);
            // The type is given explicitly because neither a string nor an empty QVariant tells
            // that the column is a decimal.
            ins.SetParam("num", r.Dec.isNull() ? QVariant() : QVariant(r.Dec), ftBCD);
            ins.SetParam("dbl", r.Dbl);
            ins.SetParam("d", r.D.isValid() ? QVariant(r.D) : QVariant());
            ins.SetParam("t", r.T.isValid() ? QVariant(r.T) : QVariant());
            ins.SetParam("ts", r.Ts.isValid() ? QVariant(r.Ts) : QVariant());
            ins.SetParam("txt", r.Txt);
            ins.SetParam("memo", r.Memo);
            ins.SetParam("bin", r.Bin);
            ins.ExecSQL();
        }
    }

    bool IsSqlite() const { return !GetParam().Server; }

    // Declared before m_conn, so it is destroyed after it: the connection lets go of the database
    // file before the directory is removed.
    QTemporaryDir m_dir;
    QString m_connStr;
    std::unique_ptr<TODBCConnection> m_conn;
};

TEST_P(ODBCSourceTest, TypedValuesComeBackExactly)
{
    CreateTyped();
    const TSource &src = GetParam();
    TODBCDataSet q(*m_conn);
    q.SetSQL("SELECT id, i32, i64, num, dbl, d, t, ts, txt, memo, bin FROM typed ORDER BY id");
    q.Open();
    ASSERT_EQ(q.FieldCount(), 11);

    auto type = [&](const char *name) { return q.FieldByName(name)->DataType; };
    EXPECT_EQ(type("id"), ftInteger);
    EXPECT_EQ(type("i32"), IsSqlite() ? ftInteger : ftInteger);
    EXPECT_EQ(type("i64"), ftLargeint);
    EXPECT_EQ(type("num"), ftBCD);
    // The 18 and the 4 below are the precision and scale declared in the DDL.
    EXPECT_EQ(q.FieldByName("num")->Precision, 18);
    if (!IsSqlite()) {   // SQLite declares no scale in a result
        EXPECT_EQ(q.FieldByName("num")->Scale, 4);
    }
    EXPECT_EQ(type("dbl"), ftFloat);
    EXPECT_EQ(type("d"), ftDate);
    EXPECT_EQ(type("t"), ftTime);
    EXPECT_EQ(type("ts"), ftDateTime);
    auto oneOf = [](TFieldType t, const std::vector<TFieldType> &list) {
        return std::find(list.begin(), list.end(), t) != list.end();
    };
    EXPECT_TRUE(oneOf(type("txt"), src.TextTypes)) << FieldTypeName(type("txt")).toStdString();
    EXPECT_EQ(q.FieldByName("txt")->Size, 200);
    EXPECT_TRUE(oneOf(type("memo"), src.MemoTypes)) << FieldTypeName(type("memo")).toStdString();
    EXPECT_TRUE(oneOf(type("bin"), src.BlobTypes)) << FieldTypeName(type("bin")).toStdString();
    // PRIMARY KEY implies NOT NULL on the servers, and Required has to reflect it; txt carries no
    // such constraint.
    if (!IsSqlite()) {
        EXPECT_TRUE(q.FieldByName("id")->Required);
    }
    EXPECT_FALSE(q.FieldByName("txt")->Required);

    const std::vector<TRow> rows = Rows(IsSqlite());
    size_t n = 0;
    for (; !q.Eof(); q.Next(), ++n) {
        // Guards rows[n] against surplus rows. Missing rows are caught by the comparison of n
        // after the loop.
        ASSERT_LT(n, rows.size());
        const TRow &r = rows[n];
        SCOPED_TRACE(testing::Message() << src.Name << " row " << r.Id);
        EXPECT_EQ(q.FieldByName("id")->AsInteger(), r.Id);
        // Checks the NULL state and returns whether there is a value to compare. In row 3 it
        // returns false for every column, so no value is read there.
        const auto nullOr = [&](const char *f, bool null) {
            EXPECT_EQ(q.FieldByName(f)->IsNull(), null) << f;
            return !null;
        };
        if (nullOr("i32", r.I32.isNull())) {
            EXPECT_EQ(q.FieldByName("i32")->AsLargeInt(), r.I32.toLongLong());
        }
        if (nullOr("i64", r.I64.isNull())) {
            EXPECT_EQ(q.FieldByName("i64")->AsLargeInt(), r.I64.toLongLong());
            EXPECT_EQ(q.FieldByName("i64")->AsString(), QString::number(r.I64.toLongLong()));
        }
        if (nullOr("num", r.Dec.isNull())) {
            // The expected texts have exactly four decimals, matching the column's scale, so plain
            // string comparison is enough.
            EXPECT_EQ(BcdToPlainText(q.FieldByName("num")->AsBCD()), r.Dec);
        }
        if (nullOr("dbl", r.Dbl.isNull())) {
            EXPECT_EQ(q.FieldByName("dbl")->AsFloat(), r.Dbl.toDouble());
        }
        if (nullOr("d", !r.D.isValid())) {
            EXPECT_EQ(q.FieldByName("d")->AsDateTime(), QDateTime(r.D, QTime(0, 0), Qt::UTC));
        }
        if (nullOr("t", !r.T.isValid())) {
            EXPECT_EQ(q.FieldByName("t")->AsDateTime().time(), r.T);
        }
        if (nullOr("ts", !r.Ts.isValid())) {
            EXPECT_EQ(q.FieldByName("ts")->AsDateTime(), r.Ts);
            // QDateTime compares instants, so a local time for the same moment would pass the
            // check above; the time spec needs its own.
            EXPECT_EQ(q.FieldByName("ts")->AsDateTime().timeSpec(), Qt::UTC);
        }
        if (nullOr("txt", r.Txt.isNull())) {
            EXPECT_EQ(q.FieldByName("txt")->AsString(), r.Txt.toString());
        }
        if (nullOr("memo", r.Memo.isNull())) {
            EXPECT_EQ(q.FieldByName("memo")->AsString(), r.Memo.toString());
        }
        if (nullOr("bin", r.Bin.isNull())) {
            EXPECT_EQ(q.FieldByName("bin")->AsBytes(), r.Bin.toByteArray());
        }
    }
    EXPECT_EQ(n, rows.size());
    q.Close();
    EXPECT_FALSE(q.Active());
}

TEST_P(ODBCSourceTest, NamedParameterBindsA64BitValue)
{
    CreateTyped();
    TODBCDataSet q(*m_conn);
    q.SetQueryFlags(TODBCDataSet::qfForwardOnly | TODBCDataSet::qfParseParams);
    // The ':' inside the literal and the comment are no parameters.
    q.SetSQL("SELECT id, 'a:b' AS lit FROM typed /* :nope */ WHERE i64 = :p -- :nope\n"
             " ORDER BY id");
    // This is the i64 of row 1. The NULL of row 3 never equals a parameter, so exactly one row is
    // expected.
    q.SetParam("p", qint64(9007199254740993LL));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(0)->AsInteger(), 1);
    EXPECT_EQ(q.Field(1)->AsString(), "a:b");
    q.Next();
    EXPECT_TRUE(q.Eof());

    // 2^53 + 1 and 2^53 differ only beyond a double's precision.
    q.Close();
    // Reopens the same statement with only the parameter changed. No row holds this value; if
    // either side were rounded to a double, row 1 would match.
    q.SetParam("p", qint64(9007199254740992LL));
    q.Open();
    EXPECT_TRUE(q.Eof());
}

TEST_P(ODBCSourceTest, LargeResultStreamsThroughRowArrays)
{
    const int count = 200000;
    QString sql;
    if (GetParam().Name == QLatin1String("PostgreSQL"))
        sql = QStringLiteral("SELECT g AS n, g * 2 AS m FROM generate_series(1, %1) g");
    else
        sql = QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                             "WHERE n < %1) SELECT n, n * 2 AS m FROM c");
    // A session setting, so it must go through the same connection as the query below.
    if (GetParam().Name == QLatin1String("MariaDB"))
        Exec("SET max_recursive_iterations = 1000000");   // else it stops silently at 1000
    if (IsSqlite()) {
        // SQLite names no type for computed columns; a table declares them.
        Exec("CREATE TABLE big (n integer, m bigint)");
        Exec("INSERT INTO big " + sql.arg(count));
        // The trailing comment keeps a %1 in the text, so the arg(count) below works for every
        // source.
        sql = QStringLiteral("SELECT n, m FROM big -- %1");
    }
    TODBCDataSet q(*m_conn);
    q.SetSQL(sql.arg(count));
    q.Open();
    // More than one row per fetch shows that the block path is the one being tested.
    EXPECT_GT(q.RowArraySize(), 1);
    qint64 rows = 0, sum = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        // As m is 2n, each row adds exactly 1 (n = 5 gives 10 - 10 + 1), so the sum equals the row
        // count; a wrong column value shifts it.
        sum += q.Field(1)->AsLargeInt() - 2 * q.Field(0)->AsLargeInt() + 1;
    }
    EXPECT_EQ(rows, count);
    EXPECT_EQ(sum, count);
}

TEST_P(ODBCSourceTest, TrimFlagDropsTrailingBlanks)
{
    TODBCDataSet q(*m_conn);
    q.SetQueryFlags(TODBCDataSet::qfTrimStrings);
    q.SetSQL("SELECT 'ab  ' AS s");
    q.Open();
    EXPECT_EQ(q.Field(0)->AsString(), "ab");
    q.Close();
    // Trimming is switched off between Close and Open, without setting the SQL again, and the
    // second Open must follow the new value.
    q.TrimStrings = false;
    q.Open();
    EXPECT_EQ(q.Field(0)->AsString(), "ab  ");
}

// ExecSQL and a failed Open kept their statement handle; freeing it after the connection had
// gone crashed the process.
TEST_P(ODBCSourceTest, DataSetFreedAfterItsConnectionDoesNotCrash)
{
    // Held by pointer so that the order of destruction can be chosen below: first the connection,
    // then both data sets.
    auto exec = std::make_unique<TODBCDataSet>(*m_conn);
    exec->SetSQL("CREATE TABLE leftover (x integer)");
    exec->ExecSQL();
    auto failed = std::make_unique<TODBCDataSet>(*m_conn);
    failed->SetSQL("SELECT * FROM no_such_table");
    EXPECT_THROW(failed->Open(), EDatabaseError);
    // Also removes the table, which would otherwise stay on a server and make the next run's
    // CREATE fail.
    exec->SetSQL("DROP TABLE leftover");
    exec->ExecSQL();   // the data set works again after a freed handle
    m_conn->Disconnect();
    m_conn.reset();
    exec.reset();
    failed.reset();
}

// The source name replaces the numeric suffix. GoogleTest wants these names unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Sources, ODBCSourceTest, ::testing::ValuesIn(kSources),
                         [](const auto &info) { return std::string(info.param.Name); });

// Values held as text (as the SQLite3 driver hands every scalar over) are converted by the data
// set: the usual layouts take a short path, anything else the general one; both must agree.
TEST(ODBCTextValues, ConvertLikeTheGeneralForm)
{
    SetUpOdbcIni();
    QTemporaryDir dir;
    TODBCConnection conn;
    conn.Connect("Driver=SQLite3;Database=" + dir.filePath("v.db") + ";");
    enum TKind { kDateTime, kInt, kFloat, kBcd };
    // The date expected with a value that holds only a time.
    const QDate zero(1899, 12, 30);
    auto utc = [](QDate d, QTime t) { return QVariant(QDateTime(d, t, Qt::UTC)); };
    struct Case { const char *text; TKind kind; QVariant expected; };   // null: raises
    // Some results are easy to break: 23:59:59.9996 is cut to 999 ms, since rounding would carry
    // into the next day; 12.75 read as an integer drops its fraction; a decimal keeps its trailing
    // zeros. One-digit hours, minutes and seconds are accepted, one-digit months and days are not.
    const Case cases[] = {
        {"2024-03-05", kDateTime, utc(QDate(2024, 3, 5), QTime(0, 0))},
        {"2024-03-05 14:07:09", kDateTime, utc(QDate(2024, 3, 5), QTime(14, 7, 9))},
        {"2024-03-05T14:07:09.25", kDateTime, utc(QDate(2024, 3, 5), QTime(14, 7, 9, 250))},
        {" 2024-03-05 14:07 ", kDateTime, utc(QDate(2024, 3, 5), QTime(14, 7))},
        {"14:07:09", kDateTime, utc(zero, QTime(14, 7, 9))},
        {"23:59:59.9996", kDateTime, utc(zero, QTime(23, 59, 59, 999))},
        {"2024-03-05 9:7:5", kDateTime, utc(QDate(2024, 3, 5), QTime(9, 7, 5))},
        {"2024-02-30", kDateTime, QVariant()},
        {"2024-03-05 24:00:00", kDateTime, QVariant()},
        {"2024-3-5", kDateTime, QVariant()},
        {" 42 ", kInt, qint64(42)},
        {"-9007199254740993", kInt, qint64(-9007199254740993LL)},
        {"+7", kInt, qint64(7)},
        {"9223372036854775807", kInt, qint64(std::numeric_limits<qint64>::max())},
        {"12.75", kInt, qint64(12)},
        {"x1", kInt, QVariant()},
        {"-0.5", kFloat, -0.5},
        {"1.5e3", kFloat, 1500.0},
        {"0.1", kFloat, 0.1},
        {"1e-310", kFloat, 1e-310},
        {"abc", kFloat, QVariant()},
        {" 12.500 ", kBcd, QStringLiteral("12.500")},
        {"-0.001", kBcd, QStringLiteral("-0.001")},
        {"1,5", kBcd, QVariant()},
    };
    TODBCDataSet ddl(conn);
    ddl.SetSQL("CREATE TABLE v (id integer, t varchar(40))");
    ddl.ExecSQL();
    for (size_t i = 0; i < std::size(cases); ++i) {
        TODBCDataSet ins(conn);
        ins.SetSQL("INSERT INTO v VALUES (?, ?)");
        // The index serves as id, so ORDER BY id returns the rows in the order of cases and the
        // loop below can walk both together.
        ins.SetParam("id", int(i));
        ins.SetParam("t", QString::fromUtf8(cases[i].text));
        ins.ExecSQL();
    }
    TODBCDataSet q(conn);
    q.SetSQL("SELECT t FROM v ORDER BY id");
    q.Open();
    for (const Case &c : cases) {
        ASSERT_FALSE(q.Eof());
        TField *f = q.Field(0);
        QVariant got;
        // A refused conversion leaves a null QVariant, which is what the table expects for such
        // texts. An exception of another type is not caught and fails the test.
        try {
            switch (c.kind) {
            case kDateTime: got = f->AsDateTime(); break;
            case kInt: got = f->AsLargeInt(); break;
            case kFloat: got = f->AsFloat(); break;
            case kBcd: got = BcdToPlainText(f->AsBCD()); break;
            }
        } catch (const EDataSetError &) {
            got = QVariant();
        }
        EXPECT_EQ(got, c.expected) << c.text;
        q.Next();
    }
}

// Columns after a long one are read with SQLGetData into a buffer sized from the driver's
// report. A value longer than that (SQLite keeps text in an integer or date column) must come
// back whole, not cut and not with bytes from beyond the buffer.
TEST(ODBCTextValues, ValueLongerThanItsReportedSizeAfterALongColumnIsReadWhole)
{
    SetUpOdbcIni();
    QTemporaryDir dir;
    TODBCConnection conn;
    conn.Connect("Driver=SQLite3;Database=" + dir.filePath("w.db") + ";");
    TODBCDataSet ddl(conn);
    ddl.SetSQL("CREATE TABLE w (b blob, i integer, d date, n integer)");
    ddl.ExecSQL();
    // 3002 characters but 3003 bytes in UTF-8, so mixing up the two counts shows; the final mark
    // reveals a lost tail.
    const QString longText = QString::fromUtf8("\xc3\x98") + QString(3000, u'z') + u'!';
    TODBCDataSet ins(conn);
    ins.SetSQL("INSERT INTO w VALUES (?, ?, ?, ?)");
    ins.SetParam("b", QByteArray(5000, 'b'));
    ins.SetParam("i", longText);
    ins.SetParam("d", QString(200, u'd'));
    // A short value behind the two overlong ones shows that the next column is still read
    // correctly.
    ins.SetParam("n", 7);
    ins.ExecSQL();
    // Short values and a NULL follow the long row, so anything left over from that row would show
    // in the second one.
    ins.SetParam("i", QStringLiteral("42"));
    ins.SetParam("d", QStringLiteral("2024-03-05"));
    ins.SetParam("n", QVariant());
    ins.ExecSQL();
    TODBCDataSet q(conn);
    // The table has no id column; rowid gives the order of insertion.
    q.SetSQL("SELECT b, i, d, n FROM w ORDER BY rowid");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(0)->AsBytes(), QByteArray(5000, 'b'));
    EXPECT_EQ(q.Field(1)->AsString(), longText);
    EXPECT_EQ(q.Field(2)->AsString(), QString(200, u'd'));
    EXPECT_EQ(q.Field(3)->AsLargeInt(), 7);
    q.Next();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(1)->AsLargeInt(), 42);
    EXPECT_EQ(q.Field(2)->AsDateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC));
    EXPECT_TRUE(q.Field(3)->IsNull());
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// SQLite keeps a decimal column's value as a floating-point number when it is not an integer,
// and its driver writes small and large ones with an exponent ("1.0e-05"): they are still
// decimal numbers.
TEST(ODBCTextValues, SqliteDecimalsWrittenWithAnExponentAreDecimals)
{
    SetUpOdbcIni();
    QTemporaryDir dir;
    TODBCConnection conn;
    conn.Connect("Driver=SQLite3;Database=" + dir.filePath("e.db") + ";");
    TODBCDataSet ddl(conn);
    ddl.SetSQL("CREATE TABLE e (id integer, n decimal(30,8))");
    ddl.ExecSQL();
    struct Case { const char *value; const char *expected; };
    // The exponent has to be written out: -2.5e21 becomes 25 followed by 20 zeros. The last two
    // cases make sure that plain numbers stay as they are.
    const Case cases[] = {
        {"0.00001", "0.00001"}, {"-0.00000123", "-0.00000123"}, {"1e20", "100000000000000000000"},
        {"-2.5e21", "-2500000000000000000000"}, {"12.5", "12.5"}, {"0", "0"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        TODBCDataSet ins(conn);
        // The value is put into the statement as a literal instead of being bound, so SQLite
        // itself parses it as a number.
        ins.SetSQL(QStringLiteral("INSERT INTO e VALUES (%1, %2)").arg(i).arg(cases[i].value));
        ins.ExecSQL();
    }
    TODBCDataSet q(conn);
    q.SetSQL("SELECT n FROM e ORDER BY id");
    q.Open();
    for (const Case &c : cases) {
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(BcdToPlainText(q.Field(0)->AsBCD()), QString::fromLatin1(c.expected))
            << c.value << " read as " << q.Field(0)->AsString().toStdString();
        q.Next();
    }
}

} // namespace
