// Dependency rows of SQL Server tables, views and procedures routed to the dependents or the
// references list: the dependency catalog's rows and what each kind asks on top (bound
// defaults and rules, foreign keys both ways, types and XML schema collections of columns),
// for both catalog forms; procedure group members are told apart before 2005.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLProcedures.h"
#include "metadata/mssql/MSSQLTables.h"
#include "metadata/mssql/MSSQLViews.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

QStringList RoutedRecords(const TMSDependencyList &list)
{
    QStringList lines;
    for (const TMSDependencyInfo &d : list) {
        QString line = d.ObjectType + u' ' + d.OwnerName + u'.' + d.ObjectName;
        if (!d.ColumnName.isEmpty())
            line += u'.' + d.ColumnName;
        if (!d.ParentName.isEmpty())
            line += QStringLiteral(" parent=") + d.ParentName;
        if (!d.OwnColumnName.isEmpty())
            line += QStringLiteral(" own=") + d.OwnColumnName;
        if (d.GroupNumber)
            line += QStringLiteral(" group=") + QString::number(d.GroupNumber);
        if (d.Usage)
            line += QStringLiteral(" usage=") + QString::number(d.Usage);
        lines << line;
    }
    return lines;
}

enum class DpndKind { Table, View, Procedure };

TMSBaseDpndObject *PlaceDpndObject(TMSDatabase &db, DpndKind kind, const QString &name,
                                   const QString &owner, int number)
{
    TMSBaseItem *item = nullptr;
    switch (kind) {
    case DpndKind::Table: item = db.Tables().InsertItem(0); break;
    case DpndKind::View: item = db.Views().InsertItem(0); break;
    case DpndKind::Procedure: {
        TMSProcedure *p = db.Procedures().InsertItem(0);
        p->Number = quint16(number);
        item = p;
        break;
    }
    }
    item->Name = name;
    item->OwnerName = owner;
    return item;
}

} // namespace

TEST(MSSQLDependencies, RowsRoutedPerKindAndCatalog)
{
    const QStringList tableReferences{S("D dbo.dNull own=qty"), S("R dbo.rPos own=qty"),
                                      S("U sales.Regions.code"), S("T dbo.Money own=price")};
    const struct {
        const char *Catalog;
        DpndKind ObjectKind;
        const char *Name, *Owner;
        int Number;
        QStringList Dependents, References;
    } cases[] = {
        // The view reads a column; another table's foreign key points at this one; defaults,
        // rules, the referenced table and column types are what this one uses.
        {"2005", DpndKind::Table, "Bé'st]", "dbo", 1,
         {S("V dbo.vBest own=price usage=4"), S("F dbo.FK_Línes_Bé'st] parent=Línes own=id")},
         tableReferences + QStringList{S("XC dbo.Doc'Coll own=doc")}},
        {"2000", DpndKind::Table, "Bé'st]", "dbo", 1,
         {S("V dbo.vBest own=price usage=4"), S("F dbo.FK_Línes_Bé'st] parent=Línes own=id")},
         tableReferences},
        {"2005", DpndKind::View, "Vüe]'", "sales", 1, {},
         {S("U dbo.Orders.total usage=4"), S("T dbo.Money own=price")}},
        // Group member 2 calls member 3 of another group and is called by member 1.
        {"2000", DpndKind::Procedure, "pÄnd'er]", "dbo", 2, {S("P dbo.pCaller group=1")},
         {S("P dbo.pOther group=3"), S("U dbo.Items.label usage=4")}},
        // The catalog views know no group numbers: none asked, none read.
        {"2005", DpndKind::Procedure, "pÄnd'er]", "dbo", 2, {S("P dbo.pCaller")}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Catalog) + ' ' + c.Name);
        TMSFixtureScope scope({S("usage%1.json").arg(QLatin1String(c.Catalog)),
                               S("catalog%1.json").arg(QLatin1String(c.Catalog))});
        TMSDatabase db;
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
        TMSBaseDpndObject *object =
            PlaceDpndObject(db, c.ObjectKind, S(c.Name), S(c.Owner), c.Number);
        TMSDependencyList dependents, references;
        object->GetDependencies(dependents, references);
        EXPECT_EQ(RoutedRecords(dependents), c.Dependents);
        EXPECT_EQ(RoutedRecords(references), c.References);
        // XML schema collections exist from 2005 on only.
        EXPECT_EQ(scope.Fixtures().Sent(S("xml_schema_collections")).isEmpty(),
                  QLatin1String(c.Catalog) == u"2000");
    }
}

TEST(MSSQLDependencies, FailingUsageQueryEmptiesBothLists)
{
    // The dependency query answers; the query for the types of the columns fails.
    TMSFixtureScope scope({S("deps2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    TMSBaseDpndObject *view = PlaceDpndObject(db, DpndKind::View, S("Orders"), S("dbo"), 1);
    TMSDependencyList dependents, references;
    dependents.append(TMSDependencyInfo());
    EXPECT_THROW(view->GetDependencies(dependents, references), Exception);
    EXPECT_TRUE(dependents.isEmpty());
    EXPECT_TRUE(references.isEmpty());
}
