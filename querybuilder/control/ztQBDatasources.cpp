/*
 * Models the FROM clause of one union member as a tree: groups hold nested joins, and the leaves
 * are tables, views, functions and derived tables. Loading takes over each parsed node, sets its
 * ON condition aside and makes one object per item; the conditions then live as links held by the
 * groups. Writing goes the other way: the kept nodes are cloned and each ON clause is built anew
 * from the links its item owns. A structural change marks the groups up to the root, and the
 * marked ones rebuild at their next update. The leaves also mirror the select list as checked
 * fields and drive a window if one exists, so everything works without controls too.
 */
#include "querybuilder/control/ztQBDatasources.h"

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztConditions.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QRect>

#include <algorithm>

namespace Qb {

namespace {

// Instantiated once per class, this gives plain functions of one signature that the class records
// below can store, so a data source can be made from its record without naming the type.
template <class T>
TztDatasource *CreateDatasource(TztQueryBuilderControlOwner *owner, TztQueryBuilder *qb,
                                TztDatasourceGroup *group)
{
    return new T(owner, qb, group);
}

/// The display name a field sorts by: the alternate name, else the unquoted name.
QString DisplayName(const TztMetadataField *field)
{
    return !field->AltName.isEmpty() ? field->AltName
                                     : (field->Name() ? field->Name()->GetUnquotedSQL() : QString());
}

} // namespace

// The address of a record is the identity of its class: CollectDatasourcesOfClass compares
// pointers, so every class needs exactly one record and a derived class does not count as its
// base.
const TztDatasourceClassInfo TztDatasource::Class{"TztDatasource",
                                                  CreateDatasource<TztDatasource>};
const TztDatasourceClassInfo TztDataSourceObject::Class{"TztDataSourceObject",
                                                        CreateDatasource<TztDataSourceObject>};
const TztDatasourceClassInfo TztDataSourceQuery::Class{"TztDataSourceQuery",
                                                       CreateDatasource<TztDataSourceQuery>};

// Makes a column expression that points at the data source's FROM node. The name is first set as
// given so that the provider can search for it; on a hit it is replaced by the field's own
// spelling and the field is attached. Without a provider, a field list or a match, the given name
// stays and only the source is bound.
TSQLExpressionColumn *NewBoundColumn(TztDatasource *datasource, const TSQLQualifiedName *fieldName)
{
    TztBaseSQLContext *c = datasource->SQLContext();
    auto *expression = new TSQLExpressionColumn(c);
    auto *column = new TSQLObjectColumn(c);
    column->AppendParts(fieldName);
    column->Source = datasource->FromSource();
    expression->Column = column;
    TztBaseSyntaxProvider *p = c->SyntaxProvider();
    TztMetadataFieldsList *fields = datasource->GetFields();
    const int index = p && fields ? p->FindFieldIndex(column, fields, c) : -1;
    if (index >= 0) {
        TztMetadataField *field = fields->GetField(index);
        // The searched name has to go before the field's own name is appended, otherwise the
        // column would carry both, one after the other.
        column->TastNodeWithList::Clear();
        column->AppendParts(field->Name());
        column->SetMetadataField(field);
    }
    return expression;
}

// ---- TztDatasourceBase -----------------------------------------------------------------

TztDatasourceBase::TztDatasourceBase(TztUnionSubQuery *unionSubQuery, TztQueryBuilder *queryBuilder)
    : TztQueryBuilderControlOwner(unionSubQuery, queryBuilder, unionSubQuery),
      m_unionSubQuery(unionSubQuery)
{
    // The handler id is kept because Destroy needs it, together with the same method, to
    // unsubscribe; otherwise the context would go on calling a freed object.
    if (SQLContext())
        m_providerHandler = SQLContext()->ProviderChangedEvent().AddHandler(
            MakeMethod<TztDatasourceBase, &TztDatasourceBase::ProviderChanged>(this));
}

TztDatasourceBase::TztDatasourceBase(TztQueryBuilderControlOwner *owner,
                                     TztQueryBuilder *queryBuilder, TztDatasourceGroup *group)
    : TztQueryBuilderControlOwner(owner, queryBuilder, nullptr)
{
    // Joining the group here means a new data source is already the last entry of the group's
    // items when its constructor returns, so code that creates one must not add it again.
    SetGroup(group);
    if (group)
        m_unionSubQuery = group->UnionSubQuery();
    if (SQLContext())
        m_providerHandler = SQLContext()->ProviderChangedEvent().AddHandler(
            MakeMethod<TztDatasourceBase, &TztDatasourceBase::ProviderChanged>(this));
}

// Takes the object out of everything that can still reach it before its nodes are freed: first the
// provider event, then the group's item list, then the pending condition and the FROM node.
void TztDatasourceBase::Destroy()
{
    if (SQLContext())
        SQLContext()->ProviderChangedEvent().RemoveHandler(
            m_providerHandler,
            MakeMethod<TztDatasourceBase, &TztDatasourceBase::ProviderChanged>(this));
    SetGroup(nullptr);
    // The nodes go before the children: a derived table's proxy frees its sub-query (one of
    // the children) itself.
    ReleaseJoinCondition();
    TSQLFromSource *node = m_fromSource;
    // The member is cleared before the node is destroyed, so code that runs during the destruction
    // finds null and not a half-freed node.
    m_fromSource = nullptr;
    DestroyNode(node);
    TztQueryBuilderControlOwner::Destroy();
}

void TztDatasourceBase::ReleaseJoinCondition()
{
    TastNode *node = m_pendingJoinCondition;
    m_pendingJoinCondition = nullptr;
    DestroyNode(node);
}

// One subscription serves all classes: the event arrives here and goes on to the virtual method,
// where a group converts its join links and a leaf reads its fields again.
void TztDatasourceBase::ProviderChanged(TztObject *)
{
    SyntaxProviderChanged();
}

void TztDatasourceBase::SyntaxProviderChanged() {}

// The one place that keeps the item's group pointer and the group's item list in step. The item
// leaves the old list before it enters the new one, so it is never in two groups. It is appended
// at the end; InsertItem moves it when the position matters. Null only takes it out, and the same
// group again changes nothing, not even the order.
void TztDatasourceBase::SetGroup(TztDatasourceGroup *group)
{
    if (group == m_group)
        return;
    if (m_group)
        m_group->TakeItem(this);
    m_group = group;
    if (group)
        group->ItemsRef().push_back(this);
    // Updates travel along this second link, so it has to follow the group at every move.
    SetUpdateParent(group);
}

// The data source becomes the owner of the node and the node points back to it. A node it held
// before is destroyed, so a caller must not keep using that one.
void TztDatasourceBase::SetFromSourceNode(TSQLFromSource *node)
{
    TakeFromSource(node);
    if (node)
        node->Datasource = this;
}

void TztDatasourceBase::CollectOwnedNodes(std::vector<TastNodeBase *> &nodes)
{
    if (m_fromSource)
        nodes.push_back(m_fromSource);
    if (m_pendingJoinCondition)
        nodes.push_back(m_pendingJoinCondition);
}

// Passing the node already held has to be a no-op, because the last step would otherwise destroy
// the node that was just stored.
void TztDatasourceBase::TakeFromSource(TSQLFromSource *node)
{
    if (node == m_fromSource)
        return;
    TSQLFromSource *old = m_fromSource;
    m_fromSource = node;
    DestroyNode(old);
}

TSQLJoinKind *TztDatasourceBase::GetJoinKind() const
{
    return m_fromSource ? m_fromSource->JoinKind.Get() : nullptr;
}

TastNodeClass TztDatasourceBase::GetJoinKindClass() const
{
    TSQLJoinKind *kind = GetJoinKind();
    return kind ? kind->ClassType() : nullptr;
}

// Changes the kind of join but carries over what the old kind node holds. A null class, or one
// that cannot create nodes, leaves the item with no join kind at all.
void TztDatasourceBase::SetJoinKindClass(TastNodeClass joinKindClass)
{
    if (joinKindClass == GetJoinKindClass())
        return;
    TSQLJoinKind *node = nullptr;
    if (joinKindClass && joinKindClass->Create) {
        node = static_cast<TSQLJoinKind *>(joinKindClass->Create(SQLContext()));
        // The qualified call copies just what the base class knows about, as the old and the new
        // node are usually of different classes.
        if (TSQLJoinKind *old = GetJoinKind())
            node->TastNode::Assign(old);
    }
    SetJoinKind(node);
}

void TztDatasourceBase::SetJoinKind(TSQLJoinKind *node)
{
    {
        // The lock lives in a block of its own so that it is released before the links are
        // repainted below; by then SetJoinKindNode has already set their flags.
        TztUpdateLock lock(this);
        SetJoinKindNode(node);
        Changed();
    }
    if (m_group)
        m_group->RefreshLinkControls(this);
}


// Takes ownership of the node in every case: with no FROM node to hold it, it is destroyed at
// once. Afterwards the outer sides of the join are copied to the links this item owns, so that the
// links and the join kind tell the same story.
void TztDatasourceBase::SetJoinKindNode(TSQLJoinKind *node)
{
    if (!m_fromSource) {
        DestroyNode(node);
        return;
    }
    // The node already in place is not assigned again, yet the method goes on, so passing the
    // current kind recomputes the flags of the links.
    if (m_fromSource->JoinKind.Get() != node)
        m_fromSource->JoinKind = node;
    if (!m_group)
        return;
    const bool left = node && node->IsLeftOuter();
    const bool right = node && node->IsRightOuter();
    TztBaseSyntaxProvider *p = SQLContext()->SyntaxProvider();
    // Links with placement 0 make up the ON clause and always follow the join kind. Those with
    // placement 1 follow it only in dialects that can mark an outer join inside WHERE, with a plus
    // sign or a star-equal operator.
    const bool whereOuter = p && (p->SupportsPlusOuterJoins() || p->SupportsStarEqualJoins());
    for (TztLink *link : m_group->Links()) {
        if (link->JoinOwner() != this)
            continue;
        if (link->Placement != 0 && !(link->Placement == 1 && whereOuter))
            continue;
        // The join owner is the right-hand side of its join. In "A LEFT JOIN B ON A.id = B.id" B
        // owns the link and is its second end, so FirstAllRows becomes true. Written as "B.id =
        // A.id" the second end is A, outside the owner, so the flags are swapped and SecondAllRows
        // becomes true. A link that is no field link keeps the order of the join.
        if (!link->IsFieldLink || (link->SecondDatasource() && Contains(link->SecondDatasource(), true))) {
            link->FirstAllRows = left;
            link->SecondAllRows = right;
        } else {
            link->FirstAllRows = right;
            link->SecondAllRows = left;
        }
    }
}

// Besides the links that end at this item, the ones whose join it owns are repainted too: for a
// group these may run between data sources deeper inside, with neither end being the group itself.
void TztDatasourceGroup::RefreshLinkControls(TztDatasourceBase *end)
{
    for (TztLink *link : m_links)
        if (link->FirstDatasource() == end || link->SecondDatasource() == end
            || link->JoinOwner() == end)
            link->RepaintControl();
}

// Narrower than RefreshLinkControls: join ownership does not count here, only the two ends.
void TztDatasourceBase::InvalidateLinksOf()
{
    if (!m_group)
        return;
    for (TztLink *link : m_group->Links())
        if (link->FirstDatasource() == this || link->SecondDatasource() == this)
            link->RepaintControl();
}

// A link is held by a group, which need not be the group of the moved data source, so every group
// of the member is searched from the root down.
void TztDatasourceBase::DatasourceMoved(TztDatasource *datasource)
{
    if (!m_unionSubQuery)
        return;
    std::vector<TztDatasourceBase *> groups;
    // A null class collects all objects, groups included, which is the way to reach the groups;
    // the cast below drops the leaves.
    m_unionSubQuery->RootGroup()->CollectDatasourcesOfClass(nullptr, groups);
    for (TztDatasourceBase *item : groups)
        if (auto *group = dynamic_cast<TztDatasourceGroup *>(item))
            for (TztLink *link : group->Links())
                if (link->FirstDatasource() == datasource || link->SecondDatasource() == datasource)
                    link->UpdateControlPosition();
}

void TztDatasourceBase::SaveLayout(QDomDocument &, QDomElement &, TSQLBuilder *) {}

void TztDatasourceBase::LoadLayout(const QDomElement &, TSQLBuilder *) {}

QString TztDatasourceBase::GetNameText()
{
    return GetSQLText(SQLContext()->SQLBuilderDefault());
}

// Takes over the parsed node and answers whether it has a join kind. Groups combine these answers,
// so the caller at the top learns whether there is any join in the tree.
bool TztDatasourceBase::LoadFromAST(TSQLFromSource *fromNode)
{
    TakeFromSource(fromNode);
    fromNode->Datasource = this;
    ReleaseJoinCondition();
    // The condition leaves the node for good: it waits here until links are made from it, and
    // CreateAST later writes the condition built from those links. Left in the node, it would be a
    // second, stale copy.
    m_pendingJoinCondition = fromNode->JoinCondition.Take();
    Changed();
    return fromNode->JoinKind.Get() != nullptr;
}

void TztDatasourceBase::UpdateFieldChecks() {}

void TztDatasourceBase::CollectDatasources(std::vector<TztDatasource *> &) {}

void TztDatasourceBase::CollectDatasourcesOfClass(const TztDatasourceClassInfo *cls,
                                                  std::vector<TztDatasourceBase *> &list)
{
    if (!cls || ClassInfo() == cls)
        list.push_back(this);
}

bool TztDatasourceBase::Contains(const TztDatasourceBase *item, bool) const
{
    return item == this;
}

// Returns a new tree owned by the caller, or null when no ON link belongs to this item. The link
// expressions are cloned, so the links stay as they are.
TastNode *TztDatasourceBase::BuildJoinCondition()
{
    if (!m_group)
        return nullptr;
    // The rest of the condition read comes last, as the condition is split when it is read:
    // written text then reads back to the same text, also after a WHERE join joined it.
    std::vector<TastNode *> parts;
    std::vector<TastNode *> rest;
    for (TztLink *link : m_group->Links())
        if (link->Placement == 0 && link->JoinOwner() == this && link->Expression())
            (link->ConditionRest ? rest : parts).push_back(link->ExpressionClone());
    parts.insert(parts.end(), rest.begin(), rest.end());
    if (parts.empty())
        return nullptr;
    // A single condition is returned as it stands, without an AND around it.
    if (parts.size() == 1)
        return parts.front();
    // The parts are joined as they stand, groups of AND merged and brackets without meaning
    // dropped; a negation is not pushed into its group, since the parts it would give split
    // into other links when the text is read again.
    auto *conjunction = new TSQLExpressionAnd(SQLContext());
    for (TastNode *part : parts)
        conjunction->AddItem(part);
    // The index stays where it is after a group has been spliced in, so nested groups are
    // flattened as well. With [a, (b AND c), d] and i = 1 the group is taken out, b goes to 1 and
    // c to 2, giving [a, b, c, d], and the loop looks at b next.
    for (int i = 0; i < conjunction->GetCount();) {
        TastNode *part = conjunction->GetItem(i);
        // The test looks through brackets, so "part" may be the bracket around "group". It is
        // "part" that has to be extracted and destroyed, since it owns the emptied group.
        auto *group = dynamic_cast<TSQLExpressionAnd *>(SkipExpressionBrackets(AsExpression(part)));
        if (!group) {
            ++i;
            continue;
        }
        // The group's items take its place and are looked at in turn.
        conjunction->ExtractItem(i);
        // The group gives up its first item each time while the insert position moves on by k,
        // which keeps the written order.
        for (int k = 0; group->GetCount() > 0; ++k)
            conjunction->InsertItem(i + k, group->ExtractItem(0));
        DestroyNode(part);
    }
    UnwrapAndItems(conjunction);
    return conjunction;
}

// Answers a fresh copy for every call, so the kept node is never given away. The ON clause is
// filled in on the copy only, from the links as they are now.
TastNode *TztDatasourceBase::CreateAST()
{
    if (!m_fromSource)
        return nullptr;
    TSQLFromSourceFieldsSkipScope noFields;   // the cached node is written, not bound
    auto *node = static_cast<TSQLFromSource *>(CloneNode(m_fromSource, SQLContext()));
    node->JoinCondition = BuildJoinCondition();
    return node;
}

// ---- TztDatasourceGroup ---------------------------------------------------------------------

TztQueryBuilderControlOwner *TztDatasourceGroup::ChildOwner()
{
    // Objects at every depth belong to the root group, not to the nested group that lists them. A
    // nested group can therefore vanish in a rebuild while its data sources and links live on and
    // move to another level.
    return IsRoot() ? this : static_cast<TztQueryBuilderControlOwner *>(RootGroup());
}

TztDatasourceGroup *TztDatasourceGroup::RootGroup()
{
    TztDatasourceGroup *group = this;
    while (group->Group())
        group = group->Group();
    return group;
}

// Both loops walk copies of the lists, because letting go of the group removes the entry from the
// very list being walked.
void TztDatasourceGroup::Destroy()
{
    // Whatever still refers to this level lets go of it; the root group frees the objects.
    for (TztDatasourceBase *item : std::vector<TztDatasourceBase *>(m_items))
        item->SetGroup(nullptr);
    for (TztLink *link : std::vector<TztLink *>(m_links))
        link->DetachFromGroup();
    TztDatasourceBase::Destroy();
}

int TztDatasourceGroup::IndexOfItem(const TztDatasourceBase *item) const
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

// Handles a new item and a move within the group alike. SetGroup leaves the item somewhere in the
// list, that entry is removed, and the item goes in at the wanted place. Moving A to index 2 in
// [A, B, C] gives [B, C] first and then [B, C, A].
void TztDatasourceGroup::InsertItem(int index, TztDatasourceBase *item)
{
    item->SetGroup(this);
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it != m_items.end())
        m_items.erase(it);
    // Clamped after the removal, since the list may be one shorter than the caller saw; an index
    // that is too large means the end and a negative one the front.
    index = std::clamp(index, 0, int(m_items.size()));
    m_items.insert(m_items.begin() + index, item);
}

