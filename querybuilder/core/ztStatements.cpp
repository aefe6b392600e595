/*
 * Turns the parsed tree of a query (SELECT blocks, unions, WITH, ORDER BY and row limits) back
 * into SQL text, and passes usage statistics up to the result fields. A statement writes its WITH
 * clause, then its union parts, then its own ORDER BY; a part is either a SELECT block, which
 * writes its clauses in SQL order, or a nested union, which is written in brackets. The text goes
 * through one shared TSQLBuilder, whose indent calls must stay paired, while the format object
 * chooses between line breaks and separators. Unions own their parts. Proxies stand in for
 * sub-statements and create the real one whenever it has to be written or cloned.
 */
#include "querybuilder/core/ztStatements.h"

#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatistics.h"

namespace Qb {

// Each entry pairs a node class with its base, for example TSQLSelectStatement with
// TSQLSubSelectStatement. The pairs have to agree with the C++ inheritance, which the
// dynamic_casts and base calls below also rely on. The abstract form is used for
// TSQLSubQueryTopPart and TSQLTopIntoSelectExtender.
QB_NODE_IMPL(TSQLSubQueryExpression, TastNode)
QB_NODE_IMPL(TSQLSubQuerySelectMode, TastNode)
QB_NODE_IMPL(TSQLSubQuerySelectModeAll, TSQLSubQuerySelectMode)
QB_NODE_IMPL(TSQLSubQuerySelectModeDistinct, TSQLSubQuerySelectMode)
QB_NODE_IMPL(TSQLSubQuerySelectModeDistinctRow, TSQLSubQuerySelectMode)
QB_NODE_IMPL(TSQLSubQuerySelectModeUnique, TSQLSubQuerySelectMode)
QB_NODE_IMPL(TSQLSelectItem, TastNode)
QB_NODE_IMPL(TSQLSelectItemAllColumns, TSQLSelectItem)
QB_NODE_IMPL(TSQLSelectItemAllTableColumns, TSQLSelectItem)
QB_NODE_IMPL(TSQLSelectItemExpression, TSQLSelectItem)
QB_NODE_IMPL(TSQLSelectItems, TastNodeWithList)
QB_NODE_IMPL(TSQLOrderByItem, TastNode)
QB_NODE_IMPL(TSQLOrderByClause, TastNodeWithList)
QB_NODE_IMPL(TSQLWithClauseItem, TastNode)
QB_NODE_IMPL(TSQLWithClause, TastNodeWithList)
QB_NODE_IMPL(TSQLSubQuerySelectExpression, TSQLSubQueryExpression)
QB_NODE_IMPL(TSQLSubQueryExpressions, TSQLSubQueryExpression)
QB_NODE_IMPL(TSQLSubSelectStatement, TSQLSubQueryExpressions)
QB_NODE_IMPL(TSQLSelectStatement, TSQLSubSelectStatement)
QB_NODE_IMPL(TSQLSubSelectStatementProxy, TSQLSubSelectStatement)
QB_NODE_IMPL(TSQLLimit, TastNode)
QB_NODE_IMPL(TSQLOffsetLimit, TSQLLimit)
QB_NODE_IMPL(TSQLLimitOffset, TSQLOffsetLimit)
QB_NODE_IMPL(TSQLOffset, TastNode)
QB_NODE_IMPL(TSQLSubQueryTopWithTies, TastNode)
QB_NODE_IMPL_ABSTRACT(TSQLSubQueryTopPart, TastNode)
QB_NODE_IMPL(TSQLSubQueryTopRows, TSQLSubQueryTopPart)
QB_NODE_IMPL(TSQLSubQueryTopPercent, TSQLSubQueryTopRows)
QB_NODE_IMPL_ABSTRACT(TSQLTopIntoSelectExtender, TastExtender)
QB_NODE_IMPL(TSQLSubQueryFirstSkipClause, TSQLSubQueryTopPart)

namespace {

const QString kSelect = QStringLiteral("Select");

/// Writes the items of \a list with "," and then a line break or a separator of kind 2.
void WriteCommaList(TastNodeWithList *list, TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                    bool newLineAfterItem)
{
    const int count = list->GetCount();
    for (int i = 0; i < count; ++i) {
        list->GetItem(i)->WriteSQL(builder, format);
        // The last item gets no comma, and an empty list writes nothing at all. Callers that write
        // a keyword first therefore check the count themselves.
        if (i + 1 < count) {
            builder->AddSymbol(QStringLiteral(","));
            builder->NewLineOrSeparator(newLineAfterItem, 2);
        }
    }
}

/// Runs \a body between Indent(width) and Unindent (also when writing raises).
template <class F>
void Indented(TSQLBuilder *builder, double width, F body)
{
    builder->Indent(width);
    try {
        body();
    } catch (...) {
        // The indent is taken back before the error travels on, so a builder used again after a
        // failed write does not keep the extra level.
        builder->Unindent();
        throw;
    }
    builder->Unindent();
}

} // namespace

// ---- union parts --------------------------------------------------------------------------

TSQLSubQueryExpression::TSQLSubQueryExpression(TztBaseSQLContext *context) : TastNode(context) {}

// The operator is stored on the part that follows it: in "A Union All B" the word Union and the
// UnionAll flag belong to B. The values held by the first part of a union are not written, because
// TSQLSubQueryExpressions::BuildSQL calls this from the second part on.
void TSQLSubQueryExpression::WriteUnionOperatorSQL(TSQLBuilder *builder)
{
    builder->AddKeyword(UnionOperator);
    if (UnionAll) {
        builder->RequestSeparator(3);
        builder->AddKeyword(QStringLiteral("All"));
    }
}

// Gives the operator alone as text, in a build of its own. EndBuild also runs on the error path to
// keep the pair closed, and the text is read only after the build has ended.
QString TSQLSubQueryExpression::GetUnionOperatorSQL(TSQLBuilder *builder)
{
    builder->BeginBuild();
    try {
        WriteUnionOperatorSQL(builder);
    } catch (...) {
        builder->EndBuild();
        throw;
    }
    builder->EndBuild();
    return builder->Text();
}

// A source of another node type passes on only what TastNode::Assign copies; the operator and the
// flag then keep their present values.
void TSQLSubQueryExpression::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const TSQLSubQueryExpression *>(source)) {
        UnionOperator = other->UnionOperator;
        UnionAll = other->UnionAll;
    }
}

