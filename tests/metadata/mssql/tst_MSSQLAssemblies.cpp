// CLR assemblies, answered by fixture files in the catalog's shape: every assembly and every
// file in two queries, one assembly alone, the CREATE script with file names or stored
// contents, the ALTER ASSEMBLY scripts of file, permission and visibility changes, and the
// objects an assembly implements.

#include "metadata/mssql/MSSQLAssemblies.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

// This name needs both kinds of quoting: in brackets the closing bracket doubles, [Asm'ü]]1], and
// in a literal the quote doubles, N'Asm''ü]1'.
const char *const AsmName = "Asm'ü]1";

// Writes each file as name#id, so one list comparison checks names, ids and their order.
QStringList FileTexts(const TMSAssemblyFiles &files)
{
    QStringList list;
    for (const TMSAssemblyFile &f : files)
        list << f.Name + u'#' + QString::number(f.Id);
    return list;
}

// The cast relies on the collection holding TMSAssembly items. A missing name gives nullptr, so
// callers that expect the item check it first.
TMSAssembly *Assembly(TMSDatabase &db, const char *name)
{
    return static_cast<TMSAssembly *>(db.Assemblies().FindItem(S(name), QString(), false));
}

// Three batches in a fixed order: the assembly must exist before it can be altered or given a
// comment. Visibility needs its own ALTER because CREATE ASSEMBLY has no option for it. The stored
// comment is Tools', written N'Tools'''.
const char *const CreateText =
    "CREATE ASSEMBLY [Asm'ü]]1]\r\n  AUTHORIZATION [Ow]]ner]\r\nFROM \r\n  N'f''1.dll',\r\n"
    "  N'f2.dll'\r\nWITH PERMISSION_SET = EXTERNAL_ACCESS\r\nGO\r\n\r\n"
    "ALTER ASSEMBLY [Asm'ü]]1]\r\nWITH VISIBILITY = OFF\r\nGO\r\n\r\n"
    "EXEC sp_addextendedproperty 'MS_Description', N'Tools''', 'ASSEMBLY', N'Asm''ü]1'\r\nGO";

} // namespace

