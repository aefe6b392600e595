/*
 * Maintains the members of a UNION as a tree: a group holds an ordered list of SELECT blocks and
 * nested groups, and a sub-query is the group at the root. Loading strips the parts out of a
 * group's syntax node and gives each to a new member, so the node left behind is a shell; writing
 * clones that shell and adds copies of the members' nodes in list order. A member changes groups
 * through SetParentGroup, which appends it, and PlaceMember then sets its position. The root also
 * keeps a flat list of SELECT blocks, the active block and the ORDER BY, so changes to the tree
 * end with a resync of that list and a realigned union bar.
 */
#include "querybuilder/control/ztQBUnions.h"

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQBUtils.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <algorithm>

namespace Qb {

namespace {

IztControlFactory *UnionFactoryOf(TztQueryBuilder *qb)
{
    return qb ? qb->ControlFactory() : nullptr;
}

/// Moves \a member to \a index of \a list (clamped).
void MoveInList(std::vector<TztQueryBase *> &list, TztQueryBase *member, int index)
{
    auto it = std::find(list.begin(), list.end(), member);
    if (it == list.end())
        return;
    // The member is taken out before the index is clamped and used, so the index counts positions
    // in the list without it. In [A, B, C], moving A to 1 gives [B, A, C], and moving A to 9 is
    // clamped to 2 and gives [B, C, A].
    list.erase(it);
    index = std::clamp(index, 0, int(list.size()));
    list.insert(list.begin() + index, member);
}

} // namespace

// ---- TztQueryBase ----------------------------------------------------------------------

TztQueryBase::TztQueryBase(TztQueryBuilderControlOwner *modelParent, TztQueryBuilder *queryBuilder)
    : TztQueryBuilderControlOwner(modelParent, queryBuilder, modelParent)
{
    // Members inherit the owner of the query object they are created under. A sub-query replaces
    // this value with itself in its own constructor.
    if (auto *parent = dynamic_cast<TztQueryBase *>(modelParent))
        m_ownerSubQuery = parent->OwnerSubQuery();
}

// Leaves the group first, which is what lets the group's loops that free their last member come to
// an end. The node pointer is cleared before the node is destroyed, so no call made meanwhile can
// reach a dead node through it.
void TztQueryBase::Destroy()
{
    SetParentGroup(nullptr);
    TSQLSubQueryExpression *node = m_node;
    m_node = nullptr;
    DestroyNode(node);
    TztQueryBuilderControlOwner::Destroy();
}

QObject *TztQueryBase::GetUnionOperatorControl()
{
    return nullptr;
}

// The operator setters skip the control while controls don't exist yet, so the current state has
// to be shown once after creation.
void TztQueryBase::CreateControls()
{
    TztQueryBuilderControlOwner::CreateControls();
    UpdateUnionOperatorControl();
}

void TztQueryBase::CollectOwnedNodes(std::vector<TastNodeBase *> &nodes)
{
    if (m_node)
        nodes.push_back(m_node);
}

// Takes ownership of the node and destroys the previous one. Passing the node already held must do
// nothing, or it would be destroyed while still in use.
void TztQueryBase::SetNode(TSQLSubQueryExpression *node)
{
    if (node == m_node)
        return;
    TSQLSubQueryExpression *old = m_node;
    m_node = node;
    DestroyNode(old);
    if (ControlsCreated())
        UpdateUnionOperatorControl();
}

// Detaches from the old group, then appends to the new one at the end; a caller that needs another
// position calls PlaceMember afterwards. Passing the current group changes nothing, not even the
// position. Null leaves the member without a group, as Destroy does.
void TztQueryBase::SetParentGroup(TztUnionGroup *group)
{
    if (group == m_parentGroup)
        return;
    TztUnionGroup *old = m_parentGroup;
    if (old) {
        // The list entry and the free notification go together: a handler left behind would still
        // report the old group's end to this member.
        old->RemoveMember(this);
        old->FreeNotification().RemoveHandler(
            m_parentGroupHandler, MakeMethod<TztQueryBase, &TztQueryBase::ParentGroupFreed>(this));
        m_parentGroupHandler = -1;
        // A group that is being torn down frees its members one by one and needs no change report
        // for each of them.
        if (!old->IsDestroying())
            old->Changed();
    }
    m_parentGroup = group;
    SetUpdateParent(group ? static_cast<TztQueryBuilderControlOwner *>(group) : nullptr);
    if (group) {
        group->AppendMember(this);
        m_parentGroupHandler = group->FreeNotification().AddHandler(
            MakeMethod<TztQueryBase, &TztQueryBase::ParentGroupFreed>(this));
        group->Changed();
        if (m_ownerSubQuery)
            m_ownerSubQuery->RealignUnionBar();
    }
    // Runs for removals as well as additions, because both can shift the order of the SELECT
    // blocks. At this moment a newly added member still stands at the end of its group.
    if (m_ownerSubQuery && !m_ownerSubQuery->IsDestroying())
        m_ownerSubQuery->ResyncUnionSubQueries();
}

// A member that outlives its group moves up to the root of its sub-query instead of keeping a
// dangling pointer. A sub-query is its own owner and can't be its own member, so it ends up with
// no group. A member that is itself being destroyed just forgets the pointer.
void TztQueryBase::ParentGroupFreed(TztObject *sender)
{
    if (sender != m_parentGroup)
        return;
    if (IsDestroying()) {
        m_parentGroup = nullptr;
        return;
    }
    SetParentGroup(m_ownerSubQuery != this ? m_ownerSubQuery : nullptr);
}

int TztQueryBase::IndexInGroup() const
{
    return m_parentGroup ? m_parentGroup->IndexOfMember(this) : -1;
}

// Returns the member's resulting index in the group. This member must itself be in a group, since
// the parent group is used without a test.
int TztQueryBase::InsertMemberAfter(TztQueryBase *member)
{
    int offset = 0;
    if (member->ParentGroup() != m_parentGroup) {
        member->SetParentGroup(m_parentGroup);
        // A member coming from another group has just been appended at the end, so this member's
        // own index hasn't moved and the slot behind it is one higher. With this member at 0 in
        // [A, B], X first gives [A, B, X] and is then placed at 1: [A, X, B].
        offset = 1;
    }
    const int index = IndexInGroup() + offset;
    m_parentGroup->PlaceMember(member, index);
    Changed();
    if (m_ownerSubQuery)
        m_ownerSubQuery->RealignUnionBar();
    return member->IndexInGroup();
}

int TztQueryBase::InsertMemberBefore(TztQueryBase *member)
{
    member->SetParentGroup(m_parentGroup);
    // Read after the member has joined the group. For a newcomer appended at the end this index is
    // unaffected, and placing it there pushes this member one to the right: B in [A, B, X] is at
    // 1, which gives [A, X, B].
    const int index = IndexInGroup();
    m_parentGroup->PlaceMember(member, index);
    Changed();
    if (m_ownerSubQuery)
        m_ownerSubQuery->RealignUnionBar();
    return member->IndexInGroup();
}

QString TztQueryBase::GetUnionOperatorText() const
{
    return m_node ? m_node->UnionOperator : QString();
}

QString TztQueryBase::GetUnionOperatorSQL() const
{
    return m_node ? m_node->GetUnionOperatorSQL(SQLContext()->SQLBuilderDefault()) : QString();
}

// Stores the operator word without ALL, which is kept apart in the node's UnionAll flag; that flag
// isn't touched here. Without a node, or when the text differs from the current one at most in
// case, nothing happens.
void TztQueryBase::SetUnionOperator(const QString &text)
{
    if (!m_node || text.compare(GetUnionOperatorText(), Qt::CaseInsensitive) == 0)
        return;
    TztUpdateLock lock(this);
    m_node->UnionOperator = WideReplaceText(text, QStringLiteral(" ALL"), QString());
    Changed();
    if (ControlsCreated())
        UpdateUnionOperatorControl();
}

void TztQueryBase::SetUnionAll(bool all)
{
    if (!m_node)
        return;
    TztUpdateLock lock(this);
    m_node->UnionAll = all;
    Changed();
    if (ControlsCreated())
        if (auto *control = dynamic_cast<IztUnionOperatorControl *>(GetUnionOperatorControl()))
            control->ShowUnionAll(all);
}

// Splits a full operator text into the two values the node stores: "UNION ALL" becomes the
// operator "UNION" with the flag set, and "UNION" clears the flag. The comparison uses the SQL
// form of the operator, not the stored word alone.
void TztQueryBase::SetUnionOperatorFromText(const QString &text)
{
    if (text.compare(GetUnionOperatorSQL(), Qt::CaseInsensitive) == 0)
        return;
    const bool all = text.toUpper().contains(QLatin1String(" ALL"));
    QString op = text;
    if (all)
        op = WideReplaceText(op, QStringLiteral(" ALL"), QString());
    // Spans both setters, which each take a lock and call Changed themselves, so the operator and
    // its flag change under one outer lock.
    TztUpdateLock lock(this);
    SetUnionOperator(op);
    SetUnionAll(all);
}

void TztQueryBase::UpdateUnionOperatorControl()
{
    QObject *control = GetUnionOperatorControl();
    if (!control)
        return;
    // The operator joins a member to the one before it, so the first member of a group shows none.
    // The node test here also covers the reads of m_node further down, which run only when the
    // control is visible.
    const bool visible = m_node && m_parentGroup && m_parentGroup->IndexOfMember(this) > 0;
    if (IztControlFactory *factory = UnionFactoryOf(QueryBuilder()))
        factory->SetControlVisible(control, visible);
    if (!visible)
        return;
    if (auto *sign = dynamic_cast<IztUnionOperatorControl *>(control)) {
        sign->ShowOperatorText(m_node->UnionOperator);
        sign->ShowUnionAll(m_node->UnionAll);
    }
}

// ---- TztUnionGroup -----------------------------------------------------------------------

TztUnionGroup::TztUnionGroup(TztQueryBuilderControlOwner *modelParent, TztQueryBuilder *queryBuilder)
    : TztQueryBase(modelParent, queryBuilder)
{
}

void TztUnionGroup::Destroy()
{
    // Ends because a freed member removes itself from the list through SetParentGroup(nullptr) in
    // its Destroy. Iterating over the list instead would break, as it shrinks during the loop.
    while (!m_members.empty())
        m_members.back()->Free();
    TztQueryBase::Destroy();
}

int TztUnionGroup::IndexOfMember(const TztQueryBase *member) const
{
    auto it = std::find(m_members.begin(), m_members.end(), member);
    return it == m_members.end() ? -1 : int(it - m_members.begin());
}

// The cast holds because LoadFromAST, which accepts nothing but this node class, is what gives a
// group its node.
TSQLSubQueryExpressions *TztUnionGroup::Expression() const
{
    return static_cast<TSQLSubQueryExpressions *>(Node());
}

// Changes just the list. The member's own group pointer and its notification handler are the
// business of SetParentGroup, which calls this.
void TztUnionGroup::RemoveMember(TztQueryBase *member)
{
    auto it = std::find(m_members.begin(), m_members.end(), member);
    if (it != m_members.end())
        m_members.erase(it);
}

// Reorders without reporting a change, so callers follow it with Changed and, where the order of
// SELECT blocks matters, a resync. A member that isn't in this group is ignored.
void TztUnionGroup::PlaceMember(TztQueryBase *member, int index)
{
    MoveInList(m_members, member, index);
}

// Takes the node over and builds a member for each part. Members already in the group stay, and
// the loaded ones are appended after them in the order of the parts.
void TztUnionGroup::LoadFromAST(TSQLSubQueryExpressions *node)
{
    TztUpdateLock lock(this);
    // The parts leave the node before the members take them, so a failing member leaves no
    // part owned twice.
    std::vector<TastPtr<TSQLSubQueryExpression>> parts;
    for (int i = 0; i < node->GetCount(); ++i)
        parts.emplace_back(node->GetItem(i));
    // Extracting from the end keeps the remaining indexes valid.
    for (int i = node->GetCount() - 1; i >= 0; --i)
        node->ExtractAt(i);
    // The emptied node becomes the group's own. It carries what belongs to the group as a whole,
    // such as its union operator, and CreateAST clones it as the frame for the members' copies.
    SetNode(node);
    for (auto &part : parts) {
        if (dynamic_cast<TSQLSubQuerySelectExpression *>(part.get()))
            AddUnionSubQueryFromNode(static_cast<TSQLSubQuerySelectExpression *>(part.release()));
        else if (dynamic_cast<TSQLSubQueryExpressions *>(part.get()))
            AddUnionGroupFromNode(static_cast<TSQLSubQueryExpressions *>(part.release()));
    }
    Changed();
}

/// A new member of class \a Member made from \a node in \a group; \a barControl is the
/// member's control on the union bar (the bar is realigned when it exists).
template <class Member, class Node>
Member *AddMemberFromNode(TztUnionGroup *group, Node *node, int barControl)
{
    // Holds the node until LoadFromAST takes it, so an exception while the member is built or
    // joins the group doesn't leak it.
    TastPtr<Node> owned(node);
    Member *member = nullptr;
    {
        TztUpdateLock lock(group);
        member = new Member(group->OwnerSubQuery(), group->QueryBuilder());
        TztUpdateLock memberLock(member);
        // The member joins the group before it loads, so its parent is already known while its
        // content is being built.
        member->SetParentGroup(group);
        member->LoadFromAST(owned.release());
    }
    // Controls come after the block above has released both locks, when the member is fully
    // loaded.
    if (member->ShouldCreateControls())
        member->CreateControls();
    if (member->GetControl(barControl) && group->OwnerSubQuery())
        group->OwnerSubQuery()->RealignUnionBar();
    return member;
}

TztUnionSubQuery *TztUnionGroup::AddUnionSubQueryFromNode(TSQLSubQuerySelectExpression *node)
{
    // Control 1 of a SELECT block is its button on the union bar.
    return AddMemberFromNode<TztUnionSubQuery>(this, node, 1);
}

TztUnionGroup *TztUnionGroup::AddUnionGroupFromNode(TSQLSubQueryExpressions *node)
{
    // Control 0 of a group is its left bracket.
    return AddMemberFromNode<TztUnionGroup>(this, node, 0);
}

// Adds an empty SELECT block at the end of the group. Throws when the dialect has no unions in
// this place, and returns null when the group is being destroyed, so callers have to test the
// result.
TztUnionSubQuery *TztUnionGroup::AddNewUnionSubQuery()
{
    TztSubQuery *owner = OwnerSubQuery();
    TztBaseSyntaxProvider *provider = SQLContext()->SyntaxProvider();
    // The first SELECT block makes no union, so the dialect is asked from the second one on. The
    // count covers the whole sub-query, not just this group: a block added to an empty nested
    // group still counts as a union when there is another block elsewhere.
    if (owner && owner->UnionSubQueryCount() > 0 && provider) {
        if (owner->IsMainQuery() && !provider->SupportsUnions())
            throw Exception(QBText(QStringLiteral("ztQBDialectDontSupportUnions"),
                                   QStringLiteral("The server doesn't support unions.")));
        if (owner->IsSubQuery() && !provider->SupportsSubQueryUnions())
            throw Exception(
                QBText(QStringLiteral("ztQBDialectDontSupportUnionsInSubQueries"),
                       QStringLiteral("The server doesn't support unions in sub-queries.")));
    }
    if (IsDestroying())
        return nullptr;
    TztBaseSQLContext *c = SQLContext();
    auto *block = new TSQLSubQuerySelectExpression(c);
    block->SelectItems = new TSQLSelectItems(c);
    block->FromClause = new TSQLFromClause(c);
    block->GroupBy = new TSQLGroupByList(c);
    TztUnionSubQuery *member = AddUnionSubQueryFromNode(block);
    // Set after loading, so the dialect's answer has the last word for a new block. Without a
    // syntax provider JOIN syntax is assumed.
    member->UseJoinSyntax = provider ? provider->SupportsAnsiJoins() : true;
    return member;
}

// Adds an empty bracketed group at the end. Unlike a new SELECT block it is checked against the
// dialect even when it is the first member, because the brackets themselves need support.
TztUnionGroup *TztUnionGroup::AddNewUnionGroup()
{
    TztSubQuery *owner = OwnerSubQuery();
    TztBaseSyntaxProvider *provider = SQLContext()->SyntaxProvider();
    if (provider && owner) {
        if (owner->IsMainQuery() && !provider->SupportsUnionBrackets())
            throw Exception(QBText(QStringLiteral("ztQBDialectDontSupportUnionsBrackets"),
                                   QStringLiteral("The server doesn't support brackets in unions.")));
        if (owner->IsSubQuery() && !provider->SupportsSubQueryUnionBrackets())
            throw Exception(QBText(
                QStringLiteral("ztQBDialectDontSupportUnionsBracketsInSubQuery"),
                QStringLiteral("The server doesn't support brackets in unions in sub-queries.")));
    }
    if (IsDestroying())
        return nullptr;
    return AddUnionGroupFromNode(new TSQLSubQueryExpressions(SQLContext()));
}

void TztUnionGroup::Clear()
{
    TztUpdateLock lock(this);
    while (!m_members.empty())
        m_members.back()->Free();
}

// The target index counts positions after the member has been taken out: in [A, B, C], moving 0 to
// 2 gives [B, C, A]. A source index out of range is ignored, while a target out of range is
// clamped.
void TztUnionGroup::MoveMember(int fromIndex, int toIndex)
{
    if (fromIndex < 0 || fromIndex >= int(m_members.size()))
        return;
    MoveInList(m_members, m_members[size_t(fromIndex)], toIndex);
    Changed();
}

// Shared loop of the four bracket moves. It asks for the neighbour next to the bracket, moves it
// across and repeats until the given member has crossed or there is none left. The neighbour is
// asked for anew each time because every move changes the lists. A group without a parent has
// nothing outside its brackets, so nothing moves.
void TztUnionGroup::MoveAcrossBracket(TztQueryBase *member,
                                      const std::function<TztQueryBase *()> &next,
                                      const std::function<void(TztQueryBase *)> &move)
{
    TztUnionGroup *parent = ParentGroup();
    if (!parent)
        return;
    {
        TztUpdateLock lock(parent);
        while (TztQueryBase *moving = next()) {
            move(moving);
            if (moving == member)
                break;
        }
    }
    // Each SetParentGroup has already resynced, but with the member still at the end of its new
    // group. The placing came after that, so the flat list needs one more pass.
    if (OwnerSubQuery())
        OwnerSubQuery()->ResyncUnionSubQueries();
}

// For the parent [A, B, (C)] and member A, B goes in first and gives [A, (B C)], then A gives [(A
// B C)]; the order of the SELECT blocks stays the same.
void TztUnionGroup::LeftBracketMoveLeft(TztQueryBase *member)
{
    // The members just before the group move in, nearest first, each to the front.
    MoveAcrossBracket(
        member,
        [this]() -> TztQueryBase * {
            const int index = ParentGroup()->IndexOfMember(this);
            return index > 0 ? ParentGroup()->GetMember(index - 1) : nullptr;
        },
        [this](TztQueryBase *moving) {
            moving->SetParentGroup(this);
            PlaceMember(moving, 0);
            Changed();
        });
}

// Appending is already the right position here, so no PlaceMember is needed: [(A), B, C] with
// member C becomes [(A B), C] and then [(A B C)].
void TztUnionGroup::RightBracketMoveRight(TztQueryBase *member)
{
    // The members just after the group move in, nearest first, each to the end.
    MoveAcrossBracket(
        member,
        [this]() -> TztQueryBase * {
            TztUnionGroup *parent = ParentGroup();
            const int index = parent->IndexOfMember(this);
            return index >= 0 && index + 1 < parent->MemberCount() ? parent->GetMember(index + 1)
                                                                    : nullptr;
        },
        [this](TztQueryBase *moving) { moving->SetParentGroup(this); });
}

void TztUnionGroup::LeftBracketMoveRight(TztQueryBase *member)
{
    // The first members move out in their order, to just before the group.
    MoveAcrossBracket(
        member, [this]() { return m_members.empty() ? nullptr : m_members.front(); },
        [this](TztQueryBase *moving) {
            TztUnionGroup *parent = ParentGroup();
            // The group's index is the slot just before it, and each member placed there pushes
            // the group one further. From [(A B C)] with member B, A goes to 0 and gives [A, (B
            // C)], then B goes to 1 and gives [A, B, (C)].
            const int target = parent->IndexOfMember(this);
            moving->SetParentGroup(parent);
            parent->PlaceMember(moving, target);
            parent->Changed();
        });
}

void TztUnionGroup::RightBracketMoveLeft(TztQueryBase *member)
{
    // The last members move out, last first, each to just after the group.
    MoveAcrossBracket(
        member, [this]() { return m_members.empty() ? nullptr : m_members.back(); },
        [this](TztQueryBase *moving) {
            TztUnionGroup *parent = ParentGroup();
            moving->SetParentGroup(parent);
            // The slot directly behind the group stays the target for each member, so moving them
            // last first keeps their order. From [(A B C)] with member B, C gives [(A B), C], then
            // B gives [(A), B, C].
            parent->PlaceMember(moving, parent->IndexOfMember(this) + 1);
            parent->Changed();
        });
}

// Moves the members out to the group's place in their order, then frees the empty group. The owner
// is fetched beforehand because this object must not be used after Free.
void TztUnionGroup::RemoveBrackets()
{
    if (!m_members.empty())
        LeftBracketMoveRight(m_members.back());
    TztSubQuery *owner = OwnerSubQuery();
    Free();
    if (owner)
        owner->RealignUnionBar();
}

TastNode *TztUnionGroup::CreateAST()
{
    // The group's own node lost its parts in LoadFromAST, so the clone starts without members and
    // the loop fills it from the model. Changes to the member list therefore need no matching
    // change in the node.
    auto *node = static_cast<TSQLSubQueryExpressions *>(CloneNode(Expression(), SQLContext()));
    for (TztQueryBase *member : m_members) {
        TastNode *part = member->GetASTCopy();
        // A group emptied by bracket moves stays in the model until its brackets go; it
        // writes nothing ("()" is no SQL).
        auto *group = dynamic_cast<TSQLSubQueryExpressions *>(part);
        if (group && group->GetCount() == 0 && !dynamic_cast<TSQLSubSelectStatement *>(part)) {
            DestroyNode(part);
            continue;
        }
        if (part)
            node->Add(static_cast<TSQLSubQueryExpression *>(part));
    }
    return node;
}

// The indexes are fixed meanings used elsewhere: 2 is returned as the operator control and 0 is
// the bracket tested when a group is added. A new control also has to be counted in ControlCount.
QObject *TztUnionGroup::CreateControl(int index)
{
    switch (index) {
    case 0:
        return NewControl(ckLeftBracket);
    case 1:
        return NewControl(ckRightBracket);
    case 2: {
        QObject *control = NewControl(ckUnionOperator);
        return control;
    }
    default:
        return nullptr;
    }
}

int TztUnionGroup::ControlCount() const
{
    return 3;
}

QObject *TztUnionGroup::GetUnionOperatorControl()
{
    return GetControl(2);
}

TztPopupMenu *TztUnionGroup::GetPopupMenu(QObject *control)
{
    TztPopupMenu *menu = BeginMenu();
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBRemoveBrackets"),
                      QStringLiteral("Remove Brackets"), this, true, false, false,
                      [this] { RemoveBrackets(); });
    return EndMenu(control);
}

