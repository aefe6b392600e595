// The database over all its object kinds: the kind table of each server version, the full
// refresh with its version gates, the change script in dependency order, its application
// (a new database created through another one; changes in one transaction or, where the
// server refuses one, statement by statement; secrets never shown), and cancelling.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLAggregates.h"
#include "metadata/mssql/MSSQLAssemblies.h"
#include "metadata/mssql/MSSQLDDLTriggers.h"
#include "metadata/mssql/MSSQLDefaults.h"
#include "metadata/mssql/MSSQLDomains.h"
#include "metadata/mssql/MSSQLFiles.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLPartitions.h"
#include "metadata/mssql/MSSQLProcedures.h"
#include "metadata/mssql/MSSQLSynonyms.h"
#include "metadata/mssql/MSSQLTables.h"
#include "metadata/mssql/MSSQLUDFs.h"
#include "metadata/mssql/MSSQLUsers.h"
#include "metadata/mssql/MSSQLViews.h"
#include "metadata/mssql/MSSQLXMLSchemas.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

// Searches linearly by GetName and hands back a pointer to the item held by the collection. A name
// that isn't there is recorded as a failure, and item 0 is returned so the caller can go on. That
// fallback presumes a collection with at least one item, so refresh the collection before calling
// this.
template <class Collection>
auto *NamedItem(Collection &c, const char *name)
{
    for (int i = 0; i < c.Count(); ++i)
        if (c.GetItem(i)->GetName() == S(name))
            return c.GetItem(i);
    // ADD_FAILURE records the failure without returning. The ASSERT_ and FAIL macros would not
    // compile here, because they return void from a function that has a result.
    ADD_FAILURE() << "no object " << name;
    return c.GetItem(0);
}

/// The index of the first statement of the log holding \a text; -1 for none.
int FirstSent(const QStringList &log, const QString &text)
{
    // QString::contains is case-sensitive by default, so the text must be spelled as the statement
    // is sent. Callers compare the returned positions to check the order of statements.
    for (int i = 0; i < log.size(); ++i)
        if (log.at(i).contains(text))
            return i;
    return -1;
}

} // namespace

