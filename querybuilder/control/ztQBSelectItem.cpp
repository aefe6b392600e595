/*
 * Implements one row of a query's select list: an expression with alias, output flag, aggregate,
 * grouping, sort and criteria cells. An aggregate such as Sum(Price) is split into m_aggregate and
 * the bare argument in m_expression; GetExpressionAST joins them again in a fresh copy. Text typed
 * for a cell is parsed, bound to the data sources in scope and stored as nodes the row owns. The
 * row's place in the sorting is kept in the sort order list shared by the rows of m_selectList.
 * Setters such as SetAlias hold a TztUpdateLock and call Changed before it ends.
 */
#include "querybuilder/control/ztQBSelectItem.h"

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "core/meta/DataSet.h"
#include "querybuilder/core/ztConditions.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQBUtils.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QRegularExpression>

#include <algorithm>

namespace Qb {

namespace {

// A null node gives an empty text; trimming lets the result be compared with trimmed user input.
QString NodeText(TastNode *node, TSQLBuilder *builder)
{
    return node ? GetNodeSQL(node, builder).trimmed() : QString();
}

// Decides in SetCriteriaText whether a typed number is quoted. Blob and graphic types count as
// text here too.
bool IsTextFieldType(int type)
{
    switch (type) {
    case ftString:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
    case ftOraClob:
    case ftFixedWideChar:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

bool IsNumberText(const QString &text)
{
    // Accepts 12, -3.5, 5., .5 and 1e-3, but not a lone point, 1,5 or 12a: the anchors make the
    // whole text count.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return number.match(text).hasMatch();
}

/// "'text'" for a string constant: a quoted text is unquoted first, so it is not quoted twice.
TSQLExpressionConstant *StringConstant(TztBaseSQLContext *context, const QString &text)
{
    QString inner = text;
    // The length check keeps a lone quote character, which both starts and ends the text, from
    // being unquoted. 'abc' loses its quotes here and gets them back below, while abc only gains
    // them.
    if (inner.size() >= 2 && inner.startsWith(QLatin1Char('\'')) && inner.endsWith(QLatin1Char('\'')))
        inner = UnquoteSQLString(inner);
    auto *constant = new TSQLExpressionConstant(context);
    constant->AddString(QuoteSQLString(inner));
    return constant;
}

// The left operand stays null: a criterion is stored without it, because the row's expression is
// the implied left side.
TSQLExpressionOperatorBinary *Comparison(TztBaseSQLContext *context, const QString &op,
                                         TastNode *right)
{
    return new TSQLExpressionOperatorBinary(context, nullptr, new TSQLOperator(context, op), right);
}

// The pattern goes in as it is, so the caller must have quoted it.
TSQLExpressionLikeTemplate *LikeCriterion(TztBaseSQLContext *context, const QString &pattern)
{
    auto *like = new TSQLExpressionLikeTemplate(context);
    like->Predicate = QStringLiteral("Like");
    auto *constant = new TSQLExpressionConstant(context);
    constant->AddString(pattern);
    like->Pattern = constant;
    return like;
}

/// The first data source of the member, from the last to the first, whose fields hold
/// \a name.
TztDatasource *DatasourceWithField(TztUnionSubQuery *member, const QString &name)
{
    if (!member)
        return nullptr;
    std::vector<TztDatasource *> sources;
    member->RootGroup()->CollectDatasources(sources);
    // With sources A and B that both have a field ID, B is chosen. A source without a field list
    // is passed over.
    for (auto it = sources.rbegin(); it != sources.rend(); ++it)
        if (TztMetadataFieldsList *fields = (*it)->GetFields())
            if (fields->IndexOfNameStr(name) >= 0)
                return *it;
    return nullptr;
}

} // namespace

TztSelectItem::TztSelectItem(TztSelectList *selectList, TztQueryBuilder *queryBuilder)
    : TztQueryBuilderControlOwner(selectList, queryBuilder, selectList), m_selectList(selectList)
{
}

void TztSelectItem::Destroy()
{
    // The row leaves the list before its nodes are freed. A list that is itself being destroyed is
    // not asked to drop the entry.
    if (!m_selectList->IsDestroying()) {
        TztUpdateLock lock(m_selectList);
        m_selectList->RemoveItemEntry(this);
        m_selectList->Changed();
    }
    FreeExpression();
    DestroyNode(m_alias);
    m_alias = nullptr;
    for (TastNode *criterion : m_criteria)
        DestroyNode(criterion);
    m_criteria.clear();
    DestroyNode(m_aggregate);
    m_aggregate = nullptr;
    DestroyNode(m_sortTemplate);
    m_sortTemplate = nullptr;
    TztQueryBuilderControlOwner::Destroy();
}

// Hands out the row's own nodes, not copies, so ownership does not change. Criteria can have empty
// cells between filled ones, hence the null check. A new field that owns a node has to be added
// here as well as to Destroy.
void TztSelectItem::CollectOwnedNodes(std::vector<TastNodeBase *> &nodes)
{
    for (TastNodeBase *node : {static_cast<TastNodeBase *>(m_expression),
                               static_cast<TastNodeBase *>(m_alias),
                               static_cast<TastNodeBase *>(m_aggregate),
                               static_cast<TastNodeBase *>(m_sortTemplate)})
        if (node)
            nodes.push_back(node);
    for (TastNode *criterion : m_criteria)
        if (criterion)
            nodes.push_back(criterion);
}

void TztSelectItem::FreeExpression()
{
    // m_fieldName points into the expression, so it, the source and the cached text are reset
    // before the node is destroyed.
    TastNode *old = m_expression;
    m_expression = nullptr;
    m_expressionTextValid = false;
    m_fieldSource = nullptr;
    m_fieldName = nullptr;
    DestroyNode(old);
}

// ---- criteria --------------------------------------------------------------------------------

TastNode *TztSelectItem::GetCriterion(int column) const
{
    // An index out of range reads like an empty cell, so callers need not know how many cells
    // exist.
    return column >= 0 && column < int(m_criteria.size()) ? m_criteria[size_t(column)] : nullptr;
}

// Takes ownership of the condition on each path, even for a negative column, where it is destroyed
// at once. Null empties the cell. Changed is not called here; that is left to the caller.
void TztSelectItem::SetCriterion(int column, TastNode *condition)
{
    if (column < 0) {
        DestroyNode(condition);
        return;
    }
    // The list grows only for a real condition, and skipped cells become null: a condition for
    // column 3 of an empty list gives four cells.
    if (condition && column >= int(m_criteria.size()))
        m_criteria.resize(size_t(column) + 1, nullptr);
    if (column < int(m_criteria.size())) {
        TastNode *old = m_criteria[size_t(column)];
        m_criteria[size_t(column)] = condition;
        // Setting the node the cell already holds must not destroy it.
        if (old != condition)
            DestroyNode(old);
    }
    if (!condition)
        TrimCriteria();
}

void TztSelectItem::TrimCriteria()
{
    // Keeps the last cell filled, so that an empty list means no criteria, which
    // NormalizeAggregate and DoUpdate test for. Cells A, null, null shrink to A, while null, B
    // stays as it is.
    while (!m_criteria.empty() && !m_criteria.back())
        m_criteria.pop_back();
}

void TztSelectItem::AddCriterion(int column, TastNode *criterion)
{
    if (!criterion)
        return;
    // The row's expression is the implied left side, so it is taken off the criterion before
    // storing.
    if (TSQLExpressionItem *expression = AsExpression(m_expression))
        if (TSQLExpressionItem *c = AsExpression(criterion))
            c->RemoveOperand(expression);
    if (column >= int(m_criteria.size()))
        m_criteria.resize(size_t(column) + 1, nullptr);
    TastNode *&cell = m_criteria[size_t(column)];
    if (cell) {
        if (auto *group = dynamic_cast<TSQLExpressionLogicalCollection *>(cell)) {
            group->AddItem(criterion);
        } else {
            // A single condition already in the cell is joined with the new one: > 5 and then < 9
            // become one And node with two items. The cell is a reference, so the assignment
            // changes m_criteria itself.
            auto *conjunction = new TSQLExpressionAnd(SQLContext());
            conjunction->AddItem(cell);
            conjunction->AddItem(criterion);
            cell = conjunction;
        }
    } else {
        cell = criterion;
    }
    LoadSubQueries(criterion);
}

// ---- what a row writes -----------------------------------------------------------------------

TastNode *TztSelectItem::GetExpressionAST() const
{
    // The result is a new tree that belongs to the caller; the row's own nodes are not handed out.
    if (!m_expression)
        return nullptr;
    TztBaseSQLContext *c = SQLContext();
    // An all-columns item is no expression and gives null here, which sends BuildSelectItem to its
    // plain copy.
    if (!m_aggregate)
        return dynamic_cast<TSQLExpressionItem *>(m_expression) ? CopyNode(m_expression, c)
                                                               : nullptr;
    auto *aggregate = static_cast<TSQLExpressionAggregate *>(CopyNode(m_aggregate, c));
    // An all-columns item cannot stand in the argument list, so the aggregate is left without one.
    // This is the same form NormalizeAggregate accepts for Count over all rows.
    if (dynamic_cast<TSQLExpressionItem *>(m_expression)) {
        auto *arguments = new TSQLExpressionsList(c);
        arguments->AddItem(static_cast<TastNode *>(CopyNode(m_expression, c)));
        aggregate->Argument = arguments;
    }
    return aggregate;
}

QString TztSelectItem::GetExpressionText() const
{
    return m_expression ? NodeText(m_expression, SQLContext()->SQLBuilderDefault()) : QString();
}

bool TztSelectItem::ExpressionEquals(TastNode *node) const
{
    // Builds the key on each call. To compare one node with many rows, make the key once and call
    // ExpressionKeyEquals per row.
    return ExpressionKeyEquals(ExpressionKey(SQLContext(), node));
}

QString TztSelectItem::ExpressionKey(TztBaseSQLContext *context, TastNode *node)
{
    // Must use the same builder as the cached text below, or equal expressions could give
    // different texts.
    return NodeText(node, context->SQLBuilderExpanded());
}

bool TztSelectItem::ExpressionKeyEquals(const QString &key) const
{
    // An empty key matches nothing, and neither does an all-columns row, even one with an
    // aggregate.
    if (key.isEmpty() || !dynamic_cast<TSQLExpressionItem *>(m_expression))
        return false;
    if (!m_expressionTextValid) {
        // The aggregate is part of the text, so a Sum(Price) row does not equal Price. The text is
        // kept until m_expressionTextValid is reset, so a change to the expression or the
        // aggregate has to reset that flag.
        TastPtr<TastNode> own(GetExpressionAST());
        m_expressionText = NodeText(own.get(), SQLContext()->SQLBuilderExpanded());
        m_expressionTextValid = true;
    }
    return m_expressionText == key;
}

bool TztSelectItem::HasAggregate() const
{
    // An aggregate that NormalizeAggregate did not split stays whole in m_expression. Only the top
    // node is looked at: Sum(a) + 1 does not count.
    return m_aggregate || dynamic_cast<TSQLExpressionAggregate *>(m_expression);
}

bool TztSelectItem::IsExpressionItem() const
{
    return dynamic_cast<TSQLExpressionItem *>(m_expression) != nullptr;
}

bool TztSelectItem::CanBeOutput() const
{
    if (!m_expression)
        return false;
    if (dynamic_cast<TSQLSelectItem *>(m_expression))
        return true;
    auto *expression = dynamic_cast<TSQLExpressionItem *>(m_expression);
    if (!expression)
        return false;
    TztBaseSyntaxProvider *p = SQLContext()->SyntaxProvider();
    // A logical expression such as a > 5 can be output only when the syntax provider allows it;
    // without a provider it cannot.
    return (p && p->AllowsLogicalSelectItems()) || !expression->IsLogical();
}

bool TztSelectItem::CanSort() const
{
    if (!m_expression)
        return false;
    if (dynamic_cast<TSQLExpressionItem *>(m_expression))
        return CanBeOutput();
    // All columns together have no single value to sort by or to name; with an aggregate such as
    // Count they do.
    return dynamic_cast<TSQLSelectItem *>(m_expression) && m_aggregate;
}

bool TztSelectItem::CanHaveAlias() const
{
    return CanSort();
}

bool TztSelectItem::CanHaveCriteria() const
{
    if (!m_expression)
        return false;
    return dynamic_cast<TSQLExpressionItem *>(m_expression)
           || (dynamic_cast<TSQLSelectItem *>(m_expression) && m_aggregate);
}

TztDatasource *TztSelectItem::GetDatasource() const
{
    return m_fieldSource ? dynamic_cast<TztDatasource *>(m_fieldSource->Datasource) : nullptr;
}

TztMetadataField *TztSelectItem::GetField() const
{
    // Null for an aggregated row, because UpdateFieldReference then leaves the source empty, and
    // for a name the field list does not hold.
    TztDatasource *ds = GetDatasource();
    TztMetadataFieldsList *fields = ds ? ds->GetFields() : nullptr;
    if (!fields || !m_fieldName)
        return nullptr;
    const int index = fields->IndexOfName(m_fieldName);
    return index >= 0 ? fields->GetField(index) : nullptr;
}

bool TztSelectItem::ListHasGrouping() const
{
    for (int i = 0; i < m_selectList->ItemCount(); ++i)
        if (m_selectList->GetItem(i)->Grouping())
            return true;
    return false;
}

int TztSelectItem::GetSortIndex() const
{
    // Zero-based, -1 when the row is not sorted; GetSortOrderText adds one for display.
    const auto &order = m_selectList->SortOrder();
    auto it = std::find(order.begin(), order.end(), this);
    return it == order.end() ? -1 : int(it - order.begin());
}

TastNode *TztSelectItem::BuildSelectItem() const
{
    if (!m_expression)
        return nullptr;
    if (TastNode *expression = GetExpressionAST()) {
        auto *item = new TSQLSelectItemExpression(SQLContext());
        item->Expression = expression;
        if (m_alias)
            item->Alias = static_cast<TSQLAliasExpression *>(CopyNode(m_alias, SQLContext()));
        return item;
    }
    // Reached for an all-columns item without an aggregate: it is copied as it stands and gets no
    // alias.
    return CopyNode(m_expression, SQLContext());
}

TSQLOrderByItem *TztSelectItem::BuildSortItem() const
{
    // The template keeps whatever else a loaded item carried. Expression, direction and nulls
    // order come from the row and overwrite what the copy holds.
    auto *item = m_sortTemplate
                     ? static_cast<TSQLOrderByItem *>(CopyNode(m_sortTemplate, SQLContext()))
                     : new TSQLOrderByItem(SQLContext());
    item->Expression = GetExpressionAST();
    item->Descending = m_sortType == 2;
    item->NullsOrder = m_nullsOrdering;
    return item;
}

TastNode *TztSelectItem::CreateAST()
{
    return BuildSelectItem();
}

void TztSelectItem::UpdateFieldReference()
{
    m_fieldSource = nullptr;
    m_fieldName = nullptr;
    // SetAggregate depends on this reset, having none of its own.
    m_expressionTextValid = false;
    // An aggregated row stands for a computed value, not for a field. A number typed as criterion
    // for Count(Name) is therefore compared as a number, even when Name is a text field.
    if (!m_expression || m_aggregate)
        return;
    if (TSQLExpressionColumn *column = GetColumnReference(m_expression)) {
        if (column->Column) {
            m_fieldSource = column->Column->Source;
            m_fieldName = column->Column;
        }
    } else if (auto *all = dynamic_cast<TSQLSelectItemAllTableColumns *>(m_expression)) {
        // table.* gives a data source but no field name, so GetDatasource finds something and
        // GetField returns null.
        if (all->TableName)
            m_fieldSource = all->TableName->Source;
    }
    if (!m_fieldSource)
        m_fieldName = nullptr;
}

void TztSelectItem::NormalizeAggregate()
{
    // Splits a whole aggregate: Sum(Price) becomes Sum in m_aggregate and Price in m_expression.
    // It stays whole when it has several arguments, when the row is grouped or when its condition
    // type is ctWhere.
    auto *aggregate = dynamic_cast<TSQLExpressionAggregate *>(m_expression);
    if (aggregate && !m_grouping
        && ((m_criteria.empty() && m_conditionType == ctUndetermined)
            || m_conditionType == ctHaving)
        && (!aggregate->Argument || aggregate->Argument->GetCount() == 1)) {
        // Let go without destroying it: the same node lives on as m_aggregate.
        m_expression = nullptr;
        m_expressionTextValid = false;
        TastNode *argument = nullptr;
        if (aggregate->Argument) {
            // The argument is taken out first, so that dropping the list does not take it along.
            argument = aggregate->Argument->ExtractItem(0);
            aggregate->Argument = nullptr;
        } else {
            // An aggregate without an argument counts whole rows, so the row shows all columns as
            // its expression.
            argument = new TSQLSelectItemAllColumns(SQLContext());
        }
        DestroyNode(m_aggregate);
        m_aggregate = aggregate;
        m_expression = argument;
        UpdateFieldReference();
    }
    // Runs whether or not a split took place, so the type does not stay undetermined. Grouped and
    // aggregated rows get ctHaving, because SQL tests aggregates only after grouping.
    if (m_conditionType == ctUndetermined)
        m_conditionType = (m_grouping || m_aggregate
                           || dynamic_cast<TSQLExpressionAggregate *>(m_expression))
                              ? ctHaving
                              : ctWhere;
}

void TztSelectItem::LoadSortItem(TSQLOrderByItem *item)
{
    // Takes over the item as the row's template. The row is not entered in the shared sort order
    // here; until the caller does so, GetSortIndex returns -1.
    m_sortType = item->Descending ? 2 : 1;
    m_nullsOrdering = item->NullsOrder;
    if (m_sortTemplate != item) {
        DestroyNode(m_sortTemplate);
        m_sortTemplate = item;
    }
    // BuildSortItem writes the row's current expression into each copy, so the template needs
    // none.
    item->Expression = nullptr;
}

void TztSelectItem::DropFromSortOrder()
{
    auto &order = m_selectList->SortOrderRef();
    // Does nothing for a row that is not in the list, so callers need not check first.
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
}

void TztSelectItem::DoUpdate()
{
    // Takes back settings the current expression does not support. When a plain column becomes
    // table.*, alias, sort, grouping and criteria go, but output stays, because all columns can be
    // selected.
    if (!CanBeOutput() && m_output)
        SetOutput(false);
    if (!CanHaveAlias() && m_alias)
        SetAlias(QString());
    if (!CanSort() && (m_sortType != 0 || GetSortIndex() >= 0)) {
        // Both places are cleared together: the entry in the shared list and the row's own sort
        // type.
        DropFromSortOrder();
        m_sortType = 0;
    }
    if (!IsExpressionItem())
        m_grouping = false;
    if (!CanHaveCriteria() && !m_criteria.empty()) {
        for (TastNode *criterion : m_criteria)
            DestroyNode(criterion);
        m_criteria.clear();
    }
}

bool TztSelectItem::DatasourceRemoved(TztDatasource *datasource)
{
    TSQLFromSource *source = datasource->FromSource();
    if (!source)
        return false;
    // Quick answer for a plain column or table.*; true leaves the row unchanged and hands the
    // decision to the caller.
    if (m_fieldSource == source)
        return true;
    if (m_expression) {
        // An aggregated row has no m_fieldSource, and A.x + B.y has no single source, so the whole
        // tree is searched.
        TztSourceList referenced;
        CollectReferencedSources(m_expression, referenced);
        if (std::find(referenced.begin(), referenced.end(), source) != referenced.end())
            return true;
    }
    TztUpdateLock lock(this);
    for (int i = int(m_criteria.size()) - 1; i >= 0; --i) {
        if (!m_criteria[size_t(i)])
            continue;
        TztSourceList referenced;
        CollectReferencedSources(m_criteria[size_t(i)], referenced);
        if (std::find(referenced.begin(), referenced.end(), source) != referenced.end())
            SetCriterion(i, nullptr);
    }
    Changed();
    return false;
}

// ---- expression ------------------------------------------------------------------------------

bool TztSelectItem::ParseExpressionText(const QString &text, TastNode *&expression,
                                        TastNode *&alias)
{
    // Both results belong to the caller. True with a null expression means the text was empty,
    // false means nothing could be made of it, and a parser error can also pass through as
    // EztSQLError.
    expression = nullptr;
    alias = nullptr;
    if (text.isEmpty())
        return true;
    TztBaseSQLContext *c = SQLContext();
    // A bare name is looked up in the data sources first, so that it becomes a column bound to its
    // source. A name that no source holds goes on to the parser.
    if (c->IsPlainIdentifier(text)) {
        if (TztDatasource *ds =
                DatasourceWithField(m_selectList->UnionSubQuery(), text)) {
            TastPtr<TSQLQualifiedName> name(c->ParseQualifiedName(text));
            expression = NewBoundColumn(ds, name.get());
            return true;
        }
    }
    TastNode *item = c->ParseSelectItem(text);
    // Text that is no select item gets a second try as a condition.
    if (!item) {
        expression = c->ParseSearchCondition(text, true, false);
        return expression != nullptr;
    }
    if (auto *withAlias = dynamic_cast<TSQLSelectItemExpression *>(item)) {
        // Take moves the parts out, so they outlive the wrapper that is destroyed next.
        expression = withAlias->Expression.Take();
        alias = withAlias->Alias.Take();
        DestroyNode(item);
    } else {
        expression = item;
    }
    return true;
}

void TztSelectItem::SetExpressionText(const QString &text)
{
    if (!QueryBuilder() || !SQLContext()->SyntaxProvider())
        throw Exception(QBText(QStringLiteral("ztQBNoSyntaxProvider"),
                               QStringLiteral("Syntax provider is not specified")));
    const QString t = text.trimmed();
    // Unchanged text returns before parsing, so the existing node and its bindings are kept.
    if (m_selectList->GridUpdating || t == GetExpressionText())
        return;
    TztUpdateLock lock(this);
    TastNode *expression = nullptr;
    TastNode *alias = nullptr;
    bool parsed = false;
    try {
        parsed = ParseExpressionText(t, expression, alias);
    } catch (const EztSQLError &) {
        // A syntax error is not reported to the caller; the typed text is kept as a string
        // constant further down.
        parsed = false;
    }
    // Empty text empties the row but leaves it in the list.
    if (parsed && !expression) {
        DestroyNode(alias);
        Clear();
        return;
    }
    TastNode *old = m_expression;
    m_expression = nullptr;
    // Frees the old node at the end of the method, also when an exception leaves it. Being
    // declared after the lock, it is destroyed before the lock is released.
    struct FreeOld
    {
        TastNode *Node;
        ~FreeOld() { DestroyNode(Node); }
    } freeOld{old};
    QString aliasText;
    if (parsed) {
        if (alias) {
            auto *a = static_cast<TSQLAliasExpression *>(alias);
            aliasText = a->AliasName ? NodeText(a->AliasName, SQLContext()->SQLBuilderDefault())
                                     : QString();
            DestroyNode(alias);
        }
        PrepareAndFixupNode(expression);
    } else {
        DestroyNode(expression);
        // Unreadable input is kept instead of lost: abc ( becomes the constant 'abc ('.
        auto *constant = new TSQLExpressionConstant(SQLContext());
        constant->AddString(QuoteSQLString(t));
        expression = constant;
    }
    m_expression = expression;
    m_expressionTextValid = false;
    // The alias typed with the expression is set once the row holds it (an empty row could
    // take no alias).
    if (!aliasText.isEmpty())
        SetAlias(aliasText);
    // The aggregate was chosen for the old expression, so it is checked against the names allowed
    // for the new one. A name in none of the lists is dropped; one found only among the star or
    // other names stays but loses Distinct or Unique. m_expression must be set by now, because
    // GetAggregateLists reads it.
    if (m_aggregate) {
        TSQLQualifiedNamesList star(SQLContext()), other(SQLContext()), aggregates(SQLContext());
        GetAggregateLists(&star, &other, &aggregates);
        TSQLQualifiedName *name = m_aggregate->FunctionName;
        const bool inAggregates = name && aggregates.IndexOfName(name) >= 0;
        const bool inOthers =
            name && (other.IndexOfName(name) >= 0 || star.IndexOfName(name) >= 0);
        if (!inAggregates && !inOthers)
            SetAggregate(nullptr);
        else if (!inAggregates && inOthers)
            SetAggregateDistinct(0);
    }
    UpdateFieldReference();
    LoadSubQueries(m_expression);
    Changed();
}

void TztSelectItem::SetExpressionNode(TastNode *node, bool bind, bool taken)
{
    if (!node)
        return;
    // The old expression is freed first, so node must not be the row's own expression or a part of
    // it.
    FreeExpression();
    // With taken set, given frees what is left of node at the end, unless own() hands the whole
    // node to the row. Otherwise node stays with the caller and own() makes a copy.
    TastPtr<TastNode> given(taken ? node : nullptr);
    auto own = [&] { return taken ? given.release() : CopyNode(node, SQLContext()); };
    bool prepare = false;
    if (auto *item = dynamic_cast<TSQLSelectItemExpression *>(node)) {
        // Expression and alias are moved out of the item even when taken is false; the caller then
        // keeps an emptied wrapper. An item without an alias leaves the row's alias as it is.
        m_expression = item->Expression.Take();
        if (TSQLAliasExpression *alias = item->Alias.Take()) {
            DestroyNode(m_alias);
            m_alias = alias;
        }
    } else if (dynamic_cast<TSQLSelectItem *>(node)) {
        m_expression = own();
    } else if (dynamic_cast<TSQLExpressionItem *>(node)) {
        m_expression = own();
        // Cuts the links to the sources the node came from; with bind set it is bound below to
        // those visible from this row.
        m_expression->DetachFromSources(true);
        prepare = bind;
    } else {
        m_expression = own();
    }
    // Sub-queries first: each is bound by its own model, so binding walks this level only.
    LoadSubQueries(m_expression);
    if (prepare)
        PrepareAndFixupNode(m_expression);
    m_expressionTextValid = false;
    UpdateFieldReference();
    Changed();
}

// Resolves the names in the node against the with items and sources visible from this row. It has
// to run before UpdateFieldReference, which reads the sources found here.
void TztSelectItem::PrepareAndFixupNode(TastNodeBase *node)
{
    if (!node)
        return;
    ProcessNodeTree(node);
    TztWithItems withItems;
    TztSourceList sources;
    CollectFixupScope(withItems, sources, true);
    node->PrepareAndFixup(withItems, sources);
}

// A null fieldName stands for all fields and makes the row datasource.*; otherwise the row becomes
// a column bound to that data source.
void TztSelectItem::SetFieldReference(TztDatasource *datasource,
                                      const TSQLQualifiedName *fieldName)
{
    TztUpdateLock lock(this);
    TztBaseSQLContext *c = SQLContext();
    if (fieldName) {
        TastPtr<TSQLSelectItemExpression> item(new TSQLSelectItemExpression(c));
        TSQLExpressionColumn *column = NewBoundColumn(datasource, fieldName);
        item->Expression = column;
        TztQueryBuilder *qb = QueryBuilder();
        TztMetadataField *field = column->Column->MetadataField();
        // An alias is made only when the option is on and the field has an alternative name; the
        // select list makes it unique.
        if (qb && qb->SelectListOptions()->CreateColumnAliasesFromAltNames() && field
            && !field->AltName.isEmpty()) {
            auto *alias = new TSQLAliasExpressionAlias(c);
            alias->ExplicitAs = true;
            alias->AliasName = TastTokenIdentifier::CreateWithSQLText(
                c, m_selectList->MakeUniqueColumnAlias(field->AltName));
            item->Alias = alias;
        }
        // Moves the parts out of item, so the smart pointer frees only the empty wrapper.
        SetExpressionNode(item.get(), true);
        // In a query that already groups, a new plain column has to be grouped too. The first row
        // found with grouping or ctHaving decides; if that is this row, nothing is changed.
        for (int i = 0; i < m_selectList->ItemCount(); ++i) {
            TztSelectItem *row = m_selectList->GetItem(i);
            if (row->Grouping() || row->ConditionType() == ctHaving) {
                if (row != this) {
                    SetGroupingValue(true);
                    SetConditionTypeValue(ctHaving);
                }
                break;
            }
        }
    } else {
        TastPtr<TSQLSelectItemAllTableColumns> item(new TSQLSelectItemAllTableColumns(c));
        auto *name = new TSQLDatabaseObject(c);
        name->Source = datasource->FromSource();
        item->TableName = name;
        // This kind of item is copied whole, and the smart pointer frees the original.
        SetExpressionNode(item.get(), true);
    }
    Changed();
}

void TztSelectItem::Clear()
{
    TztUpdateLock lock(this);
    FreeExpression();
    DestroyNode(m_alias);
    m_alias = nullptr;
    DestroyNode(m_sortTemplate);
    m_sortTemplate = nullptr;
    for (TastNode *criterion : m_criteria)
        DestroyNode(criterion);
    m_criteria.clear();
    m_conditionType = ctWhere;
    m_sortType = 0;
    m_grouping = false;
    // The sort order is shared, so resetting m_sortType alone would leave this row listed there
    // without a sort.
    DropFromSortOrder();
    Changed();
}

// ---- aggregate ---------------------------------------------------------------------------------

void TztSelectItem::GetAggregateLists(TSQLQualifiedNamesList *starNames,
                                      TSQLQualifiedNamesList *otherNames,
                                      TSQLQualifiedNamesList *aggregateNames) const
{
    // Cleared before the early returns, so a row without an expression or provider yields empty
    // lists. A null list means the caller does not want those names.
    for (TSQLQualifiedNamesList *list : {starNames, otherNames, aggregateNames})
        if (list)
            list->Clear();
    TztBaseSyntaxProvider *p = SQLContext()->SyntaxProvider();
    if (!m_expression || !p)
        return;
    // An expression fills the other and the aggregate names, an all-columns item only the star
    // names. FillAggregateNames therefore offers no Distinct form for all columns.
    if (auto *expression = dynamic_cast<TSQLExpressionItem *>(m_expression)) {
        if (expression->IsLogical() && !p->AllowsLogicalSelectItems())
            return;
        if (otherNames)
            p->GetOtherAggregateNames(*otherNames);
        if (aggregateNames) {
            p->GetAggregateNames(*aggregateNames);
            // Functions registered with the metadata container are offered beside the provider's
            // own, as copies.
            if (TztMetadataContainer *container = SQLContext()->MetadataContainer())
                if (TztMetadataQualifiedNamesList *custom = container->CustomAggregateFunctions())
                    for (int i = 0; i < custom->GetCount(); ++i)
                        aggregateNames->AddItem(CloneQualifiedName(custom->GetItem(i), SQLContext()));
        }
    } else if (starNames) {
        p->GetStarAggregateNames(*starNames);
    }
}

QStringList TztSelectItem::FillAggregateNames() const
{
    TztBaseSQLContext *c = SQLContext();
    TSQLQualifiedNamesList star(c), other(c), aggregates(c);
    GetAggregateLists(&star, &other, &aggregates);
    TSQLQualifiedNamesList all(c, false);
    // Holds pointers into the local lists, which live until the method returns. Matching goes by
    // pointer: a name that is in two lists gets its Distinct form only for the entry from
    // aggregates.
    std::vector<TSQLQualifiedName *> distinctOnes;
    for (TSQLQualifiedNamesList *list : {&star, &other, &aggregates})
        for (int i = 0; i < list->Count(); ++i) {
            all.AddItem(list->GetItem(i));
            if (list == &aggregates)
                distinctOnes.push_back(list->GetItem(i));
        }
    all.Sort();
    // The empty first entry lets the user choose no aggregate. If aggregates holds just Sum, the
    // result is an empty text, Sum and Sum Distinct.
    QStringList result{QString()};
    for (int i = 0; i < all.Count(); ++i) {
        TSQLQualifiedName *name = all.GetItem(i);
        const QString text = name->GetUnquotedSQL();
        result << text;
        if (std::find(distinctOnes.begin(), distinctOnes.end(), name) != distinctOnes.end())
            result << text + QStringLiteral(" Distinct");
    }
    return result;
}

int TztSelectItem::StripAggregateModifier(QString &text)
{
    // Expects upper case, as SetAggregateText passes it. SUM DISTINCT has 12 characters, loses 9
    // and returns SUM with 1. The length checks keep a modifier without a name in front from being
    // cut.
    if (text.size() > 9 && text.endsWith(QLatin1String(" DISTINCT"))) {
        text.chop(9);
        return 1;
    }
    if (text.size() > 4 && text.endsWith(QLatin1String(" ALL"))) {
        text.chop(4);
        return 0;
    }
    if (text.size() >= 8 && text.endsWith(QLatin1String(" UNIQUE"))) {
        text.chop(7);
        return 2;
    }
    return 0;
}

void TztSelectItem::SetAggregateText(const QString &text)
{
    QString t = text.trimmed().toUpper();
    if (t.isEmpty()) {
        SetAggregate(nullptr);
        return;
    }
    const int kind = StripAggregateModifier(t);
    t = t.trimmed();
    TztBaseSQLContext *c = SQLContext();
    TSQLQualifiedNamesList star(c), other(c), aggregates(c);
    GetAggregateLists(&star, &other, &aggregates);
    TztUpdateLock lock(this);
    auto find = [&](TSQLQualifiedNamesList &list) -> TSQLQualifiedName * {
        for (int i = 0; i < list.Count(); ++i)
            if (list.GetItem(i)->GetUnquotedSQL().compare(t, Qt::CaseInsensitive) == 0)
                return list.GetItem(i);
        return nullptr;
    };
    // Distinct and Unique are accepted only for a name in aggregates. Without a modifier, or with
    // All, the other and star names are searched as well.
    TSQLQualifiedName *name = find(aggregates);
    int mode = kind;
    if (!name && kind == 0) {
        name = find(other);
        if (!name)
            name = find(star);
        mode = 0;
    }
    // An unknown name changes nothing here, so the current aggregate stays.
    if (!name)
        return;
    TastPtr<TSQLExpressionAggregate> aggregate(new TSQLExpressionAggregate(c));
    // The name belongs to one of the local lists, so the node needs its own copy. SetAggregate
    // copies the node in turn, and the temporary one is freed.
    aggregate->FunctionName = CloneQualifiedName(name, c);
    aggregate->AggregateMode = mode;
    SetAggregate(aggregate.get());
}

void TztSelectItem::SetAggregate(const TSQLExpressionAggregate *node)
{
    // Also true for null when there is no aggregate, so clearing twice is no change.
    if (node == m_aggregate)
        return;
    TztUpdateLock lock(this);
    if (node) {
        // Assign is used only between nodes of the same class; for another class the old node is
        // destroyed and replaced by a copy.
        if (m_aggregate && m_aggregate->ClassType() != node->ClassType()) {
            DestroyNode(m_aggregate);
            m_aggregate = nullptr;
        }
        if (m_aggregate)
            m_aggregate->Assign(node);
        else
            m_aggregate = static_cast<TSQLExpressionAggregate *>(CopyNode(node, SQLContext()));
    } else {
        DestroyNode(m_aggregate);
        m_aggregate = nullptr;
    }
    if (m_aggregate) {
        // An aggregated value is no grouping key and can be tested only after grouping. The Value
        // setters change just these two fields, without the effects SetGrouping has on output and
        // other rows.
        SetGroupingValue(false);
        SetConditionTypeValue(ctHaving);
    }
    UpdateFieldReference();
    Changed();
}

void TztSelectItem::SetAggregateDistinct(int kind)
{
    // The codes are those of StripAggregateModifier: 0 for none, 1 for Distinct, 2 for Unique.
    if (!m_aggregate || m_aggregate->AggregateMode == kind)
        return;
    TztUpdateLock lock(this);
    m_aggregate->AggregateMode = kind;
    m_expressionTextValid = false;
    Changed();
}

int TztSelectItem::GetAggregateDistinct() const
{
    // Other stored modes read as 0, the same as no modifier.
    return m_aggregate && (m_aggregate->AggregateMode == 1 || m_aggregate->AggregateMode == 2)
               ? m_aggregate->AggregateMode
               : 0;
}

TSQLQualifiedName *TztSelectItem::GetAggregateName() const
{
    return m_aggregate ? m_aggregate->FunctionName.Get() : nullptr;
}

QString TztSelectItem::GetAggregateText() const
{
    if (!m_aggregate || !m_aggregate->FunctionName)
        return QString();
    // Written without quotes because SetAggregateText compares unquoted names; Sum with mode 1
    // gives Sum Distinct, which can be typed back.
    QString text = NodeText(m_aggregate->FunctionName, SQLContext()->SQLBuilderQuoteNone());
    if (GetAggregateDistinct() == 1)
        text += QStringLiteral(" Distinct");
    else if (GetAggregateDistinct() == 2)
        text += QStringLiteral(" Unique");
    return text;
}

// ---- alias ---------------------------------------------------------------------------------------

QString TztSelectItem::GetAliasText() const
{
    return m_alias && m_alias->AliasName
               ? NodeText(m_alias->AliasName, SQLContext()->SQLBuilderDefault())
               : QString();
}

void TztSelectItem::SetAlias(const QString &text)
{
    const QString t = text.trimmed();
    if (m_selectList->GridUpdating || t == GetAliasText())
        return;
    // Text for a row that cannot have an alias falls through to the branch below and removes an
    // existing one, just as empty text does.
    if (CanHaveAlias() && !t.isEmpty()) {
        // Text that gives no identifier leaves the old alias in place.
        TastTokenIdentifier *identifier = SQLContext()->ParseIdentifierQuoted(t);
        if (!identifier)
            return;
        TztUpdateLock lock(this);
        if (!m_alias) {
            auto *alias = new TSQLAliasExpressionAlias(SQLContext());
            alias->ExplicitAs = true;
            m_alias = alias;
        }
        m_alias->AliasName = identifier;
        Changed();
    } else if (m_alias) {
        TztUpdateLock lock(this);
        DestroyNode(m_alias);
        m_alias = nullptr;
        Changed();
    }
}

void TztSelectItem::SetAliasFromField()
{
    if (TztMetadataField *field = GetField())
        SetAlias(field->Name()->GetUnquotedSQL());
}

// ---- output -------------------------------------------------------------------------------------

void TztSelectItem::SetOutput(bool flag)
{
    if (flag == m_output)
        return;
    TztUpdateLock lock(this);
    // Thrown before m_output changes. Switching output off does not throw, which DoUpdate needs.
    if (flag && !CanBeOutput())
        throw Exception(QBText(QStringLiteral("ztQBCantSelectExpression"),
                               QStringLiteral("This expression is not selectable")));
    m_output = flag;
    Changed();
}

void TztSelectItem::SetOutputByUser(bool flag)
{
    if (flag == m_output)
        return;
    TztUpdateLock lock(this);
    // There is no check here whether the expression can be output; DoUpdate takes the flag back
    // when it cannot.
    m_output = flag;
    // In a grouped query a selected column must be grouped or aggregated.
    if (ListHasGrouping() && flag && !HasAggregate())
        SetGroupingValue(true);
    TztSubQuery *sub = m_selectList->UnionSubQuery()->OwnerSubQuery();
    // In a sub-query a selected calculated field gets its field name as alias, which gives the
    // enclosing query a column name to use. An alias already set is kept.
    if (flag && sub && sub->IsSubQuery() && !m_alias)
        if (TztMetadataField *field = GetField())
            if (field->IsVirtualCalculatedField())
                SetAliasFromField();
    Changed();
}

// ---- grouping and condition type -------------------------------------------------------------------

template <class T>
void TztSelectItem::SetValue(T &field, T value)
{
    // An equal value returns without calling Changed. Just the one field is written; effects on
    // other settings or rows belong to the callers.
    if (value == field)
        return;
    TztUpdateLock lock(this);
    field = value;
    Changed();
}

void TztSelectItem::SetGroupingValue(bool flag)
{
    SetValue(m_grouping, flag);
}

void TztSelectItem::SetConditionTypeValue(TztConditionsType type)
{
    SetValue(m_conditionType, type);
}

void TztSelectItem::SetConditionType(TztConditionsType type)
{
    if (type == m_conditionType)
        return;
    TztUpdateLock lock(this);
    m_conditionType = type;
    // Where conditions are tested before grouping, so the row cannot keep an aggregate.
    if (type == ctWhere)
        SetAggregate(nullptr);
    Changed();
}

void TztSelectItem::SetGrouping(bool flag)
{
    if (flag == m_grouping)
        return;
    TztUpdateLock lock(this);
    // Read before m_grouping is changed; afterwards the row would find itself, and the step that
    // groups the other rows would not run.
    const bool g = ListHasGrouping();
    m_grouping = flag;
    if (g) {
        if (flag) {
            SetAggregate(nullptr);
            SetConditionTypeValue(ctHaving);
        } else if (m_aggregate) {
            SetConditionTypeValue(ctHaving);
        } else {
            // Neither grouped nor aggregated, the row cannot stay in the output of a grouped query
            // and becomes a plain Where row.
            SetConditionTypeValue(ctWhere);
            SetOutput(false);
        }
    } else if (flag) {
        SetAggregate(nullptr);
        SetConditionTypeValue(ctHaving);
        // The first grouped row turns the query into a grouped one, so each selected row without
        // an aggregate must join. With Name, City and Sum(Price) selected, grouping City also
        // groups Name and leaves the sum alone.
        for (int i = 0; i < m_selectList->ItemCount(); ++i) {
            TztSelectItem *row = m_selectList->GetItem(i);
            if (row->Output() && !row->HasAggregate()) {
                row->SetGroupingValue(true);
                row->SetConditionTypeValue(ctHaving);
            }
        }
    } else {
        SetConditionTypeValue(HasAggregate() ? ctHaving : ctWhere);
    }
    Changed();
}

QString TztSelectItem::GetGroupingTypeText() const
{
    if (!m_expression)
        return QString();
    // Grouping, condition type and aggregate together form one cell text. Pairs with no name, such
    // as a grouped row with ctWhere, give an empty text.
    if (!m_aggregate) {
        if (!m_grouping && m_conditionType == ctWhere)
            return QStringLiteral("Where");
        if (m_grouping && m_conditionType == ctHaving)
            return QStringLiteral("Group By");
        if (!m_grouping && m_conditionType == ctHaving)
            return QStringLiteral("Having");
        return QString();
    }
    return !m_grouping && m_conditionType == ctHaving ? GetAggregateText() : QString();
}

QStringList TztSelectItem::FillGroupingTypes() const
{
    QStringList names = FillAggregateNames();
    // Drops the empty entry that FillAggregateNames puts first; this list has no blank choice.
    if (!names.isEmpty())
        names.removeFirst();
    QStringList result;
    // Without criteria, as for all columns with no aggregate, Where and Having are left out, while
    // Group By and the aggregate names remain.
    if (CanHaveCriteria())
        result << QStringLiteral("Where");
    result << QStringLiteral("Group By");
    if (CanHaveCriteria())
        result << QStringLiteral("Having");
    return result + names;
}

void TztSelectItem::SetGroupingTypeText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    TztUpdateLock lock(this);
    if (t.compare(QLatin1String("WHERE"), Qt::CaseInsensitive) == 0) {
        SetConditionType(ctWhere);
        // Needed in addition: SetConditionType returns early when the type is already ctWhere and
        // then drops no aggregate.
        SetAggregate(nullptr);
        SetGrouping(false);
    } else if (t.compare(QLatin1String("GROUP BY"), Qt::CaseInsensitive) == 0) {
        // Returns early for a row already grouped, so the two calls after it set aggregate and
        // condition type for that case.
        SetGrouping(true);
        SetAggregate(nullptr);
        SetConditionType(ctHaving);
    } else if (t.compare(QLatin1String("HAVING"), Qt::CaseInsensitive) == 0) {
        SetAggregate(nullptr);
        SetGrouping(false);
        // Has to come last, because SetGrouping(false) can set the type back to ctWhere.
        SetConditionType(ctHaving);
    } else {
        // Other text is taken as an aggregate name with an optional modifier, such as Count
        // Distinct.
        SetGroupingValue(false);
        SetConditionTypeValue(ctHaving);
        SetAggregateText(t);
    }
}

// ---- criteria texts ------------------------------------------------------------------------------

QString TztSelectItem::GetCriteriaText(int column) const
{
    return NodeText(GetCriterion(column), SQLContext()->SQLBuilderDefault());
}

void TztSelectItem::SetCriteriaText(int column, const QString &text)
{
    if (m_selectList->GridUpdating)
        return;
    TztBaseSQLContext *c = SQLContext();
    const QString t = text.trimmed();
    TztMetadataField *field = GetField();
    TztUpdateLock lock(this);
    TastNode *criterion = nullptr;
    // The string rule, on the untrimmed text.
    auto stringRule = [&]() -> TastNode * {
        // abc gives = 'abc', while abc% gives Like 'abc%'.
        if (!text.contains(QLatin1Char('%')))
            return Comparison(c, QStringLiteral("="), StringConstant(c, text));
        // A pattern already in quotes is used as it is, so its quotes are not doubled.
        const bool quoted = text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\''))
                            && text.size() >= 2;
        return LikeCriterion(c, quoted ? text : QuoteSQLString(text));
    };
    // An expression or aggregated row has no field, so a number typed there stays a number.
    const bool textField = field && IsTextFieldType(field->FieldType);
    if (t.isEmpty()) {
        SetCriterion(column, nullptr);
    } else if (IsNumberText(t) && !textField) {
        // 5 becomes = 5. There are no names to bind, so the criterion is stored directly and skips
        // the steps at the end.
        auto *constant = new TSQLExpressionConstant(c);
        constant->AddNumber(t);
        SetCriterion(column, Comparison(c, QStringLiteral("="), constant));
    } else if (IsNumberText(t)) {
        // A number typed for a text column compares as text: servers with strict types refuse
        // to compare a character column with a number.
        criterion = Comparison(c, QStringLiteral("="), StringConstant(c, t));
    } else if (c->IsPlainIdentifier(t)) {
        // A field name compares with that column; a name no source holds is plain text, so London
        // becomes = 'London'.
        if (TztDatasource *ds = DatasourceWithField(m_selectList->UnionSubQuery(), t)) {
            TastPtr<TSQLQualifiedName> name(c->ParseQualifiedName(t));
            criterion = Comparison(c, QStringLiteral("="), NewBoundColumn(ds, name.get()));
        } else {
            criterion = stringRule();
        }
    } else {
        // The short forms become predicates before parsing, because in SQL a comparison with Null
        // is never true. Only the whole text is replaced, in upper or lower case.
        QString u = t;
        static const QStringList isNull{QStringLiteral("Null"), QStringLiteral("=Null"),
                                        QStringLiteral("= Null")};
        static const QStringList notNull{QStringLiteral("Not Null"), QStringLiteral("<>Null"),
                                         QStringLiteral("<> Null"), QStringLiteral("!=Null"),
                                         QStringLiteral("!= Null")};
        for (const QString &word : isNull)
            if (u.compare(word, Qt::CaseInsensitive) == 0)
                u = QStringLiteral("Is Null");
        for (const QString &word : notNull)
            if (u.compare(word, Qt::CaseInsensitive) == 0)
                u = QStringLiteral("Is Not Null");
        TSQLExpressionItem *expressionItem = AsExpression(m_expression);
        TastNode *parsed = nullptr;
        try {
            parsed = c->ParseSearchCondition(u, false, expressionItem && expressionItem->IsLogical());
        } catch (const EztSQLError &) {
            parsed = nullptr;
        }
        if (TSQLExpressionItem *condition = AsExpression(parsed)) {
            condition = NormalizeBooleanExpression(condition);
            // The outer node is destroyed only when another one came out of its brackets;
            // otherwise the criterion itself would be freed.
            TSQLExpressionItem *inner = DetachFromExpressionBrackets(condition);
            if (inner != condition)
                DestroyNode(condition);
            auto *binary = dynamic_cast<TSQLExpressionOperatorBinary *>(inner);
            // A value such as 2 + 3 is no condition and becomes = 2 + 3. A comparison without a
            // left side, such as > 5, is a finished criterion.
            if (!inner->IsLogical() || (binary && binary->Operand))
                criterion = Comparison(c, QStringLiteral("="), inner);
            else
                criterion = inner;
        } else {
            DestroyNode(parsed);
            // Reached only when parsing gave no expression. Like a b% then becomes Like 'a b%'; 5
            // is the length of the word with its space.
            if (WideStartsText(QStringLiteral("Like "), t)) {
                QString pattern = t.mid(5).trimmed();
                if (pattern.size() >= 2 && pattern.startsWith(QLatin1Char('\''))
                    && pattern.endsWith(QLatin1Char('\'')))
                    pattern = UnquoteSQLString(pattern);
                criterion = LikeCriterion(c, QuoteSQLString(pattern));
            } else {
                QStringList operators;
                if (TztBaseSyntaxProvider *p = c->SyntaxProvider())
                    p->GetComparisonOperators(operators);
                // Tried from the end of the provider's list, and the first match wins, so the
                // list's order decides between operators that start alike. With > as the match, >
                // 5 May becomes > '5 May'.
                for (int i = operators.size() - 1; i >= 0 && !criterion; --i) {
                    const QString &op = operators[i];
                    if (!WideStartsText(op, t))
                        continue;
                    criterion = Comparison(c, op, StringConstant(c, t.mid(op.size()).trimmed()));
                }
                if (!criterion)
                    criterion = stringRule();
            }
        }
    }
    if (criterion) {
        // Names are bound first, then the row's own expression is taken off as left operand, as in
        // AddCriterion, and the result is stored. Branches that called SetCriterion themselves
        // leave criterion null and skip this.
        PrepareAndFixupNode(criterion);
        if (TSQLExpressionItem *expression = AsExpression(m_expression))
            if (TSQLExpressionItem *cr = AsExpression(criterion))
                cr->RemoveOperand(expression);
        SetCriterion(column, criterion);
        LoadSubQueries(criterion);
    }
    TrimCriteria();
    Changed();
}

