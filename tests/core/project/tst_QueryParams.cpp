/*
 * Checks how textual query parameters are turned into typed data-set parameters and read back.
 * Names and texts go into a TQueryParameters list, SetDataSetParameters binds them to a data set
 * whose parameters were declared beforehand with SetParam, and the tests inspect the bound values.
 * The other direction is covered too: a list is filled from a data set, then takes over values
 * entered in another list. The text "Null" stands for a missing value throughout.
 */
#include "core/project/QueryParams.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

/// A data set that only carries parameters: enough to see what SetDataSetParameters binds.
class TParamsOnlyDataSet : public TDataSet
{
public:
    bool ValueIsNull(int) override { return true; }
    QString ValueAsString(int) override { return QString(); }
    qint64 ValueAsLargeInt(int) override { return 0; }
    double ValueAsFloat(int) override { return 0; }
    QDateTime ValueAsDateTime(int) override { return QDateTime(); }
    QByteArray ValueAsBytes(int) override { return QByteArray(); }

protected:
    void DoOpen() override {}
    void DoClose() override {}
    // Reports no row, which fits the accessors above: they ignore the column index and return
    // fixed values.
    bool DoFetch() override { return false; }
};

} // namespace

TEST(QueryParams, NewParameterIsNullAndLookupIsExact)
{
    TQueryParameters params;
    TQueryParameter *p = params.Add();
    EXPECT_EQ(p->Value, QStringLiteral("Null"));
    EXPECT_EQ(p->DataType, ftUnknown);
    p->Name = QStringLiteral("Id");
    EXPECT_EQ(params.FindParam(QStringLiteral("Id")), p);
    // Differs from the stored name only in case, so the lookup has to be case-sensitive.
    EXPECT_EQ(params.FindParam(QStringLiteral("id")), nullptr);

    // Type names, unlike parameter names, match in any case; DataTypeName then gives back the
    // canonical spelling.
    p->SetDataTypeName(QStringLiteral("ftlargeint"));
    EXPECT_EQ(p->DataType, ftLargeint);
    EXPECT_EQ(p->DataTypeName(), QStringLiteral("ftLargeint"));
    // An unknown type name must leave the earlier type in place, neither raising nor resetting it
    // to ftUnknown.
    p->SetDataTypeName(QStringLiteral("ftNoSuchType"));
    EXPECT_EQ(p->DataType, ftLargeint);
}