TztPopupMenu *TztUnionGroup::GetLeftBracketPopupMenu(QObject *bracket)
{
    TztUnionGroup *parent = ParentGroup();
    const int index = parent ? parent->IndexOfMember(this) : -1;
    TztPopupMenu *menu = BeginMenu();
    // Passing the direct neighbour as the last member to move makes one click move the bracket by
    // one member. The condition index > 0 is what makes index - 1 valid in the action, which looks
    // the position up again when it runs.
    menu->AddMenuItem(nullptr, QStringLiteral("ztMoveLeft"), QStringLiteral("Move Left"), this,
                      parent && index > 0, false, false, [this] {
                          TztUnionGroup *p = ParentGroup();
                          LeftBracketMoveLeft(p->GetMember(p->IndexOfMember(this) - 1));
                          if (OwnerSubQuery())
                              OwnerSubQuery()->RealignUnionBar();
                      });
    menu->AddMenuItem(nullptr, QStringLiteral("ztMoveRight"), QStringLiteral("Move Right"), this,
                      !m_members.empty(), false, false, [this] {
                          LeftBracketMoveRight(m_members.front());
                          if (OwnerSubQuery())
                              OwnerSubQuery()->RealignUnionBar();
                      });
    menu->AddSeparator();
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBRemoveBrackets"),
                      QStringLiteral("Remove Brackets"), this, true, false, false,
                      [this] { RemoveBrackets(); });
    return EndMenu(bracket);
}