// ---- sort ----------------------------------------------------------------------------------------

QString TztSelectItem::SortTypeName(int type)
{
    switch (type) {
    case 1:
        return QBText(QStringLiteral("ztQBSortTypeAscending"), QStringLiteral("Ascending"));
    case 2:
        return QBText(QStringLiteral("ztQBSortTypeDescending"), QStringLiteral("Descending"));
    default:
        return QString();
    }
}

void TztSelectItem::SetSortType(int type)
{
    if (type == m_sortType)
        return;
    TztUpdateLock lock(this);
    m_sortType = type;
    if (type != 0) {
        auto &order = m_selectList->SortOrderRef();
        // A row already sorted keeps its place when only the direction changes; a newly sorted one
        // goes to the end.
        if (std::find(order.begin(), order.end(), this) == order.end())
            order.push_back(this);
        // A new template is made even when only the direction changes, so details carried over
        // from a loaded item end here.
        DestroyNode(m_sortTemplate);
        m_sortTemplate = new TSQLOrderByItem(SQLContext());
    } else {
        DropFromSortOrder();
        DestroyNode(m_sortTemplate);
        m_sortTemplate = nullptr;
    }
    Changed();
}

void TztSelectItem::SetNullsOrdering(int value)
{
    SetValue(m_nullsOrdering, value);
}

