// The SQL Server loader on both catalogs, answered by fixture files in the catalog's shape
// (no server runs here): connecting, the version and its fallbacks, options, lists, bulk and
// single loads of tables and views with their columns, indexes and keys, and the exact
// catalog query texts.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLDBOptions.h"
#include "metadata/mssql/MSSQLFields.h"
#include "metadata/mssql/MSSQLIndexes.h"
#include "metadata/mssql/MSSQLLists.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLTables.h"
#include "metadata/mssql/MSSQLViews.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

/// A fixture file of its own for one test, written into \a dir.
QString WriteFixture(const QTemporaryDir &dir, const char *name, const char *json)
{
    // The directory deletes its files when it is destroyed, so it must outlive the use of the
    // returned path. The file is closed on return, which puts its text on disk before a fixture
    // scope reads it.
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(json);
    return path;
}

/// A fixture answer that reports a server of \a version.
QByteArray VersionAnswer(const char *version)
{
    // The version is spliced into the last column of a single row. For 16.0.1000.6 the row becomes
    // [2, "ProductVersion", 0, "16.0.1000.6"], and the closing brackets after it complete the
    // JSON.
    return QByteArray(R"js({"answers": [{"match": ["EXEC master..xp_msver"],
        "columns": ["Index:int", "Name", "Internal_Value:int", "Character_Value"],
        "rows": [[2, "ProductVersion", 0, ")js") + version + "\"]]}]}";
}

// Returns nothing because ASSERT_TRUE leaves the function with a plain return.
void Connect(TMSDatabase &db)
{
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
}

// Counts the logged statements that contain the text, from the last ClearLog on. The cast lets the
// result be compared with plain int literals.
int Count(const TMSFixtureScope &scope, const char *text)
{
    return int(scope.Fixtures().Sent(S(text)).size());
}

} // namespace

TEST(MSSQLDatabase, ConnectReadsVersionFactsPropertiesAndDatabases)
{
    TMSFixtureScope scope({S("catalog2005.json")});
    TMSDatabase db;
    Connect(db);
    // The major number is taken from the front of the version text: 9.00.5000.00 gives 9.
    EXPECT_EQ(db.GetServerVersion(), 9);
    EXPECT_EQ(db.GetServerVersionText(), S("Microsoft SQL Server  9.00.5000.00"));
    EXPECT_EQ(db.LoginName, S("sa"));
    EXPECT_EQ(db.ServerName, S("DBHOST\\SQL2005"));
    EXPECT_EQ(db.Collations.size(), 2);
    EXPECT_EQ(db.CompatibilityLevel, 90);
    EXPECT_EQ(db.Collation, S("Latin1_General_CI_AS"));
    EXPECT_EQ(db.GetRefreshInterval(), 1800);
    // Six property columns 1 1 0 1 0 0, then page verify 2, snapshot 1 and the broker.
    EXPECT_EQ(db.OptionBits, 32 + 16 + 4 + 1024 + 2048 + 16384);
    // The six property columns weigh 32, 16, 8, 4, 2 and 1 from left to right, so 1 1 0 1 0 0 adds
    // up to 52. The loops below check the same facts by option, both those that are on and those
    // that are off.
    const TMSDBOptions &o = db.DBOptions();
    for (TMSDBOption on : {msdoAutoCreateStatistics, msdoAutoUpdateStatistics, msdoAnsiPadding,
                           msdoTruncLogOnChkpt, msdoChecksumPageVerify,
                           msdoAllowSnapshotIsolation, msdoMergePublish, msdoAnsiNulls})
        EXPECT_TRUE(o.Has(on)) << on;
    for (TMSDBOption off : {msdoAutoShrink, msdoPublished, msdoSubscribed, msdoTornPageDetection,
                            msdoReadOnly, msdoOffline})
        EXPECT_FALSE(o.Has(off)) << off;
    EXPECT_EQ(o.BrokerState, 0);
    // Every name in a literal is N'...'.
    EXPECT_EQ(Count(scope, "DATABASEPROPERTY(N'shop', 'IsAutoShrink')"), 1);
    EXPECT_EQ(Count(scope, "WHERE d.name = N'shop'"), 1);

    QStringList names;
    QList<int> levels;
    db.GetDatabaseList(names, &levels);
    EXPECT_EQ(names, (QStringList{S("master"), S("shop")}));
    EXPECT_EQ(levels, (QList<int>{90, 80}));

    // The snapshot option goes first in a statement of its own, and the others share one ALTER
    // DATABASE, separated by commas. Switching msdoTruncLogOnChkpt off is written as RECOVERY
    // FULL.
    db.DBOptions().Options.set(msdoAutoClose);
    db.DBOptions().Options.reset(msdoTruncLogOnChkpt);
    db.DBOptions().Options.set(msdoReadCommittedSnapshot);
    EXPECT_EQ(db.DBOptions().GetChangesSQL(),
              S("ALTER DATABASE [shop]\r\nSET READ_COMMITTED_SNAPSHOT ON\r\nGO\r\n\r\n"
                "ALTER DATABASE [shop]\r\nSET AUTO_CLOSE ON,\r\n    RECOVERY FULL\r\nGO"));
    // Makes the present options the state to compare with, so the next script is empty until
    // something changes again.
    db.DBOptions().ChangesApplied();
    EXPECT_EQ(db.DBOptions().GetChangesSQL(), S(""));

    // Disconnecting puts back the values of an unconnected database: version 0, and a refresh
    // interval of 900 in place of the 1800 seen while connected.
    EXPECT_TRUE(db.Disconnect());
    EXPECT_EQ(db.GetServerVersion(), 0);
    EXPECT_EQ(db.GetRefreshInterval(), 900);
}

TEST(MSSQLDatabase, VersionFallsBackToTheVersionTextThenToSeven)
{
    QTemporaryDir dir;
    // Kept in a variable because the case table below holds a bare pointer into it; a temporary
    // would be gone before the loop runs.
    const QByteArray v16 = VersionAnswer("16.0.1000.6");
    // In the first case the procedure is refused and the number comes from the version text, where
    // 8.00.2039 must win over the product year 2000. In the second the text holds no number
    // either, which leaves 7. The raw strings use the delimiter js because the JSON contains a
    // closing parenthesis followed by a quote.
    const struct
    {
        const char *Name; const char *Json; int Version; const char *Tables;
    } cases[] = {
        {"v8.json", R"js({"answers": [
            {"match": ["xp_msver"], "error": {"state": "42000", "message": "no access"}},
            {"match": ["SELECT @@VERSION"], "columns": ["v"],
             "rows": [["Microsoft SQL Server  2000 - 8.00.2039 (Intel X86)"]]},
            {"match": ["SERVERPROPERTY('ProductVersion')"], "error": {"state": "42000",
             "message": "no such function"}}]})js", 8, "FROM sysobjects o"},
        {"v7.json", R"js({"answers": [
            {"match": ["xp_msver"], "error": {"state": "42000", "message": "no access"}},
            {"match": ["SELECT @@VERSION"], "columns": ["v"], "rows": [["SQL Server"]]},
            {"match": ["SERVERPROPERTY('ProductVersion')"], "error": {"state": "42000",
             "message": "no such function"}}]})js", 7, "FROM sysobjects o"},
        {"v16.json", v16.constData(), 16, "FROM sys.tables o"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The file with the version answers is listed first, so its answers are taken ahead of
        // those in the catalog file. The catalog has to suit the version, since from 9 on the
        // loader asks the sys views.
        TMSFixtureScope scope({WriteFixture(dir, c.Name, c.Json),
                               S(c.Version >= 9 ? "catalog2005.json" : "catalog2000.json")});
        TMSDatabase db;
        Connect(db);
        EXPECT_EQ(db.GetServerVersion(), c.Version);
        if (c.Version == 7) {
            // The assumed version is also entered in the server information, as if the server had
            // reported it.
            EXPECT_TRUE(db.ServerInformation.contains(S("ProductVersion=7.00.000")));
        }
        // Before 2000 no collations are read and HOST_NAME() names the client.
        EXPECT_EQ(db.Collations.isEmpty(), c.Version == 7);
        if (c.Version == 7) {
            EXPECT_EQ(db.MachineName, S("db1"));
        }
        // Leaves the list statement alone in the log, so the count shows which family of catalog
        // tables the version selects: sysobjects below 9, sys.tables from 9 on.
        scope.Fixtures().ClearLog();
        db.Tables().RefreshList();
        EXPECT_EQ(Count(scope, c.Tables), 1);
    }
}