// Only the list side of the membership: the item's own group pointer is left alone, so SetGroup is
// the way to take an item out.
void TztDatasourceGroup::TakeItem(TztDatasourceBase *item)
{
    m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
}

// Asks for the tree of FROM nodes to be rebuilt after a structural change. Nothing is rebuilt
// here: the levels are only marked, and DoUpdate does the work once the outermost lock is
// released, however many changes came before.
void TztDatasourceGroup::InvalidateFromTree()
{
    if (IsDestroying())
        return;
    if (m_rebuilding) {
        // Links moved by this group's own rebuild: it is being rebuilt already.
        Changed();
        return;
    }
    // Every level up to the root is marked in one walk, under one lock of the root: a walk to
    // the root per level would cost the square of the nesting.
    TztUpdateLock lock(RootGroup());
    for (TztDatasourceGroup *group = this; group;
         group = group->IsRoot() ? nullptr : group->Group()) {
        if (group != this && group->IsDestroying())
            return;
        // An outer group in the middle of its rebuild is told of the change but not marked again,
        // and the walk ends there.
        if (group != this && group->m_rebuilding) {
            group->Changed();
            return;
        }
        group->NeedsRebuild = true;
        group->Changed();
    }
}

// Tells whether a data source lies, at any depth, in an entry strictly before the given item. In
// [A, (B, C), D] C is before D, but not before the entry (B, C), because the item is tested before
// its content. If the item is not in the list, all entries are searched.
bool TztDatasourceGroup::ContainsBefore(const TztDatasourceBase *datasource,
                                        const TztDatasourceBase *item) const
{
    for (TztDatasourceBase *candidate : m_items) {
        if (candidate == item)
            return false;
        if (candidate->Contains(datasource, true))
            return true;
    }
    return false;
}