void TztSelectItem::SetSortTypeText(const QString &text)
{
    if (m_selectList->GridUpdating)
        return;
    const QString t = text.trimmed();
    TztUpdateLock lock(this);
    if (t.isEmpty()) {
        SetSortType(0);
        SetNullsOrdering(0);
        return;
    }
    const QString upper = t.toUpper();
    for (int type = 1; type <= 2; ++type) {
        const QString name = SortTypeName(type).toUpper();
        // Prefixes count both ways. With English names, D and Desc match Descending, and so does
        // Descending Nulls Last, because it begins with the name. Text that matches neither leaves
        // the sort type alone.
        if (name.startsWith(upper) || upper.startsWith(name)) {
            SetSortType(type);
            break;
        }
    }
    TztBaseSyntaxProvider *p = SQLContext()->SyntaxProvider();
    if (p && p->SupportsNullsOrdering()) {
        // The words are the English ones GetSortTypeText writes, whatever the language of the sort
        // names. Text without them resets the nulls order.
        if (upper.contains(QLatin1String("FIRST")))
            SetNullsOrdering(1);
        else if (upper.contains(QLatin1String("LAST")))
            SetNullsOrdering(2);
        else
            SetNullsOrdering(0);
    }
}

void TztSelectItem::SetSortOrderText(const QString &text)
{
    if (m_selectList->GridUpdating)
        return;
    const QString t = text.trimmed();
    TztUpdateLock lock(this);
    if (t.isEmpty()) {
        SetSortType(0);
        return;
    }
    // Gives the row a place in the list before it is moved. Text that is no number still leaves an
    // unsorted row sorted ascending, at the end.
    if (m_sortType == 0)
        SetSortType(1);
    bool ok = false;
    int v = t.toInt(&ok);
    if (t == GetSortOrderText() || !ok)
        return;
    auto &order = m_selectList->SortOrderRef();
    // The typed position counts from 1 and is limited to the list: with three sorted rows, 9
    // becomes 3 and then index 2, and 0 becomes index 0.
    v = std::min(v, int(order.size()));
    v = std::max(v - 1, 0);
    if (v == GetSortIndex())
        return;
    DropFromSortOrder();
    // The list is one shorter after the row was taken out, so the limit is computed again: index 2
    // of three rows is now the end of the remaining two.
    order.insert(order.begin() + std::min(v, int(order.size())), this);
    Changed();
}