// A mode asks for the separator in front of its own keyword, so it can directly follow "Select".
void TSQLSubQuerySelectModeAll::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->RequestSeparator(3);
    builder->AddKeyword(QStringLiteral("All"));
}

void TSQLSubQuerySelectModeDistinct::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->RequestSeparator(3);
    builder->AddKeyword(QStringLiteral("Distinct"));
}

void TSQLSubQuerySelectModeDistinctRow::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->RequestSeparator(3);
    builder->AddKeyword(QStringLiteral("DistinctRow"));
}

void TSQLSubQuerySelectModeUnique::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->RequestSeparator(3);
    builder->AddKeyword(QStringLiteral("Unique"));
}

// ---- select items -------------------------------------------------------------------------

void TSQLSelectItemAllColumns::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddSymbol(QStringLiteral("*"));
}

TSQLSelectItemAllTableColumns::TSQLSelectItemAllTableColumns(TztBaseSQLContext *context)
    : TSQLSelectItem(context)
{
    AddField(TableName, &StaticClass);
}

// Writes "name.*". Without a TableName nothing is written, not even the star.
void TSQLSelectItemAllTableColumns::BuildSQL(TSQLBuilder *builder,
                                             TSQLBuilderSelectFormat *format)
{
    if (!TableName)
        return;
    // A bound source decides how it is referred to in this query. The name stored in the item is
    // written only when there is no source or the source declines by returning false.
    TSQLFromSource *source = TableName->Source;
    if (!source || !source->WriteReferenceName(builder, format))
        TableName->WriteSQL(builder, format);
    builder->AddSymbol(QStringLiteral(".*"));
    // The suffix belongs to the source and comes after the star, so it cannot be written together
    // with the reference name.
    if (source)
        source->WriteReferenceSuffix(builder, format);
}

TSQLSelectItemExpression::TSQLSelectItemExpression(TztBaseSQLContext *context)
    : TSQLSelectItem(context)
{
    AddField(Alias, &StaticClass);
    AddField(Expression, &StaticClass);
}

// Writes one of three forms: "alias = expression", "expression alias", or the bare expression. The
// bare form may still get a generated alias when virtual fields are being expanded.
void TSQLSelectItemExpression::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    // The cast also gives null for a missing alias, so equalsAlias being true implies that Alias
    // is set.
    const bool equalsAlias = dynamic_cast<TSQLAliasEqualsExpression *>(Alias.Get()) != nullptr;
    if (equalsAlias) {
        Alias->WriteSQL(builder, format);
        builder->RequestSeparator(3);
        builder->AddSymbol(QStringLiteral("="));
        builder->RequestSeparator(3);
    }
    if (Expression)
        Expression->WriteSQL(builder, format);
    // The ordinary alias follows the expression. An "=" alias is excluded here because it has
    // already been written in front.
    if (Alias && !equalsAlias) {
        builder->RequestSeparator(3);
        Alias->WriteSQL(builder, format);
        return;
    }
    // A generated alias is considered only for an item that has an expression, has no alias of its
    // own, and is written by a builder that expands virtual fields.
    if (Alias || !Expression || !builder->ExpandVirtualFields())
        return;
    // A virtual field written as its expression keeps the field's name as column alias.
    TSQLExpressionColumn *column = GetColumnReference(Expression);
    // Each link may be missing: the expression may not be a column reference, the reference may
    // have no column, and the column may have no metadata field. In all these cases the item stays
    // without an alias.
    TztMetadataField *field = column && column->Column ? column->Column->MetadataField() : nullptr;
    if (!field || !field->IsVirtualCalculatedField())
        return;
    // The alias node is temporary and owned by this pointer. The item's own Alias stays null, so
    // writing does not change the tree. For example, a virtual field Total defined as Price * Qty
    // comes out as "Price * Qty As Total".
    TastPtr<TSQLAliasExpressionAlias> alias(new TSQLAliasExpressionAlias(Context()));
    alias->ExplicitAs = true;
    // The last part of the field's name is cloned when it is an identifier token, which leaves the
    // field's own token where it is. Any other kind of part is replaced by a new token made from
    // the unquoted name.
    auto *own = dynamic_cast<TastTokenIdentifier *>(field->Name()->LastPart());
    if (own)
        alias->AliasName = CloneIdentifier(own, Context());
    else
        alias->AliasName = new TastTokenIdentifier(Context(), false, field->NameStrNotQuoted());
    builder->RequestSeparator(3);
    alias->WriteSQL(builder, format);
}

// Returns null when the stored entry is not a TSQLSelectItem. Code that must see each entry as it
// is stored calls TastNodeWithList::GetItem, as GatherStatistics does.
TSQLSelectItem *TSQLSelectItems::GetItem(int index) const
{
    return dynamic_cast<TSQLSelectItem *>(TastNodeWithList::GetItem(index));
}

// Writing the list as a node of its own does not break lines after items. The select list format
// is applied only by BuildSelectListSQL, which bypasses this method.
void TSQLSelectItems::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    WriteCommaList(this, builder, format, false);
}

// Detaches once: later calls return at once whatever flag they pass. The mark is set after the
// base call, so a detach that raised can be tried again.
void TSQLSubSelectStatement::DetachFromSources(bool flag)
{
    if (SourcesDetached)
        return;
    TSQLSubQueryExpressions::DetachFromSources(flag);
    SourcesDetached = true;
}

