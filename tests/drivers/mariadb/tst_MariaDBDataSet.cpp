#include "core/meta/Bcd.h"
#include "core/writers/CSVDataWriter.h"
#include "drivers/mariadb/MariaDBApi.h"
#include "drivers/mariadb/MariaDBDataSet.h"
#include "tests/support/RecordingWriter.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <thread>

using namespace testsupport;

namespace {

TMariaDBSettings Settings(const TestServer &s)
{
    TMariaDBSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = s.Port;
    settings.User = s.User;
    settings.Password = s.Password;
    settings.Database = s.Database;
    return settings;
}

std::unique_ptr<TMariaDBConnection> Connect(const QString &charset = QString())
{
    auto c = std::make_unique<TMariaDBConnection>();
    c->Settings = Settings(MariaDbServer());
    c->Settings.Charset = charset;
    c->Open();
    return c;
}

/// A value in one text form whatever its field type, for comparing tables of cases.
QString Canon(TField *f)
{
    if (f->IsNull())
        return QStringLiteral("<null>");
    switch (f->DataType) {
    case ftSmallint: case ftInteger: case ftLargeint:
        return QString::number(f->AsLargeInt());
    case ftBCD: case ftFMTBcd:
        return BcdToPlainText(f->AsBCD());
    case ftFloat:
        return QString::number(f->AsFloat(), 'g', 17);
    case ftBoolean:
        return f->AsBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    case ftDate:
        return f->AsDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    case ftTime:
        return f->AsDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case ftDateTime:
        return f->AsDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case ftBytes: case ftVarBytes: case ftBlob:
        return QString::fromLatin1(f->AsBytes().toHex());
    default:
        return f->AsString();
    }
}

class MariaDBDataSetTest : public ::testing::Test
{
protected:
    void SetUp() override { TW_REQUIRE_SERVER(MariaDbServer()); }
};

} // namespace

TEST_F(MariaDBDataSetTest, EveryCommonTypeArrivesWholeWithItsFieldType)
{
    struct Case
    {
        const char *Ddl;
        const char *Literal;
        TFieldType Type;
        const char *Expected;
    };
    const Case cases[] = {
        {"tinyint(1)", "1", ftSmallint, "1"},   // stays an integer, no boolean guess
        {"tinyint", "-128", ftSmallint, "-128"},
        {"tinyint unsigned", "255", ftSmallint, "255"},
        {"smallint unsigned", "65535", ftInteger, "65535"},
        {"int", "-2147483648", ftInteger, "-2147483648"},
        {"int unsigned", "4294967295", ftLargeint, "4294967295"},
        {"bigint", "-9223372036854775808", ftLargeint, "-9223372036854775808"},
        {"bigint unsigned", "18446744073709551615", ftFMTBcd, "18446744073709551615"},
        {"decimal(10,2)", "-12345678.90", ftBCD, "-12345678.90"},
        {"decimal(65,30)", "12345678901234567890123456789012345.678901234567890123456789012345",
         ftFMTBcd, "12345678901234567890123456789012345.678901234567890123456789012345"},
        {"float", "3.14", ftFloat, "3.1400000000000001"},
        {"double", "0.1e0 + 0.2e0", ftFloat, "0.30000000000000004"},
        {"bit(1)", "b'1'", ftBoolean, "true"},
        {"bit(10)", "b'1000000001'", ftLargeint, "513"},
        {"year", "2024", ftSmallint, "2024"},
        {"date", "'2024-02-29'", ftDate, "2024-02-29"},
        {"datetime(3)", "'2024-01-02 03:04:05.678'", ftDateTime, "2024-01-02 03:04:05.678"},
        {"timestamp", "'2024-06-01 12:00:00'", ftDateTime, "2024-06-01 12:00:00.000"},
        {"time(3)", "'23:59:58.789'", ftTime, "23:59:58.789"},
        {"char(5)", "'ab'", ftFixedChar, "ab"},
        {"varchar(20)", "'h\xc3\xa9 \xf0\x9f\x98\x80'", ftString, "h\xc3\xa9 \xf0\x9f\x98\x80"},
        {"varchar(20) collate utf8mb4_bin", "'Bin'", ftString, "Bin"},   // text, not bytes
        {"text", "'long \xe2\x82\xac text'", ftMemo, "long \xe2\x82\xac text"},
        {"json", "'{\"k\": [1, 2]}'", ftMemo, "{\"k\": [1, 2]}"},
        {"enum('a','b')", "'b'", ftString, "b"},
        {"set('x','y')", "'x,y'", ftString, "x,y"},
        {"binary(3)", "x'00ff10'", ftBytes, "00ff10"},
        {"varbinary(8)", "x'0001'", ftVarBytes, "0001"},
        {"blob", "x'00010203'", ftBlob, "00010203"},
        {"uuid", "'123e4567-e89b-12d3-a456-426614174000'", ftFixedChar,
         "123e4567-e89b-12d3-a456-426614174000"},
    };
    auto c = Connect();
    QStringList columns, values;
    for (size_t i = 0; i < std::size(cases); ++i) {
        columns << QStringLiteral("c%1 %2").arg(i).arg(QLatin1String(cases[i].Ddl));
        values << QString::fromUtf8(cases[i].Literal);
    }
    c->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS ds_types"));
    c->ExecSQL(QStringLiteral("CREATE TABLE ds_types (id int, %1) CHARACTER SET utf8mb4")
                   .arg(columns.join(u',')));
    c->ExecSQL(QStringLiteral("INSERT INTO ds_types VALUES (1, %1)").arg(values.join(u',')));
    c->ExecSQL(QStringLiteral("INSERT INTO ds_types (id) VALUES (2)"));
    for (bool streamed : {true, false}) {
        TMariaDBDataSet ds(*c);
        ds.Streamed = streamed;
        ds.SetSQL(QStringLiteral("SELECT * FROM ds_types ORDER BY id"));
        ds.Open();
        ASSERT_FALSE(ds.Eof());
        for (size_t i = 0; i < std::size(cases); ++i) {
            TField *f = ds.Field(int(i) + 1);
            EXPECT_EQ(FieldTypeName(f->DataType), FieldTypeName(cases[i].Type)) << cases[i].Ddl;
            EXPECT_EQ(Canon(f).toStdString(), std::string(cases[i].Expected)) << cases[i].Ddl;
        }
        ds.Next();
        ASSERT_FALSE(ds.Eof());
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_TRUE(ds.Field(int(i) + 1)->IsNull()) << cases[i].Ddl;
        ds.Next();
        EXPECT_TRUE(ds.Eof());
    }
}

