// Partition functions and schemes, answered by fixture files in the catalog's shape: the bulk
// load of boundary values and file groups, the creation scripts, the change scripts that split
// and merge the ranges of a function in use, renames, and what uses what.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLPartitions.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

// The name holds a closing bracket, an accented letter and a quote, so each kind of quoting shows.
// Inside brackets only the bracket doubles, [pf]]é'], while inside a string literal only the quote
// doubles, as in N'ps]é''' for the scheme below.
const char *const UsedName = "pf]é'";
const char *const SchemeName = "ps]é'";

const QStringList Files{S("partitions2005.json"), S("catalog2005.json")};

// The owner is passed empty because partition functions belong to no schema. The cast is unchecked
// and relies on the collection holding TMSPartitionFunc items; callers test the result for null
// where a missing name should fail cleanly.
TMSPartitionFunc *Func(TMSDatabase &db, const char *name)
{
    return static_cast<TMSPartitionFunc *>(db.PartitionFuncs().FindItem(S(name), QString(),
                                                                         false));
}

TMSPartitionScheme *Scheme(TMSDatabase &db, const char *name)
{
    return static_cast<TMSPartitionScheme *>(
        db.PartitionSchemes().FindItem(S(name), QString(), false));
}

// Writes each entry as owner.name:type@parent and keeps the separators when a part is empty. A
// scheme therefore reads ".ps]é':PS@", and an index with its table reads
// "sales.PK_Sales:IX@Sales".
QStringList Names(const TMSDependencyList &list)
{
    QStringList names;
    for (const TMSDependencyInfo &d : list)
        names << d.OwnerName + u'.' + d.ObjectName + u':' + d.ObjectType + u'@' + d.ParentName;
    return names;
}

} // namespace