bool TztDatasourceGroup::LoadFromAST(TSQLFromSource *fromNode)
{
    bool joins = TztDatasourceBase::LoadFromAST(fromNode);
    auto *groupNode = dynamic_cast<TSQLFromGroup *>(fromNode);
    if (!groupNode)
        return joins;
    // The children are held by owning pointers while they wait, so those not yet handed to an
    // object are freed if loading one of them throws.
    std::vector<TastPtr<TSQLFromSource>> items;
    for (int i = 0; i < groupNode->GetCount(); ++i)
        items.emplace_back(groupNode->GetItem(i));
    // Taken out from the last to the first so that the remaining indexes stay valid. The group
    // node must end up empty: CreateAST clones it and adds the copies its items give.
    for (int i = groupNode->GetCount() - 1; i >= 0; --i)
        groupNode->ExtractItem(i);
    for (auto &item : items) {
        TSQLFromSource *node = item.release();
        TztDatasourceBase *object = nullptr;
        // The constructor puts each object into this group's list, so the loop only has to create
        // them in order. A source that is no group, database object or query, such as a function,
        // becomes a plain TztDatasource.
        if (dynamic_cast<TSQLFromGroup *>(node))
            object = new TztDatasourceGroup(ChildOwner(), QueryBuilder(), this);
        else if (dynamic_cast<TSQLFromObject *>(node))
            object = new TztDataSourceObject(ChildOwner(), QueryBuilder(), this);
        else if (dynamic_cast<TSQLFromQuery *>(node))
            object = new TztDataSourceQuery(ChildOwner(), QueryBuilder(), this);
        else
            object = new TztDatasource(ChildOwner(), QueryBuilder(), this);
        node->Datasource = object;
        if (object->LoadFromAST(node))
            joins = true;
        // When the group is already on screen, a new item needs its window now; otherwise it gets
        // one when controls are made for the whole tree.
        if (ControlsCreated() && object->ShouldCreateControls())
            object->CreateControls();
    }
    return joins;
}

