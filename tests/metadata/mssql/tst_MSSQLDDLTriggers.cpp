// DDL triggers of the database and the server, answered by fixture files in the catalog's
// shape: both scopes and their events in two queries, a database trigger and a server trigger
// of one name kept apart (rows, events, refresh of one), the split of a definition into
// header and body, the CREATE and change scripts (scope moves included), and what a trigger
// uses.

#include "metadata/mssql/MSSQLDDLTriggers.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

// The database trigger and the server trigger both carry this name. Its characters show the two
// ways of quoting apart: in brackets the closing bracket is doubled, as in [ddl'Audit]]ü], and in
// a literal the quote is doubled, as in N'ddl''Audit]ü'.
const char *const Shared = "ddl'Audit]ü";

// The comment ahead of CREATE and the two spaces before PRINT must come back unchanged. The
// description needs a batch of its own, since text before the GO would become part of the trigger
// body.
const char *const DatabaseCreate =
    "-- audit DDL\r\nCREATE TRIGGER [ddl'Audit]]ü] ON DATABASE\r\nWITH EXECUTE AS OWNER\r\n"
    "FOR CREATE_TABLE, ALTER_TABLE\r\nAS\r\n  PRINT 'as is'\r\nGO\r\n\r\n"
    "EXEC sp_addextendedproperty 'MS_Description', N'Watch''es', 'trigger', "
    "N'ddl''Audit]ü'\r\nGO";

// CREATE TRIGGER cannot express the disabled state, so a DISABLE TRIGGER batch follows it. No
// description is scripted for this scope.
const char *const ServerCreate =
    "CREATE TRIGGER [ddl'Audit]]ü] ON ALL SERVER\r\nWITH EXECUTE AS CALLER\r\n"
    "FOR CREATE_LOGIN\r\nAS\r\n PRINT 2\r\nGO\r\n\r\n"
    "DISABLE TRIGGER [ddl'Audit]]ü] ON ALL SERVER\r\nGO";

class DDLTriggersTest : public ::testing::Test
{
protected:
    DDLTriggersTest() : m_scope({S("ddltriggers2005.json"), S("catalog2005.json")}) {}
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(m_db));
        // Emptied after connecting, so that the log holds the statements of the following Refresh
        // alone; the first test counts them.
        m_scope.Fixtures().ClearLog();
        m_db.DDLTriggers().Refresh();
    }
    // A name alone does not identify a trigger here, so the scope is the second half of the key.
    TMSDDLTrigger *Trigger(const char *name, bool onServer = false)
    {
        return m_db.DDLTriggers().FindTrigger(S(name), onServer);
    }

    // Declared before the database so that the fixtures are in place when it connects and are
    // still there when it is destroyed.
    TMSFixtureScope m_scope;
    TMSDatabase m_db;
};

} // namespace

TEST_F(DDLTriggersTest, BothScopesAndTheirEventsInTwoQueries)
{
    // Two statements for four triggers: the events are read in one go and then handed to their
    // triggers, not asked for trigger by trigger. On failure the logged statements are printed.
    EXPECT_EQ(m_scope.Fixtures().Log().size(), 2)
        << m_scope.Fixtures().Log().join('\n').toStdString();
    // Compares addresses: kind 15 must lead to the very collection that DDLTriggers() returns, not
    // to an equal one.
    EXPECT_EQ(m_db.GetObjectKindCollection(15), &m_db.DDLTriggers());
    ASSERT_EQ(m_db.DDLTriggers().Count(), 4);
    EXPECT_FALSE(m_db.DDLTriggers().GetModified());

    TMSDDLTrigger *local = Trigger(Shared);
    TMSDDLTrigger *server = Trigger(Shared, true);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(server, nullptr);
    // The server trigger's event row comes first and still lands on the server trigger.
    EXPECT_EQ(local->Events, (QStringList{S("CREATE_TABLE"), S("ALTER_TABLE")}));
    EXPECT_EQ(server->Events, QStringList{S("CREATE_LOGIN")});
    // The header keeps its closing line break. The body loses the line break after AS, yet keeps
    // its own indentation, and the "as" inside the literal does not split it.
    EXPECT_EQ(local->Header, S("-- audit DDL\r\n"));
    EXPECT_EQ(local->SQL, S("  PRINT 'as is'"));
    EXPECT_TRUE(local->NotForRepl);
    EXPECT_EQ(local->GetCreateSQL(), S(DatabaseCreate));
    EXPECT_EQ(server->GetCreateSQL(), S(ServerCreate));

    // A CLR trigger has an EXTERNAL NAME clause where others have a body. The user name in EXECUTE
    // AS is written as a literal, so bob' becomes 'bob'''.
    const TMSDDLTrigger *clr = Trigger("ddlClr");
    EXPECT_TRUE(clr->IsCLR);
    EXPECT_EQ(clr->GetCreateSQL(),
              S("CREATE TRIGGER [ddlClr] ON DATABASE\r\nWITH EXECUTE AS 'bob'''\r\n"
                "FOR CREATE_TABLE\r\nAS\r\nEXTERNAL NAME [Asm].[Ns.Trig].[Run]\r\nGO"));
    // The text of an encrypted trigger cannot be read, so a marker comment stands for the body.
    // ENCRYPTION comes first in the WITH list, ahead of EXECUTE AS.
    const TMSDDLTrigger *hidden = Trigger("ddlHidden");
    EXPECT_EQ(hidden->GetCreateSQL(),
              S("CREATE TRIGGER [ddlHidden] ON DATABASE\r\nWITH ENCRYPTION, EXECUTE AS 'eve'"
                "\r\nFOR DROP_TABLE\r\nAS\r\n/* encrypted */\r\nGO"));
}