TEST(MSSQLDatabase, ListsFindTablesAndViewsByOwnerAndCase)
{
    TMSFixtureScope scope({S("catalog2005.json")});
    TMSDatabase db;
    Connect(db);
    db.Tables().RefreshList();
    db.Views().RefreshList();
    ASSERT_EQ(db.Tables().Count(), 4);
    ASSERT_EQ(db.Views().Count(), 2);
    EXPECT_EQ(db.Tables().GetItem(0)->Comment, S("Our customers"));

    TMSTable *dtp = db.Tables().FindTable(S("dtproperties"));
    ASSERT_NE(dtp, nullptr);
    EXPECT_TRUE(dtp->GetItemFlag());   // type U, yet a system table
    EXPECT_FALSE(db.Tables().FindTable(S("Customers"))->GetItemFlag());

    // There is an Orders of dbo and one of sales. An empty owner gives the dbo one, a wrong owner
    // gives nothing instead of falling back, and the name must match in case.
    const struct { const char *Name; const char *Owner; const char *Found; } finds[] = {
        {"Orders", "", "dbo"}, {"Orders", "sales", "sales"}, {"orders", "", nullptr},
        {"Orders", "hr", nullptr},
    };
    for (const auto &f : finds) {
        const TMSTable *t = db.Tables().FindTable(S(f.Name), S(f.Owner));
        EXPECT_EQ(t ? t->OwnerName : S("<none>"), S(f.Found ? f.Found : "<none>")) << f.Name;
    }
    // Both spellings of an owner are understood, sales.Orders and Orders (sales). A bare name
    // gives the dbo table, and an owner without such a table gives null.
    const struct { const char *Text; const char *Owner; } qualified[] = {
        {"sales.Orders", "sales"}, {"Orders", "dbo"}, {"Orders (sales)", "sales"},
        {"Orders (dbo)", "dbo"}, {"Orders (hr)", nullptr}, {"Nothing", nullptr},
    };
    for (const auto &q : qualified) {
        const TMSTable *t = db.Tables().FindByQualifiedName(S(q.Text));
        EXPECT_EQ(t ? t->OwnerName : S("<none>"), S(q.Owner ? q.Owner : "<none>")) << q.Text;
    }
    EXPECT_NE(db.Views().FindView(S("Report"), S("sales")), nullptr);
    EXPECT_EQ(db.Views().FindView(S("report")), nullptr);

    // A list refresh keeps the item objects.
    TMSTable *held = db.Tables().FindTable(S("Orders"), S("sales"));
    // Compares addresses: code that holds a pointer to a table can go on using it after the list
    // was read again.
    db.Tables().RefreshList();
    EXPECT_EQ(db.Tables().FindTable(S("Orders"), S("sales")), held);
}