TEST(MSSQLPartitions, FunctionsLoadWithTheirValuesInTwoQueries)
{
    // Declared before the database so that it is destroyed after it; the fixtures stay in place
    // for the database's whole life.
    TMSFixtureScope scope(Files);
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    // Drops what connecting has logged, so the count below covers the refresh alone.
    scope.Fixtures().ClearLog();
    db.PartitionFuncs().Refresh();
    // Two queries serve all four functions, so the values are not fetched function by function. On
    // failure the message lists the statements that were sent.
    EXPECT_EQ(scope.Fixtures().Log().size(), 2) << scope.Fixtures().Log().join('\n').toStdString();
    ASSERT_EQ(db.PartitionFuncs().Count(), 4);
    EXPECT_FALSE(db.PartitionFuncs().GetModified());

    const struct { const char *Name; const char *Script; } cases[] = {
        {UsedName, "CREATE PARTITION FUNCTION [pf]]é'] (int)\r\nAS RANGE RIGHT\r\n"
                   "FOR VALUES (10, 20)\r\nGO"},
        {"pfDate", "CREATE PARTITION FUNCTION [pfDate] (datetime)\r\nAS RANGE LEFT\r\n"
                   "FOR VALUES ('2024-01-01 00:00:00.000')\r\nGO"},
        // No values; the comment follows as a new property.
        {"pfFree", "CREATE PARTITION FUNCTION [pfFree] (int)\r\nAS RANGE LEFT\r\n"
                   "FOR VALUES ()\r\nGO\r\n\r\nEXEC sp_addextendedproperty 'MS_Description', "
                   "N'Free''d', 'partition function', N'pfFree'\r\nGO"},
        // nvarchar lengths come as bytes; Unicode values keep their letters.
        {"pfText", "CREATE PARTITION FUNCTION [pfText] (nvarchar(50) COLLATE "
                   "Latin1_General_CI_AS)\r\nAS RANGE LEFT\r\nFOR VALUES (N'a''b', N'é')\r\nGO"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TMSPartitionFunc *f = Func(db, c.Name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetCreateSQL(), S(c.Script));
        // Right after a load the saved and the current boundary values must be the same list, or
        // an untouched function would already look changed.
        EXPECT_EQ(f->SavedValues, f->Values);
        EXPECT_EQ(f->GetDropSQL(f->GetName()),
                  QStringLiteral("DROP PARTITION FUNCTION %1\r\nGO").arg(QuoteName(f->GetName())));
    }
    const TMSPartitionFunc *used = Func(db, UsedName);
    EXPECT_EQ(used->ObjectId, 65536);
    EXPECT_TRUE(used->RangeRight);
    EXPECT_EQ(used->CreateDate.date(), QDate(2024, 1, 2));

    // One function alone reads its own values.
    scope.Fixtures().ClearLog();
    Func(db, "pfText")->Refresh();
    EXPECT_EQ(scope.Fixtures().Log().size(), 2);
    // Values are held as finished SQL literals, with the N prefix and the doubled quote, which is
    // why N'a''b' appears in the creation script exactly as it is stored here.
    EXPECT_EQ(Func(db, "pfText")->SavedValues, (QStringList{S("N'a''b'"), S("N'é'")}));
}

TEST(MSSQLPartitions, SchemesLoadWithTheirFileGroups)
{
    TMSFixtureScope scope(Files);
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    scope.Fixtures().ClearLog();
    // The functions are not loaded in this test. The function name in the script below must come
    // with the scheme's own rows, still within two queries.
    db.PartitionSchemes().Refresh();
    EXPECT_EQ(scope.Fixtures().Log().size(), 2);
    ASSERT_EQ(db.PartitionSchemes().Count(), 2);
    TMSPartitionScheme *ps = Scheme(db, SchemeName);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->GetCreateSQL(),
              S("CREATE PARTITION SCHEME [ps]]é']\r\nAS PARTITION [pf]]é']\r\n"
                "TO ([FG1], [FG2], [FG]]é'])\r\nGO\r\n\r\nEXEC sp_addextendedproperty "
                "'MS_Description', N'Spreads', 'partition scheme', N'ps]é'''\r\nGO"));
    // With false the names come plain, for reading; with true they come bracketed, as the script
    // needs them.
    EXPECT_EQ(ps->FileGroupsText(false), S("FG1, FG2, FG]é'"));
    // A file group may take several partitions.
    EXPECT_EQ(Scheme(db, "psText")->FileGroupsText(true), S("[PRIMARY], [PRIMARY], [FG2]"));

    // Emptied first, so that the full list afterwards can only come from the refresh of this one
    // scheme.
    ps->FileGroups.clear();
    scope.Fixtures().ClearLog();
    ps->Refresh();
    EXPECT_EQ(scope.Fixtures().Log().size(), 2);
    EXPECT_EQ(ps->FileGroups, (QStringList{S("FG1"), S("FG2"), S("FG]é'")}));
    EXPECT_EQ(ps->FunctionName, S(UsedName));
}