TEST(MSSQLDatabaseChanges, ObjectKindTableOfEachVersion)
{
    // Count is both the expected number of kinds and the switch that picks the expected table
    // below: 18 takes the long list, 10 and 9 share the short one.
    const struct {
        const char *Label;
        QStringList Files;
        int Count;
    } cases[] = {{"2005", {S("catalog2005.json")}, 18},
                 {"2000", {S("catalog2000.json")}, 10},
                 {"7.0", {S("version70.json"), S("catalog2000.json")}, 9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        // Declared before the database, so the database is destroyed first, while the fixture
        // scope still exists. Keep this order in the other tests too.
        TMSFixtureScope scope(c.Files);
        TMSDatabase db;
        // A failed ASSERT leaves the whole test function, so the remaining cases of the loop are
        // not run either.
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
        // The trigger and index lists (3 and 4) are light lists, reached by their own
        // accessors.
        const std::vector<TMetaItemsCollection *> expected =
            c.Count == 18
                ? std::vector<TMetaItemsCollection *>{&db.Tables(), &db.Views(),
                                                      &db.Procedures(), nullptr, nullptr,
                                                      &db.Domains(), &db.UDFs(), &db.Schemas(),
                                                      &db.Users(), &db.Defaults(), &db.Rules(),
                                                      &db.Assemblies(), &db.PartitionFuncs(),
                                                      &db.PartitionSchemes(), &db.Synonyms(),
                                                      &db.DDLTriggers(), &db.Aggregates(),
                                                      &db.XMLSchemaColls(), nullptr}
                : std::vector<TMetaItemsCollection *>{&db.Tables(), &db.Views(),
                                                      &db.Procedures(), nullptr, nullptr,
                                                      &db.Domains(), &db.Users(),
                                                      &db.Defaults(), &db.Rules(),
                                                      c.Count == 10 ? &db.UDFs() : nullptr,
                                                      nullptr};
        EXPECT_EQ(db.GetObjectKindCount(), c.Count);
        // The loop follows the expected list, which is longer than the kind count, to check that
        // an index past the end gives null. With 18 kinds the valid indexes are 0 to 17 and index
        // 18 must be null; with 9 kinds both 9 and 10 must be.
        for (int i = 0; i < int(expected.size()); ++i)
            EXPECT_EQ(db.GetObjectKindCollection(i), expected[size_t(i)]) << "index " << i;
    }
}

TEST(MSSQLDatabaseChanges, FullRefreshReadsEveryKindOfTheVersionThenTheProperties)
{
    const struct {
        const char *Label;
        QStringList Files;
        // Two flags are needed because functions arrive one version earlier than the other gated
        // kinds: the 2000 case has functions but none of the 2005 kinds.
        bool Has2005Kinds, HasFunctions;
    } cases[] = {
        {"2005", {S("lists-empty.json"), S("catalog2005.json"), S("empty.json")}, true, true},
        {"2000", {S("lists-empty.json"), S("catalog2000.json"), S("empty.json")}, false, true},
        {"7.0",
         {S("lists-empty.json"), S("version70.json"), S("catalog2000.json"), S("empty.json")},
         false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        TMSFixtureScope scope(c.Files);
        TMSDatabase db;
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
        // Drops what connecting has logged, so the positions taken below belong to the refresh
        // alone.
        scope.Fixtures().ClearLog();
        db.Refresh();
        const QStringList log = scope.Fixtures().Log();
        // These collections can be reached on an older server as well. There the check is that the
        // refresh has left them unread.
        const TRefreshableMetaCollection *kinds2005[] = {
            &db.Schemas(), &db.Assemblies(), &db.PartitionFuncs(), &db.PartitionSchemes(),
            &db.Synonyms(), &db.DDLTriggers(), &db.Aggregates(), &db.XMLSchemaColls()};
        for (const TRefreshableMetaCollection *kind : kinds2005)
            EXPECT_EQ(kind->IsRefreshed(), c.Has2005Kinds);
        // No query of a catalog view reaches an older server.
        EXPECT_EQ(FirstSent(log, S("sys.")) >= 0, c.Has2005Kinds);
        EXPECT_EQ(db.UDFs().IsRefreshed(), c.HasFunctions);
        const TRefreshableMetaCollection *everyVersion[] = {
            &db.Tables(), &db.Views(), &db.Procedures(), &db.Domains(), &db.Defaults(),
            &db.Rules(), &db.Users(), &db.Files(), &db.FileGroups(), &db.Reports()};
        for (const TRefreshableMetaCollection *kind : everyVersion)
            EXPECT_TRUE(kind->IsRefreshed());
        // Files, then file groups, then the database's own properties close the refresh.
        const int files = FirstSent(log, S("FROM sysfiles f"));
        const int groups = FirstSent(log, S("FROM sysfilegroups g"));
        const int properties = FirstSent(log, S("FROM dbo.sysdatabases d"));
        // FirstSent gives -1 for a statement that was not sent. This check anchors the chain: with
        // files at 0 or above, the two comparisons that follow also fail if either later statement
        // is absent.
        EXPECT_GE(files, 0);
        EXPECT_GT(groups, files);
        EXPECT_GT(properties, groups);
        // The first match being the last entry of the log also proves that the properties are read
        // once.
        EXPECT_EQ(properties, log.size() - 1);
        EXPECT_FALSE(db.GetModified());
    }
}

TEST(MSSQLDatabaseChanges, ChangeScriptPutsTheDatabaseFirstThenTheKindsInDependencyOrder)
{
    TMSFixtureScope scope({S("users2005.json"), S("catalog2005.json"), S("empty.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Tables().Refresh();
    db.Views().Refresh();
    db.Users().Refresh();
    db.Schemas().Refresh();
    // The test takes schema 0 further down, so an empty list has to stop it here.
    ASSERT_GT(db.Schemas().Count(), 0);

    // The new name holds both a quote and a closing bracket to exercise the two ways of escaping.
    // As an identifier the bracket is doubled, [shöp'x]]], and as a string literal the quote is
    // doubled, N'shöp''x]'.
    db.SetName(S("shöp'x]"));
    db.SetCompatibilityLevel(80);
    const int view = db.Views().IndexOf(NamedItem(db.Views(), "OrderTotals"));
    db.Views().DeleteItem(view, true);
    // The edits are made in the order view, table, user, schema, while the script expects view,
    // schema, user, table. The order of the script therefore can't come from the order of the
    // edits.
    TMSTable *table = NamedItem(db.Tables(), "Customers");
    table->SetComment(S("Wér's]"));
    TMSUser *user = NamedItem(db.Users(), "sales]ü'user");
    user->SetLogin(S("other"));
    TMSSchema *schema = db.Schemas().GetItem(0);
    schema->SetComment(S("Schéma's]"));
    EXPECT_TRUE(db.GetModified());

    const QString gap = S("\r\n\r\n");
    // The rename comes first and still addresses the database as [shop]; the compatibility
    // statement after it must already use the new name. The last three parts are built from each
    // object's own GetAlterSQL, so this checks their order and the blank line between them, not
    // their wording.
    EXPECT_EQ(db.GetAlterSQL(),
              S("ALTER DATABASE [shop]\r\nMODIFY NAME = [shöp'x]]]\r\nGO\r\n\r\n"
                "EXEC sp_dbcmptlevel N'shöp''x]', 80\r\nGO\r\n\r\n"
                "DROP VIEW [dbo].[OrderTotals]\r\nGO\r\n\r\n")
                  + schema->GetAlterSQL() + gap + user->GetAlterSQL() + gap
                  + table->GetAlterSQL());

    // Cleared with keep: the database's list stays; without: everything is forgotten.
    db.ClearChanges(true);
    // The table's change must survive the first call, otherwise the second call would have nothing
    // to prove.
    EXPECT_TRUE(table->GetModified());
    db.ClearChanges(false);
    EXPECT_FALSE(db.GetModified());
    EXPECT_TRUE(db.GetAlterSQL().isEmpty());
}

TEST(MSSQLDatabaseChanges, ANewDatabaseIsCreatedThroughAnotherOne)
{
    TMSFixtureScope scope({S("catalog2005.json"), S("empty.json")});
    TMSDatabase db;
    db.SetHost(S("db1"));
    db.WinAuth = false;
    db.SetLogin(S("sa"));
    db.RefreshOnConnect = false;
    // Name is assigned directly and the creation is marked by hand with Modify(mkCreated), so the
    // object describes a database that the server doesn't have yet.
    db.Name = S("Néw'db]");
    db.Modify(mkCreated);
    db.Collation = S("Latin1_General_CI_AS");
    db.CreateMode = 2;
    db.SetName(S("Néw'db]"));
    const QString create = S("CREATE DATABASE [Néw'db]]]\r\nCOLLATE Latin1_General_CI_AS\r\n"
                             "FOR ATTACH\r\nGO");
    // A created database is created whole: other entries add nothing.
    db.SetCompatibilityLevel(80);
    EXPECT_EQ(db.GetAlterSQL(), create);

    scope.Fixtures().ClearLog();
    db.ApplyChanges();
    const QStringList log = scope.Fixtures().Log();
    // Guards first() and last() below, which must not be called on an empty list.
    ASSERT_GE(log.size(), 3);
    // The new database can't be opened before it exists, so the statement goes through master. The
    // connection to the new name follows, and the object ends up closed, as it was before the
    // call.
    EXPECT_EQ(log.first(), S("OPEN db1/master"));
    // The closing GO goes: one statement is sent as it stands.
    EXPECT_EQ(log.filter(S("CREATE DATABASE")),
              QStringList{S("CREATE DATABASE [Néw'db]]]\r\nCOLLATE Latin1_General_CI_AS\r\n"
                            "FOR ATTACH")});
    EXPECT_TRUE(log.contains(S("OPEN db1/Néw'db]")));
    EXPECT_EQ(log.last(), S("CLOSE"));
    EXPECT_EQ(db.GetName(), S("Néw'db]"));
    EXPECT_FALSE(db.GetConnected());
    // Success removes the creation mark. In the failing case below the mark stays, so the creation
    // is still pending there.
    EXPECT_FALSE(db.ModifyList.HasKind(mkCreated));

    // No server to connect through: the name and the closed state come back.
    TMSDatabase failing;
    failing.SetHost(S("db1"));
    failing.Name = S("nöne");
    // The configured database is tried first and master second. The message expected below names
    // master, the last one tried.
    failing.ConnectThroughName = S("mödel");
    failing.Modify(mkCreated);
    // Set after the successful run above, which shares this scope and needs its connections to
    // open.
    scope.Fixtures().FailOpen = S("Login failed");
    scope.Fixtures().ClearLog();
    EXPECT_EQ(testsupport::MessageOf([&] { failing.ApplyChanges(); }),
              S("Cannot connect to server 'db1' by using database 'master'.\r\nLogin failed"));
    EXPECT_EQ(scope.Fixtures().Log().filter(S("OPEN")),
              (QStringList{S("OPEN db1/mödel"), S("OPEN db1/master")}));
    EXPECT_EQ(failing.GetName(), S("nöne"));
    EXPECT_FALSE(failing.GetConnected());
    EXPECT_TRUE(failing.ModifyList.HasKind(mkCreated));
}

TEST(MSSQLDatabaseChanges, ApplyRunsOneTransactionUnlessAPartRefusesOne)
{
    // InTransaction is the expected outcome, and the other two flags are the inputs. Either a
    // login change or NoTransaction is enough to do without the transaction.
    const struct {
        const char *Label;
        bool ChangeLogin, NoTransaction, InTransaction;
    } cases[] = {{"comments only", false, false, true},
                 {"with a login change", true, false, false},
                 {"statement mode asked", false, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        TMSFixtureScope scope({S("users2005.json"), S("catalog2005.json"), S("empty.json")});
        TMSDatabase db;
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
        int asked = 0;
        // Counts the questions and agrees to each one, so that the apply goes ahead. One question
        // is expected with the transaction and none in statement mode.
        db.OnConfirm = [&asked](const QString &) {
            ++asked;
            return true;
        };
        db.NoTransaction = c.NoTransaction;
        db.Tables().Refresh();
        db.Users().Refresh();
        NamedItem(db.Tables(), "Customers")->SetComment(S("Wér's]"));
        if (c.ChangeLogin)
            NamedItem(db.Users(), "sales]ü'user")->SetLogin(S("other"));
        // Taken before the apply, since the script is empty afterwards. It serves as the
        // explanation when the login check fails.
        const QString script = db.GetAlterSQL();
        scope.Fixtures().ClearLog();
        db.ApplyChanges();
        EXPECT_EQ(scope.Fixtures().Sent(S("BEGIN TRANSACTION")).size(), c.InTransaction ? 1 : 0);
        EXPECT_EQ(scope.Fixtures().Sent(S("COMMIT")).size(), c.InTransaction ? 1 : 0);
        EXPECT_EQ(asked, c.InTransaction ? 1 : 0);
        // The comment change must be sent exactly once in both modes, so statement mode neither
        // loses nor repeats it.
        EXPECT_EQ(scope.Fixtures().Sent(S("extendedproperty")).size(), 1);
        EXPECT_EQ(scope.Fixtures().Sent(S("sp_change_users_login")).size(), c.ChangeLogin ? 1 : 0)
            << script.toStdString();
        // Applied: nothing is left to send.
        EXPECT_FALSE(db.GetModified());
        EXPECT_TRUE(db.GetAlterSQL().isEmpty());
    }
}

TEST(MSSQLDatabaseChanges, AFailedApplyKeepsTheChangesAndNeverShowsAPassword)
{
    TMSFixtureScope scope({S("users2005.json"), S("catalog2005.json"), S("empty.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Users().Refresh();
    NamedItem(db.Users(), "app'Rôle]")->SetPassword(S("s3'crét]"));
    const QString error = testsupport::MessageOf([&] { db.ApplyChanges(); });
    EXPECT_TRUE(error.contains(S("N'***'"))) << error.toStdString();
    // Looks for the start of the password, which comes before its quote. This catches the plain
    // spelling as well as the one with the quote doubled.
    EXPECT_FALSE(error.contains(S("s3"))) << error.toStdString();
    // The mask belongs to the message alone: the statement sent to the server carries the real
    // password, with s3'crét] written as s3''crét].
    EXPECT_EQ(scope.Fixtures().Sent(S("N's3''crét]'")).size(), 1);
    EXPECT_TRUE(db.GetModified());
}

TEST(MSSQLDatabaseChanges, CancelReadsTheChangedKindsAgain)
{
    TMSFixtureScope scope({S("users2005.json"), S("catalog2005.json"), S("empty.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Tables().Refresh();
    db.Users().Refresh();
    TMSTable *table = db.Tables().FindTable(S("Orders"));
    table->SetComment(S("Wér's]"));
    TMSUser *user = NamedItem(db.Users(), "sales]ü'user");
    // A copy of the value, not a reference, because the next line changes the field it is compared
    // with after the cancel.
    const QString login = user->Login;
    user->SetLogin(S("other"));
    db.SetCompatibilityLevel(80);

    // From here on the log holds what the cancel sends, which the check on views below relies on.
    scope.Fixtures().ClearLog();
    db.CancelChanges();
    EXPECT_FALSE(db.GetModified());
    // Read again by itself: the catalog's answer for the one table carries this comment.
    EXPECT_EQ(db.Tables().FindTable(S("Orders"))->Comment, S("refreshed"));
    // Table and user are looked up by name again after the cancel; the pointers taken before it
    // are not used any more.
    EXPECT_EQ(NamedItem(db.Users(), "sales]ü'user")->Login, login);
    // The level was set to 80 above, so 90 shows that the database's own properties are restored
    // along with the changed kinds.
    EXPECT_EQ(db.CompatibilityLevel, 90);
    // Views were not changed and are not read again.
    EXPECT_TRUE(scope.Fixtures().Sent(S("'V'")).isEmpty());
    EXPECT_TRUE(db.GetAlterSQL().isEmpty());
}
