/*
 * Checks how field values become text and how that text reaches its output files. The first tests
 * compare date, BCD and float formatters with tables of exact strings, mostly both as QString and
 * as UTF-8, and the GetFieldText tests then take dataset fields through a writer's formats. The
 * later tests drive a writer over an in-memory dataset through BeginWrite, WriteNextRecord,
 * CompleteWrite and EndWrite, and look at the folder that remains. Output is prepared in a working
 * folder and moved to its target on completion, so an unfinished run must leave the older file as
 * it was. The commit tests share the Fault globals and static switches of TWorkingFolder, which
 * have to be set up anew or put back between runs.
 */
#include "core/writers/CSVDataWriter.h"
#include "core/meta/Bcd.h"
#include "core/writers/WorkingFolder.h"
#include "tests/support/MemoryDataSet.h"
#include "tests/support/RecordingWriter.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The rows hold 0 to count - 1, so a written line shows which record it came from. A count of 0
// gives a dataset that still has its column but no rows. The dataset comes back unopened; callers
// call Open before using it.
TMemoryDataSet Numbers(int count)
{
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QVariant(i)});
    return TMemoryDataSet({{QStringLiteral("n"), ftInteger}}, std::move(rows));
}

// Counts line feeds, so text after the last one would not count as a line. A file that cannot be
// opened gives -1, which keeps a missing file apart from an empty one with 0.
int LineCount(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return int(f.readAll().count('\n'));
}

// Gives the message of the exception the action throws. An action that ends normally yields "<no
// exception>", which tests compare with to prove success.
QString Message(const std::function<void()> &action)
{
    return testsupport::MessageOf(action);
}

} // namespace

TEST(FormatDateTimeText, SpecifiersTable)
{
    // Month, day, minute and second have one digit and the milliseconds two, so padded and
    // unpadded specifiers give different text: "hh:nn:ss.zzz" is 14:07:09.045 while "h:n:s.z" is
    // 14:7:9.45.
    const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 7, 9, 45), Qt::UTC);
    // Hour 0 is the special case of a 12-hour clock: it has to read 12:30 AM, not 0:30 AM.
    const QDateTime night(QDate(2024, 3, 5), QTime(0, 30), Qt::UTC);
    // With a time of exactly zero "c" leaves out the time part, so the same format gives
    // "2024-03-05" here and "2024-03-05 14:07:09" for the afternoon.
    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC);
    struct Case { const char *format; QDateTime value; const char *expected; };
    const Case cases[] = {
        {"yyyy-mm-dd", afternoon, "2024-03-05"},
        {"yy/m/d", afternoon, "24-3-5"},
        {"hh:mm", afternoon, "14:07"},                      // mm after hh: minutes
        {"mm/dd hh", afternoon, "03-05 14"},                 // mm before hh: month
        {"hh 'x' mm", afternoon, "14 x 07"},                 // literals do not break the rule
        {"hh:nn:ss.zzz", afternoon, "14:07:09.045"},
        {"h:n:s.z", afternoon, "14:7:9.45"},
        {"HH:NN:SS", afternoon, "14:07:09"},                 // case-insensitive
        {"yyyy-mm-ddThh:nn:ss", afternoon, "2024-03-05T14:07:09"},
        {"hh:nn ampm", afternoon, "02:07 PM"},
        {"h:nn am/pm", afternoon, "2:07 pm"},
        {"h:nn AM/PM", night, "12:30 AM"},
        {"h:nn a/p", afternoon, "2:07 p"},
        {"'yyyy' yyyy", afternoon, "yyyy 2024"},
        {"\"at\" hh", afternoon, "at 14"},
        {"ddd dddd mmm mmmm", afternoon, "Tue Tuesday Mar March"},
        {"ddddd", afternoon, "2024-03-05"},
        {"dddddd", afternoon, "Tuesday, March 5, 2024"},
        {"c", afternoon, "2024-03-05 14:07:09"},
        {"c", midnight, "2024-03-05"},
        {"t|tt", afternoon, "14:07:09|14:07:09"},
        {"yyyy^T", afternoon, "2024^T"},                     // a caret stays a caret
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatDateTimeText(QString::fromUtf8(c.format), c.value),
                  QString::fromUtf8(c.expected)) << c.format;
    // Long runs of characters that are no specifiers are literals, run for run (they were
    // read in time growing with the square of the run).
    for (const char *piece : {"x", "/", ":", "a", "-"}) {
        // An "a" might begin am/pm or a/p, so the reader has to look ahead at each one and fall
        // back to a literal. The long run makes repeated scanning of the rest show up as a slow
        // test.
        const QString format = QString(70000, QLatin1Char(*piece));
        // A slash stands for the date separator, which is '-' in the default settings. A colon
        // stands for the time separator, and that is a colon, so it comes out unchanged.
        const QChar shown = *piece == '/' ? QLatin1Char('-') : QLatin1Char(*piece);
        EXPECT_EQ(FormatDateTimeText(format, afternoon), QString(70000, shown)) << piece;
    }
}

// A format read once into parts: the same text as formatting afresh, for values on both sides
// of the conditions the parts carry (c at midnight, am/pm, a literal after c).
TEST(DateTimeFormat, PreparedFormReusedOverValues)
{
    const QDateTime values[] = {
        QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 45), Qt::UTC),
        QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(1999, 12, 31), QTime(0, 30, 1), Qt::UTC),
    };
    // The three expected texts follow the order of the values above: an afternoon, a midnight, and
    // half past midnight in another year.
    struct Case { const char *format; const char *expected[3]; };
    const Case cases[] = {
        {"c' x'", {"2024-03-05 14:07:09 x", "2024-03-05 x", "1999-12-31 00:30:01 x"}},
        {"h:nn am/pm|dddd", {"2:07 pm|Tuesday", "12:00 am|Tuesday", "12:30 am|Friday"}},
        {"yy/mmm/d t.zzz", {"24-Mar-5 14:07:09.045", "24-Mar-5 00:00:00.000",
                            "99-Dec-31 00:30:01.000"}},
        // A literal outside ASCII; and one longer than a value's usual text.
        {"d'\xC2\xB7'mm \"" "0123456789012345678901234567890123456789012345678901234567890123"
         "45678901234567890123456789\"",
         {"5\xC2\xB7" "03 0123456789012345678901234567890123456789012345678901234567890123"
          "45678901234567890123456789",
          "5\xC2\xB7" "03 0123456789012345678901234567890123456789012345678901234567890123"
          "45678901234567890123456789",
          "31\xC2\xB7" "12 0123456789012345678901234567890123456789012345678901234567890123"
          "45678901234567890123456789"}},
    };
    for (const Case &c : cases) {
        // Built once per format, outside the loop over the values. Anything the object kept from
        // one value would then spoil the text of the next.
        const TDateTimeFormat prepared(QString::fromUtf8(c.format),
                                       TFormatSettings::Default());
        // The text already present must survive: AppendTo adds behind it, whereas Text returns a
        // string of its own.
        QString appended = QStringLiteral(">");
        QByteArray utf8 = ">";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(prepared.Text(values[i]), QString::fromUtf8(c.expected[i])) << c.format;
            EXPECT_EQ(FormatDateTimeText(QString::fromUtf8(c.format), values[i]),
                      QString::fromUtf8(c.expected[i])) << c.format;
            prepared.AppendTo(values[i], appended);
            // The UTF-8 form takes a TTimeStamp, which counts microseconds where QDateTime counts
            // milliseconds, so 45 ms arrive as 45000 and must still print as 045.
            prepared.AppendTo(TTimeStamp::FromDateTime(values[i]), utf8);
        }
        // The three results stand next to each other without a separator, so a byte too many or
        // too few in one of them shifts the rest and fails the comparison.
        EXPECT_EQ(utf8, QByteArray(">") + c.expected[0] + c.expected[1] + c.expected[2])
            << c.format;
        EXPECT_EQ(appended, QStringLiteral(">") + QString::fromUtf8(c.expected[0])
                                + QString::fromUtf8(c.expected[1])
                                + QString::fromUtf8(c.expected[2])) << c.format;
    }
}