void TztDatasourceGroup::CreateLinksFromJoinCondition()
{
    // The group's own ON clause (a nested join) first, then each item's.
    TztDatasourceBase::CreateLinksFromJoinCondition();
    // Walks a copy, so the item list may change while links are made.
    for (TztDatasourceBase *item : std::vector<TztDatasourceBase *>(m_items))
        item->CreateLinksFromJoinCondition();
}

// An empty group yields null, so no FROM keyword or pair of brackets without content is written.
// Items that give no node are skipped.
TastNode *TztDatasourceGroup::CreateAST()
{
    if (m_items.empty())
        return nullptr;
    TSQLFromGroup *node = nullptr;
    if (FromSource()) {
        node = static_cast<TSQLFromGroup *>(TztDatasourceBase::CreateAST());
    } else {
        // A group made in the model, not read from text, has no node to clone: the root then
        // starts a FROM clause and a nested one a bracketed group.
        node = IsRoot() ? new TSQLFromClause(SQLContext()) : new TSQLFromGroup(SQLContext());
    }
    for (TztDatasourceBase *item : m_items)
        if (TastNode *copy = item->GetASTCopy())
            node->AddItem(static_cast<TSQLFromSource *>(copy));
    return node;
}

void TztDatasourceGroup::DoUpdate()
{
    // The flag is lowered before the rebuild, so a mark set while it runs is kept for the next
    // update. The base update comes after it and so works on the rebuilt tree.
    if (NeedsRebuild) {
        NeedsRebuild = false;
        RebuildFromTree();
    }
    TztDatasourceBase::DoUpdate();
}

namespace {

/// The key a one-part field name is found by: its text as the dialect compares names.
QString FieldKey(TztBaseSQLContext *c, const TSQLQualifiedName *name)
{
    // An empty key means that the name cannot be looked up by text, as with "a.b" or a part that
    // is no identifier; such rows are compared one by one.
    if (!name || name->PartCount() != 1)
        return QString();
    auto *identifier = dynamic_cast<TastTokenIdentifier *>(name->LastPart());
    return identifier ? c->NormalizedIdentifierText(identifier) : QString();
}

} // namespace

void TztDatasourceGroup::UpdateFieldChecks()
{
    if (!UnionSubQuery())
        return;
    // One pass over the rows for every data source of the member; fields are found by their
    // compared text (names of more than one part by the full comparison).
    struct SourceRows
    {
        // The first row with a source but no field name, which is how "t.*" appears in the select
        // list; further ones are ignored.
        TztSelectItem *Star = nullptr;
        QHash<QString, std::vector<TztSelectItem *>> ByName;
        std::vector<TztSelectItem *> Others;
    };
    TztBaseSQLContext *c = SQLContext();
    QHash<const TSQLFromSource *, SourceRows> rows;
    TztSelectList *list = UnionSubQuery()->SelectList();
    if (list)
        for (int i = 0; i < list->ItemCount(); ++i) {
            TztSelectItem *item = list->GetItem(i);
            if (!item->FieldSource())
                continue;
            SourceRows &own = rows[item->FieldSource()];
            if (!item->FieldName()) {
                if (!own.Star)
                    own.Star = item;
                continue;
            }
            const QString key = FieldKey(c, item->FieldName());
            if (key.isEmpty())
                own.Others.push_back(item);
            else
                own.ByName[key].push_back(item);
        }
    std::vector<TztDatasource *> sources;
    CollectDatasources(sources);
    TztBaseSyntaxProvider *p = c->SyntaxProvider();
    // The first of \a items that is \a field by name.
    const auto firstOf = [c](const std::vector<TztSelectItem *> &items,
                             const TztMetadataField *field) -> TztSelectItem * {
        for (TztSelectItem *row : items)
            if (c->CompareQualifiedNames(row->FieldName(), field->Name()) == 0)
                return row;
        return nullptr;
    };
    for (TztDatasource *ds : sources) {
        if (!ds->FromSource())
            continue;
        // A source that no row refers to still gets its empty list, which is what clears the check
        // marks after the last row has gone.
        const auto found = rows.constFind(ds->FromSource());
        std::vector<TztMetadataField *> checked;
        if (found != rows.constEnd()) {
            const SourceRows &own = *found;
            // For "SELECT a.*, a.id FROM a" the result is a null entry for the star, followed by
            // the field id. The star counts only when the dialect knows the form with an alias and
            // the row is part of the output.
            if (p && p->SupportsAliasStar() && own.Star && own.Star->Output())
                checked.push_back(nullptr);
            if (TztMetadataFieldsList *fields = ds->GetFields())
                for (int f = 0; f < fields->GetCount(); ++f) {
                    TztMetadataField *field = fields->GetField(f);
                    // The key gathers the rows a field may be; a name read in quotes is
                    // only the field spelled so (the comparison tells).
                    TztSelectItem *item = nullptr;
                    const auto named = own.ByName.constFind(FieldKey(c, field->Name()));
                    if (named != own.ByName.constEnd())
                        item = firstOf(*named, field);
                    // Names of several parts are tried only when the quick lookup has found
                    // nothing.
                    if (!item)
                        item = firstOf(own.Others, field);
                    // The first matching row decides: a field used just for a condition or for
                    // sorting has a row without output and stays unchecked.
                    if (item && item->Output())
                        checked.push_back(field);
                }
        }
        ds->SetCheckedFields(std::move(checked));
    }
}

void TztDatasourceGroup::CollectDatasources(std::vector<TztDatasource *> &list)
{
    for (TztDatasourceBase *item : m_items)
        item->CollectDatasources(list);
}

// With a null class a group comes before its own content, so the list is in the order the tree is
// written.
void TztDatasourceGroup::CollectDatasourcesOfClass(const TztDatasourceClassInfo *cls,
                                                   std::vector<TztDatasourceBase *> &list)
{
    if (!cls)
        list.push_back(this);
    for (TztDatasourceBase *item : m_items)
        item->CollectDatasourcesOfClass(cls, list);
}

// An object contains itself, and null is contained nowhere. Without recursion only direct items
// count.
bool TztDatasourceGroup::Contains(const TztDatasourceBase *item, bool recursive) const
{
    if (item == this)
        return true;
    if (!item)
        return false;
    if (!recursive)
        return item->Group() == this;
    // Up from the item (its group is always the group that holds it): the steps are the
    // item's depth below this group, not the size of the group's tree, which for each link of
    // a deep bracketed join would be most of the statement.
    const TztDatasourceGroup *outer = Group();
    for (const TztDatasourceGroup *group = item->Group(); group; group = group->Group()) {
        TastNodeBase::CountStep();
        if (group == this)
            return true;
        if (group == outer)
            return false;   // the item is beside this group, not inside it
    }
    return false;
}