TEST(MSSQLDatabase, BulkLoadOfTablesReadsColumnsIndexesAndKeysInSevenQueries)
{
    TMSFixtureScope scope({S("catalog2005.json")});
    TMSDatabase db;
    Connect(db);
    // Drops the statements of the connect, so that the seven counted below belong to the bulk
    // load. Four tables are loaded, so the number does not grow with the tables.
    scope.Fixtures().ClearLog();
    db.Tables().Refresh();
    // Tables, columns, indexes, index columns, checks, triggers, foreign keys.
    EXPECT_EQ(scope.Fixtures().Log().size(), 7) << scope.Fixtures().Log().join('\n').toStdString();

    TMSTable *customers = db.Tables().FindTable(S("Customers"));
    TMSTable *orders = db.Tables().FindTable(S("Orders"));
    ASSERT_TRUE(customers && orders);
    const TMSFields &cf = customers->Fields();
    ASSERT_EQ(cf.Count(), 3);
    EXPECT_EQ(cf.GetItem(1)->Size, 20);   // nvarchar(20): 40 bytes
    EXPECT_EQ(cf.GetItem(1)->Comment, S("Customer's name"));
    // A size of -1 stands for max and is declared as such.
    EXPECT_EQ(cf.GetItem(2)->Size, -1);
    EXPECT_EQ(cf.GetItem(2)->GetTypeDeclaration(false), S("nvarchar(max)"));
    EXPECT_TRUE(cf.GetItem(0)->IsPrimaryKey);
    EXPECT_TRUE(cf.GetItem(1)->IsUnique);
    EXPECT_FALSE(cf.GetItem(2)->IsUnique);

    const TMSFields &of = orders->Fields();
    ASSERT_EQ(of.Count(), 5);
    const TMSField *id = of.FindField(S("id"));
    // 3000000000 is above the largest 32-bit signed value, 2147483647, so the seed must be held
    // and scripted as a 64-bit number.
    EXPECT_EQ(id->IdentitySeed, Q_INT64_C(3000000000));
    EXPECT_EQ(id->GetColumnDefinition(true, true, false),
              S("[id] bigint IDENTITY(3000000000, 1) NOT NULL"));
    const TMSField *total = of.FindField(S("total"));
    EXPECT_EQ(total->DefaultValue, S("(0)"));
    // A constraint name made up by the server is left out of the definition, which gives a bare
    // DEFAULT (0). The default of status below has a name of its own and is scripted with
    // CONSTRAINT [DF_Orders_status].
    EXPECT_TRUE(total->IsSystemDefaultName());
    EXPECT_EQ(total->GetColumnDefinition(true, true, false),
              S("[total] decimal(12, 2) DEFAULT (0) NOT NULL"));
    const TMSField *status = of.FindField(S("status"));
    EXPECT_EQ(status->GetColumnDefinition(true, true, false),
              S("[status] varchar(10) COLLATE Latin1_General_CI_AS CONSTRAINT [DF_Orders_status] "
                "DEFAULT 'new' NULL"));
    EXPECT_EQ(status->RuleObject, S("dbo.StatusRule"));
    // A rule cannot be part of a column definition, so it is bound by a statement that runs after
    // the table exists. The stored name dbo.StatusRule is split and bracketed part by part.
    EXPECT_EQ(status->GetPostCreateSQL(),
              S("EXEC sp_bindrule N'[dbo].[StatusRule]', N'[dbo].[Orders].[status]'\r\nGO"));
    EXPECT_TRUE(id->IsPrimaryKey);

    ASSERT_EQ(orders->Indices().Count(), 2);
    const TMSIndex *ix = orders->Indices().FindIndex(S("IX_Orders_customer"));
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->Comment, S("by customer"));
    // Ascending is the default and is not written; DESC is. Included columns are not part of the
    // key and come from a list of their own.
    EXPECT_EQ(ix->GetColumnList(true), S("[customer_id], [created] DESC"));
    EXPECT_EQ(ix->GetIncludedList(true), S("[total]"));
    const TMSIndex *pk = orders->Indices().FindIndex(S("PK__Orders__1234"));
    // As with the default above, a name given by the server is omitted, so the clause starts at
    // PRIMARY KEY.
    EXPECT_TRUE(pk->IsSystemConstraintName());
    EXPECT_EQ(pk->GetConstraintClause(), S("PRIMARY KEY CLUSTERED ([id])"));
    // The other Orders table must get its own index rows. Matching rows to tables by name without
    // the owner would mix the two.
    EXPECT_EQ(db.Tables().FindTable(S("Orders"), S("sales"))->Indices().GetItem(0)->Comment,
              S("sales key"));

    // The primary key is written inside CREATE TABLE, while the plain index follows as a separate
    // statement. The system name of the key must not appear in its clause here either.
    const QString script = orders->GetCreateSQL();
    EXPECT_TRUE(script.startsWith(
        S("CREATE TABLE [dbo].[Orders] (\r\n"
          "  [id] bigint IDENTITY(3000000000, 1) NOT NULL,\r\n"
          "  [customer_id] int NOT NULL,\r\n")))
        << script.toStdString();
    EXPECT_TRUE(script.contains(S("  PRIMARY KEY CLUSTERED ([id])\r\n)\r\nON [PRIMARY]\r\nGO")))
        << script.toStdString();
    EXPECT_TRUE(script.contains(S("CREATE NONCLUSTERED INDEX [IX_Orders_customer] ON "
                                  "[dbo].[Orders]")));
    // Neither the load nor the building of the script may mark the table as changed.
    EXPECT_FALSE(orders->GetModified());
}

