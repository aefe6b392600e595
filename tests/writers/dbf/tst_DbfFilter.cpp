// The index-assisted filter of the table handler: over a table of filters and tags (NDX, MDX
// and CDX), the records it lets through are the scanning filter's, and an indexed equality is
// answered without reading the table's records.

#include "tests/writers/dbf/DbfTestTables.h"
#include "writers/dbf/TableObject.h"
#include "writers/dbf/gs6_cdx.h"
#include "writers/dbf/gs6_indx.h"
#include "writers/dbf/gs6_mdx.h"
#include "writers/dbf/gs6_ndx.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Dbf;

namespace {

/// The records the filter lets through, first to last in the current order.
std::vector<int> Passing(DBFObject &t, const QString &filter, bool optimize, qint64 *reads)
{
    // The scanned and the indexed pass run the same steps and differ in this switch alone. It is
    // set before SetFilterExpression because that call is where the records are read or spared.
    t.OptimizeFilter = optimize;
    t.SetFilterActive(true);
    // The counter is taken around SetFilterExpression alone, so the moves of the walk below do not
    // count as reads of the filter.
    const qint64 before = t.RecordReads();
    t.SetFilterExpression(filter, false, false, true);
    if (reads)
        *reads = t.RecordReads() - before;
    std::vector<int> records;
    for (t.GotoRecord(gsmFirst); !t.Eof() && !t.Bof(); t.GotoRecord(gsmNext))
        records.push_back(t.RecNumber());
    // An empty expression takes the filter off again, so the next call on the same table starts
    // unfiltered.
    t.SetFilterExpression(QString(), false, false, true);
    return records;
}

class DbfFilterTest : public ::testing::Test
{
protected:
    /// 400 records: NAME of few values (blanks too), NUM with halves, negatives and blanks,
    /// OK; every seventh record deleted.
    void SetUp() override
    {
        m_table = dbftest::Build(m_dir.filePath(QStringLiteral("f.dbf")),
                                 TCreateHalcyonDataSet::DBaseIV,
                                 {"NAME;C;6;0", "NUM;N;8;1", "OK;L;1;0"});
        DBFObject t(m_table, false, true, QByteArray());
        // The fixed seed gives each test of the fixture the same 400 records.
        QRandomGenerator random(64);
        const QByteArray names[] = {"AB", "C", "", "AB C", "ab", "Z"};
        for (int i = 0; i < 400; ++i) {
            t.BlankRecord();
            t.PutFieldStringNo(1, names[random.bounded(6)]);
            // About one record in nine keeps the blank NUM left by BlankRecord. The others get
            // (0..24 - 8) / 2, so -4 to 8 in steps of a half: NUM = 2.5 can match, NUM = 99
            // cannot.
            if (random.bounded(9) != 0)
                t.PutFieldNumberNo(2, double(int(random.bounded(25)) - 8) / 2);
            t.PutFieldLogicNo(3, random.bounded(2) == 0);
            t.Append();
            // Marks i = 3, 10, 17 and so on up to 395, which makes 57 deleted records for the
            // ShowDeleted passes.
            if (i % 7 == 3)
                t.DeleteRecord();
        }
        // The index object is a temporary: it is gone at the end of this statement, before the
        // other two files are made.
        GSobjNDXFile(&t, true, true, false, true, m_dir.filePath(QStringLiteral("num.ndx")))
            .AddTag(QStringLiteral("NUM"), QStringLiteral("NUM"), false, true, QString());
        // mdx and cdx are declared after t and hold its address, so they are destroyed before it.
        GSobjMDXFile mdx(&t, true, true, false, true, m_dir.filePath(QStringLiteral("f.mdx")));
        mdx.AddTag(QStringLiteral("NUM"), QStringLiteral("NUM"), false, true, QString());
        mdx.AddTag(QStringLiteral("NAME"), QStringLiteral("NAME"), false, true, QString());
        GSobjCDXFile cdx(&t, true, true, false, true, m_dir.filePath(QStringLiteral("f.cdx")));
        // The fourth argument is false here: this NUM tag is descending while the NDX and MDX ones
        // ascend, so range filters have to work in both directions.
        cdx.AddTag(QStringLiteral("NUM"), QStringLiteral("NUM"), false, false, QString());
        cdx.AddTag(QStringLiteral("NAME"), QStringLiteral("NAME"), false, true, QString());
        cdx.AddTag(QStringLiteral("UNAME"), QStringLiteral("UPPER(NAME)"), false, true,
                   QString());
    }

    QTemporaryDir m_dir;
    QString m_table;
};

} // namespace

