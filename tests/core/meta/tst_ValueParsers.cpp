#include "core/meta/Bcd.h"
#include "core/meta/DataSet.h"
#include "core/meta/ValueParsers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Hands the parser a pointer and a length, so the text ends where its size says and not at a
// terminating zero. T is deduced from out, which must match the result type of the parser passed
// in.
template <class T, class F> bool Parse(F parse, const QByteArray &text, T &out)
{
    return parse(text.constData(), text.size(), out);
}

} // namespace

TEST(ValueParsers, IntegersFromDriverText)
{
    struct Case { QByteArray Text; bool Ok; qint64 Value; };
    // The cases sit on both sides of the 64-bit limit: 9223372036854775807 is read, one more is
    // refused and not wrapped. A fraction or an exponent is refused too, so 1.5 is not cut to 1.
    const Case cases[] = {
        {"0", true, 0}, {"-17", true, -17}, {"  42\t", true, 42},
        // 19 digits leave the fast form; the general form still reads the whole range.
        {"9223372036854775807", true, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", true, std::numeric_limits<qint64>::min()},
        {"9223372036854775808", false, 0}, {"+5", true, 5},
        {"1.5", false, 0}, {"12.75", false, 0}, {"", false, 0}, {"-", false, 0},
        {"1e3", false, 0}, {"abc", false, 0}, {"1 2", false, 0},
        {"\xC2\xA0" "7", true, 7},   // a blank outside ASCII, trimmed as text
    };
    for (const Case &c : cases) {
        qint64 v = -1;
        EXPECT_EQ(Parse(TextToInt64, c.Text, v), c.Ok) << c.Text.constData();
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text.constData();
        }
    }
}

TEST(ValueParsers, DoublesAgreeWithTheGeneralForm)
{
    const QByteArray texts[] = {"0", "-0", "1.5", "-2.25", "3.14159265358979", "1e300",
                                "1.0e-05", "2E+3", " 7 ", "4.9e-324", "1e-320", ".5", "5.",
                                "inf", "nan", "1e", "", "x"};
    for (const QByteArray &t : texts) {
        double fast = 0;
        bool ok = false;
        // Qt computes the reference at run time, so a text added above needs no expected value
        // beside it. The ok flag settles the malformed texts as well: the parser must refuse
        // exactly what Qt refuses.
        const double general = QString::fromUtf8(t).trimmed().toDouble(&ok);
        EXPECT_EQ(Parse(TextToDouble, t, fast), ok) << t.constData();
        // NaN is unequal even to itself, so for it only the acceptance is compared. Other values
        // must match with no tolerance, down to subnormals such as 4.9e-324.
        if (ok && !std::isnan(general)) {
            EXPECT_EQ(fast, general) << t.constData();
        }
    }
}

TEST(ValueParsers, DecimalsKeepEveryDigit)
{
    struct Case { QByteArray Text; const char *Plain; };
    // A null Plain marks text that must be refused. Trailing zeros survive in plain notation
    // (12.500 stays 12.500), while an exponent is worked into the digits: 1.0e-05 gives 0.00001
    // and -2.5E3 gives -2500.
    const Case cases[] = {
        {"12.500", "12.500"}, {"-0.001", "-0.001"}, {"123456789012345678901234567890.12",
                                                     "123456789012345678901234567890.12"},
        {"1.0e-05", "0.00001"}, {"-2.5E3", "-2500"}, {" 3 ", "3"},
        {"1e", nullptr}, {"abc", nullptr}, {"", nullptr}, {"1.2.3", nullptr},
    };
    for (const Case &c : cases) {
        TBcd b;
        const bool ok = Parse(TextToBcd, c.Text, b);
        EXPECT_EQ(ok, c.Plain != nullptr) << c.Text.constData();
        if (ok) {
            // The std::string on the left makes this compare contents; two char pointers would be
            // compared by address.
            EXPECT_EQ(BcdToPlainText(b).toStdString(), c.Plain) << c.Text.constData();
        }
    }
}

