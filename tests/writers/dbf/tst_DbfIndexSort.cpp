// The sort under index builds: random keys of each type against std::sort, with the arena made
// small enough to spill into several runs, ascending and descending, unique and not; and the
// errors of key lengths and of adding after retrieval.

#include "writers/dbf/gs6_sort.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace Dbf;

namespace {

struct Item
{
    QByteArray text;   ///< text and raw keys
    // Also carries the dates, as whole values cast back to int before use.
    double number = 0;
    int record = 0;
};

QByteArray Trimmed(QByteArray t)
{
    while (t.endsWith(' '))
        t.chop(1);
    return t;
}

} // namespace

// Gives the same keys to TgsSort and std::sort, then compares the keys and record numbers that
// come back. The lambdas restate the ordering rules, so a deliberate change of order in the sort
// must be repeated here.
TEST(DbfIndexSortTest, AgreesWithStdSortAcrossRuns)
{
    enum Kind { Text, Number, Date, Raw };
    struct Case { Kind kind; bool ascending; bool unique; };
    const Case cases[] = {
        {Text, true, false}, {Text, false, false}, {Text, true, true}, {Text, false, true},
        {Number, true, false}, {Number, false, true}, {Date, true, false}, {Date, false, true},
        {Raw, true, false}, {Raw, true, true},
    };
    // A fixed seed gives the same keys on every run, so a failure can be repeated.
    QRandomGenerator random(11);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " asc " << c.ascending
                                          << " unique " << c.unique);
        std::vector<Item> items;
        for (int r = 1; r <= 6000; ++r) {
            Item item;
            item.record = r;
            if (c.kind == Text || c.kind == Raw) {
                // Duplicates, trailing blanks and bytes below the blank.
                const int length = int(random.bounded(9));
                for (int i = 0; i < length; ++i) {
                    const int pick = int(random.bounded(10));
                    // One byte in ten is a control byte from 1 to 30 (the upper bound is
                    // exclusive), one in ten a blank, the rest 'A' to 'E'. At most 8 bytes are
                    // made, so a text fits the key length of 10.
                    item.text.append(pick == 0 ? char(random.bounded(1, 31))
                                     : pick == 1 ? ' ' : char('A' + random.bounded(5)));
                }
                // Without blanks in raw keys, the expected values need no trimming.
                if (c.kind == Raw)
                    item.text.replace(' ', 'x');
            } else if (c.kind == Number) {
                // About one in five is a whole number from -3 to 3, which gives many ties; the
                // others spread between -500000 and 500000.
                item.number = random.bounded(5) == 0 ? double(random.bounded(7)) - 3
                                                     : (random.generateDouble() - 0.5) * 1e6;
            } else {
                // About a quarter are 0 and the rest share 200 values, so dates repeat heavily.
                item.number = random.bounded(4) == 0 ? 0 : 2400000 + random.bounded(200);
            }
            items.push_back(item);
        }
        TgsSort sort(10, nullptr, c.ascending, c.unique);
        sort.SetArenaPages(1);
        for (const Item &item : items) {
            TgsVariant key;
            switch (c.kind) {
            case Text: key.SetString(item.text); break;
            case Raw: key.SetRaw(item.text); break;
            case Number: key.SetNumber(item.number); break;
            case Date: key.SetDate(int(item.number)); break;
            }
            sort.AddSortKey(key, item.record);
        }

        auto keyLess = [&](const Item &a, const Item &b) {
            if (c.kind == Text) {
                // Padding to the key length matters for bytes below the blank: "A\x01" sorts
                // before "A", because 0x01 meets the padding 0x20, while a plain comparison would
                // put the shorter text first. It also gives memcmp its 10 bytes on both sides.
                const QByteArray x = Trimmed(a.text).leftJustified(10, ' ');
                const QByteArray y = Trimmed(b.text).leftJustified(10, ' ');
                return std::memcmp(x.constData(), y.constData(), 10) < 0;
            }
            if (c.kind == Raw)
                return a.text < b.text;
            return a.number < b.number;
        };
        // A descending sort reverses only the keys; equal keys still run by rising record number.
        // As record numbers are distinct, no two items tie, so std::sort, which is not stable, has
        // just one possible result.
        auto order = [&](const Item &a, const Item &b) {
            if (keyLess(a, b) || keyLess(b, a))
                return c.ascending ? keyLess(a, b) : keyLess(b, a);
            return a.record < b.record;
        };
        std::vector<Item> want = items;
        std::sort(want.begin(), want.end(), order);
        // std::unique keeps the first item of each equal group, which after the sort above is the
        // one with the lowest record number.
        if (c.unique)
            want.erase(std::unique(want.begin(), want.end(),
                                   [&](const Item &a, const Item &b) {
                                       return !keyLess(a, b) && !keyLess(b, a);
                                   }),
                       want.end());

        std::vector<int> got;
        TgsVariant key;
        int record = 0;
        size_t at = 0;
        // Called for the non-unique cases too, where want still holds the duplicates: repeats may
        // be dropped only if the sort was created as unique.
        while (sort.NextUniqueSortKey(key, record)) {
            got.push_back(record);
            // Guards the index if too many keys come back; the surplus then shows when got is
            // compared with wantRecords.
            if (at < want.size()) {
                const Item &w = want[at++];
                switch (c.kind) {
                case Text: EXPECT_EQ(key.Data(), Trimmed(w.text)); break;
                case Raw: EXPECT_EQ(key.Data(), w.text); break;
                case Number: EXPECT_EQ(key.AsNumber(), w.number); break;
                case Date: EXPECT_EQ(key.AsDate(), int(w.number)); break;
                }
            }
        }
        std::vector<int> wantRecords;
        for (const Item &w : want)
            wantRecords.push_back(w.record);
        // Proves that the one-page arena did spill; with a single run the merge would go untested.
        EXPECT_GT(sort.RunCount(), 2);
        EXPECT_EQ(got, wantRecords);
        EXPECT_FALSE(sort.NextUniqueSortKey(key, record));
    }
}

