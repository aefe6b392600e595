#pragma once

// One row of a select list: an expression (or "*", or all columns of one source) with its
// output flag, alias, aggregate, grouping, sort and criteria in any number of "or" columns.
// The text setters parse what the grid's cells hold with the dialect's parser and keep the
// row consistent with itself and with the other rows.

#include "querybuilder/control/ztQBSelectList.h"

#include <QString>
#include <QStringList>

namespace Qb {

class TSQLFromSource;
class TSQLExpressionAggregate;
class TSQLAliasExpression;
class TSQLOrderByItem;
class TSQLQualifiedNamesList;
class TztMetadataField;

class TztSelectItem : public TztQueryBuilderControlOwner
{
public:
    TztSelectItem(TztSelectList *selectList, TztQueryBuilder *queryBuilder);

    TztSelectList *SelectList() const { return m_selectList; }
    bool Output() const { return m_output; }
    TastNode *Expression() const { return m_expression; }
    TSQLFromSource *FieldSource() const { return m_fieldSource; }
    TSQLQualifiedName *FieldName() const { return m_fieldName; }
    TSQLExpressionAggregate *Aggregate() const { return m_aggregate; }
    TSQLAliasExpression *Alias() const { return m_alias; }
    int SortType() const { return m_sortType; }
    int NullsOrdering() const { return m_nullsOrdering; }
    TSQLOrderByItem *SortTemplate() const { return m_sortTemplate; }
    bool Grouping() const { return m_grouping; }
    TztConditionsType ConditionType() const { return m_conditionType; }

    // ---- criteria ----
    TastNode *GetCriterion(int column) const;
    int CriteriaCount() const { return int(m_criteria.size()); }
    /// Takes \a condition over (nil clears the column).
    void SetCriterion(int column, TastNode *condition);
    void TrimCriteria();
    void AddCriterion(int column, TastNode *criterion);

    // ---- what a row writes ----
    TastNode *GetExpressionAST() const;
    QString GetExpressionText() const;
    bool ExpressionEquals(TastNode *node) const;
    /// What ExpressionEquals compares \a node by (empty for none): made once for a search.
    static QString ExpressionKey(TztBaseSQLContext *context, TastNode *node);
    bool ExpressionKeyEquals(const QString &key) const;
    bool HasAggregate() const;
    bool IsExpressionItem() const;
    bool CanBeOutput() const;
    bool CanSort() const;
    bool CanHaveAlias() const;
    bool CanHaveCriteria() const;
    TztDatasource *GetDatasource() const;
    TztMetadataField *GetField() const;
    bool ListHasGrouping() const;
    int GetSortIndex() const;
    TastNode *BuildSelectItem() const;
    TSQLOrderByItem *BuildSortItem() const;
    void UpdateFieldReference();
    void NormalizeAggregate();
    /// Takes \a item over as the sort template (its expression is freed).
    void LoadSortItem(TSQLOrderByItem *item);
    void ClearConditionType() { m_conditionType = ctUndetermined; }
    void SetConditionTypeDirect(TztConditionsType type) { m_conditionType = type; }

    // ---- editing ----
    void SetExpressionText(const QString &text);
    bool ParseExpressionText(const QString &text, TastNode *&expression, TastNode *&alias);
    /// Takes \a node over (a select item gives up its expression and alias); other nodes are
    /// copied, or with \a taken owned from now on.
    void SetExpressionNode(TastNode *node, bool bind, bool taken = false);
    void PrepareAndFixupNode(TastNodeBase *node);
    void SetFieldReference(TztDatasource *datasource, const TSQLQualifiedName *fieldName);
    void Clear();

    void SetAggregate(const TSQLExpressionAggregate *node);
    void SetAggregateText(const QString &text);
    void SetAggregateDistinct(int kind);
    int GetAggregateDistinct() const;
    TSQLQualifiedName *GetAggregateName() const;
    QString GetAggregateText() const;
    void GetAggregateLists(TSQLQualifiedNamesList *starNames, TSQLQualifiedNamesList *otherNames,
                           TSQLQualifiedNamesList *aggregateNames) const;
    QStringList FillAggregateNames() const;
    static int StripAggregateModifier(QString &text);

    void SetAlias(const QString &text);
    QString GetAliasText() const;
    void SetAliasFromField();

    void SetOutput(bool flag);
    void SetOutputByUser(bool flag);

    void SetGrouping(bool flag);
    void SetGroupingValue(bool flag);
    void SetConditionType(TztConditionsType type);
    void SetConditionTypeValue(TztConditionsType type);
    QString GetGroupingTypeText() const;
    QStringList FillGroupingTypes() const;
    void SetGroupingTypeText(const QString &text);

    void SetCriteriaText(int column, const QString &text);
    QString GetCriteriaText(int column) const;

    void SetSortType(int type);
    void SetSortTypeText(const QString &text);
    void SetSortOrderText(const QString &text);
    void SetNullsOrdering(int value);
    QString GetSortTypeText() const;
    QString GetSortOrderText() const;
    static QString SortTypeName(int type);

    void MoveUp();
    void MoveDown();
    void InsertEmptyItemBefore();
    bool CanMoveUp() const;
    bool CanMoveDown() const;
    bool CanRemove() const;
    bool CanInsertEmpty() const;
    TztPopupMenu *GetPopupMenu(QObject *control) override;

    // used by the list
    void DropFromSortOrder();
    void CollectOwnedNodes(std::vector<TastNodeBase *> &nodes) override;

protected:
    void Destroy() override;
    TastNode *CreateAST() override;
    void DoUpdate() override;
    bool DatasourceRemoved(TztDatasource *datasource) override;

private:
    /// Stores a different value inside an update and reports the change.
    template <class T>
    void SetValue(T &field, T value);
    void FreeExpression();
    TztSelectList *m_selectList;
    bool m_output = false;
    TastNode *m_expression = nullptr;
    TSQLFromSource *m_fieldSource = nullptr;
    TSQLQualifiedName *m_fieldName = nullptr;
    TSQLExpressionAggregate *m_aggregate = nullptr;
    TSQLAliasExpression *m_alias = nullptr;
    mutable QString m_expressionText;   // ExpressionEquals' text, empty when stale
    mutable bool m_expressionTextValid = false;
    int m_sortType = 0;
    int m_nullsOrdering = 0;
    TSQLOrderByItem *m_sortTemplate = nullptr;
    bool m_grouping = false;
    TztConditionsType m_conditionType = ctWhere;
    std::vector<TastNode *> m_criteria;
};

} // namespace Qb