// Doubles whose shortest text needs 17 digits and the ends of the scale keep their bits,
// streamed or stored.
TEST_F(MariaDBDataSetTest, HardDoublesArriveBitForBit)
{
    auto c = Connect();
    std::vector<double> values = HardDoubles();
    // The server hands a negative zero over as 0, in a column or an expression alike.
    std::replace_if(values.begin(), values.end(), [](double v) { return v == 0; }, 0.0);
    c->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS ds_hard"));
    c->ExecSQL(QStringLiteral("CREATE TABLE ds_hard (id int, v double)"));
    for (size_t i = 0; i < values.size(); ++i) {
        const QString literal = std::signbit(values[i]) && values[i] == 0
                                    ? QStringLiteral("-0e0")
                                    : QString::number(values[i], 'g', 17);
        c->ExecSQL(QStringLiteral("INSERT INTO ds_hard VALUES (%1, %2)").arg(i).arg(literal));
    }
    for (bool streamed : {true, false}) {
        TMariaDBDataSet ds(*c);
        ds.Streamed = streamed;
        ds.SetSQL(QStringLiteral("SELECT id, v FROM ds_hard ORDER BY id"));
        ds.Open();
        size_t n = 0;
        for (; !ds.Eof(); ds.Next(), ++n) {
            ASSERT_LT(n, values.size());
            SCOPED_TRACE(QString::number(values[n], 'g', 17).toStdString());
            double got = 0;
            ASSERT_NO_THROW(got = ds.Field(1)->AsFloat());
            EXPECT_EQ(DoubleBits(got), DoubleBits(values[n]))
                << QString::number(got, 'g', 17).toStdString();
        }
        EXPECT_EQ(n, values.size());
    }
}