TEST(ValueParsers, DateTimesInTheLayoutsDriversWrite)
{
    const QDate zero = ZeroDate();
    struct Case { QByteArray Text; QDateTime Value; };
    // An invalid QDateTime marks text that must be refused. A time without a date falls on the
    // ZeroDate day, and a date without a time means midnight. Digits past the millisecond are cut:
    // 7.9996 seconds gives 7 s 999 ms, not 8 s.
    const Case cases[] = {
        {"2024-02-29", QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC)},
        {"2024-02-29 13:45:07", QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7), Qt::UTC)},
        {"2024-02-29T13:45", QDateTime(QDate(2024, 2, 29), QTime(13, 45), Qt::UTC)},
        {"2024-02-29 13:45:07.1234",
         QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7, 123), Qt::UTC)},
        {"13:45:07.9996", QDateTime(zero, QTime(13, 45, 7, 999), Qt::UTC)},
        {"08:05", QDateTime(zero, QTime(8, 5), Qt::UTC)},
        {" 2024-01-02 ", QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC)},
        {"2023-02-29", QDateTime()}, {"2024-13-01", QDateTime()}, {"25:00", QDateTime()},
        {"yesterday", QDateTime()}, {"", QDateTime()}, {"   ", QDateTime()},
    };
    for (const Case &c : cases) {
        QDateTime v;
        const bool ok = Parse(TextToDateTime, c.Text, v);
        EXPECT_EQ(ok, c.Value.isValid()) << c.Text.constData();
        if (ok) {
            EXPECT_EQ(v, c.Value) << c.Text.constData();
        }
    }
}

