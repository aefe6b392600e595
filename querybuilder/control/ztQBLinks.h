#pragma once

// A link: one join between data sources of a union member. It owns one condition: a part of a
// data source's ON clause (placement 0) or a part of the WHERE clause that joins two tables in
// the older style (placement 1, with the "(+)" or "*=" outer-join forms where the dialect has
// them). A field link ties one column of its first end to one column of its second; its ends
// then follow FROM order (the first end before the join owner, the second inside it).

#include "querybuilder/control/ztQBModel.h"

namespace Qb {

class TztDatasourceBase;
class TztDatasourceGroup;
class TztDatasource;
class TSQLQualifiedName;
class TSQLExpressionItem;

class TztLink : public TztQueryBuilderControlOwner
{
public:
    TztLink(TztDatasourceGroup *group, TztQueryBuilder *queryBuilder);

    TztDatasourceGroup *Group() const { return m_group; }
    TztDatasourceBase *JoinOwner() const { return m_joinOwner; }
    TastNode *Expression() const { return m_expression; }
    const std::vector<TztDatasource *> &ReferencedDatasources() const { return m_referenced; }
    const std::vector<TztDatasourceBase *> &Ends() const { return m_ends; }
    TztDatasource *FirstDatasource() const { return m_firstDatasource; }
    TztDatasource *SecondDatasource() const { return m_secondDatasource; }
    bool FirstAllRows = false;
    bool SecondAllRows = false;
    int FirstMark = 0;
    int SecondMark = 0;
    int Placement = 0;   ///< 0 join condition, 1 WHERE
    bool IsFieldLink = false;
    bool NewlyCreated = false;
    /// The rest of a join condition read from the text (the parts that are no link of their
    /// own): written after the join owner's other links, where it was read.
    bool ConditionRest = false;
    TSQLQualifiedName *FirstField() const { return m_firstField; }
    TSQLQualifiedName *SecondField() const { return m_secondField; }

    /// Takes \a expression over as the link's condition.
    void LoadExpression(TztDatasourceBase *joinOwner, TastNode *expression, bool newlyCreated,
                        int placement);
    void SetExpression(TastNode *expression);
    void SetFirstAllRows(bool flag);
    void SetSecondAllRows(bool flag);
    void ApplyJoinKind(TastNodeClass joinKindClass);
    void SetFirstDatasource(TztDatasource *datasource);
    void SetSecondDatasource(TztDatasource *datasource);
    void SetGroup(TztDatasourceGroup *group);
    /// Forgets the group (it is going away).
    void DetachFromGroup();
    void ReplaceEnd(TztDatasourceBase *item, TztDatasourceGroup *group);
    void RecomputeEnds(TztDatasourceBase *joinOwner);
    void SwapEnds();
    void SetJoinOwner(TztDatasourceBase *joinOwner) { m_joinOwner = joinOwner; }
    bool CanBeOuter() const;
    void UpdateFirstAllRows();
    void UpdateSecondAllRows();
    void UpdateRelationMarks();
    void GuessEnds();
    void UpdateControlPosition();
    void RepaintControl();
    /// The expression with nothing of it taken (for the WHERE clause and the ON clause).
    TastNode *ExpressionClone() const;

    static bool IsJoinCondition(TztDatasourceBase *datasource, TastNode *part);
    static bool IsWhereJoin(TztDatasourceGroup *group, TastNode *part);

    void CollectOwnedNodes(std::vector<TastNodeBase *> &nodes) override;

protected:
    void Destroy() override;
    QObject *CreateControl(int index) override;
    int ControlCount() const override;
    bool DatasourceRemoved(TztDatasource *datasource) override;

private:
    void EndFreed(TztObject *sender);
    void WatchEnd(TztDatasource *datasource, bool watch);
    void SetColumnOuterMarks(TztDatasource *datasource, bool mark);
    void SetStarOperator(bool flag, TztDatasource *datasource);

    TztDatasourceGroup *m_group = nullptr;
    TztDatasourceBase *m_joinOwner = nullptr;
    TastNode *m_expression = nullptr;
    std::vector<TztDatasource *> m_referenced;
    std::vector<TztDatasourceBase *> m_ends;
    TztDatasource *m_firstDatasource = nullptr;
    TztDatasource *m_secondDatasource = nullptr;
    TSQLQualifiedName *m_firstField = nullptr;
    TSQLQualifiedName *m_secondField = nullptr;
};

/// The model data sources of the FROM nodes \a node refers to, in first-reference order.
std::vector<TztDatasource *> ReferencedModelDatasources(TastNodeBase *node);

} // namespace Qb