TEST_F(MariaDBDataSetTest, ZeroDatesReadAsNullAndImpossibleDatesNameTheCure)
{
    auto c = Connect();
    c->ExecSQL(QStringLiteral("SET SESSION sql_mode = ''"));
    c->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS ds_dates"));
    c->ExecSQL(QStringLiteral("CREATE TABLE ds_dates (n int, d date, dt datetime, t time)"));
    c->ExecSQL(QStringLiteral(
        "INSERT INTO ds_dates VALUES (1, '0000-00-00', '0000-00-00 00:00:00', '00:00:00'),"
        " (2, '2024-00-15', '2024-05-00 10:00:00', '838:59:59'), (3, NULL, NULL, '-01:30:00')"));
    TMariaDBDataSet ds(*c);
    ds.Name = QStringLiteral("dates");
    ds.SetSQL(QStringLiteral("SELECT d, dt, t FROM ds_dates ORDER BY n"));
    ds.Open();
    EXPECT_TRUE(ds.Field(0)->IsNull());
    EXPECT_TRUE(ds.Field(1)->IsNull());
    EXPECT_FALSE(ds.Field(2)->IsNull());   // midnight is a time, not a zero date
    ds.Next();
    struct Bad { int Col; const char *Value; };
    for (const Bad &b : {Bad{0, "2024-00-15"}, Bad{1, "2024-05-00 10:00:00"},
                         Bad{2, "838:59:59"}}) {
        const QString m = MessageOf([&] { ds.Field(b.Col)->AsDateTime(); });
        EXPECT_TRUE(m.contains(QString::fromLatin1(b.Value))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("CAST(`%1` AS CHAR)")
                                   .arg(ds.Field(b.Col)->FieldName)))
            << m.toStdString();
        EXPECT_TRUE(m.contains(u"'dates'")) << m.toStdString();
    }
    // The writers read dates in their parts: the same refusal.
    for (int col = 0; col < 3; ++col)
        EXPECT_TRUE(MessageOf([&] { ds.Field(col)->AsTimeStamp(); }).contains(u"CAST(`"))
            << col;
    ds.Next();
    EXPECT_TRUE(MessageOf([&] { ds.Field(2)->AsDateTime(); }).contains(u"time of day"));
    EXPECT_TRUE(MessageOf([&] { ds.Field(2)->AsTimeStamp(); }).contains(u"time of day"));
}

namespace {

/// The same data set without the server's bytes: every value parsed into its type and the
/// dates through QDateTime, as the writers read values that come in no other form.
class TParsedMariaDBDataSet : public TMariaDBDataSet
{
public:
    using TMariaDBDataSet::TMariaDBDataSet;
    bool ValueAsUtf8(int, QByteArrayView &) override { return false; }
    TTimeStamp ValueAsTimeStamp(int col) override
    {
        return TTimeStamp::FromDateTime(ValueAsDateTime(col));
    }
};

QByteArray WriteCsv(TMariaDBDataSet &ds, const QString &sql, bool trim, bool quote,
                    QChar separator)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("v.csv"));
    TCSVDataWriter writer;
    TCSVWriterProperties *p = writer.CSVProperties();
    p->FileProp()->SetFileName(name);
    p->TextProp()->SetQuoteText(quote);
    p->DataFormats()->DecimalSeparator = separator;
    p->DataFormats()->NullValue = QStringLiteral("<N>");
    p->DataFormats()->DateTimeFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz");
    p->DataFormats()->TimeFormat = QStringLiteral("hh:nn:ss");
    ds.TrimStrings = trim;
    ds.SetSQL(sql);
    ds.Open();
    DriveWriter(writer, ds);
    ds.Close();
    return FileContents(name);
}

} // namespace

