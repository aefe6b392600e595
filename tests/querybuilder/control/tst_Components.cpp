// The summaries and components around the query builder: statistics and parameters of the
// statement, the SQL builder component and the option objects.

#include "QbControlSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBSQLBuilder.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBStatistics.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztQualifiedNames.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

// Loads a union whose first block mixes a star with an aliased column, then reads the output
// summary item by item. The star is expanded from the metadata, so each field of parent becomes an
// entry of its own with the same details as a column written out by name. The four constants of
// the second block add no entries.
TEST(QbStatistics, OutputColumnsOfTheFirstBlock)
{
    QbBuilder qb;
    qb.Load("select o.*, o.title as t from parent o union select 1, 2, 3, 4");
    // Building the statement is what fills the summaries, so it has to come before they are read.
    qb->GetSelectStatement();
    TztStatisticsOutputColumnsList *output = qb->Statistics()->OutputColumns();
    ASSERT_TRUE(output->Valid());
    // An ASSERT, because the loop below indexes the four expected texts by this count and would
    // run past their end if there were more columns.
    ASSERT_EQ(output->Count(), 4);   // a, b, title of o, then the aliased one; not the union
    // o.title stands twice: item 2 comes from the star, item 3 from the aliased column, whose
    // alias is not part of Expression.
    const QStringList expressions{"o.a", "o.b", "o.title", "o.title"};
    for (int i = 0; i < output->Count(); ++i) {
        EXPECT_EQ(output->Item(i)->Expression, expressions[i]);
        EXPECT_EQ(output->Item(i)->DatasourceAlias, "o");
        EXPECT_EQ(output->Item(i)->ObjectName, "parent");
        EXPECT_TRUE(output->Item(i)->MetadataObject);
    }
    EXPECT_EQ(output->Item(3)->Alias, "t");
    EXPECT_EQ(output->Item(3)->ColumnName, "title");
    EXPECT_TRUE(output->Item(3)->MetadataField);
}

// Mixes a known table with x.y.t, which has no metadata, and uses columns in the select list, the
// join condition and WHERE. It then changes the model to see both summaries emptied, and rebuilds
// the statement to see the statistics valid again.
TEST(QbStatistics, UsedObjectsAndColumns)
{
    QbBuilder qb;
    qb.Load("select c.id from child c join x.y.t on t.k = c.id where c.note = 'y'");
    qb->GetSelectStatement();
    TztStatisticsDatabaseObjectsList *objects = qb->Statistics()->UsedDatabaseObjects();
    ASSERT_EQ(objects->Count(), 2);
    // Objects are listed in FROM order, so child is item 0 and the joined x.y.t is item 1.
    TztStatisticsDatabaseObject *unknown = objects->Item(1);
    EXPECT_EQ(unknown->ObjectName->Text(), "t");
    // The name is split from its right end: t is the object, y the schema and x the database. An
    // object without metadata is still listed, with its MetadataObject unset.
    EXPECT_EQ(unknown->Schema->Text(), "y");
    EXPECT_EQ(unknown->Database->GetSQL(), "x");
    EXPECT_FALSE(unknown->MetadataObject);
    EXPECT_TRUE(objects->Item(0)->MetadataObject);
    EXPECT_EQ(objects->Item(0)->Aliases->GetCount(), 1);
    TztStatisticsColumnsList *columns = qb->Statistics()->UsedColumns();
    // Columns are found by name, so the test does not depend on their order. A column that is not
    // found leaves -1, and the ASSERTs below stop before that is used as an index.
    int note = -1, id = -1;
    for (int i = 0; i < columns->Count(); ++i) {
        if (columns->Item(i)->ColumnName->GetSQL() == "note")
            note = i;
        if (columns->Item(i)->ColumnName->GetSQL() == "id")
            id = i;
    }
    ASSERT_GE(note, 0);
    ASSERT_GE(id, 0);
    EXPECT_FALSE(columns->Item(note)->Selected);   // used in WHERE only
    EXPECT_TRUE(columns->Item(id)->Selected);
    // FullName is built from the table's name, not from the alias c that the query uses.
    EXPECT_EQ(columns->Item(id)->FullName->GetSQL(), "child.id");
    // A change of the SQL invalidates both summaries until the statement is rebuilt.
    qb.Row("c.id")->SetSortType(1);
    EXPECT_FALSE(qb->Statistics()->Valid());
    // An invalid summary is also empty, so a reader that skips Valid() sees no columns rather than
    // outdated ones.
    EXPECT_EQ(qb->Statistics()->UsedColumns()->Count(), 0);
    EXPECT_FALSE(qb->Parameters()->Valid());
    qb->GetSelectStatement();
    EXPECT_TRUE(qb->Statistics()->Valid());
}

