#include "core/meta/ValueParsers.h"
#include "core/writers/CSVDataWriter.h"
#include "core/writers/QuickFileStream.h"
#include "tests/support/MemoryDataSet.h"
#include "tests/support/RecordingWriter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace {

// Reads a CSV file with Python's csv module; every value comes back as text, BLOB-like
// values (not valid UTF-8) through surrogate escapes, re-encoded as latin-1 code points.
QJsonArray ReadCsv(const QString &file, const QString &delimiter = QStringLiteral(","),
                   bool quoting = true)
{
    const QString script = QStringLiteral(R"(
import csv, json, sys
path, delim, quoting = sys.argv[1], sys.argv[2], sys.argv[3] == '1'
with open(path, encoding='utf-8', errors='surrogateescape', newline='') as f:
    rows = list(csv.reader(f, delimiter=delim,
                           quoting=csv.QUOTE_MINIMAL if quoting else csv.QUOTE_NONE))
def plain(v):
    return v.encode('utf-8', 'surrogateescape').decode('latin-1') if any(
        0xDC80 <= ord(c) <= 0xDCFF for c in v) else v
print(json.dumps([[plain(v) for v in r] for r in rows]))
)");
    const testsupport::ProcessResult r =
        testsupport::RunPython(script, {file, delimiter, quoting ? "1" : "0"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return QJsonDocument::fromJson(r.Out).array();
}

using testsupport::FileContents;

QStringList Row(const QJsonArray &rows, int i)
{
    QStringList out;
    for (const QJsonValue &v : rows.at(i).toArray())
        out << v.toString();
    return out;
}

TMemoryDataSet MixedRows()
{
    const QString tricky = QStringLiteral("a,b \"q\"\r\nnext");
    const QString unicode = QStringLiteral("Grüße Ωμέγα 😀 𝄞");
    QByteArray blob("\x00\x01\"x,\r\n\xff\xfe", 10);
    return TMemoryDataSet(
        {{"id", ftInteger}, {"big", ftLargeint}, {"txt", ftString}, {"uni", ftWideString},
         {"memo", ftMemo}, {"price", ftBCD}, {"ratio", ftFloat}, {"day", ftDate},
         {"at", ftTime}, {"stamp", ftDateTime}, {"flag", ftBoolean}, {"data", ftBlob},
         {"code", ftFixedChar}},
        {{1, qint64(9007199254740993LL), tricky, unicode, QVariant(), QStringLiteral("-1234.5600"),
          0.1, QDate(2024, 2, 29), QTime(23, 59, 58), QDateTime(QDate(1999, 12, 31),
          QTime(1, 2, 3), Qt::UTC), true, blob, QStringLiteral("x,y")},
         {-2147483647 - 1, qint64(-1), QVariant(), QString(), QStringLiteral("m"),
          QStringLiteral("0.0001"), -2.5e-7, QDate(1, 1, 1), QTime(0, 0), QVariant(), false,
          QVariant(QMetaType(QMetaType::QByteArray)), QVariant()}});
}

} // namespace

TEST(CSVDataWriter, ValuesReadBackByPythonCsv)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("mixed.csv"));
    TCSVDataWriter writer;
    writer.CSVProperties()->TextProp()->SetWriteCaptions(true);
    writer.CSVProperties()->FileProp()->SetFileName(name);
    TMemoryDataSet ds = MixedRows();
    ds.Open();
    DriveWriter(writer, ds);

    const QJsonArray rows = ReadCsv(name);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(Row(rows, 0), QStringList({"id", "big", "txt", "uni", "memo", "price", "ratio",
                                         "day", "at", "stamp", "flag", "data", "code"}));
    EXPECT_EQ(Row(rows, 1),
              QStringList({"1", "9007199254740993", "a,b \"q\"\r\nnext",
                           QStringLiteral("Grüße Ωμέγα 😀 𝄞"), "null", "-1234.56", "0.1",
                           "2024-02-29", "23:59:58", "1999-12-31 01:02:03", "true",
                           QString::fromLatin1("\x00\x01\"x,\r\n\xff\xfe", 10), "x,y"}));
    EXPECT_EQ(Row(rows, 2),
              QStringList({"-2147483648", "-1", "null", "", "m", "0.0001", "-2.5E-7",
                           "0001-01-01", "00:00:00", "null", "false", "null", "null"}));
    // No byte-order mark, CR LF after every line, NULL text unquoted, empty text quoted.
    const QByteArray raw = FileContents(name);
    EXPECT_TRUE(raw.startsWith("\"id\",\"big\""));
    EXPECT_TRUE(raw.endsWith(",null,\"\",\"m\",0.0001,-2.5E-7,0001-01-01,00:00:00,null,false,"
                             "null,null\r\n"));
}

