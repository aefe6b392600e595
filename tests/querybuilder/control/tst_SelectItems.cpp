// Editing select-list rows from the grid's texts: criteria, aggregates, grouping, sort order,
// aliases; each checked by the SQL written and, where it runs, its rows on SQLite.

#include "QbControlSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "tests/connections/MetaFixture.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

void ExpectRowsOf(const QString &text, const QString &reference)
{
    TODBCDatabase *db = SqliteDatabase();
    if (!db)
        return;
    const QStringList expected = RowsOrError(*db, reference);
    ASSERT_FALSE(expected.value(0).startsWith(QLatin1String("ERROR"))) << reference.toStdString();
    EXPECT_EQ(RowsOrError(*db, text), expected) << text.toStdString();
}

} // namespace

TEST(QbSelectItems, CriteriaTextsBecomeConditions)
{
    struct Case
    {
        const char *Row;
        const char *Text;
        const char *Where;       ///< the written condition
        const char *Reference;   ///< a condition with the same rows
    };
    const Case cases[] = {
        {"child.score", "5", "child.score = 5", "score = 5"},
        // A number typed for a text column stays text: strict servers refuse text = number.
        {"child.note", "5", "child.note = '5'", "note = '5'"},
        {"child.note", "abc", "child.note = 'abc'", "note = 'abc'"},
        {"child.note", "it's", "child.note = 'it''s'", "note = 'it''s'"},
        {"child.note", "'y'", "child.note = 'y'", "note = 'y'"},
        {"child.note", "abc%", "child.note Like 'abc%'", "note like 'abc%'"},
        {"child.score", "> 5", "child.score > 5", "score > 5"},
        {"child.score", ">=7", "child.score >= 7", "score >= 7"},
        {"child.note", "Like y%", "child.note Like 'y%'", "note like 'y%'"},
        {"child.note", "Null", "child.note Is Null", "note is null"},
        {"child.note", "<> Null", "child.note Is Not Null", "note is not null"},
        {"child.score", "between 5 and 8", "child.score Between 5 And 8", "score between 5 and 8"},
        {"child.score", "in (5, 9)", "child.score In (5, 9)", "score in (5, 9)"},
        // A plain word that is a field of a source compares the row with that column.
        {"child.pa", "pb", "child.pa = child.pb", "pa = pb"},
        // Several conditions in one cell keep their own group.
        {"child.score", "> 6 or < 6", "(child.score > 6 Or child.score < 6)",
         "score > 6 or score < 6"},
    };
    for (const Case &c : cases) {
        QbBuilder qb;
        qb.Load("select child.id, child.pa, child.score, child.note from child");
        TztSelectItem *row = qb.Row(QString::fromUtf8(c.Row));
        ASSERT_TRUE(row) << c.Row;
        row->SetCriteriaText(0, QString::fromUtf8(c.Text));
        const QString expected = QStringLiteral("Select child.id, child.pa, child.score, "
                                                "child.note From child Where ")
                                 + QString::fromUtf8(c.Where);
        EXPECT_EQ(qb.Sql(), expected) << c.Text;
        ExpectRowsOf(qb.Sql(), QStringLiteral("select id, pa, score, note from child where ")
                                   + QString::fromUtf8(c.Reference));
        // Clearing the cell takes the condition away.
        row->SetCriteriaText(0, QString());
        EXPECT_EQ(qb.Sql(), "Select child.id, child.pa, child.score, child.note From child");
    }
}

TEST(QbSelectItems, OrColumnsAndConditionsOnRowsNotSelected)
{
    QbBuilder qb;
    qb.Load("select child.id from child where child.score > 6 and child.note = 'y' or "
            "child.score < 6 and child.pa = 1");
    TztSelectItem *score = qb.Row("child.score");
    ASSERT_TRUE(score);
    EXPECT_FALSE(score->Output());
    EXPECT_EQ(score->GetCriteriaText(0), "> 6");
    EXPECT_EQ(score->GetCriteriaText(1), "< 6");
    EXPECT_EQ(qb.Sql(), "Select child.id From child Where child.score > 6 And child.note = 'y' "
                        "Or child.score < 6 And child.pa = 1");
    // A second condition on the same expression in one column goes to a second row.
    qb.Load("select child.id from child where child.score > 1 and child.score < 9");
    EXPECT_EQ(qb.Member()->SelectList()->ItemCount(), 4);   // id, score, score, empty
    EXPECT_EQ(qb.Sql(), "Select child.id From child Where child.score > 1 And child.score < 9");
}

