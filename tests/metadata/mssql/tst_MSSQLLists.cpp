// The flat lists of every trigger and every index of a database, and the dependencies of an
// object, answered by fixture files: entries, system flags, comments taken from key
// constraints, lookups by "table.name", the way from an entry to the full object, and the two
// directions of a dependency answer.

#include "metadata/mssql/MSSQLIndexes.h"
#include "metadata/mssql/MSSQLLists.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLTables.h"
#include "metadata/mssql/MSSQLTriggers.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

TEST(MSSQLLists, TriggersAndIndexesOfEveryTableAndView)
{
    TMSFixtureScope scope({S("lists2005.json"), S("constraints2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    TMSTriggerList &triggers = db.TriggerList();
    triggers.Refresh();
    ASSERT_EQ(triggers.Count(), 3);
    EXPECT_EQ(triggers.GetItem(1)->TableName, S("Report"));   // a view's trigger
    EXPECT_EQ(triggers.GetItem(1)->OwnerName, S("sales"));
    EXPECT_EQ(triggers.GetItem(0)->Comment, S("Writes the audit"));
    EXPECT_FALSE(triggers.GetItem(0)->GetSystem());
    EXPECT_TRUE(triggers.GetItem(2)->GetSystem());   // of dtproperties

    TMSIndexList &indexes = db.IndexList();
    const struct { const char *Name; const char *Owner; const char *Found; } finds[] = {
        {"Orders.IX_Orders_customer", "dbo", "IX_Orders_customer Orders dbo"},
        {"PK_Orders", "", "PK_Orders Orders sales"},
        {"Orders.PK_Orders", "dbo", nullptr},
        {"Customers.PK_Orders", "", nullptr},
        {"pk_customers", "", nullptr},
    };
    for (const auto &f : finds) {
        // The first lookup loads the list.
        const auto *item =
            static_cast<const TMSListItem *>(indexes.FindItem(S(f.Name), S(f.Owner), false));
        EXPECT_EQ(item ? item->Name + u' ' + item->TableName + u' ' + item->OwnerName
                       : S("<none>"),
                  S(f.Found ? f.Found : "<none>"))
            << f.Name;
    }
    ASSERT_EQ(indexes.Count(), 5);
    EXPECT_EQ(indexes.GetItem(1)->Comment, S("customer key"));   // the constraint's comment
    EXPECT_EQ(indexes.GetItem(0)->Comment, S("by customer"));
    EXPECT_TRUE(indexes.GetItem(4)->GetSystem());
    EXPECT_EQ(scope.Fixtures().Sent(S("ORDER BY i.name, t.name, u.name")).size(), 1);

    // From an entry to the full object: the table's collection is read on the way.
    const auto *index = dynamic_cast<const TMSIndex *>(indexes.GetItem(0)->GetObject());
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->GetColumnList(true), S("[customer_id], [created] DESC"));
    const auto *trigger = dynamic_cast<const TMSTrigger *>(triggers.GetItem(0)->GetObject());
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->SQL, S("  INSERT INTO dbo.Audit SELECT id FROM inserted"));
    // Its table holds no such trigger any more: read once, still nothing.
    EXPECT_EQ(triggers.GetItem(2)->GetObject(), nullptr);
}

TEST(MSSQLDependencies, BothDirectionsFromOneQuery)
{
    TMSFixtureScope scope({S("deps2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Tables().RefreshList();
    TMSTable *audit = db.Tables().InsertItem(0);
    audit->Name = S("Audit");
    audit->OwnerName = S("dbo");
    const auto text = [](const TMSDependencyList &list) {
        QStringList lines;
        for (const TMSDependencyInfo &d : list)
            lines << QStringLiteral("%1.%2 %3 parent=%4 own=%5 usage=%6")
                         .arg(d.OwnerName, d.ObjectName, d.ObjectType, d.ParentName,
                              d.OwnColumnName)
                         .arg(d.Usage);
        return lines;
    };
    TMSDependencyList dependents, references;
    db.Tables().FindTable(S("Orders"))->GetDependencies(dependents, references);
    // The view reads a column; a database DDL trigger has no owner; the table's trigger
    // updating another table counts as the table's own reference.
    EXPECT_EQ(text(dependents), (QStringList{S("dbo.OrderTotals V parent= own=total usage=4"),
                                             S(".ddlAudit TD parent= own= usage=5")}));
    EXPECT_EQ(text(references), (QStringList{S("dbo.Audit U parent= own= usage=2")}));

    audit->GetDependencies(dependents, references);
    EXPECT_EQ(text(dependents),
              (QStringList{S("dbo.trOrdersAudit TR parent=Orders own= usage=2")}));
    EXPECT_TRUE(references.isEmpty());

    // A failing query leaves both lists empty and passes its error on.
    EXPECT_EQ(testsupport::MessageOf([&] {
                  db.Tables().FindTable(S("Customers"))->GetDependencies(dependents, references);
              }),
              S("Query timeout expired"));
    EXPECT_TRUE(dependents.isEmpty());
    EXPECT_TRUE(references.isEmpty());
}