TztPopupMenu *TztUnionGroup::GetRightBracketPopupMenu(QObject *bracket)
{
    TztUnionGroup *parent = ParentGroup();
    const int index = parent ? parent->IndexOfMember(this) : -1;
    TztPopupMenu *menu = BeginMenu();
    menu->AddMenuItem(nullptr, QStringLiteral("ztMoveLeft"), QStringLiteral("Move Left"), this,
                      !m_members.empty(), false, false, [this] {
                          RightBracketMoveLeft(m_members.back());
                          if (OwnerSubQuery())
                              OwnerSubQuery()->RealignUnionBar();
                      });
    // Needs a member behind the group: with the group at index 1 of a parent with 2 members, 1 + 1
    // < 2 fails and there is nothing to take in.
    menu->AddMenuItem(nullptr, QStringLiteral("ztMoveRight"), QStringLiteral("Move Right"), this,
                      parent && index >= 0 && index + 1 < parent->MemberCount(), false, false,
                      [this] {
                          TztUnionGroup *p = ParentGroup();
                          RightBracketMoveRight(p->GetMember(p->IndexOfMember(this) + 1));
                          if (OwnerSubQuery())
                              OwnerSubQuery()->RealignUnionBar();
                      });
    menu->AddSeparator();
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBRemoveBrackets"),
                      QStringLiteral("Remove Brackets"), this, true, false, false,
                      [this] { RemoveBrackets(); });
    return EndMenu(bracket);
}