TEST(CSVDataWriter, DelimitersAndQuotingAsSet)
{
    TMemoryDataSet::Column c1{"name", ftString}, c2{"n", ftInteger};
    struct Case { const char *col; const char *row; bool quote; QChar quoteChar;
                  bool captions; const char *expected; };
    const Case cases[] = {
        {",", "\r\n", true, u'"', false, "\"a;b\",1\r\n\"it's\",2\r\n"},
        {";", "\n", false, u'"', true, "name;n\na;b;1\nit's;2\n"},   // unquoted, unchanged
        {"\t", "\r\n", true, u'\'', true, "'name'\t'n'\r\n'a;b'\t1\r\n'it''s'\t2\r\n"},
        {"; ", "|", true, u'"', false, "\"a;b\"; 1|\"it's\"; 2|"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("d.csv"));
        TCSVDataWriter writer;
        TCSVWriterProperties *p = writer.CSVProperties();
        p->ColumnDelimiter = QString::fromLatin1(c.col);
        p->RowDelimiter = QString::fromLatin1(c.row);
        p->TextProp()->SetQuoteText(c.quote);
        p->TextProp()->SetQuoteChar(c.quoteChar);
        p->TextProp()->SetWriteCaptions(c.captions);
        p->FileProp()->SetFileName(name);
        TMemoryDataSet ds({c1, c2}, {{QStringLiteral("a;b"), 1}, {QStringLiteral("it's"), 2}});
        ds.Open();
        DriveWriter(writer, ds);
        EXPECT_EQ(FileContents(name), QByteArray(c.expected)) << c.col;
    }
    // The tab-separated, single-quoted form is what Python's reader expects of such a file.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t.csv"));
    TCSVDataWriter writer;
    writer.CSVProperties()->ColumnDelimiter = QStringLiteral("\t");
    writer.CSVProperties()->FileProp()->SetFileName(name);
    TMemoryDataSet ds({c1, c2}, {{QStringLiteral("tab\there"), 1}});
    ds.Open();
    DriveWriter(writer, ds);
    const QJsonArray rows = ReadCsv(name, QStringLiteral("\t"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(Row(rows, 0), QStringList({"tab\there", "1"}));
}

TEST(CSVDataWriter, SplitFilesEachStartWithCaptions)
{
    QTemporaryDir dir;
    TCSVDataWriter writer;
    TCSVWriterProperties *p = writer.CSVProperties();
    p->TextProp()->SetWriteCaptions(true);
    p->FileProp()->SetFileName(dir.filePath(QStringLiteral("orders.csv")));
    p->MultipleFileProp()->SetUseMultipleFiles(true);
    p->MultipleFileProp()->SetRecordsPerFile(2);
    std::vector<std::vector<QVariant>> data;
    for (int i = 0; i < 5; ++i)
        data.push_back({i});
    TMemoryDataSet ds({{"n", ftInteger}}, std::move(data));
    ds.Open();
    DriveWriter(writer, ds);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList({"orders0.csv", "orders1.csv", "orders2.csv"}));
    const QList<QStringList> expected = {{"n", "0", "1"}, {"n", "2", "3"}, {"n", "4"}};
    for (int f = 0; f < 3; ++f) {
        const QJsonArray rows = ReadCsv(dir.filePath(QStringLiteral("orders%1.csv").arg(f)));
        QStringList firsts;
        for (int i = 0; i < rows.size(); ++i)
            firsts << Row(rows, i).value(0);
        EXPECT_EQ(firsts, expected[f]) << f;
    }
}

TEST(CSVDataWriter, EmptyResults)
{
    QTemporaryDir dir;
    struct Case { bool dontCreate; bool captions; bool exists; qint64 size; };
    const Case cases[] = {
        {true, true, false, 0},     // removed even though a caption line was written
        {false, false, true, 0},    // kept, empty
        {false, true, true, 8},     // the caption line "name" CR LF only
    };
    int k = 0;
    for (const Case &c : cases) {
        const QString name = dir.filePath(QStringLiteral("e%1.csv").arg(k++));
        TCSVDataWriter writer;
        writer.CSVProperties()->TextProp()->SetWriteCaptions(c.captions);
        writer.CSVProperties()->FileProp()->SetFileName(name);
        writer.CSVProperties()->FileProp()->SetDontCreateEmptyFiles(c.dontCreate);
        TMemoryDataSet ds({{"name", ftString}}, {});
        ds.Open();
        DriveWriter(writer, ds);
        EXPECT_EQ(QFile::exists(name), c.exists) << name.toStdString();
        if (c.exists) {
            EXPECT_EQ(QFileInfo(name).size(), c.size);
        }
    }
}

TEST(CSVDataWriter, ExistingTargetIsRefused)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("orders.csv"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("precious");
    f.close();
    TCSVDataWriter writer;
    writer.CSVProperties()->FileProp()->SetFileName(name);
    TMemoryDataSet ds({{"n", ftInteger}}, {{1}});
    ds.Open();
    try {
        DriveWriter(writer, ds);
        FAIL() << "no exception";
    } catch (const EDataWriterError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File '%1' already exists!").arg(name));
    }
    EXPECT_EQ(FileContents(name), QByteArray("precious"));
}

namespace {

// A CSV format whose file holder takes an existing target, so that it can be pointed at the
// always-full device without anything being deleted.
class TExistingTargetProperties : public TCSVWriterProperties
{
public:
    TExistingTargetProperties() : m_holder(new THolder(this)) { Delegate<IFileWritable>(m_holder); }
    TFileWritableImplClass *Holder() const { return m_holder; }

private:
    class THolder : public TFileWritableImplClass
    {
    public:
        using TFileWritableImplClass::TFileWritableImplClass;
        bool AcceptsExistingFile() const override { return true; }
    };
    TFileWritableImplClass *m_holder;
};

class TExistingTargetCSV : public TCSVDataWriter
{
protected:
    TDataWriterProperties *CreateProperties() override { return new TExistingTargetProperties; }
};

} // namespace

TEST(CSVDataWriter, FullDiskFailsTheObject)
{
    TExistingTargetCSV writer;
    auto *props = static_cast<TExistingTargetProperties *>(writer.Properties());
    props->Holder()->SetFileName(QStringLiteral("/dev/full"));
    TMemoryDataSet ds({{"n", ftInteger}}, {{1}, {2}});
    ds.Open();
    try {
        DriveWriter(writer, ds);
        FAIL() << "no exception";
    } catch (const EWriteError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Unable to write to \"/dev/full\". ")))
            << e.what();
    }
    EXPECT_EQ(writer.RecordCount(), 2);   // all rows were accepted; the final write failed
}