// Values the writers take as the bytes the server sent, in its text or its binary protocol,
// give the same file, byte for byte, as the text protocol's values parsed into their types:
// NULL and empty texts, blanks, texts outside ASCII, minus zero, integers at their limits and
// zero-filled, floats of one and two widths, decimals of 65 digits, fractions of seconds,
// negative times, binary values, with either decimal separator.
TEST_F(MariaDBDataSetTest, ValuesTakenAsTheServersBytesWriteAsTheirParsedValues)
{
    auto c = Connect();
    c->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS ds_bytes"));
    c->ExecSQL(QStringLiteral(
        "CREATE TABLE ds_bytes (n int, t varchar(40), m text, i bigint, u bigint unsigned,"
        " z int(5) zerofill, y year, f float, d double, x decimal(65,30), p decimal(6,2),"
        " dd date, dt datetime(6), tm time(3), b varbinary(8)) CHARACTER SET utf8mb4"));
    c->ExecSQL(QString::fromUtf8(
        "INSERT INTO ds_bytes VALUES"
        " (1, '', NULL, -9223372036854775808, 18446744073709551615, 42, 2024, 0.1, -0e0,"
        "  '12345678901234567890123456789012345.123456789012345678901234567890', -0.5,"
        "  '0001-01-01', '2024-02-29 23:59:59.999999', '00:00:00', x'00ff0a22'),"
        " (2, NULL, '', 9223372036854775807, 0, 0, 1901, -3.4028e38, 0.30000000000000004,"
        "  '-0.000000000000000000000000000001', 0, '9999-12-31', '2000-01-01 00:00:00.0005',"
        "  '23:59:59.5', x''),"
        " (3, ' pad  ', '\xC3\x9C" "n\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xE2\x9C\x93 \"q\", x',"
        "  -1, 1,"
        "  7, NULL, 1e-5, 123456789012345678, -0.0001, -1234.5, NULL, NULL, '-00:00:01', NULL),"
        " (4, 'a;b\r\nc', 'tab\there  ', 0, 10, NULL, 0, 100, 1e15, 1, 9999.99,"
        "  '1970-01-01', '1970-01-01 00:00:00', '12:34:56.789', x'ff'),"
        // Longer than what comes with a row in the binary protocol, cut inside a character.
        " (5, REPEAT('v', 40), REPEAT('\xC3\xA9', 129), NULL, NULL, NULL, NULL, NULL, NULL,"
        "  NULL, NULL, NULL, NULL, NULL, NULL)"));
    struct Case { bool Trim; bool Quote; QChar Separator; };
    for (const Case k : {Case{false, true, u'.'}, Case{true, false, u','},
                         Case{false, false, QChar(0x00B7)}}) {
        SCOPED_TRACE(testing::Message() << k.Trim << k.Quote << int(k.Separator.unicode()));
        for (const char *where : {"", "WHERE n <> 3"}) {
            const QString sql = QStringLiteral("SELECT * FROM ds_bytes %1 ORDER BY n")
                                    .arg(QLatin1String(where));
            // The reference: the text protocol (a result read whole), every value parsed.
            TParsedMariaDBDataSet parsed(*c);
            parsed.Streamed = false;
            const QByteArray want = WriteCsv(parsed, sql, k.Trim, k.Quote, k.Separator);
            for (const bool streamed : {false, true}) {   // the text and binary protocols
                TMariaDBDataSet fast(*c);
                fast.Streamed = streamed;
                EXPECT_EQ(WriteCsv(fast, sql, k.Trim, k.Quote, k.Separator), want) << streamed;
                TParsedMariaDBDataSet slow(*c);
                slow.Streamed = streamed;
                EXPECT_EQ(WriteCsv(slow, sql, k.Trim, k.Quote, k.Separator), want) << streamed;
            }
            if (k.Quote && *where) {
                // An empty text is quoted, a NULL one is the NULL text (a memo's too); an
                // integer zero-filled by the server is written as the number.
                static constexpr char kFirstRows[] =
                    "1,\"\",<N>,-9223372036854775808,18446744073709551615,42,2024,0.1,0,"
                    "12345678901234567890123456789012345.12345678901234567890123456789,-0.50,"
                    "0001-01-01,2024-02-29 23:59:59.999,00:00:00,\"\0\xFF\n\"\"\"\r\n"
                    "2,<N>,\"\",";
                EXPECT_TRUE(want.contains(QByteArrayView(kFirstRows, sizeof kFirstRows - 1)))
                    << want.toStdString();
            }
        }
    }
}

TEST_F(MariaDBDataSetTest, StreamKeepsTheConnectionBusyUntilItsEnd)
{
    auto c = Connect();
    TMariaDBDataSet ds(*c);
    ds.SetSQL(QStringLiteral("SELECT seq FROM seq_1_to_1000"));
    ds.Open();
    const QString busy = MessageOf([&] { c->ExecSQL(QStringLiteral("SELECT 1")); });
    EXPECT_TRUE(busy.contains(u"still reading the rows")) << busy.toStdString();
    TMariaDBDataSet other(*c);
    other.SetSQL(QStringLiteral("SELECT 2"));
    EXPECT_TRUE(MessageOf([&] { other.Open(); }).contains(u"still reading the rows"));
    qint64 sum = 0;
    int rows = 0;
    for (; !ds.Eof(); ds.Next()) {
        sum += ds.Field(0)->AsLargeInt();
        ++rows;
    }
    EXPECT_EQ(rows, 1000);
    EXPECT_EQ(sum, 500500);
    // At the end of the rows the connection is free again, before the data set closes.
    EXPECT_EQ(c->ExecSQL(QStringLiteral("DO 1")), 0);
}