TEST(MSSQLPartitions, FunctionChangeScripts)
{
    const QString split30 = S("ALTER PARTITION FUNCTION [pf]]é'] ()\r\nSPLIT RANGE (30)\r\nGO");
    const QString merge20 = S("ALTER PARTITION FUNCTION [pf]]é'] ()\r\nMERGE RANGE (20)\r\nGO");
    // Shared by the two cases that combine a rename with new values, since both orders of the
    // calls must end in the same text.
    const QString freeCreate = S("CREATE PARTITION FUNCTION [pfNew] (int)\r\nAS RANGE LEFT\r\n"
                                 "FOR VALUES (5)\r\nGO\r\n\r\nEXEC sp_addextendedproperty "
                                 "'MS_Description', N'Free''d', 'partition function', "
                                 "N'pfNew'\r\nGO");
    const struct {
        const char *Title;
        const char *Function;
        // Each change gets the function under test and the scheme SchemeName, which is built on
        // UsedName. Cases about other functions ignore the scheme.
        std::function<void(TMSPartitionFunc &, TMSPartitionScheme &)> Change;
        QString Script;
        const char *NameAfter;
    } cases[] = {
        {"split with the next file group, then merge", UsedName,
         [](TMSPartitionFunc &f, TMSPartitionScheme &s) {
             // NextUsed maps a new boundary value to the file group for its partition. Going from
             // 10, 20 to 10, 30 adds 30 and removes 20. NEXT USED has to come before the split,
             // because SQL Server places the new partition in the group marked by then.
             s.NextUsed.insert(S("30"), S("FG]é'"));
             f.SetValues({S("10"), S("30")});
         },
         S("ALTER PARTITION SCHEME [ps]]é']\r\nNEXT USED [FG]]é']\r\nGO\r\n\r\n") + split30
             + S("\r\n\r\n") + merge20,
         UsedName},
        {"a new value no scheme has a file group for", UsedName,
         [](TMSPartitionFunc &f, TMSPartitionScheme &s) {
             // The file group is recorded for 25, but the value added is 30. The key does not
             // match, so the script holds the split without a NEXT USED statement.
             s.NextUsed.insert(S("25"), S("FG2"));
             f.SetValues({S("10"), S("20"), S("30")});
         },
         split30, UsedName},
        {"values compared without case, comment changed too", "pfText",
         [](TMSPartitionFunc &f, TMSPartitionScheme &) {
             // N'A''B' matches the loaded N'a''b' when case is ignored, so it causes neither a
             // split nor a merge. Only N'z' is new, and the comment statement follows the split.
             f.SetValues({S("N'A''B'"), S("N'é'"), S("N'z'")});
             f.SetComment(S("New"));
         },
         S("ALTER PARTITION FUNCTION [pfText] ()\r\nSPLIT RANGE (N'z')\r\nGO\r\n\r\n"
           "EXEC sp_addextendedproperty 'MS_Description', N'New', 'partition function', "
           "N'pfText'\r\nGO"),
         "pfText"},
        {"a function in use keeps its name", UsedName,
         [](TMSPartitionFunc &f, TMSPartitionScheme &) { f.SetName(S("other")); },
         QString(), UsedName},
        {"a free function is dropped and created under its new name", "pfFree",
         [](TMSPartitionFunc &f, TMSPartitionScheme &) {
             // SQL Server has no statement that renames a partition function, hence the drop and
             // create. The drop also removes the extended property, so the unchanged comment is
             // written again under the new name.
             f.SetName(S("pfNew"));
         },
         S("DROP PARTITION FUNCTION [pfFree]\r\nGO\r\n\r\nCREATE PARTITION FUNCTION [pfNew] "
           "(int)\r\nAS RANGE LEFT\r\nFOR VALUES ()\r\nGO\r\n\r\nEXEC "
           "sp_addextendedproperty 'MS_Description', N'Free''d', 'partition function', "
           "N'pfNew'\r\nGO"),
         "pfNew"},
        {"rename, then values: one drop and one create", "pfFree",
         [](TMSPartitionFunc &f, TMSPartitionScheme &) {
             // The drop must use the name the server knows, pfFree, while the create carries the
             // new name and the value 5 together.
             f.SetName(S("pfNew"));
             f.SetValues({S("5")});
         },
         S("DROP PARTITION FUNCTION [pfFree]\r\nGO\r\n\r\n") + freeCreate, "pfNew"},
        {"values, then rename: one drop and one create", "pfFree",
         [](TMSPartitionFunc &f, TMSPartitionScheme &) {
             // The value is set while the function still has its old name, yet no SPLIT for 5 may
             // remain in the script, as the create already includes it.
             f.SetValues({S("5")});
             f.SetName(S("pfNew"));
         },
         S("DROP PARTITION FUNCTION [pfFree]\r\nGO\r\n\r\n") + freeCreate, "pfNew"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Title);
        // Every case gets its own fixtures and database, so a change recorded by one case cannot
        // leak into the script of the next.
        TMSFixtureScope scope(Files);
        TMSDatabase db;
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
        db.PartitionFuncs().Refresh();
        // The schemes must be loaded before the change runs: it receives a reference to one of
        // them, looked up by name.
        db.PartitionSchemes().Refresh();
        TMSPartitionFunc *f = Func(db, c.Function);
        ASSERT_NE(f, nullptr);
        c.Change(*f, *Scheme(db, SchemeName));
        EXPECT_EQ(f->GetAlterSQL(), c.Script);
        // For the function in use, SetName leaves the old name standing, which also explains that
        // case's empty script.
        EXPECT_EQ(f->GetName(), S(c.NameAfter));
    }
}