TEST_F(DDLTriggersTest, OneTriggerIsRefreshedFromItsOwnScope)
{
    // Other is a fragment of the query for the opposite scope, which must not be sent. Two queries
    // are expected for one trigger as well: its own row and its events.
    const struct { const char *Name; bool OnServer; const char *Other; int Queries; } cases[] = {
        {Shared, false, "sys.server_triggers", 2},
        {Shared, true, "sys.triggers o LEFT", 2},
        {"ddlHidden", false, "sys.server_triggers", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Name) + (c.OnServer ? " server" : " database"));
        TMSDDLTrigger *t = Trigger(c.Name, c.OnServer);
        ASSERT_NE(t, nullptr);
        // Copies, because the refresh writes to the same trigger object; the values from before
        // are compared with those read again.
        const QStringList events = t->Events;
        const QString create = t->GetCreateSQL();
        m_scope.Fixtures().ClearLog();
        t->Refresh();
        EXPECT_EQ(m_scope.Fixtures().Log().size(), c.Queries);
        EXPECT_TRUE(m_scope.Fixtures().Sent(S(c.Other)).isEmpty());
        EXPECT_EQ(t->IsOnServer, c.OnServer);
        EXPECT_EQ(t->Events, events);
        EXPECT_EQ(t->GetCreateSQL(), create);   // an encrypted body stays marked
        EXPECT_EQ(t->GetAlterSQL(), S(""));
    }
}

TEST_F(DDLTriggersTest, DefinitionSplitsIntoHeaderAndBody)
{
    // The second case shows blank lines trimmed around the body. In the third the blank lines
    // ahead of SET are dropped, and the lower-case "as" of "execute as" is passed over. Without
    // any AS both parts end up empty.
    const struct { const char *Definition; const char *Header; const char *Body; } cases[] = {
        {"CREATE TRIGGER t ON DATABASE\r\nWITH EXECUTE AS OWNER\r\nFOR DROP_TABLE\r\nAS\r\n"
         "PRINT 1", "", "PRINT 1"},
        {"/* c */\r\nCREATE TRIGGER t ON DATABASE FOR DROP_TABLE AS\r\n\r\nPRINT 1\r\n\r\n",
         "/* c */\r\n", "PRINT 1"},
        {"\r\n  \r\nSET ANSI_NULLS ON\r\nCREATE TRIGGER t ON DATABASE WITH execute as 'u' FOR "
         "X AS\r\nPRINT 1", "SET ANSI_NULLS ON\r\n", "PRINT 1"},
        // AS in a bracketed name, a literal or a comment is not the one.
        {"CREATE TRIGGER [AS] ON DATABASE /* AS */ FOR X AS\r\nPRINT 'AS'", "", "PRINT 'AS'"},
        {"CREATE TRIGGER t ON DATABASE FOR DROP_TABLE", "", ""},
    };
    TMSDDLTrigger *t = Trigger(Shared);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Definition);
        // The same trigger serves all cases, so ParseDefinition must overwrite both parts; the
        // last case would otherwise still show the body of the one before it.
        t->Definition = S(c.Definition);
        t->ParseDefinition();
        EXPECT_EQ(t->Header, S(c.Header));
        EXPECT_EQ(t->SQL, S(c.Body));
    }
}

