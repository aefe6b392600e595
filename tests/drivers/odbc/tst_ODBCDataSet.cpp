#include "drivers/odbc/ODBCApi.h"
#include "drivers/odbc/ODBCDataSet.h"
#include "core/project/QueryParams.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

using namespace testsupport;

namespace {

/// One source kind: how to reach it and its column types for the shared table.
struct TSource
{
    const char *Name;
    std::function<const TestServer *()> Server;   ///< null for the embedded SQLite file
    QString Ddl;
    /// Types the source reports for the text, memo and binary columns (several are fine).
    std::vector<TFieldType> TextTypes, MemoTypes, BlobTypes;
    /// Long text and binary columns beside a short one, and date-times with microseconds.
    QString LongDdl, MicroDdl;
};

void PrintTo(const TSource &s, std::ostream *os)
{
    *os << s.Name;
}

const TSource kSources[] = {
    {"SQLite", nullptr,
     "CREATE TABLE typed (id integer PRIMARY KEY, i32 integer, i64 bigint, num decimal(18,4),"
     " dbl double, d date, t time, ts timestamp, txt varchar(200), memo text, bin blob)",
     {ftString, ftWideString}, {ftMemo, ftWideMemo}, {ftBlob},
     "CREATE TABLE edges (id integer, t text, b blob, n varchar(10))",
     "CREATE TABLE micro (id integer, ts timestamp, t time)"},
    {"PostgreSQL", [] { return &PostgresServer(); },
     "CREATE TABLE typed (id integer PRIMARY KEY, i32 integer, i64 bigint, num numeric(18,4),"
     " dbl double precision, d date, t time, ts timestamp(3), txt varchar(200), memo text,"
     " bin bytea)",
     {ftString, ftWideString}, {ftMemo, ftWideMemo}, {ftBlob, ftVarBytes},
     "CREATE TABLE edges (id integer, t text, b bytea, n varchar(10))",
     "CREATE TABLE micro (id integer, ts timestamp(6), t time(6))"},
    {"MariaDB", [] { return &MariaDbServer(); },
     "CREATE TABLE typed (id int PRIMARY KEY, i32 int, i64 bigint, num decimal(18,4),"
     " dbl double, d date, t time, ts datetime(3), txt varchar(200), memo longtext,"
     " bin longblob) CHARACTER SET utf8mb4",
     {ftString, ftWideString}, {ftMemo, ftWideMemo}, {ftBlob},
     "CREATE TABLE edges (id int, t longtext, b longblob, n varchar(10)) CHARACTER SET utf8mb4",
     "CREATE TABLE micro (id int, ts datetime(6), t time(6))"},
};

QByteArray Bytes(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + i / 256) & 0xFF);
    return b;
}

const QString kText = QString::fromUtf8("a,b;\"q\" 'x'\r\nline2 \xc3\x98\xc3\x99\xc3\x9a\xc3\x9b "
                                        "\xc3\xa9 \xf0\x9f\x98\x80 end");

QString LongText()
{
    QString s;
    for (int i = 0; s.size() < 60000; ++i)
        s += QString::fromUtf8("line %1 \xc3\x98\xc3\x9b \xf0\x9f\x98\x80\r\n").arg(i);
    return s;
}

/// One row of the shared table, as inserted and as expected back.
struct TRow
{
    int Id;
    QVariant I32, I64;
    QString Dec;
    QVariant Dbl;
    QDate D;
    QTime T;
    QDateTime Ts;
    QVariant Txt, Memo, Bin;
};

std::vector<TRow> Rows(bool sqlite)
{
    const QDateTime ts(QDate(2024, 2, 29), QTime(13, 14, 15, 123), Qt::UTC);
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
    }
    return rows;
}

class ODBCSourceTest : public ::testing::TestWithParam<TSource>
{
protected:
    void SetUp() override
    {
        SetUpOdbcIni();
        const TSource &src = GetParam();
        if (src.Server) {
            const TestServer *server = src.Server();
            if (!server->Available) {
                if (!server->SkipReason.isEmpty())
                    TW_SKIP_MISSING(server->SkipReason.toStdString());
                FAIL() << src.Name << " server did not start";
            }
            m_connStr = server->ConnectionString();
        } else {
            m_connStr = "Driver=SQLite3;Database=" + m_dir.filePath("test.db") + ";";
        }
        m_conn = std::make_unique<TODBCConnection>();
        m_conn->LoginTimeout = 10;
        m_conn->Connect(m_connStr);
    }

    void Exec(const QString &sql)
    {
        TODBCDataSet q(*m_conn);
        q.SetSQL(sql);
        q.ExecSQL();
    }

    /// A text and a binary value of a row of the edges table.
    struct TEdgeRow
    {
        QVariant T, B;
    };

    /// Creates the edges table anew with \a rows (ids 0, 1, ...; n is "n" and the id).
    void CreateEdges(const std::vector<TEdgeRow> &rows)
    {
        try {
            Exec("DROP TABLE edges");
        } catch (const EDatabaseError &) {
        }
        Exec(GetParam().LongDdl);
        TODBCDataSet ins(*m_conn);
        ins.SetSQL("INSERT INTO edges (id, t, b, n) VALUES (?, ?, ?, ?)");
        for (size_t i = 0; i < rows.size(); ++i) {
            ins.Params().clear();
            ins.SetParam("id", int(i));
            ins.SetParam("t", rows[i].T, ftMemo);
            ins.SetParam("b", rows[i].B, ftBlob);
            ins.SetParam("n", QStringLiteral("n%1").arg(i));
            ins.ExecSQL();
        }
    }