// Follows the first item of each level down to a leaf. The result is null when that path ends in
// an empty group, even if later items hold data sources.
TztDatasource *TztDatasourceGroup::FirstLeaf()
{
    for (TztDatasourceBase *item = m_items.empty() ? nullptr : m_items.front(); item;) {
        if (auto *ds = dynamic_cast<TztDatasource *>(item))
            return ds;
        auto *group = static_cast<TztDatasourceGroup *>(item);
        item = group->m_items.empty() ? nullptr : group->m_items.front();
    }
    return nullptr;
}

void TztDatasourceGroup::SaveLayout(QDomDocument &document, QDomElement &parent,
                                    TSQLBuilder *builder)
{
    for (TztDatasourceBase *item : m_items)
        item->SaveLayout(document, parent, builder);
}

void TztDatasourceGroup::LoadLayout(const QDomElement &parent, TSQLBuilder *builder)
{
    for (TztDatasourceBase *item : m_items)
        item->LoadLayout(parent, builder);
}

// A dialect without JOIN syntax cannot write ON clauses, so this level's join links move to WHERE.
// Each group gets the event itself, hence no walk into nested groups.
void TztDatasourceGroup::SyntaxProviderChanged()
{
    TztBaseSyntaxProvider *p = SQLContext()->SyntaxProvider();
    if (!p || m_links.empty() || p->SupportsAnsiJoins())
        return;
    ConvertJoinLinksToWhere();
}

// ---- TztDatasource ------------------------------------------------------------------------

TztDatasource::TztDatasource(TztQueryBuilderControlOwner *owner, TztQueryBuilder *queryBuilder,
                             TztDatasourceGroup *group)
    : TztDatasourceBase(owner, queryBuilder, group)
{
}

// The host is asked only when the data source is deleted by itself, not when its parent is going
// away. A yes is remembered, so the steps of one deletion do not ask twice; a refusal is not, so
// the next attempt asks again.
bool TztDatasource::CanDelete()
{
    if (DeleteConfirmed)
        return true;
    TztQueryBuilder *qb = QueryBuilder();
    if (ModelParent() && !ModelParent()->IsDestroying() && qb && qb->OnBeforeDeleteDatasource) {
        bool allow = true;
        qb->OnBeforeDeleteDatasource(qb, UnionSubQuery(), this, allow);
        if (!allow)
            return false;
    }
    DeleteConfirmed = true;
    return true;
}

void TztDatasource::Destroy()
{
    TztUnionSubQuery *member = UnionSubQuery();
    // This branch is for removing one source from a member that lives on. When the member or group
    // is itself being destroyed, or has already let go of the source, there is nothing left to
    // keep in step.
    if (member && !member->IsDestroying() && Group() && !Group()->IsDestroying()) {
        TztUpdateLock lock(member);
        // Needs the group pointer, so it runs before SetGroup(nullptr). The references in the
        // member and the query builder are likewise cleared while the FROM node still exists to be
        // compared with.
        Group()->InvalidateFromTree();
        member->RemoveDatasourceRefs(this);
        if (QueryBuilder() && FromSource())
            QueryBuilder()->SourceRemoved(FromSource());
        SetGroup(nullptr);
    }
    // The field list is reached through the FROM node, which the base class frees next, so the
    // subscription and the field pointers have to go first.
    UnsubscribeFields();
    m_checkedFields.clear();
    TztDatasourceBase::Destroy();
}

// While a window exists its own bounds count, as the user may have moved it; the stored rectangle
// serves only without one.
QRect TztDatasource::Bounds() const
{
    if (auto *window = dynamic_cast<IztDatasourceControl *>(GetControl(0)))
        return window->GetBounds();
    return m_bounds;
}

// Without a window the value is just remembered, and CreateControls applies it later. With one,
// the stored rectangle becomes what the window accepted, which may differ from the request.
void TztDatasource::SetBounds(const QRect &bounds)
{
    m_bounds = bounds;
    if (auto *window = dynamic_cast<IztDatasourceControl *>(GetControl(0)))
        m_bounds = window->SetBounds(bounds);
}

// In this setter and the three below the whole rectangle is read, changed and written back.
// moveLeft and moveTop shift it with its size kept; QRect's setLeft and setTop would resize it.
void TztDatasource::SetLeft(int value)
{
    QRect r = Bounds();
    r.moveLeft(value);
    SetBounds(r);
}

void TztDatasource::SetTop(int value)
{
    QRect r = Bounds();
    r.moveTop(value);
    SetBounds(r);
}

void TztDatasource::SetWidth(int value)
{
    QRect r = Bounds();
    r.setWidth(value);
    SetBounds(r);
}

void TztDatasource::SetHeight(int value)
{
    QRect r = Bounds();
    r.setHeight(value);
    SetBounds(r);
}

QString TztDatasource::GetAlias() const
{
    TastTokenIdentifier *alias = FromSource() ? FromSource()->AliasIdentifier() : nullptr;
    return alias ? alias->Text() : QString();
}

// Empty text removes the alias, an existing identifier is changed in place, and otherwise a new
// one is made. Setting the same text again does nothing and so causes no update.
void TztDatasource::SetAlias(const QString &text)
{
    if (!FromSource() || text == GetAlias())
        return;
    TSQLFromSource *node = FromSource();
    if (text.isEmpty()) {
        node->Alias = nullptr;
    } else if (TastTokenIdentifier *alias = node->AliasIdentifier()) {
        alias->SetText(text);
        alias->SetCaseSensitive(false);
    } else {
        // An alias node may exist without a name; it is kept and only the name is added, so
        // whatever else it holds survives.
        if (!node->Alias)
            node->Alias = new TSQLAliasObjectAlias(SQLContext());
        node->Alias->AliasName = new TastTokenIdentifier(SQLContext(), false, text);
    }
    // Columns anywhere in the member may be written with the alias as their prefix, so the whole
    // member is marked as changed and not just this source.
    if (UnionSubQuery())
        UnionSubQuery()->ChangedDeep();
}

TztMetadataObject *TztDatasource::GetMetadataObject() const
{
    return FromSource() ? FromSource()->GetMetadataObject() : nullptr;
}

TztMetadataFieldsList *TztDatasource::GetFields() const
{
    return FromSource() ? FromSource()->Fields() : nullptr;
}

void TztDatasource::SetCheckedFields(std::vector<TztMetadataField *> fields)
{
    m_checkedFields = std::move(fields);
    if (auto *window = dynamic_cast<IztDatasourceControl *>(GetControl(0))) {
        window->SetCheckedFields(m_checkedFields);
        UpdateCaption();
    } else if (QueryBuilder() && QueryBuilder()->TableChecksCountInCaption()) {
        UpdateCaption();
    }
}

// The same result as the group's pass, for one source alone. It searches the select list once per
// field, which suits a single window that was just loaded; for all sources together the group's
// version is the cheaper one.
void TztDatasource::UpdateFieldChecks()
{
    if (!FromSource() || !UnionSubQuery())
        return;
    TztSelectList *list = UnionSubQuery()->SelectList();
    std::vector<TztMetadataField *> checked;
    TztBaseSyntaxProvider *p = SQLContext()->SyntaxProvider();
    if (p && p->SupportsAliasStar())
        for (int i = 0; i < list->ItemCount(); ++i) {
            TztSelectItem *item = list->GetItem(i);
            if (item->FieldSource() == FromSource() && !item->FieldName()) {
                if (item->Output())
                    checked.push_back(nullptr);
                // Only the first star row counts, whether it is part of the output or not.
                break;
            }
        }
    if (TztMetadataFieldsList *fields = GetFields())
        for (int f = 0; f < fields->GetCount(); ++f)
            if (TztSelectItem *item = list->FindFieldItem(this, fields->GetField(f)->Name()))
                if (item->Output())
                    checked.push_back(fields->GetField(f));
    SetCheckedFields(std::move(checked));
}