TEST_F(MariaDBDataSetTest, ClosingAStreamEarlyNeverReadsTheRest)
{
    auto c = Connect();
    for (bool withParams : {false, true}) {
        TMariaDBDataSet ds(*c);
        ds.ParseParameters = withParams;
        // Far more rows than could be read in the time allowed below.
        ds.SetSQL(withParams ? QStringLiteral("SELECT seq, repeat('x', 200) FROM "
                                              "seq_1_to_100000000 WHERE seq > :min")
                             : QStringLiteral("SELECT seq, repeat('x', 200) FROM "
                                              "seq_1_to_100000000"));
        if (withParams)
            ds.SetParam(QStringLiteral("min"), 0);
        ds.Open();
        for (int i = 0; i < 10; ++i)
            ds.Next();
        QElapsedTimer timer;
        timer.start();
        ds.Close();
        EXPECT_LT(timer.elapsed(), 5000) << "withParams " << withParams;
        // The connection opens again by itself for the next statement.
        TMariaDBDataSet next(*c);
        next.SetSQL(QStringLiteral("SELECT 41 + 1"));
        next.Open();
        EXPECT_EQ(next.Field(0)->AsLargeInt(), 42);
    }
}

TEST_F(MariaDBDataSetTest, AStreamReadAheadGivesTheRowsOfAResultReadWhole)
{
    // Rows read ahead on a thread of their own come in blocks: NULLs, empty texts and a value
    // larger than a block, across many block ends, must arrive as the whole result has them.
    auto c = Connect();
    const QString sql = QStringLiteral(
        "SELECT seq, IF(seq % 7 = 0, NULL, seq * 2) AS n, "
        "IF(seq = 700, repeat('y', 1500000), IF(seq % 11 = 0, '', concat('v', seq))) AS t "
        "FROM seq_1_to_20000");
    QStringList rows[2];
    for (int streamed = 0; streamed < 2; ++streamed) {
        TMariaDBDataSet ds(*c);
        ds.Streamed = streamed;
        ds.SetSQL(sql);
        ds.Open();
        for (; !ds.Eof(); ds.Next())
            rows[streamed] << Canon(ds.Field(0)) + u'|' + Canon(ds.Field(1)) + u'|'
                                  + Canon(ds.Field(2));
    }
    ASSERT_EQ(rows[0].size(), 20000);
    EXPECT_EQ(rows[1].size(), rows[0].size());
    EXPECT_TRUE(rows[1] == rows[0]);
    EXPECT_EQ(rows[1].value(699), QStringLiteral("700|<null>|") + QString(1500000, u'y'));
}

// Streamed queries run as prepared statements where the server takes them and as plain
// queries where it does not: either way the rows are those of the statement read whole.
TEST_F(MariaDBDataSetTest, EveryStatementKindStreamsItsRows)
{
    auto c = Connect();
    const char *statements[] = {
        "SELECT 1 AS a, 'x' AS b;", "/* note */ select 2, NULL", "-- note\nSELECT 3, '?'",
        "WITH t AS (SELECT 4 AS a) SELECT a, a * 2 FROM t", "(SELECT 5, 6) UNION (SELECT 7, 8)",
        "SHOW VARIABLES LIKE 'version_comment'", "SELECT/**/9, 10", "#x\nSELECT 11, 12"};
    for (const char *sql : statements) {
        SCOPED_TRACE(sql);
        QStringList rows[2];
        for (int streamed = 0; streamed < 2; ++streamed) {
            TMariaDBDataSet ds(*c);
            ds.Streamed = streamed;
            ds.SetSQL(QString::fromLatin1(sql));
            ASSERT_NO_THROW(ds.Open());
            for (; !ds.Eof(); ds.Next())
                rows[streamed] << Canon(ds.Field(0)) + u'|' + Canon(ds.Field(1));
        }
        EXPECT_FALSE(rows[0].isEmpty());
        EXPECT_EQ(rows[1], rows[0]);
    }
}