TEST(CSVDataWriter, NumbersDatesAndBooleansWhoseTextWouldSplitTheRowAreQuoted)
{
    // With quoting on, a value of any type whose text holds the delimiter, the quote or a line
    // break is quoted; the others stay bare.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("q.csv"));
    TCSVDataWriter writer;
    TCSVWriterProperties *p = writer.CSVProperties();
    p->FileProp()->SetFileName(name);
    TDataWriterFormats *f = p->DataFormats();
    f->DateFormat = QStringLiteral("mmm d, yyyy");
    f->TimeFormat = QStringLiteral("hh'\"'nn");   // a quote character in the text
    f->DecimalSeparator = u',';
    f->BooleanTrue = QStringLiteral("yes\r\nindeed");
    f->NullValue = QStringLiteral("n,a");
    TMemoryDataSet ds({{"day", ftDate}, {"at", ftTime}, {"ratio", ftFloat}, {"price", ftBCD},
                       {"flag", ftBoolean}, {"n", ftInteger}, {"s", ftString}},
                      {{QDate(2024, 2, 29), QTime(9, 5), 2.5, QStringLiteral("-12.50"), true, 7,
                        QVariant()},
                       {QVariant(), QVariant(), 3.0, QStringLiteral("4"), false, -1,
                        QStringLiteral("x")}});
    ds.Open();
    DriveWriter(writer, ds);
    EXPECT_EQ(FileContents(name).toStdString(),
              "\"Feb 29, 2024\",\"09\"\"05\",\"2,5\",\"-12,5\",\"yes\r\nindeed\",7,\"n,a\"\r\n"
              "\"n,a\",\"n,a\",3,4,false,-1,\"x\"\r\n");
    const QJsonArray rows = ReadCsv(name);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(Row(rows, 0), QStringList({"Feb 29, 2024", "09\"05", "2,5", "-12,5",
                                         "yes\r\nindeed", "7", "n,a"}));
    EXPECT_EQ(Row(rows, 1), QStringList({"n,a", "n,a", "3", "4", "false", "-1", "x"}));

    // Integers go into the line as their digits, but not past a delimiter or quote character
    // that a digit or a minus sign would be.
    struct Case { const char *Delimiter; QChar Quote; const char *Expected; };
    const Case cases[] = {{"-", u'"', "\"-1\"-10\r\n"}, {";", u'1', "1-111;11101\r\n"},
                          {";", u'"', "-1;10\r\n"}};
    for (const Case &c : cases) {
        QTemporaryDir d;
        const QString file = d.filePath(QStringLiteral("i.csv"));
        TCSVDataWriter w;
        w.CSVProperties()->FileProp()->SetFileName(file);
        w.CSVProperties()->ColumnDelimiter = QString::fromLatin1(c.Delimiter);
        w.CSVProperties()->TextProp()->SetQuoteChar(c.Quote);
        TMemoryDataSet ints({{"a", ftInteger}, {"b", ftLargeint}}, {{-1, qint64(10)}});
        ints.Open();
        DriveWriter(w, ints);
        EXPECT_EQ(FileContents(file), QByteArray(c.Expected)) << c.Delimiter;
    }
}