TEST(MSSQLDatabase, OneTableReadAloneAndNestedQueriesOnAOneStatementConnection)
{
    TMSFixtureScope scope({S("catalog2005.json")});
    TMSDatabase db;
    Connect(db);
    db.Tables().RefreshList();
    TMSTable *orders = db.Tables().FindTable(S("Orders"));
    ASSERT_NE(orders, nullptr);
    scope.Fixtures().ClearLog();
    // RefreshList has created the items beforehand; this fills one of them with its columns and
    // indexes through queries restricted to that table.
    orders->Refresh();
    EXPECT_EQ(orders->Comment, S("refreshed"));
    EXPECT_EQ(orders->Fields().Count(), 5);
    EXPECT_EQ(orders->Indices().Count(), 2);
    EXPECT_TRUE(orders->Fields().FindField(S("id"))->IsPrimaryKey);
    EXPECT_EQ(Count(scope, "FROM sys.tables o"), 1);
    EXPECT_EQ(Count(scope, "FROM sys.columns c"), 1);

    // The column reads its key flags with a query of its own from inside the row callback of
    // its refresh: the connection runs one statement at a time, so that only works because
    // the catalog result was read whole first.
    TMSField *id = orders->Fields().FindField(S("id"));
    // Cleared by hand, so that a true value afterwards can only come from the query.
    id->IsPrimaryKey = false;
    id->Refresh();
    EXPECT_TRUE(id->IsPrimaryKey);

    // The fixtures hold no answer for this table read alone. The message repeats the unanswered
    // statement, which shows that Refresh sends exactly the text GetRefreshSQL builds for the name
    // and owner.
    TMSTable *gone = db.Tables().FindTable(S("Orders"), S("sales"));
    EXPECT_EQ(testsupport::MessageOf([&] { gone->Refresh(); }),
              S("No fixture answers the statement: ")
                  + db.Tables().GetRefreshSQL(S("Orders"), S("sales")));
}