void TSQLSelectItems::Assign(const TastNodeBase *source)
{
    TastNodeWithList::Assign(source);
    if (auto *other = dynamic_cast<const TSQLSelectItems *>(source))
        ReadEmpty = other->ReadEmpty;
}

// ---- ORDER BY -----------------------------------------------------------------------------

TSQLOrderByItem::TSQLOrderByItem(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(Expression, &StaticClass);
    AddField(Suffix, &StaticClass);
}

// Copies only the plain values. Expression and Suffix are child nodes registered through AddField
// and are left to the base class.
void TSQLOrderByItem::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const TSQLOrderByItem *>(source)) {
        Descending = other->Descending;
        NullsOrder = other->NullsOrder;
    }
}

void TSQLOrderByItem::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (Expression)
        Expression->WriteSQL(builder, format);
    if (Descending) {
        builder->RequestSeparator(3);
        builder->AddKeyword(QStringLiteral("Desc"));
    }
    // NullsOrder 1 writes "Nulls First" and 2 writes "Nulls Last"; other values write nothing. An
    // item on Price with Descending set and NullsOrder 2 becomes "Price Desc Nulls Last".
    if (NullsOrder == 1 || NullsOrder == 2) {
        builder->RequestSeparator(3);
        builder->AddKeyword(QStringLiteral("Nulls"));
        builder->RequestSeparator(3);
        builder->AddKeyword(NullsOrder == 1 ? QStringLiteral("First") : QStringLiteral("Last"));
    }
    // The suffix is the last thing in the item, after the direction and the placement of nulls.
    if (Suffix) {
        builder->RequestSeparator(3);
        Suffix->WriteSQL(builder, format);
    }
}

TSQLOrderByItem *TSQLOrderByClause::GetItem(int index) const
{
    return dynamic_cast<TSQLOrderByItem *>(TastNodeWithList::GetItem(index));
}

// Writes "Order By", or "Order Siblings By" when Siblings is set. It is separate from the items so
// that WriteOrderByPart can place a line break and an indent between the two.
void TSQLOrderByClause::WriteOrderByKeywordsSQL(TSQLBuilder *builder)
{
    builder->AddKeyword(QStringLiteral("Order"));
    if (Siblings) {
        builder->RequestSeparator(3);
        builder->AddKeyword(QStringLiteral("Siblings"));
    }
    builder->RequestSeparator(3);
    builder->AddKeyword(QStringLiteral("By"));
}

void TSQLOrderByClause::WriteItemsSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                                      TSQLBuilderItemsListFormat *listFormat)
{
    // Without a list format the items stay on one line.
    WriteCommaList(this, builder, format, listFormat && listFormat->NewLineAfterItem());
}

void TSQLOrderByClause::Assign(const TastNodeBase *source)
{
    TastNodeWithList::Assign(source);
    if (auto *other = dynamic_cast<const TSQLOrderByClause *>(source))
        Siblings = other->Siblings;
}

// Writes the items without the keywords; a complete clause comes from WriteOrderByPart.
void TSQLOrderByClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    WriteCommaList(this, builder, format, false);
}

namespace {

/// The ORDER BY part of a block or statement, in its six-step form. An ORDER BY without items
/// is not written (a bare "Order By" is no SQL).
void WriteOrderByPart(TSQLOrderByClause *orderBy, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format)
{
    if (!orderBy || orderBy->GetCount() == 0)
        return;
    builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
    orderBy->WriteOrderByKeywordsSQL(builder);
    Indented(builder, format->IndentInPart(), [&] {
        // The break after the keywords is requested inside the indented body, so that the first
        // item already gets the deeper indent. The other clauses below follow the same pattern.
        builder->NewLineOrSeparator(format->NewLineAfterPartKeywords(), 1);
        orderBy->WriteItemsSQL(builder, format, format->OrderByFormat());
    });
}

} // namespace

// ---- WITH ---------------------------------------------------------------------------------

TSQLWithClauseItem::TSQLWithClauseItem(TztBaseSQLContext *context)
    : TastNode(context), m_columnFields(std::make_unique<TztMetadataFieldsList>(nullptr, context))
{
    AddField(QueryName, &StaticClass);
    AddField(ColumnList, &StaticClass);
    AddField(Statement, &StaticClass);
}

// Defined here because the unique_ptr member can only delete a TztMetadataFieldsList where that
// type is complete.
TSQLWithClauseItem::~TSQLWithClauseItem() = default;

// Writes "name(columns) As (statement)". The column list and its brackets appear only when
// ColumnList is set, as in "Q(a, b) As (Select ...)".
void TSQLWithClauseItem::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (QueryName)
        QueryName->WriteSQL(builder, format);
    if (ColumnList) {
        builder->AddSymbol(QStringLiteral("("));
        Indented(builder, format->IndentInPart(), [&] {
            WriteCommaList(ColumnList, builder, format, false);
        });
        builder->AddSymbol(QStringLiteral(")"));
    }
    builder->RequestSeparator(3);
    builder->AddKeyword(QStringLiteral("As"));
    builder->RequestSeparator(3);
    builder->AddSymbol(QStringLiteral("("));
    Indented(builder, format->IndentInPart(), [&] {
        // The inner statement is laid out with the builder's format for subqueries in FROM, not
        // with the format of the statement around it.
        if (Statement)
            Statement->WriteSQL(builder, builder->FromSubQueryFormat());
    });
    builder->AddSymbol(QStringLiteral(")"));
}

TSQLWithClause::TSQLWithClause(TztBaseSQLContext *context) : TastNodeWithList(context)
{
    AddField(Modifier, &StaticClass);
}

TSQLWithClauseItem *TSQLWithClause::GetItem(int index) const
{
    return dynamic_cast<TSQLWithClauseItem *>(TastNodeWithList::GetItem(index));
}

