#pragma once

// The node machinery every syntax-tree class shares: class-info records (the class
// references of the tree), child-field registration (copying, freeing and walking a tree
// need no per-class code), dialect extenders, the tree walks and the visitor base.
//
// Nodes are not QObjects. A node lives in one SQL context for its whole life and owns its
// registered child fields and list items. Freeing a tree never recurses per level: children
// of a node being freed are queued and freed by the outermost free.

#include "core/system/CoreExceptions.h"
#include "querybuilder/core/ztUpdatable.h"

#include <memory>
#include <vector>

namespace Qb {

class TastNodeBase;
class TastNode;
class TastExtender;
class TztBaseSQLContext;
class TSQLBuilder;
class TSQLBuilderSelectFormat;
class TztStatsObjects;
class TztStatsColumns;
class TSQLFromSource;
class TSQLObjectColumn;
class TSQLSubSelectStatement;
class TSQLSubSelectStatementProxy;
class TztDatasourceBase;

/// The class reference of a node class: its name, its parent class and its virtual
/// constructor (nil for abstract classes).
struct TastClassInfo
{
    const char *Name;
    const TastClassInfo *Parent;
    TastNodeBase *(*Create)(TztBaseSQLContext *context);

    bool InheritsFrom(const TastClassInfo *ancestor) const { return DistanceTo(ancestor) >= 0; }
    /// Parent steps from this class up to \a ancestor (0 for the class itself), -1 if none.
    int DistanceTo(const TastClassInfo *ancestor) const;
};
using TastNodeClass = const TastClassInfo *;

/// Declares the class reference of a node class; QB_NODE_IMPL defines it in the .cpp.
#define QB_NODE_CLASS                                                                      \
public:                                                                                    \
    static const ::Qb::TastClassInfo StaticClass;                                          \
    ::Qb::TastNodeClass ClassType() const override { return &StaticClass; }

#define QB_NODE_IMPL(Cls, Base)                                                            \
    const ::Qb::TastClassInfo Cls::StaticClass{                                            \
        #Cls, &Base::StaticClass,                                                          \
        [](::Qb::TztBaseSQLContext *context) -> ::Qb::TastNodeBase * { return new Cls(context); }};

#define QB_NODE_IMPL_ABSTRACT(Cls, Base)                                                   \
    const ::Qb::TastClassInfo Cls::StaticClass{#Cls, &Base::StaticClass, nullptr};

/// Frees a node and its whole tree without recursing per tree level.
void DestroyNode(TastNodeBase *node);

/// While it lives, DestroyNode frees at once even inside the free of another tree. Owners
/// that must see their nodes gone before they go themselves (a sub-query freed from the
/// destructor of the node that stands for it) free inside one.
class TastFreeNowScope
{
public:
    TastFreeNowScope();
    ~TastFreeNowScope();
    TastFreeNowScope(const TastFreeNowScope &) = delete;
    TastFreeNowScope &operator=(const TastFreeNowScope &) = delete;

private:
    void *m_saved;
};

/// Deleter for std::unique_ptr of nodes.
struct TastNodeDeleter
{
    void operator()(TastNodeBase *node) const { DestroyNode(node); }
};
template <class T>
using TastPtr = std::unique_ptr<T, TastNodeDeleter>;

/// A child-node field: owns the node it holds. Registered with the node's field list so that
/// Assign, Clone, GetChildren and the destructor handle it.
template <class T>
class TastChild
{
public:
    TastChild() = default;
    TastChild(const TastChild &) = delete;
    TastChild &operator=(const TastChild &) = delete;

    T *Get() const { return static_cast<T *>(m_node); }
    operator T *() const { return Get(); }
    T *operator->() const { return Get(); }
    explicit operator bool() const { return m_node != nullptr; }

    /// Stores \a node, freeing the node held before (unless it is the same one).
    void Set(T *node)
    {
        TastNodeBase *old = m_node;
        m_node = node;
        if (old && old != m_node)
            DestroyNode(old);
    }
    TastChild &operator=(T *node)
    {
        Set(node);
        return *this;
    }
    /// Gives the held node up without freeing it.
    T *Take()
    {
        T *node = Get();
        m_node = nullptr;
        return node;
    }
    TastNodeBase **Slot() { return &m_node; }

private:
    TastNodeBase *m_node = nullptr;
};

/// The child-field registry of a node: field slot and declaring class, in registration order
/// (base class first).
class TastFieldsList
{
public:
    int AddField(TastNodeBase **field, TastNodeClass declaringClass);
    int Count() const { return int(m_fields.size()); }
    TastNodeBase **GetFieldAddress(int index) const { return m_fields[size_t(index)].Field; }
    TastNodeClass GetFieldClass(int index) const { return m_fields[size_t(index)].Class; }

private:
    struct Entry
    {
        TastNodeBase **Field;
        TastNodeClass Class;
    };
    std::vector<Entry> m_fields;
};

using TastNodeList = std::vector<TastNodeBase *>;
using TztSourceList = std::vector<TSQLFromSource *>;
using TztColumnList = std::vector<TSQLObjectColumn *>;

/// Makes the proxy that stands for a sub-query (used by ReplaceSubSelects).
using TztProxyFactory = TSQLSubSelectStatementProxy *(*)(TztBaseSQLContext *context,
                                                          TSQLSubSelectStatement *subSelect,
                                                          void *parameter);

class TastNodeBase : public TztObject
{
public:
    static const TastClassInfo StaticClass;
    virtual TastNodeClass ClassType() const { return &StaticClass; }
    bool InheritsFrom(TastNodeClass ancestor) const { return ClassType()->InheritsFrom(ancestor); }

    explicit TastNodeBase(TztBaseSQLContext *context);
    ~TastNodeBase() override;

    TztBaseSQLContext *Context() const { return m_context; }
    const TastFieldsList &Fields() const { return m_fields; }
    /// Nodes made in this process so far (parsed, cloned or built): the work a model change
    /// costs shows in how many nodes it makes.
    static quint64 NodesMade();
    /// Steps of work on syntax trees and on the model over them, counted for the growth
    /// checks (nodes whose children were listed or that were written, update locks passed on,
    /// groups stepped through): a walk that is repeated at every level of a nested statement
    /// shows here as a count per level that grows with the depth, where node counts stay flat.
    static quint64 StepsTaken();
    static void CountStep();

    /// Copies datasource, statistics and every child field the two classes share (same
    /// declaring class at the same registry index); frees the own fields the source lacks.
    /// A nil source raises the cannot-assign error.
    virtual void Assign(const TastNodeBase *source);
    /// A new node of this class in \a context, assigned from this one.
    virtual TastNodeBase *Clone(TztBaseSQLContext *context) const;

    virtual int GatherStatistics();
    virtual void ProcessNode() {}
    virtual void DetachFromSource() {}
    virtual void ReplaceSubSelectChildren(void *parameter, TztProxyFactory proxyFactory);
    virtual void SourceRemoved(TSQLFromSource *) {}
    virtual void CollectSourceReference(TztSourceList &) {}
    virtual void CollectColumnReference(TztColumnList &) {}
    /// Appends every non-nil registered child field in registration order.
    virtual void GetChildren(TastNodeList &list) const;
    virtual int GatherStatisticsRecursive();

    /// Binds the tree below this node to the metadata (prepare-and-fixup visitor).
    void PrepareAndFixup(const std::vector<class TSQLWithClauseItem *> &cteList,
                         const TztSourceList &sourceList);
    virtual void DetachFromSources(bool flag);

    void WriteOptionalNode(TastNode *child, TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                           bool requestSeparator) const;

    TztStatsObjects *ObjectStats() const { return m_objectStats.get(); }
    TztStatsColumns *ColumnStats() const { return m_columnStats.get(); }
    /// Creates the two statistics lists when missing, then clears both.
    void EnsureNodeStatistics();

    TztDatasourceBase *Datasource = nullptr;

protected:
    template <class T>
    int AddField(TastChild<T> &child, TastNodeClass declaringClass)
    {
        return m_fields.AddField(child.Slot(), declaringClass);
    }
    /// Frees the node in \a field; stores a clone of \a source (or nil).
    void CloneChildField(TastNodeBase **field, const TastNodeBase *source);
    static void FreeChildField(TastNodeBase **field);
    /// Frees every registered child field (last registered first); subclasses with lists free
    /// their items first.
    void FreeChildFields();

private:
    TztBaseSQLContext *m_context;
    TastFieldsList m_fields;
    std::unique_ptr<TztStatsObjects> m_objectStats;
    std::unique_ptr<TztStatsColumns> m_columnStats;
};

/// A dialect extender: writes one node class the dialect's way and keeps the dialect's own
/// clauses of that node in its own child fields.
class TastExtender : public TastNodeBase
{
    QB_NODE_CLASS
public:
    explicit TastExtender(TztBaseSQLContext *context);
    virtual int GetNodeInfo(TastNode *node, int argument);
    /// The base writes the node through its BuildSQL.
    virtual void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                              TSQLBuilderSelectFormat *format);
};

class TastNode : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TastNode(TztBaseSQLContext *context);

