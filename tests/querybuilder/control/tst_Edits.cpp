// Edits of the model, each checked by the SQL it writes and, where a server runs it, by its
// rows on SQLite.

#include "QbControlSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "tests/connections/MetaFixture.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

TastPtr<TSQLQualifiedName> Name(QbBuilder &qb, const char *text)
{
    return TastPtr<TSQLQualifiedName>(qb->SQLContext()->ParseQualifiedName(QString::fromUtf8(text)));
}

/// The written text returns the rows of the reference text on SQLite.
void ExpectSameRows(const QString &text, const char *reference)
{
    TODBCDatabase *db = SqliteDatabase();
    if (!db)
        return;
    const QStringList expected = RowsOrError(*db, QString::fromUtf8(reference));
    ASSERT_FALSE(expected.value(0).startsWith(QLatin1String("ERROR"))) << reference;
    EXPECT_EQ(RowsOrError(*db, text), expected) << text.toStdString();
}

} // namespace

TEST(QbModelEdits, ATableAddedAgainTakesAFreeAlias)
{
    QbBuilder qb;
    qb.Load("select parent.a from parent");
    TztDatasource *second = qb.Member()->AddObjectFromText("parent");
    TztDatasource *third = qb.Member()->AddObjectFromText("parent");
    EXPECT_EQ(second->GetAlias(), "parent1");
    EXPECT_EQ(third->GetAlias(), "parent2");
    EXPECT_EQ(qb.Sql(), "Select parent.a From parent, parent parent1, parent parent2");
    ExpectSameRows(qb.Sql(), "select p.a from parent p, parent q, parent r");

    // A name another source already uses as its alias, and an alias equal to the table name.
    qb.Load("select * from child parent");
    EXPECT_EQ(qb.Member()->AddObjectFromText("parent")->GetAlias(), "parent1");
    TztDatasource *own = qb.Member()->AddObjectFromText("child", "CHILD");
    EXPECT_EQ(own->GetAlias(), "");
    // A node that brings a free alias keeps it.
    EXPECT_EQ(qb.Member()->AddObjectFromText("a_b x")->GetAlias(), "x");
    EXPECT_EQ(qb.Sql(), "Select * From child parent, parent parent1, child, a_b x");
}

TEST(QbModelEdits, DerivedTablesAreNamedQueryThenQuery1)
{
    QbBuilder qb;
    qb.Load("select parent.a from parent");
    TztDatasource *first = qb.Member()->AddDerivedTable();
    TztDatasource *second = qb.Member()->AddDerivedTable();
    EXPECT_EQ(first->GetAlias(), "Query");
    EXPECT_EQ(second->GetAlias(), "Query1");
    second->Free();

    // The derived table's own query is edited like the main one.
    auto *derived = static_cast<TztDataSourceQuery *>(first);
    ASSERT_TRUE(derived->SubQuery());
    TztUnionSubQuery *inner = derived->SubQuery()->FirstUnionSubQuery();
    TztDatasource *child = inner->AddObjectFromText("child");
    inner->SelectList()->AddFieldItem(child, Name(qb, "pa").get())->SetOutputByUser(true);
    EXPECT_EQ(qb.Sql(), "Select parent.a From parent, (Select child.pa From child) Query");
    ExpectSameRows(qb.Sql(), "select p.a from parent p, (select pa from child) q");
    // Its columns follow its query.
    ASSERT_TRUE(derived->GetFields());
    EXPECT_EQ(derived->GetFields()->GetCount(), 1);
}

TEST(QbModelEdits, LinksTakeEveryJoinKind)
{
    QbBuilder qb;
    qb.Load("select parent.a, child.id from parent, child order by 1, 2");
    TztLink *link = qb.Member()->AddLink(qb.Source("parent"), Name(qb, "a").get(),
                                         qb.Source("child"), Name(qb, "pa").get());
    EXPECT_TRUE(link->IsFieldLink);
    EXPECT_EQ(qb.Sql(), "Select parent.a, child.id From parent Inner Join child On parent.a = "
                        "child.pa Order By 1, 2");
    ExpectSameRows(qb.Sql(), "select p.a, c.id from parent p join child c on p.a = c.pa "
                             "order by 1, 2");
    const struct
    {
        TastNodeClass Kind;
        const char *Join;
        const char *Reference;
    } kinds[] = {
        {&TSQLJoinKindLeft::StaticClass, "Left Join",
         "select p.a, c.id from parent p left join child c on p.a = c.pa order by 1, 2"},
        {&TSQLJoinKindRight::StaticClass, "Right Join",
         "select p.a, c.id from parent p right join child c on p.a = c.pa order by 1, 2"},
        {&TSQLJoinKindFull::StaticClass, "Full Join",
         "select p.a, c.id from parent p full join child c on p.a = c.pa order by 1, 2"},
        {&TSQLJoinKindInner::StaticClass, "Inner Join",
         "select p.a, c.id from parent p join child c on p.a = c.pa order by 1, 2"},
    };
    for (const auto &kind : kinds) {
        link->ApplyJoinKind(kind.Kind);
        EXPECT_TRUE(qb.Sql().contains(QLatin1String(kind.Join))) << qb.Sql().toStdString();
        ExpectSameRows(qb.Sql(), kind.Reference);
    }
    // The link's flags follow the join kind.
    link->SetFirstAllRows(true);
    EXPECT_TRUE(link->FirstAllRows);
    EXPECT_FALSE(link->SecondAllRows);
}