QString TztSelectItem::GetSortTypeText() const
{
    QString text = SortTypeName(m_sortType);
    // The nulls order is shown only with a sort direction, even if a value is stored.
    if (!text.isEmpty() && m_nullsOrdering == 1)
        text += QStringLiteral(" Nulls First");
    else if (!text.isEmpty() && m_nullsOrdering == 2)
        text += QStringLiteral(" Nulls Last");
    return text;
}

QString TztSelectItem::GetSortOrderText() const
{
    const int index = GetSortIndex();
    return index >= 0 ? QString::number(index + 1) : QString();
}

// ---- moves and the row menu -----------------------------------------------------------------------

bool TztSelectItem::CanMoveUp() const
{
    const int i = m_selectList->IndexOfItem(this);
    // The last row cannot move up: of four rows, those with index 1 and 2 can.
    return i > 0 && i < m_selectList->ItemCount() - 1;
}

bool TztSelectItem::CanMoveDown() const
{
    // The last row can be neither moved down nor, through CanRemove and CanInsertEmpty, removed or
    // given an empty row before it.
    return m_selectList->IndexOfItem(this) < m_selectList->ItemCount() - 1;
}

bool TztSelectItem::CanRemove() const
{
    return CanMoveDown();
}

bool TztSelectItem::CanInsertEmpty() const
{
    return CanMoveDown();
}