    void CreateTyped()
    {
        try {
            Exec("DROP TABLE typed");
        } catch (const EDatabaseError &) {
        }
        Exec(GetParam().Ddl);
        TODBCDataSet ins(*m_conn);
        ins.ParseParameters = true;
        ins.SetSQL("INSERT INTO typed (id, i32, i64, num, dbl, d, t, ts, txt, memo, bin) VALUES "
                   "(:id, :i32, :i64, :num, :dbl, :d, :t, :ts, :txt, :memo, :bin)");
        for (const TRow &r : Rows(IsSqlite())) {
            ins.SetParam("id", r.Id);
            ins.SetParam("i32", r.I32);
            ins.SetParam("i64", r.I64);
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

    /// A query of \a count rows (n, m) with m = 2n, read straight from the server; on SQLite
    /// from a table it fills (SQLite names no type for computed columns).
    QString NumbersQuery(int count)
    {
        QString sql;
        if (GetParam().Name == QLatin1String("PostgreSQL"))
            sql = QStringLiteral("SELECT g AS n, g * 2 AS m FROM generate_series(1, %1) g");
        else
            sql = QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                                 "WHERE n < %1) SELECT n, n * 2 AS m FROM c");
        if (GetParam().Name == QLatin1String("MariaDB"))
            Exec("SET max_recursive_iterations = 1000000");   // else it stops silently at 1000
        if (IsSqlite()) {
            Exec("CREATE TABLE big (n integer, m bigint)");
            Exec("INSERT INTO big " + sql.arg(count));
            sql = QStringLiteral("SELECT n, m FROM big -- %1");
        }
        return sql.arg(count);
    }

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
    if (!IsSqlite()) {
        EXPECT_TRUE(q.FieldByName("id")->Required);
    }
    EXPECT_FALSE(q.FieldByName("txt")->Required);

    const std::vector<TRow> rows = Rows(IsSqlite());
    size_t n = 0;
    for (; !q.Eof(); q.Next(), ++n) {
        ASSERT_LT(n, rows.size());
        const TRow &r = rows[n];
        SCOPED_TRACE(testing::Message() << src.Name << " row " << r.Id);
        EXPECT_EQ(q.FieldByName("id")->AsInteger(), r.Id);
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

// Long columns are bound with a bounded buffer; a value the driver cuts is read again whole by
// the road the driver allows. Every value at the edges of the buffer (one byte under it, at it,
// over it, a character cut in two), a 1 MB value amid short ones, NULLs beside long values and
// a result of only long columns come back equal to the source.
TEST_P(ODBCSourceTest, LongValuesAtTheEdgesOfTheBoundBufferComeBackWhole)
{
    // 1024: where drivers fetched one row at a time bind a text that may be cut.
    for (const int buffer : {64, 1024, TODBCDataSet(*m_conn).LongBufferSize}) {
        SCOPED_TRACE(testing::Message() << "buffer " << buffer);
        // A text value holds one byte less than the buffer (its end mark), a binary one not.
        const int text = buffer - 1;
        auto ascii = [](int n) { return QString(n, u'x'); };
        // The two-byte character straddles the end of the buffer.
        const QString straddle = ascii(text - 1) + QString::fromUtf8("\xC3\xA9") + u'z';
        const QString mega = QString::fromUtf8("\xE2\x82\xAC") + ascii(1 << 20) + u'!';
        using Row = TEdgeRow;
        const std::vector<Row> rows = {
            {ascii(text - 1), Bytes(buffer - 1)},
            {ascii(text), Bytes(buffer)},
            {ascii(text + 1), Bytes(buffer + 1)},
            {straddle, QVariant()},
            {QVariant(), Bytes(3 * buffer)},
            {mega, Bytes(1 << 20)},
            {QVariant(), QVariant()},
            {QString("short"), Bytes(1)},
            {ascii(5 * text), QVariant()},
            {QString(""), QByteArray("")},
        };
        CreateEdges(rows);
        for (const char *sql : {"SELECT id, t, b, n FROM edges ORDER BY id",
                                "SELECT t, b FROM edges ORDER BY id"}) {
            SCOPED_TRACE(sql);
            const bool onlyLong = QByteArray(sql).startsWith("SELECT t");
            TODBCDataSet q(*m_conn);
            q.LongBufferSize = buffer;
            q.SetSQL(sql);
            q.Open();
            TField *t = q.FieldByName("t");
            TField *b = q.FieldByName("b");
            size_t n = 0;
            for (; !q.Eof(); q.Next(), ++n) {
                ASSERT_LT(n, rows.size());
                SCOPED_TRACE(testing::Message() << "row " << n);
                const Row &r = rows[n];
                // The empty text reads as NULL on a server that keeps none apart; not here.
                EXPECT_EQ(t->IsNull(), r.T.isNull());
                EXPECT_EQ(t->AsString(), r.T.toString());
                QByteArrayView view;
                ASSERT_TRUE(t->AsUtf8View(view));
                EXPECT_EQ(view, r.T.toString().toUtf8());
                EXPECT_EQ(b->IsNull(), r.B.isNull());
                EXPECT_EQ(b->AsBytes(), r.B.toByteArray());
                if (!onlyLong) {
                    EXPECT_EQ(q.FieldByName("n")->AsString(), QStringLiteral("n%1").arg(n));
                    EXPECT_EQ(q.FieldByName("id")->AsInteger(), int(n));
                }
            }
            EXPECT_EQ(n, rows.size());
        }
    }
}

// TEXT and BLOB columns (of at most 65,535 bytes a value) at their longest, also in characters of
// three and four bytes, beside short, empty and NULL values over more rows than one fetch
// takes: every value comes back whole.
TEST_P(ODBCSourceTest, TextAndBlobColumnsAtTheirLongestComeBackWhole)
{
    const QString source = QString::fromLatin1(GetParam().Name);
    const QString ddl = source == u"PostgreSQL"
                            ? QStringLiteral("CREATE TABLE tb (id integer, t text, b bytea)")
                        : source == u"MariaDB"
                            ? QStringLiteral("CREATE TABLE tb (id int, t text, b blob) "
                                             "CHARACTER SET utf8mb4")
                            : QStringLiteral("CREATE TABLE tb (id integer, t text, b blob)");
    try {
        Exec("DROP TABLE tb");
    } catch (const EDatabaseError &) {
    }
    Exec(ddl);
    const QString euro = QString::fromUtf8("\xE2\x82\xAC");
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    const std::vector<QVariant> texts = {
        QString(65535, u'x'), euro.repeated(21845), smile.repeated(16383) + QStringLiteral("xyz"),
        QString(65534, u'y'), QStringLiteral("short"), QString(""), QVariant()};
    const std::vector<QVariant> blobs = {Bytes(65535), Bytes(65534), QVariant(), Bytes(1)};
    const int rows = 40;
    TODBCDataSet ins(*m_conn);
    ins.SetSQL("INSERT INTO tb (id, t, b) VALUES (?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        ins.Params().clear();
        ins.SetParam("id", i);
        ins.SetParam("t", texts[size_t(i) % texts.size()], ftMemo);
        ins.SetParam("b", blobs[size_t(i) % blobs.size()], ftBlob);
        ins.ExecSQL();
    }
    TODBCDataSet q(*m_conn);
    q.SetSQL("SELECT id, t, b FROM tb ORDER BY id");
    q.Open();
    int n = 0;
    for (; !q.Eof(); q.Next(), ++n) {
        SCOPED_TRACE(testing::Message() << "row " << n);
        const QVariant &t = texts[size_t(n) % texts.size()];
        const QVariant &b = blobs[size_t(n) % blobs.size()];
        EXPECT_EQ(q.Field(0)->AsInteger(), n);
        EXPECT_EQ(q.Field(1)->IsNull(), t.isNull());
        QByteArrayView view;
        ASSERT_TRUE(q.Field(1)->AsUtf8View(view));
        EXPECT_EQ(view, t.toString().toUtf8());
        EXPECT_EQ(q.Field(2)->IsNull(), b.isNull());
        EXPECT_EQ(q.Field(2)->AsBytes(), b.toByteArray());
    }
    EXPECT_EQ(n, rows);
}

// The data set keeps microseconds of date-times and times (QDateTime holds milliseconds).
TEST_P(ODBCSourceTest, DateTimesKeepTheirMicroseconds)
{
    try {
        Exec("DROP TABLE micro");
    } catch (const EDatabaseError &) {
    }
    Exec(GetParam().MicroDdl);
    Exec("INSERT INTO micro VALUES (1, '2024-02-29 13:45:07.123456', '23:59:59.999999')");
    Exec("INSERT INTO micro VALUES (2, '1999-12-31 00:00:00.000001', '00:00:00.5')");
    TODBCDataSet q(*m_conn);
    q.SetSQL("SELECT ts, t FROM micro ORDER BY id");
    q.Open();
    struct Want { int Y, Mo, D, H, Mi, S, Us, TH, TMi, TS, TUs; };
    const Want want[] = {{2024, 2, 29, 13, 45, 7, 123456, 23, 59, 59, 999999},
                         {1999, 12, 31, 0, 0, 0, 1, 0, 0, 0, 500000}};
    for (const Want &w : want) {
        ASSERT_FALSE(q.Eof());
        const TTimeStamp ts = q.Field(0)->AsTimeStamp();
        EXPECT_EQ(QDate(ts.Year, ts.Month, ts.Day), QDate(w.Y, w.Mo, w.D));
        EXPECT_EQ(QTime(ts.Hour, ts.Minute, ts.Second), QTime(w.H, w.Mi, w.S));
        EXPECT_EQ(ts.Microsecond, w.Us);
        // Milliseconds of the QDateTime form are cut, not rounded up into the next second.
        EXPECT_EQ(q.Field(0)->AsDateTime().time().msec(), w.Us / 1000);
        const TTimeStamp t = q.Field(1)->AsTimeStamp();
        EXPECT_EQ(QTime(t.Hour, t.Minute, t.Second), QTime(w.TH, w.TMi, w.TS));
        EXPECT_EQ(t.Microsecond, w.TUs);
        q.Next();
    }
}

TEST_P(ODBCSourceTest, NamedParameterBindsA64BitValue)
{
    CreateTyped();
    TODBCDataSet q(*m_conn);
    q.SetQueryFlags(TODBCDataSet::qfForwardOnly | TODBCDataSet::qfParseParams);
    // The ':' inside the literal and the comment are no parameters.
    q.SetSQL("SELECT id, 'a:b' AS lit FROM typed /* :nope */ WHERE i64 = :p -- :nope\n"
             " ORDER BY id");
    q.SetParam("p", qint64(9007199254740993LL));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(0)->AsInteger(), 1);
    EXPECT_EQ(q.Field(1)->AsString(), "a:b");
    q.Next();
    EXPECT_TRUE(q.Eof());

    // 2^53 + 1 and 2^53 differ only beyond a double's precision.
    q.Close();
    q.SetParam("p", qint64(9007199254740992LL));
    q.Open();
    EXPECT_TRUE(q.Eof());
}

// A dated and a numeric parameter as each driver describes them (SQLDescribeParam): where it
// tells, they take its types and the values as a project keeps them (ISO date, "." decimal)
// are converted by those types; where it does not, they stay untyped and bind as text.
TEST_P(ODBCSourceTest, ParametersTakeTheTypesTheDriverDescribes)
{
    CreateTyped();
    const QString name = QString::fromLatin1(GetParam().Name);
    // psqlODBC asks the server; the SQLite3 and MariaDB drivers call every parameter text.
    const struct { const char *Source; TFieldType Day, Most; } told[] = {
        {"SQLite", ftUnknown, ftUnknown},
        {"PostgreSQL", ftDate, ftFMTBcd},
        {"MariaDB", ftUnknown, ftUnknown},
    };
    const auto *want = std::find_if(std::begin(told), std::end(told),
                                    [&](const auto &t) { return name == t.Source; });
    ASSERT_NE(want, std::end(told));

    TODBCDataSet q(*m_conn);
    q.SetQueryFlags(TODBCDataSet::qfForwardOnly | TODBCDataSet::qfParseParams);
    q.SetSQL("SELECT id FROM typed WHERE d = :day OR num < :most OR num = :most ORDER BY id");
    TQueryParameters found;
    GetDataSetParameters(&q, &found);
    ASSERT_EQ(found.Count(), 2);
    EXPECT_EQ(found.GetItem(0)->Name, QStringLiteral("day"));
    EXPECT_EQ(found.GetItem(0)->DataType, want->Day);
    EXPECT_EQ(found.GetItem(1)->DataType, want->Most);

    found.GetItem(0)->Value = QStringLiteral("2024-02-29");
    found.GetItem(1)->Value = QStringLiteral("0");
    SetDataSetParameters(&found, &q);
    q.Open();
    QStringList ids;
    for (; !q.Eof(); q.Next())
        ids << q.Field(0)->AsString();
    EXPECT_EQ(ids.join(u','), QStringLiteral("1,2"));
    q.Close();

    // A typed parameter refuses a text that is no value of its type before anything runs.
    found.GetItem(0)->Value = QStringLiteral("2024-02-30");
    EXPECT_EQ(MessageOf([&] { SetDataSetParameters(&found, &q); }) != "<no exception>",
              want->Day != ftUnknown);

    // Inside a transaction nothing is prepared beforehand (a statement the server cannot
    // prepare would end the transaction): the types stay open.
    m_conn->SetAutoCommit(false);
    TODBCDataSet inTransaction(*m_conn);
    inTransaction.SetQueryFlags(TODBCDataSet::qfParseParams);
    inTransaction.SetSQL(q.SQL());
    EXPECT_EQ(inTransaction.Params().at(0).DataType, ftUnknown);
    m_conn->EndTransaction(false);
    m_conn->SetAutoCommit(true);

    // A type given by the caller stays.
    TODBCDataSet given(*m_conn);
    given.ParseParameters = true;
    given.SetParam("day", QStringLiteral("x"), ftString);
    given.SetSQL("SELECT id FROM typed WHERE d = :day");
    EXPECT_EQ(given.Params().at(0).DataType, ftString);
}

TEST_P(ODBCSourceTest, CancelFromAnotherThreadStopsARunningStatement)
{
    // What an abort does to a worker waiting in the driver.
    const QString endless =
        IsSqlite() ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n"
                                    " WHERE i<4000000000) SELECT count(*) FROM n")
        : QString::fromLatin1(GetParam().Name) == QLatin1String("PostgreSQL")
            ? QStringLiteral("SELECT pg_sleep(600)")
            : QStringLiteral("SELECT SLEEP(600)");
    TODBCDataSet q(*m_conn);
    q.SetSQL(endless);
    std::thread canceller([&q] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        q.Cancel();
    });
    QElapsedTimer clock;
    clock.start();
    bool raised = false;
    try {
        q.Open();
        // MariaDB's SLEEP answers 1 when it is interrupted instead of failing.
        raised = !q.Eof() && q.Field(0)->AsString() == QLatin1String("1");
    } catch (const EDatabaseError &) {
        raised = true;
    }
    canceller.join();
    EXPECT_TRUE(raised);
    EXPECT_LT(clock.elapsed(), 10000);
    q.Cancel();   // nothing runs: nothing happens
}