TEST(MSSQLDatabase, ViewsLoadDefinitionChunksAndColumns)
{
    TMSFixtureScope scope({S("catalog2005.json")});
    TMSDatabase db;
    Connect(db);
    scope.Fixtures().ClearLog();
    db.Views().Refresh();
    // Views, columns, indexes, index columns, triggers and definition pieces.
    EXPECT_EQ(scope.Fixtures().Log().size(), 6) << scope.Fixtures().Log().join('\n').toStdString();
    TMSView *report = db.Views().FindView(S("Report"), S("sales"));
    TMSView *totals = db.Views().FindView(S("OrderTotals"));
    ASSERT_TRUE(report && totals);
    // The definition is stored in pieces, which must be joined in order and without anything added
    // between them.
    EXPECT_EQ(report->Def, S("CREATE VIEW sales.Report AS SELECT region, COUNT(*) AS n "
                             "FROM sales.Orders GROUP BY region"));
    EXPECT_TRUE(totals->Def.startsWith(S("CREATE VIEW dbo.OrderTotals")));
    EXPECT_EQ(report->Fields().Count(), 2);
    EXPECT_EQ(totals->Comment, S("Totals per customer"));
    EXPECT_TRUE(report->GetCreateSQL().endsWith(S("GROUP BY region\r\nGO")));

    // Read alone, the view fetches its third piece itself.
    scope.Fixtures().ClearLog();
    // The query for one view brings the first two pieces, so the rest is fetched by a condition on
    // colid > 2, limited to this name and owner.
    report->Refresh();
    EXPECT_EQ(Count(scope, "WHERE c.colid > 2 AND o.name = N'Report' AND u.name = N'sales'"), 1);
    EXPECT_TRUE(report->Def.endsWith(S("GROUP BY region")));

    // The script takes the stored text and turns its leading CREATE into ALTER. The name stays as
    // the definition spells it, without brackets.
    report->SetDef(report->Def + S(" HAVING COUNT(*) > 1"));
    EXPECT_TRUE(report->GetAlterSQL().startsWith(S("ALTER VIEW sales.Report AS")));
}

TEST(MSSQLDatabase, ViewColumnsFallBackToOneByOneAndReportFailures)
{
    QTemporaryDir dir;
    // The first answer makes the column query for all views time out, which leads to one query per
    // view. The second makes that query fail for OrderTotals alone, while Report is answered by
    // the catalog file.
    const QString failing = WriteFixture(dir, "timeout.json", R"js({"answers": [
        {"match": ["FROM sys.columns c", "WHERE tb.type = 'V'"],
         "error": {"state": "HYT00", "message": "Query timeout expired"}},
        {"match": ["FROM sys.columns c", "WHERE tb.name = N'OrderTotals'"],
         "error": {"state": "42000", "message": "permission denied"}}]})js");
    TMSFixtureScope scope({failing, S("catalog2005.json")});
    TMSDatabase db;
    QString shown;
    // A failure on a single view is reported through this callback and does not end the load; the
    // other view still gets its columns.
    db.OnShowError = [&](const QString &text) { shown = text; };
    Connect(db);
    db.Views().Refresh();
    EXPECT_EQ(db.Views().FindView(S("Report"), S("sales"))->Fields().Count(), 2);
    EXPECT_EQ(db.Views().FindView(S("OrderTotals"))->Fields().Count(), 0);
    // The message names the view with its owner, since the statement for it ran inside a load of
    // many views.
    EXPECT_EQ(shown, S("View 'dbo.OrderTotals'. permission denied.\r\n"));
    // Reading one by one lasts for the load that needed it. With the flag cleared, the next load
    // starts with the bulk query again.
    EXPECT_FALSE(db.Views().OneByOne);
}

TEST(MSSQLDatabase, LostConnectionIsOpenedAgainOnce)
{
    QTemporaryDir dir;
    // Failing once, the repeated statement falls through to the catalog answer and the list is
    // loaded. Failing twice, the repeat fails as well and the error reaches the caller.
    const struct { const char *Name; int Times; bool Works; } cases[] = {
        {"once.json", 1, true}, {"twice.json", 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray json = QByteArray(R"js({"answers": [{"match": ["FROM sys.tables o"],
            "error": {"state": "08S01", "message": "Communication link failure"},
            "times": )js") + QByteArray::number(c.Times) + "}]}";
        TMSFixtureScope scope({WriteFixture(dir, c.Name, json.constData()),
                               S("catalog2005.json")});
        TMSDatabase db;
        Connect(db);
        // Removes the OPEN entry of the first connect, so that the one counted below is the
        // reopening.
        scope.Fixtures().ClearLog();
        const QString error = testsupport::MessageOf([&] { db.Tables().RefreshList(); });
        // Holds for both cases: after the second failure the connection is not opened another
        // time.
        EXPECT_EQ(Count(scope, "OPEN db1/shop"), 1);
        if (c.Works) {
            EXPECT_EQ(error, S("<no exception>"));
            EXPECT_EQ(db.Tables().Count(), 4);
        } else {
            // The message of the first failure and that of the repeat are joined with a line
            // break, which is why the text appears twice.
            EXPECT_EQ(error, S("Communication link failure\r\nCommunication link failure"));
        }
    }
}

