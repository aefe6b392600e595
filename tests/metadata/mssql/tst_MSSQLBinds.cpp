// Defaults, rules and user-defined types, answered by fixture files in the catalog's shape:
// values parsed from stored texts, the scripts that create, drop and bind them, the script
// that re-creates a changed default and restores every binding, and what depends on them.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLDefaults.h"
#include "metadata/mssql/MSSQLDomains.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

// The default's name holds a quote, a closing bracket and a non-ASCII letter.
const char *const Zero = "dZéro'1]";
const char *const ZeroType = "Nåme'T]";

TMSDefault *Default(TMSDatabase &db, const char *name)
{
    return static_cast<TMSDefault *>(db.Defaults().FindItem(S(name), QString(), false));
}

TMSDomain *Domain(TMSDatabase &db, const char *name)
{
    return static_cast<TMSDomain *>(db.Domains().FindItem(S(name), QString(), false));
}

/// "type owner.name.column" of each record.
QStringList Records(const TMSDependencyList &list)
{
    QStringList out;
    for (const TMSDependencyInfo &d : list)
        out << d.ObjectType + u' ' + d.OwnerName + u'.' + d.ObjectName
                   + (d.ColumnName.isEmpty() ? QString() : u'.' + d.ColumnName);
    return out;
}

/// %1 the dropped name, %2 the created name, %3 and %4 the created name in a literal and in
/// brackets in a literal.
const QString Rebind2005 = S(
    // Columns in the reverse of the catalog's order, then the type.
    "EXEC sp_unbindefault N'[sales].[Orders].[na''me]]]'\r\nGO\r\n\r\n"
    "EXEC sp_unbindefault N'[dbo].[Orders].[c1]'\r\nGO\r\n\r\n"
    "EXEC sp_unbindefault N'[Money''T]]]'\r\nGO\r\n\r\n"
    "DROP DEFAULT [dbo].[%1]\r\nGO\r\n\r\n"
    "CREATE DEFAULT [dbo].[%2] AS 1\r\nGO\r\n\r\n"
    "EXEC sp_addextendedproperty 'MS_Description', N'Zero''s', 'schema', N'dbo', 'default', "
    "N'%3'\r\nGO\r\n\r\n"
    "EXEC sp_bindefault N'[dbo].[%4]', N'[sales].[Orders].[na''me]]]'\r\nGO\r\n\r\n"
    "EXEC sp_bindefault N'[dbo].[%4]', N'[dbo].[Orders].[c1]'\r\nGO\r\n\r\n"
    "EXEC sp_bindefault N'[dbo].[%4]', N'[Money''T]]]'\r\nGO\r\n\r\n"
    // A column of the type that had no binding of its own gets none after the type's.
    "EXEC sp_unbindefault N'[dbo].[Customers].[amount]'\r\nGO");

} // namespace