TEST(MSSQLAssemblies, EveryAssemblyAndFileInTwoQueriesAndOneAlone)
{
    // Declared before the database, so it is destroyed after it and the fixtures outlast every use
    // of the connection.
    TMSFixtureScope scope({S("assemblies2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    EXPECT_EQ(db.GetObjectKindCollection(11), &db.Assemblies());
    // Drops what connecting sent, so the count below covers the refresh alone.
    scope.Fixtures().ClearLog();
    db.Assemblies().Refresh();
    // With four assemblies, asking for the files of each one separately would make five queries,
    // not two.
    EXPECT_EQ(scope.Fixtures().Log().size(), 2) << scope.Fixtures().Log().join('\n').toStdString();
    ASSERT_EQ(db.Assemblies().Count(), 4);
    // Filling the items from rows must not count as an edit.
    EXPECT_FALSE(db.Assemblies().GetModified());

    // Permission sets 1..3 map to the three words; anything else reads as SAFE.
    const struct { const char *Name; TMSAssemblyPermission Permission; } sets[] = {
        {AsmName, msapExternalAccess}, {"Odd", msapSafe}, {"Plain", msapSafe},
        {"Risky", msapUnsafe}};
    for (const auto &c : sets) {
        SCOPED_TRACE(c.Name);
        ASSERT_NE(Assembly(db, c.Name), nullptr);
        EXPECT_EQ(Assembly(db, c.Name)->Permission, c.Permission);
    }
    EXPECT_EQ(FileTexts(Assembly(db, "Plain")->Files()), QStringList{S("plain.dll#1")});
    // An assembly without file rows keeps an empty list and is still listed.
    EXPECT_TRUE(Assembly(db, "Odd")->Files().isEmpty());

    TMSAssembly *a = Assembly(db, AsmName);
    // The first pass checks what the bulk load left. The Refresh() that ends it reads this
    // assembly alone, and the second pass expects the same values from that path.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(FileTexts(a->Files()), (QStringList{S("f'1.dll#1"), S("f2.dll#2")}));
        // Called before the log is cleared, so a query it may send is not counted with those of
        // the single refresh.
        EXPECT_EQ(a->ReadFiles(), a->Files());
        EXPECT_FALSE(a->Visible);
        EXPECT_EQ(a->ClrName, S("asm, version=1.0.0.0"));
        // Held as the plain name; the bracket is doubled only when the script is written, as
        // [Ow]]ner].
        EXPECT_EQ(a->Principal, S("Ow]ner"));
        EXPECT_EQ(a->CreateDate, QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
        EXPECT_EQ(a->GetCreateSQL(), S(CreateText));
        // Nothing was changed since the load, so there is nothing to alter.
        EXPECT_EQ(a->GetAlterSQL(), S(""));
        // Alone: its row, then its files.
        scope.Fixtures().ClearLog();
        a->Refresh();
        EXPECT_EQ(scope.Fixtures().Log().size(), 2);
    }
}

TEST(MSSQLAssemblies, CreateWithStoredContents)
{
    TMSFixtureScope scope({S("assemblies2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Assemblies().Refresh();
    // The two files become two binary literals in place of the quoted names. Everything outside
    // the FROM part matches CreateText.
    EXPECT_EQ(Assembly(db, AsmName)->GetCreateSQLWithContent(true),
              S("CREATE ASSEMBLY [Asm'ü]]1]\r\n  AUTHORIZATION [Ow]]ner]\r\n"
                "FROM 0x4D5A90, \r\n0x0102\r\n\r\nWITH PERMISSION_SET = EXTERNAL_ACCESS\r\nGO"
                "\r\n\r\nALTER ASSEMBLY [Asm'ü]]1]\r\nWITH VISIBILITY = OFF\r\nGO\r\n\r\n"
                "EXEC sp_addextendedproperty 'MS_Description', N'Tools''', 'ASSEMBLY', "
                "N'Asm''ü]1'\r\nGO"));
    // No principal, visible, no comment: the statement alone.
    EXPECT_EQ(Assembly(db, "Odd")->GetCreateSQL(),
              S("CREATE ASSEMBLY [Odd]\r\nFROM \r\nWITH PERMISSION_SET = SAFE\r\nGO"));
}

TEST(MSSQLAssemblies, ChangeScripts)
{
    TMSFixtureScope scope({S("assemblies2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    // Plain names, as SetFiles() takes them; the quote in f1 is doubled only in the scripts.
    const QString f1 = S("f'1.dll"), f2 = S("f2.dll"), f3 = S("f3.dll");
    const QString alter = S("ALTER ASSEMBLY [Asm'ü]]1]\r\n");
    // File changes are worked out by name. Going from {f1, f2} to {f1, f3} drops f2 and adds f3;
    // going to {f3} keeps no old file, so DROP FILE ALL is written instead of a list; the same
    // names under ids 7 and 8 give no script.
    const struct
    {
        const char *Name;
        std::function<void(TMSAssembly &)> Change;
        // The whole expected text; empty when the change must write nothing.
        QString Script;
    } cases[] = {
        {"one file swapped",
         [&](TMSAssembly &a) { a.SetFiles({{f1, 1}, {f3, 0}}); },
         alter + S("  DROP FILE \r\n    N'f2.dll'\r\n  ADD FILE FROM \r\n    N'f3.dll'\r\nGO")},
        {"every file replaced",
         [&](TMSAssembly &a) { a.SetFiles({{f3, 0}}); },
         alter + S("  DROP FILE ALL\r\n  ADD FILE FROM \r\n    N'f3.dll'\r\nGO")},
        {"a file dropped, quote doubled",
         [&](TMSAssembly &a) { a.SetFiles({{f2, 2}}); },
         alter + S("  DROP FILE \r\n    N'f''1.dll'\r\nGO")},
        {"same names, other ids: no change",
         [&](TMSAssembly &a) { a.SetFiles({{f1, 7}, {f2, 8}}); }, S("")},
        {"permission alone on the WITH line",
         [](TMSAssembly &a) { a.SetPermission(msapUnsafe); },
         alter + S("  WITH PERMISSION_SET = UNSAFE\r\nGO")},
        {"two options on their own lines",
         [](TMSAssembly &a) {
             // Both values differ from the loaded EXTERNAL_ACCESS and OFF, so two options are
             // written, each on its own line. A single option stays on the WITH line.
             a.SetPermission(msapSafe);
             a.SetVisible(true);
         },
         alter + S("  WITH\r\n    PERMISSION_SET = SAFE,\r\n    VISIBILITY = ON\r\nGO")},
        {"unchecked data alone writes nothing",
         [](TMSAssembly &a) { a.UnCheckData = true; }, S("")},
        {"unchecked data goes with a file change, options first",
         [&](TMSAssembly &a) {
             a.UnCheckData = true;
             // SetFiles() takes the complete wanted list, so f1 and f2 are passed again; leaving
             // them out would script their removal. The new file has id 0.
             a.SetFiles({{f1, 1}, {f2, 2}, {f3, 0}});
         },
         alter + S("  WITH UNCHECKED DATA\r\n  ADD FILE FROM \r\n    N'f3.dll'\r\nGO")},
        {"comment",
         [](TMSAssembly &a) { a.SetComment(S("Neu'")); },
         S("EXEC sp_updateextendedproperty 'MS_Description', N'Neu''', 'ASSEMBLY', "
           "N'Asm''ü]1'\r\nGO")},
        {"visibility and dropped comment",
         [](TMSAssembly &a) {
             a.SetVisible(true);
             // A blank comment counts as none: the property is dropped, not updated to a space.
             a.SetComment(S(" "));
         },
         alter + S("  WITH VISIBILITY = ON\r\nGO\r\n\r\nEXEC sp_dropextendedproperty "
                   "'MS_Description', 'ASSEMBLY', N'Asm''ü]1'\r\nGO")},
        {"rename writes nothing and keeps the name",
         [](TMSAssembly &a) { a.SetName(S("Other")); }, S("")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Reading again discards the edits of the case before, so each script shows one change.
        // The item is looked up anew after the refresh, not kept across it.
        db.Assemblies().Refresh();
        TMSAssembly *a = Assembly(db, AsmName);
        ASSERT_NE(a, nullptr);
        c.Change(*a);
        EXPECT_EQ(a->GetAlterSQL(), c.Script);
        // Checked after every case, but it matters for the rename, where SetName() must leave the
        // old name in place.
        EXPECT_EQ(a->GetName(), S(AsmName));
    }
    // A new assembly is created, not altered.
    db.Assemblies().Refresh();
    TMSAssembly *added = db.Assemblies().Add();
    added->SetName(S("New"));
    added->SetFiles({{S("/lib/n'.dll"), 0}});
    // The mark makes GetAlterSQL() return the CREATE script. Owner, permission and visibility were
    // not set, so the script has no AUTHORIZATION, says SAFE and needs no visibility batch.
    added->Modify(mkCreated);
    EXPECT_EQ(added->GetAlterSQL(),
              S("CREATE ASSEMBLY [New]\r\nFROM \r\n  N'/lib/n''.dll'\r\n"
                "WITH PERMISSION_SET = SAFE\r\nGO"));
}

TEST(MSSQLAssemblies, ImplementedObjectsAreDependents)
{
    TMSFixtureScope scope({S("assemblies2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Assemblies().Refresh();
    TMSDependencyList dependents, references;
    Assembly(db, AsmName)->GetDependencies(dependents, references);
    QStringList listed;
    // Each entry reads as owner.name type, in the order the list holds them.
    for (const TMSDependencyInfo &d : dependents)
        listed << d.OwnerName + u'.' + d.ObjectName + u' ' + d.ObjectType;
    EXPECT_EQ(listed, (QStringList{S("sales.ClrProc PC"), S("dbo.fnClr FS")}));
    EXPECT_TRUE(references.isEmpty());
    // A failing usage query leaves both lists empty and passes its error on.
    EXPECT_EQ(testsupport::MessageOf(
                  [&] { Assembly(db, "Plain")->GetDependencies(dependents, references); }),
              S("Query timeout expired"));
    // The list still held two entries from the call above, so being empty shows that the failed
    // call cleared it.
    EXPECT_TRUE(dependents.isEmpty());
    EXPECT_TRUE(references.isEmpty());
}