namespace {

/// The same rows, with text values also offered as UTF-8 bytes, as the ODBC data set offers
/// them: the writer takes the bytes instead of the text.
class TUtf8MemoryDataSet : public TMemoryDataSet
{
public:
    using TMemoryDataSet::TMemoryDataSet;
    bool ValueAsUtf8(int col, QByteArrayView &out) override
    {
        if (!IsTextFieldType(Field(col)->DataType))
            return false;
        m_bytes = ValueAsString(col).toUtf8();
        out = m_bytes;
        ++Offered;
        return true;
    }
    int Offered = 0;

private:
    static bool IsTextFieldType(TFieldType t)
    {
        return t == ftString || t == ftWideString || t == ftMemo || t == ftFixedChar
               || t == ftBCD || t == ftFMTBcd;   // a decimal offered as its text
    }
    QByteArray m_bytes;
};

/// The files the writer makes of \a rows set up by \a setUp: [0] from the values as such, [1]
/// with text values offered as UTF-8 bytes (which must be taken).
std::array<QByteArray, 2> WriteBothWays(const std::function<void(TCSVWriterProperties *)> &setUp,
                                       const std::vector<TMemoryDataSet::Column> &columns,
                                       const std::vector<std::vector<QVariant>> &rows)
{
    std::array<QByteArray, 2> files;
    for (int bytes = 0; bytes < 2; ++bytes) {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("b.csv"));
        TCSVDataWriter writer;
        writer.CSVProperties()->FileProp()->SetFileName(name);
        setUp(writer.CSVProperties());
        TUtf8MemoryDataSet withBytes(columns, rows);
        TMemoryDataSet withoutBytes(columns, rows);
        TDataSet &ds = bytes ? static_cast<TDataSet &>(withBytes) : withoutBytes;
        ds.Open();
        DriveWriter(writer, ds);
        files[size_t(bytes)] = FileContents(name);
        if (bytes) {
            EXPECT_GT(withBytes.Offered, 0);
        }
    }
    return files;
}

} // namespace