TEST_F(MariaDBDataSetTest, AStreamCutByTheServerFailsAtTheRowItReached)
{
    // The query is killed from another session while rows are read ahead: the failure
    // reaches the reader of the rows as an error, not as a quiet end of the rows.
    auto c = Connect();
    TMariaDBDataSet id(*c);
    id.Streamed = false;
    id.SetSQL(QStringLiteral("SELECT CONNECTION_ID()"));
    id.Open();
    const qint64 session = id.Field(0)->AsLargeInt();
    id.Close();
    TMariaDBDataSet ds(*c);
    ds.SetSQL(QStringLiteral("SELECT seq, repeat('x', 100) FROM seq_1_to_100000000"));
    ds.Open();
    ds.Next();
    auto killer = Connect();
    killer->ExecSQL(QStringLiteral("KILL QUERY %1").arg(session));
    qint64 rows = 0;
    const QString message = MessageOf([&] {
        for (; !ds.Eof() && rows < 100000000; ds.Next())
            ++rows;
    });
    EXPECT_TRUE(message.contains(u"reading a row")) << message.toStdString();
    EXPECT_LT(rows, 100000000);
}

TEST_F(MariaDBDataSetTest, AStreamClosedNearItsEndIsFinishedNotCut)
{
    auto c = Connect();
    auto connectionId = [&] {
        TMariaDBDataSet id(*c);
        id.Streamed = false;
        id.SetSQL(QStringLiteral("SELECT CONNECTION_ID()"));
        id.Open();
        return id.Field(0)->AsLargeInt();
    };
    const qint64 before = connectionId();
    for (bool withParams : {false, true}) {
        TMariaDBDataSet count(*c);   // as a row count: one row read, then closed
        count.ParseParameters = withParams;
        count.SetSQL(QStringLiteral("SELECT count(*) FROM seq_1_to_50 WHERE seq > :n"));
        count.SetParam(QStringLiteral("n"), 10);
        if (!withParams)
            count.SetSQL(QStringLiteral("SELECT seq FROM seq_1_to_50"));
        count.Open();
        count.Close();
    }
    EXPECT_EQ(connectionId(), before);   // the same session: nothing was cut
}

TEST_F(MariaDBDataSetTest, ParametersGoThroughPreparedStatementsByName)
{
    auto c = Connect();
    for (bool streamed : {true, false}) {
        TMariaDBDataSet ds(*c);
        ds.Streamed = streamed;
        ds.SetQueryFlags(TMariaDBDataSet::qfParseParams);
        ds.SetSQL(QStringLiteral("SELECT :i AS i, :i + 1 AS j, :f AS f, :d AS d, :s AS s,"
                                 " :n AS n, ':notparam' AS q, :dec AS dec_value"));
        ASSERT_EQ(ds.Params().size(), 6u);   // names listed once, strings left alone
        ds.SetParam(QStringLiteral("i"), 41);
        ds.SetParam(QStringLiteral("f"), 2.5);
        ds.SetParam(QStringLiteral("d"), QDate(2024, 2, 29));
        ds.SetParam(QStringLiteral("s"), QString::fromUtf8("it's \\ \xf0\x9f\x98\x80"));
        ds.SetParam(QStringLiteral("n"), QVariant());
        ds.SetParam(QStringLiteral("dec"), QStringLiteral("12345678901234567890.123"), ftFMTBcd);
        ds.Open();
        EXPECT_EQ(ds.Field(0)->AsLargeInt(), 41);
        EXPECT_EQ(ds.Field(1)->AsLargeInt(), 42);
        EXPECT_DOUBLE_EQ(ds.Field(2)->AsFloat(), 2.5);
        EXPECT_EQ(ds.Field(3)->AsDateTime().date(), QDate(2024, 2, 29));
        EXPECT_EQ(ds.Field(4)->AsString(), QString::fromUtf8("it's \\ \xf0\x9f\x98\x80"));
        EXPECT_TRUE(ds.Field(5)->IsNull());
        EXPECT_EQ(ds.Field(6)->AsString(), QStringLiteral(":notparam"));
        EXPECT_EQ(BcdToPlainText(ds.Field(7)->AsBCD()),
                  QStringLiteral("12345678901234567890.123"));
        ds.Close();
    }
    TMariaDBDataSet missing(*c);
    missing.ParseParameters = true;
    missing.SetSQL(QStringLiteral("SELECT :never"));
    EXPECT_TRUE(MessageOf([&] { missing.Open(); }).contains(u"'never'"));
}