// The optional modifier goes between "With" and the first item.
void TSQLWithClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("With"));
    if (Modifier) {
        builder->RequestSeparator(3);
        Modifier->WriteSQL(builder, format);
    }
    builder->NewLineOrSeparator(format->NewLineAfterPartKeywords(), 1);
    Indented(builder, format->IndentInPart(), [&] {
        const int count = GetCount();
        for (int i = 0; i < count; ++i) {
            TastNodeWithList::GetItem(i)->WriteSQL(builder, format);
            // Each item after the first starts on a new line whatever the format says, which is
            // why WriteCommaList is not used here.
            if (i + 1 < count) {
                builder->AddSymbol(QStringLiteral(","));
                builder->NewLine();
            }
        }
    });
}

// ---- SELECT block -------------------------------------------------------------------------

TSQLSubQuerySelectExpression::TSQLSubQuerySelectExpression(TztBaseSQLContext *context)
    : TSQLSubQueryExpression(context),
      m_resultFields(std::make_unique<TztMetadataFieldsList>(nullptr, context))
{
    AddField(SelectMode, &StaticClass);
    AddField(SelectItems, &StaticClass);
    AddField(FromClause, &StaticClass);
    AddField(WhereCondition, &StaticClass);
    AddField(GroupBy, &StaticClass);
    AddField(HavingCondition, &StaticClass);
    AddField(OrderBy, &StaticClass);
}

TSQLSubQuerySelectExpression::~TSQLSubQuerySelectExpression() = default;

// Writes the keyword, the mode and the list under one indent. TSQLTopIntoSelectExtender repeats
// this sequence with a TOP part in the middle, so a change in the order or spacing here has to be
// made there too.
void TSQLSubQuerySelectExpression::BuildSelectSQL(TSQLBuilder *builder,
                                                  TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(kSelect);
    Indented(builder, format->IndentInPart(), [&] {
        BuildSelectModeSQL(builder, format);
        // The gap before the list is shared between two methods: the line break is made here,
        // while BuildSelectListSQL asks for a separator only when the format wants no break. Doing
        // both in one place would give the extender a double gap or none.
        if (format->NewLineAfterPartKeywords())
            builder->NewLine();
        BuildSelectListSQL(builder, format);
    });
}

void TSQLSubQuerySelectExpression::BuildSelectModeSQL(TSQLBuilder *builder,
                                                      TSQLBuilderSelectFormat *format)
{
    if (!SelectMode)
        return;
    builder->RequestSeparator(3);
    SelectMode->WriteSQL(builder, format);
}

// Writes nothing for a missing or empty list. Otherwise it expects the caller to have made the
// line break already if NewLineAfterPartKeywords is set.
void TSQLSubQuerySelectExpression::BuildSelectListSQL(TSQLBuilder *builder,
                                                      TSQLBuilderSelectFormat *format)
{
    if (!SelectItems || SelectItems->GetCount() == 0)
        return;
    if (!format->NewLineAfterPartKeywords())
        builder->RequestSeparator(3);
    WriteCommaList(SelectItems, builder, format, format->SelectListFormat()->NewLineAfterItem());
}

// The keyword is written before the count is checked, so a From clause that exists but has no
// sources still gives "From", while a missing clause gives nothing.
void TSQLSubQuerySelectExpression::BuildFromSQL(TSQLBuilder *builder,
                                                TSQLBuilderSelectFormat *format)
{
    if (!FromClause)
        return;
    builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 0);
    builder->AddKeyword(QStringLiteral("From"));
    if (FromClause->GetCount() == 0)
        return;   // read without a source, written as read
    Indented(builder, format->IndentInPart(), [&] {
        builder->NewLineOrSeparator(format->NewLineAfterPartKeywords(), 1);
        FromClause->WriteSQL(builder, format);
    });
}

void TSQLSubQuerySelectExpression::BuildWhereSQL(TSQLBuilder *builder,
                                                 TSQLBuilderSelectFormat *format)
{
    if (!WhereCondition)
        return;
    builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 0);
    builder->AddKeyword(QStringLiteral("Where"));
    Indented(builder, format->IndentInPart(), [&] {
        builder->NewLineOrSeparator(format->NewLineAfterPartKeywords(), 1);
        // The condition is written by the shared WriteCondition rather than by the node itself, so
        // that the WHERE format can lay it out. HAVING goes the same way with its own format.
        WriteCondition(WhereCondition, builder, format, 0, format->WhereFormat());
    });
}

void TSQLSubQuerySelectExpression::BuildGroupBySQL(TSQLBuilder *builder,
                                                   TSQLBuilderSelectFormat *format)
{
    // A GROUP BY without items is not written (a bare "Group By" is no SQL).
    if (!GroupBy || GroupBy->GetCount() == 0)
        return;
    builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
    // The keywords come from a method of the block, while the grouping items are written by the
    // GroupBy node.
    WriteGroupByKeywords(builder);
    Indented(builder, format->IndentInPart(), [&] {
        builder->NewLineOrSeparator(format->NewLineAfterPartKeywords(), 1);
        GroupBy->WriteSQL(builder, format);
    });
}

void TSQLSubQuerySelectExpression::BuildHavingSQL(TSQLBuilder *builder,
                                                  TSQLBuilderSelectFormat *format)
{
    if (!HavingCondition)
        return;
    builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
    builder->AddKeyword(QStringLiteral("Having"));
    Indented(builder, format->IndentInPart(), [&] {
        builder->NewLineOrSeparator(format->NewLineAfterPartKeywords(), 1);
        WriteCondition(HavingCondition, builder, format, 0, format->HavingFormat());
    });
}