// Text values taken as the data set's UTF-8 bytes give the same file, byte for byte, as their
// field text: quotes doubled (also a quote character outside ASCII), NULL and empty texts, a
// NULL memo, quoting off.
TEST(CSVDataWriter, TextTakenAsBytesGivesTheSameFile)
{
    struct Case { bool Quote; QChar QuoteChar; const char *Delimiter; };
    const Case cases[] = {
        {true, u'"', ","}, {false, u'"', ","}, {true, QChar(0x00A7), ";"}, {true, u'\'', "\t"},
    };
    const std::vector<TMemoryDataSet::Column> columns = {
        {"txt", ftString}, {"memo", ftMemo}, {"code", ftFixedChar}, {"n", ftInteger}};
    const std::vector<std::vector<QVariant>> rows = {
        {QString::fromUtf8("a\xC2\xA7" "b'\"c"), QVariant(), QString(), 1},
        {QVariant(), QStringLiteral("m\r\n"), QStringLiteral("x;y"), 2},
        // Quotes at either end of texts around the length where the search for quotes starts
        // to pay: 32 and 33 bytes, and longer with several quotes in a row.
        {QStringLiteral("\"") + QString(30, u'a') + QStringLiteral("\""),
         QStringLiteral("'") + QString(31, u'b') + QStringLiteral("\""),
         QStringLiteral("\"\"") + QString(40, u'c') + QStringLiteral("'\"'\"\",x\""), 3},
        // Quotes inside and at the edges of eight-byte words, and a run of them.
        {QStringLiteral("note \"1\", with comma"), QStringLiteral("1234567\"\"234567\"x"),
         QString(9, u'"') + QString(9, u'\''), 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Delimiter);
        const auto files = WriteBothWays([&](TCSVWriterProperties *p) {
            p->ColumnDelimiter = QString::fromLatin1(c.Delimiter);
            p->TextProp()->SetQuoteText(c.Quote);
            p->TextProp()->SetQuoteChar(c.QuoteChar);
            p->TextProp()->SetWriteCaptions(true);
        }, columns, rows);
        EXPECT_EQ(files[1], files[0]);
        EXPECT_FALSE(files[0].isEmpty());
    }
}

// A decimal the data set offers as its text is written from that text: the same file as when
// the text is parsed, for every shape (leading zeros, zeros after the point with and without
// an integer part, minus zero, signs and blanks the parser alone reads), with the
// separator written and quoted as set.
TEST(CSVDataWriter, DecimalsTakenAsTextGiveTheSameFile)
{
    const char *const texts[] = {
        "12.3400", "-0012.3400", "0.9220", "-0.9220", "00.500", "-0.000", "-0", "0", "000",
        "100", "100.00", "-7", "7.", ".5", "+3.10", " 4.20 ", "-.50",
        "12345678901234567890123456789012345678901234567890.123456789012345",
    };
    struct Case { QChar Separator; const char *Delimiter; const char *Start; };
    const Case cases[] = {{u'.', ",", "12.34,12.34,1\r\n-12.34,"},
                          {u',', ",", "\"12,34\",\"12,34\",1\r\n\"-12,34\","},
                          {u',', ";", "12,34;12,34;1\r\n-12,34;"},
                          {QChar(0x066B), ",", "12\xD9\xAB" "34,12\xD9\xAB" "34,1\r\n"}};
    std::vector<std::vector<QVariant>> rows;
    for (const char *t : texts)
        rows.push_back({QString::fromLatin1(t), QString::fromLatin1(t), 1});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Delimiter);
        const auto files = WriteBothWays([&](TCSVWriterProperties *p) {
            p->ColumnDelimiter = QString::fromLatin1(c.Delimiter);
            p->DataFormats()->DecimalSeparator = c.Separator;
        }, {{"price", ftBCD}, {"big", ftFMTBcd}, {"n", ftInteger}}, rows);
        EXPECT_EQ(files[1], files[0]);
        EXPECT_TRUE(files[0].startsWith(c.Start)) << files[0].left(40).toStdString();
    }
}