// Names outside ASCII, of lengths that differ from month to month, and a 12-hour clock written
// as UTF-8: the same text as the QString form, and never more bytes than MaxUtf8Chars says.
TEST(DateTimeFormat, Utf8TextWithNamesOutsideAscii)
{
    // The arrays count from 0, so index 2 of the months is March. The replaced names belong to the
    // month and weekdays of the first two values below, and they take more bytes than characters,
    // so a size reckoned in characters would be too small.
    TFormatSettings settings = TFormatSettings::Default();
    settings.LongMonthNames[2] = QString::fromUtf8("M\xC3\xA4rz");
    settings.ShortDayNames[2] = QString::fromUtf8("\xD0\xB2\xD1\x82");
    settings.LongDayNames[5] = QString::fromUtf8("\xE9\x87\x91\xE6\x9B\x9C\xE6\x97\xA5");
    settings.TimePMString = QString::fromUtf8("\xE5\x8D\x88\xE5\xBE\x8C");
    // The fields are year, month, day, hour, minute, second and microseconds. The year -5 cannot
    // be held in plain digits and checks that the size bound also covers values with a sign.
    const TTimeStamp values[] = {{2024, 3, 5, 14, 7, 9, 45000}, {1999, 12, 31, 0, 30, 1, 0},
                                 {-5, 1, 1, 23, 59, 59, 999999}};
    for (const char *format : {"ddd d. mmmm yyyy", "dddd h:nn ampm", "c zzz", "yy/m/d",
                               "yyyy-mm-dd hh:nn:ss.zzz", "dd.mm.yy \xC2\xB7 hh"}) {
        const TDateTimeFormat prepared(QString::fromLatin1(format), settings);
        for (const TTimeStamp &v : values) {
            QString text;
            prepared.AppendTo(v, text);
            // This form writes straight into the caller's memory and checks no size, since it is
            // given none; the buffer has to hold at least MaxUtf8Chars bytes. It returns the
            // position after the last byte, and the length is taken from that, not from a
            // terminating zero.
            char buf[512];
            const char *end = prepared.AppendTo(v, buf);
            EXPECT_EQ(QByteArray(buf, end - buf), text.toUtf8()) << format;
            EXPECT_LE(end - buf, prepared.MaxUtf8Chars()) << format;
        }
    }
}

// Formats of fixed-width numbers are written from a template; a value whose year does not fit
// four digits is written whole, as by any other format.
TEST(DateTimeFormat, FixedWidthFormatsAndValuesThatDoNotFit)
{
    // The value is a TTimeStamp and not a QDateTime because the table needs fields no real date
    // has, such as month 100 or second 100.
    struct Case { const char *format; TTimeStamp value; const char *expected; };
    // Padding counts the minus sign as part of the width: year -5 under "yyyy" becomes "00-5", and
    // -1000 microseconds, which are -1 millisecond, become "0-1" under "zzz". Two-digit years are
    // the remainder by 100, so 12345 gives 45, -100 gives 00 and -7 gives -7. Milliseconds are
    // cut, not rounded: 999 microseconds give 000 and 999999 give 999. A number wider than its
    // field is never shortened, so 1000000 microseconds print as 1000.
    const Case cases[] = {
        {"yyyy-mm-dd hh:nn:ss", {2024, 3, 5, 14, 7, 9, 0}, "2024-03-05 14:07:09"},
        {"yyyy-mm-dd hh:nn:ss", {9999, 12, 31, 23, 59, 59, 999999}, "9999-12-31 23:59:59"},
        {"yyyy-mm-dd hh:nn:ss", {12345, 1, 2, 3, 4, 5, 0}, "12345-01-02 03:04:05"},
        {"yyyy-mm-dd", {7, 1, 9, 0, 0, 0, 0}, "0007-01-09"},
        {"dd/mm/yy hh:nn:ss.zzz", {1999, 12, 31, 0, 30, 1, 45678}, "31-12-99 00:30:01.045"},
        {"yyyymmddhhnnsszzz", {2024, 3, 5, 14, 7, 9, 999999}, "20240305140709999"},
        {"yyyy-mm-dd\"T\"hh:nn:ss", {2024, 3, 5, 14, 7, 9, 0}, "2024-03-05T14:07:09"},
        // The edges of every width: years before 1 and past 9999, two-digit years of any
        // year, milliseconds cut from microseconds, numbers past two digits.
        {"yyyy-mm-dd", {0, 1, 1, 0, 0, 0, 0}, "0000-01-01"},
        {"yyyy", {-5, 1, 1, 0, 0, 0, 0}, "00-5"},
        {"yyyy", {-100, 1, 1, 0, 0, 0, 0}, "-100"}, {"yyyy", {10000, 1, 1, 0, 0, 0, 0}, "10000"},
        {"yy", {12345, 1, 1, 0, 0, 0, 0}, "45"}, {"yy", {-100, 1, 1, 0, 0, 0, 0}, "00"},
        {"yy", {-7, 1, 1, 0, 0, 0, 0}, "-7"}, {"yy", {99, 1, 1, 0, 0, 0, 0}, "99"},
        {"mm/dd", {2024, 100, 7, 0, 0, 0, 0}, "100-07"},
        {"mm/dd", {2024, -1, 7, 0, 0, 0, 0}, "-1-07"},
        {"hh:nn:ss.zzz", {2024, 1, 1, 23, 59, 59, 999999}, "23:59:59.999"},
        {"hh:nn:ss.zzz", {2024, 1, 1, 0, 0, 0, 1000}, "00:00:00.001"},
        {"hh:nn:ss.zzz", {2024, 1, 1, 0, 0, 0, 999}, "00:00:00.000"},
        {"hh:nn:ss.zzz", {2024, 1, 1, 0, 0, 0, 1000000}, "00:00:00.1000"},
        {"hh:nn:ss.zzz", {2024, 1, 1, 0, 0, 0, -1000}, "00:00:00.0-1"},
        {"nn:ss", {2024, 1, 1, 0, 60, 100, 0}, "60:100"},
    };
    for (const Case &c : cases) {
        const TDateTimeFormat prepared(QString::fromLatin1(c.format),
                                       TFormatSettings::Default());
        char buf[128];
        const char *end = prepared.AppendTo(c.value, buf);
        EXPECT_EQ(std::string(buf, end - buf), c.expected) << c.format;
        // The QString form must take the same decision between template and whole number as the
        // byte form, so both are held against one expected text.
        QString text;
        prepared.AppendTo(c.value, text);
        EXPECT_EQ(text.toStdString(), c.expected) << c.format;
    }
}

// The writer keeps its formats read; a format changed between values must still be used.
TEST(GetFieldText, FormatChangedBetweenValuesIsUsed)
{
    TMemoryDataSet ds({{QStringLiteral("d"), ftDate}}, {{QDate(2024, 3, 5)}});
    ds.Open();
    // No BeginWrite is needed here: the formats of the writer's properties already apply outside a
    // run.
    TCSVDataWriter writer;
    QString text;
    writer.GetFieldText(ds.Field(0), text);
    EXPECT_EQ(text, QStringLiteral("2024-03-05"));
    writer.Properties()->DataFormats()->DateFormat = QStringLiteral("dd.mm.yyyy");
    // The same string is passed again, and the expected text holds nothing of the first result, so
    // GetFieldText replaces the content where the AppendTo functions add to it.
    writer.GetFieldText(ds.Field(0), text);
    EXPECT_EQ(text, QStringLiteral("05.03.2024"));
    // Here the string is extended in place. A kept format therefore has to be checked against the
    // current content of DateFormat; noticing a newly assigned string would not be enough. The
    // exclamation mark is no specifier and is copied as it stands.
    writer.Properties()->DataFormats()->DateFormat += QStringLiteral("!");
    writer.GetFieldText(ds.Field(0), text);
    EXPECT_EQ(text, QStringLiteral("05.03.2024!"));
}