// ---- TztSubQuery -------------------------------------------------------------------------

TztSubQuery::TztSubQuery(TztQueryBuilderControlOwner *modelParent, TztQueryBuilder *queryBuilder)
    : TztUnionGroup(modelParent, queryBuilder)
{
    // Overrides the owner taken over by the base constructor. From here on members created under
    // this sub-query, nested groups included, find it as their owner.
    SetOwnerSubQuery(this);
    // Climbs the model to the nearest enclosing sub-query, passing over whatever lies between. The
    // two are then linked in both directions, and Destroy undoes both links.
    for (TztQueryBuilderControlOwner *p = modelParent; p; p = p->ModelParent())
        if (auto *sub = dynamic_cast<TztSubQuery *>(p)) {
            m_parentSubQuery = sub;
            break;
        }
    if (m_parentSubQuery)
        m_parentSubQuery->m_childSubQueries.push_back(this);
    if (queryBuilder)
        queryBuilder->AddSubQuery(this);
}

void TztSubQuery::Destroy()
{
    if (m_parentSubQuery) {
        auto &list = m_parentSubQuery->m_childSubQueries;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_parentSubQuery = nullptr;
    }
    // Children aren't freed here; they lose their pointer to this object so that their own Destroy
    // won't touch a list that is gone.
    for (TztSubQuery *child : m_childSubQueries)
        child->m_parentSubQuery = nullptr;
    m_childSubQueries.clear();
    if (QueryBuilder())
        QueryBuilder()->RemoveSubQuery(this);
    // The handler and the flat list go before the base class frees the members, so their end is no
    // longer reported to a sub-query that is half torn down.
    if (m_activeUnionSubQuery) {
        m_activeUnionSubQuery->FreeNotification().RemoveHandler(
            m_activeHandler, MakeMethod<TztSubQuery, &TztSubQuery::ActiveMemberFreed>(this));
        m_activeUnionSubQuery = nullptr;
    }
    m_unionSubQueries.clear();
    TztUnionGroup::Destroy();
}