TEST(DbfIndexSortTest, SmallCasesAndErrors)
{
    // Numbers in order, reversed for a descending sort; ties by record number.
    for (const bool ascending : {true, false}) {
        TgsSort sort(8, nullptr, ascending, false);
        // Record numbers follow the positions from 1, so the two -1 keys belong to records 2 and 6
        // and come out in that order in both directions.
        const double values[] = {3, -1, 0.5, -2, 0, -1};
        for (int i = 0; i < 6; ++i) {
            TgsVariant v;
            v.SetNumber(values[i]);
            sort.AddSortKey(v, i + 1);
        }
        std::vector<double> numbers;
        std::vector<int> records;
        TgsVariant v;
        int n = 0;
        while (sort.NextSortKey(v, n)) {
            numbers.push_back(v.AsNumber());
            records.push_back(n);
        }
        if (ascending) {
            EXPECT_EQ(numbers, (std::vector<double>{-2, -1, -1, 0, 0.5, 3}));
            EXPECT_EQ(records, (std::vector<int>{4, 2, 6, 5, 3, 1}));
        } else {
            EXPECT_EQ(numbers, (std::vector<double>{3, 0.5, 0, -1, -1, -2}));
            EXPECT_EQ(records, (std::vector<int>{1, 3, 5, 2, 6, 4}));
        }
    }

    // Texts that differ by trailing blanks are one key for a unique sort: the first wins.
    {
        // Record 7 is added before record 3, yet 3 is expected: the lowest record number wins, not
        // the earliest add.
        TgsSort sort(10, nullptr, true, true);
        TgsVariant v;
        v.SetString("AB  ");
        sort.AddSortKey(v, 7);
        v.SetString("AB");
        sort.AddSortKey(v, 3);
        int n = 0;
        ASSERT_TRUE(sort.NextUniqueSortKey(v, n));
        EXPECT_EQ(n, 3);
        EXPECT_EQ(v.Data(), QByteArray("AB"));
        EXPECT_FALSE(sort.NextUniqueSortKey(v, n));
        // Retrieval has begun: no more keys.
        try {
            sort.AddSortKey(v, 9);
            ADD_FAILURE();
        } catch (const EHalcyonError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Cannot add sort keys after beginning retrieval"));
        }
    }

    // The first row breaks the limit through the maximum itself, the second through an 11-byte key
    // in a sort made for 10. The message quotes 1-240 in both cases.
    const struct { int maximum; int keyLength; const char *message; } lengths[] = {
        {241, 0, "Sort key length must be 1-240 bytes, is 241"},
        {10, 11, "Sort key length must be 1-240 bytes, is 11"},
    };
    for (const auto &l : lengths) {
        try {
            TgsSort sort(l.maximum, nullptr, true, false);
            TgsVariant v;
            v.SetString(QByteArray(l.keyLength, 'x'));
            sort.AddSortKey(v, 1);
            ADD_FAILURE() << l.message;
        } catch (const EHalcyonError &e) {
            EXPECT_EQ(e.Message().toStdString(), l.message);
        }
    }
    // A failed add leaves the sort usable; logical and empty keys cannot be sorted.
    TgsSort sort(10, nullptr, true, false);
    TgsVariant logical;
    logical.SetBoolean(true);
    try {
        sort.AddSortKey(logical, 1);
        ADD_FAILURE();
    } catch (const EHalcyonError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Variant type cannot be sorted"));
    }
    EXPECT_THROW(sort.AddSortKey(TgsVariant(), 1), EHalcyonError);
    TgsVariant v;
    v.SetString("k");
    sort.AddSortKey(v, 5);
    int n = 0;
    // Both rejected adds used record 1, so getting 5 first shows that neither left an entry
    // behind.
    ASSERT_TRUE(sort.NextSortKey(v, n));
    EXPECT_EQ(n, 5);
}