    virtual int GetNodeInfo(int argument);
    /// The extender the context's syntax provider registers for this node's class (nearest
    /// ancestor registration), attached on first use and re-attached after the provider
    /// changed; nil when none is registered.
    TastExtender *GetExtender();
    template <class T>
    T *ExtenderAs()
    {
        return dynamic_cast<T *>(GetExtender());
    }
    void ProviderChanged(TztObject *sender);
    void UpdateExtender();

    /// Writes through the extender when one is attached, else through BuildSQL.
    virtual void WriteSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    virtual void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);

    void Assign(const TastNodeBase *source) override;
    TastNodeBase *Clone(TztBaseSQLContext *context) const override;

private:
    TastChild<TastExtender> m_extender;
    unsigned m_extenderGeneration = 0;   // the context's provider generation it was attached in
};

/// Walks a tree: EnterNode makes the node's parameter object, the children are visited, then
/// LeaveNode runs (also when a child's visit raised) and the parameter is freed. The walk keeps
/// its own stack, so deep trees do not exhaust the thread's stack.
class TastNodeVisitor
{
public:
    class Param
    {
    public:
        virtual ~Param();
    };

    virtual ~TastNodeVisitor();
    void Visit(TastNodeBase *root, Param *startParameter);
    void VisitNode(TastNodeBase *node, TastNodeBase *parent, Param *parentParameter);

protected:
    virtual void GetChildNodes(TastNodeBase *node, Param *parameter, Param *parentParameter,
                               TastNodeBase *parent, TastNodeList &children);
    virtual Param *EnterNode(TastNodeBase *node, TastNodeBase *parent, Param *parentParameter) = 0;
    virtual void LeaveNode(TastNodeBase *node, Param *parameter, Param *parentParameter,
                           TastNodeBase *parent);
};