// Follows the first member down through nested groups: for ((A B) C) it returns A. An empty group
// met on the way gives null, even when SELECT blocks follow later.
TztUnionSubQuery *TztSubQuery::FirstUnionSubQuery() const
{
    const TztUnionGroup *group = this;
    for (;;) {
        if (group->MemberCount() == 0)
            return nullptr;
        TztQueryBase *first = group->GetMember(0);
        if (auto *member = dynamic_cast<TztUnionSubQuery *>(first))
            return member;
        // The cast relies on a member being either a SELECT block or a group.
        group = static_cast<TztUnionGroup *>(first);
    }
}

TSQLSubSelectStatement *TztSubQuery::GetExpression() const
{
    return static_cast<TSQLSubSelectStatement *>(Node());
}

// Takes the statement over and moves the sort into the first SELECT block's select list, where it
// is edited. m_sortInFirstMember records whether CreateAST has to write it back inside that block
// or at the end of the whole statement.
void TztSubQuery::LoadFromStatement(TSQLSubSelectStatement *statement)
{
    TztUpdateLock lock(this);
    LoadFromAST(statement);
    TSQLSubSelectStatement *node = GetExpression();
    if (node->WithClause)
        LoadSubQueries(node->WithClause);
    m_sortInFirstMember = false;
    TztUnionSubQuery *q = FirstUnionSubQuery();
    if (!q)
        return;
    TSQLSubQuerySelectExpression *block = q->SelectNode();
    const bool blockHasSort = block->OrderBy && block->OrderBy->GetCount() > 0;
    const bool singleBlock = MemberCount() == 1 && GetMember(0) == q;
    if (node->OrderBy) {
        if (!blockHasSort) {
            q->SelectList()->LoadOrderBy(node->OrderBy, false);
            // The select list now holds this sort. Left on the node, it would be cloned by
            // CreateAST and could appear a second time beside the one built from the list.
            node->OrderBy = nullptr;
        } else {
            // Both levels have a sort. The block's own becomes the editable one, while the
            // statement's stays on the node and is written back through the clone.
            q->SelectList()->LoadOrderBy(block->OrderBy, true);
            m_sortInFirstMember = true;
        }
    } else if (blockHasSort) {
        q->SelectList()->LoadOrderBy(block->OrderBy, true);
        // In a union such as (SELECT a ORDER BY a) UNION SELECT b the sort belongs to the first
        // block and must return there. A lone block needs no flag, because CreateAST puts its sort
        // into the block anyway, and a member added later turns it into the sort of the whole
        // union.
        m_sortInFirstMember = !singleBlock;
    }
}