TEST(MSSQLBinds, DefaultsAndRulesOf2005)
{
    TMSFixtureScope scope({S("binds2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Defaults().Refresh();
    db.Rules().Refresh();
    // The column DEFAULT constraints are left out by the query itself.
    ASSERT_EQ(db.Defaults().Count(), 2);
    ASSERT_EQ(db.Rules().Count(), 1);

    const struct {
        TMSBindableItem *Item;
        const char *Value, *Create, *Drop;
    } cases[] = {
        // Blank lines after AS and around the value are not part of it.
        {Default(db, Zero), "0",
         "CREATE DEFAULT [dbo].[dZéro'1]]] AS 0\r\nGO\r\n\r\n"
         "EXEC sp_addextendedproperty 'MS_Description', N'Zero''s', 'schema', N'dbo', "
         "'default', N'dZéro''1]'\r\nGO",
         "DROP DEFAULT [dbo].[dZéro'1]]]\r\nGO"},
        // No AS outside comments and literals: the stored text is created as it stands.
        {Default(db, "dOdd"), "", "CREATE DEFAULT dOdd /* AS */ 'AS'\r\nGO",
         "DROP DEFAULT [dbo].[dOdd]\r\nGO"},
        {static_cast<TMSRule *>(db.Rules().GetItem(0)), "@v BETWEEN 1 AND 9",
         "CREATE RULE [sales].[rRange]\r\nAS\r\n@v BETWEEN 1 AND 9\r\nGO",
         "DROP RULE [sales].[rRange]\r\nGO"},
    };
    for (const auto &c : cases) {
        ASSERT_NE(c.Item, nullptr);
        SCOPED_TRACE(c.Item->GetName().toStdString());
        EXPECT_EQ(c.Item->Value, S(c.Value));
        EXPECT_EQ(c.Item->GetCreateSQL(), S(c.Create));
        EXPECT_EQ(c.Item->GetDropSQL(c.Item->GetName()), S(c.Drop));
        EXPECT_FALSE(c.Item->GetModified());
    }

    // One default read again by itself.
    TMSDefault *zero = Default(db, Zero);
    zero->Refresh();
    EXPECT_EQ(zero->Value, S("7"));
    EXPECT_EQ(zero->ObjectId, 302);
    EXPECT_EQ(zero->Comment, S("Zero's"));
    EXPECT_EQ(zero->ChangedBits, 0);
}

TEST(MSSQLBinds, ChangedDefaultIsRecreatedAndBoundAgain)
{
    TMSFixtureScope scope({S("binds2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Defaults().Refresh();
    TMSDefault *zero = Default(db, Zero);
    ASSERT_NE(zero, nullptr);

    zero->SetValue(S("1"));
    scope.Fixtures().ClearLog();
    const QString expected =
        Rebind2005.arg(S("dZéro'1]]"), S("dZéro'1]]"), S("dZéro''1]"), S("dZéro''1]]"));
    EXPECT_EQ(zero->GetAlterSQL(), expected);
    EXPECT_EQ(scope.Fixtures().Log().size(), 2);
    EXPECT_EQ(zero->Binds.size(), 4);

    // Bindings read a moment ago are trusted; older ones are read again.
    EXPECT_EQ(zero->GetAlterSQL(), expected);
    EXPECT_EQ(scope.Fixtures().Log().size(), 2);
    zero->BindsTime = QDateTime::currentDateTimeUtc().addSecs(-3);
    EXPECT_EQ(zero->GetAlterSQL(), expected);
    EXPECT_EQ(scope.Fixtures().Log().size(), 4);
}

TEST(MSSQLBinds, RenamedDefault)
{
    TMSFixtureScope scope({S("binds2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));

    // A rename alone goes through sp_rename; a comment alone updates the comment.
    db.Defaults().Refresh();
    TMSDefault *zero = Default(db, Zero);
    zero->SetName(S("dNéw"));
    zero->SetComment(S("Zero's new"));
    EXPECT_EQ(zero->GetAlterSQL(),
              S("EXEC sp_rename N'[dbo].[dZéro''1]]]', N'dNéw', 'OBJECT'\r\nGO\r\n\r\n"
                "EXEC sp_updateextendedproperty 'MS_Description', N'Zero''s new', 'schema', "
                "N'dbo', 'default', N'dNéw'\r\nGO"));

    // Renamed and changed: the bindings are read under the server's name, the old name is
    // dropped and the new one created and bound; no separate rename.
    db.Defaults().Refresh();
    zero = Default(db, Zero);
    zero->SetName(S("dNéw"));
    zero->SetValue(S("1"));
    EXPECT_EQ(zero->GetAlterSQL(), Rebind2005.arg(S("dZéro'1]]"), S("dNéw"), S("dNéw"), S("dNéw")));
}

TEST(MSSQLBinds, DependenciesOfDefaultsAndRules)
{
    TMSFixtureScope scope({S("binds2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Defaults().Refresh();
    db.Rules().Refresh();

    TMSDependencyList dependents, references;
    Default(db, Zero)->GetDependencies(dependents, references);
    EXPECT_EQ(Records(dependents),
              (QStringList{S("U dbo.Orders.c1"), S("U sales.Orders.na'me]"),
                           S("T dbo.Money'T]")}));
    EXPECT_TRUE(references.isEmpty());

    // The catalog's answer came, the binding query failed: nothing is kept.
    TMSBindableItem *rule = static_cast<TMSRule *>(db.Rules().GetItem(0));
    EXPECT_THROW(rule->GetDependencies(dependents, references), Exception);
    EXPECT_TRUE(dependents.isEmpty());
    EXPECT_TRUE(references.isEmpty());
    // The rebind script cannot be written without the bindings.
    rule->SetValue(S("@v > 0"));
    EXPECT_THROW(rule->GetAlterSQL(), Exception);
    EXPECT_FALSE(rule->BindsAreFresh());
}

TEST(MSSQLBinds, DefaultsAndRulesOf2000)
{
    TMSFixtureScope scope({S("binds2000.json"), S("catalog2000.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Defaults().Refresh();
    db.Rules().Refresh();
    TMSDefault *zero = Default(db, Zero);
    ASSERT_NE(zero, nullptr);
    // AS inside a literal or a comment is no keyword; the first one outside is.
    EXPECT_EQ(zero->Value, S("'a''s' -- AS comment"));
    EXPECT_EQ(zero->GetCreateSQL(),
              S("CREATE DEFAULT [dbo].[dZéro'1]]] AS 'a''s' -- AS comment\r\nGO\r\n\r\n"
                "EXEC sp_addextendedproperty 'MS_Description', N'Zero''s', 'user', N'dbo', "
                "'default', N'dZéro''1]'\r\nGO"));

    // Types carry no owner before 2005.
    auto *rule = static_cast<TMSRule *>(db.Rules().GetItem(0));
    rule->SetValue(S("@v >= 0"));
    EXPECT_EQ(rule->GetAlterSQL(),
              S("EXEC sp_unbindrule N'[dbo].[Items].[qty]'\r\nGO\r\n\r\n"
                "EXEC sp_unbindrule N'[Nåme''T]]]'\r\nGO\r\n\r\n"
                "DROP RULE [dbo].[rPos]\r\nGO\r\n\r\n"
                "CREATE RULE [dbo].[rPos]\r\nAS\r\n@v >= 0\r\nGO\r\n\r\n"
                "EXEC sp_bindrule N'[dbo].[rPos]', N'[dbo].[Items].[qty]'\r\nGO\r\n\r\n"
                "EXEC sp_bindrule N'[dbo].[rPos]', N'[Nåme''T]]]'\r\nGO"));
}

TEST(MSSQLBinds, NoCommentStatementsOn70)
{
    TMSFixtureScope scope({S("version70.json"), S("binds2000.json"), S("catalog2000.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    ASSERT_EQ(db.GetServerVersion(), 7);

    TMSDefault *d = db.Defaults().Add();
    d->Name = S("d7");
    d->OwnerName = S("dbo");
    d->Value = S("5");
    d->Comment = S("not kept");
    EXPECT_EQ(d->GetCreateSQL(), S("CREATE DEFAULT [dbo].[d7] AS 5\r\nGO"));
    d->ChangedBits = 1;
    EXPECT_EQ(d->GetPropertyAlterSQL(S("d7")), QString());

    TMSDomain *t = db.Domains().Add();
    t->Name = S("t7");
    t->BaseType = msftVarChar;
    t->Size = 10;
    t->NotNull = true;
    t->Comment = S("not kept");
    EXPECT_EQ(t->GetCreateSQL(), S("EXEC sp_addtype N't7', 'varchar(10)', 'NOT NULL'\r\nGO"));
}

TEST(MSSQLBinds, TypesOf2005)
{
    TMSFixtureScope scope({S("binds2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Domains().Refresh();
    ASSERT_EQ(db.Domains().Count(), 5);

    const struct {
        const char *Name;
        bool System;
        const char *Create;
    } cases[] = {
        {"Dec", false, "CREATE TYPE [dbo].[Dec]\r\nFROM decimal(10, 2) NOT NULL\r\nGO"},
        // max_length -1; the rule is bound under its owner.
        {"MaxT", false,
         "CREATE TYPE [dbo].[MaxT]\r\nFROM nvarchar(max) NOT NULL\r\nGO\r\n\r\n"
         "EXEC sp_bindrule N'[sales].[rRange]', N'[dbo].[MaxT]'\r\nGO"},
        // 100 bytes of nvarchar are 50 characters.
        {ZeroType, false,
         "CREATE TYPE [dbo].[Nåme'T]]]\r\nFROM nvarchar(50) NULL\r\nGO\r\n\r\n"
         "EXEC sp_bindefault N'[dbo].[dZéro''1]]]', N'[dbo].[Nåme''T]]]'\r\nGO\r\n\r\n"
         "EXEC sp_addextendedproperty 'MS_Description', N'Type''s', 'schema', N'dbo', "
         "'type', N'Nåme''T]'\r\nGO"},
        // A CLR type without a class names the assembly alone.
        {"Pt", false, "CREATE TYPE [sales].[Pt]\r\nEXTERNAL NAME [Geo]]Asm]\r\nGO"},
        {"sysname", true, "CREATE TYPE [dbo].[sysname]\r\nFROM nvarchar(128) NOT NULL\r\nGO"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TMSDomain *t = Domain(db, c.Name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetItemFlag(), c.System);
        EXPECT_EQ(t->GetCreateSQL(), S(c.Create));
    }
    TMSDomain *t = Domain(db, ZeroType);
    EXPECT_EQ(t->DefObject, S("dbo.dZéro'1]"));

    // A list refresh asks for names only and keeps the items it finds again.
    scope.Fixtures().ClearLog();
    db.Domains().RefreshList();
    ASSERT_EQ(scope.Fixtures().Log().size(), 1);
    EXPECT_TRUE(scope.Fixtures().Log().first().startsWith(
        S("SELECT t.name, u.name AS owner FROM sys.types t")));
    EXPECT_EQ(db.Domains().Count(), 5);
    EXPECT_EQ(Domain(db, ZeroType), t);
    EXPECT_EQ(t->GetDropSQL(t->GetName()), S("EXEC sp_droptype N'Nåme''T]'\r\nGO"));
    t->SetName(S("Typ"));
    EXPECT_EQ(t->GetAlterSQL(),
              S("EXEC sp_rename N'[dbo].[Nåme''T]]]', N'Typ', 'USERDATATYPE'\r\nGO"));
}

TEST(MSSQLBinds, TypeBindingChanges)
{
    TMSFixtureScope scope({S("binds2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    const struct {
        const char *What;
        std::function<void(TMSDomain &)> Change;
        const char *Script;
    } cases[] = {
        {"default cleared for future columns",
         [](TMSDomain &t) {
             t.DefFutureOnly = true;
             t.SetDefObject(QString());
         },
         "EXEC sp_unbindefault N'[dbo].[Nåme''T]]]', 'futureonly'\r\nGO"},
        {"default cleared",
         [](TMSDomain &t) { t.SetDefObject(QString()); },
         "EXEC sp_unbindefault N'[dbo].[Nåme''T]]]'\r\nGO"},
        {"another default for future columns",
         [](TMSDomain &t) {
             t.DefFutureOnly = true;
             t.SetDefObject(S("dbo.dOdd"));
         },
         "EXEC sp_bindefault N'[dbo].[dOdd]', N'[dbo].[Nåme''T]]]', 'futureonly'\r\nGO"},
        {"comment only",
         [](TMSDomain &t) { t.SetComment(S("New's")); },
         "EXEC sp_updateextendedproperty 'MS_Description', N'New''s', 'schema', N'dbo', "
         "'type', N'Nåme''T]'\r\nGO"},
        {"comment and rule",
         [](TMSDomain &t) {
             t.SetComment(QString());
             t.SetRuleObject(S("sales.rRange"));
         },
         "EXEC sp_dropextendedproperty 'MS_Description', 'schema', N'dbo', 'type', "
         "N'Nåme''T]'\r\nGO\r\n\r\n"
         "EXEC sp_bindrule N'[sales].[rRange]', N'[dbo].[Nåme''T]]]'\r\nGO"},
        {"rule set and taken back",
         [](TMSDomain &t) {
             t.SetRuleObject(S("sales.rRange"));
             t.SetRuleObject(QString());
         },
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        db.Domains().Refresh();
        TMSDomain *t = Domain(db, ZeroType);
        c.Change(*t);
        EXPECT_EQ(t->GetPropertyAlterSQL(t->GetName()), S(c.Script));
    }
}

TEST(MSSQLBinds, DependenciesOfTypes)
{
    TMSFixtureScope scope({S("binds2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Domains().Refresh();
    TMSDependencyList dependents, references;
    Domain(db, ZeroType)->GetDependencies(dependents, references);
    // The function that uses the type, its default and a procedure with a parameter of it;
    // the table with a column of it.
    EXPECT_EQ(Records(dependents),
              (QStringList{S("FN dbo.fnT"), S("D dbo.dZéro'1]"), S("P dbo.pPrice")}));
    EXPECT_EQ(Records(references), QStringList{S("U dbo.Orders.price")});
}

TEST(MSSQLBinds, TypesOf2000HaveNoOwner)
{
    TMSFixtureScope scope({S("binds2000.json"), S("catalog2000.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Domains().Refresh();
    ASSERT_EQ(db.Domains().Count(), 1);
    TMSDomain *t = db.Domains().GetItem(0);
    EXPECT_TRUE(t->OwnerName.isEmpty());
    EXPECT_EQ(t->Size, 50);
    EXPECT_EQ(t->GetCreateSQL(),
              S("EXEC sp_addtype N'Nåme''T]', 'nvarchar(50)', 'NULL'\r\nGO\r\n\r\n"
                "EXEC sp_bindefault N'[dbo].[dZéro''1]]]', N'[Nåme''T]]]'\r\nGO\r\n\r\n"
                "EXEC sp_bindrule N'[dbo].[rPos]', N'[Nåme''T]]]'\r\nGO\r\n\r\n"
                "EXEC sp_addextendedproperty 'MS_Description', N'Type''s', 'type', "
                "N'Nåme''T]'\r\nGO"));
    t->DefFutureOnly = true;
    t->SetDefObject(QString());
    EXPECT_EQ(t->GetPropertyAlterSQL(t->GetName()),
              S("EXEC sp_unbindefault N'[Nåme''T]]]', 'futureonly'\r\nGO"));

    // Found again by a list refresh; read again by itself, by name alone.
    db.Domains().RefreshList();
    ASSERT_EQ(db.Domains().Count(), 1);
    EXPECT_EQ(db.Domains().GetItem(0), t);
    t->Refresh();
    EXPECT_TRUE(t->NotNull);
    EXPECT_TRUE(t->DefObject.isEmpty());
    EXPECT_TRUE(t->OwnerName.isEmpty());

    TMSDependencyList dependents, references;
    t->GetDependencies(dependents, references);
    EXPECT_EQ(Records(dependents), QStringList{S("R dbo.rPos")});
    EXPECT_EQ(Records(references), QStringList{S("U dbo.Items.weight")});
}

TEST(MSSQLBinds, ObjectKindTable)
{
    const struct {
        const char *Fixture;
        int Types, Defaults, Rules;
    } cases[] = {{"catalog2005.json", 5, 9, 10}, {"catalog2000.json", 5, 7, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Fixture);
        TMSFixtureScope scope({S(c.Fixture)});
        TMSDatabase db;
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
        EXPECT_EQ(db.GetObjectKindCollection(c.Types), &db.Domains());
        EXPECT_EQ(db.GetObjectKindCollection(c.Defaults), &db.Defaults());
        EXPECT_EQ(db.GetObjectKindCollection(c.Rules), &db.Rules());
    }
}