// A new file group list or a new name replaces the scheme by drop and create, and the comment is
// added again because the drop takes it along. Changing the comment alone leaves the scheme in
// place; an empty comment becomes sp_dropextendedproperty.
TEST(MSSQLPartitions, SchemeChangeScripts)
{
    const QString create = S("CREATE PARTITION SCHEME [ps2]\r\nAS PARTITION [pf]]é']\r\n"
                             "TO ([FG1], [FG2])\r\nGO\r\n\r\nEXEC sp_addextendedproperty "
                             "'MS_Description', N'Spreads', 'partition scheme', N'ps2'\r\nGO");
    const struct {
        const char *Title;
        std::function<void(TMSPartitionScheme &)> Change;
        QString Script;
    } cases[] = {
        {"file groups", [](TMSPartitionScheme &s) { s.SetFileGroups({S("FG1"), S("FG2")}); },
         S("DROP PARTITION SCHEME [ps]]é']\r\nGO\r\n\r\nCREATE PARTITION SCHEME [ps]]é']\r\n"
           "AS PARTITION [pf]]é']\r\nTO ([FG1], [FG2])\r\nGO\r\n\r\nEXEC "
           "sp_addextendedproperty 'MS_Description', N'Spreads', 'partition scheme', "
           "N'ps]é'''\r\nGO")},
        {"comment", [](TMSPartitionScheme &s) { s.SetComment(S("")); },
         S("EXEC sp_dropextendedproperty 'MS_Description', 'partition scheme', N'ps]é'''\r\nGO")},
        {"file groups, then rename",
         [](TMSPartitionScheme &s) {
             // Two recorded changes still give one drop, under the old name, and one create with
             // the new groups and name.
             s.SetFileGroups({S("FG1"), S("FG2")});
             s.SetName(S("ps2"));
         },
         S("DROP PARTITION SCHEME [ps]]é']\r\nGO\r\n\r\n") + create},
        {"rename, then file groups",
         [](TMSPartitionScheme &s) {
             // The reverse order must give the same script, so the result depends on the final
             // state and not on the sequence of calls.
             s.SetName(S("ps2"));
             s.SetFileGroups({S("FG1"), S("FG2")});
         },
         S("DROP PARTITION SCHEME [ps]]é']\r\nGO\r\n\r\n") + create},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Title);
        TMSFixtureScope scope(Files);
        TMSDatabase db;
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
        // Only the schemes are loaded; the creation part takes the function's name from the scheme
        // itself.
        db.PartitionSchemes().Refresh();
        TMSPartitionScheme *s = Scheme(db, SchemeName);
        c.Change(*s);
        EXPECT_EQ(s->GetAlterSQL(), c.Script);
    }
}

TEST(MSSQLPartitions, WhatUsesWhat)
{
    TMSFixtureScope scope(Files);
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.PartitionFuncs().Refresh();
    db.PartitionSchemes().Refresh();
    // The same two lists go through every call below. The exact comparisons thus also show that
    // earlier entries are replaced, not added to.
    TMSDependencyList dependents, references;

    Func(db, UsedName)->GetDependencies(dependents, references);
    EXPECT_EQ(Names(dependents), QStringList{S(".ps]é':PS@")});
    EXPECT_TRUE(references.isEmpty());

    Scheme(db, SchemeName)->GetDependencies(dependents, references);
    EXPECT_EQ(Names(references), QStringList{S(".pf]é':PF@")});
    // A table placed on the scheme stands alone with an empty parent, while an index names its
    // table as parent.
    EXPECT_EQ(Names(dependents), (QStringList{S("dbo.Blobs:U@"), S("sales.PK_Sales:IX@Sales")}));

    // A scheme whose data space is not found uses nothing and is used by nothing.
    references.append(TMSDependencyInfo());
    // Both lists arrive filled, dependents with the two entries from the call before, so the empty
    // results show that they are cleared even when nothing is found.
    Scheme(db, "psText")->GetDependencies(dependents, references);
    EXPECT_TRUE(dependents.isEmpty());
    EXPECT_TRUE(references.isEmpty());
}