TastNode *TztSubQuery::CreateAST()
{
    auto *statement = static_cast<TSQLSubSelectStatement *>(TztUnionGroup::CreateAST());
    TztUnionSubQuery *q = FirstUnionSubQuery();
    if (!q)
        return statement;
    TSQLOrderByClause *orderBy = q->SelectList()->BuildOrderBy();
    // Counts the parts actually written, not the members of the model, so an emptied group next to
    // one SELECT block still makes a single block.
    auto *single = statement->GetCount() == 1
                       ? dynamic_cast<TSQLSubQuerySelectExpression *>(statement->GetItem(0))
                       : nullptr;
    if (single) {
        single->OrderBy = orderBy;
    } else if (m_sortInFirstMember) {
        // The sort was built for this copy and has no owner yet: it goes to the first block of the
        // copy or, if there is none, has to be destroyed here.
        if (TSQLSubQuerySelectExpression *first = FindFirstSelectBlock(statement))
            first->OrderBy = orderBy;
        else
            DestroyNode(orderBy);
    } else {
        statement->OrderBy = orderBy;
    }
    return statement;
}

void TztSubQuery::SetTabCaption(const QString &text)
{
    m_tabCaption = text;
    UpdateCaption();
}

// A caption that was set wins; otherwise the main query gets a fixed name and other sub-queries a
// shortened form of their SQL. The query builder, if there is one, has the last word on the text.
QString TztSubQuery::GetCaption()
{
    QString caption = m_tabCaption;
    if (caption.isEmpty()) {
        if (IsMainQuery())
            caption = QBText(QStringLiteral("ztQBMainQuery"), QStringLiteral("Main"));
        else
            caption = ShortenSQLCaption(GetSQLText(SQLContext()->SQLBuilderDefault()));
    }
    return QueryBuilder() ? QueryBuilder()->DoGetTabHeaderText(this, caption) : caption;
}