// This is the ORDER BY of a single block. The one that applies to a whole union belongs to
// TSQLSubSelectStatement, which writes it after the last part.
void TSQLSubQuerySelectExpression::BuildOrderBySQL(TSQLBuilder *builder,
                                                   TSQLBuilderSelectFormat *format)
{
    WriteOrderByPart(OrderBy, builder, format);
}

// The split into two halves lets TSQLTopIntoSelectExtender place "Into" between the select list
// and "From" and still reuse the second half.
void TSQLSubQuerySelectExpression::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    BuildSelectSQL(builder, format);
    BuildClausesSQL(builder, format);
}

// The calls follow the clause order that SQL requires. A clause that is absent writes neither
// keyword nor separator, so no checks are needed here.
void TSQLSubQuerySelectExpression::BuildClausesSQL(TSQLBuilder *builder,
                                                   TSQLBuilderSelectFormat *format)
{
    BuildFromSQL(builder, format);
    BuildWhereSQL(builder, format);
    BuildGroupBySQL(builder, format);
    BuildHavingSQL(builder, format);
    BuildOrderBySQL(builder, format);
}

namespace {

/// The source a star item's name is bound to, and whether a field is the source's own.
void AddFieldStatistics(TztMetadataField *target, TztMetadataField *from)
{
    // Statistics are merged only when both fields exist. The object and column statistics are kept
    // apart and merged pair by pair.
    if (!target || !from)
        return;
    target->ObjectStats()->MergeFrom(from->ObjectStats());
    target->ColumnStats()->MergeFrom(from->ColumnStats());
}

// Flattens nested groups depth first, so the fields come out in the order of the sources. Virtual
// calculated fields are left out because a star has no result field for them.
void AddSourceFields(std::vector<TztMetadataField *> &produced, TSQLFromSource *source)
{
    if (auto *group = dynamic_cast<TSQLFromGroup *>(source)) {
        for (int i = 0; i < group->GetCount(); ++i)
            AddSourceFields(produced, group->GetItem(i));
        return;
    }
    TztMetadataFieldsList *fields = source->Fields();
    for (int i = 0; i < fields->GetCount(); ++i)
        if (!fields->GetField(i)->IsVirtualCalculatedField())
            produced.push_back(fields->GetField(i));
}

} // namespace

// Adds the statistics of each select item to the result field it produced and returns how many
// entries were added. Items and result fields are matched by position only, so the result fields
// must have been built from the present select list.
int TSQLSubQuerySelectExpression::GatherStatistics()
{
    int added = TSQLSubQueryExpression::GatherStatistics();
    if (!SelectItems)
        return added;
    // Walk the items in the order the result fields were built: column references and aliased
    // items give one field each, star items one per non-calculated column of their sources.
    int next = 0;
    TztMetadataFieldsList *result = m_resultFields.get();
    // Hands out the next result field, or null once they are used up. Each item must take exactly
    // as many fields as it produced, otherwise all later items are credited to the wrong field.
    auto take = [&]() -> TztMetadataField * {
        return next < result->GetCount() ? result->GetField(next++) : nullptr;
    };
    for (int i = 0; i < SelectItems->GetCount(); ++i) {
        TastNode *item = SelectItems->TastNodeWithList::GetItem(i);
        if (auto *expr = dynamic_cast<TSQLSelectItemExpression *>(item)) {
            // An expression with neither an alias nor a column reference has no result field and
            // must not take one. With items a, 1 + 2 and t.*, where t has two ordinary columns, a
            // takes field 0, the sum takes none, and the star takes fields 1 and 2.
            const bool produces = expr->Alias || GetColumnReference(expr->Expression);
            if (!produces)
                continue;
            // The field is taken before the item's statistics are checked, so an item without
            // statistics still moves the position forward.
            TztMetadataField *field = take();
            if (field && expr->ObjectStats()) {
                added += field->ObjectStats()->MergeFrom(expr->ObjectStats());
                added += field->ColumnStats()->MergeFrom(expr->ColumnStats());
            }
            continue;
        }
        std::vector<TztMetadataField *> sourceFields;
        if (auto *star = dynamic_cast<TSQLSelectItemAllTableColumns *>(item)) {
            // A star whose name is not bound to a source leaves the list empty, so it takes no
            // result fields.
            if (star->TableName && star->TableName->Source && FromClause)
                AddSourceFields(sourceFields, star->TableName->Source);
        } else if (dynamic_cast<TSQLSelectItemAllColumns *>(item) && FromClause) {
            AddSourceFields(sourceFields, FromClause);
        }
        for (TztMetadataField *from : sourceFields) {
            TztMetadataField *field = take();
            // The result list is shorter than the columns of the sources; the remaining columns
            // have no field to be added to.
            if (!field)
                break;
            // AddFieldStatistics returns nothing, so the number of new entries is measured by the
            // growth of both lists: 3 entries before and 5 after add 2.
            const int before = field->ObjectStats()->GetCount() + field->ColumnStats()->GetCount();
            AddFieldStatistics(field, from);
            added += field->ObjectStats()->GetCount() + field->ColumnStats()->GetCount() - before;
        }
    }
    return added;
}

// ---- unions and statements ----------------------------------------------------------------

TSQLSubQueryExpressions::TSQLSubQueryExpressions(TztBaseSQLContext *context)
    : TSQLSubQueryExpression(context)
{
}

// The union owns its parts and destroys them last to first. They are moved out beforehand, so
// m_parts is already empty while the nodes go away.
TSQLSubQueryExpressions::~TSQLSubQueryExpressions()
{
    std::vector<TSQLSubQueryExpression *> parts;
    parts.swap(m_parts);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        DestroyNode(*it);
}

// The index is not checked here and must lie between 0 and GetCount() - 1. ExtractAt, by contrast,
// accepts any index.
TSQLSubQueryExpression *TSQLSubQueryExpressions::GetItem(int index) const
{
    return m_parts[size_t(index)];
}

int TSQLSubQueryExpressions::GetCount() const
{
    return int(m_parts.size());
}