namespace {

/// One number column whose values are held as the text a driver hands over, read as the ODBC
/// data set reads such a text: parsed, and a text that is no number of the column's kind fails
/// its value. With \a offerText the text is offered as UTF-8 bytes as well.
class TNumberTextDataSet : public TMemoryDataSet
{
public:
    TNumberTextDataSet(TFieldType type, const std::vector<QByteArray> &texts, bool offerText)
        : TMemoryDataSet({{"r", type}}, Rows(texts)), m_texts(texts), m_offer(offerText)
    {
    }
    double ValueAsFloat(int) override
    {
        const QByteArray &t = Current();
        double v = 0;
        if (!TextToDouble(t.constData(), t.size(), v))
            throw EDataSetError(
                QStringLiteral("'%1' is not a number").arg(QString::fromUtf8(t)));
        return v;
    }
    qint64 ValueAsLargeInt(int) override
    {
        const QByteArray &t = Current();
        qint64 v = 0;
        if (!TextToInt64(t.constData(), t.size(), v))
            throw EDataSetError(
                QStringLiteral("'%1' is not an integer").arg(QString::fromUtf8(t)));
        return v;
    }
    bool ValueAsUtf8(int, QByteArrayView &out) override
    {
        out = Current();
        return m_offer;
    }

private:
    static std::vector<std::vector<QVariant>> Rows(const std::vector<QByteArray> &texts)
    {
        std::vector<std::vector<QVariant>> rows;
        for (const QByteArray &t : texts)
            rows.push_back({QString::fromUtf8(t)});
        return rows;
    }
    const QByteArray &Current() const { return m_texts.at(size_t(Fetched() - 1)); }

    std::vector<QByteArray> m_texts;
    bool m_offer;
};

/// The file the CSV writer makes of \a texts in a column of \a type, or "failed: " and the
/// error.
QByteArray WriteNumberTexts(TFieldType type, const std::vector<QByteArray> &texts,
                            bool offerText, QChar separator = u'.')
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("r.csv"));
    TCSVDataWriter writer;
    writer.CSVProperties()->FileProp()->SetFileName(name);
    writer.CSVProperties()->ColumnDelimiter = QStringLiteral(";");
    writer.CSVProperties()->DataFormats()->DecimalSeparator = separator;
    TNumberTextDataSet ds(type, texts, offerText);
    ds.Open();
    try {
        DriveWriter(writer, ds);
    } catch (const EDataSetError &e) {
        return "failed: " + e.Message().toUtf8();
    }
    return FileContents(name);
}

QByteArray WriteRealTexts(const std::vector<QByteArray> &texts, bool offerText, QChar separator)
{
    return WriteNumberTexts(ftFloat, texts, offerText, separator);
}

} // namespace

