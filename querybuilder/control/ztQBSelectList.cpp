/*
 * Keeps the rows of the select list grid of one sub-query and translates between them and the
 * syntax tree. Loading spreads select items, GROUP BY, conditions and ORDER BY over rows matched
 * by the key of their expression, so one row can carry output, grouping, criteria and sorting at
 * once. Select items load first because they leave their rows undetermined for the later clauses
 * to claim, and ORDER BY loads last because it settles the rows still undetermined. Writing builds
 * new nodes from the rows and leaves the rows in place. Row order, sort order and group order are
 * three lists of pointers to the same rows and have to stay in step.
 */
#include "querybuilder/control/ztQBSelectList.h"

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztConditions.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <algorithm>
#include <unordered_set>

namespace Qb {

namespace {

/// Takes \a node out of the child field of \a root's tree that holds it (found by identity,
/// without entering \a node); false when no field holds it.
bool TakeChildNode(TastNode *root, TastNodeBase *node)
{
    std::vector<TastNodeBase *> stack;
    // A node that is itself the root has no holding field here, so the stack stays empty and the
    // answer is false.
    if (root && root != node)
        stack.push_back(root);
    while (!stack.empty()) {
        TastNodeBase *current = stack.back();
        stack.pop_back();
        // Only fields are compared. A node that sits in a list of its parent is reached through
        // GetChildren but not detached, and the caller then has to work with a copy.
        const TastFieldsList &fields = current->Fields();
        for (int i = 0; i < fields.Count(); ++i)
            if (*fields.GetFieldAddress(i) == node) {
                *fields.GetFieldAddress(i) = nullptr;
                // The field no longer refers to the node, so the caller is now responsible for it.
                return true;
            }
        TastNodeList children;
        current->GetChildren(children);
        for (TastNodeBase *child : children)
            if (child != node)
                stack.push_back(child);
    }
    return false;
}

/// The True or False of the criterion that stands for a bare "b" or "NOT b" in a condition,
/// where b is no logical expression: the criterion shows as "= True" / "= False", and the
/// condition is written back as it came ("b", "Not b"), not as a comparison with a literal
/// that not every server has and that reads other rows where b can hold other values.
class TztBareTruthConstant : public TSQLExpressionConstant
{
    QB_NODE_CLASS
public:
    explicit TztBareTruthConstant(TztBaseSQLContext *context) : TSQLExpressionConstant(context) {}
};

QB_NODE_IMPL(TztBareTruthConstant, TSQLExpressionConstant)

/// The keyword of a constant that is exactly one keyword, empty otherwise.
QString LoneKeyword(TastNode *node)
{
    auto *constant = dynamic_cast<TSQLExpressionConstant *>(node);
    if (!constant || constant->GetCount() != 1)
        return QString();
    auto *keyword = dynamic_cast<TastTokenKeyword *>(constant->GetItem(0));
    return keyword ? keyword->Text() : QString();
}

/// Marks the "= True"/"= False" an extraction made for a bare operand.
void MarkBareTruth(TSQLExpressionItem *criterion, TastNode *original)
{
    auto *binary = dynamic_cast<TSQLExpressionOperatorBinary *>(criterion);
    // A criterion that is the original node was written as a comparison by the user and must be
    // written back as one, so it gets no mark.
    if (!binary || criterion == original || binary->OperatorText() != QLatin1String("="))
        return;
    TSQLExpressionItem *operand = AsExpression(binary->Operand);
    if (!operand || operand->IsLogical())
        return;
    const QString word = LoneKeyword(binary->RightOperand);
    // The comparison is case-sensitive, so a keyword text spelled any other way leaves the
    // criterion unmarked.
    if (word != QLatin1String("True") && word != QLatin1String("False"))
        return;
    auto *marker = new TztBareTruthConstant(criterion->Context());
    marker->AddKeyword(word);
    binary->RightOperand = marker;
}

/// A written criterion with its operand restored: the bare form for a marked one.
TastNode *UnmarkBareTruth(TastNode *condition)
{
    // Works on the marker type and not on the keyword, so an "= True" the user typed stays a
    // comparison while a marked "b = False" turns into "Not b".
    auto *binary = dynamic_cast<TSQLExpressionOperatorBinary *>(condition);
    if (!binary || !dynamic_cast<TztBareTruthConstant *>(binary->RightOperand.Get())
        || !binary->Operand)
        return condition;
    // The keyword and the operand are both taken before the comparison is destroyed, since both
    // live inside it.
    const bool negated = LoneKeyword(binary->RightOperand) == QLatin1String("False");
    TastNode *operand = binary->Operand.Take();
    DestroyNode(binary);
    if (negated)
        return NewWithOperand<TSQLExpressionNot>(operand->Context(), operand);
    return operand;
}

TSQLExpressionItem *TakeOutOfBrackets(TastNode *node)
{
    // Consumes the brackets and returns what they held. When the node is no expression the result
    // is null and the node still belongs to the caller.
    TSQLExpressionItem *expression = AsExpression(node);
    if (!expression)
        return nullptr;
    TSQLExpressionItem *inner = DetachFromExpressionBrackets(expression);
    if (inner != expression)
        DestroyNode(expression);
    return inner;
}

} // namespace

// Starts with one empty row, which the first select item fills later because LoadSelectItems
// assigns rows by position.
TztSelectList::TztSelectList(TztUnionSubQuery *unionSubQuery, TztQueryBuilder *queryBuilder)
    : TztQueryBuilderControlOwner(unionSubQuery, queryBuilder, unionSubQuery),
      m_unionSubQuery(unionSubQuery)
{
    AddItem();
}

void TztSelectList::Destroy()
{
    // Each row leaves the list before it is freed, so the loop ends whatever Free does to the
    // list.
    while (!m_items.empty()) {
        TztSelectItem *item = m_items.back();
        m_items.pop_back();
        item->Free();
    }
    // Both lists point at the rows just freed and must not outlive them.
    m_sortOrder.clear();
    m_groupOrder.clear();
    DestroyNode(m_groupByNode);
    m_groupByNode = nullptr;
    DestroyNode(m_selectItemsNode);
    m_selectItemsNode = nullptr;
    TztQueryBuilderControlOwner::Destroy();
}

int TztSelectList::IndexOfItem(const TztSelectItem *item) const
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

// Hands out the two nodes kept as templates for writing without giving up ownership; Destroy and
// the loaders still destroy them.
void TztSelectList::CollectOwnedNodes(std::vector<TastNodeBase *> &nodes)
{
    if (m_selectItemsNode)
        nodes.push_back(m_selectItemsNode);
    if (m_groupByNode)
        nodes.push_back(m_groupByNode);
}

// Drops the row from all three lists without freeing it. A pointer left in the sort or group order
// would be followed by the next BuildOrderBy or BuildGroupBy.
void TztSelectList::RemoveItemEntry(TztSelectItem *item)
{
    m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
    m_sortOrder.erase(std::remove(m_sortOrder.begin(), m_sortOrder.end(), item), m_sortOrder.end());
    m_groupOrder.erase(std::remove(m_groupOrder.begin(), m_groupOrder.end(), item),
                       m_groupOrder.end());
}

TztSelectItem *TztSelectList::AddItem()
{
    auto *item = new TztSelectItem(this, QueryBuilder());
    m_items.push_back(item);
    item->SetGroupingValue(false);
    // A new row counts as a WHERE row at first, so a search limited to undetermined and HAVING
    // rows passes over it until its type is changed.
    item->SetConditionTypeValue(ctWhere);
    if (ControlsCreated() && item->ShouldCreateControls())
        item->CreateControls();
    return item;
}

TztSelectItem *TztSelectList::InsertItem(int index)
{
    // The lock spans both steps because NotifyParentChanged deletes surplus empty rows at the end,
    // and the new row is one of those until it has moved.
    TztUpdateLock lock(this);
    TztSelectItem *item = AddItem();
    // An index outside the list is clamped by MoveItem, so one past the end leaves the new row
    // last.
    MoveItem(int(m_items.size()) - 1, index);
    return item;
}

void TztSelectList::DeleteLastItem()
{
    // The row is left in the list here, unlike in Destroy; the loop in NotifyParentChanged depends
    // on the freed row dropping out of m_items.
    if (!m_items.empty())
        m_items.back()->Free();
}

void TztSelectList::MoveItem(int fromIndex, int toIndex)
{
    if (fromIndex < 0 || fromIndex >= int(m_items.size()))
        return;
    // The target is the position after the move. With rows A B C D, moving 0 to 2 removes A and
    // inserts it into B C D at 2, giving B C A D. The clamp to size - 1 is therefore still a valid
    // insert position once the row is out.
    toIndex = std::clamp(toIndex, 0, int(m_items.size()) - 1);
    TztSelectItem *item = m_items[size_t(fromIndex)];
    m_items.erase(m_items.begin() + fromIndex);
    m_items.insert(m_items.begin() + toIndex, item);
    // Once the user moves a row, GROUP BY follows the grid; the empty rows moved when a row is
    // inserted or cleared leave the order read.
    if (item->Expression() && fromIndex != toIndex)
        m_groupOrder.clear();
    Changed();
}

TztSelectItem *TztSelectList::AddFieldItem(TztDatasource *datasource,
                                           const TSQLQualifiedName *fieldName)
{
    TztUpdateLock lock(this);
    // Fills the last row when its expression text is empty, so that adding fields one after
    // another leaves no gaps.
    TztSelectItem *item = m_items.empty() || !m_items.back()->GetExpressionText().isEmpty()
                              ? AddItem()
                              : m_items.back();
    item->SetFieldReference(datasource, fieldName);
    return item;
}

TztSelectItem *TztSelectList::InsertFieldItem(int index, TztDatasource *datasource,
                                              const TSQLQualifiedName *fieldName)
{
    // Held until the field is set, so that the row is not taken for a surplus empty one in
    // between.
    TztUpdateLock lock(this);
    TztSelectItem *item = InsertItem(index);
    item->SetFieldReference(datasource, fieldName);
    return item;
}

TztSelectItem *TztSelectList::FindFieldItem(TztDatasource *datasource,
                                            const TSQLQualifiedName *fieldName) const
{
    // A missing datasource finds nothing, as rows without a source must not match each other by
    // accident.
    TSQLFromSource *source = datasource ? datasource->FromSource() : nullptr;
    for (TztSelectItem *item : m_items) {
        if (!source || item->FieldSource() != source)
            continue;
        // A null field name is a search of its own: it matches a row of this source that has no
        // field name either, not any field of the source.
        if (!item->FieldName() && !fieldName)
            return item;
        if (item->FieldName() && fieldName
            && SQLContext()->CompareQualifiedNames(item->FieldName(), fieldName) == 0)
            return item;
    }
    return nullptr;
}

// Rows that carry criteria lose their output but stay, since clearing them would drop conditions
// from the query. The datasource must not be null.
void TztSelectList::RemoveFieldItems(TztDatasource *datasource, const TSQLQualifiedName *fieldName)
{
    TztUpdateLock lock(this);
    TSQLFromSource *source = datasource->FromSource();
    std::vector<TztSelectItem *> cleared;
    // Walks a copy, so a change to m_items caused by the calls on a row cannot break the loop.
    for (TztSelectItem *item : std::vector<TztSelectItem *>(m_items)) {
        if (item->FieldSource() != source)
            continue;
        const bool match = (!item->FieldName() && !fieldName)
                           || (item->FieldName() && fieldName
                               && SQLContext()->CompareQualifiedNames(item->FieldName(), fieldName)
                                      == 0);
        if (!match)
            continue;
        item->SetOutput(false);
        if (item->CriteriaCount() == 0) {
            item->Clear();
            cleared.push_back(item);
        }
    }
    if (cleared.empty())
        return;
    // Finds the last filled row; the cleared rows go to its position so that the filled ones close
    // up. With rows _ b c _ the target is 2, and moving row 0 there gives b c _ _.
    int target = int(m_items.size()) - 1;
    for (int i = int(m_items.size()) - 1; i >= 0; --i)
        if (m_items[size_t(i)]->Expression()) {
            target = i;
            break;
        }
    for (TztSelectItem *item : cleared) {
        // Looked up again for each row because every earlier move has shifted the positions.
        const int index = IndexOfItem(item);
        if (index >= 0 && index < target)
            MoveItem(index, target);
    }
}

// Uses the first row without an expression, which may lie between filled rows, and adds a row when
// there is none. With taken set, the row takes over the node itself instead of a copy.
int TztSelectList::AddExpressionItem(TastNode *node, TztConditionsType conditionType, bool bind,
                                     bool taken)
{
    TztSelectItem *item = nullptr;
    for (TztSelectItem *row : m_items)
        if (!row->Expression()) {
            item = row;
            break;
        }
    if (!item)
        item = AddItem();
    item->SetExpressionNode(node, bind, taken);
    item->SetConditionTypeDirect(conditionType);
    return IndexOfItem(item);
}

int TztSelectList::FindItem(int start, TastNode *node, TztConditionTypes typeSet) const
{
    // The key is built from the node on each call; a loop over several matches can build it once
    // and call FindItemByKey, as PlaceCondition does.
    return FindItemByKey(start, TztSelectItem::ExpressionKey(SQLContext(), node), typeSet);
}

int TztSelectList::FindItemByKey(int start, const QString &key, TztConditionTypes typeSet) const
{
    // A negative start counts as 0, and passing the last hit plus 1 continues the search.
    for (int i = std::max(start, 0); i < int(m_items.size()); ++i) {
        TztSelectItem *item = m_items[size_t(i)];
        if ((typeSet & CtBit(item->ConditionType())) && item->ExpressionKeyEquals(key))
            return i;
    }
    return -1;
}

TztSelectItem *TztSelectList::FindOrAddItem(TastNode *node, TztConditionTypes typeSet, bool bind,
                                            TztConditionsType conditionType)
{
    const int index = FindItem(0, node, typeSet);
    if (index < 0)
        return m_items[size_t(AddExpressionItem(node, conditionType, bind))];
    TztSelectItem *item = m_items[size_t(index)];
    // A row still undetermined is claimed by the first clause that finds it; a row with a settled
    // type keeps it. For "SELECT a ... GROUP BY a" the output row of a thus becomes a HAVING row
    // and no second row is made.
    if (item->ConditionType() == ctUndetermined && conditionType != ctUndetermined)
        item->SetConditionTypeValue(conditionType);
    return item;
}

// ---- loading ---------------------------------------------------------------------------------

void TztSelectList::LoadSelectItems(TSQLSelectItems *itemsNode)
{
    TztUpdateLock lock(this);
    // A missing list is treated as an empty one, so there is a node to copy when writing.
    if (!itemsNode)
        itemsNode = new TSQLSelectItems(SQLContext());
    // The list now owns the node. Loading the node it already holds must not destroy it first.
    if (m_selectItemsNode != itemsNode) {
        DestroyNode(m_selectItemsNode);
        m_selectItemsNode = itemsNode;
    }
    // Has to be read before the items are deleted below, when every list would count as empty.
    m_emptyListRead = itemsNode->GetCount() == 0 && itemsNode->ReadEmpty;
    // A lone "*" makes no row: CreateAST writes it again when no row is output.
    const bool loneStar = itemsNode->GetCount() == 1
                          && dynamic_cast<TSQLSelectItemAllColumns *>(itemsNode->GetItem(0));
    if (!loneStar) {
        for (int i = 0; i < itemsNode->GetCount(); ++i) {
            while (int(m_items.size()) <= i)
                AddItem();
            TztSelectItem *item = m_items[size_t(i)];
            // Leaves the row open for whichever of GROUP BY, HAVING or WHERE mentions the same
            // expression.
            item->SetConditionTypeValue(ctUndetermined);
            item->SetExpressionNode(itemsNode->GetItem(i), true);
            item->SetOutput(true);
        }
    }
    // The rows have what they need by now. The emptied node stays as the template that CreateAST
    // copies and fills, so leftover items would be written twice.
    while (itemsNode->GetCount() > 0)
        itemsNode->DeleteItem(itemsNode->GetCount() - 1);
    Changed();
}

void TztSelectList::ResetConditionTypes()
{
    for (TztSelectItem *item : m_items)
        item->ClearConditionType();
}

void TztSelectList::LoadGroupBy(TSQLGroupByList *groupByNode)
{
    TztUpdateLock lock(this);
    if (!groupByNode)
        groupByNode = new TSQLGroupByList(SQLContext());
    // Ownership passes as for the select items: the old node goes unless the same one is loaded
    // again.
    if (m_groupByNode != groupByNode) {
        DestroyNode(m_groupByNode);
        m_groupByNode = groupByNode;
    }
    m_groupOrder.clear();
    for (int i = 0; i < groupByNode->GetCount(); ++i) {
        // Comes before the lookup, so that the row is matched against, or made from, the name with
        // its final binding.
        KeepOutputAliasNames(groupByNode->GetItem(i));
        // WHERE rows are left out of the search, so an expression already claimed by WHERE gets a
        // separate row for its grouping.
        TztSelectItem *item = FindOrAddItem(groupByNode->GetItem(i),
                                            CtBit(ctUndetermined) | CtBit(ctHaving), true, ctHaving);
        item->SetGroupingValue(true);
        // A key given twice, as in "GROUP BY a, a", finds the same row again and is listed once.
        if (std::find(m_groupOrder.begin(), m_groupOrder.end(), item) == m_groupOrder.end())
            m_groupOrder.push_back(item);
    }
    while (groupByNode->GetCount() > 0)
        groupByNode->DeleteItem(groupByNode->GetCount() - 1);
    Changed();
}

// Changes the tree under the node, not the list. It compares with the rows that are output, so the
// select items must be loaded before it runs.
void TztSelectList::KeepOutputAliasNames(TastNodeBase *node) const
{
    if (!node)
        return;
    TztBaseSQLContext *c = SQLContext();
    TztBaseSyntaxProvider *provider = c->SyntaxProvider();
    // The output columns by name: aliases, the names of plain columns, the columns of the stars.
    std::vector<TastTokenIdentifier *> aliases;
    std::vector<TSQLObjectColumn *> columns;
    std::vector<TSQLFromSource *> starSources;
    // A star over a source whose fields are not known could supply any name, so from then on each
    // bare name is kept as written.
    bool unknownStar = false;
    bool outputs = false;
    auto addStar = [&](TSQLFromSource *source) {
        if (!source || !source->Fields()->Known())
            unknownStar = true;
        else
            starSources.push_back(source);
    };
    auto addAllSources = [&] {
        std::vector<TztDatasource *> list;
        if (m_unionSubQuery && m_unionSubQuery->RootGroup())
            m_unionSubQuery->RootGroup()->CollectDatasources(list);
        for (TztDatasource *ds : list)
            addStar(ds->FromSource());
    };
    for (TztSelectItem *item : m_items) {
        if (!item->Output() || !item->Expression())
            continue;
        outputs = true;
        // An alias replaces the column's own name as the output name, so the column under it is
        // not collected.
        if (item->Alias() && item->Alias()->AliasName) {
            if (auto *alias = dynamic_cast<TastTokenIdentifier *>(item->Alias()->AliasName.Get()))
                aliases.push_back(alias);
        } else if (auto *star = dynamic_cast<TSQLSelectItemAllTableColumns *>(item->Expression())) {
            addStar(star->TableName ? star->TableName->Source : nullptr);
        } else if (dynamic_cast<TSQLSelectItemAllColumns *>(item->Expression())) {
            addAllSources();
        } else if (TSQLExpressionColumn *reference = GetColumnReference(item->Expression())) {
            if (reference->Column && reference->Column->PartCount() > 0)
                columns.push_back(reference->Column);
        }
    }
    if (!outputs && !m_emptyListRead)
        addAllSources();   // a list read as a lone "*"

    // A bare name that is an output column: the server takes the output column (MariaDB in
    // HAVING and GROUP BY too, where the others take an input column first). It stays bound only
    // where the output column is that same input column; else it is written as read.
    auto keep = [&](TSQLObjectColumn *column) {
        auto *name = column->PartCount() == 1 && !column->ReadQualified
                         ? dynamic_cast<TastTokenIdentifier *>(column->DottedPart(0))
                         : nullptr;
        if (!name)
            return false;
        // A matching alias settles it without comparing sources, because an alias may stand for
        // any expression.
        for (TastTokenIdentifier *alias : aliases)
            if (c->CompareIdentifiers(alias, name) == 0)
                return true;
        if (unknownStar)
            return true;
        // Take a name "a" bound to source t. If the output has t.a alone, there is one match with
        // the same source and it stays bound. With u.a alone the source differs, and with both t.a
        // and u.a there are two matches, so in either case the name is kept as written.
        int matches = 0;
        bool same = true;
        for (TSQLObjectColumn *output : columns) {
            auto *own = dynamic_cast<TastTokenIdentifier *>(output->LastPart());
            if (own && c->CompareIdentifiers(own, name) == 0) {
                ++matches;
                same = same && output->Source == column->Source;
            }
        }
        for (TSQLFromSource *source : starSources)
            if (provider && provider->FindFieldIndex(column, source->Fields(), c) >= 0) {
                ++matches;
                same = same && source == column->Source;
            }
        return matches > 1 || (matches == 1 && !same);
    };
    if (aliases.empty() && columns.empty() && starSources.empty() && !unknownStar)
        return;
    std::vector<TastNodeBase *> stack{node};
    while (!stack.empty()) {
        TastNodeBase *current = stack.back();
        stack.pop_back();
        // A sub-query's names resolve in its own scope first.
        if (dynamic_cast<TSQLSubSelectStatement *>(current))
            continue;
        // A column is judged as a whole and its parts are not entered.
        if (auto *column = dynamic_cast<TSQLObjectColumn *>(current)) {
            if (keep(column)) {
                // The flag and the two cleared links belong together: a name kept as written must
                // not go on pointing at an input column.
                column->KeptAsWritten = true;
                column->Source = nullptr;
                column->SetMetadataField(nullptr);
            }
            continue;
        }
        TastNodeList children;
        current->GetChildren(children);
        stack.insert(stack.end(), children.begin(), children.end());
    }
}

// Consumes the condition. Each operand of a top-level OR becomes one criteria column and each link
// of an AND a criterion in that column: "a = 1 AND b = 2 OR c = 3" puts "= 1" on row a and "= 2"
// on row b in column 0, and "= 3" on row c in column 1. BuildConditions reverses this.
void TztSelectList::LoadConditions(TastNode *condition, TztConditionsType conditionType)
{
    TztUpdateLock lock(this);
    if (conditionType == ctHaving)
        KeepOutputAliasNames(condition);
    TSQLExpressionItem *expression = AsExpression(condition);
    if (!expression) {
        DestroyNode(condition);
        return;
    }
    TSQLExpressionItem *c = NormalizeCondition(expression);
    if (!c) {
        Changed();
        return;
    }
    if (auto *disjunction = dynamic_cast<TSQLExpressionOr *>(c)) {
        // Extracting at 0 shortens the OR each time, so k alone counts the columns.
        for (int k = 0; disjunction->GetCount() > 0; ++k)
            LoadOrOperand(k, disjunction->ExtractItem(0), conditionType);
        DestroyNode(disjunction);
    } else if (dynamic_cast<TSQLExpressionAnd *>(c)) {
        LoadOrOperand(0, c, conditionType);
    } else {
        LoadConjunct(0, c, conditionType);
    }
    Changed();
}

void TztSelectList::LoadOrOperand(int column, TastNode *x, TztConditionsType conditionType)
{
    // Brackets around a whole operand would hide an AND and put it into one row as a single
    // criterion.
    TSQLExpressionItem *inner = TakeOutOfBrackets(x);
    if (!inner) {
        DestroyNode(x);
        return;
    }
    if (auto *conjunction = dynamic_cast<TSQLExpressionAnd *>(inner)) {
        while (conjunction->GetCount() > 0)
            LoadConjunct(column, conjunction->ExtractItem(0), conditionType);
        DestroyNode(conjunction);
        return;
    }
    LoadConjunct(column, inner, conditionType);
}

// Splits one link into the operand that names the row and the criterion that goes into the column.
void TztSelectList::LoadConjunct(int column, TastNode *x, TztConditionsType conditionType)
{
    TSQLExpressionItem *inner = TakeOutOfBrackets(x);
    if (!inner) {
        DestroyNode(x);
        return;
    }
    TSQLExpressionItem *left = nullptr;
    TSQLExpressionItem *criterion = inner->ExtractCondition(left);
    // Must run before PlaceCondition, which may take the operand out that the check looks at.
    MarkBareTruth(criterion, inner);
    PlaceCondition(column, left, criterion, conditionType);
}

void TztSelectList::PlaceCondition(int column, TastNode *left, TastNode *criterion,
                                   TztConditionsType conditionType)
{
    // A row settled for the other clause is not shared, since a row's criteria are all written to
    // the clause of its type.
    const TztConditionTypes typeSet = CtBit(ctUndetermined) | CtBit(conditionType);
    TztSelectItem *target = nullptr;
    // An operand with a sub-query gets a row of its own: its key would be the text of every
    // level below it, written again at each level of a nested statement.
    if (left && !HoldsSubSelect(left)) {
        const QString key = TztSelectItem::ExpressionKey(SQLContext(), left);
        // A row whose cell in this column is filled is passed over. For "a > 1 AND a < 5" the
        // first row of a takes "> 1" and the second link gets another row for a, as two criteria
        // of one AND cannot share a cell.
        for (int i = FindItemByKey(0, key, typeSet); i >= 0;
             i = FindItemByKey(i + 1, key, typeSet)) {
            TztSelectItem *item = m_items[size_t(i)];
            if (!item->GetCriterion(column)) {
                target = item;
                break;
            }
        }
    }
    if (!target) {
        // Once detached, the operand has a single owner, the row. An operand that no field of the
        // criterion holds is passed on untaken instead.
        if (left && TakeChildNode(criterion, left))
            // The row takes the operand over instead of copying it with every sub-query in it.
            target = m_items[size_t(AddExpressionItem(left, conditionType, true, true))];
        else if (left)
            target = m_items[size_t(AddExpressionItem(left, conditionType, true))];
        else
            target = m_items[size_t(AddExpressionItem(nullptr, conditionType, true))];
    } else if (target->ConditionType() == ctUndetermined) {
        target->SetConditionTypeValue(conditionType);
    }
    target->AddCriterion(column, criterion);
}

void TztSelectList::NormalizeItems()
{
    // Walks a copy, so that rows added or removed during normalizing do not upset the loop.
    for (TztSelectItem *item : std::vector<TztSelectItem *>(m_items))
        item->NormalizeAggregate();
}

void TztSelectList::LoadOrderBy(TSQLOrderByClause *clause, bool bind)
{
    TztUpdateLock lock(this);
    // Sorting may share a row of any type, as it does not depend on which clause the row's
    // criteria go to.
    const TztConditionTypes all = CtBit(ctUndetermined) | CtBit(ctWhere) | CtBit(ctHaving);
    const int count = clause->GetCount();
    for (int i = 0; i < count; ++i) {
        TSQLOrderByItem *sortItem = clause->GetItem(i);
        KeepOutputAliasNames(sortItem->Expression);
        // A key given twice sorts twice, each time its own way: a row holds one direction, so
        // a row already sorted takes none of the later items.
        TztSelectItem *item = nullptr;
        for (int index = FindItem(0, sortItem->Expression, all); index >= 0 && !item;
             index = FindItem(index + 1, sortItem->Expression, all)) {
            TztSelectItem *row = m_items[size_t(index)];
            if (std::find(m_sortOrder.begin(), m_sortOrder.end(), row) == m_sortOrder.end())
                item = row;
        }
        if (!item)
            item = m_items[size_t(AddExpressionItem(sortItem->Expression, ctUndetermined, bind))];
        // The order of this list is the sort priority, independent of the rows' positions in the
        // grid.
        m_sortOrder.push_back(item);
        item->LoadSortItem(sortItem);
    }
    // The items are extracted and not deleted because each was handed to its row by LoadSortItem;
    // going from the end keeps the remaining indexes valid.
    for (int i = count - 1; i >= 0; --i)
        clause->ExtractItem(i);
    // A row made for a sort would stay undetermined: settle it, or a criterion typed on it
    // later would be written nowhere.
    for (TztSelectItem *item : m_items)
        if (item->Expression() && item->ConditionType() == ctUndetermined)
            item->SetConditionTypeDirect(item->Grouping() || item->HasAggregate() ? ctHaving
                                                                                  : ctWhere);
    Changed();
}

// ---- writing ---------------------------------------------------------------------------------

TastNode *TztSelectList::CreateAST()
{
    // Starts from a copy of the emptied template, so that what was read on the list node besides
    // its items is kept.
    auto *node = m_selectItemsNode ? static_cast<TSQLSelectItems *>(CopyNode(m_selectItemsNode,
                                                                              SQLContext()))
                                   : new TSQLSelectItems(SQLContext());
    for (TztSelectItem *item : m_items)
        if (item->Output() && item->Expression())
            if (TastNode *built = item->GetASTCopy())
                node->AddItem(built);
    // A list read empty stays empty (its dialect reads it so); "*" would give other columns.
    if (node->GetCount() == 0 && m_emptyListRead)
        node->ReadEmpty = true;
    else if (node->GetCount() == 0)
        node->AddItem(new TSQLSelectItemAllColumns(SQLContext()));
    return node;
}

// Joins each column's criteria by AND and the columns by OR. Returns null when there is no
// criterion, so the caller gets no empty clause.
TastNode *TztSelectList::BuildConditions(TztConditionTypes typeSet)
{
    const int n = MaxCriteriaCount(typeSet);
    if (n == 0)
        return nullptr;
    TztBaseSQLContext *c = SQLContext();
    auto *disjunction = new TSQLExpressionOr(c);
    std::vector<TztSelectItem *> rows;
    for (int i = 0; i < n; ++i) {
        CollectItemsWithCriterion(i, typeSet, rows);
        // A column may be empty between filled ones; skipping it avoids an AND without operands.
        if (rows.empty())
            continue;
        auto *conjunction = new TSQLExpressionAnd(c);
        for (TztSelectItem *row : rows) {
            // A copy, because restoring the operand changes the criterion and the row has to keep
            // its own.
            TastNode *criterion = CopyNode(row->GetCriterion(i), c);
            // Inside an AND an OR needs brackets: "a = 1 OR a = 2" joined with "b = 3" would
            // otherwise apply b to the second half alone.
            if (dynamic_cast<TSQLExpressionOr *>(criterion))
                criterion = NewWithOperand<TSQLExpressionBrackets>(c, criterion);
            TastPtr<TastNode> operand(row->GetExpressionAST());
            if (TSQLExpressionItem *e = AsExpression(criterion))
                e->RestoreOperand(AsExpression(operand.get()));
            // Follows RestoreOperand by need: a marked criterion without its operand cannot be
            // turned back into its bare form.
            conjunction->AddItem(UnmarkBareTruth(criterion));
        }
        disjunction->AddItem(conjunction);
    }
    if (disjunction->GetCount() == 0) {
        DestroyNode(disjunction);
        return nullptr;
    }
    // A group of one is written as its operand: it may be combined with WHERE links later.
    TastNode *result = disjunction;
    if (disjunction->GetCount() == 1) {
        result = disjunction->ExtractItem(0);
        DestroyNode(disjunction);
        if (auto *single = dynamic_cast<TSQLExpressionAnd *>(result);
            single && single->GetCount() == 1) {
            // Extracted before its AND is destroyed, so that the operand survives. A single
            // criterion in a single column thus comes out with neither an OR nor an AND around it.
            result = single->ExtractItem(0);
            DestroyNode(single);
        }
    }
    return SimplifyBooleanComparison(AsExpression(result));
}

TSQLGroupByList *TztSelectList::BuildGroupBy()
{
    auto *node = m_groupByNode
                     ? static_cast<TSQLGroupByList *>(CopyNode(m_groupByNode, SQLContext()))
                     : new TSQLGroupByList(SQLContext());
    // The rows read from GROUP BY in its order, then the rows grouped since, in the grid's.
    std::vector<TztSelectItem *> rows;
    // Guards against writing a row twice. If "b, a" was read and c is grouped later, the result is
    // "b, a, c" even when the grid shows a, b, c.
    const std::unordered_set<TztSelectItem *> read(m_groupOrder.begin(), m_groupOrder.end());
    // A row that has been ungrouped is skipped but keeps its place in the list, so grouping it
    // again puts it back where it was.
    for (TztSelectItem *item : m_groupOrder)
        if (item->Grouping())
            rows.push_back(item);
    for (TztSelectItem *item : m_items)
        if (item->Grouping() && !read.count(item))
            rows.push_back(item);
    for (TztSelectItem *item : rows)
        if (TastNode *expression = item->GetExpressionAST())
            node->AddItem(expression);
    // Null stands for no GROUP BY, so that an empty clause is not written.
    if (node->GetCount() == 0) {
        DestroyNode(node);
        return nullptr;
    }
    return node;
}

TSQLOrderByClause *TztSelectList::BuildOrderBy()
{
    if (m_sortOrder.empty())
        return nullptr;
    auto *clause = new TSQLOrderByClause(SQLContext());
    // A row whose sort type is 0 stays in the sort order but is not written.
    for (TztSelectItem *item : m_sortOrder)
        if (item->SortType() != 0)
            clause->AddItem(item->BuildSortItem());
    return clause;
}

void TztSelectList::CollectItemsWithCriterion(int column, TztConditionTypes typeSet,
                                              std::vector<TztSelectItem *> &list) const
{
    // Cleared here so that BuildConditions can pass the same vector for each column.
    list.clear();
    for (TztSelectItem *item : m_items)
        if ((typeSet & CtBit(item->ConditionType())) && item->GetCriterion(column))
            list.push_back(item);
}

int TztSelectList::MaxCriteriaCount(TztConditionTypes typeSet) const
{
    int result = 0;
    for (TztSelectItem *item : m_items) {
        if (!(typeSet & CtBit(item->ConditionType())))
            continue;
        // Although the method is const, it changes the matching rows: each one is trimmed before
        // it is counted.
        item->TrimCriteria();
        result = std::max(result, item->CriteriaCount());
    }
    return result;
}

// Compares without regard to case and appends the first free number from 1: with the aliases
// "total" and "Total1" taken, "Total" becomes "Total2".
QString TztSelectList::MakeUniqueColumnAlias(const QString &name) const
{
    auto taken = [&](const QString &candidate) {
        for (TztSelectItem *item : m_items)
            if (item->GetAliasText().compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (!taken(name))
        return name;
    for (int i = 1;; ++i)
        if (!taken(name + QString::number(i)))
            return name + QString::number(i);
}

void TztSelectList::RefreshGrid()
{
    auto *grid = dynamic_cast<IztSelectListControl *>(GetControl(0));
    if (!grid)
        return;
    // Set for the length of the rebuild and reset on an exception too; otherwise it would stay
    // true after a failed refresh.
    GridUpdating = true;
    try {
        grid->RebuildColumns();
    } catch (...) {
        GridUpdating = false;
        throw;
    }
    GridUpdating = false;
}

void TztSelectList::NotifyParentChanged()
{
    // During destruction the step below would add a row to the list that is being emptied.
    if (IsDestroying())
        return;
    // Together with the loop below this keeps one empty row at the end for new input: a filled
    // last row gets one added, and "a _ _ _" shrinks to "a _". Empty rows between filled ones
    // stay.
    if (m_items.empty() || m_items.back()->Expression())
        AddItem();
    while (m_items.size() >= 2 && !m_items[m_items.size() - 2]->Expression())
        DeleteLastItem();
    // Comes after the row count is settled, so the grid is rebuilt once with the final rows.
    RefreshGrid();
    if (m_unionSubQuery && m_unionSubQuery->RootGroup())
        m_unionSubQuery->RootGroup()->UpdateFieldChecks();
    TztQueryBuilderControlOwner::NotifyParentChanged();
}

QObject *TztSelectList::CreateControl(int index)
{
    // The grid is the single control, at index 0, which is where RefreshGrid looks for it.
    return index == 0 ? NewControl(ckSelectListGrid) : nullptr;
}

int TztSelectList::ControlCount() const
{
    return 1;
}

} // namespace Qb