// An abort while rows were read closed the cursor under the reading thread: drivers treat a
// cancel outside a call as a close, and some free the rows under a fetch under way (a double
// free or half-written values on SQLite, garbage diagnostics on PostgreSQL). Past its first
// rows a reader is left alone: it stops by itself between records.
TEST_P(ODBCSourceTest, CancelWhileRowsAreReadLeavesTheReaderAlone)
{
    const int count = 20000;
    TODBCDataSet q(*m_conn);
    q.SetSQL(NumbersQuery(count));
    q.Open();
    std::atomic<bool> reading{true};
    std::thread canceller([&] {
        while (reading) {
            q.Cancel();
            std::this_thread::yield();
        }
    });
    qint64 rows = 0, sum = 0;
    try {
        for (; !q.Eof(); q.Next()) {
            ++rows;
            sum += q.Field(1)->AsLargeInt() - 2 * q.Field(0)->AsLargeInt() + 1;
        }
    } catch (const EDatabaseError &e) {
        ADD_FAILURE() << "after " << rows << " rows: " << e.Message().toStdString();
    }
    reading = false;
    canceller.join();
    EXPECT_EQ(rows, count);
    EXPECT_EQ(sum, count);
}

// Rows arrive alike whatever the rows per fetch: values cut in their buffer (also on the
// first and last row of an array), NULLs, an empty result, a result of exactly one array or
// of several, and a data set closed before its end leaves the connection usable.
TEST_P(ODBCSourceTest, RowArraysOfAnySizeGiveTheSameRows)
{
    const int buffer = 64;
    using Row = TEdgeRow;
    std::vector<Row> rows;
    for (int i = 0; i < 11; ++i) {
        // Cut, whole and NULL values in a pattern that does not follow the array sizes.
        const int len = (i % 3 == 0) ? buffer * (i + 2) : i;
        rows.push_back({i % 4 == 3 ? QVariant() : QVariant(QString(len, QChar(u'a' + i))),
                        i % 5 == 4 ? QVariant() : QVariant(Bytes(i % 2 ? 3 * buffer + i : i))});
    }
    CreateEdges(rows);
    for (const int arraySize : {2, 3, 11, 500}) {
        for (const int limit : {0, 1, 2, 3, 6, 11}) {
            SCOPED_TRACE(testing::Message() << "array " << arraySize << ", rows " << limit);
            TODBCDataSet q(*m_conn);
            q.LongBufferSize = buffer;
            q.MaxRowArraySize = arraySize;
            q.SetSQL(QStringLiteral("SELECT id, t, b, n FROM edges WHERE id < %1 ORDER BY id")
                         .arg(limit));
            q.Open();
            int n = 0;
            for (; !q.Eof(); q.Next(), ++n) {
                ASSERT_LT(n, limit);
                SCOPED_TRACE(testing::Message() << "row " << n);
                const Row &r = rows[size_t(n)];
                EXPECT_EQ(q.FieldByName("id")->AsInteger(), n);
                EXPECT_EQ(q.FieldByName("t")->IsNull(), r.T.isNull());
                EXPECT_EQ(q.FieldByName("t")->AsString(), r.T.toString());
                EXPECT_EQ(q.FieldByName("b")->IsNull(), r.B.isNull());
                EXPECT_EQ(q.FieldByName("b")->AsBytes(), r.B.toByteArray());
                EXPECT_EQ(q.FieldByName("n")->AsString(), QStringLiteral("n%1").arg(n));
            }
            EXPECT_EQ(n, limit);
        }
    }
    // Closed after a few rows, with more of the array fetched: the next statement runs.
    for (const int read : {1, 2, 5}) {
        TODBCDataSet q(*m_conn);
        q.LongBufferSize = buffer;
        q.MaxRowArraySize = 2;
        q.SetSQL("SELECT id, t, b FROM edges ORDER BY id");
        q.Open();
        for (int i = 0; i < read; ++i)
            q.Next();
        EXPECT_EQ(q.FieldByName("id")->AsInteger(), read);
        EXPECT_EQ(q.FieldByName("t")->AsString(), rows[size_t(read)].T.toString());
        q.Close();
        TODBCDataSet count(*m_conn);
        count.SetSQL("SELECT count(*) FROM edges");
        count.Open();
        EXPECT_EQ(count.Field(0)->AsInteger(), int(rows.size()));
    }
}

