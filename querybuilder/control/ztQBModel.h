#pragma once

// The base of every object of the query object model: the main query, its union tree, union
// members, select lists and rows, data sources, groups and links.
//
// Ownership: an object is owned by its model parent (Children) and frees what is left in
// Children when it goes; the main query is owned by the query builder. Objects are freed only
// through Free, which runs the class's teardown (Destroy, derived classes first, as a
// destructor would, but with the object still whole) and then deletes it.
//
// Update locks: every object belongs to one update tree (UpdateParent). The outermost
// BeginUpdate anywhere in the tree locks all of it; changes made meanwhile only mark objects
// (Changed); the outermost EndUpdate flushes the tree once, children before parents: each
// marked object runs DoUpdate, drops its cached syntax-tree node and tells its model parent
// (NotifyParentChanged). The main query's notification reaches the query builder.
//
// Syntax tree: each object caches the node it writes (GetAST) until it changes; a sub-select
// inside a node an object took over is replaced by a proxy node that owns a sub-query of the
// model and hands out its current statement when the node is written or cloned.
//
// Threads: the GUI thread only. Failures are exceptions; every lock is released on them.

#include "querybuilder/core/ztStatements.h"

#include <QPoint>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace Qb {

class TztQueryBuilder;
class TztPopupMenu;
class TztDatasource;
class TztSubQuery;
class TztSubSelectStatementProxy;
class TSQLWithClauseItem;

using TztWithItems = std::vector<TSQLWithClauseItem *>;
using TztProxyList = std::vector<TztSubSelectStatementProxy *>;

class TztQueryBuilderControlOwner : public TztObject
{
public:
    TztQueryBuilderControlOwner(TztQueryBuilderControlOwner *modelParent,
                                TztQueryBuilder *queryBuilder,
                                TztQueryBuilderControlOwner *updateParent);
    ~TztQueryBuilderControlOwner() override;

    /// Tears the object down (DestroyNotification first) and deletes it.
    void Free();
    bool IsDestroying() const { return m_destroying; }

    TztBaseSQLContext *SQLContext() const { return m_sqlContext; }
    TztQueryBuilderControlOwner *ModelParent() const { return m_modelParent; }
    TztQueryBuilder *QueryBuilder() const { return m_queryBuilder; }
    /// Fired with the object at the start of its destruction.
    TztNotificationEvent &DestroyNotification() { return m_destroyNotification; }
    /// Fired with the object at the end of its destruction, when its parts are gone (the
    /// objects that watch it let go of it here).
    TztNotificationEvent &FreeNotification() { return m_freeNotification; }

    int ChildCount() const { return int(m_children.size()); }
    TztQueryBuilderControlOwner *GetChild(int index) const { return m_children[size_t(index)]; }

    // ---- update locks ----
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return m_lockDepth > 0; }
    void Changed();
    void ChangedDeep();
    TztQueryBuilderControlOwner *UpdateParent() const { return m_updateParent; }
    void SetUpdateParent(TztQueryBuilderControlOwner *parent);
    int UpdateChildCount() const { return int(m_updateChildren.size()); }
    /// Lock counters (tests check that a released tree is back at zero).
    int LockDepth() const { return m_lockDepth; }
    int PendingLocks() const { return m_pendingLocks; }
    bool ModifiedPending() const { return m_modifiedPending; }

    // ---- syntax tree ----
    /// The cached node, built first when stale; the caller must not change or free it.
    TastNode *GetAST();
    /// A copy the caller owns, or nil.
    TastNode *GetASTCopy();
    QString GetSQLText(TSQLBuilder *builder);
    void FreeCachedAST();
    bool HasCachedAST() const { return m_cachedAST != nullptr; }

    // ---- controls ----
    bool ControlsCreated() const { return m_controlsCreated; }
    QObject *GetControl(int index) const;
    void RefreshControls();
    virtual void CreateControls();
    virtual void DestroyControls();
    virtual bool ShouldCreateControls();

    // ---- sub-queries in nodes ----
    /// Replaces every sub-select below \a node by a proxy owning a new sub-query of this
    /// object.
    virtual void LoadSubQueries(TastNodeBase *node);
    const TztProxyList &SubQueryProxies() const { return m_subQueryProxies; }
    void FindSubQueryProxies(TastNodeBase *node, TztProxyList &list) const;
    int CountSubQueryProxies(TastNodeBase *node) const;
    void AddSubQueryMenuItems(const TztProxyList &proxies);

    // ---- what the other objects ask ----
    /// Frees the children that depend on \a datasource; true when this object must go too.
    bool RemoveDatasourceRefs(TztDatasource *datasource);
    /// The WITH items and FROM sources a node of this object may refer to, outermost first.
    virtual void CollectFixupScope(TztWithItems &withItems, TztSourceList &sources,
                                   bool includeOwnSources);
    /// The properties dialog centred on the main window.
    void ShowProperties();
    virtual void ShowPropertiesDialog(std::optional<QPoint> position);
    /// The context menu of one of the object's controls (the query builder's shared menu),
    /// nil when the object has none.
    virtual TztPopupMenu *GetPopupMenu(QObject *control);
    /// Every syntax-tree node the object owns (not its cached copy).
    virtual void CollectOwnedNodes(std::vector<TastNodeBase *> &nodes);

protected:
    /// The class's teardown; overrides end by calling their base's.
    virtual void Destroy();
    /// False cancels a Free silently (a data source whose deletion the host refused).
    virtual bool CanFree() { return true; }
    virtual TastNode *CreateAST();
    virtual QObject *CreateControl(int index);
    virtual bool IsControlVisible(int index);
    virtual int ControlCount() const;
    virtual void DoUpdate();
    virtual void NotifyParentChanged();
    virtual bool DatasourceRemoved(TztDatasource *datasource);

    /// Begins the shared menu for this object (cleared).
    TztPopupMenu *BeginMenu();
    /// Raises OnValidatePopupMenu and returns the menu.
    TztPopupMenu *EndMenu(QObject *control);
    /// A control of \a kind from the query builder's factory, nil without one.
    QObject *NewControl(int kind);

