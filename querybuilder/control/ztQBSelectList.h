#pragma once

// The select list of a union member: one row per expression the user works with (shown in the
// column grid). Loading takes the SELECT list, GROUP BY, WHERE, HAVING and ORDER BY of a block
// apart into rows; writing turns the rows back into those five clauses.

#include "querybuilder/control/ztQBModel.h"

namespace Qb {

class TztUnionSubQuery;
class TztSelectItem;
class TztDatasource;
class TSQLSelectItems;
class TSQLGroupByList;
class TSQLOrderByClause;
class TSQLQualifiedName;

enum TztConditionsType { ctUndetermined, ctWhere, ctHaving };
using TztConditionTypes = unsigned;   ///< a set of TztConditionsType bits
constexpr TztConditionTypes CtBit(TztConditionsType type)
{
    return 1u << unsigned(type);
}

class TztSelectList : public TztQueryBuilderControlOwner
{
public:
    TztSelectList(TztUnionSubQuery *unionSubQuery, TztQueryBuilder *queryBuilder);

    TztUnionSubQuery *UnionSubQuery() const { return m_unionSubQuery; }
    bool GridUpdating = false;
    TSQLSelectItems *SelectItemsNode() const { return m_selectItemsNode; }
    TSQLGroupByList *GroupByNode() const { return m_groupByNode; }
    const std::vector<TztSelectItem *> &SortOrder() const { return m_sortOrder; }
    std::vector<TztSelectItem *> &SortOrderRef() { return m_sortOrder; }

    int ItemCount() const { return int(m_items.size()); }
    TztSelectItem *GetItem(int index) const { return m_items[size_t(index)]; }
    int IndexOfItem(const TztSelectItem *item) const;
    TztSelectItem *AddItem();
    TztSelectItem *InsertItem(int index);
    void DeleteLastItem();
    void MoveItem(int fromIndex, int toIndex);
    TztSelectItem *AddFieldItem(TztDatasource *datasource, const TSQLQualifiedName *fieldName);
    TztSelectItem *InsertFieldItem(int index, TztDatasource *datasource,
                                   const TSQLQualifiedName *fieldName);
    TztSelectItem *FindFieldItem(TztDatasource *datasource,
                                 const TSQLQualifiedName *fieldName) const;
    void RemoveFieldItems(TztDatasource *datasource, const TSQLQualifiedName *fieldName);
    /// A row for \a node (the first empty one or a new one); with \a taken the row takes
    /// \a node over instead of copying it.
    int AddExpressionItem(TastNode *node, TztConditionsType conditionType, bool bind,
                          bool taken = false);
    int FindItem(int start, TastNode *node, TztConditionTypes typeSet) const;
    /// FindItem by the key of TztSelectItem::ExpressionKey.
    int FindItemByKey(int start, const QString &key, TztConditionTypes typeSet) const;
    TztSelectItem *FindOrAddItem(TastNode *node, TztConditionTypes typeSet, bool bind,
                                 TztConditionsType conditionType);

    // ---- loading ----
    void LoadSelectItems(TSQLSelectItems *itemsNode);
    void ResetConditionTypes();
    void LoadGroupBy(TSQLGroupByList *groupByNode);
    void LoadConditions(TastNode *condition, TztConditionsType conditionType);
    void LoadOrderBy(TSQLOrderByClause *clause, bool bind);
    void NormalizeItems();

    // ---- writing ----
    TastNode *BuildConditions(TztConditionTypes typeSet);
    TSQLGroupByList *BuildGroupBy();
    TSQLOrderByClause *BuildOrderBy();

    void CollectItemsWithCriterion(int column, TztConditionTypes typeSet,
                                   std::vector<TztSelectItem *> &list) const;
    int MaxCriteriaCount(TztConditionTypes typeSet) const;
    QString MakeUniqueColumnAlias(const QString &name) const;
    void RefreshGrid();

    // used by the rows
    void RemoveItemEntry(TztSelectItem *item);
    void CollectOwnedNodes(std::vector<TastNodeBase *> &nodes) override;

protected:
    void Destroy() override;
    TastNode *CreateAST() override;
    QObject *CreateControl(int index) override;
    int ControlCount() const override;
    void NotifyParentChanged() override;

private:
    /// Marks the bare names in \a node (outside its sub-queries) that the server may take for
    /// output columns of this list as kept as written (TSQLObjectColumn::KeptAsWritten) and
    /// unbinds them: output aliases, and names of output columns (plain columns, the columns of
    /// "*" and "t.*") other than the input column the name is bound to. For HAVING, ORDER BY
    /// and GROUP BY; a name read qualified is never an output column.
    void KeepOutputAliasNames(TastNodeBase *node) const;
    void LoadOrOperand(int column, TastNode *x, TztConditionsType conditionType);
    void LoadConjunct(int column, TastNode *x, TztConditionsType conditionType);
    void PlaceCondition(int column, TastNode *left, TastNode *criterion,
                        TztConditionsType conditionType);

    TztUnionSubQuery *m_unionSubQuery;
    std::vector<TztSelectItem *> m_items;
    TSQLSelectItems *m_selectItemsNode = nullptr;
    TSQLGroupByList *m_groupByNode = nullptr;
    std::vector<TztSelectItem *> m_sortOrder;
    /// The rows of the GROUP BY read, in its order: servers that return their groups in GROUP
    /// BY order (with LIMIT, other rows) must get them in that order again. Emptied when the
    /// user moves a row: GROUP BY then follows the grid.
    std::vector<TztSelectItem *> m_groupOrder;
    /// The list was read empty ("select from t"): written back empty while no row is output.
    bool m_emptyListRead = false;
};

} // namespace Qb