// An error the server raises past the first rows reaches the caller after the rows before
// it, never as an early end, and the connection runs the next statement.
TEST_P(ODBCSourceTest, ServerErrorMidResultIsRaisedAfterTheRowsBeforeIt)
{
    if (GetParam().Name != QLatin1String("PostgreSQL"))
        return;   // the others answer a division by zero with NULL
    const int failAt = 15000;   // past the driver's first batch of rows from the server
    TODBCDataSet q(*m_conn);
    q.SetSQL(QStringLiteral("SELECT g, 1 / (g - %1) AS r FROM generate_series(1, 20000) g")
                 .arg(failAt));
    q.Open();
    qint64 rows = 0;
    bool raised = false;
    try {
        for (; !q.Eof(); q.Next()) {
            ASSERT_EQ(q.Field(0)->AsLargeInt(), rows + 1);
            ++rows;
        }
    } catch (const EDatabaseError &e) {
        raised = true;
        EXPECT_TRUE(e.Message().contains(u"division by zero")) << e.Message().toStdString();
    }
    EXPECT_TRUE(raised);
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, failAt);
    q.Close();
    TODBCDataSet next(*m_conn);
    next.SetSQL("SELECT 42");
    next.Open();
    EXPECT_EQ(next.Field(0)->AsInteger(), 42);
}