TEST(QbModelEdits, WhereLinksWriteTheOldOuterJoins)
{
    // No server here runs these: the texts are what the dialects with those forms expect.
    struct Case
    {
        bool Plus;
        TastNodeClass Kind;
        const char *Where;
    };
    const Case cases[] = {
        {true, &TSQLJoinKindLeft::StaticClass, "Where parent.a = child.pa(+)"},
        {true, &TSQLJoinKindRight::StaticClass, "Where parent.a(+) = child.pa"},
        {true, &TSQLJoinKindInner::StaticClass, "Where parent.a = child.pa"},
        {false, &TSQLJoinKindLeft::StaticClass, "Where parent.a *= child.pa"},
        {false, &TSQLJoinKindRight::StaticClass, "Where parent.a =* child.pa"},
        {false, &TSQLJoinKindInner::StaticClass, "Where parent.a = child.pa"},
    };
    for (const Case &c : cases) {
        QbBuilder qb;
        qb.Provider.AnsiJoins = false;
        qb.Provider.PlusJoins = c.Plus;
        qb.Provider.StarJoins = !c.Plus;
        qb.Load("select parent.a, child.id from parent, child where parent.a = child.pa");
        ASSERT_FALSE(qb.Member()->UseJoinSyntax);
        ASSERT_EQ(qb.Member()->RootGroup()->LinkCount(), 1);
        TztLink *link = qb.Member()->RootGroup()->GetLink(0);
        EXPECT_EQ(link->Placement, 1);
        link->ApplyJoinKind(c.Kind);
        EXPECT_EQ(qb.Sql(), QStringLiteral("Select parent.a, child.id From parent, child ")
                                + QString::fromUtf8(c.Where));
        // Written texts load again with the same join kind.
        const QString text = qb.Sql();
        qb.Load("select 1");
        qb.Load(text);
        EXPECT_EQ(qb.Sql(), text);
    }
    // Asking all rows of the first end and then of the second leaves only the second.
    QbBuilder qb;
    qb.Provider.AnsiJoins = false;
    qb.Provider.StarJoins = true;
    qb.Load("select parent.a from parent, child where parent.a = child.pa");
    TztLink *link = qb.Member()->RootGroup()->GetLink(0);
    link->SetFirstAllRows(true);
    link->SetSecondAllRows(true);
    EXPECT_FALSE(link->FirstAllRows);
    EXPECT_TRUE(link->SecondAllRows);
    EXPECT_EQ(qb.Sql(), "Select parent.a From parent, child Where parent.a =* child.pa");
}

TEST(QbModelEdits, ARemovedSourceTakesItsLinksAndRows)
{
    QbBuilder qb;
    qb.Load("select p.a, c.id, x.x1 from parent p join child c on c.pa = p.a "
            "join a_b x on x.x1 = p.b where c.score > 1 and p.title is not null order by c.id");
    qb.Source("c")->Free();
    EXPECT_EQ(qb.Member()->RootGroup()->LinkCount(), 1);
    EXPECT_EQ(qb.Sql(), "Select p.a, x.x1 From parent p Inner Join a_b x On x.x1 = p.b "
                        "Where p.title Is Not Null");
    ExpectSameRows(qb.Sql(), "select p.a, x.x1 from parent p join a_b x on x.x1 = p.b "
                             "where p.title is not null");

    // A refused deletion changes nothing.
    qb->OnBeforeDeleteDatasource = [](TztQueryBuilder *, TztUnionSubQuery *, TztDatasource *,
                                      bool &allow) { allow = false; };
    const QString before = qb.Sql();
    qb.Source("x")->Free();
    EXPECT_EQ(qb.Sql(), before);
}