TEST(QbSelectItems, BareLogicalColumnsAreWrittenAsTheyCame)
{
    // "Where score" means score <> 0 where the server reads a number as a truth value; as
    // "score = True" it would read only score = 1.
    QbBuilder qb;
    for (const char *sql : {"select child.id from child where child.score",
                            "select child.id from child where not child.score"}) {
        const QString text = qb.Load(QString::fromUtf8(sql));
        EXPECT_EQ(text.toLower(), QString::fromUtf8(sql).toLower());
        TztSelectItem *score = qb.Row("child.score");
        ASSERT_TRUE(score);
        EXPECT_EQ(score->GetCriteriaText(0), QString::fromUtf8(sql).contains("not") ? "= False"
                                                                                    : "= True");
        ExpectRowsOf(text, QString::fromUtf8(sql));
    }
    // A logical expression is still folded back from its comparison.
    EXPECT_EQ(qb.Load("select child.id from child where (child.score > 1) = True"),
              "Select child.id From child Where (child.score > 1)");
}

TEST(QbSelectItems, GroupingSpreadsOverThePlainOutputRows)
{
    QbBuilder qb;
    qb.Load("select child.pa, child.pb, child.note from child");
    qb.Row("child.pa")->SetGrouping(true);
    EXPECT_EQ(qb.Sql(), "Select child.pa, child.pb, child.note From child "
                        "Group By child.pa, child.pb, child.note");
    // Ungrouping a plain row takes it out of the output.
    TztSelectItem *note = qb.Row("child.note");
    note->SetGrouping(false);
    EXPECT_FALSE(note->Output());
    EXPECT_EQ(note->ConditionType(), ctWhere);
    EXPECT_EQ(qb.Sql(), "Select child.pa, child.pb From child Group By child.pa, child.pb");
    ExpectRowsOf(qb.Sql(), "select pa, pb from child group by pa, pb");
    // An aggregate makes a row a condition for groups and leaves GROUP BY.
    TztSelectItem *score = qb.Member()->SelectList()->AddFieldItem(
        qb.Source("child"), TastPtr<TSQLQualifiedName>(
                                qb->SQLContext()->ParseQualifiedName("score")).get());
    EXPECT_TRUE(score->Grouping());   // a field added to a grouped query joins GROUP BY
    score->SetOutputByUser(true);
    score->SetAggregateText("Sum");
    EXPECT_FALSE(score->Grouping());
    EXPECT_EQ(score->ConditionType(), ctHaving);
    score->SetCriteriaText(0, "> 4");
    EXPECT_EQ(qb.Sql(), "Select child.pa, child.pb, Sum(child.score) From child "
                        "Group By child.pa, child.pb Having Sum(child.score) > 4");
    ExpectRowsOf(qb.Sql(), "select pa, pb, sum(score) from child group by pa, pb "
                           "having sum(score) > 4");
    // "Where" in the MS-style grouping cell removes the aggregate.
    score->SetGroupingTypeText("Where");
    EXPECT_FALSE(score->Aggregate());
    EXPECT_EQ(score->GetGroupingTypeText(), "Where");
    EXPECT_TRUE(qb.Sql().contains("Where child.score > 4")) << qb.Sql().toStdString();
}