void TztSubQuery::UpdateCaption()
{
    if (!ControlsCreated())
        return;
    if (auto *tab = dynamic_cast<IztSubQueryControl *>(GetControl(0)))
        tab->ShowCaption(GetCaption());
}

// Moves the shown work area and the free notification from the old member to the new one. Null is
// allowed and leaves no member active.
void TztSubQuery::SetActiveUnionSubQuery(TztUnionSubQuery *member)
{
    if (member == m_activeUnionSubQuery)
        return;
    IztControlFactory *factory = UnionFactoryOf(QueryBuilder());
    // The new area is shown before the old one is hidden, so there is no moment with both hidden.
    if (member && member->ControlsCreated() && ControlsCreated() && factory && member->GetControl(0))
        factory->SetControlVisible(member->GetControl(0), true);
    if (TztUnionSubQuery *old = m_activeUnionSubQuery) {
        old->FreeNotification().RemoveHandler(
            m_activeHandler, MakeMethod<TztSubQuery, &TztSubQuery::ActiveMemberFreed>(this));
        if (old->ControlsCreated() && factory && old->GetControl(0))
            factory->SetControlVisible(old->GetControl(0), false);
    }
    m_activeUnionSubQuery = member;
    if (member) {
        m_activeHandler = member->FreeNotification().AddHandler(
            MakeMethod<TztSubQuery, &TztSubQuery::ActiveMemberFreed>(this));
        ShowActiveUnionSubQuery();
    }
}

// Drops the pointer without choosing a successor, so the active member can be null afterwards.
void TztSubQuery::ActiveMemberFreed(TztObject *sender)
{
    if (sender == m_activeUnionSubQuery)
        m_activeUnionSubQuery = nullptr;
}

void TztSubQuery::ShowActiveUnionSubQuery()
{
    TztUnionSubQuery *member = m_activeUnionSubQuery;
    if (!ControlsCreated() || !member || !member->ControlsCreated())
        return;
    if (auto *button = dynamic_cast<IztUnionButtonControl *>(member->GetControl(1)))
        button->SetDown(true);
    if (IztControlFactory *factory = UnionFactoryOf(QueryBuilder()))
        if (member->GetControl(0))
            factory->SetControlVisible(member->GetControl(0), true);
    if (QueryBuilder())
        QueryBuilder()->SelectInStructureTree(member);
}

