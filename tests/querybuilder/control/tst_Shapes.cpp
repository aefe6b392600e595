// How statements become model objects and what those objects answer: rows for the clauses,
// windows' places and captions, dialect changes, relations, brackets and captions of tabs.

#include "QbControlSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qb;
using namespace qbtest;

namespace {

/// The rows of the first member as "expression:flags" (o output, g grouped, s sort type,
/// w/h condition type, then the criteria).
QStringList RowsOf(QbBuilder &qb)
{
    // Builds one string per row, with the flags in a fixed order so that whole lists can be
    // compared. A row that is only sorted descending gives "child.score:s2w"; one that only
    // filters gives "child.note:w [= 'y']".
    QStringList rows;
    TztSelectList *list = qb.Member()->SelectList();
    for (int i = 0; i < list->ItemCount(); ++i) {
        TztSelectItem *row = list->GetItem(i);
        // The empty row that ends the list has no expression and would otherwise appear in every
        // result.
        if (!row->Expression())
            continue;
        QString flags;
        if (row->Output())
            flags += 'o';
        if (row->Grouping())
            flags += 'g';
        // Zero means the row is not sorted and adds nothing; a descending sort is 2 and gives
        // "s2".
        if (row->SortType())
            flags += QStringLiteral("s%1").arg(row->SortType());
        // Any condition type other than the two named ones shows as "u", so an unexpected type
        // fails the comparison instead of passing as "w".
        flags += row->ConditionType() == ctHaving ? 'h' : row->ConditionType() == ctWhere ? 'w' : 'u';
        QString text = row->GetExpressionText() + ':' + flags;
        // The index is the "or" column of the grid, so the brackets appear in column order.
        for (int c = 0; c < row->CriteriaCount(); ++c)
            text += QStringLiteral(" [%1]").arg(row->GetCriteriaText(c));
        rows << text;
    }
    return rows;
}

} // namespace

TEST(QbShapes, ClausesBecomeRows)
{
    struct Case
    {
        const char *Sql;
        QStringList Rows;
    };
    // The expression text leaves out the aggregate, so count(*) shows as "*" and sum(child.score)
    // as "child.score"; the "h" tells them from plain rows. Two conditions joined by And on one
    // expression need two rows, since cells side by side in one row mean Or. A star in the select
    // list makes no row at all.
    const Case cases[] = {
        {"select * from child", {}},
        {"select child.id, child.id from child", {"child.id:ow", "child.id:ow"}},
        {"select child.id from child where child.note = 'y'",
         {"child.id:ow", "child.note:w [= 'y']"}},
        {"select child.id from child where child.score = 1 and child.score = 2",
         {"child.id:ow", "child.score:w [= 1]", "child.score:w [= 2]"}},
        {"select child.id from child group by child.pa", {"child.id:ow", "child.pa:gh"}},
        {"select count(*) from child", {"*:oh"}},
        {"select sum(child.score) from child having sum(child.score) > 10",
         {"child.score:oh [> 10]"}},
        // A row made for a sort is a row for values (a criterion typed on it is written).
        {"select child.id from child order by child.score desc",
         {"child.id:ow", "child.score:s2w"}},
    };
    for (const Case &c : cases) {
        // A new builder for each case, so rows and options of one statement can't reach the next.
        QbBuilder qb;
        qb.Load(QString::fromUtf8(c.Sql));
        EXPECT_EQ(RowsOf(qb), c.Rows) << c.Sql;
        // Exactly one empty row ends the list.
        TztSelectList *list = qb.Member()->SelectList();
        EXPECT_FALSE(list->GetItem(list->ItemCount() - 1)->Expression()) << c.Sql;
    }
}