TEST(BcdText, Table)
{
    struct Case { const char *value; QChar sep; const char *expected; };
    // Whether trailing zeros go depends on the integer part: "12.500" loses two, while "0.50"
    // keeps its zero because its digits are all fractional. When the whole fraction goes, so does
    // the separator, as in "100.00" to "100". Leading zeros are dropped too, and
    // "123456789012345678.1234" has more digits than a double could carry.
    const Case cases[] = {
        {"12.500", u'.', "12.5"},     // trailing zeros go when there is an integer part
        {"0.50", u'.', "0.50"},       // all digits fractional: nothing stripped
        {"-12.34", u'.', "-12.34"},
        {"100", u'.', "100"},
        {"100.00", u'.', "100"},
        {"0.001", u'.', "0.001"},
        {"00042", u'.', "42"},
        {"1.10", u',', "1,1"},
        {"123456789012345678.1234", u'.', "123456789012345678.1234"},
    };
    for (const Case &c : cases) {
        TBcd b;
        ASSERT_TRUE(TryStrToBcd(QString::fromLatin1(c.value), b)) << c.value;
        EXPECT_EQ(BcdToText(b, c.sep), QString::fromLatin1(c.expected)) << c.value;
    }
    // The result must be a bare "0": a zero value loses its sign and its two fraction digits,
    // unlike "0.50" above.
    TBcd minusZero;   // 0.00 with the sign bit set, as a driver may hand it over
    minusZero.Precision = 3;
    // The high bit is the sign and the low bits count the digits after the separator. With
    // Precision 3 and two such digits the stored number is 0.00.
    minusZero.SignSpecialPlaces = 0x80 | 2;
    EXPECT_EQ(BcdToText(minusZero, u'.'), QStringLiteral("0"));
    TBcd small;   // more fraction digits than stored digits: -0.0012
    small.Precision = 2;
    small.SignSpecialPlaces = 0x80 | 4;
    // One byte packs two decimal digits, here 1 and 2. Four places with two stored digits mean
    // that two zeros have to be put in front of them, which makes 0.0012.
    small.Fraction[0] = 0x12;
    EXPECT_EQ(BcdToText(small, u','), QStringLiteral("-0,0012"));
    // A TBcd left as constructed does not count as zero. Turning it into text throws, so callers
    // must fill in at least the precision first.
    TBcd empty;
    EXPECT_EQ(Message([&] { BcdToText(empty, u'.'); }), QStringLiteral("BCD overflow"));
}

TEST(FloatText, FifteenSignificantDigits)
{
    struct Case { double value; QChar sep; const char *expected; };
    // Plain notation covers decimal exponents from -4 to 14, and the choice is made after rounding
    // to 15 digits. So 0.000123 stays plain and 0.0000123 becomes 1.23E-5; 999999999999999.0 stays
    // plain, but 999999999999999.9 rounds up to 1E15 and takes the exponent form. The exponent has
    // no plus sign and no leading zero. Negative zero loses its sign, as it does with BCD values.
    const Case cases[] = {
        {0.1, u'.', "0.1"},
        {1.0 / 3.0, u'.', "0.333333333333333"},
        {-2.5, u',', "-2,5"},
        {1e20, u'.', "1E20"},
        {1.5e-7, u'.', "1.5E-7"},
        {123456789012345678.0, u'.', "1.23456789012346E17"},
        {0.0, u'.', "0"},
        {-0.0, u'.', "0"},
        // Exact ties at the 16th digit round away from zero, as they always did.
        {41682776092893.25, u'.', "41682776092893.3"},
        {-41682776092893.25, u'.', "-41682776092893.3"},
        {4405768055323045.0, u'.', "4.40576805532305E15"},
        {0.000123, u'.', "0.000123"},
        {0.0000123, u'.', "1.23E-5"},
        {-1.5e-300, u',', "-1,5E-300"},
        {1e100, u'.', "1E100"},
        // Rounding to 15 digits carries into a new leading digit and across the notations.
        {9.9999999999999999, u'.', "10"},
        {999999999999999.9, u'.', "1E15"},
        {999999999999999.0, u'.', "999999999999999"},
        {99999.99999999999, u'.', "100000"},
        {0.000099999999999999999, u'.', "0.0001"},
        {0.0000999999999999995, u'.', "9.99999999999995E-5"},
        {-123.456, u'.', "-123.456"},
        {1e14, u'.', "100000000000000"},
        {1e15, u'.', "1E15"},
        {1.0000000000000002, u'.', "1"},
        {5e-324, u'.', "4.94065645841247E-324"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FloatToText(c.value, c.sep), QString::fromLatin1(c.expected)) << c.expected;
        // Appended to text already there, as writers build their lines; the same as UTF-8.
        QString line = QStringLiteral("x;");
        // The appended text is the same as that of FloatToText, so a line can be built in one
        // string without a temporary for each value.
        AppendFloatText(c.value, c.sep, line);
        EXPECT_EQ(line, QStringLiteral("x;") + QString::fromLatin1(c.expected));
        QByteArray utf8 = "x;";
        AppendFloatText(c.value, c.sep, utf8);
        EXPECT_EQ(utf8, QByteArray("x;") + c.expected);
    }
    // A separator outside ASCII is written as its UTF-8 bytes.
    QByteArray utf8;
    AppendFloatText(-2.5, QChar(0x066B), utf8);
    // The literal is split because a hexadecimal escape takes as many hex digits as follow:
    // without the break the 5 would become part of the last escape.
    EXPECT_EQ(utf8, QByteArray("-2\xD9\xAB" "5"));
}

// Values of every magnitude and length of digits, ties at the 16th digit among them: the text
// is Qt's 15-digit conversion with the system's exponents.
TEST(FloatText, SameAsQtOverManyValues)
{
    // A fixed seed gives the same sequence on each run, so a mismatch found once can be found
    // again.
    std::mt19937_64 random(20261217);
    // Builds the expected text from Qt's own conversion. Qt writes a sign and at least two digits
    // in the exponent, as in 1E+20 or 1.5E-07; reading that part as an integer and writing it back
    // gives 1E20 and 1.5E-7. A negative zero is turned into "0" at the end.
    auto reference = [](double v) {
        QString text = QString::number(v, 'g', 15).toUpper();
        const qsizetype e = text.indexOf(u'E');
        if (e >= 0)
            text = text.left(e + 1) + QString::number(text.mid(e + 1).toInt());
        return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
    };
    for (int i = 0; i < 200000; ++i) {
        double v = 0;
        // Four kinds of values take turns, so a quarter of the rounds goes to each of them.
        switch (i % 4) {
        case 0: {   // any bit pattern but NaN and infinity
            const quint64 bits = random();
            std::memcpy(&v, &bits, sizeof v);
            // NaN and infinity have no digits to compare. The continue belongs to the outer for
            // loop, so such a round is dropped, not drawn again.
            if (!std::isfinite(v))
                continue;
            break;
        }
        // Whole numbers from -10^12 to 10^12 divided by 3: two out of three have an endless
        // fraction and use the full 15 digits.
        case 1: v = double(qint64(random() % 2000000000001) - 1000000000000) / 3.0; break;
        // Short decimals from 0 to 9999.9999, where the text has to stop at the last digit that
        // matters and not trail zeros or noise.
        case 2: v = double(qint64(random() % 100000000)) / 10000.0; break;
        // Fourteen integer digits and two decimals make 16 significant digits, the last of them a
        // 5. A double still holds such a number exactly, as it stays below 2^47 and needs two more
        // bits for the quarter, so the tie is a true one.
        default:   // exact ties at the 16th digit (14 integer digits and .25 or .75), and
                   // the values beside them
            v = double(qint64(random() % 90000000000000) + 10000000000000)
                + ((i & 8) ? 0.25 : 0.75);
            // Half of these values move one representable step up or down, just off the tie, where
            // rounding must follow the nearer side. The bits tested here and above are independent
            // of i % 4, so the combinations of fraction, shift and direction all occur.
            if (i & 16)
                v = std::nextafter(v, (i & 32) ? 1e300 : -1e300);
            break;
        }
        // ASSERT ends the test at the first mismatch, which avoids thousands of messages.
        // Seventeen digits are enough to identify the double that failed.
        ASSERT_EQ(FloatToText(v, u'.'), reference(v)) << qPrintable(QString::number(v, 'g', 17));
    }
}