// Brings the flat list into the tree's order by moving the entries that are out of place; it
// neither adds nor removes any. For the list [A, B, C] and the tree order C, A, B, C is found at 2
// and moved to 0, after which A and B already match.
void TztSubQuery::ResyncUnionSubQueries()
{
    if (m_unionSubQueries.empty())
        return;
    int k = 0;
    // Depth-first, left to right.
    std::vector<std::pair<const TztUnionGroup *, int>> walk{{this, 0}};
    while (!walk.empty()) {
        auto &[group, index] = walk.back();
        if (index >= group->MemberCount()) {
            walk.pop_back();
            continue;
        }
        // The index has to advance here, before a nested group is pushed: pushing may reallocate
        // the vector and leave the references group and index dangling.
        TztQueryBase *member = group->GetMember(index++);
        if (auto *leaf = dynamic_cast<TztUnionSubQuery *>(member)) {
            // Already in place (the usual case): no search, so a resync after each of many
            // members stays linear.
            if (k < int(m_unionSubQueries.size()) && m_unionSubQueries[size_t(k)] == leaf) {
                ++k;
                continue;
            }
            auto it = std::find(m_unionSubQueries.begin(), m_unionSubQueries.end(), leaf);
            if (it != m_unionSubQueries.end() && it - m_unionSubQueries.begin() != k) {
                m_unionSubQueries.erase(it);
                // k also counts SELECT blocks that aren't in the list, so it can exceed the list's
                // size and is limited to the end.
                m_unionSubQueries.insert(
                    m_unionSubQueries.begin() + std::min(k, int(m_unionSubQueries.size())), leaf);
            }
            ++k;
        } else {
            walk.emplace_back(static_cast<TztUnionGroup *>(member), 0);
        }
    }
}

// Does nothing as long as the tab sheet or its bar is missing, since the casts then give null.
// Callers can use it without testing for controls.
void TztSubQuery::RealignUnionBar()
{
    QObject *tab = GetControl(0);
    if (auto *sheet = dynamic_cast<IztSubQueryControl *>(tab))
        if (auto *bar = dynamic_cast<IztUnionBarControl *>(sheet->GetUnionNavBar()))
            bar->RealignControls();
}

// Appends regardless of the member's place in the tree; ResyncUnionSubQueries brings it into
// order.
void TztSubQuery::AddUnionSubQueryToList(TztUnionSubQuery *member)
{
    m_unionSubQueries.push_back(member);
}

void TztSubQuery::RemoveUnionSubQueryFromList(TztUnionSubQuery *member)
{
    m_unionSubQueries.erase(std::remove(m_unionSubQueries.begin(), m_unionSubQueries.end(), member),
                            m_unionSubQueries.end());
}

// Once the query builder has its controls, a sub-query made later gets its own too, whatever the
// base class would decide.
bool TztSubQuery::ShouldCreateControls()
{
    if (QueryBuilder() && QueryBuilder()->ControlsCreated())
        return true;
    return TztUnionGroup::ShouldCreateControls();
}

void TztSubQuery::CollectFixupScope(TztWithItems &withItems, TztSourceList &sources,
                                    bool includeOwnSources)
{
    // A derived table's query ends the search here: neither its own WITH items nor the base
    // class's scope is added.
    if (dynamic_cast<TztDataSourceQuery *>(ModelParent()))
        return;
    TSQLSubSelectStatement *node = GetExpression();
    if (node && node->WithClause) {
        TztWithItems own;
        for (int i = 0; i < node->WithClause->GetCount(); ++i)
            own.push_back(node->WithClause->GetItem(i));
        // The own items go in front of those collected so far and keep their order: with [c]
        // collected and a and b declared here, the result is [a, b, c].
        withItems.insert(withItems.begin(), own.begin(), own.end());
    }
    TztUnionGroup::CollectFixupScope(withItems, sources, includeOwnSources);
}

QObject *TztSubQuery::CreateControl(int index)
{
    return index == 0 ? NewControl(ckQueryTabSheet) : nullptr;
}

bool TztSubQuery::IsControlVisible(int)
{
    return false;
}

int TztSubQuery::ControlCount() const
{
    return 1;
}

void TztSubQuery::NotifyParentChanged()
{
    TztUnionGroup::NotifyParentChanged();
    // Without a set caption, a sub-query's tab shows its SQL text, so a change to the query can
    // change the caption.
    UpdateCaption();
}

// ---- TztQuery ---------------------------------------------------------------------------

TztQuery::TztQuery(TztQueryBuilder *queryBuilder) : TztSubQuery(nullptr, queryBuilder) {}

// The main query has no model parent, so a change that has climbed this far is passed to the query
// builder. During destruction it isn't reported.
void TztQuery::NotifyParentChanged()
{
    TztSubQuery::NotifyParentChanged();
    if (!IsDestroying() && QueryBuilder())
        QueryBuilder()->QueryChanged();
}

} // namespace Qb