TEST(QbSelectItems, AggregatesAndTheirNames)
{
    QbBuilder qb;
    qb.Load("select count(*), sum(distinct child.score) as s from child having count(*) > 1");
    TztSelectItem *count = qb.Member()->SelectList()->GetItem(0);
    EXPECT_TRUE(dynamic_cast<TSQLSelectItemAllColumns *>(count->Expression()));
    EXPECT_EQ(count->GetAggregateText(), "count");
    EXPECT_EQ(count->GetCriteriaText(0), "> 1");
    TztSelectItem *sum = qb.Row("child.score");
    EXPECT_EQ(sum->GetAggregateText(), "sum Distinct");
    EXPECT_EQ(sum->GetAliasText(), "s");
    const QStringList names = sum->FillAggregateNames();
    EXPECT_EQ(names.value(0), "");
    EXPECT_TRUE(names.contains("Sum Distinct") || names.contains("SUM Distinct")) << names.join(',').toStdString();
    // An unknown aggregate text changes nothing; an empty expression keeps the aggregate.
    sum->SetAggregateText("Median");
    EXPECT_EQ(sum->GetAggregateText(), "sum Distinct");
    sum->SetExpressionText("");
    EXPECT_TRUE(sum->Aggregate());
    EXPECT_FALSE(sum->Output());   // an empty row is no output
    sum->SetExpressionText("child.pa");
    sum->SetOutputByUser(true);
    EXPECT_EQ(sum->GetAggregateText(), "sum Distinct");
    EXPECT_EQ(qb.Sql(), "Select count(*), sum(Distinct child.pa) From child "
                        "Having count(*) > 1");
}

TEST(QbSelectItems, SortOrderIsClampedToTheSortedRows)
{
    QbBuilder qb;
    qb.Load("select child.id, child.pa, child.pb from child order by child.id, child.pa, "
            "child.pb");
    struct Case
    {
        const char *Row;
        const char *Order;
        const char *Written;
    };
    const Case cases[] = {
        {"child.pb", "1", "child.pb, child.id, child.pa"},
        {"child.pb", "9", "child.id, child.pa, child.pb"},
        {"child.pb", "0", "child.pb, child.id, child.pa"},
        {"child.pb", "-3", "child.pb, child.id, child.pa"},
        {"child.id", "2", "child.pb, child.id, child.pa"},
        {"child.id", "x", "child.pb, child.id, child.pa"},
    };
    for (const Case &c : cases) {
        qb.Row(QString::fromUtf8(c.Row))->SetSortOrderText(QString::fromUtf8(c.Order));
        EXPECT_EQ(qb.Sql(), QStringLiteral("Select child.id, child.pa, child.pb From child "
                                           "Order By ")
                                + QString::fromUtf8(c.Written))
            << c.Row << " " << c.Order;
    }
    // Sort type texts, with the nulls ordering the dialect offers.
    TztSelectItem *pa = qb.Row("child.pa");
    pa->SetSortTypeText("desc");
    EXPECT_EQ(pa->SortType(), 2);
    pa->SetSortTypeText("Descending Nulls Last");
    EXPECT_EQ(pa->NullsOrdering(), 2);
    EXPECT_EQ(pa->GetSortTypeText(), "Descending Nulls Last");
    pa->SetSortTypeText("a");
    EXPECT_EQ(pa->SortType(), 1);
    EXPECT_EQ(pa->NullsOrdering(), 0);
    pa->SetSortTypeText("");
    EXPECT_EQ(pa->GetSortOrderText(), "");
    EXPECT_EQ(qb.Sql(), "Select child.id, child.pa, child.pb From child Order By child.pb, "
                        "child.id");
}