TEST_F(DbfFilterTest, IndexAssistedFilterPassesTheScannedRecords)
{
    // No expected records are listed, because the scan of the same filter is the reference. The
    // mix covers the constant on either side, joined and negated terms, expressions that match no
    // tag such as NUM + 1, and a value no record has.
    const QStringList filters = {
        "NUM = 2", "NUM = 2.5", "NUM = -3", "NUM = 0", "NUM > 2", "NUM >= 2", "NUM < 2",
        "NUM <= -1.5", "2 < NUM", "-1 >= NUM", "NUM # 2", "NUM = 1 .OR. NUM = 3",
        "NUM > -2 .AND. NUM < 2.5", "(NUM < -3 .OR. NUM > 3) .AND. .NOT. NUM = 4",
        "NUM > 1 .AND. OK", "NAME = 'AB'", "NAME = 'ab'", "NAME == 'AB C'", "NAME # 'AB'",
        "NAME = 'AB' .AND. NUM > 0", "(NAME = 'C' .OR. NAME = 'Z') .AND. .NOT. NUM < 0",
        "UPPER(NAME) = 'AB'", "NAME = 'A*'", "NAME = ''", "NAME > 'AB'", "'C' $ NAME",
        "NUM + 1 = 3", "OK", "NUM = 99"};
    // Each set of index files on its own, and all of them open together.
    const std::vector<QStringList> indexSets = {
        {"num.ndx"}, {"f.mdx"}, {"f.cdx"}, {"num.ndx", "f.mdx", "f.cdx"}};
    for (const QStringList &files : indexSets) {
        // A new table object for each set keeps index files of the previous set from being open
        // too.
        DBFObject t(m_table, false, true, QByteArray());
        for (const QString &file : files)
            ASSERT_EQ(t.OpenIndexFile(m_dir.filePath(file)), 0);
        for (const bool deletedShown : {true, false}) {
            t.ShowDeleted = deletedShown;
            for (const QString &filter : filters) {
                const std::string label =
                    (files.join(u',') + u' ' + filter).toStdString();
                const std::vector<int> scanned = Passing(t, filter, false, nullptr);
                const std::vector<int> indexed = Passing(t, filter, true, nullptr);
                EXPECT_EQ(indexed, scanned) << label;
            }
        }
        // The same through a tag's order.
        t.SelectTag(QStringLiteral("NUM"));
        // Passing lists records in the current order, so this compares the sequence in NUM order
        // as well as the set of records.
        for (const QString &filter : filters)
            EXPECT_EQ(Passing(t, filter, true, nullptr), Passing(t, filter, false, nullptr))
                << filter.toStdString() << " in NUM order";
    }
}

TEST_F(DbfFilterTest, IndexedEqualityReadsNoRecords)
{
    DBFObject t(m_table, false, true, QByteArray());
    ASSERT_EQ(t.OpenIndexFile(m_dir.filePath(QStringLiteral("f.cdx"))), 0);
    struct Case
    {
        // False marks a filter with a part the tags do not settle; the expectation then is a full
        // scan, not a partial one.
        QString filter;
        bool answeredByTags;
    };
    const std::vector<Case> cases = {{"NUM = 2", true},
                                     {"NAME = 'AB' .AND. NUM >= 1", true},
                                     {"NUM = 2 .AND. OK", false},
                                     {"NAME > 'AB'", false}};
    for (const Case &c : cases) {
        qint64 scanReads = 0, indexReads = 0;
        const std::vector<int> scanned = Passing(t, c.filter, false, &scanReads);
        const std::vector<int> indexed = Passing(t, c.filter, true, &indexReads);
        EXPECT_EQ(indexed, scanned) << c.filter.toStdString();
        // Proves that the counter moves: without this, zero reads in the indexed pass would say
        // nothing.
        EXPECT_GE(scanReads, 400) << c.filter.toStdString();
        if (c.answeredByTags)
            EXPECT_EQ(indexReads, 0) << c.filter.toStdString();
        else
            EXPECT_EQ(indexReads, scanReads) << c.filter.toStdString();
    }
    // A record written afterwards joins or leaves the set by its new values.
    t.OptimizeFilter = true;
    t.SetFilterActive(true);
    t.SetFilterExpression(QStringLiteral("NUM = 2"), false, false, true);
    // The first record passing NUM = 2 becomes the one to change.
    t.GotoRecord(gsmFirst);
    const int first = t.RecNumber();
    // With 7 stored the record no longer matches, so after WriteRecord a move to the first record
    // must land elsewhere without the expression being set again.
    t.PutFieldNumberNo(2, 7);
    t.WriteRecord(first);
    t.GotoRecord(gsmFirst);
    EXPECT_NE(t.RecNumber(), first);
}