void TztSelectItem::MoveUp()
{
    const int i = m_selectList->IndexOfItem(this);
    if (i <= 0)
        return;
    auto *grid = dynamic_cast<IztSelectListControl *>(m_selectList->GetControl(0));
    // Asked before the move, while the index still belongs to this row. The selection follows only
    // if it was on this row, and there may be no grid at all.
    const bool follow = grid && grid->GetCurrentRow() == i;
    m_selectList->MoveItem(i, i - 1);
    if (follow)
        grid->SetCurrentRow(i - 1);
}

void TztSelectItem::MoveDown()
{
    const int i = m_selectList->IndexOfItem(this);
    if (i < 0 || i >= m_selectList->ItemCount() - 1)
        return;
    auto *grid = dynamic_cast<IztSelectListControl *>(m_selectList->GetControl(0));
    const bool follow = grid && grid->GetCurrentRow() == i;
    m_selectList->MoveItem(i, i + 1);
    if (follow)
        grid->SetCurrentRow(i + 1);
}

void TztSelectItem::InsertEmptyItemBefore()
{
    // The new row takes this row's index, and this one moves down by one.
    m_selectList->InsertItem(m_selectList->IndexOfItem(this));
}

TztPopupMenu *TztSelectItem::GetPopupMenu(QObject *control)
{
    TztPopupMenu *menu = BeginMenu();
    // The actions hold a plain pointer to this row, so they may run only while it exists. The
    // enabled states are computed now and do not follow later moves.
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBMoveUp"), QStringLiteral("Move Up"), this,
                      CanMoveUp(), false, false, [this] { MoveUp(); }, QStringLiteral("Ctrl+Up"));
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBMoveDown"), QStringLiteral("Move Down"), this,
                      CanMoveDown(), false, false, [this] { MoveDown(); },
                      QStringLiteral("Ctrl+Down"));
    menu->AddSeparator();
    // Choosing this destroys the row, so nothing may use it afterwards.
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBRemoveItem"), QStringLiteral("Remove Item"),
                      this, CanRemove(), false, false, [this] { Free(); },
                      QStringLiteral("Ctrl+Del"));
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBInsertEmtyItem"),
                      QStringLiteral("Insert Empty Item"), this, CanInsertEmpty(), false, false,
                      [this] { InsertEmptyItemBefore(); }, QStringLiteral("Ctrl+Ins"));
    return EndMenu(control);
}

} // namespace Qb
