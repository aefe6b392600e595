#pragma once

// The union tree of a (sub-)query: union members (ztQBUnionSubQuery.h) and bracketed groups
// joined by set operators, the sub-query that holds the tree with its query-level parts (WITH,
// the ORDER BY of a union) and the main query of the query builder. A (sub-)query is built
// from a statement node it takes over and writes a statement back on demand.

#include "querybuilder/control/ztQBModel.h"

#include <functional>

namespace Qb {

class TztUnionGroup;
class TztUnionSubQuery;
class TztSubQuery;

/// What every member of a union tree has: its group, its sub-query and its own node, which
/// holds the set operator written before it.
class TztQueryBase : public TztQueryBuilderControlOwner
{
public:
    TztQueryBase(TztQueryBuilderControlOwner *modelParent, TztQueryBuilder *queryBuilder);

    TztUnionGroup *ParentGroup() const { return m_parentGroup; }
    TztSubQuery *OwnerSubQuery() const { return m_ownerSubQuery; }
    TSQLSubQueryExpression *Node() const { return m_node; }

    virtual QObject *GetUnionOperatorControl();
    /// Takes \a node over, freeing the old one.
    virtual void SetNode(TSQLSubQueryExpression *node);

    void SetParentGroup(TztUnionGroup *group);
    int InsertMemberAfter(TztQueryBase *member);
    int InsertMemberBefore(TztQueryBase *member);

    QString GetUnionOperatorText() const;
    /// The set operator as written ("Union All").
    QString GetUnionOperatorSQL() const;
    void SetUnionOperator(const QString &text);
    void SetUnionAll(bool all);
    void SetUnionOperatorFromText(const QString &text);
    void UpdateUnionOperatorControl();
    /// The index in the parent group, -1 without one.
    int IndexInGroup() const;
    void CreateControls() override;
    void CollectOwnedNodes(std::vector<TastNodeBase *> &nodes) override;

protected:
    void Destroy() override;
    void SetOwnerSubQuery(TztSubQuery *subQuery) { m_ownerSubQuery = subQuery; }

private:
    void ParentGroupFreed(TztObject *sender);
    TztUnionGroup *m_parentGroup = nullptr;
    int m_parentGroupHandler = -1;
    TztSubQuery *m_ownerSubQuery = nullptr;
    TSQLSubQueryExpression *m_node = nullptr;
};

/// A bracketed group of union members (and the top group of a sub-query).
class TztUnionGroup : public TztQueryBase
{
public:
    TztUnionGroup(TztQueryBuilderControlOwner *modelParent, TztQueryBuilder *queryBuilder);

    int MemberCount() const { return int(m_members.size()); }
    TztQueryBase *GetMember(int index) const { return m_members[size_t(index)]; }
    int IndexOfMember(const TztQueryBase *member) const;
    TSQLSubQueryExpressions *Expression() const;

    /// Builds the group from a union node it takes over (the parts become members).
    void LoadFromAST(TSQLSubQueryExpressions *node);
    TztUnionSubQuery *AddUnionSubQueryFromNode(TSQLSubQuerySelectExpression *node);
    TztUnionGroup *AddUnionGroupFromNode(TSQLSubQueryExpressions *node);
    /// A new empty SELECT block; raises when the dialect allows no (further) union member.
    TztUnionSubQuery *AddNewUnionSubQuery();
    /// A new empty group; raises when the dialect allows no brackets here.
    TztUnionGroup *AddNewUnionGroup();
    void Clear();
    void MoveMember(int fromIndex, int toIndex);
    void LeftBracketMoveLeft(TztQueryBase *member);
    void RightBracketMoveRight(TztQueryBase *member);
    void LeftBracketMoveRight(TztQueryBase *member);
    void RightBracketMoveLeft(TztQueryBase *member);
    void RemoveBrackets();
    TztPopupMenu *GetLeftBracketPopupMenu(QObject *bracket);
    TztPopupMenu *GetRightBracketPopupMenu(QObject *bracket);
    TztPopupMenu *GetPopupMenu(QObject *control) override;
    QObject *GetUnionOperatorControl() override;

