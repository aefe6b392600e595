// Stored procedures and user-defined functions, answered by fixture files in the catalog's
// shape: the bulk load of every routine in a few queries, parameters and their defaults,
// stored texts joined from their pieces, definitions rebuilt for CLR and encrypted routines,
// numbered procedure groups, and the change scripts.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLFields.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLProcedures.h"
#include "metadata/mssql/MSSQLUDFs.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

/// "name type = default OUTPUT" of each parameter, with its comment after "#".
QStringList Declarations(const TMSArguments &arguments)
{
    QStringList list;
    for (int i = 0; i < arguments.Count(); ++i) {
        const TMSArgument *a = arguments.GetItem(i);
        QString d = a->Name() + u' ' + a->GetDeclaration();
        if (!a->Comment().isEmpty())
            d += u'#' + a->Comment();
        list << d;
    }
    return list;
}

TMSProcedure *Procedure(TMSDatabase &db, const char *name, const char *owner = "dbo")
{
    return static_cast<TMSProcedure *>(db.Procedures().FindItem(S(name), S(owner), false));
}

TMSUDF *Function(TMSDatabase &db, const char *name)
{
    return static_cast<TMSUDF *>(db.UDFs().FindItem(S(name), S("dbo"), false));
}

} // namespace

TEST(MSSQLRoutines, ProceduresOf2005LoadInTwoQueries)
{
    TMSFixtureScope scope({S("routines2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    scope.Fixtures().ClearLog();
    db.Procedures().Refresh();
    // Procedures of all kinds, then every parameter; a parameter of a procedure that is not
    // in the list is skipped.
    EXPECT_EQ(scope.Fixtures().Log().size(), 2) << scope.Fixtures().Log().join('\n').toStdString();
    ASSERT_EQ(db.Procedures().Count(), 4);

    const TMSProcedure *orders = Procedure(db, "GetOrders");
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->Number, 1);
    EXPECT_TRUE(orders->Def.startsWith(S("CREATE PROCEDURE dbo.GetOrders\r\n")));
    EXPECT_EQ(orders->Comment, S("Reads orders"));
    // nvarchar sizes come as bytes; the catalog views keep no T-SQL defaults for member 1.
    EXPECT_EQ(Declarations(orders->Arguments()),
              (QStringList{S("@id int OUTPUT#Order id"), S("@name nvarchar(20)")}));

    const TMSProcedure *second = Procedure(db, "GetOrders;2");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Number, 2);
    // Defaults of a group member come from its header; a comment cannot be set on them.
    EXPECT_EQ(Declarations(second->Arguments()),
              (QStringList{S("@a int = 7"), S("@b char(1) = 'x'")}));

    const TMSProcedure *hidden = Procedure(db, "Hidden");
    EXPECT_TRUE(hidden->IsEncryption);
    EXPECT_TRUE(hidden->Def.isEmpty());
    EXPECT_EQ(hidden->GetCreateSQL(),
              S("CREATE PROCEDURE [dbo].[Hidden]\r\nWITH ENCRYPTION\r\nAS\r\n"
                "/* encrypted */\r\nGO"));

    const TMSProcedure *clr = Procedure(db, "ClrProc", "sales");
    ASSERT_NE(clr, nullptr);
    EXPECT_TRUE(clr->IsCLR);
    EXPECT_EQ(clr->ExecAs, msecOwner);
    EXPECT_EQ(clr->GetCreateSQL(),
              S("CREATE PROCEDURE [sales].[ClrProc]\r\n  @n int\r\n  WITH EXECUTE AS OWNER\r\n"
                "AS\r\nEXTERNAL NAME [Asm].[Ns.Cls].[Run]\r\nGO"));
}

TEST(MSSQLRoutines, ProcedureLookupByGroupNumber)
{
    TMSFixtureScope scope({S("routines2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Procedures().Refresh();
    const struct { const char *Name; const char *Owner; int Number; } cases[] = {
        {"GetOrders", "", 1},          // no owner counts as dbo
        {"GetOrders;2", "", 2},
        {"GetOrders ; 2", "dbo", 2},
        {"getorders;2", "", 0},        // exact case on a case-sensitive collection
        {"GetOrders;x", "", 0},        // not a number: the whole text is the name
        {"GetOrders;3", "", 0},
        {"ClrProc", "", 1},            // not in dbo: the plain lookup takes any owner
        {"ClrProc", "sales", 1},
    };
    for (const auto &c : cases) {
        auto *p = static_cast<TMSProcedure *>(
            db.Procedures().FindItem(S(c.Name), S(c.Owner), false));
        SCOPED_TRACE(c.Name);
        if (c.Number == 0) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->Number, c.Number);
        }
    }
    const TMSProcedures &all = db.Procedures();
    EXPECT_EQ(all.FindProcedureNear(S("GetOrders"), S("dbo"), 0, 2), 2);
    EXPECT_EQ(all.FindProcedureNear(S("GetOrders"), S("dbo"), 3, 1), 1);
    EXPECT_EQ(all.FindProcedureNear(S("Gone"), S("dbo"), 1, 1), -1);
}

TEST(MSSQLRoutines, ProcedureTextOf2000JoinsItsPieces)
{
    TMSFixtureScope scope({S("routines2000.json"), S("catalog2000.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    const QString whole = S("CREATE PROCEDURE dbo.LongProc (@a int = 5 OUTPUT,\r\n  @b char(1) = "
                            "'x') AS\r\nSELECT 'piece two'  \r\nSELECT 'three'");
    // With all procedures (one piece query for all) and alone (its own piece query).
    scope.Fixtures().ClearLog();
    db.Procedures().Refresh();
    EXPECT_EQ(scope.Fixtures().Log().size(), 3);
    ASSERT_EQ(db.Procedures().Count(), 2);
    TMSProcedure *p = Procedure(db, "LongProc");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Procedure(db, "dt_sys")->SystemFlag);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(p->Def, whole);
        EXPECT_EQ(p->Comment, S("Long one"));
        // Defaults from the header: before OUTPUT, and of the last parameter before the
        // parenthesis that closes the list.
        EXPECT_EQ(Declarations(p->Arguments()),
                  (QStringList{S("@a int = 5 OUTPUT#Input a"), S("@b char(1) = 'x'")}));
        p->Def.clear();
        p->Arguments().Clear();
        p->Refresh();
    }
}

TEST(MSSQLRoutines, ProcedureChangeScripts)
{
    TMSFixtureScope scope({S("routines2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Procedures().Refresh();
    TMSProcedure *p = Procedure(db, "GetOrders");

    // A parameter renamed in a new list of the same types changes nothing.
    TMSArguments renamed(nullptr, [](TMSArguments *c) -> std::unique_ptr<TMSArgument> {
        return std::make_unique<TMSSPArgument>(c);
    });
    renamed.Assign(p->Arguments());
    renamed.GetItem(0)->SetName(S("@key"));
    p->SetArguments(renamed);
    EXPECT_EQ(p->ChangedBits, 0);
    static_cast<TMSSPArgument *>(renamed.GetItem(1))->SetIsOutput(true);
    p->SetArguments(renamed);
    EXPECT_EQ(p->ChangedBits, 2);

    p->Arguments().GetItem(0)->SetComment(QString());
    p->SetComment(S("Reads all orders"));
    const QString script = p->GetPropertyAlterSQL(S("GetOrders"));
    EXPECT_TRUE(script.startsWith(S("ALTER PROCEDURE dbo.GetOrders\r\n"))) << script.toStdString();
    EXPECT_TRUE(script.contains(S(
        "EXEC sp_updateextendedproperty 'MS_Description', N'Reads all orders', 'schema', "
        "N'dbo', 'procedure', N'GetOrders'\r\nGO")));
    // The renamed parameter's comment was read under the old name: it is dropped by the new.
    EXPECT_TRUE(script.contains(S("EXEC sp_dropextendedproperty 'MS_Description', 'schema', "
                                  "N'dbo', 'procedure', N'GetOrders', 'parameter', "
                                  "N'@key'\r\nGO")));

    // A comment on a group member's parameter is not kept; its CREATE names the member.
    TMSProcedure *second = Procedure(db, "GetOrders;2");
    second->Arguments().GetItem(0)->SetComment(S("ignored"));
    EXPECT_TRUE(second->Arguments().GetItem(0)->Comment().isEmpty());
    second->SetDef(QString());
    second->SetBody(S("\r\n  SELECT 3\r\n\r\n"));
    EXPECT_EQ(second->GetCreateSQL(),
              S("CREATE PROCEDURE [dbo].[GetOrders] ;2\r\n    @a int = 7,\r\n    @b char(1) = "
                "'x'\r\n\r\nAS\r\n  SELECT 3\r\nGO"));
    EXPECT_EQ(second->GetDropSQL(S("GetOrders")), S("DROP PROCEDURE [dbo].[GetOrders]\r\nGO"));
}

TEST(MSSQLRoutines, FunctionsOf2005LoadInFiveQueries)
{
    TMSFixtureScope scope({S("routines2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    scope.Fixtures().ClearLog();
    db.UDFs().Refresh();
    // Functions, parameters, returned columns, returned constraints and their columns.
    EXPECT_EQ(scope.Fixtures().Log().size(), 5) << scope.Fixtures().Log().join('\n').toStdString();
    ASSERT_EQ(db.UDFs().Count(), 4);

    const TMSUDF *add = Function(db, "fnAdd");
    EXPECT_EQ(add->Kind, msukScalar);
    EXPECT_EQ(add->RetType, msftInt);
    EXPECT_EQ(Declarations(add->Arguments()),
              (QStringList{S("@a int#First"), S("@b varchar(10)")}));

    // The CLR function's definition names its parameters and keeps the return size.
    const TMSUDF *clr = Function(db, "fnClr");
    EXPECT_TRUE(clr->IsCLR);
    EXPECT_EQ(clr->GetCreateSQL(),
              S("CREATE FUNCTION [dbo].[fnClr]\r\n  ( @x nvarchar(10) = 'dflt' )\r\n"
                "RETURNS nvarchar(100)\r\n  WITH EXECUTE AS CALLER, RETURNS NULL ON NULL INPUT\r\n"
                "AS\r\nEXTERNAL NAME [Asm].[Ns.F].[Calc]\r\nGO"));

    const TMSUDF *table = Function(db, "fnTable");
    EXPECT_EQ(table->Kind, msukTable);
    ASSERT_EQ(table->RetFields().Count(), 2);
    EXPECT_EQ(table->RetFields().GetItem(1)->Size, 30);
    ASSERT_EQ(table->RetConstraints.size(), 2u);   // the column default is no constraint
    EXPECT_EQ(table->RetConstraints[0].Kind, 3);
    EXPECT_EQ(table->RetConstraints[0].Def, S("([label]<>'')"));
    // Key columns in key order, not column order.
    EXPECT_EQ(table->RetConstraints[1].Def, S("PRIMARY KEY (label, id)"));
    QString columns, constraints;
    table->GetReturnTableParts(columns, constraints);
    EXPECT_EQ(constraints, S("  ([label]<>''),\r\n  PRIMARY KEY (label, id)"));

    const TMSUDF *secret = Function(db, "fnSecret");
    EXPECT_TRUE(secret->IsEncryption);
    EXPECT_EQ(secret->GetCreateSQL(),
              S("CREATE FUNCTION [dbo].[fnSecret]\r\n  (  )\r\nRETURNS TABLE\r\n"
                "WITH ENCRYPTION\r\nAS\r\n/* encrypted */\r\nGO"));
}

TEST(MSSQLRoutines, FunctionsOf2000TakeDefaultsFromTheHeader)
{
    TMSFixtureScope scope({S("routines2000.json"), S("catalog2000.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    scope.Fixtures().ClearLog();
    db.UDFs().Refresh();
    // Functions, then their columns (parameters and return value); no piece or constraint
    // query is needed.
    EXPECT_EQ(scope.Fixtures().Log().size(), 2) << scope.Fixtures().Log().join('\n').toStdString();
    TMSUDF *f = Function(db, "fnDef");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsSchemaBinding);
    EXPECT_EQ(f->RetType, msftInt);
    // @a is found past @ab; a comma inside a literal does not end the default.
    EXPECT_EQ(Declarations(f->Arguments()),
              (QStringList{S("@ab int"), S("@a int = 5#A"), S("@c varchar(5) = 'p,q'")}));

    f->Arguments().GetItem(0)->SetComment(S("Second's"));
    f->Arguments().GetItem(1)->SetComment(S("Changed"));
    f->SetDef(f->Def + S(" -- v2"));
    const QString script = f->GetAlterSQL();
    EXPECT_TRUE(script.startsWith(S("ALTER FUNCTION dbo.fnDef ("))) << script.toStdString();
    EXPECT_TRUE(script.contains(S("EXEC sp_addextendedproperty 'MS_Description', N'Second''s', "
                                  "'user', N'dbo', 'function', N'fnDef', 'parameter', "
                                  "N'@ab'\r\nGO")));
    EXPECT_TRUE(script.contains(S("EXEC sp_updateextendedproperty 'MS_Description', "
                                  "N'Changed', 'user', N'dbo', 'function', N'fnDef', "
                                  "'parameter', N'@a'\r\nGO")));
    EXPECT_EQ(f->GetDropSQL(S("fnDef")), S("DROP FUNCTION [dbo].[fnDef]\r\nGO"));
}