namespace {

/// What the server says its session \a id is doing ("Query", "Execute", "Sleep" when idle,
/// "<gone>" when the session ended).
QString SessionCommand(TMariaDBConnection &monitor, unsigned long id)
{
    TMariaDBDataSet ds(monitor);
    ds.Streamed = false;
    ds.SetSQL(QStringLiteral("SELECT COMMAND FROM information_schema.PROCESSLIST WHERE ID = %1")
                  .arg(id));
    ds.Open();
    return ds.Eof() ? QStringLiteral("<gone>") : ds.Field(0)->AsString();
}

/// Polls \a done every 20 ms for at most \a ms milliseconds.
bool PollFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

// Cancel from another thread stops the statement on the server, however the data set runs it:
// the session is idle again within a second, the waiting call comes back, and the connection
// takes the next statement. A Cancel after the end reaches nothing that follows.
TEST_F(MariaDBDataSetTest, CancelStopsTheStatementOnTheServer)
{
    struct Case
    {
        const char *Label;
        const char *Sql;
        bool Streamed;
        bool Parameter;
    };
    const Case cases[] = {
        {"streamed query", "SELECT SLEEP(5)", true, false},
        {"result read whole", "SELECT SLEEP(5)", false, false},
        {"with a parameter", "SELECT SLEEP(:seconds)", true, true},
        {"rows under way", "SELECT seq FROM seq_1_to_3 WHERE SLEEP(IF(seq = 3, 5, 0)) = 0",
         true, false},
    };
    auto monitor = Connect();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        auto connection = Connect();
        const unsigned long id = connection->ThreadId();
        ASSERT_NE(id, 0u);
        TMariaDBDataSet ds(*connection);
        ds.Streamed = c.Streamed;
        ds.ParseParameters = c.Parameter;
        ds.SetSQL(QString::fromLatin1(c.Sql));
        if (c.Parameter)
            ds.SetParam(QStringLiteral("seconds"), 5);
        std::atomic<bool> ended{false};
        std::thread worker([&] {
            try {
                ds.Open();
                while (!ds.Eof())
                    ds.Next();
            } catch (const std::exception &) {
                // The interrupted statement may fail with the server's words; it ended.
            }
            ended = true;
        });
        auto idle = [&] {
            const QString command = SessionCommand(*monitor, id);
            return command == "Sleep" || command == "<gone>";
        };
        EXPECT_TRUE(PollFor([&] { return !idle(); }, 4000));
        ds.Cancel();
        EXPECT_TRUE(PollFor(idle, 1000)) << SessionCommand(*monitor, id).toStdString();
        EXPECT_TRUE(PollFor([&] { return ended.load(); }, 3000));
        worker.join();
        ds.Close();

        // After the end a Cancel is nothing: the next statement runs whole (SLEEP answers 1
        // when it is interrupted).
        ds.Cancel();
        TMariaDBDataSet next(*connection);
        next.SetSQL(QStringLiteral("SELECT SLEEP(0.3)"));
        next.Open();
        EXPECT_EQ(next.Field(0)->AsLargeInt(), 0);
    }
}

