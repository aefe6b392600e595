// Every script the SQL Server loader writes, cut at its "GO" lines as the server's tools cut
// it: each batch read by the SQL Server tokenizer keeps its quoted strings and bracketed names
// whole. Objects of every kind come from the fixture catalogs, are scripted as read, then
// renamed to a name holding a quote, a bracket and a non-ASCII letter and given such a
// comment, and scripted again.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLAggregates.h"
#include "metadata/mssql/MSSQLAssemblies.h"
#include "metadata/mssql/MSSQLDDLTriggers.h"
#include "metadata/mssql/MSSQLDefaults.h"
#include "metadata/mssql/MSSQLDomains.h"
#include "metadata/mssql/MSSQLFiles.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLObjectGrants.h"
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

#include <functional>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

// One suffix strains both kinds of quoting at once: the quote has to be doubled inside a string
// literal and the closing bracket doubled inside a bracketed name. An object v1 becomes v1'ä],
// which is [v1'ä]]] as a bracketed name and N'v1''ä]' as a literal.
const QString OddName = S("'ä]");
const QString OddComment = S("it's ]ö");

/// The scripts of one object: as read, then renamed and commented.
QStringList ScriptsOfItem(TMSBaseItem &item, bool withGrants)
{
    // A copy taken before the rename, because the DROP and description scripts need the name the
    // object was read under, and the new name is built from it.
    const QString name = item.GetName();
    // These scripts are built before any setter runs, so they show the object as the fixtures
    // delivered it.
    QStringList scripts{item.GetCreateSQL(), item.GetDropSQL(name),
                        item.GetCommentSQL(name, true)};
    // Kinds that do not implement the grants interface give a null cast and are passed over, so
    // the flag can be set for a collection without knowing its item type.
    if (auto *grants = dynamic_cast<IMSObjectGrants *>(&item); grants && withGrants)
        scripts << grants->GetGrantsSQL();
    // The value is a finished T-SQL literal, so its quote is already doubled here. OddComment is
    // plain text, and doubling its quote is left to the script writer.
    if (auto *bindable = dynamic_cast<TMSBindableItem *>(&item))
        bindable->SetValue(S("N'it''s ]ü'"));
    // Description and name are both changed before GetAlterSQL is called, so a single script has
    // to cope with the two changes together.
    item.SetComment(OddComment);
    item.SetName(name + OddName);
    // The second CREATE is taken from the changed object, which sends the odd name and comment
    // through the create path as well as the alter path.
    scripts << item.GetAlterSQL() << item.GetCreateSQL();
    return scripts;
}

/// The scripts of every object of \a collection and of the sub-objects of tables and views.
QStringList ScriptsOfCollection(TMetaItemsCollection &collection, bool withGrants)
{
    QStringList scripts;
    for (int i = 0; i < collection.Count(); ++i) {
        // The collection hands out TMetaObject pointers. An item that is not a TMSBaseItem has
        // none of the scripts ScriptsOfItem asks for, so it takes the short path below.
        auto *item = dynamic_cast<TMSBaseItem *>(collection.GetItem(i));
        if (!item) {
            // Stored reports: their row's INSERT, UPDATE or DELETE.
            TMetaObject *object = collection.GetItem(i);
            // The rename has to come first, so that the odd name is part of the row that the alter
            // script writes.
            object->SetName(object->GetName() + OddName);
            scripts << object->GetAlterSQL();
            continue;
        }
        // For an item that is not a TMSTable this list stays empty, and the recursion below does
        // nothing.
        std::vector<TRefreshableMetaCollection *> subs;
        if (auto *table = dynamic_cast<TMSTable *>(item))
            for (TRefreshableMetaCollection *c : table->SubCollections())
                subs.push_back(c);
        // Sub-objects are scripted before their table, while the table still has its original
        // name. The recursion also renames them, so by the time ScriptsOfItem reaches the table
        // they carry odd names and comments, and whatever its scripts say of them is tested with
        // those. Grants are not asked for at this level.
        for (TRefreshableMetaCollection *sub : subs)
            if (auto *items = dynamic_cast<TMetaItemsCollection *>(sub))
                scripts << ScriptsOfCollection(*items, false);
        scripts << ScriptsOfItem(*item, withGrants);
    }
    return scripts;
}

} // namespace