// A field that already has a row is switched to output and gets no second row. The lock on the
// list turns the many changes into one update.
void TztDatasource::CheckAllFields()
{
    TztSelectList *list = UnionSubQuery()->SelectList();
    TztMetadataFieldsList *fields = GetFields();
    if (!fields)
        return;
    TztUpdateLock lock(list);
    for (int f = 0; f < fields->GetCount(); ++f) {
        TSQLQualifiedName *name = fields->GetField(f)->Name();
        TztSelectItem *item = list->FindFieldItem(this, name);
        if (!item)
            item = list->AddFieldItem(this, name);
        item->SetOutput(true);
    }
}

void TztDatasource::UncheckAllFields()
{
    TztSelectList *list = UnionSubQuery()->SelectList();
    TztMetadataFieldsList *fields = GetFields();
    if (!fields)
        return;
    TztUpdateLock lock(list);
    for (int f = 0; f < fields->GetCount(); ++f)
        list->RemoveFieldItems(this, fields->GetField(f)->Name());
}

void TztDatasource::AutofitHeight()
{
    if (auto *window = dynamic_cast<IztDatasourceControl *>(GetControl(0)))
        window->AutofitHeight();
}

// Orders the list in place, between BeginUpdate and EndUpdate, by name or description as the
// options say; any other sort type keeps the order the fields came in.
void TztDatasource::SortFields()
{
    TztMetadataFieldsList *fields = GetFields();
    TztQueryBuilder *qb = QueryBuilder();
    if (!fields || !qb)
        return;
    TztFieldsListOptions *options = qb->FieldsListOptions();
    fields->BeginUpdate();
    try {
        auto field = [](const TztMetadataCollectionItemBase *item) {
            return static_cast<const TztMetadataField *>(item);
        };
        switch (options->SortType()) {
        case flsName:
            fields->Sort([&](auto *a, auto *b) {
                return DisplayName(field(a)).compare(DisplayName(field(b)), Qt::CaseInsensitive)
                       < 0;
            });
            break;
        case flsDescription: {
            const bool longText = options->DescriptionColumnOptions()->ShowLongDescription();
            auto description = [&](const TztMetadataField *f) {
                return longText ? f->LongDescription : f->ShortDescription;
            };
            fields->Sort([&](auto *a, auto *b) {
                const int c = description(field(a)).compare(description(field(b)),
                                                            Qt::CaseInsensitive);
                // Equal descriptions fall back to the name, so fields without any description are
                // still listed alphabetically.
                if (c != 0)
                    return c < 0;
                return DisplayName(field(a)).compare(DisplayName(field(b)), Qt::CaseInsensitive)
                       < 0;
            });
            break;
        }
        default:
            break;
        }
        // A second pass that compares nothing but the key flag: [a, b, id] with the key id becomes
        // [id, a, b]. Keeping a before b relies on Sort leaving equal items in their order.
        if (options->KeyFieldsFirst())
            fields->Sort([&](auto *a, auto *b) {
                return field(a)->PrimaryKey && !field(b)->PrimaryKey;
            });
    } catch (...) {
        // The update has to be closed on failure too, or the list would stay locked and stop
        // reporting changes.
        fields->EndUpdate();
        throw;
    }
    fields->EndUpdate();
    // Called after the update is closed, so the host gets the list in its final order and can
    // still adjust it.
    qb->DoCustomizeDatasourceFieldsList(this, fields);
}

// Reads the fields again by undoing the binding of the FROM node and preparing it anew with the
// names visible at its place. Nothing happens without a provider, as there is no dialect to
// resolve names with.
void TztDatasource::RefreshFields()
{
    TztQueryBuilder *qb = QueryBuilder();
    if (!FromSource() || !qb || !SQLContext()->SyntaxProvider() || IsDestroying())
        return;
    TztMetadataFieldsList *fields = GetFields();
    fields->BeginUpdate();
    try {
        FromSource()->DetachFromSources(true);
        TztWithItems withItems;
        TztSourceList sources;
        CollectFixupScope(withItems, sources, false);
        FromSource()->PrepareAndFixup(withItems, sources);
    } catch (...) {
        fields->EndUpdate();
        throw;
    }
    fields->EndUpdate();
    // Preparing the node gives the fields in metadata order, so the chosen order has to be set up
    // again.
    SortFields();
}

void TztDatasource::UpdateObjectKind()
{
    TztQueryBuilder *qb = QueryBuilder();
    TSQLFromSource *node = FromSource();
    // The kinds are 0 table, 1 view, 2 procedure, 3 procedure called as a function in FROM, 4
    // derived table and 5 anything not recognised. Five is set first, so it remains wherever no
    // test matches.
    ObjectKind = 5;
    if (!node || !qb)
        return;
    try {
        if (auto *object = dynamic_cast<TSQLFromObject *>(node)) {
            TSQLDatabaseObject *name = object->SourceName;
            if (qb->IsTable(name))
                ObjectKind = 0;
            else if (qb->IsView(name))
                ObjectKind = 1;
            else if (qb->IsProcedure(name))
                ObjectKind = 2;
        } else if (dynamic_cast<TSQLFromQuery *>(node)) {
            ObjectKind = 4;
        } else if (auto *function = dynamic_cast<TSQLFromFunction *>(node)) {
            if (qb->IsProcedure(function->FunctionName))
                ObjectKind = 3;
        }
    } catch (const std::exception &) {
        // If looking up the metadata fails, the object is shown as a table and loading goes on.
        ObjectKind = 0;
    }
}

int TztDatasource::GetIconIndex() const
{
    TztQueryBuilder *qb = QueryBuilder();
    if (!qb)
        return -1;
    TztAddObjectFormOptions *options = qb->AddObjectFormOptions();
    switch (ObjectKind) {
    case 1:
        return options->ImageIndexViews();
    case 2:
    case 3:
        return options->ImageIndexProcs();
    case 4:
        return options->ImageIndexQueries();
    // Kind 0 and the unrecognised kind 5 share the table icon.
    default:
        return options->ImageIndexTables();
    }
}

QString TztDatasource::GetNameText()
{
    const QString alias = GetAlias();
    return alias.isEmpty() ? TztDatasourceBase::GetNameText() : alias;
}

void TztDatasource::UpdateCaption()
{
    QString caption = GetNameText();
    TztQueryBuilder *qb = QueryBuilder();
    if (qb && qb->TableChecksCountInCaption() && !m_checkedFields.empty()) {
        // A null entry stands for the star and is not counted as a field. Two checked fields give
        // "(2)Orders", the star alone "(*)Orders", and the star with two fields has three entries
        // and gives "(*2)Orders".
        const bool star = std::find(m_checkedFields.begin(), m_checkedFields.end(), nullptr)
                          != m_checkedFields.end();
        const int count = int(m_checkedFields.size());
        QString prefix;
        if (!star)
            prefix = QStringLiteral("(%1)").arg(count);
        else if (count == 1)
            prefix = QStringLiteral("(*)");
        else
            prefix = QStringLiteral("(*%1)").arg(count - 1);
        caption = prefix + caption;
    }
    // The host's handler runs before the text is stored and shown, so the stored caption and the
    // window agree on its result.
    if (qb && qb->OnCustomizeDatasourceCaption)
        qb->OnCustomizeDatasourceCaption(qb, UnionSubQuery(), this, caption);
    m_caption = caption;
    if (auto *window = dynamic_cast<IztDatasourceControl *>(GetControl(0)))
        window->SetCaption(caption);
}