TEST_F(DDLTriggersTest, ChangeScripts)
{
    const QString dropLocal = S("DROP TRIGGER [ddl'Audit]]ü] ON DATABASE\r\nGO\r\n\r\n");
    const QString dropServer = S("DROP TRIGGER [ddl'Audit]]ü] ON ALL SERVER\r\nGO\r\n\r\n");
    const QString localAlter =
        S("-- audit DDL\r\nALTER TRIGGER [ddl'Audit]]ü] ON DATABASE\r\nWITH EXECUTE AS OWNER"
          "\r\nFOR CREATE_TABLE, ALTER_TABLE\r\nAS\r\n");
    // Changes of body, state or events keep the trigger and use ALTER. A new name or scope needs
    // DROP and CREATE, and what the drop loses, the disabled state or the description, is scripted
    // again after it.
    const struct
    {
        const char *Name;
        bool OnServer;
        std::function<void(TMSDDLTrigger &)> Change;
        QString Script;
    } cases[] = {
        {"body", false, [](TMSDDLTrigger &t) { t.SetSQL(S("PRINT 3")); },
         localAlter + S("PRINT 3\r\nGO")},
        {"disabled: the state follows the ALTER", false,
         [](TMSDDLTrigger &t) { t.SetDisabled(true); },
         localAlter + S("  PRINT 'as is'\r\nGO\r\n\r\n"
                        "DISABLE TRIGGER [ddl'Audit]]ü] ON DATABASE\r\nGO")},
        {"enabled on the server", true, [](TMSDDLTrigger &t) { t.SetDisabled(false); },
         S("ALTER TRIGGER [ddl'Audit]]ü] ON ALL SERVER\r\nWITH EXECUTE AS CALLER\r\n"
           "FOR CREATE_LOGIN\r\nAS\r\n PRINT 2\r\nGO\r\n\r\n"
           "ENABLE TRIGGER [ddl'Audit]]ü] ON ALL SERVER\r\nGO")},
        {"events and comment", false,
         [](TMSDDLTrigger &t) {
             t.SetEvents({S("DROP_TABLE")});
             // A description exists already, so it is updated, not added. The quote is doubled in
             // the literal: Neu' becomes N'Neu'''.
             t.SetComment(S("Neu'"));
         },
         S("-- audit DDL\r\nALTER TRIGGER [ddl'Audit]]ü] ON DATABASE\r\nWITH EXECUTE AS "
           "OWNER\r\nFOR DROP_TABLE\r\nAS\r\n  PRINT 'as is'\r\nGO\r\n\r\n"
           "EXEC sp_updateextendedproperty 'MS_Description', N'Neu''', 'trigger', "
           "N'ddl''Audit]ü'\r\nGO")},
        {"a server trigger keeps no description", true,
         [](TMSDDLTrigger &t) { t.SetComment(S("x")); }, S("")},
        {"database to server", false, [](TMSDDLTrigger &t) { t.SetIsOnServer(true); },
         dropLocal
             + S("-- audit DDL\r\nCREATE TRIGGER [ddl'Audit]]ü] ON ALL SERVER\r\nWITH EXECUTE "
                 "AS OWNER\r\nFOR CREATE_TABLE, ALTER_TABLE\r\nAS\r\n  PRINT 'as is'\r\nGO")},
        {"server to database, still disabled", true,
         [](TMSDDLTrigger &t) { t.SetIsOnServer(false); },
         dropServer
             + S("CREATE TRIGGER [ddl'Audit]]ü] ON DATABASE\r\nWITH EXECUTE AS CALLER\r\n"
                 "FOR CREATE_LOGIN\r\nAS\r\n PRINT 2\r\nGO\r\n\r\n"
                 "DISABLE TRIGGER [ddl'Audit]]ü] ON DATABASE\r\nGO")},
        {"renamed and moved: dropped where the server holds it", true,
         [](TMSDDLTrigger &t) {
             // DROP must use the name and scope the server still knows, CREATE the new ones. Both
             // changes together still give a single DROP.
             t.SetName(S("ddl2"));
             t.SetIsOnServer(false);
         },
         dropServer
             + S("CREATE TRIGGER [ddl2] ON DATABASE\r\nWITH EXECUTE AS CALLER\r\n"
                 "FOR CREATE_LOGIN\r\nAS\r\n PRINT 2\r\nGO\r\n\r\n"
                 "DISABLE TRIGGER [ddl2] ON DATABASE\r\nGO")},
        {"renamed with a new body", false,
         [](TMSDDLTrigger &t) {
             // The old description goes with the dropped trigger, so it is added under the new
             // name although the comment itself did not change.
             t.SetName(S("ddl2"));
             t.SetSQL(S("PRINT 3"));
         },
         dropLocal
             + S("-- audit DDL\r\nCREATE TRIGGER [ddl2] ON DATABASE\r\nWITH EXECUTE AS OWNER"
                 "\r\nFOR CREATE_TABLE, ALTER_TABLE\r\nAS\r\nPRINT 3\r\nGO\r\n\r\n"
                 "EXEC sp_addextendedproperty 'MS_Description', N'Watch''es', 'trigger', "
                 "N'ddl2'\r\nGO")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Reading again discards the change of the previous case, which would otherwise show up in
        // this script. The trigger is looked up after that.
        m_db.DDLTriggers().Refresh();
        TMSDDLTrigger *t = Trigger(Shared, c.OnServer);
        ASSERT_NE(t, nullptr);
        c.Change(*t);
        EXPECT_EQ(t->GetAlterSQL(), c.Script);
    }
}

TEST_F(DDLTriggersTest, ACopyAltersTheTriggerWhereTheServerHoldsIt)
{
    TMSDatabase copy;
    // The copy must take over the state held by the server along with the values; the scripts
    // below depend on it to find what changed and to choose ALTER over CREATE.
    copy.Assign(m_db);
    TMSDDLTrigger *t = copy.DDLTriggers().FindTrigger(S(Shared), true);
    ASSERT_NE(t, nullptr);
    // The trigger is disabled, but that state did not change, so no DISABLE TRIGGER follows the
    // ALTER.
    t->SetSQL(S("PRINT 4"));
    EXPECT_EQ(t->GetAlterSQL(),
              S("ALTER TRIGGER [ddl'Audit]]ü] ON ALL SERVER\r\nWITH EXECUTE AS CALLER\r\n"
                "FOR CREATE_LOGIN\r\nAS\r\nPRINT 4\r\nGO"));
    TMSDDLTrigger *local = copy.DDLTriggers().FindTrigger(S(Shared), false);
    local->SetSQL(S("PRINT 5"));
    EXPECT_TRUE(local->GetAlterSQL().startsWith(S("-- audit DDL\r\nALTER TRIGGER")));
}

TEST_F(DDLTriggersTest, QueriesOfOldCompatibilityLevelsCarryNoCollation)
{
    const TMSDDLTriggers &all = m_db.DDLTriggers();
    // The level is set on the object and the texts are only built, not sent, so one connection
    // serves all three levels.
    for (const int level : {90, 80, 70}) {
        SCOPED_TRACE(level);
        m_db.CompatibilityLevel = level;
        // The four texts are joined, so at level 70 a COLLATE in any one of them fails the check.
        const QString text = all.GetRefreshSQL(QString(), QString())
                             + all.GetEventsSQL(S(""), false)
                             + all.GetTriggerSQL(S(Shared), true)
                             + all.GetEventsSQL(S(Shared), false);
        EXPECT_EQ(text.contains(S("COLLATE")), level >= 80);
        // In a literal the quote is doubled and the bracket stays single, unlike in the scripts.
        EXPECT_TRUE(text.contains(S("o.name = N'ddl''Audit]ü'")));
    }
}

TEST_F(DDLTriggersTest, WhatATriggerUses)
{
    TMSDependencyList dependents, references;
    // The first list receives what depends on the trigger and the second what the trigger uses.
    // Swapped lists would fail here, since one is empty and the other holds one table.
    Trigger(Shared)->GetDependencies(dependents, references);
    EXPECT_TRUE(dependents.isEmpty());
    ASSERT_EQ(references.size(), 1);
    EXPECT_EQ(references[0].OwnerName + u'.' + references[0].ObjectName, S("dbo.Audit"));
    EXPECT_EQ(references[0].ObjectType, S("U"));
    EXPECT_EQ(references[0].Usage, 2);
}