// ---- free functions -----------------------------------------------------------------------

TastNodeBase *CloneNode(const TastNodeBase *node, TztBaseSQLContext *context);
template <class T>
T *CloneAs(const T *node, TztBaseSQLContext *context)
{
    return node ? static_cast<T *>(node->Clone(context)) : nullptr;
}
/// The SQL text of a node as \a builder writes it with its MainQueryFormat.
QString GetNodeSQL(TastNode *node, TSQLBuilder *builder);
template <class T>
void FreeAndNilObject(T *&object)
{
    T *old = object;
    object = nullptr;
    delete old;
}

void CollectDescendants(TastNodeBase *node, TastNodeList &list);
void ProcessNodeTree(TastNodeBase *node);
void ForEachDescendant(TastNodeBase *node, void (*callback)(void *data, TastNodeBase *node),
                       void *data);
void CollectColumnReferences(TastNodeBase *node, TztColumnList &list);
/// True when \a node holds a sub-query (found without entering one).
bool HoldsSubSelect(TastNodeBase *node);
void CollectReferencedSources(TastNodeBase *node, TztSourceList &list);
void ReplaceSubSelects(TastNodeBase *node, void *parameter, TztProxyFactory proxyFactory);
void ResetNodeStatistics(TastNodeBase *node);

} // namespace Qb