TEST(QbShapes, UncheckingAFieldWithACriterionKeepsTheRow)
{
    QbBuilder qb;
    qb.Load("select child.id, child.score from child where child.score > 5");
    // Removes the field from the output, but the row also holds "> 5"; dropping the row would
    // silently widen the result. The row therefore stays and loses only its "o" flag.
    qb.Member()->SelectList()->RemoveFieldItems(
        qb.Source("child"), TastPtr<TSQLQualifiedName>(
                                qb->SQLContext()->ParseQualifiedName("score")).get());
    EXPECT_EQ(RowsOf(qb), QStringList({"child.id:ow", "child.score:w [> 5]"}));
    EXPECT_EQ(qb.Sql(), "Select child.id From child Where child.score > 5");
}

TEST(QbShapes, WindowsFindAFreePlace)
{
    QbBuilder qb;
    // With snapping off, the expected points below are plain sums of positions, sizes and gaps.
    qb->SnapToGrid = false;
    qb->Width = 800;
    qb.Load("select * from parent");
    TztDatasource *first = qb.Source("parent");
    first->SetWidth(160);
    EXPECT_EQ(qb.Member()->FindFreePlace(first), QPoint(10, 10));
    first->SetLeft(10);
    first->SetTop(10);
    first->SetHeight(100);
    TztDatasource *second = qb.Member()->AddObjectFromText("child");
    second->SetWidth(160);
    // The place is to the right of the first window: its left 10, its width 160 and a gap of 60
    // give 230. The second window would end at 390, which fits in 800.
    EXPECT_EQ(qb.Member()->FindFreePlace(second), QPoint(10 + 160 + 60, 10));
    qb->Width = 350;   // no second column fits
    // Ending at 390 is too wide for 350, so the search goes back to the left edge and below the
    // first window: top 10, height 100 and a gap of 20 give 130.
    EXPECT_EQ(qb.Member()->FindFreePlace(second), QPoint(10, 130));
}

TEST(QbShapes, CaptionsCountTheCheckedFields)
{
    QbBuilder qb;
    qb->SetTableChecksCountInCaption(true);
    // The prefix shows a star for all columns, then the number of fields checked one by one, so
    // p.* with p.a and p.b gives "(*2)". With nothing checked there is no prefix, and without an
    // alias the table name stands alone.
    const struct
    {
        const char *Sql;
        const char *Caption;
    } cases[] = {
        {"select p.a, p.b from parent p", "(2)p (parent)"},
        {"select p.* from parent p", "(*)p (parent)"},
        {"select p.*, p.a, p.b from parent p", "(*2)p (parent)"},
        {"select 1 from parent", "parent"},
    };
    for (const auto &c : cases) {
        qb.Load(QString::fromUtf8(c.Sql));
        std::vector<TztDatasource *> sources;
        qb.Member()->RootGroup()->CollectDatasources(sources);
        // Guards the access to sources[0], and shows that loading replaced the previous
        // statement's source instead of adding to it.
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0]->Caption(), QString::fromUtf8(c.Caption)) << c.Sql;
    }
}

TEST(QbShapes, ADialectWithoutJoinsTurnsJoinsIntoWhereConditions)
{
    QbBuilder qb;
    qb.Load("select p.a from parent p left join child c on c.pa = p.a and c.score > 1");
    // The starting state must be join syntax, or the check after the change of provider would
    // prove nothing.
    ASSERT_TRUE(qb.Member()->UseJoinSyntax);
    TFlagsSyntaxProvider old;
    old.AnsiJoins = false;
    old.PlusJoins = true;
    qb->SetSyntaxProvider(&old);
    EXPECT_FALSE(qb.Member()->UseJoinSyntax);
    EXPECT_EQ(qb.Sql(), "Select p.a From parent p, child c Where c.pa(+) = p.a And c.score > 1");
    // The builder keeps using the provider it was given, and locals are destroyed in reverse
    // order, so "old" goes before "qb". Putting the builder's own provider back keeps it from
    // pointing to a destroyed object.
    qb->SetSyntaxProvider(&qb.Provider);
}

