// The permission scripts of tables, views, procedures and functions, answered by fixture files
// in the catalog's shape: sysprotects rows (column bitmaps over column ids with a gap, whole
// object bits, duplicates, protect types without a statement) turned into grouped GRANT and
// DENY statements.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLFields.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLObjectGrants.h"
#include "metadata/mssql/MSSQLProcedures.h"
#include "metadata/mssql/MSSQLTables.h"
#include "metadata/mssql/MSSQLUDFs.h"
#include "metadata/mssql/MSSQLViews.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

/// The script asked through the interface alone, as a caller holding any object would.
QString GrantsOf(TMetaNamedItem *item)
{
    auto *grants = dynamic_cast<IMSObjectGrants *>(item);
    EXPECT_NE(grants, nullptr);
    return grants ? grants->GetGrantsSQL() : QString();
}

} // namespace

TEST(MSSQLObjectGrants, TablePermissionsNameColumnsByTheirIds)
{
    TMSFixtureScope scope({S("objectgrants2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    TMSTable *table = db.Tables().Add();
    table->Name = S("Ordrè]'s");
    table->SetOwnerName(S("sä]'les"));
    table->ObjectId = 501;
    table->ModifyList.Clear();
    scope.Fixtures().ClearLog();

    const QString on = S("\r\nON [sä]]'les].[Ordrè]]'s]");
    // Denials first; one statement per grantee and kind for the whole table, one per
    // permission for columns. Column 3 was dropped: bit 4 is the column of id 4.
    const QString expected =
        S("DENY DELETE") + on + S("\r\nTO [u1]\r\nGO\r\n\r\n")
        + S("GRANT SELECT, INSERT") + on + S("\r\nTO [u1]\r\nGO\r\n\r\n")
        + S("GRANT SELECT") + on + S("\r\nTO [Jö]]'s] WITH GRANT OPTION\r\nGO\r\n\r\n")
        + S("GRANT REFERENCES") + on + S(" ([qté])\r\nTO [Jö]]'s]\r\nGO\r\n\r\n")
        + S("GRANT UPDATE") + on + S(" ([id], [nöte]]'x])\r\nTO [u1]\r\nGO");
    EXPECT_EQ(GrantsOf(table), expected);
    EXPECT_EQ(testsupport::UnclosedQuotedTokens(expected), QStringList());
    // The permissions, then the columns the table had not read yet.
    ASSERT_FALSE(scope.Fixtures().Log().isEmpty());
    EXPECT_TRUE(scope.Fixtures().Log().first().contains(S("FROM sysprotects p")));
    EXPECT_EQ(scope.Fixtures().Sent(S("FROM sys.columns c")).size(), 1);
    EXPECT_EQ(table->Fields().Count(), 3);

    scope.Fixtures().ClearLog();
    EXPECT_EQ(GrantsOf(table), expected);
    EXPECT_EQ(scope.Fixtures().Log().size(), 1);
}

TEST(MSSQLObjectGrants, RoutinesViewsAndObjectsWithoutPermissions)
{
    TMSFixtureScope scope(
        {S("objectgrants2005.json"), S("routines2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Procedures().Refresh();
    db.UDFs().Refresh();
    db.Views().Refresh();

    // Every member of a numbered group carries the group's permissions, on the group's name.
    // A procedure has no columns to name: such a permission is told in a comment, never
    // widened to the whole object. A bitmap is read only up to the highest column id.
    const QString procedure =
        S("GRANT EXECUTE\r\nON [dbo].[GetOrders]\r\nTO [app]\r\nGO\r\n\r\n"
          "-- GRANT SELECT on column id 1, 8: no column of that id");
    for (const char *name : {"GetOrders", "GetOrders;2"}) {
        SCOPED_TRACE(name);
        auto *p = db.Procedures().FindItem(S(name), S("dbo"), false);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(GrantsOf(p), procedure);
    }

    auto *view = db.Views().FindItem(S("OrderTotals"), S("dbo"), false);
    auto *function = db.UDFs().FindItem(S("fnAdd"), S("dbo"), false);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(function, nullptr);
    EXPECT_TRUE(GrantsOf(view).isEmpty());
    EXPECT_TRUE(GrantsOf(function).isEmpty());

    // A table not on the server yet has nothing recorded; nothing is asked.
    TMSTable *fresh = db.Tables().Add();
    fresh->Name = S("New");
    scope.Fixtures().ClearLog();
    EXPECT_TRUE(GrantsOf(fresh).isEmpty());
    EXPECT_TRUE(scope.Fixtures().Sent(S("sysprotects")).isEmpty());
}