// The union takes ownership of the part: Remove, Delete, Clear and the destructor will destroy it.
// A part must therefore not be added twice or kept by another owner.
void TSQLSubQueryExpressions::Add(TSQLSubQueryExpression *part)
{
    m_parts.push_back(part);
}

void TSQLSubQueryExpressions::Remove(TSQLSubQueryExpression *part)
{
    DestroyNode(Extract(part));
}

void TSQLSubQueryExpressions::Delete(int index)
{
    DestroyNode(ExtractAt(index));
}

// Takes the part out without destroying it, so the caller owns it afterwards. Null means that it
// was not in this union; nested unions are not searched.
TSQLSubQueryExpression *TSQLSubQueryExpressions::Extract(TSQLSubQueryExpression *part)
{
    for (size_t i = 0; i < m_parts.size(); ++i)
        if (m_parts[i] == part)
            return ExtractAt(int(i));
    return nullptr;
}

// An index out of range gives null and changes nothing. Later parts move down by one, so a loop
// that extracts by index must allow for that.
TSQLSubQueryExpression *TSQLSubQueryExpressions::ExtractAt(int index)
{
    if (index < 0 || size_t(index) >= m_parts.size())
        return nullptr;
    TSQLSubQueryExpression *part = m_parts[size_t(index)];
    m_parts.erase(m_parts.begin() + index);
    return part;
}

// Empties the list before the first node is destroyed, for the same reason as the destructor.
void TSQLSubQueryExpressions::Clear()
{
    std::vector<TSQLSubQueryExpression *> parts;
    parts.swap(m_parts);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        DestroyNode(*it);
}

void TSQLSubQueryExpressions::Assign(const TastNodeBase *source)
{
    TSQLSubQueryExpression::Assign(source);
    auto *other = dynamic_cast<const TSQLSubQueryExpressions *>(source);
    // Assigning a union to itself has to stop here, because Clear would destroy the very parts
    // that are about to be cloned.
    if (!other || other == this)
        return;
    Clear();
    // The clones are created in this node's context, not in that of the source. A proxy among the
    // parts arrives as a real statement, because its Clone returns the one it creates.
    for (int i = 0; i < other->GetCount(); ++i)
        Add(static_cast<TSQLSubQueryExpression *>(other->GetItem(i)->Clone(Context())));
}

// The parts are kept outside the registered fields, so they are appended after the children the
// base class reports. Recursive walks such as GatherStatisticsRecursive reach them only through
// this.
void TSQLSubQueryExpressions::GetChildren(TastNodeList &list) const
{
    TSQLSubQueryExpression::GetChildren(list);
    list.insert(list.end(), m_parts.begin(), m_parts.end());
}

void TSQLSubQueryExpressions::ReplaceSubSelectChildren(void *parameter,
                                                       TztProxyFactory proxyFactory)
{
    TSQLSubQueryExpression::ReplaceSubSelectChildren(parameter, proxyFactory);
    // The loop variable is a reference to the stored pointer, so the proxy takes the same position
    // in the union. The old statement is not destroyed here; it is handed to the factory. Plain
    // SELECT blocks and parts that are already proxies stay as they are.
    for (TSQLSubQueryExpression *&part : m_parts) {
        auto *sub = dynamic_cast<TSQLSubSelectStatement *>(part);
        if (sub && !dynamic_cast<TSQLSubSelectStatementProxy *>(sub))
            part = proxyFactory(Context(), sub, parameter);
    }
}

void TSQLSubQueryExpressions::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    for (int i = 0; i < GetCount(); ++i) {
        TSQLSubQueryExpression *part = GetItem(i);
        // The operator is written from the second part on, on a line of its own when the format
        // starts main parts on new lines.
        if (i > 0) {
            builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
            part->WriteUnionOperatorSQL(builder);
            builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
        }
        // The brackets keep the grouping of a nested union: A followed by a nested B and C gives
        // "A Except (B Union C)", which without brackets could be read as "(A Except B) Union C".
        // Nested statements are bracketed too, since they derive from the same class.
        const bool bracketed = dynamic_cast<TSQLSubQueryExpressions *>(part) != nullptr;
        if (bracketed)
            builder->AddSymbol(QStringLiteral("("));
        part->WriteSQL(builder, format);
        if (bracketed)
            builder->AddSymbol(QStringLiteral(")"));
    }
}

TSQLSubSelectStatement::TSQLSubSelectStatement(TztBaseSQLContext *context)
    : TSQLSubQueryExpressions(context)
{
    AddField(WithClause, &StaticClass);
    AddField(OrderBy, &StaticClass);
}

// The break after the WITH clause is written here and not by the clause, so a statement without
// one starts directly with its first part.
void TSQLSubSelectStatement::BuildWithClauseSQL(TSQLBuilder *builder,
                                                TSQLBuilderSelectFormat *format)
{
    if (!WithClause)
        return;
    WithClause->WriteSQL(builder, format);
    builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
}

void TSQLSubSelectStatement::BuildUnionPartsSQL(TSQLBuilder *builder,
                                                TSQLBuilderSelectFormat *format)
{
    // The qualified call is needed: a plain BuildSQL would reach this class's own version, which
    // calls this method again without end.
    TSQLSubQueryExpressions::BuildSQL(builder, format);
}

// Written after all union parts and outside their brackets, so the order applies to the combined
// result.
void TSQLSubSelectStatement::BuildOrderBySQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    WriteOrderByPart(OrderBy, builder, format);
}

void TSQLSubSelectStatement::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Indented(builder, format->IndentGlobal(), [&] {
        BuildWithClauseSQL(builder, format);
        BuildUnionPartsSQL(builder, format);
        BuildOrderBySQL(builder, format);
    });
}