TEST(QbShapes, RelationsBecomeLinks)
{
    QbBuilder qb;
    TztMetadataContainer *container = qb->MetadataContainer();
    TztMetadataObject *parent = qb.Source("x") ? nullptr : container->GetObject(0);
    ASSERT_EQ(parent->ObjectName()->Text(), "parent");
    TztMetadataRelation *relation = parent->Relations()->AddRelation();
    // Key and child fields are paired by position: a with pa and b with pb. The order of the two
    // loops' lists decides the join condition expected below.
    for (const char *key : {"a", "b"})
        relation->KeyFields()->AddName(
            TastPtr<TSQLQualifiedName>(qb->SQLContext()->ParseQualifiedName(key)).get());
    for (const char *child : {"pa", "pb"})
        relation->ChildFields()->AddName(
            TastPtr<TSQLQualifiedName>(qb->SQLContext()->ParseQualifiedName(child)).get());
    relation->SetChildName(
        TastPtr<TastTokenIdentifier>(qb->SQLContext()->ParseIdentifier("child")).get());
    qb.Load("select * from parent");
    auto *child = static_cast<TztDataSourceObject *>(qb.Member()->AddObjectFromText("child"));
    EXPECT_EQ(child->CreateLinksFromRelations(), 3);   // one relation, two links
    EXPECT_EQ(qb.Sql(), "Select * From parent Inner Join child On parent.a = child.pa And "
                        "parent.b = child.pb");
    // A relation of two columns gives no marks; one of a single column gives its
    // cardinalities: one parent, many children.
    TztLink *link = qb.Member()->RootGroup()->GetLink(0);
    EXPECT_EQ(link->FirstMark, 0);
    // This relation must exist before the link is added, because the link's marks come from a
    // relation that matches its columns, here b and score.
    TztMetadataRelation *single = parent->Relations()->AddRelation();
    single->KeyFields()->AddName(
        TastPtr<TSQLQualifiedName>(qb->SQLContext()->ParseQualifiedName("b")).get());
    single->ChildFields()->AddName(
        TastPtr<TSQLQualifiedName>(qb->SQLContext()->ParseQualifiedName("score")).get());
    single->SetChildName(
        TastPtr<TastTokenIdentifier>(qb->SQLContext()->ParseIdentifier("child")).get());
    link = qb.Member()->AddLink(qb.Source("parent"),
                                TastPtr<TSQLQualifiedName>(
                                    qb->SQLContext()->ParseQualifiedName("b")).get(),
                                child, TastPtr<TSQLQualifiedName>(
                                           qb->SQLContext()->ParseQualifiedName("score")).get());
    // The first end is the parent, marked 1 for one; the second is the child, marked 2 for many.
    EXPECT_EQ(link->FirstMark, 1);
    EXPECT_EQ(link->SecondMark, 2);
}

TEST(QbShapes, BracketsAndTabCaptions)
{
    QbBuilder qb;
    qb.Load("select parent.a from parent");
    qb.Member()->EncloseInBrackets();
    EXPECT_EQ(qb.Sql(), "(Select parent.a From parent)");
    // Freeing a group that holds a member gives the member to the top group.
    TztUnionGroup *group = qb.Member()->ParentGroup();
    // The brackets are a group of their own between the member and the query; if the parent were
    // still the query, RemoveBrackets would be called on the top group.
    ASSERT_NE(group, qb->Query());
    group->RemoveBrackets();
    EXPECT_EQ(qb.Member()->ParentGroup(), qb->Query());
    EXPECT_EQ(qb.Sql(), "Select parent.a From parent");
    // Tab captions: the main query, and a sub-query's shortened text.
    EXPECT_EQ(qb->Query()->GetCaption(), "Main");
    qb.Load("select q.pa from (select child.pa from child where child.score > 100) q");
    auto *derived = static_cast<TztDataSourceQuery *>(qb.Source("q"));
    // An empty tab caption makes GetCaption fall back to the sub-query's text, cut after 25
    // characters and followed by " ...".
    derived->SubQuery()->SetTabCaption(QString());
    EXPECT_EQ(derived->SubQuery()->GetCaption(), "Select child.pa From chil ...");
    // The handler receives the finished caption by reference and may change it, so "Main" comes
    // out as "[Main]".
    qb->OnGetTabHeaderText = [](TztQueryBuilder *, TztSubQuery *, QString &caption) {
        caption = "[" + caption + "]";
    };
    EXPECT_EQ(qb->Query()->GetCaption(), "[Main]");
}