TEST(QueryParams, ValuesAreConvertedByTheDataSetParameterType)
{
    struct Case { TFieldType type; const char *text; QVariant expected; };
    // Dates are expected as a QDateTime at midnight UTC. QDateTime equality compares instants, so
    // a result built in local time would fail wherever the zone is not UTC.
    const QDateTime date(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
    const QDateTime stamp(QDate(2024, 3, 1), QTime(13, 45, 7), Qt::UTC);
    // Only the whole word, in any case, means null: "null" and "NULL" give an empty QVariant,
    // while "Null-ish" stays a string. BCD values are expected as strings, which keeps digits a
    // double would lose.
    const Case cases[] = {
        {ftInteger, "-17", QVariant(-17)},
        {ftSmallint, " 12 ", QVariant(12)},
        // 64-bit parameters keep every digit (2^53 + 1 does not survive a double or an int).
        {ftLargeint, "9007199254740993", QVariant(qint64(9007199254740993LL))},
        {ftLargeint, "-9223372036854775808", QVariant(std::numeric_limits<qint64>::min())},
        {ftFloat, "12.5", QVariant(12.5)},
        {ftCurrency, "-0.25", QVariant(-0.25)},
        {ftBCD, "12345678901234567890.125", QVariant(QStringLiteral("12345678901234567890.125"))},
        {ftDate, "2024-03-01", QVariant(date)},
        {ftDateTime, "2024-03-01 13:45:07", QVariant(stamp)},
        {ftDateTime, "2024-03-01T13:45:07", QVariant(stamp)},
        {ftString, "Null-ish", QVariant(QStringLiteral("Null-ish"))},
        {ftUnknown, "x", QVariant(QStringLiteral("x"))},
        {ftInteger, "null", QVariant()},
        {ftDate, "NULL", QVariant()},
    };
    for (const Case &c : cases) {
        TParamsOnlyDataSet ds;
        // The placeholder proves that binding took place: were the parameter skipped, "unset"
        // would remain and the null cases would fail too.
        ds.SetParam(QStringLiteral("p"), QVariant(QStringLiteral("unset")), c.type);
        TQueryParameters params;
        TQueryParameter *p = params.Add();
        p->Name = QStringLiteral("p");
        p->DataType = ftString;   // the stored type plays no part
        p->Value = QString::fromLatin1(c.text);
        SetDataSetParameters(&params, &ds);
        const QVariant got = ds.FindParam(QStringLiteral("p"))->Value;
        EXPECT_EQ(got.isNull(), c.expected.isNull()) << c.text;
        // QVariant equality converts between numeric types, so a qint64 -17 would equal an int
        // -17; comparing the meta types catches that.
        EXPECT_EQ(got.metaType(), c.expected.metaType()) << c.text;
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST(QueryParams, TextsThatDoNotConvertRaiseNamingTheParameter)
{
    struct Case { TFieldType type; const char *text; };
    // Each text fails for its own reason: 12.5 has a fraction, 3000000000 exceeds the int maximum
    // 2147483647, 1e3 uses an exponent, 1,5 has a decimal comma, and 01/03/2024 is not in
    // year-month-day order.
    const Case cases[] = {
        {ftInteger, "12.5"}, {ftInteger, "3000000000"}, {ftLargeint, "1e3"},
        {ftFloat, "1,5"}, {ftBCD, "abc"}, {ftDate, "01/03/2024"}, {ftDateTime, "yesterday"},
    };
    for (const Case &c : cases) {
        TParamsOnlyDataSet ds;
        ds.SetParam(QStringLiteral("amount"), QVariant(), c.type);
        TQueryParameters params;
        TQueryParameter *p = params.Add();
        p->Name = QStringLiteral("amount");
        p->Value = QString::fromLatin1(c.text);
        try {
            SetDataSetParameters(&params, &ds);
            // Non-fatal, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EConvertError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.text))) << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String("'amount'"))) << e.what();
        }
    }
}

TEST(QueryParams, DiscoveryAndCopyingOfValues)
{
    TParamsOnlyDataSet ds;
    ds.SetParam(QStringLiteral("from"), QVariant(), ftDate);
    ds.SetParam(QStringLiteral("id"), QVariant(), ftInteger);
    TQueryParameters found;
    // This leftover entry must vanish: the count of 2 below holds only if discovery replaces the
    // list instead of appending to it.
    found.Add()->Name = QStringLiteral("stale");
    GetDataSetParameters(&ds, &found);
    // Fatal on purpose, since the lines below index items 0 and 1.
    ASSERT_EQ(found.Count(), 2);
    EXPECT_EQ(found.GetItem(0)->Name, QStringLiteral("from"));
    EXPECT_EQ(found.GetItem(0)->DataType, ftDate);
    EXPECT_EQ(found.GetItem(1)->DataType, ftInteger);
    EXPECT_EQ(found.GetItem(1)->Value, QStringLiteral("Null"));

    TQueryParameters edited;
    TQueryParameter *from = edited.Add();
    from->Name = QStringLiteral("from");
    from->DataType = ftDate;
    from->Value = QStringLiteral("2024-01-31");
    TQueryParameter *id = edited.Add();
    id->Name = QStringLiteral("id");
    id->DataType = ftString;   // same name, other type: not carried over
    id->Value = QStringLiteral("7");
    // Source first, destination second. "from" agrees in name and type and is copied; "id" is
    // ftString here but ftInteger in the destination, so its "Null" stays.
    CopyQueryParameterValues(&edited, &found);
    EXPECT_EQ(found.GetItem(0)->Value, QStringLiteral("2024-01-31"));
    EXPECT_EQ(found.GetItem(1)->Value, QStringLiteral("Null"));

    // A value without a data-set parameter of its name is ignored.
    TQueryParameters extra;
    extra.Add()->Name = QStringLiteral("missing");
    extra.GetItem(0)->Value = QStringLiteral("not a number");
    EXPECT_NO_THROW(SetDataSetParameters(&extra, &ds));
}