// Another dialect may yield other fields, so the height is fitted after the list has been read
// again.
void TztDatasource::SyntaxProviderChanged()
{
    RefreshFields();
    AutofitHeight();
}

void TztDatasource::SubscribeFields()
{
    // Dropping the previous subscription first makes repeated calls harmless: there is one handler
    // at most, and it sits on the current list.
    UnsubscribeFields();
    if (TztMetadataFieldsList *fields = GetFields()) {
        m_subscribedFields = fields;
        m_fieldsHandler = fields->AddUpdateHandler(
            MakeMethod<TztDatasource, &TztDatasource::FieldsChanged>(this));
    }
}

void TztDatasource::UnsubscribeFields()
{
    // The list is remembered from the time of subscribing, because GetFields may meanwhile return
    // the list of another node.
    if (m_subscribedFields)
        m_subscribedFields->RemoveUpdateHandler(
            MakeMethod<TztDatasource, &TztDatasource::FieldsChanged>(this));
    m_subscribedFields = nullptr;
}

void TztDatasource::FieldsChanged(TztObject *)
{
    if (IsDestroying())
        return;
    auto *window = dynamic_cast<IztDatasourceControl *>(GetControl(0));
    if (!window)
        return;
    // Loading the rows comes first: the checks are set on rows that must already be there, and the
    // height depends on their number.
    window->LoadFields(SQLContext(), GetFields());
    window->AutofitHeight();
    UpdateFieldChecks();
}

bool TztDatasource::LoadFromAST(TSQLFromSource *fromNode)
{
    const bool joins = TztDatasourceBase::LoadFromAST(fromNode);
    TztUpdateLock lock(this);
    // Sorting before subscribing keeps the first sort of a new list from coming back through
    // FieldsChanged. The caption is made last, when the alias, the sub-queries and the kind are
    // known.
    SortFields();
    SubscribeFields();
    LoadSubQueries(fromNode);
    UpdateObjectKind();
    UpdateCaption();
    return joins;
}

void TztDatasource::CollectDatasources(std::vector<TztDatasource *> &list)
{
    list.push_back(this);
}

void TztDatasource::NotifyParentChanged()
{
    TztDatasourceBase::NotifyParentChanged();
    UpdateCaption();
}

void TztDatasource::CreateControls()
{
    const bool had = ControlsCreated();
    TztDatasourceBase::CreateControls();
    auto *window = dynamic_cast<IztDatasourceControl *>(GetControl(0));
    // Only the first creation places and fills the window; later calls must not move it away from
    // where the user put it.
    if (had || !window)
        return;
    QRect bounds = window->GetBounds();
    // Stored values win over the window's defaults only where they say something. A default QRect
    // lies at 0, 0 with width and height 0, so a source without a layout keeps the place and size
    // the factory chose.
    if (m_bounds.left() || m_bounds.top())
        bounds.moveTo(m_bounds.topLeft());
    if (m_bounds.width() > 0)
        bounds.setWidth(m_bounds.width());
    if (m_bounds.height() > 0)
        bounds.setHeight(m_bounds.height());
    m_bounds = window->SetBounds(bounds);
    window->LoadFields(SQLContext(), GetFields());
    UpdateFieldChecks();
    UpdateCaption();
}

QObject *TztDatasource::CreateControl(int index)
{
    return index == 0 ? NewControl(ckDatasourceWindow) : nullptr;
}

int TztDatasource::ControlCount() const
{
    return 1;
}

void TztDatasource::SaveLayout(QDomDocument &document, QDomElement &parent, TSQLBuilder *builder)
{
    QDomElement element = document.createElement(QStringLiteral("DataSource"));
    // The SQL text is the key by which LoadLayout finds the element again, so both calls need a
    // builder that writes the same text.
    element.setAttribute(QStringLiteral("SQL"), GetSQLText(builder));
    element.setAttribute(QStringLiteral("X"), Left());
    element.setAttribute(QStringLiteral("Y"), Top());
    element.setAttribute(QStringLiteral("Height"), Height());
    element.setAttribute(QStringLiteral("Width"), Width());
    parent.appendChild(element);
}

// Takes the first element whose SQL text equals this source's own and ignores the rest. With no
// match the bounds stay as they are; a missing or unreadable number is read as 0.
void TztDatasource::LoadLayout(const QDomElement &parent, TSQLBuilder *builder)
{
    const QString sql = GetSQLText(builder);
    for (QDomElement e = parent.firstChildElement(QStringLiteral("DataSource")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("DataSource"))) {
        if (e.attribute(QStringLiteral("SQL")) != sql)
            continue;
        SetLeft(e.attribute(QStringLiteral("X")).toInt());
        SetTop(e.attribute(QStringLiteral("Y")).toInt());
        SetHeight(e.attribute(QStringLiteral("Height")).toInt());
        SetWidth(e.attribute(QStringLiteral("Width")).toInt());
        return;
    }
}

TztPopupMenu *TztDatasource::GetPopupMenu(QObject *control)
{
    // The actions capture this object, so they can run only while it exists; "Remove" ends its
    // life through Free.
    TztPopupMenu *menu = BeginMenu();
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBCheckAll"), QStringLiteral("Check all"), this,
                      true, false, false, [this] { CheckAllFields(); });
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBUncheckAll"), QStringLiteral("Uncheck all"),
                      this, true, false, false, [this] { UncheckAllFields(); });
    menu->AddSeparator();
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBRemove"), QStringLiteral("Remove"), this, true,
                      false, false, [this] { Free(); });
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBEdit"), QStringLiteral("Properties..."), this,
                      true, false, true, [this] { ShowProperties(); });
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBAftofitHeight"),
                      QStringLiteral("Autofit Object Height"), this, true, false, false,
                      [this] { AutofitHeight(); });
    return EndMenu(control);
}

// ---- TztDataSourceObject ----------------------------------------------------------------------

TSQLDatabaseObject *TztDataSourceObject::GetObjectName() const
{
    auto *object = dynamic_cast<TSQLFromObject *>(FromSource());
    return object ? object->SourceName.Get() : nullptr;
}