private:
    friend class TztSubSelectStatementProxy;
    void RouteLock();
    void RouteUnlock();
    void RouteNestedLocks();
    void LockSubtree();
    void Flush();
    void FlushChildren(std::exception_ptr &failure);
    void ChangedImpl(bool deep);
    void MarkDestroyingControls();
    void BaseTeardown();

    TztBaseSQLContext *m_sqlContext;
    TztQueryBuilderControlOwner *m_modelParent;
    std::vector<TztQueryBuilderControlOwner *> m_children;
    TztQueryBuilder *m_queryBuilder;
    TztNotificationEvent m_destroyNotification;
    TztNotificationEvent m_freeNotification;
    TastNode *m_cachedAST = nullptr;
    bool m_controlsCreated = false;
    std::vector<QObject *> m_controls;
    TztQueryBuilderControlOwner *m_updateParent = nullptr;
    int m_localUpdateCount = 0;
    std::vector<TztQueryBuilderControlOwner *> m_updateChildren;
    int m_pendingLocks = 0;
    int m_childLockDepth = 0;
    int m_lockDepth = 0;
    int m_nestedLocks = 0;       // locks taken while a lock on the tree covered the object
    int m_flushing = 0;          // inside Flush
    bool m_modifiedPending = false;
    TztProxyList m_subQueryProxies;
    bool m_destroying = false;
    bool m_torndown = false;
};

/// Holds a lock on \a object for the scope.
class TztUpdateLock
{
public:
    explicit TztUpdateLock(TztQueryBuilderControlOwner *object) : m_object(object)
    {
        if (m_object)
            m_object->BeginUpdate();
    }
    ~TztUpdateLock()
    {
        if (m_object)
            m_object->EndUpdate();
    }
    TztUpdateLock(const TztUpdateLock &) = delete;
    TztUpdateLock &operator=(const TztUpdateLock &) = delete;

private:
    TztQueryBuilderControlOwner *m_object;
};

/// The node that stands for a sub-query of the model inside another object's node: writing or
/// cloning it gives the sub-query's current statement. It owns the sub-query.
class TztSubSelectStatementProxy : public TSQLSubSelectStatementProxy
{
    QB_NODE_CLASS
public:
    TztSubSelectStatementProxy(TztBaseSQLContext *context, TSQLSubSelectStatement *statement,
                               TztQueryBuilderControlOwner *loaderOwner, TastNodeBase *sourceNode,
                               TztQueryBuilder *queryBuilder);
    ~TztSubSelectStatementProxy() override;

    TztSubQuery *SubQuery() const { return m_subQuery; }
    TztQueryBuilderControlOwner *LoaderOwner() const { return m_loaderOwner; }
    TastNodeBase *SourceNode() const { return m_sourceNode; }
    TSQLSubSelectStatement *CreateStatement(TztBaseSQLContext *context) const override;
    /// The columns of the derived table the proxy stands in (bound by its data source).
    TztMetadataFieldsList *ResultFields() const override;
    /// Writes the sub-query's own statement, without copying it.
    void WriteSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    /// Inside a TztSubQueryReferenceScope a reference to the sub-query, else its statement.
    TastNodeBase *Clone(TztBaseSQLContext *context) const override;

private:
    void SubQueryFreed(TztObject *sender);
    TztSubQuery *m_subQuery = nullptr;
    TztQueryBuilderControlOwner *m_loaderOwner;
    TastNodeBase *m_sourceNode;
    /// Shared with the references made from this proxy; cleared when the proxy goes, so a
    /// reference left in a stale copy writes nothing instead of reaching a freed sub-query.
    std::shared_ptr<TztSubSelectStatementProxy *> m_handle;
};

/// While it lives, copies of the model's nodes keep each sub-query as a reference to the
/// sub-query object, not as a copy of its statement: the cached statement of a level holds
/// that level only, and a derived table's columns are read without copying the levels below
/// it. A copy made outside the scope (one handed to a reader) holds whole statements.
class TztSubQueryReferenceScope
{
public:
    TztSubQueryReferenceScope();
    ~TztSubQueryReferenceScope();
    TztSubQueryReferenceScope(const TztSubQueryReferenceScope &) = delete;
    TztSubQueryReferenceScope &operator=(const TztSubQueryReferenceScope &) = delete;
    static bool Active();
};

/// A sub-query in a copy made inside a TztSubQueryReferenceScope: writes the sub-query's
/// current statement and becomes a full copy of it when cloned outside the scope.
class TztSubQueryReference : public TSQLSubSelectStatementProxy
{
    QB_NODE_CLASS
public:
    TztSubQueryReference(TztBaseSQLContext *context,
                         std::shared_ptr<TztSubSelectStatementProxy *> handle);
    TSQLSubSelectStatement *CreateStatement(TztBaseSQLContext *context) const override;
    TztMetadataFieldsList *ResultFields() const override;
    void WriteSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    TastNodeBase *Clone(TztBaseSQLContext *context) const override;

private:
    std::shared_ptr<TztSubSelectStatementProxy *> m_handle;
};

/// A copy of \a node in \a context, nil for nil.
inline TastNode *CopyNode(const TastNode *node, TztBaseSQLContext *context)
{
    return node ? static_cast<TastNode *>(node->Clone(context)) : nullptr;
}

/// The object as a T, nil when it is not one.
template <class T, class U>
T *As(U *object)
{
    return dynamic_cast<T *>(object);
}

} // namespace Qb