TEST_P(ODBCSourceTest, LargeResultStreamsThroughRowArrays)
{
    const int count = 200000;
    TODBCDataSet q(*m_conn);
    q.SetSQL(NumbersQuery(count));
    q.Open();
    // Other statements of the connection run while the rows are read.
    TODBCDataSet other(*m_conn);
    other.SetSQL("SELECT 7");
    // The SQLite3 driver can read a value again (any of its values may be longer than its
    // column says) only in one-row fetches; the servers' drivers take row arrays.
    if (IsSqlite()) {
        EXPECT_EQ(q.RowArraySize(), 1);
    } else {
        EXPECT_GT(q.RowArraySize(), 1);
    }
    qint64 rows = 0, sum = 0;
    for (; !q.Eof(); q.Next()) {
        ++rows;
        sum += q.Field(1)->AsLargeInt() - 2 * q.Field(0)->AsLargeInt() + 1;
        if (rows % 5000 == 0) {
            other.Open();
            sum += other.Field(0)->AsInteger() - 7;
            other.Close();
        }
    }
    EXPECT_EQ(rows, count);
    EXPECT_EQ(sum, count);
}

// Doubles whose shortest text needs 16 or 17 digits, the ends of the scale (the smallest
// subnormal, the smallest normal, the largest) and a negative zero arrive with their very bits:
// the SQLite3 driver hands a double over as text of 15 digits.
TEST_P(ODBCSourceTest, HardDoublesArriveBitForBit)
{
    const bool postgres = GetParam().Name == QLatin1String("PostgreSQL");
    Exec(QStringLiteral("CREATE TABLE hard (id integer, v %1)")
             .arg(postgres ? "double precision" : "double"));
    std::vector<double> values = HardDoubles();
    // MariaDB hands a negative zero over as 0, in a column or an expression alike.
    if (GetParam().Name == QLatin1String("MariaDB"))
        std::replace_if(values.begin(), values.end(), [](double v) { return v == 0; }, 0.0);
    for (size_t i = 0; i < values.size(); ++i) {
        // As literals of every digit: a parameter's road is not what is checked here.
        QString literal = QString::number(values[i], 'g', 17);
        if (std::signbit(values[i]) && values[i] == 0)
            literal = postgres ? QStringLiteral("'-0'::float8")
                               : IsSqlite() ? QStringLiteral("-0.0")
                                            : QStringLiteral("-0e0");
        Exec(QStringLiteral("INSERT INTO hard VALUES (%1, %2)").arg(i).arg(literal));
    }
    // SQLite stores a whole REAL as an integer and so keeps no negative zero in a table; an
    // expression keeps it.
    TODBCDataSet q(*m_conn);
    q.SetSQL(IsSqlite() ? "SELECT id, v FROM hard WHERE v <> 0 OR id < 7 UNION ALL "
                          "SELECT 7, -0.0 ORDER BY id"
                        : "SELECT id, v FROM hard ORDER BY id");
    q.Open();
    ASSERT_EQ(q.Field(1)->DataType, ftFloat);
    size_t n = 0;
    for (; !q.Eof(); q.Next(), ++n) {
        ASSERT_LT(n, values.size());
        SCOPED_TRACE(QString::number(values[n], 'g', 17).toStdString());
        EXPECT_EQ(q.Field(0)->AsInteger(), int(n));
        double got = 0;
        ASSERT_NO_THROW(got = q.Field(1)->AsFloat());
        EXPECT_EQ(DoubleBits(got), DoubleBits(values[n])) << QString::number(got, 'g', 17)
                                                                 .toStdString();
    }
    EXPECT_EQ(n, values.size());
}