TEST(MSSQLDatabase, SystemTablesOf2000)
{
    TMSFixtureScope scope({S("catalog2000.json")});
    TMSDatabase db;
    Connect(db);
    EXPECT_EQ(db.GetServerVersion(), 8);
    EXPECT_EQ(db.GetOwnerKindWord(), S("user"));
    // Weighted from 32 down to 1, the six columns make 43. Nothing is added for page verify,
    // snapshot or broker as on the newer catalog.
    EXPECT_EQ(db.OptionBits, 32 + 8 + 2 + 1);   // 1 0 1 0 1 1
    db.Tables().Refresh();
    ASSERT_EQ(db.Tables().Count(), 2);
    EXPECT_TRUE(db.Tables().FindTable(S("sysfiles1"))->GetItemFlag());
    TMSTable *items = db.Tables().FindTable(S("Items"));
    ASSERT_EQ(items->Fields().Count(), 3);
    const TMSField *calc = items->Fields().FindField(S("calc"));
    // The formula is put together from pieces of the catalog. Position 3999 is the last character
    // of the first piece and 4000 the first of the second, so "ab" shows that nothing is lost or
    // doubled at the seam.
    EXPECT_EQ(calc->Formula.size(), 9000);
    EXPECT_TRUE(calc->Formula.startsWith(S("(aaa")));
    EXPECT_EQ(calc->Formula.mid(3999, 2), S("ab"));
    EXPECT_TRUE(calc->Formula.endsWith(S("cc)")));
    EXPECT_EQ(calc->GetColumnDefinition(true, true, false).left(13), S("[calc] AS (aa"));
    const TMSField *id = items->Fields().FindField(S("id"));
    EXPECT_TRUE(id->IsIdentity);
    EXPECT_EQ(id->GetColumnDefinition(true, true, false),
              S("[id] int IDENTITY(5, 2) NOT FOR REPLICATION NOT NULL"));
    const TMSField *label = items->Fields().FindField(S("label"));
    // A bound default object is something other than a default constraint, so the constraint name
    // stays empty.
    EXPECT_EQ(label->DefaultObject, S("dbo.DefaultLabel"));
    EXPECT_EQ(label->DefaultConstrName, S(""));
    EXPECT_EQ(label->Comment, S("Label text"));
    // The default and the rule are unbound first, because the server refuses to drop a column that
    // still has one bound.
    EXPECT_EQ(label->GetDropSQL(S("label")),
              S("EXEC sp_unbindefault N'[dbo].[Items].[label]'\r\nGO\r\n\r\n"
                "EXEC sp_unbindrule N'[dbo].[Items].[label]'\r\nGO\r\n\r\n"
                "ALTER TABLE [dbo].[Items]\r\nDROP COLUMN [label]\r\nGO"));

    // Statistics are kept in the same list as the indexes, but the Statistics flag changes their
    // scripts: CREATE STATISTICS in place of CREATE INDEX, and a DROP that names owner, table and
    // statistics.
    const TMSIndex *stats = items->Indices().FindIndex(S("ST_Items_label"));
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(stats->Statistics);
    EXPECT_EQ(stats->GetCreateSQL(),
              S("CREATE STATISTICS [ST_Items_label] ON [dbo].[Items]\r\n  ([label]) "
                "NORECOMPUTE\r\nGO"));
    EXPECT_EQ(stats->GetDropSQL(S("ST_Items_label")),
              S("DROP STATISTICS [dbo].[Items].[ST_Items_label]\r\nGO"));
    const TMSIndex *pk = items->Indices().FindIndex(S("PK_Items"));
    EXPECT_EQ(pk->GetColumnList(true), S("[id] DESC"));
    EXPECT_EQ(pk->Comment, S("the key"));
    EXPECT_EQ(pk->FillFactor, 90);
    EXPECT_TRUE(id->IsPrimaryKey);

    db.Views().Refresh();
    const TMSView *secret = db.Views().FindView(S("Secret"));
    const TMSView *checked = db.Views().FindView(S("Checked"));
    // The text of an encrypted view cannot be read, so the same marker comment is used as for
    // triggers.
    EXPECT_EQ(secret->Def, S("/* encrypted */"));
    EXPECT_EQ(secret->CatalogFlags, 1);
    EXPECT_EQ(checked->CatalogFlags, 6);
    EXPECT_FALSE(checked->WithCheckOption);   // the stored text has no GO line
    EXPECT_EQ(checked->Fields().Count(), 1);
}