// Each parameter is described by the comparison it stands in: ":P1" gives the symbol ":", the name
// P1, the operator "=" and the field score without its table. The "?" has an empty name, so only
// its position tells it from others.
TEST(QbStatistics, ParametersInTheirOrder)
{
    QbBuilder qb;
    qb.Load("select child.id from child where child.score = :P1 and child.pa > ?");
    qb->GetSelectStatement();
    TztParametersList *parameters = qb->Parameters();
    ASSERT_EQ(parameters->Count(), 2);
    EXPECT_EQ(parameters->Item(0)->Symbol, ":");
    EXPECT_EQ(parameters->Item(0)->Name, "P1");
    EXPECT_EQ(parameters->Item(0)->CompareOperator, "=");
    EXPECT_EQ(parameters->Item(0)->FieldName, "score");
    EXPECT_EQ(parameters->Item(1)->Symbol, "?");
    EXPECT_EQ(parameters->Item(1)->Name, "");
    EXPECT_EQ(parameters->Item(1)->CompareOperator, ">");
}

// Takes one component through attaching, loading, formatting, sleep and the end of its query
// builder. The expected values of updates build on each other, so a step put in between shifts the
// later counts.
TEST(QbSqlBuilder, FormatsTheQueryOfItsQueryBuilder)
{
    TztSQLBuilderPlainText component;
    int updates = 0;
    component.OnSQLUpdated = [&](TztBaseSQLBuilder *) { ++updates; };
    EXPECT_EQ(component.GetSQL(), "");   // nothing attached
    // Held by pointer so that the test can destroy the query builder while the component still
    // lives.
    auto qb = std::make_unique<QbBuilder>();
    component.SetQueryBuilder(qb->Builder.get());
    EXPECT_EQ(updates, 1);
    // Attaching the same query builder again is no change: it gives no second notice and no second
    // entry in SQLBuilders().
    component.SetQueryBuilder(qb->Builder.get());
    EXPECT_EQ(updates, 1);
    EXPECT_EQ((*qb)->SQLBuilders().size(), 1u);
    EXPECT_EQ(component.GetSQL(), "");   // the empty query
    qb->Load("select parent.a, parent.b, parent.title, child.id, child.note from parent "
             "join child on child.pa = parent.a where child.score > 5");
    EXPECT_EQ(updates, 2);
    // Margin 80 wraps, 0 never does.
    const QString wrapped = component.GetSQL();
    EXPECT_TRUE(wrapped.contains('\n')) << wrapped.toStdString();
    for (const QString &line : wrapped.split('\n'))
        EXPECT_LE(line.size(), 80) << wrapped.toStdString();
    component.SetRightMargin(0);
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(component.RightMargin(), 0);
    // Handing the component its own format object must leave it usable, because the next lines go
    // on setting options through it.
    component.SetMainQueryFormat(component.MainQueryFormat());
    // Margin 0 only ends wrapping by width. The format also breaks lines at main parts, joins and
    // data sources, so these are switched off too before one line can be expected.
    component.MainQueryFormat()->SetMainPartsFromNewLine(false);
    component.MainQueryFormat()->FromClauseFormat()->SetNewLineAfterJoin(false);
    component.MainQueryFormat()->FromClauseFormat()->SetNewLineAfterDatasource(false);
    EXPECT_FALSE(component.GetSQL().contains('\n')) << component.GetSQL().toStdString();
    // Options: unchanged values report nothing; QuoteAll off means "if needed".
    const int before = updates;
    component.SetRightMargin(0);
    EXPECT_EQ(updates, before);
    component.SetQuoteAllIdentifiers(true);
    // Quoted names are written as the dialect folds unquoted ones (upper case here).
    EXPECT_TRUE(component.GetSQL().contains("\"PARENT\".\"A\"")) << component.GetSQL().toStdString();
    component.SetQuoteAllIdentifiers(false);
    EXPECT_EQ(component.Builder()->QuoteIdentifiers(), icIfNeed);
    // A constant without FROM has a text; the kept text of a sleeping control comes back.
    qb->Load("select 1");
    EXPECT_EQ(component.GetSQL(), "Select 1");
    (*qb)->SetSQL("update parent set a = 1");
    EXPECT_EQ(component.GetSQL(), "update parent set a = 1");
    // The query builder goes first: the component lets go of it.
    qb.reset();
    EXPECT_EQ(component.QueryBuilder(), nullptr);
    EXPECT_EQ(component.GetSQL(), "");
}

