// Checks, foreign keys and triggers of SQL Server tables, answered by fixture files in the
// catalog's shape: the bulk load of every table within eight queries, what the rows become,
// the CREATE TABLE script that carries them, and the change scripts of each kind.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLConstraints.h"
#include "metadata/mssql/MSSQLFields.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLTables.h"
#include "metadata/mssql/MSSQLTriggers.h"
#include "metadata/mssql/MSSQLViews.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

// Writes each key column as name#id, so one comparison covers the names, the ids and the key
// order.
QStringList Names(const TMSKeyColumns &columns)
{
    QStringList names;
    for (const TMSKeyColumn &c : columns)
        names << c.Name + u'#' + QString::number(c.ColumnId);
    return names;
}

} // namespace

TEST(MSSQLConstraints, BulkLoadOf2005ReadsChecksKeysAndTriggersInSevenQueries)
{
    TMSFixtureScope scope({S("constraints2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    // Drops the queries sent while connecting, so the count is that of the table refresh alone.
    scope.Fixtures().ClearLog();
    db.Tables().Refresh();
    // Tables, columns, indexes, index columns, checks, triggers, foreign keys: the catalog
    // views hold whole trigger texts, so no piece query follows.
    EXPECT_EQ(scope.Fixtures().Log().size(), 7) << scope.Fixtures().Log().join('\n').toStdString();

    TMSTable *orders = db.Tables().FindTable(S("Orders"));
    ASSERT_NE(orders, nullptr);
    ASSERT_EQ(orders->Checks().Count(), 2);
    // Orders has two checks: the one at index 0 was named by the server, the one at index 1 is
    // CK_Orders_total. The change scripts further down rely on these positions too.
    const TMSCheck *named = orders->Checks().GetItem(1);
    // Held without the parentheses that enclose the whole condition; the scripts put them back, so
    // [total]>(0) is written as ([total]>(0)).
    EXPECT_EQ(named->Condition, S("[total]>=(0)"));
    EXPECT_TRUE(named->Disabled);
    EXPECT_TRUE(named->NotForRepl);
    EXPECT_EQ(named->Comment, S("No negative totals"));
    EXPECT_FALSE(named->IsSystemNamed());
    EXPECT_TRUE(orders->Checks().GetItem(0)->IsSystemNamed());

    ASSERT_EQ(orders->ForeignKeys().Count(), 2);
    const TMSForeignKey *single = orders->ForeignKeys().GetItem(0);
    EXPECT_EQ(Names(single->TableFields), (QStringList{S("customer_id#2")}));
    EXPECT_EQ(Names(single->ForeignTableFields), (QStringList{S("id#1")}));
    const TMSForeignKey *pair = orders->ForeignKeys().GetItem(1);
    // Key order, not column order, on both sides; the referenced table sorts after this one.
    EXPECT_EQ(Names(pair->TableFields), (QStringList{S("id#1"), S("customer_id#2")}));
    // Columns pair up by position: id refers to region, and customer_id refers to id. Sorting this
    // side by column id would give id, region and match the wrong columns.
    EXPECT_EQ(Names(pair->ForeignTableFields), (QStringList{S("region#2"), S("id#1")}));
    EXPECT_EQ(pair->DeleteAction, msfkaSetNull);
    EXPECT_EQ(pair->UpdateAction, msfkaCascade);
    // The owner is part of the reference: a table name alone would not tell a table of sales from
    // one of dbo.
    EXPECT_EQ(pair->ForeignTableOwner, S("sales"));

    ASSERT_EQ(orders->Triggers().Count(), 2);
    const TMSTrigger *audit = orders->Triggers().FindTrigger(S("trOrdersAudit"));
    ASSERT_NE(audit, nullptr);
    // The text before CREATE is kept with its line break, because an ALTER script writes it back
    // in front of the statement.
    EXPECT_EQ(audit->Prefix, S("/* audit */\r\n"));
    EXPECT_EQ(audit->SQL, S("  INSERT INTO dbo.Audit SELECT id FROM inserted"));
    // Events is a set of bits, so a trigger for two events must carry both at once.
    EXPECT_EQ(audit->Events, unsigned(msteInsert | msteDelete));   // is_first 0 counts
    EXPECT_EQ(audit->ExecAs, msecOwner);
    EXPECT_TRUE(audit->Disabled);
    const TMSTrigger *clr = orders->Triggers().FindTrigger(S("trOrdersClr"));
    EXPECT_TRUE(clr->IsCLR);
    // A CLR trigger has no body; its SQL holds the external name instead, as three bracketed
    // parts.
    EXPECT_EQ(clr->SQL, S("[AuditLib].[Audit.Triggers].[OnUpdate]"));
    EXPECT_EQ(clr->ExecAs, msecUser);
    EXPECT_EQ(clr->ExecAsUser, S("auditor"));
    EXPECT_EQ(clr->TrigType, msttInsteadOf);
    // Loading the table with its checks, keys and triggers must not count as an edit, or an
    // untouched table would produce a change script.
    EXPECT_FALSE(orders->GetModified());

    const QString expectedPath =
        testsupport::SourceDir()
        + QStringLiteral("/tests/metadata/mssql/expected/orders-2005.sql");
    const QString script = orders->GetCreateSQL();
    // Setting the variable to 1 rewrites the expected file from the current script, so the
    // comparison below then matches its own output. Such a run checks nothing; the rewritten file
    // has to be read through before it is kept.
    if (qEnvironmentVariable("TW_WRITE_EXPECTED") == u"1") {
        QFile out(expectedPath);
        // Opened without text mode, so the CR LF pairs of the script are stored unchanged. The
        // file object ends with the block, which flushes and closes it before the file is read
        // below.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(script.toUtf8());
    }
    EXPECT_EQ(script, QString::fromUtf8(testsupport::FileContents(expectedPath)));
}

TEST(MSSQLConstraints, BulkLoadOf2000JoinsTriggerTextPiecesInEightQueries)
{
    TMSFixtureScope scope({S("constraints2000.json"), S("catalog2000.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    scope.Fixtures().ClearLog();
    db.Tables().Refresh();
    // One query more than for 2005: the trigger texts are stored here in pieces and have to be
    // fetched and joined.
    EXPECT_EQ(scope.Fixtures().Log().size(), 8) << scope.Fixtures().Log().join('\n').toStdString();
    TMSTable *items = db.Tables().FindTable(S("Items"));
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->Triggers().Count(), 1);
    const TMSTrigger *t = items->Triggers().GetItem(0);
    // The blanks that end the stored pieces belong to the text.
    EXPECT_EQ(t->SQL, S("  UPDATE dbo.Items SET label = UPPER(label) FROM dbo.Items i JOIN "
                        "inserted n ON n.id = i.id"));
    // No EXECUTE AS clause is written for this server, unlike the 2005 scripts. NOT FOR
    // REPLICATION stands between the event list and AS.
    EXPECT_EQ(t->GetCreateSQL(),
              S("CREATE TRIGGER [dbo].[trItems] ON [dbo].[Items]\r\nFOR UPDATE\r\n"
                "NOT FOR REPLICATION\r\nAS\r\n  UPDATE dbo.Items SET label = UPPER(label) FROM "
                "dbo.Items i JOIN inserted n ON n.id = i.id\r\nGO"));
    // A server-named check keeps its name in CREATE TABLE when a comment must name it.
    ASSERT_EQ(items->Checks().Count(), 1);
    EXPECT_EQ(items->Checks().GetItem(0)->Condition, S("len([label]) > 0"));
    const QString script = items->GetCreateSQL();
    // The comment statement finds the constraint by name. Without the CONSTRAINT clause the server
    // would choose a new name, and the comment would refer to one that does not exist.
    EXPECT_TRUE(
        script.contains(S("  CONSTRAINT [CK__Items__label__2A4B] CHECK (len([label]) > 0)")))
        << script.toStdString();
    EXPECT_TRUE(script.contains(S("'constraint', N'CK__Items__label__2A4B'")))
        << script.toStdString();
    EXPECT_EQ(items->ForeignKeys().Count(), 0);
}


TEST(MSSQLConstraints, ChangeScriptsOfEachKind)
{
    const QString ordersTable = S("ALTER TABLE [dbo].[Orders]\r\n");
    const struct
    {
        const char *Name;
        // Returns the item it changed, so the loop can compare that item's own script as well as
        // the table's.
        std::function<TMSBaseItem *(TMSTable &)> Change;
        QString Script;
    } cases[] = {
        {"check enabled",
         [](TMSTable &t) {
             // This check is loaded as disabled, so enabling it is a real change. It needs one
             // CHECK CONSTRAINT statement and no drop.
             TMSCheck *c = t.Checks().GetItem(1);
             c->SetDisabled(false);
             return c;
         },
         ordersTable + S("CHECK CONSTRAINT [CK_Orders_total]\r\nGO")},
        {"check condition: dropped and added again, still disabled, with its comment",
         [](TMSTable &t) {
             // A condition cannot be altered in place, so the check is dropped and added. The drop
             // also loses the disabled state and the comment, which is why NOCHECK and the
             // extended property follow, in that order, once the constraint exists again.
             TMSCheck *c = t.Checks().GetItem(1);
             c->SetCondition(S("[total]>(0)"));
             return c;
         },
         ordersTable + S("DROP CONSTRAINT [CK_Orders_total]\r\nGO\r\n\r\n") + ordersTable
             + S("ADD CONSTRAINT [CK_Orders_total] CHECK NOT FOR REPLICATION ([total]>(0))\r\n"
                 "GO\r\n\r\n")
             + ordersTable
             + S("NOCHECK CONSTRAINT [CK_Orders_total]\r\nGO\r\n\r\n"
                 "EXEC sp_addextendedproperty 'MS_Description', N'No negative totals', "
                 "'schema', N'dbo', 'table', N'Orders', 'constraint', N'CK_Orders_total'\r\nGO")},
        {"foreign key columns differing in case only",
         [](TMSTable &t) {
             TMSForeignKey *k = t.ForeignKeys().GetItem(1);
             // The list is copied, edited and handed back whole, so the setter sees old and new
             // side by side. "id" and "ID" count as the same column, and the key stays unmodified.
             TMSKeyColumns columns = k->TableFields;
             columns[0].Name = S("ID");
             k->SetTableFields(columns);
             return k;
         },
         S("")},
        {"foreign key disabled, comment changed",
         [](TMSTable &t) {
             // Neither change needs the key to be dropped. It already has a comment, hence the
             // update procedure and not the add one.
             TMSForeignKey *k = t.ForeignKeys().GetItem(1);
             k->SetDisabled(true);
             k->SetComment(S("to the region's order"));
             return k;
         },
         ordersTable
             + S("NOCHECK CONSTRAINT [FK_Orders_Regions]\r\nGO\r\n\r\n"
                 "EXEC sp_updateextendedproperty 'MS_Description', N'to the region''s order', "
                 "'schema', N'dbo', 'table', N'Orders', 'constraint', "
                 "N'FK_Orders_Regions'\r\nGO")},
        {"trigger enabled",
         [](TMSTable &t) {
             // The trigger at index 0 is trOrdersAudit, which is loaded as disabled. Its text is
             // not sent again just to enable it.
             TMSTrigger *tr = t.Triggers().GetItem(0);
             tr->SetDisabled(false);
             return tr;
         },
         ordersTable + S("ENABLE TRIGGER [trOrdersAudit]\r\nGO")},
        {"trigger body: ALTER with the text before CREATE",
         [](TMSTable &t) {
             TMSTrigger *tr = t.Triggers().GetItem(0);
             // ALTER TRIGGER replaces the whole definition, so the EXECUTE AS clause and both
             // events are written again with the new body. The DISABLE batch after it states the
             // loaded state once more.
             tr->SetSQL(S("  DELETE FROM dbo.Audit"));
             return tr;
         },
         S("/* audit */\r\nALTER TRIGGER [dbo].[trOrdersAudit] ON [dbo].[Orders]\r\n"
           "WITH EXECUTE AS OWNER\r\nFOR INSERT, DELETE\r\nAS\r\n  DELETE FROM dbo.Audit\r\n"
           "GO\r\n\r\n")
             + ordersTable + S("DISABLE TRIGGER [trOrdersAudit]\r\nGO")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case gets its own fixtures and database. A change left over from an earlier case
        // would add its script to the table's and break the second comparison.
        TMSFixtureScope scope({S("constraints2005.json"), S("catalog2005.json")});
        TMSDatabase db;
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
        db.Tables().Refresh();
        TMSTable *orders = db.Tables().FindTable(S("Orders"));
        TMSBaseItem *item = c.Change(*orders);
        // GetAlterSQL() is called only for a modified item; an unmodified one stands for the empty
        // script.
        EXPECT_EQ(item->GetModified() ? item->GetAlterSQL() : QString(), c.Script);
        // The table's change script is its sub-objects' when the table itself is unchanged.
        EXPECT_EQ(orders->GetAlterSQL(), c.Script);
    }
}

TEST(MSSQLConstraints, TableReadAloneLoadsWhatItsForeignKeysReference)
{
    TMSFixtureScope scope({S("constraints2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    // Puts the Orders item in the list so that it can be refreshed by itself, apart from the bulk
    // load of every table.
    db.Tables().RefreshList();
    TMSTable *orders = db.Tables().FindTable(S("Orders"));
    scope.Fixtures().ClearLog();
    orders->Refresh();
    EXPECT_EQ(orders->Checks().Count(), 2);
    EXPECT_EQ(orders->Triggers().FindTrigger(S("trOrdersAudit"))->SQL,
              S("  INSERT INTO dbo.Audit SELECT id FROM inserted"));
    ASSERT_EQ(orders->ForeignKeys().Count(), 2);
    // These columns belong to the referenced table, not to the one being refreshed. Their names
    // can be filled in only after that table's columns are read, which the single refresh has to
    // do itself.
    EXPECT_EQ(Names(orders->ForeignKeys().GetItem(1)->ForeignTableFields),
              (QStringList{S("region#2"), S("id#1")}));
    // Each kind asked for this table alone; the referenced tables' columns read once each.
    for (const char *text : {"AND o.xtype = 'C'", "FROM sys.triggers o", "AND o.type = 'F'",
                             "WHERE tb.name = N'Orders' AND u.name = N'sales'",
                             "WHERE tb.name = N'Customers' AND u.name = N'dbo'"})
        EXPECT_EQ(scope.Fixtures().Sent(S(text)).size(), 1) << text;
    // A read through the table must leave its collections marked as loaded, as if each had been
    // refreshed.
    EXPECT_TRUE(orders->Checks().IsRefreshed());
    EXPECT_TRUE(orders->ForeignKeys().IsRefreshed());
}

TEST(MSSQLConstraints, TriggerTextsSplitAtCreateAndAs)
{
    // The header ends at the first AS that is not in a comment, a literal or brackets and does not
    // belong to EXECUTE AS. In "[AS] ON x WITH EXECUTE\r\n AS CALLER FOR DELETE AS\nSELECT 2" the
    // first is a name, the second belongs to EXECUTE even across the line break, and the third
    // starts the body, SELECT 2. With no such AS the body is empty.
    const struct { const char *Definition; const char *Prefix; const char *Body; } cases[] = {
        {"CREATE TRIGGER t ON x FOR INSERT AS\r\nSELECT 1", "", "SELECT 1"},
        {"\r\n  \r\nSET NOCOUNT ON\r\nCREATE TRIGGER t ON x FOR INSERT AS\r\n\r\n"
         "  SELECT 1\r\n  \r\n",
         "SET NOCOUNT ON\r\n", "  SELECT 1"},
        {"create trigger t on x with execute as 'AS' for insert as select 'AS'",
         "", " select 'AS'"},   // blank lines go, the blanks of the body's line stay
        {"CREATE TRIGGER [AS] ON x WITH EXECUTE\r\n AS CALLER FOR DELETE AS\nSELECT 2", "",
         "SELECT 2"},
        {"/* AS */ CREATE TRIGGER t ON x FOR UPDATE -- AS\r\nAS SELECT 3", "/* AS */ ",
         " SELECT 3"},
        {"CREATE TRIGGER t ON x FOR UPDATE", "", ""},
    };
    TMSFixtureScope scope({S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Tables().RefreshList();
    TMSTrigger *t = db.Tables().FindTable(S("Orders"))->Triggers().Add();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Definition);
        t->Definition = S(c.Definition);
        t->ParseDefinition();
        EXPECT_EQ(t->Prefix, S(c.Prefix));
        EXPECT_EQ(t->SQL, S(c.Body));
    }
    // An encrypted trigger keeps its mark: there is no text to parse.
    t->WithEncryption = true;
    // Definition still holds the last case's text, which would parse to an empty body. The mark
    // survives only if the parse is skipped for an encrypted trigger.
    t->SQL = S("/* encrypted */");
    t->ParseDefinition();
    EXPECT_EQ(t->SQL, S("/* encrypted */"));
}

TEST(MSSQLConstraints, ViewsLoadTheirTriggersWithTheirScripts)
{
    TMSFixtureScope scope({S("constraints2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Views().Refresh();
    // Searched by name and owner, since the view belongs to sales and not to dbo.
    TMSView *report = db.Views().FindView(S("Report"), S("sales"));
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->Triggers().Count(), 1);   // the table triggers' rows go nowhere
    const TMSTrigger *t = report->Triggers().GetItem(0);
    EXPECT_EQ(t->TrigType, msttInsteadOf);
    EXPECT_EQ(t->SQL, S("RETURN"));
    // A view without triggers must stay empty and not pick up those of Report, which are loaded in
    // the same refresh.
    EXPECT_EQ(db.Views().FindView(S("OrderTotals"))->Triggers().Count(), 0);
    EXPECT_FALSE(report->GetModified());
    // Only the end of the script is compared: the trigger has to follow the view's own GO, because
    // CREATE TRIGGER must be the first statement of its batch and needs the view to exist.
    const QString script = report->GetCreateSQL();
    EXPECT_TRUE(script.endsWith(
        S("GROUP BY region\r\nGO\r\n\r\n"
          "CREATE TRIGGER [sales].[trReportInsert] ON [sales].[Report]\r\n"
          "WITH EXECUTE AS CALLER\r\nINSTEAD OF INSERT\r\nAS\r\nRETURN\r\nGO")))
        << script.toStdString();
}