TEST(BcdText, AppendedAfterOtherText)
{
    // A sign with a dropped zero, a plain zero, a fraction padded after the separator, and leading
    // zeros: the cases where appending might disturb the text in front. BcdToText is the
    // yardstick, being checked by its own table.
    for (const char *value : {"-12.50", "0.00", "-0.001", "00042"}) {
        TBcd b;
        ASSERT_TRUE(TryStrToBcd(QString::fromLatin1(value), b));
        QString line = QStringLiteral("a,");
        AppendBcdText(b, u'.', line);
        EXPECT_EQ(line, QStringLiteral("a,") + BcdToText(b, u'.')) << value;
        QByteArray utf8 = "a,";
        AppendBcdText(b, u',', utf8);
        EXPECT_EQ(utf8, QByteArray("a,") + BcdToText(b, u',').toUtf8()) << value;
    }
}

TEST(GetFieldText, ByTypeWithAndWithoutQuoting)
{
    const QDateTime dt(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    // The quote flag goes into the writer's QuoteText property and matters for text and byte
    // fields; numbers, booleans and dates stay bare even when it is on.
    struct Case { TFieldType type; QVariant value; bool quote; const char *expected; };
    // Quoting encloses the text and doubles quote characters inside it, so a"b becomes "a""b". The
    // large integer is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would change its last digit. An empty QVariant is NULL and gives the null text, while an
    // empty QString or QByteArray is a value and gives a pair of quotes. In a blob the quote
    // character is just byte 22 in hexadecimal, so nothing has to be doubled.
    const Case cases[] = {
        {ftInteger, 42, true, "42"},
        {ftLargeint, qint64(9007199254740993LL), true, "9007199254740993"},
        {ftString, QVariant(), true, "null"},                 // NULL is never quoted
        {ftString, QStringLiteral("a\"b"), true, "\"a\"\"b\""},
        {ftString, QStringLiteral("a\"b"), false, "a\"b"},
        {ftString, QString(), true, "\"\""},
        {ftWideString, QStringLiteral("Grüße 😀"), true, "\"Grüße 😀\""},
        // Fixed-width, GUID and memo kinds hold text just the same: quoted too.
        {ftFixedChar, QStringLiteral("x,y"), true, "\"x,y\""},
        {ftGuid, QStringLiteral("{1-2}"), true, "\"{1-2}\""},
        {ftMemo, QVariant(), true, "null"},                   // a NULL memo is NULL too
        {ftMemo, QString(), true, "\"\""},                    // an empty one empty text
        {ftMemo, QStringLiteral("l1\r\nl2"), true, "\"l1\r\nl2\""},
        {ftBoolean, true, true, "true"},
        {ftBoolean, false, true, "false"},
        {ftFloat, 2.5, true, "2.5"},
        {ftCurrency, 12.3456, true, "12.3456"},
        {ftCurrency, 5.0, true, "5"},
        {ftBCD, QStringLiteral("12.500"), true, "12.5"},
        {ftDate, QDate(2024, 3, 5), true, "2024-03-05"},
        {ftTime, QTime(14, 7, 9), true, "14:07:09"},
        {ftDateTime, dt, true, "2024-03-05 14:07:09"},
        // Bytes are not text: hexadecimal digits, never decoded (ff fe stays ff fe).
        {ftBlob, QByteArray("ab\"c"), true, "\"61622263\""},
        {ftBlob, QByteArray("\xff\xfe\x00", 3), false, "fffe00"},
        {ftVarBytes, QByteArray("\x01\x80", 2), false, "0180"},
        {ftBlob, QVariant(QMetaType(QMetaType::QByteArray)), true, "null"},
        {ftBlob, QByteArray(""), true, "\"\""},
    };
    for (const Case &c : cases) {
        // One dataset with a single field and row for each case keeps the field type and the
        // writer's settings from carrying over.
        TMemoryDataSet ds({{QStringLiteral("f"), c.type}}, {{c.value}});
        ds.Open();
        TCSVDataWriter writer;
        writer.CSVProperties()->TextProp()->SetQuoteText(c.quote);
        QString text;
        writer.GetFieldText(ds.Field(0), text);
        EXPECT_EQ(text, QString::fromUtf8(c.expected))
            << FieldTypeName(c.type).toStdString() << " " << c.value.toString().toStdString();
    }
}

TEST(GetFieldText, BlobContentSwitchedOffGivesEmptyText)
{
    TMemoryDataSet ds({{QStringLiteral("b"), ftBlob}}, {{QByteArray("data")}});
    ds.Open();
    TCSVDataWriter writer;
    writer.Properties()->ExportBlobContent = false;
    // Filled beforehand to show that the switched-off blob clears the string. The result is empty
    // text, not a pair of quotes and not the null text, although the field has data.
    QString text = QStringLiteral("x");
    writer.GetFieldText(ds.Field(0), text);
    EXPECT_EQ(text, QString());
}

TEST(GetFieldText, WriterDecimalSeparatorAndNullText)
{
    TMemoryDataSet ds({{QStringLiteral("f"), ftFloat}, {QStringLiteral("g"), ftInteger}},
                      {{2.5, QVariant()}});
    TRecordingWriter writer;
    writer.Props()->DataFormats()->DecimalSeparator = u',';
    writer.Props()->DataFormats()->NullValue = QStringLiteral("<NULL>");
    QTemporaryDir dir;
    writer.Props()->File()->SetFileName(dir.filePath(QStringLiteral("x.txt")));
    ds.Open();
    // This time the texts are taken within a run, between BeginWrite and EndWrite, and the
    // settings made before it have to apply. A file name is needed because BeginWrite prepares the
    // output file.
    writer.BeginWrite(&ds);
    QString a, b;
    writer.GetFieldText(ds.Field(0), a);
    writer.GetFieldText(ds.Field(1), b);
    // Ended without CompleteWrite: the two texts are what the test wants, and no finished file is
    // expected.
    writer.EndWrite();
    EXPECT_EQ(a, QStringLiteral("2,5"));
    EXPECT_EQ(b, QStringLiteral("<NULL>"));
}

TEST(OutputFiles, SplittingNamesAndCounts)
{
    struct Case { bool multiple; int perFile; int records; QStringList files; QList<int> lines; };
    // A further part is started when a record no longer fits, not when the last part is full: 2500
    // records at 1000 each give parts of 1000, 1000 and 500, but 2000 give two parts and no empty
    // third. The number comes before the extension and starts at 0. With splitting on and no
    // records there is still one numbered, empty file.
    const Case cases[] = {
        {true, 1000, 2500, {"orders0.csv", "orders1.csv", "orders2.csv"}, {1000, 1000, 500}},
        {true, 1000, 2000, {"orders0.csv", "orders1.csv"}, {1000, 1000}},
        {true, 0, 30, {"orders.csv"}, {30}},          // no records per file: no suffix
        {false, 10, 30, {"orders.csv"}, {30}},
        {true, 10, 0, {"orders0.csv"}, {0}},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        // Declared after the temporary folder and so destroyed before it, which means the writer
        // has let go of its files when the folder is deleted.
        TRecordingWriter writer;
        writer.Props()->File()->SetFileName(dir.filePath(QStringLiteral("orders.csv")));
        writer.Props()->Multi()->SetUseMultipleFiles(c.multiple);
        writer.Props()->Multi()->SetRecordsPerFile(c.perFile);
        QStringList announced;
        // The event reports target paths, which the comparison below relies on, and not the paths
        // in the working folder where the bytes are first written.
        writer.OnNewFile = [&](TCoreDataWriter *, const QString &name) { announced << name; };
        TMemoryDataSet ds = Numbers(c.records);
        ds.Open();
        // Takes the writer through a whole run, from opening the file over the records to
        // completion and the final EndWrite.
        DriveWriter(writer, ds);
        QStringList expectedPaths;
        for (const QString &f : c.files)
            expectedPaths << dir.filePath(f);
        // entryList sorts by name, so with fewer than ten parts the order of the list is the order
        // in which they were written.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), c.files) << c.records;
        EXPECT_EQ(announced, expectedPaths);
        for (int i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(LineCount(dir.filePath(c.files[i])), c.lines[i]) << c.files[i].toStdString();
        EXPECT_EQ(writer.RecordCount(), c.records);
        // After the run FileIndex equals the number of files made, and it is 1 even for an output
        // that was not split.
        EXPECT_EQ(writer.FileIndex(), c.files.size());
    }
}

TEST(OutputFiles, IndexGoesIntoTheFileNameNotTheFolder)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("out.d"));
    TRecordingWriter writer;
    // The folder name has a dot and the file name has none. Looking for the extension in the whole
    // path would find ".d" and place the number in the folder's name, giving "out0.d/orders".
    writer.Props()->File()->SetFileName(dir.filePath(QStringLiteral("out.d/orders")));
    writer.Props()->Multi()->SetUseMultipleFiles(true);
    writer.Props()->Multi()->SetRecordsPerFile(2);
    TMemoryDataSet ds = Numbers(3);
    ds.Open();
    DriveWriter(writer, ds);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("out.d"))).entryList(QDir::Files),
              QStringList({"orders0", "orders1"}));
}

