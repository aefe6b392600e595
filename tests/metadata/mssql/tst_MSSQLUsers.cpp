// Users, roles and schemas, answered by fixture files in the catalog's shape: principals of
// every kind with their memberships and statement permissions loaded in three queries, their
// CREATE, DROP and change scripts on 2005 and 2000, how a change is applied (statement by
// statement for logins and memberships, one transaction otherwise), and an application role's
// password kept out of every text that is shown.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLGrants.h"
#include "metadata/mssql/MSSQLUsers.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

// Renders an entry as name:tag, so one comparison checks the names, their order and their pending
// state. An entry as read from the server has tag 0; one marked removed or added shows another
// number.
QStringList Names(const TMSMemberList &list)
{
    QStringList names;
    for (const TMSMemberEntry &e : list)
        names << e.Name + u':' + QString::number(e.Tag);
    return names;
}

// Tests that refresh the list look the user up again afterwards instead of reusing an earlier
// pointer; keep to that when extending them.
TMSUser *User(TMSDatabase &db, const char *name)
{
    return db.Users().FindUser(S(name));
}

} // namespace

TEST(MSSQLUsers, PrincipalsOf2005LoadWithMembershipsInThreeQueries)
{
    // Declared before the database so that it outlives it: locals are destroyed in reverse order,
    // and the fixtures are still in place while db goes away.
    TMSFixtureScope scope({S("users2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    // What the connect sent is dropped from the log here, so the count of three below belongs to
    // Refresh alone.
    scope.Fixtures().ClearLog();
    db.Users().Refresh();
    EXPECT_EQ(scope.Fixtures().Log().size(), 3) << scope.Fixtures().Log().join('\n').toStdString();
    // Ten matches the number of rows in the table below, so a principal that loads without being
    // listed there fails here.
    ASSERT_EQ(db.Users().Count(), 10);

    // Login holds a different thing for different kinds: the login of a SQL or Windows user, the
    // certificate name for cért, the key name for keyUser. Roles, the application role and guest
    // leave it empty.
    const struct {
        const char *Name; TMSUserType Kind; const char *Login; bool System;
    } cases[] = {
        {"app'Rôle]", msutAppRole, "", false},      {"cért", msutCertificate, "Cert]1", false},
        {"dbo", msutSSUser, "sa", true},            {"db_owner", msutSqlRole, "", true},
        {"guest", msutSSUser, "", true},            {"keyUser", msutAssymKey, "Kéy]1", false},
        {"public", msutSqlRole, "", true},          {"readér's]", msutSqlRole, "", false},
        {"sales]ü'user", msutSSUser, "Lö'gin]", false},
        {"DOM\\Ann", msutNTUser, "DOM\\Ann", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TMSUser *u = User(db, c.Name);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->UserKind, c.Kind);
        EXPECT_EQ(u->Login, S(c.Login));
        EXPECT_EQ(u->SystemFlag, c.System);
        EXPECT_EQ(u->GetItemFlag(), c.System);
        // Loading must not count as editing, or a freshly read principal would look as if it had
        // changes to apply.
        EXPECT_FALSE(u->GetModified());
    }
    const TMSUser *sales = User(db, "sales]ü'user");
    EXPECT_EQ(sales->DefaultSchema, S("sa'les]"));
    EXPECT_EQ(sales->Comment, S("Ünï 'note'"));
    EXPECT_EQ(sales->Id, 7);
    EXPECT_EQ(Names(sales->Roles), QStringList{S("readér's]:0")});
    // A state is 0 for nothing, 1 denied, 2 granted and 3 granted with grant option. The index
    // into StatementStates is also the bit number in the granted, denied and revoked masks used
    // further down: index 3 is CREATE PROCEDURE, index 5 CREATE TABLE, index 6 CREATE VIEW.
    EXPECT_EQ((sales->StatementStates[3]), 1);   // CREATE PROCEDURE denied
    const TMSUser *reader = User(db, "readér's]");
    // A membership is kept on both sides: the user lists the role in Roles and the role lists the
    // user in Members, so the load has to fill both. The parentheses around the list keep its
    // comma from splitting the macro's arguments.
    EXPECT_EQ(Names(reader->Members), (QStringList{S("keyUser:0"), S("sales]ü'user:0")}));
    EXPECT_TRUE(reader->Roles.isEmpty());
    // CREATE TABLE granted, CREATE VIEW with grant option; object permission rows are not
    // statement permissions.
    EXPECT_EQ((std::array<quint8, 9>(reader->StatementStates)),
              (std::array<quint8, 9>{0, 0, 0, 0, 0, 2, 3, 0, 0}));
    EXPECT_EQ(Names(User(db, "dbo")->Roles), QStringList{S("db_owner:0")});
    EXPECT_EQ(Names(User(db, "db_owner")->Members), QStringList{S("dbo:0")});
    EXPECT_FALSE(db.Users().GetModified());
    // Users take no owner part: the kind table of 2005 lists them at 8, schemas at 7.
    EXPECT_FALSE(db.UsesOwners(&db.Users()));
    EXPECT_EQ(db.GetObjectKindCollection(8), &db.Users());
    EXPECT_EQ(db.GetObjectKindCollection(7), &db.Schemas());
}

TEST(MSSQLUsers, OnePrincipalReadAloneRunsItsOwnMembershipQuery)
{
    TMSFixtureScope scope({S("users2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    // Reads the list without the details, which leaves the memberships, comment and permissions
    // for the single Refresh below to fetch.
    db.Users().RefreshList();
    TMSUser *reader = User(db, "readér's]");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->UserKind, msutSqlRole);   // the list read gives the kind too
    scope.Fixtures().ClearLog();
    reader->Refresh();
    // A role is asked for its members too.
    EXPECT_EQ(scope.Fixtures().Sent(S("OR r.name = N'readér''s]'")).size(), 1);
    // Reading one principal also takes three queries, the same number as loading the whole list.
    EXPECT_EQ(scope.Fixtures().Log().size(), 3);
    EXPECT_EQ(Names(reader->Members), (QStringList{S("keyUser:0"), S("sales]ü'user:0")}));
    EXPECT_EQ(reader->Comment, S("Reads 'all'"));
    EXPECT_EQ(reader->StatementStates[5], 2);
}

TEST(MSSQLUsers, CreateAndDropScriptsOfEveryKind)
{
    // Two quoting rules meet in these texts. A bracketed identifier doubles the closing bracket, a
    // string literal doubles the quote: sales]ü'user is written [sales]]ü'user] in CREATE USER but
    // N'sales]ü''user' as a procedure argument. A create script runs principal, comment,
    // memberships; a role's drop script removes the members first, because the server refuses to
    // drop a role that still has some.
    const struct {
        const char *Fixture; const char *Name; const char *Create; const char *Drop;
    } cases[] = {
        {"users2005.json", "sales]ü'user",
         "CREATE USER [sales]]ü'user]\r\n  FOR LOGIN [Lö'gin]]]\r\n"
         "  WITH DEFAULT_SCHEMA = [sa'les]]]\r\nGO\r\n\r\n"
         "EXEC sp_addextendedproperty 'MS_Description', N'Ünï ''note''', 'user', "
         "N'sales]ü''user'\r\nGO\r\n\r\n"
         "EXEC sp_addrolemember N'readér''s]', N'sales]ü''user'\r\nGO",
         "DROP USER [sales]]ü'user]\r\nGO"},
        {"users2005.json", "cért", "CREATE USER [cért]\r\n  FOR CERTIFICATE [Cert]]1]\r\nGO",
         "DROP USER [cért]\r\nGO"},
        {"users2005.json", "keyUser",
         "CREATE USER [keyUser]\r\n  FOR ASYMMETRIC KEY [Kéy]]1]\r\nGO\r\n\r\n"
         "EXEC sp_addrolemember N'readér''s]', N'keyUser'\r\nGO",
         "DROP USER [keyUser]\r\nGO"},
        {"users2005.json", "readér's]",
         "CREATE ROLE [readér's]]]\r\nGO\r\n\r\n"
         "EXEC sp_addrolemember N'readér''s]', N'keyUser'\r\nGO\r\n\r\n"
         "EXEC sp_addrolemember N'readér''s]', N'sales]ü''user'\r\nGO",
         "EXEC sp_droprolemember N'readér''s]', N'keyUser'\r\nGO\r\n\r\n"
         "EXEC sp_droprolemember N'readér''s]', N'sales]ü''user'\r\nGO\r\n\r\n"
         "EXEC sp_droprole N'readér''s]'\r\nGO"},
        {"users2005.json", "app'Rôle]", "EXEC sp_addapprole N'app''Rôle]', N'p''w]ö'\r\nGO",
         "EXEC sp_dropapprole N'app''Rôle]'\r\nGO"},
        {"users2000.json", "DOM\\Ann",
         "EXEC sp_grantdbaccess N'DOM\\Ann', N'DOM\\Ann'\r\nGO\r\n\r\n"
         "EXEC sp_addextendedproperty 'MS_Description', N'Wïn', 'user', N'DOM\\Ann'\r\nGO"
         "\r\n\r\nEXEC sp_addrolemember N'db_owner', N'DOM\\Ann'\r\nGO",
         "EXEC sp_revokedbaccess N'DOM\\Ann'\r\nGO"},
        {"users2000.json", "Ålias]'x", "EXEC sp_addalias N'lo''g]', N'Ålias]''x'\r\nGO",
         "EXEC sp_dropalias N'lo''g]'\r\nGO"},
        {"users2000.json", "db_owner",
         "EXEC sp_addrole N'db_owner'\r\nGO\r\n\r\n"
         "EXEC sp_addrolemember N'db_owner', N'DOM\\Ann'\r\nGO",
         "EXEC sp_droprolemember N'db_owner', N'DOM\\Ann'\r\nGO\r\n\r\n"
         "EXEC sp_droprole N'db_owner'\r\nGO"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The catalog has to match the server version of the users file, so it is derived from the
        // file name: users2005.json contains 2005 and gets catalog2005.json, users2000.json gets
        // the other.
        const bool v2005 = QString::fromUtf8(c.Fixture).contains(u"2005");
        // Scope and database are built anew for each case, so that no password or loaded list
        // carries over to the next one.
        TMSFixtureScope scope(
            {S(c.Fixture), v2005 ? S("catalog2005.json") : S("catalog2000.json")});
        TMSDatabase db;
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
        db.Users().Refresh();
        TMSUser *u = User(db, c.Name);
        ASSERT_NE(u, nullptr);
        // Set on principals of all kinds, although only sp_addapprole writes it, as N'p''w]ö'. The
        // other expected texts thereby also show that a password stays out of scripts that have no
        // place for it.
        u->Password = S("p'w]ö");
        EXPECT_EQ(u->GetCreateSQL(), S(c.Create));
        // An alias is dropped by its login and not by the name passed in: for Ålias]'x the script
        // names lo'g], written N'lo''g]'.
        EXPECT_EQ(u->GetDropSQL(u->GetName()), S(c.Drop));
    }
}

TEST(MSSQLUsers, PrincipalsOf2000TakeTheirKindFromTheFlags)
{
    TMSFixtureScope scope({S("users2000.json"), S("catalog2000.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Users().Refresh();
    EXPECT_EQ(User(db, "app'Rôle]")->UserKind, msutAppRole);
    EXPECT_EQ(User(db, "Ålias]'x")->UserKind, msutAlias);
    EXPECT_EQ(User(db, "Ålias]'x")->Login, S("lo'g]"));
    // An alias borrows the access of the user it stands for and has none of its own, unlike the
    // Windows user checked below.
    EXPECT_FALSE(User(db, "Ålias]'x")->HasDBAccess);
    const TMSUser *ann = User(db, "DOM\\Ann");
    EXPECT_EQ(ann->UserKind, msutNTUser);
    EXPECT_TRUE(ann->HasDBAccess);
    // Users and schemas were separated in 2005; before that a user has no default schema to load.
    EXPECT_TRUE(ann->DefaultSchema.isEmpty());
    // The doubled parentheses are needed because the preprocessor would take the comma in the
    // array type for the end of the macro's first argument.
    EXPECT_EQ((std::array<quint8, 9>(ann->StatementStates)),
              (std::array<quint8, 9>{2, 0, 0, 0, 0, 0, 0, 0, 1}));
    // The kind number of the user list depends on the server version, 6 here and 8 on 2005, so a
    // number taken from one server must not be used with another.
    EXPECT_EQ(db.GetObjectKindCollection(6), &db.Users());
    // Renaming a user has no statement before 2005.
    EXPECT_EQ(User(db, "DOM\\Ann")->GetRenameSQL(S("old")), S(""));
}

TEST(MSSQLUsers, ChangeScriptOfLoginSchemaCommentMembershipsAndStatementPermissions)
{
    TMSFixtureScope scope({S("users2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Users().Refresh();
    TMSUser *u = User(db, "sales]ü'user");
    u->SetLogin(S("Nëw]"));
    u->SetDefaultSchema(S("dbo"));
    // A blank comment counts as no comment: the single space leads to sp_dropextendedproperty, not
    // to an update that would store a space.
    u->SetComment(S(" "));
    // The entry is marked instead of erased, because the script still needs its name to write
    // sp_droprolemember.
    u->Roles[0].Tag = mstRemoved;
    u->Roles.append({S("db_owner"), mstAdded});
    // The setters above record their own change, but direct edits of the lists and masks do not,
    // so the part has to be named: 2 for memberships, 3 for statement permissions and, in a later
    // test, 4 for object permissions.
    u->MarkChanged(2);
    u->GrantedStatements = (1u << 5) | (1u << 6);
    // The full mask is written as the word ALL and not as a list of statements.
    u->DeniedStatements = MSAllStatements;
    u->RevokedStatements = 1u << 3;
    u->MarkChanged(3);
    // The expected order is login, default schema, comment, memberships, then GRANT, DENY and
    // REVOKE. The three masks are written independently of one another, so CREATE TABLE appears
    // under GRANT although DENY ALL follows.
    EXPECT_EQ(u->GetAlterSQL(),
              S("EXEC sp_change_users_login 'Update_One', N'sales]ü''user', N'Nëw]'\r\nGO\r\n\r\n"
                "ALTER USER [sales]]ü'user]\r\n  WITH DEFAULT_SCHEMA = [dbo]\r\nGO\r\n\r\n"
                "EXEC sp_dropextendedproperty 'MS_Description', 'user', N'sales]ü''user'\r\nGO"
                "\r\n\r\nEXEC sp_droprolemember N'readér''s]', N'sales]ü''user'\r\nGO\r\n\r\n"
                "EXEC sp_addrolemember N'db_owner', N'sales]ü''user'\r\nGO\r\n\r\n"
                "GRANT CREATE TABLE, CREATE VIEW TO [sales]]ü'user]\r\nGO\r\n\r\n"
                "DENY ALL TO [sales]]ü'user]\r\nGO\r\n\r\n"
                "REVOKE CREATE PROCEDURE FROM [sales]]ü'user]\r\nGO"));
    // A role's members: added and removed ones are written, read ones not.
    TMSUser *reader = User(db, "readér's]");
    // Seen from the role, the same procedures are written with the same argument order, role first
    // and member second. Members[1] keeps tag 0 and so adds nothing to the text.
    reader->Members[0].Tag = mstRemoved;
    reader->Members.append({S("cért"), mstAdded});
    reader->MarkChanged(2);
    EXPECT_EQ(reader->GetAlterSQL(),
              S("EXEC sp_droprolemember N'readér''s]', N'keyUser'\r\nGO\r\n\r\n"
                "EXEC sp_addrolemember N'readér''s]', N'cért'\r\nGO"));
    // Renamed on 2005.
    u->ClearChanges(false);
    u->ChangedBits = 0;
    // The old name must survive the edit: ALTER USER addresses the principal by the name the
    // server still knows, and the new one appears just in WITH NAME.
    u->SetName(S("ré]named"));
    EXPECT_EQ(u->GetAlterSQL(),
              S("ALTER USER [sales]]ü'user]\r\n  WITH NAME = [ré]]named]\r\nGO"));
}

TEST(MSSQLUsers, LoginAndMembershipChangesRunStatementByStatementOthersInOneTransaction)
{
    TMSFixtureScope scope({S("users2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    QStringList asked;
    // Stands in for the user's answer. Returning true lets a transaction commit, and the collected
    // texts show whether the question was asked at all.
    db.OnConfirm = [&](const QString &text) {
        asked << text;
        return true;
    };
    db.Users().Refresh();
    // Procedures such as sp_addrolemember and sp_change_users_login refuse to run inside a user
    // transaction, so the first two cases must go out one statement at a time. The other three can
    // be committed together, after one confirmation.
    const struct { const char *Name; std::function<void(TMSUser &)> Change; bool InTransaction; }
        cases[] = {
            {"login", [](TMSUser &u) { u.SetLogin(S("other")); }, false},
            {"membership",
             [](TMSUser &u) {
                 u.Roles[0].Tag = mstRemoved;
                 u.Roles.append({S("db_owner"), mstAdded});
                 u.MarkChanged(2);
             },
             false},
            {"comment", [](TMSUser &u) { u.SetComment(S("nöte")); }, true},
            {"default schema", [](TMSUser &u) { u.SetDefaultSchema(S("dbo")); }, true},
            {"statement permissions",
             [](TMSUser &u) {
                 u.GrantedStatements = 1u << 5;
                 u.MarkChanged(3);
             },
             true},
        };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TMSUser *u = User(db, "sales]ü'user");
        // The fixtures give the same answers as before, so this puts the user back to its loaded
        // state and the cases do not build on one another.
        u->Refresh();
        c.Change(*u);
        EXPECT_EQ(u->UsesTransaction(), c.InTransaction);
        // Taken before the change is applied, since nothing is pending afterwards. The check that
        // it is not empty shows that the case really produced something to run.
        const QString script = u->GetAlterSQL();
        // Cleared directly before applying, so that neither the refresh nor building the script
        // can add to the counts below.
        scope.Fixtures().ClearLog();
        asked.clear();
        u->ApplyChanges();
        EXPECT_EQ(scope.Fixtures().Sent(S("BEGIN TRANSACTION")).size(), c.InTransaction ? 1 : 0);
        EXPECT_EQ(scope.Fixtures().Sent(S("COMMIT")).size(), c.InTransaction ? 1 : 0);
        EXPECT_EQ(asked.size(), c.InTransaction ? 1 : 0);
        EXPECT_FALSE(u->GetModified());
        EXPECT_EQ(u->ChangedBits, 0);
        EXPECT_FALSE(script.isEmpty());
    }
    // After the membership change the removed role is gone and the added one counts as read.
    db.Users().Refresh();
    TMSUser *u = User(db, "sales]ü'user");
    u->Roles[0].Tag = mstRemoved;
    u->Roles.append({S("db_owner"), mstAdded});
    u->GrantedStatements = 1u << 5;
    u->MarkChanged(2);
    u->MarkChanged(3);
    u->ApplyChanges();
    // Applying tidies the list: the removed role is erased and the added one goes to tag 0.
    // Without that, a second apply would send the same membership statements again.
    EXPECT_EQ(Names(u->Roles), QStringList{S("db_owner:0")});
    // The mask holds requests and not the state on the server, so it has to be zero once they have
    // been carried out.
    EXPECT_EQ(u->GrantedStatements, 0);
    // A new principal is created statement by statement.
    TMSUser *fresh = db.Users().Add();
    fresh->Name = S("nêw");
    // Just a name is set, so it is being new, and not a pending membership, that decides against a
    // transaction here.
    EXPECT_FALSE(fresh->UsesTransaction());
}

TEST(MSSQLUsers, ObjectPermissionsJoinTheChangeScriptAndCancelReadsEverythingAgain)
{
    TMSFixtureScope scope({S("users2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Users().Refresh();
    TMSUser *u = User(db, "sales]ü'user");
    // Object permissions are not part of the user list's load and need this read before a single
    // one can be edited.
    u->Grants().Refresh();
    ASSERT_EQ(u->Grants().Count(), 1);
    TMSGrant *g = u->Grants().GetItem(0);
    // SELECT was loaded as 2, so going to 0 is a REVOKE; INSERT was 0, so going to 2 is a GRANT.
    // The script is derived from this difference.
    g->SetState(0, 0);   // SELECT revoked
    g->SetState(1, 2);   // INSERT granted
    u->MarkChanged(4);
    u->GrantedStatements = 1u << 5;
    u->MarkChanged(3);
    EXPECT_TRUE(u->UsesTransaction());
    // Statement permissions come before object permissions, and among the latter the GRANT comes
    // before the REVOKE, whatever the order of the edits above.
    EXPECT_EQ(u->GetAlterSQL(),
              S("GRANT CREATE TABLE TO [sales]]ü'user]\r\nGO\r\n\r\n"
                "GRANT INSERT\r\nON [dbo].[Ordérs]]']\r\nTO [sales]]ü'user]\r\nGO\r\n\r\n"
                "REVOKE SELECT\r\nON [dbo].[Ordérs]]']\r\nFROM [sales]]ü'user] CASCADE\r\nGO"));
    // Cancel: the principal, its statement permissions and its grants are read again.
    u->SetLogin(S("other"));
    // The log is emptied so that the queries counted below are those of the cancel.
    scope.Fixtures().ClearLog();
    u->CancelChanges();
    EXPECT_EQ(u->Login, S("Lö'gin]"));
    EXPECT_EQ(u->GrantedStatements, 0);
    EXPECT_EQ(u->Grants().GetItem(0)->States[1], 0);
    EXPECT_EQ(u->Grants().GetItem(0)->States[0], 2);
    EXPECT_EQ(scope.Fixtures().Sent(S("sys.database_permissions")).size(), 1);
    // 7 is this user's Id as loaded in the first test, so these two queries are limited to the one
    // principal.
    EXPECT_EQ(scope.Fixtures().Sent(S("AND p.uid = 7")).size(), 2);
    EXPECT_FALSE(u->GetModified());
}

TEST(MSSQLUsers, AnApplicationRolePasswordIsSentButNeverShown)
{
    TMSFixtureScope scope({S("users2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Users().Refresh();

    // A password change fails: the message names the statement with the password masked,
    // also where the server's message repeats it.
    TMSUser *app = User(db, "app'Rôle]");
    app->SetPassword(S("s3'crét]"));
    EXPECT_FALSE(app->UsesTransaction());
    // MessageOf runs the call and hands back the text of the error it raises, so the complete
    // message can be compared.
    QString error = testsupport::MessageOf([&] { app->ApplyChanges(); });
    EXPECT_EQ(error, S("EXEC sp_approlepassword N'app''Rôle]', N'***'\r\n\r\n"
                       "Password validation failed for N'***'."));
    // Masking concerns the shown text alone: the server must receive the real password, with its
    // quote doubled, and exactly once.
    EXPECT_EQ(scope.Fixtures().Sent(S("EXEC sp_approlepassword N'app''Rôle]', N's3''crét]'"))
                  .size(),
              1);
    EXPECT_TRUE(app->GetModified());   // the change stays to be retried or cancelled

    // A new application role that cannot join a role: the statement already run is listed,
    // masked.
    TMSUser *fresh = db.Users().Add();
    fresh->Name = S("nêw'app]");
    fresh->UserKind = msutAppRole;
    fresh->Password = S("s3'crét]");
    // Gives the script a second statement that fails after the first has succeeded, which is what
    // leaves an application role behind on the server.
    fresh->Roles.append({S("readér's]"), mstAdded});
    scope.Fixtures().ClearLog();
    error = testsupport::MessageOf([&] { fresh->ApplyChanges(); });
    // The failed statement and the server's reply come first, then what has already run. Without a
    // transaction nothing can be rolled back, so the user has to be told what remains.
    EXPECT_EQ(error,
              S("EXEC sp_addrolemember N'readér''s]', N'nêw''app]'\r\n\r\n"
                "An application role cannot be a member.\r\n\r\n"
                "The following SQL statements have been executed and cannot be canceled:\r\n\r\n"
                "EXEC sp_addapprole N'nêw''app]', N'***'"));
    EXPECT_EQ(scope.Fixtures().Sent(S("N's3''crét]'")).size(), 1);
    EXPECT_FALSE(error.contains(S("s3")));

    // The confirmation of a transaction shows the masked script too.
    QString asked;
    // The last argument lists passwords in plain form, with a single quote. The masking must still
    // find the doubled form in the script: s3'crét] is given, N's3''crét]' is replaced by N'***'.
    ExecuteChangeScript(
        db.Connection(), 30, S("EXEC sp_addapprole N'r', N's3''crét]'\r\nGO"), S(""), true,
        [&](const QString &text) {
            asked = text;
            return true;
        },
        {S("s3'crét]")});
    EXPECT_EQ(asked, S("Commit transaction?\r\n\r\nEXEC sp_addapprole N'r', N'***'\r\nGO"));
}

TEST(MSSQLUsers, ARoleDroppedBeforeItWasReadIsReadFirstAndDropsOnlyItsServerMembers)
{
    TMSFixtureScope scope({S("users2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Users().RefreshList();
    TMSUser *reader = User(db, "readér's]");
    // The precondition of this test: with the members already read, the drop below would not show
    // that it reads them itself.
    ASSERT_FALSE(reader->GetRefreshed());
    // Emptied so that the entry found below can come from this deletion only.
    db.ModifyList.Clear();
    // The script is recorded at the moment of deletion, and it needs the members to write the
    // sp_droprolemember lines ahead of sp_droprole. A role known from the list alone must
    // therefore be read here.
    db.Users().DeleteItem(db.Users().IndexOf(reader), true);
    const TModifyItem *dropped = db.ModifyList.Find(mkChildDropped, QString());
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->Text, S("EXEC sp_droprolemember N'readér''s]', N'keyUser'\r\nGO\r\n\r\n"
                               "EXEC sp_droprolemember N'readér''s]', N'sales]ü''user'\r\nGO"
                               "\r\n\r\nEXEC sp_droprole N'readér''s]'\r\nGO"));

    // A member added but not applied is not dropped from the server.
    db.Users().Refresh();
    TMSUser *role = User(db, "readér's]");
    // Makes sales]ü'user look like a pending addition. Dropping a member the server does not have
    // would fail, so the script must name keyUser alone.
    role->Members[1].Tag = mstAdded;
    EXPECT_EQ(role->GetDropSQL(role->GetName()),
              S("EXEC sp_droprolemember N'readér''s]', N'keyUser'\r\nGO\r\n\r\n"
                "EXEC sp_droprole N'readér''s]'\r\nGO"));
}

TEST(MSSQLUsers, SchemasOf2005WithTheirScriptsAndUsage)
{
    TMSFixtureScope scope({S("users2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Schemas().Refresh();
    ASSERT_EQ(db.Schemas().Count(), 4);
    // The flag differs from that of the principals: dbo is a system user in the first test but not
    // a system schema here.
    const struct { const char *Name; bool System; } flags[] = {
        {"dbo", false}, {"guest", true}, {"sa'les]", false}, {"sys", true}};
    for (const auto &f : flags)
        EXPECT_EQ(db.Schemas().FindByFullName(S(f.Name))->SystemFlag, f.System) << f.Name;

    TMSSchema *sales = db.Schemas().FindByFullName(S("sa'les]"));
    EXPECT_EQ(sales->Principal, S("sales]ü'user"));
    EXPECT_EQ(sales->GetCreateSQL(),
              S("CREATE SCHEMA [sa'les]]]\r\n  AUTHORIZATION [sales]]ü'user]\r\nGO\r\n\r\n"
                "EXEC sp_addextendedproperty 'MS_Description', N'Schéma ''S''', 'schema', "
                "N'sa''les]'\r\nGO"));
    EXPECT_EQ(sales->GetDropSQL(sales->GetName()), S("DROP SCHEMA [sa'les]]]\r\nGO"));
    // A schema keeps its name; a comment change is its only change.
    sales->SetName(S("other"));
    EXPECT_EQ(sales->GetName(), S("sa'les]"));
    EXPECT_FALSE(sales->GetModified());
    // The schema was loaded with a comment, so the change is an update of the property;
    // sp_addextendedproperty is for an object without one.
    sales->SetComment(S("Nëw"));
    EXPECT_EQ(sales->GetAlterSQL(),
              S("EXEC sp_updateextendedproperty 'MS_Description', N'Nëw', 'schema', "
                "N'sa''les]'\r\nGO"));

    TMSDependencyList dependents, references;
    // Fills both lists, but a schema reports just the objects that live in it, as dependents; the
    // references stay empty.
    sales->GetDependencies(dependents, references);
    ASSERT_EQ(dependents.size(), 2);
    EXPECT_EQ(dependents[0].ObjectName, S("Orders"));
    EXPECT_EQ(dependents[0].ObjectType, S("U"));
    EXPECT_EQ(dependents[1].ObjectType, S("T"));
    EXPECT_EQ(dependents[1].OwnerName, S("sa'les]"));
    EXPECT_TRUE(references.isEmpty());

    // A new schema may still be named.
    TMSSchema *fresh = db.Schemas().Add();
    // Unlike the loaded schema above, one that does not exist on the server takes a second name as
    // readily as the first.
    fresh->SetName(S("a"));
    fresh->SetName(S("b"));
    EXPECT_EQ(fresh->GetName(), S("b"));
}