    // used by the members
    void AppendMember(TztQueryBase *member) { m_members.push_back(member); }
    void RemoveMember(TztQueryBase *member);
    void PlaceMember(TztQueryBase *member, int index);

protected:
    void Destroy() override;
    TastNode *CreateAST() override;
    QObject *CreateControl(int index) override;
    int ControlCount() const override;

private:
    void MoveAcrossBracket(TztQueryBase *member, const std::function<TztQueryBase *()> &next,
                           const std::function<void(TztQueryBase *)> &move);
    std::vector<TztQueryBase *> m_members;
};

/// A complete (sub-)query: the top group of its union tree with the query-level parts.
class TztSubQuery : public TztUnionGroup
{
public:
    TztSubQuery(TztQueryBuilderControlOwner *modelParent, TztQueryBuilder *queryBuilder);

    virtual bool IsSubQuery() const { return true; }
    bool IsMainQuery() const { return !IsSubQuery(); }
    TztSubQuery *ParentSubQuery() const { return m_parentSubQuery; }
    int ChildSubQueryCount() const { return int(m_childSubQueries.size()); }
    TztSubQuery *GetChildSubQuery(int index) const { return m_childSubQueries[size_t(index)]; }
    TztUnionSubQuery *FirstUnionSubQuery() const;
    /// Builds the (sub-)query from a statement it takes over.
    void LoadFromStatement(TSQLSubSelectStatement *statement);
    /// The statement node with its parts taken out (WITH, the union's ORDER BY, the
    /// dialect's statement-level parts).
    TSQLSubSelectStatement *GetExpression() const;

    QString GetCaption();
    const QString &TabCaption() const { return m_tabCaption; }
    void SetTabCaption(const QString &text);
    void UpdateCaption();

    TztUnionSubQuery *ActiveUnionSubQuery() const { return m_activeUnionSubQuery; }
    void SetActiveUnionSubQuery(TztUnionSubQuery *member);
    void ShowActiveUnionSubQuery();
    void ResyncUnionSubQueries();
    void RealignUnionBar();
    int UnionSubQueryCount() const { return int(m_unionSubQueries.size()); }
    TztUnionSubQuery *GetUnionSubQuery(int index) const
    {
        return m_unionSubQueries[size_t(index)];
    }
    void AddUnionSubQueryToList(TztUnionSubQuery *member);
    void RemoveUnionSubQueryFromList(TztUnionSubQuery *member);
    /// The first member's sort was loaded from its own ORDER BY inside a union, so it is
    /// written back there (and the union's own ORDER BY stays as it was).
    bool SortInFirstMember() const { return m_sortInFirstMember; }

    bool ShouldCreateControls() override;
    void CollectFixupScope(TztWithItems &withItems, TztSourceList &sources,
                           bool includeOwnSources) override;
    QObject *GetUnionOperatorControl() override { return nullptr; }

protected:
    void Destroy() override;
    TastNode *CreateAST() override;
    QObject *CreateControl(int index) override;
    bool IsControlVisible(int index) override;
    int ControlCount() const override;
    void NotifyParentChanged() override;

private:
    void ActiveMemberFreed(TztObject *sender);
    TztSubQuery *m_parentSubQuery = nullptr;
    std::vector<TztSubQuery *> m_childSubQueries;
    TztUnionSubQuery *m_activeUnionSubQuery = nullptr;
    int m_activeHandler = -1;
    std::vector<TztUnionSubQuery *> m_unionSubQueries;
    QString m_tabCaption;
    bool m_sortInFirstMember = false;
};

/// The main query of a query builder.
class TztQuery : public TztSubQuery
{
public:
    explicit TztQuery(TztQueryBuilder *queryBuilder);
    bool IsSubQuery() const override { return false; }

protected:
    void NotifyParentChanged() override;
};

} // namespace Qb
