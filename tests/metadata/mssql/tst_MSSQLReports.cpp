// Reports of a SQL Server database, answered by fixture files in the catalog's shape and a
// report folder on disk: stored reports and report files merged into one ordered collection,
// a missing or unreadable report table, and the statements that store a report's changes.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLReports.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

void WriteReportFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

/// "name/kind/content in hex" of each report, in collection order.
QStringList ReportListing(const TMetaReports &reports)
{
    QStringList list;
    for (int i = 0; i < reports.Count(); ++i) {
        const TMetaReport *r = reports.GetItem(i);
        list << r->GetName() + u'/' + QString::number(int(r->ReportKind)) + u'/'
                    + QString::fromLatin1(r->Stream.toHex());
    }
    return list;
}

class ReportsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        WriteReportFile(m_dir.filePath(S("a.frf")), "AA");
        WriteReportFile(m_dir.filePath(S("b.frp")), "BB");
        WriteReportFile(m_dir.filePath(S("c.txt")), "CC");
        // Not a name the report could be read from or saved to.
        WriteReportFile(m_dir.filePath(S("d.FRF")), "DD");
    }
    void Connect(TMSDatabase &db)
    {
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
        // The database is on the server, not one being created: its tables can be listed.
        db.ModifyList.Clear();
        db.ReportDir = m_dir.path();
        db.SetAlias(S("Ma'in"));
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ReportsTest, StoredReportsFirstThenTheFiles)
{
    TMSFixtureScope scope({S("reports2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    Connect(db);
    TMetaReports &reports = db.Reports();
    ASSERT_NE(dynamic_cast<TMSReports *>(&reports), nullptr);
    // A stored report the table no longer holds goes; a file report whose file is gone too.
    reports.Add()->SetName(S("Old"));
    TMetaReport *goneFile = reports.Add();
    goneFile->SetName(S("z"));
    goneFile->ReportKind = ' ';
    reports.SetModified(false);
    reports.Refresh();
    const QStringList expected{S("Q'é]/31/"), S("Sales/31/01ab"), S("a/32/4141"),
                               S("b/33/4242")};
    EXPECT_EQ(ReportListing(reports), expected);

    // A second load keeps the objects and their order.
    const TMetaReport *sales = reports.GetItem(1);
    const TMetaReport *b = reports.GetItem(3);
    reports.Refresh();
    EXPECT_EQ(ReportListing(reports), expected);
    EXPECT_EQ(reports.GetItem(1), sales);
    EXPECT_EQ(reports.GetItem(3), b);

    // A list load reads names only; the stored contents stay as they were.
    reports.RefreshList();
    EXPECT_EQ(ReportListing(reports), expected);

    // One stored report alone reads its current content.
    reports.GetItem(1)->Refresh();
    EXPECT_EQ(reports.GetItem(1)->Stream, QByteArray("\x01\xab\x02", 3));
}

TEST_F(ReportsTest, WithoutAReadableTableOnlyFilesAreListed)
{
    const struct { const char *Title; QStringList Files; } cases[] = {
        {"no report table", {S("catalog2005.json")}},
        {"the table may not be read",
         {S("reports2005-denied.json"), S("reports2005.json"), S("catalog2005.json")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Title);
        TMSFixtureScope scope(c.Files);
        TMSDatabase db;
        Connect(db);
        auto &reports = static_cast<TMSReports &>(db.Reports());
        EXPECT_FALSE(reports.ReportsTableExists());
        EXPECT_NO_THROW(reports.Refresh());
        EXPECT_EQ(ReportListing(reports), (QStringList{S("a/32/4141"), S("b/33/4242")}));
    }
}

TEST_F(ReportsTest, AVanishedStoredReportIsAnError)
{
    TMSFixtureScope scope({S("reports2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    Connect(db);
    TMetaReport *r = db.Reports().Add();
    r->SetName(S("Gone"));
    try {
        r->Refresh();
        FAIL() << "no error";
    } catch (const ESqlServerMetaRefreshFail &e) {
        EXPECT_EQ(e.Message(), S("Сan't find object Gone in the shop database."));
    }
}

TEST_F(ReportsTest, StatementsThatStoreChanges)
{
    const struct {
        const char *Title;
        std::function<void(TMSReport &)> Change;
        const char *Script;
    } cases[] = {
        {"created",
         [](TMSReport &r) {
             r.Stream = QByteArray("\x01\xab", 2);
         },
         "INSERT INTO [dbo].[qyvreports] (repalias, repname, source)\r\n"
         "VALUES (N'Ma''in', N'Q''é]', 0x01AB)\r\nGO"},
        {"created empty", [](TMSReport &) {},
         "INSERT INTO [dbo].[qyvreports] (repalias, repname, source)\r\n"
         "VALUES (N'Ma''in', N'Q''é]', NULL)\r\nGO"},
        {"renamed and changed",
         [](TMSReport &r) {
             r.ClearChanges(false);
             r.SetName(S("B'é]"));
             r.Stream = QByteArray("\x0f", 1);
             r.Modify(mkPropertyChanged);
         },
         "UPDATE [dbo].[qyvreports] SET repname=N'B''é]' where repname=N'Q''é]';\r\n"
         "UPDATE [dbo].[qyvreports] SET source=0x0F where repname=N'B''é]';"},
        {"changed", [](TMSReport &r) {
             r.ClearChanges(false);
             r.Modify(mkPropertyChanged);
         },
         "UPDATE [dbo].[qyvreports] SET source=NULL where repname=N'Q''é]';"},
        {"dropped, whatever else was recorded",
         [](TMSReport &r) {
             r.ClearChanges(false);
             r.SetName(S("B"));
             r.Modify(mkDropped);
         },
         "DELETE FROM [dbo].[qyvreports] WHERE repname = N'B'\r\nGO"},
        {"a report file has no statement",
         [](TMSReport &r) {
             r.ReportKind = ' ';
             r.Stream = "x";
         },
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Title);
        TMSFixtureScope scope({S("reports2005.json"), S("catalog2005.json")});
        TMSDatabase db;
        Connect(db);
        auto *r = static_cast<TMSReport *>(db.Reports().Add());
        r->SetName(S("Q'é]"));
        c.Change(*r);
        EXPECT_EQ(r->GetAlterSQL(), S(c.Script));
    }
}