// A REAL column of SQLite may hold a text: read as a double it fails, naming field, row and
// the text; the doubles around it stay exact, whether the driver steps through the result or
// reads it whole first (StepAPI=0), and with a second data set open on the connection.
TEST(ODBCTextValues, SqliteTextInADoubleColumnFailsAndItsNeighboursStayExact)
{
    SetUpOdbcIni();
    QTemporaryDir dir;
    for (const char *option : {"", "StepAPI=0;"}) {
        SCOPED_TRACE(option);
        TODBCConnection conn;
        conn.Connect("Driver=SQLite3;Database=" + dir.filePath("d.db") + ";" + option);
        TODBCDataSet ddl(conn);
        ddl.SetSQL("CREATE TABLE IF NOT EXISTS d (id integer, v double, w real)");
        ddl.ExecSQL();
        ddl.SetSQL("DELETE FROM d");
        ddl.ExecSQL();
        ddl.SetSQL("INSERT INTO d VALUES (1, 0.1 + 0.2, 1), (2, 'abc', 2.0 / 3), "
                   "(3, 3.141592653589793, 1e22), (4, NULL, 5e-324), (5, 12, -0.5)");
        ddl.ExecSQL();
        TODBCDataSet other(conn);
        other.SetSQL("SELECT w, id FROM d ORDER BY id DESC");
        other.Open();
        TODBCDataSet q(conn);
        q.Name = "d";
        q.SetSQL("SELECT v, id FROM d ORDER BY id");
        q.Open();
        EXPECT_EQ(DoubleBits(q.Field(0)->AsFloat()), DoubleBits(0.1 + 0.2));
        EXPECT_EQ(q.Field(0)->AsString(), "0.30000000000000004");
        EXPECT_EQ(DoubleBits(other.Field(0)->AsFloat()), DoubleBits(-0.5));
        q.Next();
        const QString message = MessageOf<EDataSetError>([&] { q.Field(0)->AsFloat(); });
        EXPECT_TRUE(message.contains("'abc'") && message.contains("'v'")
                    && message.contains("row 2"))
            << message.toStdString();
        other.Next();
        EXPECT_EQ(DoubleBits(other.Field(0)->AsFloat()), DoubleBits(5e-324));
        q.Next();
        EXPECT_EQ(DoubleBits(q.Field(0)->AsFloat()), DoubleBits(3.141592653589793));
        other.Next();
        EXPECT_EQ(DoubleBits(other.Field(0)->AsFloat()), DoubleBits(1e22));
        q.Next();
        EXPECT_TRUE(q.Field(0)->IsNull());
        other.Next();
        EXPECT_EQ(DoubleBits(other.Field(0)->AsFloat()), DoubleBits(2.0 / 3));
        q.Next();
        EXPECT_EQ(q.Field(0)->AsFloat(), 12.0);
        q.Next();
        EXPECT_TRUE(q.Eof());
    }
}