// Adds links for the relations between this object and the others of the member, in both
// directions: first with this one as the key side, then as the child side. It is never paired with
// itself. The result counts each relation and each of its links, so one relation with two fields
// adds 3; 0 means none was found.
int TztDataSourceObject::CreateLinksFromRelations()
{
    TztUnionSubQuery *member = UnionSubQuery();
    TztMetadataContainer *container = SQLContext()->MetadataContainer();
    if (!member || !container || !GetObjectName())
        return 0;
    TztUpdateLock lock(this);
    int count = 0;
    std::vector<TztDatasourceBase *> others;
    // The exact class is asked for, so derived tables and functions, which have no relations of
    // their own, are left out.
    member->RootGroup()->CollectDatasourcesOfClass(&TztDataSourceObject::Class, others);
    // The relations of \a key whose child is \a child, one field link per key field.
    auto link = [&](TztDataSourceObject *key, TztDataSourceObject *child) {
        TztMetadataObject *keyObject = container->FindObject(key->GetObjectName());
        if (!keyObject || !keyObject->Relations())
            return;
        TztMetadataObject *childObject = child->GetMetadataObject();
        TztMetadataRelationsList *relations = keyObject->Relations();
        for (int r = 0; r < relations->GetCount(); ++r) {
            TztMetadataRelation *relation = relations->GetRelation(r);
            // The child is recognised by the full name from its metadata or else by the name as
            // written, so a relation is found even for an object whose metadata is missing.
            const bool isChild =
                (childObject
                 && SQLContext()->SameQualifiedNames(childObject->FullName(),
                                                     relation->ChildFullName()))
                || SQLContext()->SameQualifiedNames(child->GetObjectName(),
                                                    relation->ChildFullName());
            if (!isChild)
                continue;
            ++count;
            // Key and child fields are paired by position; with 3 on one side and 2 on the other
            // two links are made.
            const int fields = std::min(relation->KeyFields()->GetCount(),
                                        relation->ChildFields()->GetCount());
            for (int f = 0; f < fields; ++f) {
                member->AddLink(key, relation->KeyFields()->GetItem(f), child,
                                relation->ChildFields()->GetItem(f));
                ++count;
            }
        }
    };
    for (TztDatasourceBase *item : others)
        if (item != this)
            link(this, static_cast<TztDataSourceObject *>(item));
    for (TztDatasourceBase *item : others)
        if (item != this)
            link(static_cast<TztDataSourceObject *>(item), this);
    return count;
}

// Puts the most telling name first. With an alias it reads "o (dbo.Orders)", with metadata only
// "Orders (dbo)", and for an unknown object the last part comes first, so a.b.c becomes "c (a.b)".
// A name of a single part stands alone.
QString TztDataSourceObject::GetNameText()
{
    TSQLDatabaseObject *name = GetObjectName();
    if (!name)
        return TztDatasource::GetNameText();
    TztBaseSQLContext *c = SQLContext();
    const QString source = FromSource()->GetSourceSQL(c->SQLBuilderDefault());
    const QString alias = GetAlias();
    if (!alias.isEmpty())
        return alias + QStringLiteral(" (") + source + QLatin1Char(')');
    if (TztMetadataObject *object = GetMetadataObject()) {
        // With alternate names in use the source text already holds the readable name and is shown
        // unchanged.
        if (c->SQLBuilderDefault()->UseAltNames() && !object->AltName().isEmpty())
            return source;
        QString own = object->ObjectName() ? object->ObjectName()->Text() : QString();
        TztQueryBuilder *qb = QueryBuilder();
        TastPtr<TSQLQualifiedName> prefix(object->BuildQualifiedName(
            true, true, qb ? int(qb->ObjectPrefixSkipping()) : 0, false));
        const QString prefixText = prefix ? prefix->GetUnquotedSQL() : QString();
        if (!prefixText.isEmpty())
            own += QStringLiteral(" (") + prefixText + QLatin1Char(')');
        return own;
    }
    if (name->PartCount() == 1)
        return name->GetUnquotedSQL();
    auto *last = dynamic_cast<TastToken *>(name->LastPart());
    QStringList others;
    for (int i = 0; i + 1 < name->PartCount(); ++i)
        if (auto *part = dynamic_cast<TastToken *>(name->DottedPart(i)))
            others << part->Text();
    return (last ? last->Text() : QString()) + QStringLiteral(" (") + others.join(QLatin1Char('.'))
           + QLatin1Char(')');
}

// ---- TztDataSourceQuery ---------------------------------------------------------------------

bool TztDataSourceQuery::LoadFromAST(TSQLFromSource *fromNode)
{
    // While this is set NotifyParentChanged leaves the node's statement alone; during loading the
    // sub-query is not known yet. It is cleared on failure too, or the columns would never be
    // refreshed again.
    Loading = true;
    bool joins = false;
    try {
        joins = TztDatasource::LoadFromAST(fromNode);
    } catch (...) {
        Loading = false;
        throw;
    }
    Loading = false;
    auto *query = dynamic_cast<TSQLFromQuery *>(fromNode);
    // The sub-query is reached through the proxy that stands as the node's statement once the base
    // class has loaded. With any other statement m_subQuery is null, and the methods that use it
    // do nothing.
    auto *proxy = query ? dynamic_cast<TztSubSelectStatementProxy *>(query->Statement.Get())
                        : nullptr;
    m_subQuery = proxy ? proxy->SubQuery() : nullptr;
    if (m_subQuery)
        m_subQuery->SetTabCaption(GetAlias());
    return joins;
}

void TztDataSourceQuery::ShowSubQuery()
{
    if (QueryBuilder() && m_subQuery)
        QueryBuilder()->SetActiveSubQuery(m_subQuery);
}

void TztDataSourceQuery::SetAlias(const QString &text)
{
    TztDatasource::SetAlias(text);
    // The tab of the sub-query carries the alias as its caption, so both change together.
    if (m_subQuery)
        m_subQuery->SetTabCaption(text);
}

void TztDataSourceQuery::NotifyParentChanged()
{
    auto *query = dynamic_cast<TSQLFromQuery *>(FromSource());
    if (!Loading && !IsDestroying() && query && m_subQuery) {
        // The derived table's columns follow its query: they are read from a statement made
        // for the moment, with the proxy put back afterwards.
        TSQLSubSelectStatement *proxy = query->Statement.Take();
        {
            // Its own level only: the derived tables below it give their bound columns.
            TztSubQueryReferenceScope references;
            query->Statement = static_cast<TSQLSubSelectStatement *>(m_subQuery->GetASTCopy());
        }
        try {
            RefreshFields();
        } catch (...) {
            // Put back on failure as well, so that the node never keeps the temporary statement
            // and the tie to the sub-query holds.
            query->Statement = proxy;
            throw;
        }
        query->Statement = proxy;
        AutofitHeight();
        // The cached tree may hold the former columns, so it is dropped and made again when next
        // asked for.
        FreeCachedAST();
    }
    TztDatasource::NotifyParentChanged();
}

TztPopupMenu *TztDataSourceQuery::GetPopupMenu(QObject *control)
{
    // Replaces the base menu: a derived table offers the way to its sub-query's tab in place of
    // the two commands that check or uncheck all fields.
    TztPopupMenu *menu = BeginMenu();
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBSwitchToDerivedTable"),
                      QStringLiteral("Switch to derived table"), this, true, false, false,
                      [this] { ShowSubQuery(); });
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBRemove"), QStringLiteral("Remove"), this, true,
                      false, false, [this] { Free(); });
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBEdit"), QStringLiteral("Properties..."), this,
                      true, false, true, [this] { ShowProperties(); });
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBAftofitHeight"),
                      QStringLiteral("Autofit Object Height"), this, true, false, false,
                      [this] { AutofitHeight(); });
    return EndMenu(control);
}

} // namespace Qb