TEST(MSSQLDatabase, CatalogQueryTextsOfEachVersion)
{
    QTemporaryDir dir;
    const struct { int Version; const char *Text; const char *Base; } versions[] = {
        {8, "8.00.2039", "catalog2000.json"},
        {9, "9.00.5000.00", "catalog2005.json"},
        {16, "16.0.1000.6", "catalog2005.json"},
    };
    for (const auto &v : versions) {
        SCOPED_TRACE(v.Version);
        // The same file name is written again on each pass; opening it for writing empties it, so
        // the version of the previous pass does not remain.
        const QString fixture = WriteFixture(dir, "version.json", VersionAnswer(v.Text));
        TMSFixtureScope scope({fixture, S(v.Base)});
        TMSDatabase db;
        Connect(db);
        ASSERT_EQ(db.GetServerVersion(), v.Version);
        // A name with a quote and a letter outside ASCII, in an owner with one too.
        TMSTable *t = db.Tables().InsertItem(0);
        // Items made by hand need no catalog rows, as the queries are only built here and not
        // sent. The quote has to be doubled in the literals and the other letters have to survive
        // unchanged.
        t->Name = S("O'Brien Ünits");
        t->OwnerName = S("sälj");
        TMSView *view = db.Views().InsertItem(0);
        view->Name = S("V'ü");
        view->OwnerName = S("dbo");
        QString text;
        // Puts a label line ahead of each statement and a blank line after it, so a mismatch in
        // the long text can be traced to one query.
        auto add = [&text](const char *label, const QString &sql) {
            text += QStringLiteral("-- ") + QLatin1String(label) + u'\n' + sql
                    + QStringLiteral("\n\n");
        };
        add("tables, all", db.Tables().GetRefreshSQL(QString(), QString()));
        add("tables, one", db.Tables().GetRefreshSQL(t->Name, t->OwnerName));
        add("columns, one table", t->Fields().GetRefreshSQL(QString(), QString()));
        add("columns, one column", t->Fields().GetRefreshSQL(S("c'ö"), QString()));
        // A column number of -1 asks for all columns, while 3 limits the query to that one.
        add("key status, all columns", t->Fields().GetKeyStatusSQL(-1));
        add("key status, one column", t->Fields().GetKeyStatusSQL(3));
        add("indexes, one table", t->Indices().GetRefreshSQL(QString(), QString()));
        add("indexes, one index", t->Indices().GetRefreshSQL(S("IX'ä"), QString()));
        add("index columns, one index", t->Indices().GetIndexColumnsSQL(S("IX'ä"), false));
        add("index columns, one table", t->Indices().GetIndexColumnsSQL(QString(), false));
        add("index columns, all tables", t->Indices().GetIndexColumnsSQL(QString(), true));
        // The arguments are the same as for one table above; this flag on the parent list is what
        // widens the query to all tables. It has to be cleared before the next texts are built.
        db.Tables().Refreshing = true;
        add("columns, all tables", t->Fields().GetRefreshSQL(QString(), QString()));
        add("indexes, all tables", t->Indices().GetRefreshSQL(QString(), QString()));
        db.Tables().Refreshing = false;
        add("views, all", db.Views().GetRefreshSQL(QString(), QString()));
        add("views, one", db.Views().GetRefreshSQL(view->Name, view->OwnerName));
        add("view text pieces, one", db.Views().GetDefinitionChunksSQL(view->Name, S("dbo")));
        add("view columns, one view", view->Fields().GetRefreshSQL(QString(), QString()));
        db.Views().Refreshing = true;
        add("view text pieces, all", db.Views().GetDefinitionChunksSQL(QString(), QString()));
        add("view columns, all views", view->Fields().GetRefreshSQL(QString(), QString()));
        // Set while Refreshing is still on, so the column query is narrowed to one view in the
        // middle of a load of all. This is the fallback form used after a failed bulk query.
        db.Views().OneByOne = true;
        add("view columns, one by one", view->Fields().GetRefreshSQL(QString(), QString()));
        db.Views().OneByOne = false;
        db.Views().Refreshing = false;
        add("trigger list", db.TriggerList().GetListSQL());
        add("index list", db.IndexList().GetListSQL());
        QString x1, x2;
        // Fills two conditions for this table, which DependencySQL then works into its query along
        // with the name and owner.
        t->DependencyConditions(x1, x2);
        add("dependencies of a table", DependencySQL(v.Version, t->Name, t->OwnerName, x1, x2));

        const QString expectedPath =
            testsupport::SourceDir()
            + QStringLiteral("/tests/metadata/mssql/expected/queries-%1.sql").arg(v.Version);
        // With the variable set to 1 the expected file is replaced by the present text, so the
        // comparison below then reads back what was just written. A changed query shows up in the
        // difference of the files, not as a failed test.
        if (qEnvironmentVariable("TW_WRITE_EXPECTED") == u"1") {
            QFile out(expectedPath);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text.toUtf8());
        }
        EXPECT_EQ(text, QString::fromUtf8(testsupport::FileContents(expectedPath)));
    }
}