// Fractions of a second are kept to the microsecond, by the fast form (the layouts drivers
// write) and the general one alike; digits after the sixth are cut, never rounded up into the
// next second.
TEST(ValueParsers, TimeStampsKeepMicroseconds)
{
    struct Case { QByteArray Text; bool Ok; int H, M, S, Us; };
    // Us is the fraction scaled to six digits, whatever the number written: .5 is 500000, .25 is
    // 250000 and .000042 is 42.
    const Case cases[] = {
        {"2024-02-29 13:45:07.123456", true, 13, 45, 7, 123456},
        {"13:45:07.5", true, 13, 45, 7, 500000},
        {"23:59:59.9999999", true, 23, 59, 59, 999999},
        {"00:00:00.000001", true, 0, 0, 0, 1},
        {"2024-02-29T13:45:07", true, 13, 45, 7, 0},
        {"9:7:5.25", true, 9, 7, 5, 250000},          // the general form
        {"2024-02-29 9:07:05.000042", true, 9, 7, 5, 42},
        {"13:45:07.12a", false, 0, 0, 0, 0}, {"13:45:60", false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        TTimeStamp t;
        EXPECT_EQ(Parse(TextToTimeStamp, c.Text, t), c.Ok) << c.Text.constData();
        if (!c.Ok)
            continue;
        EXPECT_EQ(QTime(t.Hour, t.Minute, t.Second), QTime(c.H, c.M, c.S)) << c.Text.constData();
        EXPECT_EQ(t.Microsecond, c.Us) << c.Text.constData();
        QDateTime dt;
        // The same text must also parse as a QDateTime, which holds milliseconds only. Integer
        // division gives the expected part: 123456 / 1000 is 123, and 42 / 1000 is 0.
        ASSERT_TRUE(Parse(TextToDateTime, c.Text, dt));
        EXPECT_EQ(dt.time().msec(), c.Us / 1000) << c.Text.constData();
    }
}

// Every day of years that test the calendar (no year 0, leap centuries and the years around
// them, the last year four digits hold), each month and day number one past either end, with
// and without a time of day: accepted exactly when the date and the time exist, and read whole.
TEST(ValueParsers, DatesCheckedAgainstTheCalendar)
{
    const int years[] = {0, 1, 4, 100, 1582, 1899, 1900, 2000, 2023, 2024, 2100, 2400, 9999};
    struct Time { const char *Text; QTime Value; int Microsecond; };
    // An invalid QTime marks a suffix that spoils the whole text even after a good date. Value
    // stops at the millisecond and Microsecond has the full fraction, so the two must agree in a
    // new entry: 123 goes with 123456.
    const Time times[] = {
        {"", QTime(0, 0), 0}, {" 00:00:00", QTime(0, 0), 0}, {" 23:59:59", QTime(23, 59, 59), 0},
        {"T12:30:45", QTime(12, 30, 45), 0}, {" 12:30:45.5", QTime(12, 30, 45, 500), 500000},
        {" 12:30:45.1234567", QTime(12, 30, 45, 123), 123456},
        {" 23:59:59.999999", QTime(23, 59, 59, 999), 999999},
        {" 00:00:00.000001", QTime(0, 0), 1}, {"T00:00:00.05", QTime(0, 0, 0, 50), 50000},
        {" 24:00:00", QTime(), 0}, {" 23:60:00", QTime(), 0}, {" 23:59:60", QTime(), 0},
        {" 12:30:45.5x", QTime(), 0}, {" 1a:30:45", QTime(), 0}, {" 12-30-45", QTime(), 0},
        {" 12:30", QTime(12, 30), 0},
    };
    for (const int year : years) {
        for (int month = 0; month <= 13; ++month) {
            for (int day = 0; day <= 32; ++day) {
                // Zero padding keeps the parts at four, two and two digits: year 4, month 2, day 9
                // becomes 0004-02-09.
                const QByteArray date = QStringLiteral("%1-%2-%3")
                                            .arg(year, 4, 10, QLatin1Char('0'))
                                            .arg(month, 2, 10, QLatin1Char('0'))
                                            .arg(day, 2, 10, QLatin1Char('0')).toLatin1();
                // QDate is the reference for the calendar: 2000-02-29 exists, 1900-02-29 does not,
                // and no day of year 0 does.
                const bool dateExists = QDate::isValid(year, month, day);
                for (const Time &time : times) {
                    const QByteArray text = date + time.Text;
                    TTimeStamp t;
                    const bool ok = Parse(TextToTimeStamp, text, t);
                    // The loops build 13 * 14 * 33 * 16 = 96096 texts; ASSERT ends the test at the
                    // first wrong verdict, where EXPECT would go on to report each one.
                    ASSERT_EQ(ok, dateExists && time.Value.isValid()) << text.constData();
                    if (!ok)
                        continue;
                    EXPECT_EQ(QDate(t.Year, t.Month, t.Day), QDate(year, month, day))
                        << text.constData();
                    EXPECT_EQ(QTime(t.Hour, t.Minute, t.Second, t.Microsecond / 1000),
                              time.Value) << text.constData();
                    EXPECT_EQ(t.Microsecond, time.Microsecond) << text.constData();
                }
            }
        }
    }
}

// A character next to the digits ('/' and ':'), a letter, and bytes with the top bit set
// (one that is a digit but for that bit) in place of any digit of the layouts drivers write:
// never a date.
TEST(ValueParsers, EveryDigitOfTheFixedLayoutsIsChecked)
{
    const QByteArray layouts[] = {"2024-01-02", "2024-01-02 12:34:56", "2024-01-02T12:34:56.789"};
    const char others[] = {'/', ':', 'a', '\xB5', '\x80'};
    for (const QByteArray &layout : layouts) {
        TTimeStamp t;
        // The unchanged layout has to parse first, or the refusals below would say nothing about
        // the replaced digit.
        ASSERT_TRUE(Parse(TextToTimeStamp, layout, t)) << layout.constData();
        for (qsizetype i = 0; i < layout.size(); ++i) {
            if (layout[i] < '0' || layout[i] > '9')
                continue;
            for (const char other : others) {
                // Starting from a fresh copy means exactly one byte differs from a layout known to
                // parse.
                QByteArray text = layout;
                text[i] = other;
                EXPECT_FALSE(Parse(TextToTimeStamp, text, t))
                    << text.toPercentEncoding().constData();
            }
        }
    }
}