// Setters report a real change once and stay silent otherwise, and Assign copies only some of the
// values. The second half covers select list widths set by name and the order of the field list's
// columns.
TEST(QbOptions, AssignAndNotification)
{
    TztTreeOptions tree, other;
    int changes = 0;
    // The callback captures nothing; it reaches the counter through the data pointer stored beside
    // it.
    tree.OnUpdate = TztMethod{[](void *data, TztObject *) { ++*static_cast<int *>(data); },
                              &changes};
    // A negative width is refused and leaves 150 in place without a report, while 0 below is
    // accepted as a width.
    tree.SetTreeWidth(-5);
    EXPECT_EQ(tree.TreeWidth(), 150);
    EXPECT_EQ(changes, 0);
    tree.SetTreeWidth(0);
    EXPECT_EQ(changes, 1);
    other.SetTreeWidth(300);
    other.SetShowFields(false);
    other.SetFromNodeText("SOURCES");
    tree.Assign(&other);
    EXPECT_EQ(changes, 2);   // one report for the whole copy
    EXPECT_FALSE(tree.ShowFields());
    EXPECT_EQ(tree.FromNodeText(), "SOURCES");
    EXPECT_EQ(tree.TreeWidth(), 0);   // not copied
    // The widths still differ, 0 against 300, but as the width is not copied there is nothing to
    // change and nothing to report.
    tree.Assign(&other);
    EXPECT_EQ(changes, 2);

    TztSelectListOptions list, source;
    list.SetCreateColumnAliasesFromAltNames(true);
    source.SetAliasColumnWidth(99);
    list.Assign(&source);
    // Still true after Assign, although source was never given this value.
    EXPECT_TRUE(list.CreateColumnAliasesFromAltNames());
    EXPECT_EQ(list.AliasColumnWidth(), 99);
    // Sets a width by a text name; the result tells whether the name was known.
    EXPECT_TRUE(list.SetLegacyWidth("DefAliasColumnWidth", 70));
    EXPECT_EQ(list.AliasColumnWidth(), 70);
    EXPECT_FALSE(list.SetLegacyWidth("DefNothing", 1));

    TztFieldsListOptions fields;
    auto order = [&] {
        QStringList names;
        for (TztFieldsListBaseColumnOptions *c : fields.Columns())
            names << c->ClassName();
        return names.join(' ');
    };
    EXPECT_EQ(order(), "TztFieldsListMarkColumnOptions TztFieldsListNameColumnOptions "
                       "TztFieldsListTypeColumnOptions TztFieldsListDescriptionColumnOptions");
    // Moves the name column from second place to last; the others keep their order among
    // themselves.
    fields.NameColumnOptions()->SetDrawOrder(5);
    EXPECT_EQ(order(), "TztFieldsListMarkColumnOptions TztFieldsListTypeColumnOptions "
                       "TztFieldsListDescriptionColumnOptions TztFieldsListNameColumnOptions");
    // The description column is hidden and yet was listed above, so Columns() must not be taken
    // for the visible columns.
    EXPECT_FALSE(fields.DescriptionColumnOptions()->Visible());

    TztAddObjectFormOptions dialog;
    EXPECT_EQ(dialog.Constraints()->MinHeight(), 430);
    EXPECT_EQ(dialog.Width(), 294);
}

// Two parameter objects point at the same row, one for its expression and one for a criterion.
// Both write through to the query, and the criterion object turns invalid when the row is freed.
TEST(QbOptions, ExpressionBuilderParametersLiveWithTheirRow)
{
    QbBuilder qb;
    qb.Load("select child.id, child.score from child");
    TztSelectItem *score = qb.Row("child.score");
    // The second argument chooses what is edited: -1 is the row's expression, 0 a criterion, as
    // the SQL below shows.
    TztExpressionBuilderParams expression(score, -1, 1, 2, 3, 4, "child.score");
    TztExpressionBuilderParams criteria(score, 0, 1, 2, 3, 4, "");
    EXPECT_TRUE(criteria.GetIsValid());
    expression.SetExpression("child.score + 1");
    criteria.SetExpression("> 2");
    // The criterion holds only "> 2"; the row's current expression is put in front of it, so the
    // new expression also appears in WHERE.
    EXPECT_EQ(qb.Sql(), "Select child.id, child.score + 1 From child Where child.score + 1 > 2");
    // The row is now found under its new expression. Freeing it takes away both the selected
    // column and its condition.
    qb.Row("child.score + 1")->Free();
    EXPECT_FALSE(criteria.GetIsValid());
    EXPECT_THROW(criteria.SetExpression("> 3"), Exception);
    EXPECT_EQ(qb.Sql(), "Select child.id From child");
}