// Each case loads one collection from its own fixtures and passes every script through
// UnclosedQuotedTokens, which has to return an empty list. A quote left single, as in N'it's ]ö',
// would end the string after "it" and open another that runs on past the end of its batch. A
// failed script does not stop the rest, but a failed connection ends the whole test.
TEST(MSSQLScriptBatches, EveryKindKeepsItsQuotesInsideItsBatches)
{
    using Pick = std::function<TMetaItemsCollection &(TMSDatabase &)>;
    // Several kinds run against both a 2000 and a 2005 catalog because the scripts differ: a
    // description is addressed through 'user' on the older server and through 'schema' on the
    // newer one.
    const struct {
        const char *Label;
        QStringList Files;
        // A function rather than a reference, since the database it picks from is created anew
        // inside the loop. The lambdas need their explicit return type: without it they would
        // return the collection by value.
        Pick Collection;
        // Set for the permissions case alone; the other rows rely on the default.
        bool WithGrants = false;
        int AtLeast = 1;   ///< objects the fixtures hold, so no case passes empty
    } cases[] = {
        {"tables 2005", {S("constraints2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Tables(); }},
        {"tables 2000", {S("constraints2000.json"), S("catalog2000.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Tables(); }},
        {"tables with permissions", {S("objectgrants2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Tables(); }, true},
        {"views 2005", {S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Views(); }},
        {"views 2000", {S("catalog2000.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Views(); }},
        {"procedures 2005", {S("routines2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Procedures(); }},
        {"procedures 2000", {S("routines2000.json"), S("catalog2000.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Procedures(); }},
        {"functions 2005", {S("routines2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.UDFs(); }},
        {"functions 2000", {S("routines2000.json"), S("catalog2000.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.UDFs(); }},
        {"defaults 2005", {S("binds2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Defaults(); }},
        {"defaults 2000", {S("binds2000.json"), S("catalog2000.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Defaults(); }},
        {"rules 2000", {S("binds2000.json"), S("catalog2000.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Rules(); }},
        {"types 2005", {S("binds2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Domains(); }},
        {"types 2000", {S("binds2000.json"), S("catalog2000.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Domains(); }},
        {"users 2005", {S("users2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Users(); }},
        {"users 2000", {S("users2000.json"), S("catalog2000.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Users(); }},
        {"schemas", {S("users2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Schemas(); }},
        {"file groups", {S("files.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.FileGroups(); }},
        {"files", {S("files.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Files(); }},
        {"assemblies", {S("assemblies2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Assemblies(); }},
        {"partition functions", {S("partitions2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.PartitionFuncs(); }},
        {"partition schemes", {S("partitions2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.PartitionSchemes(); }},
        {"synonyms", {S("synonyms2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Synonyms(); }},
        {"aggregates", {S("synonyms2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Aggregates(); }},
        {"DDL triggers", {S("ddltriggers2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.DDLTriggers(); }},
        {"XML schema collections", {S("xml2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.XMLSchemaColls(); }},
        {"reports", {S("reports2005.json"), S("catalog2005.json")},
         [](TMSDatabase &db) -> TMetaItemsCollection & { return db.Reports(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        // Declared before the database, so the fixtures are still in place when the database is
        // destroyed at the end of the pass.
        TMSFixtureScope scope(c.Files + QStringList{S("empty.json")});
        TMSDatabase db;
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
        // The scripts are produced by renaming the loaded objects in place. That does no harm to
        // later cases, because this database is discarded with the pass.
        TMetaItemsCollection &collection = c.Collection(db);
        collection.Refresh();
        EXPECT_GE(collection.Count(), c.AtLeast);
        // The list is complete before the first check, so by then the objects have already been
        // renamed. The script is printed on failure because the unclosed tokens alone do not tell
        // which object they came from.
        for (const QString &script : ScriptsOfCollection(collection, c.WithGrants))
            EXPECT_EQ(testsupport::UnclosedQuotedTokens(script), QStringList())
                << script.toStdString();
    }
}

// SetName has to rewrite the stored definition as well as the name. A bracketed name stays
// bracketed, and a plain one stays plain as long as the new name is a regular identifier.
TEST(MSSQLScriptBatches, ARenameWritesTheNewNameInTheFormTheDefinitionUses)
{
    // For v'ä] the three closing brackets in [v'ä]]] are the doubled one from the name plus the
    // one that ends it. The old name a]b has to be found in its escaped form, [a]]b]. A non-ASCII
    // letter needs no brackets, so vÄ_2 stays plain, while the space and quote in v 1' force them.
    const struct {
        const char *Def, *OldName, *NewName, *Expected;
    } cases[] = {
        {"CREATE VIEW [dbo].[v1] AS SELECT 1", "v1", "v'ä]",
         "CREATE VIEW [dbo].[v'ä]]] AS SELECT 1"},
        {"CREATE VIEW [dbo].[a]]b] AS SELECT 1", "a]b", "c", "CREATE VIEW [dbo].[c] AS SELECT 1"},
        {"CREATE VIEW dbo.v1 AS SELECT 1", "v1", "vÄ_2", "CREATE VIEW dbo.vÄ_2 AS SELECT 1"},
        {"CREATE VIEW dbo.v1 AS SELECT 1", "v1", "v 1'", "CREATE VIEW dbo.[v 1'] AS SELECT 1"},
        // Only the first occurrence is the object's own name.
        {"CREATE VIEW v1 AS SELECT v1 FROM [v1]", "v1", "w]",
         "CREATE VIEW [w]]] AS SELECT v1 FROM [v1]"},
    };
    TMSFixtureScope scope({S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Def);
        // The views are made by hand instead of being loaded, so that each definition can have
        // exactly the form under test.
        TMSView *view = db.Views().InsertItem(0);
        // The fields are written directly to set up the old state without triggering the rewrite;
        // the SetName call below is the step being tested.
        view->Name = S(c.OldName);
        view->OwnerName = S("dbo");
        view->Def = S(c.Def);
        view->SetName(S(c.NewName));
        EXPECT_EQ(view->Def, S(c.Expected));
        // Matching the expected text is not the whole check: the quote in [v'ä]]] must also be
        // read as part of the name and not as the start of a string.
        EXPECT_EQ(testsupport::UnclosedQuotedTokens(view->Def), QStringList());
    }
}