TEST(QbShapes, EveryProviderFlagTakesEffect)
{
    // One observable consequence per flag the model reads (the join flags have their own
    // tests in tst_Edits and tst_FromTree).
    struct Case
    {
        const char *Flag;
        std::function<void(TFlagsSyntaxProvider &, bool)> Set;
        std::function<QString(QbBuilder &)> Observe;
    };
    // Runs in step with the array "expected" below: both are read with the same index, so a flag
    // added here needs its entry at the same place there.
    const Case cases[] = {
        {"logical select items",
         [](TFlagsSyntaxProvider &p, bool on) { p.LogicalSelectItems = on; },
         [](QbBuilder &qb) {
             try {
                 return qb.Load("select child.score > 5 from child");
             } catch (const Exception &e) {
                 // The message becomes the observed value, so a refused statement can be compared
                 // like any other result.
                 return QString::fromUtf8(e.what());
             }
         }},
        {"alias star", [](TFlagsSyntaxProvider &p, bool on) { p.AliasStar = on; },
         [](QbBuilder &qb) {
             qb.Load("select c.*, c.id from child c");
             // With the flag on, the star and c.id both count as checked, giving 2; with it off
             // only one remains.
             return QString::number(int(qb.Source("c")->CheckedFields().size()));
         }},
        {"derived tables", [](TFlagsSyntaxProvider &p, bool on) { p.DerivedTables = on; },
         [](QbBuilder &qb) {
             qb.Load("select * from child");
             return QString::number(
                 qb.Member()->GetWorkAreaPopupMenu(nullptr)->Find("ztAddSubQuery")->Enabled);
         }},
        {"nulls ordering", [](TFlagsSyntaxProvider &p, bool on) { p.NullsOrdering = on; },
         [](QbBuilder &qb) {
             qb.Load("select child.id from child");
             qb.Row("child.id")->SetSortTypeText("Descending Nulls Last");
             return qb.Sql();
         }},
        {"union brackets in sub-queries",
         [](TFlagsSyntaxProvider &p, bool on) { p.SubQueryUnionBrackets = on; },
         [](QbBuilder &qb) {
             qb.Load("select q.pa from (select child.pa from child) q");
             auto *derived = static_cast<TztDataSourceQuery *>(qb.Source("q"));
             try {
                 derived->SubQuery()->FirstUnionSubQuery()->EncloseInBrackets();
             } catch (const Exception &e) {
                 return QString::fromUtf8(e.what());
             }
             // Two pairs of brackets are expected: one belongs to the derived table, the other
             // comes from EncloseInBrackets.
             return qb.Sql();
         }},
    };
    const struct
    {
        const char *Flag;
        const char *On;
        const char *Off;
    } expected[] = {
        {"logical select items", "Select child.score > 5 From child",
         "This expression is not selectable"},
        {"alias star", "2", "1"},
        {"derived tables", "1", "0"},
        {"nulls ordering", "Select child.id From child Order By child.id Desc Nulls Last",
         "Select child.id From child Order By child.id Desc"},
        {"union brackets in sub-queries", "Select q.pa From ((Select child.pa From child)) q",
         "The server doesn't support brackets in unions in sub-queries."},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        for (const bool on : {true, false}) {
            // The flag is set on the new builder's own provider before Observe loads any text, so
            // parsing and writing both see it, and the other flags keep their defaults.
            QbBuilder qb;
            cases[i].Set(qb.Provider, on);
            EXPECT_EQ(cases[i].Observe(qb), QString::fromUtf8(on ? expected[i].On : expected[i].Off))
                << cases[i].Flag << (on ? " on" : " off");
        }
}