TEST(QbModelEdits, UnionMemberOperations)
{
    QbBuilder qb;
    qb.Load("select p.a from parent p join child c on c.pa = p.a where c.score > 5");
    TztUnionSubQuery *first = qb.Member();
    qb.Source("p")->SetLeft(40);
    qb.Source("p")->SetTop(70);
    first->CopyToNewUnionSubQuery();
    ASSERT_EQ(qb->Query()->UnionSubQueryCount(), 2);
    TztUnionSubQuery *copy = qb.Member(1);
    EXPECT_EQ(qb->Query()->ActiveUnionSubQuery(), copy);
    EXPECT_EQ(qb.Source("p", 1)->Left(), 40);
    EXPECT_EQ(qb.Source("p", 1)->Top(), 70);
    EXPECT_EQ(qb.Sql(), "Select p.a From parent p Inner Join child c On c.pa = p.a "
                        "Where c.score > 5 Union Select p.a From parent p Inner Join child c "
                        "On c.pa = p.a Where c.score > 5");
    ExpectSameRows(qb.Sql(), "select p.a from parent p join child c on c.pa = p.a "
                             "where c.score > 5 union select 3 where 0 = 1");

    // A new member, moved to the front, put in brackets, and removed again.
    copy->NewUnionSubQuery();
    TztUnionSubQuery *fresh = qb.Member(2);
    fresh->AddObjectFromText("a_b");
    fresh->SetUnionOperatorFromText("Union All");
    fresh->MoveLeft();
    fresh->MoveLeft();
    EXPECT_EQ(qb.Member(0), fresh);
    fresh->EncloseInBrackets();
    // The set operator belongs to the member it stands before: first, none is written.
    EXPECT_TRUE(qb.Sql().startsWith(QLatin1String("(Select * From a_b) Union Select p.a")))
        << qb.Sql().toStdString();
    EXPECT_EQ(fresh->ParentGroup()->GetUnionOperatorSQL(), "Union All");
    TztPopupMenu *menu = copy->GetPopupMenu(nullptr);
    ASSERT_TRUE(menu->Find("ztQBRemove"));
    EXPECT_TRUE(menu->Find("ztQBRemove")->Enabled);
    menu->Trigger("ztQBRemove");
    fresh->Free();
    EXPECT_EQ(qb->Query()->UnionSubQueryCount(), 1);
    EXPECT_FALSE(qb.Member()->GetPopupMenu(nullptr)->Find("ztQBRemove")->Enabled);
    // The group left empty by the removal stays until its brackets go.
    EXPECT_EQ(qb.Sql(), "Select p.a From parent p Inner Join child c On c.pa = p.a "
                        "Where c.score > 5");
}

TEST(QbModelEdits, DialectRefusalsChangeNothing)
{
    QbBuilder qb;
    qb.Provider.Unions = false;
    qb.Load("select parent.a from parent");
    try {
        qb.Member()->NewUnionSubQuery();
        ADD_FAILURE() << "no refusal";
    } catch (const Exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "The server doesn't support unions.");
    }
    qb.Provider.Unions = true;
    qb.Provider.UnionBrackets = false;
    EXPECT_THROW(qb.Member()->EncloseInBrackets(), Exception);
    EXPECT_EQ(qb.Sql(), "Select parent.a From parent");
    EXPECT_EQ(qb->Query()->UnionSubQueryCount(), 1);
    // A union in a sub-query follows the sub-query flags.
    qb.Provider.SubQueryUnions = false;
    qb.Load("select q.pa from (select pa from child) q");
    auto *derived = static_cast<TztDataSourceQuery *>(qb.Source("q"));
    EXPECT_THROW(derived->SubQuery()->FirstUnionSubQuery()->NewUnionSubQuery(), Exception);
    qb.Member()->NewUnionSubQuery();
    EXPECT_EQ(qb->Query()->UnionSubQueryCount(), 2);
}

TEST(QbModelEdits, SortsStayWhereTheyStand)
{
    QbBuilder qb;
    // A statement of one block: the sort is the block's.
    EXPECT_EQ(qb.Load("select parent.a from parent order by parent.b desc"),
              "Select parent.a From parent Order By parent.b Desc");
    // A union's sort comes after the whole union and is edited on its first member.
    EXPECT_EQ(qb.Load("select parent.a from parent union select 2 order by 1 desc"),
              "Select parent.a From parent Union Select 2 Order By 1 Desc");
    // A bracketed first member with a sort of its own and a sort of the union: both stay.
    const char *both = "(select parent.a from parent order by parent.b desc) union select 5 "
                       "order by 1";
    EXPECT_EQ(qb.Load(both), "(Select parent.a From parent Order By parent.b Desc) Union "
                             "Select 5 Order By 1");
    // Its own sort is the one the member's rows edit.
    TztSelectItem *b = qb.Row("parent.b");
    ASSERT_TRUE(b);
    b->SetSortType(1);
    EXPECT_EQ(qb.Sql(), "(Select parent.a From parent Order By parent.b) Union Select 5 Order By 1");
}