TEST_P(ODBCSourceTest, TrimFlagDropsTrailingBlanks)
{
    TODBCDataSet q(*m_conn);
    q.SetQueryFlags(TODBCDataSet::qfTrimStrings);
    q.SetSQL("SELECT 'ab  ' AS s");
    q.Open();
    EXPECT_EQ(q.Field(0)->AsString(), "ab");
    q.Close();
    q.TrimStrings = false;
    q.Open();
    EXPECT_EQ(q.Field(0)->AsString(), "ab  ");
}

// ExecSQL and a failed Open kept their statement handle; freeing it after the connection had
// gone crashed the process.
TEST_P(ODBCSourceTest, DataSetFreedAfterItsConnectionDoesNotCrash)
{
    auto exec = std::make_unique<TODBCDataSet>(*m_conn);
    exec->SetSQL("CREATE TABLE leftover (x integer)");
    exec->ExecSQL();
    auto failed = std::make_unique<TODBCDataSet>(*m_conn);
    failed->SetSQL("SELECT * FROM no_such_table");
    EXPECT_THROW(failed->Open(), EDatabaseError);
    exec->SetSQL("DROP TABLE leftover");
    exec->ExecSQL();   // the data set works again after a freed handle
    m_conn->Disconnect();
    m_conn.reset();
    exec.reset();
    failed.reset();
}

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
    const QDate zero(1899, 12, 30);
    auto utc = [](QDate d, QTime t) { return QVariant(QDateTime(d, t, Qt::UTC)); };
    struct Case { const char *text; TKind kind; QVariant expected; };   // null: raises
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
        // A fraction is never cut off to make an integer.
        {"12.75", kInt, QVariant()},
        {"12.0", kInt, qint64(12)},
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

