#include "querybuilder/control/ztQBModel.h"

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QObject>

#include <algorithm>
#include <exception>

namespace Qb {

namespace {

template <class T>
void RemoveOne(std::vector<T *> &list, T *item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

/// What ReplaceSubSelects hands the proxy factory.
struct TInternalSubqueriesLoader
{
    TztQueryBuilderControlOwner *Owner;
    TastNodeBase *Node;
    TztQueryBuilder *QueryBuilder;
};

TSQLSubSelectStatementProxy *MakeProxy(TztBaseSQLContext *context,
                                       TSQLSubSelectStatement *subSelect, void *parameter)
{
    auto *loader = static_cast<TInternalSubqueriesLoader *>(parameter);
    return new TztSubSelectStatementProxy(context, subSelect, loader->Owner, loader->Node,
                                          loader->QueryBuilder);
}

} // namespace

// ---- creation and destruction ------------------------------------------------------------

TztQueryBuilderControlOwner::TztQueryBuilderControlOwner(TztQueryBuilderControlOwner *modelParent,
                                                         TztQueryBuilder *queryBuilder,
                                                         TztQueryBuilderControlOwner *updateParent)
    : m_sqlContext(queryBuilder ? queryBuilder->SQLContext() : nullptr),
      m_modelParent(modelParent),
      m_queryBuilder(queryBuilder)
{
    if (m_modelParent)
        m_modelParent->m_children.push_back(this);
    SetUpdateParent(updateParent);
}

TztQueryBuilderControlOwner::~TztQueryBuilderControlOwner()
{
    // Reached without Free only when a derived constructor raised.
    if (!m_torndown)
        BaseTeardown();
}

void TztQueryBuilderControlOwner::Free()
{
    if (m_destroying || !CanFree())
        return;
    m_destroying = true;
    // Nodes freed during the teardown go at once: a proxy in them frees its sub-query, which
    // must happen while the objects it refers to still exist.
    TastFreeNowScope freeNow;
    m_destroyNotification.Notify(this);
    Destroy();
    delete this;
}

void TztQueryBuilderControlOwner::Destroy()
{
    if (m_controlsCreated)
        DestroyControls();
    BaseTeardown();
    m_freeNotification.Notify(this);
}

void TztQueryBuilderControlOwner::BaseTeardown()
{
    m_torndown = true;
    m_subQueryProxies.clear();
    while (!m_children.empty())
        m_children.back()->Free();
    SetUpdateParent(nullptr);
    for (TztQueryBuilderControlOwner *child : m_updateChildren)
        child->m_updateParent = nullptr;
    m_updateChildren.clear();
    FreeCachedAST();
    if (m_modelParent) {
        RemoveOne(m_modelParent->m_children, this);
        m_modelParent = nullptr;
    }
}

// ---- update locks ------------------------------------------------------------------------

void TztQueryBuilderControlOwner::RouteLock()
{
    TastNodeBase::CountStep();
    ++m_pendingLocks;
    if (m_lockDepth > 0 && !m_flushing) {
        // A lock on the tree covers this object already (it flushes the object when it ends):
        // a nested lock changes nothing until then, so the object counts it itself instead of
        // walking up to the root, which costs the depth of the model per lock. While the
        // object flushes, parts below it are unlocked already and a lock must reach them.
        ++m_nestedLocks;
        return;
    }
    if (m_updateParent)
        m_updateParent->RouteLock();
    else
        LockSubtree();
}

void TztQueryBuilderControlOwner::RouteUnlock()
{
    TastNodeBase::CountStep();
    --m_pendingLocks;
    if (m_nestedLocks > 0)
        --m_nestedLocks;
    else if (m_updateParent)
        m_updateParent->RouteUnlock();
    else
        Flush();
}

void TztQueryBuilderControlOwner::RouteNestedLocks()
{
    // Each becomes a lock taken through the update parent (counted on the way to the root), or
    // at a root a lock of its subtree, so that moving the object moves every lock it holds.
    for (; m_nestedLocks > 0; --m_nestedLocks) {
        if (m_updateParent)
            m_updateParent->RouteLock();
        else
            LockSubtree();
    }
}

void TztQueryBuilderControlOwner::BeginUpdate()
{
    if (m_localUpdateCount++ == 0)
        RouteLock();
}

void TztQueryBuilderControlOwner::EndUpdate()
{
    if (--m_localUpdateCount == 0)
        RouteUnlock();
}

void TztQueryBuilderControlOwner::LockSubtree()
{
    // Iterative: a select list of thousands of rows is one level, a deep union tree many.
    std::vector<TztQueryBuilderControlOwner *> stack{this};
    while (!stack.empty()) {
        TztQueryBuilderControlOwner *x = stack.back();
        stack.pop_back();
        ++x->m_lockDepth;
        ++x->m_childLockDepth;
        for (auto it = x->m_updateChildren.rbegin(); it != x->m_updateChildren.rend(); ++it)
            stack.push_back(*it);
    }
}

void TztQueryBuilderControlOwner::FlushChildren(std::exception_ptr &failure)
{
    // Every child takes part in this flush once, from the last to the first, as every child
    // was locked once with this object. A flush step may move or free update children (the
    // FROM-tree rebuild does): a child that left is skipped; a child that joined meanwhile and
    // holds this tree's lock (its depth has not come below this object's child depth) is
    // flushed after the others. A child whose step raises does not stop the others: every
    // lock of the tree is released, and the first failure is raised afterwards.
    auto flush = [&](TztQueryBuilderControlOwner *child) {
        try {
            child->Flush();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    const std::vector<TztQueryBuilderControlOwner *> snapshot = m_updateChildren;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        if ((*it)->m_updateParent == this)
            flush(*it);
    for (;;) {
        TztQueryBuilderControlOwner *late = nullptr;
        for (auto it = m_updateChildren.rbegin(); it != m_updateChildren.rend(); ++it)
            if ((*it)->m_lockDepth >= m_childLockDepth && (*it)->m_lockDepth > 0
                && std::find(snapshot.begin(), snapshot.end(), *it) == snapshot.end()) {
                late = *it;
                break;
            }
        if (!late)
            return;
        flush(late);
    }
}

void TztQueryBuilderControlOwner::Flush()
{
    std::exception_ptr failure;
    ++m_flushing;
    FlushChildren(failure);
    --m_childLockDepth;
    if (m_lockDepth == 1) {
        while (m_modifiedPending) {
            try {
                DoUpdate();
                m_modifiedPending = false;
                FreeCachedAST();
                NotifyParentChanged();
            } catch (...) {
                m_modifiedPending = false;
                FreeCachedAST();
                if (!failure)
                    failure = std::current_exception();
                break;
            }
        }
    }
    --m_lockDepth;
    --m_flushing;
    if (failure)
        std::rethrow_exception(failure);
}

void TztQueryBuilderControlOwner::ChangedImpl(bool deep)
{
    const bool taken = !IsUpdating();
    if (taken)
        BeginUpdate();
    try {
        // A change inside a lock whose object and update parent are pending already has been
        // passed up: every object above a pending one is pending until it flushes, which it
        // does after the objects below it. Passing it up again would walk to the root for each
        // change of a deep model.
        const bool passedUp = !taken && m_modifiedPending && m_updateParent
                              && m_updateParent->m_modifiedPending;
        m_modifiedPending = true;
        if (deep) {
            const std::vector<TztQueryBuilderControlOwner *> children = m_updateChildren;
            for (TztQueryBuilderControlOwner *child : children)
                child->ChangedDeep();
        }
        if (m_updateParent && !passedUp)
            m_updateParent->Changed();
    } catch (...) {
        if (taken)
            EndUpdate();
        throw;
    }
    if (taken)
        EndUpdate();
}

void TztQueryBuilderControlOwner::Changed()
{
    ChangedImpl(false);
}

void TztQueryBuilderControlOwner::ChangedDeep()
{
    ChangedImpl(true);
}

void TztQueryBuilderControlOwner::SetUpdateParent(TztQueryBuilderControlOwner *parent)
{
    if (parent == m_updateParent)
        return;
    // The locks the object counted itself go the whole way before the object moves (a root
    // that joins a tree only then: alone, it holds them as before).
    if (parent || m_updateParent)
        RouteNestedLocks();
    TztQueryBuilderControlOwner *old = m_updateParent;
    if (old)
        RemoveOne(old->m_updateChildren, this);
    for (int i = 0; i < m_pendingLocks; ++i) {
        if (parent)
            parent->RouteLock();
        if (old)
            old->RouteUnlock();
    }
    if (parent)
        for (int i = parent->m_childLockDepth - m_lockDepth; i > 0; --i)
            LockSubtree();
    if (old)
        for (int i = m_lockDepth - old->m_childLockDepth; i > 0; --i)
            Flush();
    m_updateParent = parent;
    if (parent
        && std::find(parent->m_updateChildren.begin(), parent->m_updateChildren.end(), this)
               == parent->m_updateChildren.end())
        parent->m_updateChildren.push_back(this);
    // A pending change comes along: the objects above are pending too, as Changed assumes.
    if (parent && m_modifiedPending && parent->IsUpdating())
        parent->Changed();
}

// ---- syntax tree -------------------------------------------------------------------------

TastNode *TztQueryBuilderControlOwner::GetAST()
{
    if (!m_cachedAST) {
        TztSubQueryReferenceScope references;
        m_cachedAST = CreateAST();
    }
    return m_cachedAST;
}

TastNode *TztQueryBuilderControlOwner::GetASTCopy()
{
    // Copies of the model's nodes are written, or bound again by their user: the field lists
    // of their FROM sources are not copied along.
    TSQLFromSourceFieldsSkipScope noFields;
    // Without a cached statement one is built for the caller alone: a level that kept a copy
    // of everything below it would make a statement's memory grow with the square of its
    // depth.
    if (!m_cachedAST)
        return CreateAST();
    return static_cast<TastNode *>(CloneNode(m_cachedAST, m_sqlContext));
}

QString TztQueryBuilderControlOwner::GetSQLText(TSQLBuilder *builder)
{
    TastNode *node = GetAST();
    return node ? GetNodeSQL(node, builder) : QString();
}

void TztQueryBuilderControlOwner::FreeCachedAST()
{
    TastNode *node = m_cachedAST;
    m_cachedAST = nullptr;
    DestroyNode(node);
}

TastNode *TztQueryBuilderControlOwner::CreateAST()
{
    return nullptr;
}

// ---- virtual defaults ---------------------------------------------------------------------

bool TztQueryBuilderControlOwner::ShouldCreateControls()
{
    return m_modelParent && m_modelParent->m_controlsCreated;
}

QObject *TztQueryBuilderControlOwner::CreateControl(int)
{
    return nullptr;
}

bool TztQueryBuilderControlOwner::IsControlVisible(int)
{
    return true;
}

int TztQueryBuilderControlOwner::ControlCount() const
{
    return 0;
}

void TztQueryBuilderControlOwner::DoUpdate() {}

void TztQueryBuilderControlOwner::NotifyParentChanged()
{
    if (m_modelParent && !m_modelParent->m_destroying)
        m_modelParent->Changed();
}

bool TztQueryBuilderControlOwner::DatasourceRemoved(TztDatasource *)
{
    return false;
}

// ---- controls ------------------------------------------------------------------------------

QObject *TztQueryBuilderControlOwner::NewControl(int kind)
{
    IztControlFactory *factory = m_queryBuilder ? m_queryBuilder->ControlFactory() : nullptr;
    return factory ? factory->CreateControl(TztControlKind(kind), this) : nullptr;
}

QObject *TztQueryBuilderControlOwner::GetControl(int index) const
{
    return index >= 0 && index < int(m_controls.size()) ? m_controls[size_t(index)] : nullptr;
}

void TztQueryBuilderControlOwner::CreateControls()
{
    if (m_controlsCreated)
        return;
    const int count = ControlCount();
    m_controls.assign(size_t(count), nullptr);
    IztControlFactory *factory = m_queryBuilder ? m_queryBuilder->ControlFactory() : nullptr;
    for (int i = 0; i < count; ++i) {
        QObject *control = CreateControl(i);
        m_controls[size_t(i)] = control;
        if (!control)
            continue;
        if (auto *attachable = dynamic_cast<IztAttachableControl *>(control))
            attachable->Attach(this);
        if (auto *shown = dynamic_cast<IztControl *>(control))
            shown->UpdateControl(this);
        if (m_queryBuilder && m_queryBuilder->OnAfterCreateControl)
            m_queryBuilder->OnAfterCreateControl(m_queryBuilder, this, control);
        if (factory && IsControlVisible(i))
            factory->SetControlVisible(control, true);
    }
    m_controlsCreated = true;
    const std::vector<TztQueryBuilderControlOwner *> children = m_children;
    for (TztQueryBuilderControlOwner *child : children)
        if (child->ShouldCreateControls())
            child->CreateControls();
}

void TztQueryBuilderControlOwner::MarkDestroyingControls()
{
    IztControlFactory *factory = m_queryBuilder ? m_queryBuilder->ControlFactory() : nullptr;
    if (!factory)
        return;
    for (TztQueryBuilderControlOwner *child : m_children)
        child->MarkDestroyingControls();
    for (QObject *control : m_controls)
        if (control)
            factory->BeginDestroyControl(control);
}

void TztQueryBuilderControlOwner::DestroyControls()
{
    if (!m_controlsCreated)
        return;
    MarkDestroyingControls();
    const std::vector<TztQueryBuilderControlOwner *> children = m_children;
    for (TztQueryBuilderControlOwner *child : children)
        child->DestroyControls();
    m_controlsCreated = false;
    IztControlFactory *factory = m_queryBuilder ? m_queryBuilder->ControlFactory() : nullptr;
    for (QObject *&control : m_controls) {
        if (!control)
            continue;
        if (m_queryBuilder && m_queryBuilder->OnBeforeDestroyControl)
            m_queryBuilder->OnBeforeDestroyControl(m_queryBuilder, this, control);
        if (!m_destroying)
            if (auto *attachable = dynamic_cast<IztAttachableControl *>(control))
                attachable->Detach(this);
        if (factory)
            factory->ReleaseControl(control);
        if (m_queryBuilder)
            m_queryBuilder->FreeControlLater(control);
        control = nullptr;
    }
    m_controls.clear();
}

void TztQueryBuilderControlOwner::RefreshControls()
{
    if (m_controlsCreated)
        for (QObject *control : m_controls)
            if (auto *shown = dynamic_cast<IztControl *>(control))
                shown->UpdateControl(this);
    const std::vector<TztQueryBuilderControlOwner *> children = m_children;
    for (TztQueryBuilderControlOwner *child : children)
        child->RefreshControls();
}

// ---- sub-queries in nodes -------------------------------------------------------------------

void TztQueryBuilderControlOwner::LoadSubQueries(TastNodeBase *node)
{
    if (!node)
        return;
    TInternalSubqueriesLoader loader{this, node, m_queryBuilder};
    ReplaceSubSelects(node, &loader, MakeProxy);
}

void TztQueryBuilderControlOwner::FindSubQueryProxies(TastNodeBase *node, TztProxyList &list) const
{
    for (TztSubSelectStatementProxy *proxy : m_subQueryProxies)
        if (proxy->SourceNode() == node)
            list.push_back(proxy);
}

int TztQueryBuilderControlOwner::CountSubQueryProxies(TastNodeBase *node) const
{
    return int(std::count_if(m_subQueryProxies.begin(), m_subQueryProxies.end(),
                             [node](TztSubSelectStatementProxy *p) {
                                 return p->SourceNode() == node;
                             }));
}

void TztQueryBuilderControlOwner::AddSubQueryMenuItems(const TztProxyList &proxies)
{
    if (!m_queryBuilder)
        return;
    TztPopupMenu *menu = m_queryBuilder->PopupMenu();
    for (TztSubSelectStatementProxy *proxy : proxies) {
        TastPtr<TSQLSubSelectStatement> statement(proxy->CreateStatement(m_sqlContext));
        const QString caption =
            ShortenSQLCaption(statement ? GetNodeSQL(statement.get(), m_sqlContext->SQLBuilderDefault())
                                        : QString());
        TztQueryBuilder *qb = m_queryBuilder;
        TztSubQuery *subQuery = proxy->SubQuery();
        menu->AddPlainItem(nullptr, caption, subQuery,
                           [qb, subQuery] { qb->SetActiveSubQuery(subQuery); });
    }
}

// ---- data-source references, fixup scope ---------------------------------------------------

bool TztQueryBuilderControlOwner::RemoveDatasourceRefs(TztDatasource *datasource)
{
    TztUpdateLock lock(this);
    if (DatasourceRemoved(datasource))
        return true;
    for (int i = int(m_children.size()) - 1; i >= 0; --i) {
        if (i >= int(m_children.size()))
            continue;
        TztQueryBuilderControlOwner *child = m_children[size_t(i)];
        if (child->RemoveDatasourceRefs(datasource)) {
            child->Free();
            Changed();
        }
    }
    return false;
}

void TztQueryBuilderControlOwner::CollectFixupScope(TztWithItems &withItems,
                                                    TztSourceList &sources,
                                                    bool includeOwnSources)
{
    if (m_modelParent)
        m_modelParent->CollectFixupScope(withItems, sources, includeOwnSources);
}

// ---- properties dialog, menus ---------------------------------------------------------------

void TztQueryBuilderControlOwner::ShowProperties()
{
    ShowPropertiesDialog(std::nullopt);
}

void TztQueryBuilderControlOwner::ShowPropertiesDialog(std::optional<QPoint> position)
{
    TztBaseSyntaxProvider *provider = m_sqlContext ? m_sqlContext->SyntaxProvider() : nullptr;
    if (!provider)
        return;
    // Without a dialog to show nothing happens, and no event tells of one.
    const TztQBPropertiesFormClass *formClass = provider->GetPropertiesFormClass(this);
    if (!formClass && m_queryBuilder && m_queryBuilder->DialogFactory()) {
        IztDialogFactory *dialogs = m_queryBuilder->DialogFactory();
        if (auto *link = dynamic_cast<TztLink *>(this))
            formClass = dialogs->LinkPropertiesForm(link);
        else if (auto *source = dynamic_cast<TztDatasource *>(this))
            formClass = dialogs->DatasourcePropertiesForm(source);
    }
    if (!formClass || !formClass->Execute)
        return;
    bool allow = true;
    if (m_queryBuilder && m_queryBuilder->OnBeforePropertiesDialog)
        m_queryBuilder->OnBeforePropertiesDialog(m_queryBuilder, this, allow);
    if (!allow)
        return;
    TztUpdateLock lock(this);
    const bool confirmed =
        formClass->Execute(this, m_sqlContext, !position.has_value(),
                           position ? position->x() : 0, position ? position->y() : 0);
    if (confirmed)
        Changed();
    if (m_queryBuilder && m_queryBuilder->OnAfterPropertiesDialog)
        m_queryBuilder->OnAfterPropertiesDialog(m_queryBuilder, this);
}

TztPopupMenu *TztQueryBuilderControlOwner::GetPopupMenu(QObject *)
{
    return nullptr;
}

void TztQueryBuilderControlOwner::CollectOwnedNodes(std::vector<TastNodeBase *> &) {}

TztPopupMenu *TztQueryBuilderControlOwner::BeginMenu()
{
    TztPopupMenu *menu = m_queryBuilder->PopupMenu();
    menu->ClearMenu();
    return menu;
}

TztPopupMenu *TztQueryBuilderControlOwner::EndMenu(QObject *control)
{
    m_queryBuilder->ValidatePopupMenu(this, control);
    return m_queryBuilder->PopupMenu();
}

// ---- the proxy -------------------------------------------------------------------------------

QB_NODE_IMPL_ABSTRACT(TztSubSelectStatementProxy, TSQLSubSelectStatementProxy)

TztSubSelectStatementProxy::TztSubSelectStatementProxy(TztBaseSQLContext *context,
                                                       TSQLSubSelectStatement *statement,
                                                       TztQueryBuilderControlOwner *loaderOwner,
                                                       TastNodeBase *sourceNode,
                                                       TztQueryBuilder *queryBuilder)
    : TSQLSubSelectStatementProxy(context), m_loaderOwner(loaderOwner), m_sourceNode(sourceNode),
      m_handle(std::make_shared<TztSubSelectStatementProxy *>(this))
{
    m_loaderOwner->m_subQueryProxies.push_back(this);
    m_subQuery = new TztSubQuery(loaderOwner, queryBuilder);
    m_subQuery->DestroyNotification().AddHandler(
        MakeMethod<TztSubSelectStatementProxy, &TztSubSelectStatementProxy::SubQueryFreed>(this));
    try {
        m_subQuery->LoadFromStatement(statement);
    } catch (...) {
        TztSubQuery *subQuery = m_subQuery;
        m_subQuery = nullptr;
        subQuery->Free();
        RemoveOne(m_loaderOwner->m_subQueryProxies, this);
        throw;
    }
    if (m_loaderOwner->ControlsCreated() && m_subQuery->ShouldCreateControls())
        m_subQuery->CreateControls();
}

void TztSubSelectStatementProxy::SubQueryFreed(TztObject *)
{
    // Its owner went first (it should not): the proxy has nothing left to free or write.
    m_subQuery = nullptr;
}

TztSubSelectStatementProxy::~TztSubSelectStatementProxy()
{
    *m_handle = nullptr;
    if (m_subQuery) {
        TztSubQuery *subQuery = m_subQuery;
        m_subQuery = nullptr;
        subQuery->DestroyNotification().RemoveHandler(
            -1, MakeMethod<TztSubSelectStatementProxy, &TztSubSelectStatementProxy::SubQueryFreed>(
                    this));
        subQuery->Free();
    }
    RemoveOne(m_loaderOwner->m_subQueryProxies, this);
}

TSQLSubSelectStatement *TztSubSelectStatementProxy::CreateStatement(TztBaseSQLContext *) const
{
    return m_subQuery ? static_cast<TSQLSubSelectStatement *>(m_subQuery->GetASTCopy()) : nullptr;
}

TztMetadataFieldsList *TztSubSelectStatementProxy::ResultFields() const
{
    auto *query = dynamic_cast<TSQLFromQuery *>(m_sourceNode);
    return query && query->Statement.Get() == this ? query->Fields() : nullptr;
}

void TztSubSelectStatementProxy::WriteSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (TastNode *statement = m_subQuery ? m_subQuery->GetAST() : nullptr)
        statement->WriteSQL(builder, format);
}

TastNodeBase *TztSubSelectStatementProxy::Clone(TztBaseSQLContext *context) const
{
    if (TztSubQueryReferenceScope::Active())
        return new TztSubQueryReference(context, m_handle);
    return TSQLSubSelectStatementProxy::Clone(context);
}

// ---- references to sub-queries ----------------------------------------------------------------

namespace {
thread_local int t_referenceScopes = 0;
} // namespace

TztSubQueryReferenceScope::TztSubQueryReferenceScope()
{
    ++t_referenceScopes;
}

TztSubQueryReferenceScope::~TztSubQueryReferenceScope()
{
    --t_referenceScopes;
}

bool TztSubQueryReferenceScope::Active()
{
    return t_referenceScopes > 0;
}

QB_NODE_IMPL_ABSTRACT(TztSubQueryReference, TSQLSubSelectStatementProxy)

TztSubQueryReference::TztSubQueryReference(
    TztBaseSQLContext *context, std::shared_ptr<TztSubSelectStatementProxy *> handle)
    : TSQLSubSelectStatementProxy(context), m_handle(std::move(handle))
{
}

TSQLSubSelectStatement *TztSubQueryReference::CreateStatement(TztBaseSQLContext *context) const
{
    return *m_handle ? (*m_handle)->CreateStatement(context) : nullptr;
}

TztMetadataFieldsList *TztSubQueryReference::ResultFields() const
{
    return *m_handle ? (*m_handle)->ResultFields() : nullptr;
}

void TztSubQueryReference::WriteSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (*m_handle)
        (*m_handle)->WriteSQL(builder, format);
}

TastNodeBase *TztSubQueryReference::Clone(TztBaseSQLContext *context) const
{
    if (TztSubQueryReferenceScope::Active())
        return new TztSubQueryReference(context, m_handle);
    return CreateStatement(context);
}

} // namespace Qb