TEST(OutputFiles, ExistingTargetIsRefusedAndNothingOpened)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("orders.csv"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep\n");
    f.close();
    TRecordingWriter writer;
    writer.Props()->File()->SetFileName(name);
    TMemoryDataSet ds = Numbers(2);
    ds.Open();
    // Dropping existing files was not asked for, so the run has to fail before it opens anything,
    // and the message names the full path.
    EXPECT_EQ(Message([&] { DriveWriter(writer, ds); }),
              QStringLiteral("File '%1' already exists!").arg(name));
    EXPECT_EQ(writer.Calls, QStringList({"end"}));   // EndWrite ran, CloseFile had no file
    EXPECT_EQ(LineCount(name), 1);
}

TEST(OutputFiles, DropExistingFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("orders.csv"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old\nold\nold\n");
    f.close();
    TRecordingWriter writer;
    writer.Props()->File()->SetFileName(name);
    writer.Props()->File()->SetDropFileIsExist(true);
    TMemoryDataSet ds = Numbers(1);
    ds.Open();
    DriveWriter(writer, ds);
    // The earlier file was to be dropped, so it does not count as one the export continues. A
    // writer that accepts existing files reports true here, as the next test shows.
    EXPECT_FALSE(writer.FileExisted());
    EXPECT_EQ(LineCount(name), 1);

    // A target that cannot be deleted: a folder of that name, even an empty one, stays.
    const QString stuck = dir.filePath(QStringLiteral("stuck.csv"));
    // A folder under the target's name lets the deletion fail for root as well, where taking away
    // permissions would not help.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("stuck.csv")));
    TRecordingWriter other;
    other.Props()->File()->SetFileName(stuck);
    other.Props()->File()->SetDropFileIsExist(true);
    TMemoryDataSet ds2 = Numbers(1);
    ds2.Open();
    const QString msg = Message([&] { DriveWriter(other, ds2); });
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Unable to delete the file '%1'. ").arg(stuck)))
        << msg.toStdString();
    // Some text must follow the fixed beginning, namely the reason. Its wording comes from
    // elsewhere, so just its presence is checked.
    EXPECT_GT(msg.size(), QStringLiteral("Unable to delete the file '%1'. ").arg(stuck).size());
    EXPECT_FALSE(other.Calls.contains(QStringLiteral("open:") + stuck));
    EXPECT_TRUE(QFileInfo(stuck).isDir());
}

TEST(OutputFiles, DontCreateEmptyFiles)
{
    QTemporaryDir dir;
    // A new empty file is removed after closing.
    {
        TRecordingWriter writer;
        const QString name = dir.filePath(QStringLiteral("empty.csv"));
        writer.Props()->File()->SetFileName(name);
        writer.Props()->File()->SetDontCreateEmptyFiles(true);
        TMemoryDataSet ds = Numbers(0);
        ds.Open();
        DriveWriter(writer, ds);
        // The order matters: completion comes before the close, and the empty file goes after it.
        // The recorded open call carries the target's name even though the bytes are written
        // elsewhere.
        EXPECT_EQ(writer.Calls, QStringList({"open:" + name, "begin", "completed", "close",
                                             "end"}));
        EXPECT_FALSE(QFile::exists(name));
    }
    // A file that existed before the export stays (a format that accepts existing files).
    {
        const QString name = dir.filePath(QStringLiteral("book.xls"));
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // Such a writer does not refuse the existing file, although dropping it was not requested.
        // Deleting it for lack of records would then destroy something the export did not create.
        TRecordingWriter writer(/*acceptsExisting=*/true);
        writer.Props()->File()->SetFileName(name);
        writer.Props()->File()->SetDontCreateEmptyFiles(true);
        TMemoryDataSet ds = Numbers(0);
        ds.Open();
        DriveWriter(writer, ds);
        EXPECT_TRUE(writer.FileExisted());
        EXPECT_TRUE(QFile::exists(name));
    }
    // With records the file stays.
    {
        TRecordingWriter writer;
        const QString name = dir.filePath(QStringLiteral("full.csv"));
        writer.Props()->File()->SetFileName(name);
        writer.Props()->File()->SetDontCreateEmptyFiles(true);
        TMemoryDataSet ds = Numbers(1);
        ds.Open();
        DriveWriter(writer, ds);
        EXPECT_TRUE(QFile::exists(name));
    }
}

TEST(Properties, AssignCopiesFormatsAndSharedCapabilities)
{
    // Several of the values differ from the defaults, such as the row delimiter, which is
    // otherwise a carriage return and line feed, or the decimal separator, otherwise a dot. A
    // value that Assign forgot would therefore show up in the copy.
    TCSVWriterProperties source;
    source.ColumnDelimiter = QStringLiteral(";");
    source.RowDelimiter = QStringLiteral("\n");
    source.ExportBlobContent = false;
    source.DataFormats()->NullValue = QStringLiteral("NULL");
    source.DataFormats()->DecimalSeparator = u',';
    source.TextProp()->SetQuoteChar(u'\'');
    source.TextProp()->SetWriteCaptions(true);
    source.FileProp()->SetFileName(QStringLiteral("/tmp/a.csv"));
    source.FileProp()->SetDontCreateEmptyFiles(true);
    source.MultipleFileProp()->SetRecordsPerFile(7);
    source.MultipleFileProp()->SetUseMultipleFiles(true);

    TCSVWriterProperties copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.ColumnDelimiter, QStringLiteral(";"));
    EXPECT_EQ(copy.RowDelimiter, QStringLiteral("\n"));
    EXPECT_FALSE(copy.ExportBlobContent);
    EXPECT_EQ(copy.DataFormats()->NullValue, QStringLiteral("NULL"));
    EXPECT_EQ(copy.DataFormats()->DecimalSeparator, QChar(u','));
    EXPECT_EQ(copy.TextProp()->GetQuoteChar(), QChar(u'\''));
    EXPECT_TRUE(copy.TextProp()->GetWriteCaptions());
    EXPECT_EQ(copy.FileProp()->GetFileName(), QStringLiteral("/tmp/a.csv"));
    EXPECT_TRUE(copy.FileProp()->GetDontCreateEmptyFiles());
    EXPECT_EQ(copy.MultipleFileProp()->GetRecordsPerFile(), 7);
    EXPECT_TRUE(copy.MultipleFileProp()->GetUseMultipleFiles());

    // A capability only one side offers is skipped; the shared ones are copied.
    TRecordingProperties other;
    // The two property classes are different types, so copying goes by the interfaces both of them
    // offer: file and multiple-file settings here, but not the text settings.
    other.Assign(&source);
    EXPECT_EQ(other.File()->GetFileName(), QStringLiteral("/tmp/a.csv"));
    EXPECT_EQ(other.Multi()->GetRecordsPerFile(), 7);
    EXPECT_EQ(Supports<ITextWritable>(&other), nullptr);

    // Missing capabilities are passed over, but a source of an unrelated kind is an error: a
    // formats object cannot take its values from a whole set of writer properties.
    TDataWriterFormats formats;
    EXPECT_THROW(formats.Assign(&source), EConvertError);
}