// SQLite keeps any value in any column. A REAL in an INTEGER column was cut to its integer
// part (1.5 exported as 1) and a boolean written 'yes', 't', 'Y' or 'on' exported as false:
// a value is read as it is or fails naming field, row and value; never changed.
TEST(ODBCTextValues, SqliteValuesOfAnotherTypeAreNeverChanged)
{
    SetUpOdbcIni();
    QTemporaryDir dir;
    TODBCConnection conn;
    conn.Connect("Driver=SQLite3;Database=" + dir.filePath("m.db") + ";");
    TODBCDataSet ddl(conn);
    ddl.SetSQL("CREATE TABLE m (id integer, n integer, flag boolean)");
    ddl.ExecSQL();
    struct Case { const char *N; qint64 Int; bool IntFails; const char *Flag; int Bool; };
    // Bool: 1 true, 0 false, -1 fails.
    const Case cases[] = {
        {"12", 12, false, "yes", 1},    {"1.5", 0, true, "t", 1},
        {"12.75", 0, true, "Y", 1},     {"1e3", 1000, false, "on", 1},
        {"-7", -7, false, "no", 0},     {"abc", 0, true, "F", 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max(), false, "1", 1},
        {"1e19", 0, true, "0", 0},      {"0", 0, false, "maybe", -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        TODBCDataSet ins(conn);
        // As literals, so that SQLite's own conversions decide what is stored.
        ins.SetSQL(QStringLiteral("INSERT INTO m VALUES (%1, %2, '%3')")
                       .arg(i)
                       .arg(QString::fromLatin1(cases[i].N).contains(u'a')
                                ? "'" + QString::fromLatin1(cases[i].N) + "'"
                                : QString::fromLatin1(cases[i].N),
                            QString::fromLatin1(cases[i].Flag)));
        ins.ExecSQL();
    }
    TODBCDataSet q(conn);
    q.Name = "m";
    q.SetSQL("SELECT n, flag FROM m ORDER BY id");
    q.Open();
    EXPECT_EQ(q.Field(1)->DataType, ftBoolean);
    for (const Case &c : cases) {
        ASSERT_FALSE(q.Eof());
        SCOPED_TRACE(c.N);
        try {
            EXPECT_EQ(q.Field(0)->AsLargeInt(), c.Int);
            EXPECT_FALSE(c.IntFails);
        } catch (const EDataSetError &e) {
            EXPECT_TRUE(c.IntFails) << e.what();
            // Field, row and the value as stored.
            EXPECT_TRUE(e.Message().contains("'n'")) << e.what();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("row %1").arg(q.RecNo())))
                << e.what();
            EXPECT_TRUE(e.Message().contains(q.Field(0)->AsString())) << e.what();
        }
        try {
            EXPECT_EQ(q.Field(1)->AsBoolean(), c.Bool == 1);
            EXPECT_NE(c.Bool, -1);
        } catch (const EDataSetError &e) {
            EXPECT_EQ(c.Bool, -1) << e.what();
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.Flag))) << e.what();
        }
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
    const QString longText = QString::fromUtf8("\xc3\x98") + QString(3000, u'z') + u'!';
    TODBCDataSet ins(conn);
    ins.SetSQL("INSERT INTO w VALUES (?, ?, ?, ?)");
    ins.SetParam("b", QByteArray(5000, 'b'));
    ins.SetParam("i", longText);
    ins.SetParam("d", QString(200, u'd'));
    ins.SetParam("n", 7);
    ins.ExecSQL();
    ins.SetParam("i", QStringLiteral("42"));
    ins.SetParam("d", QStringLiteral("2024-03-05"));
    ins.SetParam("n", QVariant());
    ins.ExecSQL();
    TODBCDataSet q(conn);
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
    const Case cases[] = {
        {"0.00001", "0.00001"}, {"-0.00000123", "-0.00000123"}, {"1e20", "100000000000000000000"},
        {"-2.5e21", "-2500000000000000000000"}, {"12.5", "12.5"}, {"0", "0"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        TODBCDataSet ins(conn);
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

// The SQLite3 driver hides declared sizes: "decimal(p,s)" comes as a plain "decimal" VARCHAR
// and a varchar longer than 255 as LONGVARCHAR. Writers lay out their fields by these.
TEST(ODBCTextValues, SqliteDeclaredPrecisionScaleAndSizeSurvive)
{
    SetUpOdbcIni();
    QTemporaryDir dir;
    TODBCConnection conn;
    conn.Connect("Driver=SQLite3;Database=" + dir.filePath("d.db") + ";");
    struct Case { const char *declared; TFieldType type; int size, precision, scale; };
    const Case cases[] = {
        {"decimal(12,6)", ftFMTBcd, 6, 12, 6}, {"decimal(18,4)", ftBCD, 4, 18, 4},
        {"decimal(5)", ftBCD, 0, 5, 0},        {"decimal(5,0)", ftBCD, 0, 5, 0},
        {"decimal(30,8)", ftFMTBcd, 8, 30, 8}, {"varchar(300)", ftString, 300, 0, 0},
        {"character varying(1000)", ftString, 1000, 0, 0},
        {"varchar(20)", ftString, 20, 0, 0},  {"text", ftMemo, 0, 0, 0},
        // Text storage (every digit kept) under a decimal's declaration.
        {"decimal text(20,6)", ftFMTBcd, 6, 20, 6}, {"DECIMAL TEXT(10,2)", ftBCD, 2, 10, 2},
    };
    QStringList columns;
    for (size_t i = 0; i < std::size(cases); ++i)
        columns << QStringLiteral("c%1 %2").arg(i).arg(QLatin1String(cases[i].declared));
    TODBCDataSet ddl(conn);
    ddl.SetSQL("CREATE TABLE d (" + columns.join(", ") + ")");
    ddl.ExecSQL();
    TODBCDataSet ins(conn);
    ins.SetSQL("INSERT INTO d (c0, c5) VALUES ('0.000012', '" + QString(300, u'x') + "')");
    ins.ExecSQL();
    TODBCDataSet q(conn);
    q.SetSQL("SELECT * FROM d");
    q.Open();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.declared);
        const TField *f = q.Field(int(i));
        EXPECT_EQ(f->DataType, c.type) << FieldTypeName(f->DataType).toStdString();
        if (c.type == ftString) {
            EXPECT_EQ(f->Size, c.size);
        }
        EXPECT_EQ(f->Precision, c.precision);
        EXPECT_EQ(f->Scale, c.scale);
    }
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(BcdToPlainText(q.Field(0)->AsBCD()), QStringLiteral("0.000012"));
    EXPECT_EQ(q.Field(5)->AsString(), QString(300, u'x'));
}