// The process-wide SQL monitor hears every statement the loader sends, catalog queries and
// plain statements alike, once when it starts and once when it ends with its outcome.
TEST(MSSQLDatabase, SqlMonitorHearsEveryStatementWithItsOutcome)
{
    QTemporaryDir dir;
    // The three rows that answer the UPDATE stand for three affected rows, which the outcomes
    // below expect.
    const QString answers = WriteFixture(dir, "monitor.json", R"js({"answers": [
        {"match": ["UPDATE stock"], "columns": ["n:int"], "rows": [[1], [2], [3]]},
        {"match": ["DELETE FROM locked"],
         "error": {"state": "42000", "message": "permission denied"}}]})js");
    TMSFixtureScope scope({answers, S("catalog2005.json")});
    // The texts are stored as values because the callback receives references. The connection is
    // kept as a pointer, as its identity is what gets compared.
    struct Event { const TMSConnection *Connection; QString Sql, Message; bool Starting;
                   qint64 Rows; };
    std::vector<Event> heard;
    SetMSSQLMonitor([&](const TMSConnection &c, const QString &sql, const QString &message,
                        bool starting, qint64 rows) {
        heard.push_back({&c, sql, message, starting, rows});
    });
    // The monitor outlives the test unless it is removed, and its lambda refers to the local list.
    // The destructor removes it also when an ASSERT leaves the test early, and runs before the
    // list is destroyed.
    struct Reset { ~Reset() { SetMSSQLMonitor(nullptr); } } reset;

    TMSDatabase db;
    Connect(db);
    db.Tables().RefreshList();
    db.ExecSQL(S("UPDATE stock SET n = n + 1"));
    EXPECT_EQ(testsupport::MessageOf([&] { db.ExecSQL(S("DELETE FROM locked")); }),
              S("permission denied"));

    // Two events per statement sent, in the order sent, all from the database's connection.
    // The log also notes connects and transactions, which are no statements.
    QStringList sent;
    // Keeps the statements in log order and drops the other entries, since the position in this
    // list is what ties a statement to its events.
    for (const QString &s : scope.Fixtures().Log())
        if (!s.startsWith(S("OPEN ")) && s != S("CLOSE") && s != S("BEGIN TRANSACTION")
            && s != S("COMMIT") && s != S("ROLLBACK"))
            sent << s;
    // An ASSERT because the loop indexes by this size: statement i has its start at 2 * i and its
    // end at 2 * i + 1. With three statements that makes the events 0 to 5.
    ASSERT_EQ(heard.size(), size_t(2 * sent.size()));
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const Event &start = heard[size_t(2 * i)], &end = heard[size_t(2 * i + 1)];
        SCOPED_TRACE(sent[i].left(60).toStdString());
        EXPECT_EQ(start.Connection, &db.Connection());
        EXPECT_EQ(end.Connection, &db.Connection());
        EXPECT_TRUE(start.Starting);
        EXPECT_EQ(start.Sql, sent[i]);
        EXPECT_EQ(start.Message, S(""));
        EXPECT_EQ(start.Rows, 0);
        EXPECT_FALSE(end.Starting);
        EXPECT_EQ(end.Sql, S(""));
    }
    // The end event carries no statement text, so outcomes are found by position. A row count of
    // -1 means not known, for a query as well as for a failed statement.
    const struct { const char *Sql; const char *Message; qint64 Rows; } outcomes[] = {
        {"FROM sys.tables o", "", -1},                      // a query: rows not known
        {"UPDATE stock SET n = n + 1", "", 3},
        {"DELETE FROM locked", "permission denied", -1},
    };
    for (const auto &o : outcomes) {
        SCOPED_TRACE(o.Sql);
        // If no statement contains the text, value(0) gives an empty string, which the list does
        // not hold; the index is then -1 and the ASSERT stops before it is used.
        const qsizetype at = sent.indexOf(scope.Fixtures().Sent(S(o.Sql)).value(0));
        ASSERT_GE(at, 0);
        EXPECT_EQ(heard[size_t(2 * at + 1)].Message, S(o.Message));
        EXPECT_EQ(heard[size_t(2 * at + 1)].Rows, o.Rows);
    }

    // A failure that carries no error object still says it failed.
    heard.clear();
    // Called directly, with no error object and the failure flag set. There is no start event, so
    // a single event is expected, and its message falls back to a fixed text.
    NotifyExecuteComplete(db.Connection(), 0, nullptr, true);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].Message, S("Unknown error."));

    // Without a monitor nothing is called and statements run as before.
    SetMSSQLMonitor(nullptr);
    // Removes the event of the direct call, so that the list stays empty unless a statement still
    // reaches the old monitor.
    heard.clear();
    db.ExecSQL(S("UPDATE stock SET n = 0"));
    db.Tables().RefreshList();
    EXPECT_TRUE(heard.empty());
}