// A double the data set offers as its text is written from that text where the text is what
// writing the number gives anyway, else from the number: the same file either way, for every
// edge of that form (zero and minus zero, 15 and 16 digits, the bounds of plain notation,
// zeros closing a fraction, signs, exponents and blanks), and a text that is no number fails
// either way.
TEST(CSVDataWriter, RealsTakenAsTextGiveTheSameFile)
{
    const char *const texts[] = {
        "0", "-0", "0.0", "-0.0", "00", "1", "-1", "1.0", "10", "-100", "100.5", "0.5", "-0.25",
        "0.333333333333333", "1.33333333333333", "-2.66666666666667", "3.14159265358979",
        // 15 and 16 significant digits, and the plain notation's upper bound
        "123456789012345", "-999999999999999", "12345678901234.5", "0.123456789012345",
        "1234567890123456", "0.1234567890123456", "1.234567890123456", "9007199254740993",
        "100000000000000", "1000000000000000", "999999999999999.9", "0.30000000000000004",
        // the lower bound
        "0.0001", "-0.000123456789012345", "0.0001234567890123456", "0.00001", "0.00009",
        // whole numbers written with ".0", and zeros closing a fraction
        "2.0", "-2.0", "10.0", "123456789012345.0", "-999999999999999.0", "1234567890123456.0",
        "0.00", "1.00", "2.50", "0.10", "2.0 ", "2.0e3", "2.0.0",
        // forms only the parser reads
        "007", "-07.5", "+1", ".5", "-.5", "5.", "1e5", "1E5", "1.5e-7", "1e15",
        "1e-5", " 1.5", "1.5 ",
        // no number at all
        "nan", "NaN", "inf", "-inf", "", "-", ".", "1.5.2", "1,5", "0x10", "abc", "1-",
    };
    const QChar separators[] = {u'.', u',', QChar(0x066B)};
    for (const QChar separator : separators) {
        for (const char *t : texts) {
            const std::vector<QByteArray> one = {QByteArray(t)};
            EXPECT_EQ(WriteRealTexts(one, true, separator).toStdString(),
                      WriteRealTexts(one, false, separator).toStdString())
                << t << " with separator U+" << std::hex << int(separator.unicode());
        }
    }
    EXPECT_EQ(WriteRealTexts({"2.5", "-0.0001", "-3.0"}, true, u','),
              QByteArray("2,5\r\n-0,0001\r\n-3\r\n"));
}

// The same over many values of every magnitude around plain notation, as drivers write them
// (15 significant digits, whole numbers with ".0") and longer.
TEST(CSVDataWriter, RealsTakenAsTextSweep)
{
    std::mt19937_64 random(20240229);
    std::vector<QByteArray> texts;
    for (int exponent = -7; exponent <= 17; ++exponent) {
        for (int digits = 1; digits <= 17; ++digits) {
            for (int k = 0; k < 40; ++k) {
                const double mantissa = 1 + double(random() % 9000000000000000ULL) / 1e15;
                const double v = (k % 2 ? -1 : 1) * mantissa * std::pow(10.0, exponent);
                texts.push_back(QString::number(v, 'g', digits).toUtf8());
                texts.push_back(QString::number(v, 'f', qBound(0, digits - exponent - 1, 30))
                                    .toUtf8());
                texts.push_back(QString::number(std::round(v), 'f', 1).toUtf8());
            }
        }
    }
    const QList<QByteArray> asText = WriteRealTexts(texts, true, u'.').split('\n');
    const QList<QByteArray> parsed = WriteRealTexts(texts, false, u'.').split('\n');
    ASSERT_EQ(asText.size(), parsed.size());
    for (qsizetype i = 0; i < parsed.size(); ++i)
        ASSERT_EQ(asText[i].toStdString(), parsed[i].toStdString())
            << texts.at(size_t(i)).constData();
}

// An integer the data set offers as its text is written from that text where the text is its
// digits as written anyway, else from the number: the same file either way, and a text that
// is no integer fails either way.
TEST(CSVDataWriter, IntegersTakenAsTextGiveTheSameFile)
{
    const char *const texts[] = {
        "0", "-0", "00", "007", "-007", "7", "-7", "+7", " 7", "7 ", "10", "-100",
        "123456789012345678", "-999999999999999999",   // 18 digits
        "1234567890123456789", "9223372036854775807", "-9223372036854775808",
        "9223372036854775808", "1.0", "1.5", "1e3", "", "-", "--1", "1-", "abc", "0x10",
        "\xC2\xA0" "7",
    };
    const TFieldType types[] = {ftInteger, ftLargeint};
    for (const TFieldType type : types) {
        for (const char *t : texts) {
            const std::vector<QByteArray> one = {QByteArray(t)};
            EXPECT_EQ(WriteNumberTexts(type, one, true).toStdString(),
                      WriteNumberTexts(type, one, false).toStdString())
                << t << " as " << FieldTypeName(type).toStdString();
        }
    }
}