TEST_F(MariaDBDataSetTest, TextOfANonUnicodeConnectionIsDecodedByItsCharacterSet)
{
    auto c = Connect(QStringLiteral("latin1"));
    EXPECT_EQ(c->CharsetName(), QStringLiteral("latin1"));
    TMariaDBDataSet ds(*c);
    // The euro sign is 0x80 in the server's latin1 (code page 1252).
    ds.SetSQL(QString::fromUtf8("SELECT 'caf\xc3\xa9 \xe2\x82\xac'"));
    ds.Open();
    EXPECT_EQ(ds.Field(0)->AsString(), QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"));
    EXPECT_EQ(ds.Field(0)->AsBytes(), QByteArray("caf\xc3\xa9 \xe2\x82\xac"));
}

TEST_F(MariaDBDataSetTest, LiteralsOfTheConnectionSurviveEitherBackslashMode)
{
    auto c = Connect();
    const QString value = QString::fromUtf8("a'b\\c\"d\n\x01 \xf0\x9f\x98\x80 \\");
    for (const char *mode : {"", "NO_BACKSLASH_ESCAPES"}) {
        c->ExecSQL(QStringLiteral("SET SESSION sql_mode = '%1'").arg(QLatin1String(mode)));
        EXPECT_EQ(c->NoBackslashEscapes(), *mode != 0);
        TMariaDBDataSet ds(*c);
        ds.SetSQL(QStringLiteral("SELECT ") + c->QuoteString(value));
        ds.Open();
        EXPECT_EQ(ds.Field(0)->AsString(), value) << mode;
    }
}

TEST_F(MariaDBDataSetTest, ScriptsRunWholeAndNameTheFailingStatement)
{
    auto c = Connect();
    c->ExecScript(QStringLiteral("DROP TABLE IF EXISTS ds_script; CREATE TABLE ds_script (a int);"
                                 " INSERT INTO ds_script VALUES (1); INSERT INTO ds_script"
                                 " VALUES (2);"));
    const QString m = MessageOf([&] {
        c->ExecScript(QStringLiteral("INSERT INTO ds_script VALUES (3); SELECT * FROM nowhere;"
                                     " INSERT INTO ds_script VALUES (4)"));
    });
    EXPECT_TRUE(m.contains(u"statement 2")) << m.toStdString();
    TMariaDBDataSet ds(*c);
    ds.SetSQL(QStringLiteral("SELECT group_concat(a ORDER BY a) FROM ds_script"));
    ds.Open();
    EXPECT_EQ(ds.Field(0)->AsString(), QStringLiteral("1,2,3"));
    ds.Close();
    // Multi-statement mode was for the script alone.
    EXPECT_FALSE(MessageOf([&] { c->ExecSQL(QStringLiteral("DO 1; DO 2")); })
                     .contains(u"<no exception>"));
}

TEST_F(MariaDBDataSetTest, ConnectsOverTcpAndNamesWhereALoginFailed)
{
    const TestServer &s = MariaDbServer();
    TMariaDBConnection viaName;
    viaName.Settings = Settings(s);
    viaName.Settings.Host = QStringLiteral("localhost");   // TCP on that port, not the socket
    viaName.Open();
    EXPECT_TRUE(viaName.ServerVersionText().contains(u"MariaDB"));

    TMariaDBConnection wrong;
    wrong.Settings = Settings(s);
    wrong.Settings.Password = QStringLiteral("secret-wrong-pw");
    const QString m = MessageOf([&] { wrong.Open(); });
    EXPECT_TRUE(m.contains(QStringLiteral("127.0.0.1:%1").arg(s.Port))) << m.toStdString();
    EXPECT_TRUE(m.contains(s.User)) << m.toStdString();
    EXPECT_FALSE(m.contains(u"secret-wrong-pw")) << m.toStdString();
    EXPECT_FALSE(wrong.Connected());
}

TEST(MariaDBColumnTypes, MapByCharacterSetAndLengthNotByFlags)
{
    struct Case { int Type; unsigned Flags; unsigned Charset; qint64 Length; int Decimals;
                  TFieldType Expected; };
    const unsigned binaryFlag = 128, unsignedFlag = 32;
    const Case cases[] = {
        {253, binaryFlag, 45, 80, 0, ftString},      // varchar with a _bin collation
        {253, binaryFlag, 63, 20, 0, ftVarBytes},    // varbinary
        {252, binaryFlag, 63, 65535, 0, ftBlob},
        {252, 0, 45, 4294967295LL, 0, ftMemo},       // longtext and JSON
        {16, unsignedFlag, 63, 1, 0, ftBoolean},     // bit(1)
        {16, unsignedFlag, 63, 2, 0, ftLargeint},    // bit(2..64)
        {246, 0, 63, 21, 2, ftFMTBcd},               // decimal(19,2): sign and point too
        {246, 0, 63, 12, 2, ftBCD},                  // decimal(10,2)
        {8, unsignedFlag, 63, 20, 0, ftFMTBcd},      // bigint unsigned
        {1, 0, 63, 1, 0, ftSmallint},                // tinyint(1)
    };
    for (const Case &c : cases)
        EXPECT_EQ(FieldTypeName(MapMariaDBColumnType(c.Type, c.Flags, c.Charset, c.Length,
                                                     c.Decimals)),
                  FieldTypeName(c.Expected))
            << c.Type << "/" << c.Length;
}