TEST(QbSelectItems, ExpressionTextsAndAliases)
{
    QbBuilder qb;
    qb.Load("select child.id from child, parent");
    TztSelectList *list = qb.Member()->SelectList();
    TztSelectItem *row = list->GetItem(list->ItemCount() - 1);
    // A column name both sources do not share binds to the one that has it.
    row->SetExpressionText("score * 2 as double_score");
    row->SetOutputByUser(true);
    EXPECT_EQ(row->GetAliasText(), "double_score");
    EXPECT_EQ(qb.Sql(), "Select child.id, child.score * 2 As double_score From child, parent");
    // Text that does not parse becomes a string constant.
    row = list->GetItem(list->ItemCount() - 1);
    row->SetExpressionText("it's )");
    row->SetOutputByUser(true);
    EXPECT_EQ(row->GetExpressionText(), "'it''s )'");
    // Typing the same text again changes nothing.
    const int updates = qb.Updates;
    row->SetExpressionText("'it''s )'");
    EXPECT_EQ(qb.Updates, updates);
    // Aliases from alternate names, made unique.
    qb->SelectListOptions()->SetCreateColumnAliasesFromAltNames(true);
    qb.Source("parent")->GetFields()->GetField(2)->AltName = "Heading";
    list->AddFieldItem(qb.Source("parent"), TastPtr<TSQLQualifiedName>(
                                                 qb->SQLContext()->ParseQualifiedName("title"))
                                                 .get());
    TztSelectItem *title = list->GetItem(list->ItemCount() - 2);
    ASSERT_TRUE(title->Expression());
    EXPECT_EQ(title->GetAliasText(), "Heading");
}

TEST(QbSelectItems, RowMenuAndMoves)
{
    QbBuilder qb;
    qb.Load("select child.id, child.pa, child.pb from child");
    TztSelectItem *pb = qb.Row("child.pb");
    TztPopupMenu *menu = pb->GetPopupMenu(nullptr);
    EXPECT_EQ(menu->Keys(), QStringList({"ztQBMoveUp", "ztQBMoveDown", "-", "ztQBRemoveItem",
                                         "ztQBInsertEmtyItem"}));
    EXPECT_EQ(menu->Find("ztQBMoveUp")->ShortCut, "Ctrl+Up");
    menu->Trigger("ztQBMoveUp");
    EXPECT_EQ(qb.Sql(), "Select child.id, child.pb, child.pa From child");
    qb.Row("child.id")->GetPopupMenu(nullptr)->Trigger("ztQBRemoveItem");
    EXPECT_EQ(qb.Sql(), "Select child.pb, child.pa From child");
    // The empty last row can be neither moved nor removed.
    TztSelectList *list = qb.Member()->SelectList();
    TztSelectItem *last = list->GetItem(list->ItemCount() - 1);
    EXPECT_FALSE(last->GetPopupMenu(nullptr)->Find("ztQBRemoveItem")->Enabled);
    EXPECT_FALSE(last->CanMoveUp());
}

TEST(QbSelectItems, GroupByFollowsTheGridOnceTheUserMovesARow)
{
    // GROUP BY as read keeps its order (servers return their groups in it); rows inserted or
    // cleared leave it so; once the user moves a row, GROUP BY is in the grid's order.
    QbBuilder qb;
    qb.Load("select child.pa, child.pb, count(*) from child group by child.pb, child.pa");
    const QString read = "Select child.pa, child.pb, count(*) From child "
                         "Group By child.pb, child.pa";
    EXPECT_EQ(qb.Sql(), read);
    TztSelectList *list = qb.Member()->SelectList();
    list->InsertItem(0);
    EXPECT_EQ(qb.Sql(), read);
    qb.Row("*")->MoveUp();   // count(*) before child.pb: the grouped rows keep their places
    EXPECT_EQ(qb.Sql(), "Select child.pa, count(*), child.pb From child "
                        "Group By child.pa, child.pb");
    qb.Row("child.pb")->MoveUp();
    qb.Row("child.pb")->MoveUp();
    EXPECT_EQ(qb.Sql(), "Select child.pb, child.pa, count(*) From child "
                        "Group By child.pb, child.pa");
    // A row grouped later follows in the grid's order too.
    TztSelectItem *score = list->InsertFieldItem(
        0, qb.Source("child"),
        TastPtr<TSQLQualifiedName>(qb->SQLContext()->ParseQualifiedName("score")).get());
    EXPECT_TRUE(score->Grouping());
    score->SetOutputByUser(true);
    EXPECT_EQ(qb.Sql(), "Select child.score, child.pb, child.pa, count(*) From child "
                        "Group By child.score, child.pb, child.pa");
}