// Works from the inside out: the children gather first and the statement itself last. The WITH
// clause goes ahead of the other children because the union parts can select from its queries.
int TSQLSubSelectStatement::GatherStatisticsRecursive()
{
    int total = 0;
    if (WithClause)
        total += WithClause->GatherStatisticsRecursive();
    TastNodeList children;
    GetChildren(children);
    for (TastNodeBase *child : children)
        if (child != WithClause.Get())
            total += child->GatherStatisticsRecursive();
    return total + GatherStatistics();
}

// Returns null when there is no SELECT block, which includes a null statement. For a union whose
// first part is a nested union, the first block inside that nested union is the result.
TSQLSubQuerySelectExpression *FindFirstSelectBlock(TSQLSubQueryExpressions *statement)
{
    // Depth first, parts in order: the first part that is a SELECT block.
    struct Frame
    {
        TSQLSubQueryExpressions *Union;
        int Next;
    };
    std::vector<Frame> stack{{statement, 0}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (!top.Union || top.Next >= top.Union->GetCount()) {
            stack.pop_back();
            continue;
        }
        // Next moves on before a nested union is pushed, so the search resumes after it. The push
        // can move the stack's storage and leave "top" dangling, so "top" must not be used after
        // it.
        TSQLSubQueryExpression *part = top.Union->GetItem(top.Next++);
        if (auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(part))
            return block;
        if (auto *nested = dynamic_cast<TSQLSubQueryExpressions *>(part))
            stack.push_back(Frame{nested, 0});
    }
    return nullptr;
}

// ---- proxy --------------------------------------------------------------------------------

TSQLSubSelectStatementProxy::TSQLSubSelectStatementProxy(TztBaseSQLContext *context, void *,
                                                         void *)
    : TSQLSubSelectStatement(context)
{
}

// Only raises; a usable proxy class has to override it. The statement returned by an override
// belongs to the caller: WriteSQL releases it after use and Clone passes it on.
TSQLSubSelectStatement *TSQLSubSelectStatementProxy::CreateStatement(TztBaseSQLContext *) const
{
    throw Exception(QStringLiteral("TSQLSubSelectStatementProxy has no statement to create"));
}

// A proxy holds no result fields, so callers must be ready for null.
TztMetadataFieldsList *TSQLSubSelectStatementProxy::ResultFields() const
{
    return nullptr;
}

// Creates the real statement for this one write and releases it afterwards, also when writing
// raises. Nothing is kept between calls, and a null statement writes nothing.
void TSQLSubSelectStatementProxy::WriteSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TastPtr<TSQLSubSelectStatement> statement(CreateStatement(Context()));
    if (statement)
        statement->WriteSQL(builder, format);
}

// The copy is the real statement and not another proxy, so a cloned tree no longer depends on the
// proxy.
TastNodeBase *TSQLSubSelectStatementProxy::Clone(TztBaseSQLContext *context) const
{
    return CreateStatement(context);
}

// The calls that would fill or empty a proxy raise, since it has no parts of its own to change.
void TSQLSubSelectStatementProxy::Assign(const TastNodeBase *)
{
    throw Exception(QStringLiteral("Assign can't be called with TSQLSubSelectStatementProxy"));
}

void TSQLSubSelectStatementProxy::Add(TSQLSubQueryExpression *)
{
    throw Exception(QStringLiteral("Add can't be called with TSQLSubSelectStatementProxy"));
}

void TSQLSubSelectStatementProxy::Clear()
{
    throw Exception(QStringLiteral("Clear can't be called with TSQLSubSelectStatementProxy"));
}

// Reading is allowed and shows an empty union: no items and a count of 0. Loops over the parts end
// at once, and FindFirstSelectBlock passes a proxy by.
TSQLSubQueryExpression *TSQLSubSelectStatementProxy::GetItem(int) const
{
    return nullptr;
}

int TSQLSubSelectStatementProxy::GetCount() const
{
    return 0;
}

// Removing or extracting does nothing and raises nothing, in contrast to Add and Clear.
void TSQLSubSelectStatementProxy::Remove(TSQLSubQueryExpression *) {}

void TSQLSubSelectStatementProxy::Delete(int) {}

TSQLSubQueryExpression *TSQLSubSelectStatementProxy::Extract(TSQLSubQueryExpression *)
{
    return nullptr;
}

TSQLSubQueryExpression *TSQLSubSelectStatementProxy::ExtractAt(int)
{
    return nullptr;
}

// Leaves the list untouched, so a recursive walk stops at the proxy and does not enter the
// statement behind it.
void TSQLSubSelectStatementProxy::GetChildren(TastNodeList &) const {}

// ---- LIMIT, OFFSET, TOP, FIRST/SKIP -------------------------------------------------------

void TSQLLimit::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const TSQLLimit *>(source))
        RowLimit = other->RowLimit;
}

// The limit brings its own line break or separator, so the code that places it after a statement
// need not add one.
void TSQLLimit::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
    builder->AddKeyword(QStringLiteral("Limit"));
    builder->RequestSeparator(3);
    Indented(builder, format->IndentInPart(),
             [&] { builder->AddNumber(QString::number(RowLimit)); });
}

void TSQLOffsetLimit::Assign(const TastNodeBase *source)
{
    TSQLLimit::Assign(source);
    if (auto *other = dynamic_cast<const TSQLOffsetLimit *>(source))
        RowOffset = other->RowOffset;
}

// Writes the form with the offset first: RowOffset 20 and RowLimit 10 give "Limit 20, 10".
// Swapping the numbers would still be valid SQL but would return other rows.
void TSQLOffsetLimit::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
    builder->AddKeyword(QStringLiteral("Limit"));
    builder->RequestSeparator(3);
    Indented(builder, format->IndentInPart(), [&] {
        builder->AddNumber(QString::number(RowOffset));
        builder->AddSymbol(QStringLiteral(","));
        builder->RequestSeparator(3);
        builder->AddNumber(QString::number(RowLimit));
    });
}