TEST(Properties, PublishedValuesForTheStorage)
{
    TCSVWriterProperties props;
    const QMetaObject *mo = props.metaObject();
    QStringList names;
    // Starting at propertyOffset leaves out what base classes declare, such as objectName, and the
    // names come in declaration order. Adding, renaming or moving a property of this class
    // therefore has to be matched in the list below.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
        names << QString::fromLatin1(mo->property(i).name());
    EXPECT_EQ(names, QStringList({"DataFormats", "TextProp", "ColumnDelimiter",
                                  "RowDelimiter"}));
    auto *formats = qvariant_cast<QObject *>(props.property("DataFormats"));
    // The property hands out the very object the accessor returns, not a copy, so values set
    // through it reach the writer.
    ASSERT_EQ(formats, props.DataFormats());
    EXPECT_EQ(formats->property("DecimalSeparator").value<QChar>(), QChar(u'.'));
    EXPECT_EQ(formats->property("NullValue").toString(), QStringLiteral("null"));
    EXPECT_EQ(formats->property("BooleanTrue").toString(), QStringLiteral("true"));
    auto *text = qvariant_cast<QObject *>(props.property("TextProp"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->property("QuoteText").toBool());
    EXPECT_EQ(text->property("QuoteChar").value<QChar>(), QChar(u'"'));
    EXPECT_EQ(props.RowDelimiter, QStringLiteral("\r\n"));
}

TEST(Writers, CreatedFromTheirClass)
{
    // The caller owns the new writer, hence the unique_ptr. Its class is chosen at run time by the
    // meta object alone.
    std::unique_ptr<TCoreDataWriter> w(CreateDataWriter(TCSVDataWriter::staticMetaObject));
    ASSERT_NE(w, nullptr);
    EXPECT_NE(qobject_cast<TCSVWriterProperties *>(w->Properties()), nullptr);
    // A class that is no writer leads to an exception and not to a null pointer, so callers need
    // no check of their own for this case.
    EXPECT_THROW(CreateDataWriter(TDataWriterFormats::staticMetaObject), EDataWriterError);
}

namespace {

/// Every entry of \a folder, hidden ones included.
QStringList Entries(const QString &folder)
{
    // Working folders begin with a dot, so a listing without hidden entries would miss one left
    // behind. The order by name puts them ahead of the ordinary files.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Returns void because ASSERT macros can be used just in functions that do. A failure here leaves
// this function and marks the test as failed, but the caller goes on.
void WriteText(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(WholeOrNothing, AnOldFileStaysByteForByteUntilItsReplacementIsComplete)
{
    // Each row: what happens to an object that replaces an older file, and what is left.
    const struct
    {
        const char *Name;
        int FailAtRow;         ///< -1: no failure
        bool Complete;         ///< CompleteWrite runs (no abort)
        bool FailClose;        ///< the last write fails (a full disk at the end)
        QByteArray Left;       ///< the target afterwards
    } cases[] = {
        {"success", -1, true, false, "0\n1\n2\n3\n4\n"},
        {"failure mid-way", 3, false, false, "OLD\n"},
        {"abort", -1, false, false, "OLD\n"},
        {"last write fails", -1, true, true, "OLD\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("t.csv"));
        WriteText(name, "OLD\n");
        // Group may read and others may not. A file created afresh would often get other
        // permissions, so the check at the end can tell whether these were carried over.
        ASSERT_TRUE(QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner
                                                    | QFile::ReadGroup));
        TRecordingWriter writer;
        writer.Props()->File()->SetFileName(name);
        // Without this the older file would be refused as already existing and nothing would be
        // replaced.
        writer.Props()->File()->SetDropFileIsExist(true);
        if (c.FailClose)
            writer.FailCloseWith = QStringLiteral("disk full");
        TMemoryDataSet ds = Numbers(5);
        ds.FailAtRow = c.FailAtRow;
        ds.Open();
        // The run is driven step by step so that the target can be looked at between two records.
        // A failing fetch, a failing close and a missing CompleteWrite all end in the same checks.
        try {
            writer.BeginWrite(&ds);
            // The file being written is not the target: the target is untouched meanwhile.
            EXPECT_NE(writer.WorkFileName(), name);
            // The working file keeps the target's own name and differs in its folder, so code that
            // derives something from the file name sees the expected one.
            EXPECT_EQ(QFileInfo(writer.WorkFileName()).fileName(), QStringLiteral("t.csv"));
            while (!ds.Eof()) {
                writer.WriteNextRecord(&ds);
                EXPECT_EQ(testsupport::FileContents(name), QByteArray("OLD\n"));
                ds.Next();
            }
            // This call tells a complete output from an abandoned one: EndWrite without it drops
            // the new file and leaves the older one in place.
            if (c.Complete)
                writer.CompleteWrite();
            writer.EndWrite();
        } catch (const Exception &) {
            // After a failure EndWrite is still needed to clean up, and it may throw again. That
            // second exception is swallowed, since what counts here is the state of the folder.
            try {
                writer.EndWrite();
            } catch (...) {
            }
        }
        EXPECT_EQ(testsupport::FileContents(name), c.Left);
        // The target is the one entry left, so the working folder has gone after success, failure
        // and abort alike.
        EXPECT_EQ(Entries(dir.path()), QStringList({QStringLiteral("t.csv")}));
        // A replacement keeps the permissions of the file it replaced.
        EXPECT_EQ(QFileInfo(name).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                  QFile::ReadGroup);
    }
}

TEST(WholeOrNothing, SplitPartsCommitOneByOneAndAFailedPartLeavesItsOldFile)
{
    QTemporaryDir dir;
    for (const char *part : {"p0.csv", "p1.csv", "p2.csv"})
        WriteText(dir.filePath(QLatin1String(part)), "OLD\n");
    TRecordingWriter writer;
    writer.Props()->File()->SetFileName(dir.filePath(QStringLiteral("p.csv")));
    writer.Props()->File()->SetDropFileIsExist(true);
    writer.Props()->Multi()->SetUseMultipleFiles(true);
    writer.Props()->Multi()->SetRecordsPerFile(2);
    TMemoryDataSet ds = Numbers(6);
    // Parts hold two records: rows 0 and 1 fill p0, and the failure strikes while p1 is being
    // written. The third part is never reached.
    ds.FailAtRow = 3;   // in the second part
    ds.Open();
    EXPECT_EQ(Message([&] { DriveWriter(writer, ds); }), QStringLiteral("fetch failed at row 3"));
    // The first part was complete before the failure and is not taken back: each part is its own
    // unit, not the split output as a whole.
    EXPECT_EQ(testsupport::FileContents(dir.filePath(QStringLiteral("p0.csv"))), "0\n1\n");
    EXPECT_EQ(testsupport::FileContents(dir.filePath(QStringLiteral("p1.csv"))), "OLD\n");
    EXPECT_EQ(testsupport::FileContents(dir.filePath(QStringLiteral("p2.csv"))), "OLD\n");
    // Three entries are the three parts, so the failed part left no working folder.
    EXPECT_EQ(Entries(dir.path()).size(), 3) << Entries(dir.path()).join(u' ').toStdString();
}

TEST(WholeOrNothing, StaleWorkingFoldersGoWithTheNextRunAndLiveOnesStay)
{
    QTemporaryDir dir;
    // The names follow the pattern of working folders: a dot, the target's file name and a random
    // ending. The third folder belongs to another target, so this run must leave it alone even
    // though nobody holds its lock.
    const QString stale = dir.filePath(QStringLiteral(".t.csv.tarnwick-AbC123"));
    const QString live = dir.filePath(QStringLiteral(".t.csv.tarnwick-LiVe99"));
    const QString other = dir.filePath(QStringLiteral(".u.csv.tarnwick-AbC123"));
    for (const QString &folder : {stale, live, other}) {
        // The nested folder makes sure that clearing away works through the whole tree and not
        // just through the files at its top.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
        WriteText(folder + QStringLiteral("/t.csv"), "partial");
    }
    // A run that still lives holds its folder's lock.
    const int held = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    // A flock belongs to the open descriptor and not to the process, so the writer in this same
    // process finds the folder taken when it opens it anew. The lock has to be held until the run
    // is over, which is why the descriptor is closed after DriveWriter.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    TRecordingWriter writer;
    writer.Props()->File()->SetFileName(dir.filePath(QStringLiteral("t.csv")));
    TMemoryDataSet ds = Numbers(1);
    ds.Open();
    DriveWriter(writer, ds);
    ::close(held);
    EXPECT_EQ(Entries(dir.path()),
              QStringList({QStringLiteral(".t.csv.tarnwick-LiVe99"),
                           QStringLiteral(".u.csv.tarnwick-AbC123"), QStringLiteral("t.csv")}));
}

TEST(WholeOrNothing, SpecialTargetsAndBadNames)
{
    // A device cannot be replaced: it is written in place and stays a device.
    {
        TRecordingWriter writer;
        writer.Props()->File()->SetFileName(QStringLiteral("/dev/null"));
        // Dropping is switched on, so a writer that treated the device like a file would delete it
        // or move a regular file over it.
        writer.Props()->File()->SetDropFileIsExist(true);
        TMemoryDataSet ds = Numbers(2);
        ds.Open();
        DriveWriter(writer, ds);
        // The working file is the target itself, the one exception here to writing elsewhere
        // first.
        EXPECT_EQ(writer.WorkFileName(), QStringLiteral("/dev/null"));
        EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/null")).isFile());
    }
    QTemporaryDir dir;
    const struct
    {
        QString File;
        // An empty message marks a name that must work. In the refused name the tab appears as a
        // question mark and by its code, so the message itself holds no control character.
        QString Message;
    } cases[] = {
        {dir.filePath(QStringLiteral("a\tb.csv")),
         QStringLiteral("The file name '%1' holds a control character (code 9).")
             .arg(dir.filePath(QStringLiteral("a?b.csv")))},
        {dir.filePath(QStringLiteral("new/deeper/t.csv")), QString()},   // folders are made
    };
    for (const auto &c : cases) {
        TRecordingWriter writer;
        writer.Props()->File()->SetFileName(c.File);
        TMemoryDataSet ds = Numbers(1);
        ds.Open();
        const QString message = Message([&] { DriveWriter(writer, ds); });
        if (c.Message.isEmpty()) {
            EXPECT_EQ(message, QStringLiteral("<no exception>"));
            EXPECT_EQ(LineCount(c.File), 1);
        } else {
            EXPECT_EQ(message, c.Message);
        }
    }
    // The refused name left neither a file nor a working folder; "new" comes from the second row,
    // whose missing folders were created.
    EXPECT_EQ(Entries(dir.path()), QStringList({QStringLiteral("new")}));
}

namespace {

/// What the moved hook of a commit does: after FaultAfter moves, the new files not moved
/// yet are taken from the working folder (their moves then fail), or the target's folder
/// is made unchangeable (the moves, and the moves back, then fail).
QString FaultWorkFolder;
QString FaultTargetFolder;
// Names of the new files that have not reached their target yet, without a folder.
QStringList FaultPending;
// Moves are counted from 1, so -1 is never reached and means no fault.
int FaultAfter = -1;
int FaultMoves = 0;
// Selects the second kind of fault, the unchangeable target folder; otherwise the pending files
// are removed.
bool FaultFreezes = false;
// Kept outside the hook so that the flag outlasts the call and the folder stays frozen until the
// test resets it.
std::unique_ptr<testsupport::ImmutableFlag> FaultFrozen;

void FaultAfterMoves(const QString &movedTo)
{
    FaultPending.removeAll(QFileInfo(movedTo).fileName());
    // The comparison is for equality, so the fault strikes once, right after the chosen move, and
    // later calls just keep count.
    if (++FaultMoves != FaultAfter)
        return;
    if (FaultFreezes) {
        // Permission bits do not stop root, so root needs the immutable flag, which in turn an
        // ordinary user may not set. Taking away write permission has the same effect for that
        // user: names in the folder can no longer be changed.
        if (::geteuid() == 0)
            FaultFrozen = std::make_unique<testsupport::ImmutableFlag>(FaultTargetFolder);
        else
            QFile::setPermissions(FaultTargetFolder, QFile::ReadOwner | QFile::ExeOwner);
        return;
    }
    for (const QString &name : std::as_const(FaultPending))
        QFile::remove(FaultWorkFolder + u'/' + name);
}

/// A target "t.dat" with two files that go with it: "t.one" replaces an earlier file,
/// "t.two" is new; \a work holds the new files.
void OpenPair(TWorkingFolder &work, const QString &dir)
{
    WriteText(dir + QStringLiteral("/t.dat"), "old table");
    WriteText(dir + QStringLiteral("/t.one"), "old memo");
    // The earlier files exist before this point. Afterwards FilePath without a name is the new
    // target's path, and with a name it is that of a companion, all within the working folder.
    work.Open(dir + QStringLiteral("/t.dat"));
    WriteText(work.FilePath(), "new table");
    WriteText(work.FilePath(QStringLiteral("t.one")), "new memo");
    WriteText(work.FilePath(QStringLiteral("t.two")), "new index");
    FaultWorkFolder = QFileInfo(work.FilePath()).path();
    FaultTargetFolder = dir;
    FaultPending = {QStringLiteral("t.dat"), QStringLiteral("t.one"), QStringLiteral("t.two")};
    // The globals outlive a single run, so the pending names and the count start afresh here.
    // FaultAfter and FaultFreezes are left to the test, which must set them before the commit.
    FaultMoves = 0;
}

} // namespace

TEST(WholeOrNothing, ACommitThatFailsPartWayPutsTheEarlierFilesBack)
{
    const bool root = ::geteuid() == 0;
    const struct
    {
        const char *Name;
        // Companions move before the target. After 1 move one companion is in place and the other
        // fails; after 2 moves both are in place and the target itself fails, so two files have to
        // be taken back.
        int FailAfter;      ///< moves before the fault; -1: none
        bool OldTargetImmutable;
        // Which of the two companions goes first is left open, hence nullptr where the second of
        // them fails.
        const char *Failing;   ///< the file whose move fails; nullptr: one of the two
        const char *Reason;
    } cases[] = {
        {"every move goes through", -1, false, nullptr, nullptr},
        {"the second of two companions fails", 1, false, nullptr, "No such file or directory"},
        {"the target fails after its companions", 2, false, "t.dat", "No such file or directory"},
        {"the earlier target cannot be replaced", -1, true, "t.dat", "Operation not permitted"},
    };
    for (const bool exchange : {true, false}) {
        // A static switch for every TWorkingFolder, so both ways of replacing a file go through
        // the same table, and it has to be put back at the end of the test.
        TWorkingFolder::SetNoExchange(!exchange);
        for (const auto &c : cases) {
            if (c.OldTargetImmutable && !root)
                continue;   // only root may make a file immutable
            SCOPED_TRACE(std::string(c.Name) + (exchange ? "" : ", without exchanging names"));
            QTemporaryDir dir;
            TWorkingFolder work;
            OpenPair(work, dir.path());
            FaultAfter = c.FailAfter;
            FaultFreezes = false;
            // Set after OpenPair, which still has to write the earlier target. With an empty path
            // there is nothing to protect, and Set then reports false, which the next line counts
            // on.
            testsupport::ImmutableFlag immutable(c.OldTargetImmutable ? dir.filePath(QStringLiteral("t.dat"))
                                                                      : QString());
            ASSERT_EQ(immutable.Set(), c.OldTargetImmutable);
            TWorkingFolder::SetMovedHook(FaultAfterMoves);
            const QString message = Message([&] { work.Commit(); });
            // Taken off right after the commit, so that the cleanup and later tests do not run
            // into the hook.
            TWorkingFolder::SetMovedHook(nullptr);
            work.Discard();
            // An immutable file cannot be deleted, so the flag has to go before the temporary
            // folder is removed.
            immutable.Clear();
            if (!c.Reason) {
                EXPECT_EQ(message, QStringLiteral("<no exception>"));
                EXPECT_EQ(testsupport::FileContents(dir.filePath(QStringLiteral("t.dat"))), "new table");
                EXPECT_EQ(testsupport::FileContents(dir.filePath(QStringLiteral("t.one"))), "new memo");
                EXPECT_EQ(testsupport::FileContents(dir.filePath(QStringLiteral("t.two"))), "new index");
                // The earlier files went with the working folder.
                EXPECT_EQ(Entries(dir.path()), QStringList({QStringLiteral("t.dat"),
                                                            QStringLiteral("t.one"),
                                                            QStringLiteral("t.two")}));
                continue;
            }
            // Where either companion may fail, the expected beginning stops at "t.", which fits
            // both names.
            const QString failing = c.Failing ? dir.filePath(QLatin1String(c.Failing))
                                              : dir.filePath(QStringLiteral("t."));
            EXPECT_TRUE(message.startsWith(QStringLiteral("Unable to save the file '") + failing))
                << message.toStdString();
            EXPECT_TRUE(message.endsWith(QLatin1String(c.Reason))) << message.toStdString();
            // Both earlier files, byte for byte, and nothing else: the new companion that
            // replaced no file is gone too.
            EXPECT_EQ(testsupport::FileContents(dir.filePath(QStringLiteral("t.dat"))), "old table");
            EXPECT_EQ(testsupport::FileContents(dir.filePath(QStringLiteral("t.one"))), "old memo");
            // Two entries: t.two replaced nothing, so undoing its move means removing it, whereas
            // t.one has to get its earlier content back.
            EXPECT_EQ(Entries(dir.path()),
                      QStringList({QStringLiteral("t.dat"), QStringLiteral("t.one")}));
        }
    }
    TWorkingFolder::SetNoExchange(false);
}

TEST(WholeOrNothing, ACommitThatCannotPutTheEarlierFilesBackSaysSoAndKeepsThem)
{
    // The target's folder turns unchangeable once both companions are in place: the target
    // cannot follow, and they cannot go back. The run fails naming every file left new and
    // where the earlier one is kept; nothing is deleted.
    const QString reason = ::geteuid() == 0 ? QStringLiteral("Operation not permitted")
                                            : QStringLiteral("Permission denied");
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchanging names" : "without exchanging names");
        TWorkingFolder::SetNoExchange(!exchange);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("t.dat"));
        const QString one = dir.filePath(QStringLiteral("t.one"));
        const QString two = dir.filePath(QStringLiteral("t.two"));
        TWorkingFolder work;
        OpenPair(work, dir.path());
        const QString workFolder = FaultWorkFolder;
        // Two moves put both companions in place. The folder freezes at that moment, which blocks
        // the target's move as well as the way back.
        FaultAfter = 2;
        FaultFreezes = true;
        TWorkingFolder::SetMovedHook(FaultAfterMoves);
        const QString message = Message([&] { work.Commit(); });
        TWorkingFolder::SetMovedHook(nullptr);
        // Discard normally clears the working folder away. Here that would destroy the last copy
        // of the earlier companion, so the folder has to survive the call.
        work.Discard();
        // Set up when running as root. If the flag did not take, the folder was never frozen and
        // the checks below would prove nothing.
        if (FaultFrozen) {
            ASSERT_TRUE(FaultFrozen->Set()) << "the immutable flag did not take";
        }
        FaultFrozen.reset();
        // Gives an ordinary user back the write permission the hook took away, without which the
        // temporary folder could not be emptied.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner
                                              | QFile::ExeOwner);

        // The working folder stays, with the new target that did not move and the earlier
        // companion.
        QStringList kept = Entries(workFolder);
        // After taking out the new target, one file must be left: the earlier companion. Its name
        // is read from the folder, not assumed, as it is the path the message has to give.
        ASSERT_TRUE(kept.removeOne(QStringLiteral("t.dat")));
        ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
        const QString keptFile = workFolder + u'/' + kept.value(0);
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("Unable to save the file '%1'. %2.").arg(target, reason)))
            << message.toStdString();
        // The message consists of several sentences. The failed target has to come first; the
        // other two are looked for anywhere, so their order is left open.
        EXPECT_TRUE(message.contains(
            QStringLiteral("The earlier file '%1' could not be put back (%2): '%1' is the new "
                           "one, and the earlier one is kept as '%3'.")
                .arg(one, reason, keptFile)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(
            QStringLiteral("The new file '%1' could not be removed (%2).").arg(two, reason)))
            << message.toStdString();
        // The outcome is a mixture, old target and new companions, and the message has to describe
        // just this state. No content is lost, since the earlier companion can still be read in
        // the working folder.
        EXPECT_EQ(testsupport::FileContents(target), "old table");
        EXPECT_EQ(testsupport::FileContents(one), "new memo");
        EXPECT_EQ(testsupport::FileContents(two), "new index");
        EXPECT_EQ(testsupport::FileContents(keptFile), "old memo");
    }
    TWorkingFolder::SetNoExchange(false);
}