// Same values as TSQLOffsetLimit but with the row count first: RowOffset 20 and RowLimit 10 give
// "Limit 10 Offset 20".
void TSQLLimitOffset::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
    builder->AddKeyword(QStringLiteral("Limit"));
    builder->RequestSeparator(3);
    Indented(builder, format->IndentInPart(), [&] {
        builder->AddNumber(QString::number(RowLimit));
        builder->RequestSeparator(3);
        builder->AddKeyword(QStringLiteral("Offset"));
        builder->RequestSeparator(3);
        builder->AddNumber(QString::number(RowOffset));
    });
}

// TSQLOffset does not derive from TSQLLimit and has its own RowOffset, so it copies that value
// itself.
void TSQLOffset::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const TSQLOffset *>(source))
        RowOffset = other->RowOffset;
}

void TSQLOffset::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
    builder->AddKeyword(QStringLiteral("Offset"));
    builder->RequestSeparator(3);
    Indented(builder, format->IndentInPart(),
             [&] { builder->AddNumber(QString::number(RowOffset)); });
}

void TSQLSubQueryTopWithTies::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddKeyword(QStringLiteral("With"));
    builder->RequestSeparator(3);
    builder->AddKeyword(QStringLiteral("Ties"));
}

TSQLSubQueryTopPart::TSQLSubQueryTopPart(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(WithTies, &StaticClass);
}

TSQLSubQueryTopRows::TSQLSubQueryTopRows(TztBaseSQLContext *context)
    : TSQLSubQueryTopPart(context)
{
    AddField(RowCount, &StaticClass);
    AddField(StartAt, &StaticClass);
}

// The parts have a fixed order, and only the row count is expected: a count of 10, a start of 5
// and ties give "Top 10 Starting At 5 With Ties".
void TSQLSubQueryTopRows::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Top"));
    builder->RequestSeparator(3);
    WriteOptionalNode(RowCount, builder, format, false);
    if (StartAt) {
        builder->RequestSeparator(3);
        builder->AddKeyword(QStringLiteral("Starting"));
        builder->RequestSeparator(3);
        builder->AddKeyword(QStringLiteral("At"));
        builder->RequestSeparator(3);
        StartAt->WriteSQL(builder, format);
    }
    if (WithTies) {
        builder->RequestSeparator(3);
        WithTies->WriteSQL(builder, format);
    }
}

void TSQLSubQueryTopPercent::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Top"));
    builder->RequestSeparator(3);
    WriteOptionalNode(RowCount, builder, format, false);
    // "Percent" stands between the count and the ties, as in "Top 10 Percent With Ties", so the
    // inherited BuildSQL cannot simply be called and extended.
    builder->RequestSeparator(3);
    builder->AddKeyword(QStringLiteral("Percent"));
    if (WithTies) {
        builder->RequestSeparator(3);
        WithTies->WriteSQL(builder, format);
    }
}

TSQLSubQueryFirstSkipClause::TSQLSubQueryFirstSkipClause(TztBaseSQLContext *context)
    : TSQLSubQueryTopPart(context)
{
    AddField(FirstCount, &StaticClass);
    AddField(SkipCount, &StaticClass);
}

// Counts of 10 and 20 give "First 10 Skip 20". With neither count set nothing is written.
void TSQLSubQueryFirstSkipClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    // With only a skip count the clause is "Skip n" (writing "First" alone would lose it).
    if (!FirstCount) {
        if (SkipCount) {
            builder->AddKeyword(QStringLiteral("Skip"));
            builder->RequestSeparator(3);
            SkipCount->WriteSQL(builder, format);
        }
        return;
    }
    builder->AddKeyword(QStringLiteral("First"));
    builder->RequestSeparator(3);
    FirstCount->WriteSQL(builder, format);
    if (SkipCount) {
        builder->RequestSeparator(3);
        builder->AddKeyword(QStringLiteral("Skip"));
        builder->RequestSeparator(3);
        SkipCount->WriteSQL(builder, format);
    }
}

// ---- TOP and INTO of a SELECT block ------------------------------------------------------

TSQLTopIntoSelectExtender::TSQLTopIntoSelectExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(TopNode, &StaticClass);
    AddField(IntoName, &StaticClass);
}

// Writes a SELECT block in place of the block's own BuildSQL, because TOP and INTO belong in the
// middle of it. The full order is "Select Distinct Top 10 a Into T From S". Nodes of other types
// go to the base extender unchanged.
void TSQLTopIntoSelectExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                             TSQLBuilderSelectFormat *format)
{
    auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(node);
    if (!block) {
        TastExtender::WriteNodeSQL(node, builder, format);
        return;
    }
    builder->AddKeyword(QStringLiteral("Select"));
    builder->Indent(format->IndentInPart());
    block->BuildSelectModeSQL(builder, format);
    // TOP comes after the mode and before the select list, inside the same indent.
    if (TopNode) {
        builder->RequestSeparator(3);
        TopNode->WriteSQL(builder, format);
    }
    // This break has to come before BuildSelectListSQL, which writes its own separator only when
    // the format wants no break here.
    if (format->NewLineAfterPartKeywords())
        builder->NewLine();
    block->BuildSelectListSQL(builder, format);
    builder->Unindent();
    // INTO is laid out like the block's own clauses, with the keyword at the outer level and the
    // name indented.
    if (IntoName) {
        builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 0);
        builder->AddKeyword(QStringLiteral("Into"));
        builder->Indent(format->IndentInPart());
        builder->NewLineOrSeparator(format->NewLineAfterPartKeywords(), 1);
        IntoName->WriteSQL(builder, format);
        builder->Unindent();
    }
    // The remaining clauses come from the block itself, so FROM to ORDER BY read the same with or
    // without the extender.
    block->BuildClausesSQL(builder, format);
}

} // namespace Qb
