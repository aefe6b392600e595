/*
 * Implements the shared behaviour of a tree of SQL query nodes: ownership, cloning, statistics,
 * walking and writing SQL. A node registers the addresses of its child pointers in a field list,
 * and freeing, assigning and listing children all work from that list. WriteSQL passes through an
 * extender chosen by the context's syntax provider, which GetExtender looks up again whenever the
 * provider generation has moved on. The free functions at the end walk whole trees with explicit
 * stacks, while Clone and DetachFromSources recurse. Statistics must be reset over the tree before
 * they are gathered, because gathering skips nodes without lists.
 */
#include "querybuilder/core/ztAST.h"

#include "querybuilder/core/ztPrepareAndFixup.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztStatistics.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <atomic>

namespace Qb {

// The null parent ends the loop in DistanceTo, and the null Create makes Clone refuse this class
// as abstract.
const TastClassInfo TastNodeBase::StaticClass{"TastNodeBase", nullptr, nullptr};
QB_NODE_IMPL(TastExtender, TastNodeBase)
QB_NODE_IMPL(TastNode, TastExtender)

int TastClassInfo::DistanceTo(const TastClassInfo *ancestor) const
{
    // Counts the steps up the parent chain: the class itself gives 0 and its direct parent 1, so
    // TastNode to TastNodeBase, with TastExtender between them, gives 2. An unrelated or null
    // ancestor gives -1.
    int distance = 0;
    for (const TastClassInfo *c = this; c; c = c->Parent, ++distance)
        if (c == ancestor)
            return distance;
    return -1;
}

// ---- freeing without recursion ----------------------------------------------------------

namespace {
// Null means no free is running on this thread. Otherwise it points at a vector local to the
// outermost DestroyNode call, so it must be cleared before that call returns.
thread_local std::vector<TastNodeBase *> *t_pendingFree = nullptr;
}

// Takes ownership of the node. Only the outermost call deletes; calls made from destructors merely
// queue, so the stack depth does not grow with the depth of the tree.
void DestroyNode(TastNodeBase *node)
{
    if (!node)
        return;
    if (t_pendingFree) {
        // A node is being freed further up: its destructor queues what it owns.
        t_pendingFree->push_back(node);
        return;
    }
    std::vector<TastNodeBase *> pending;
    t_pendingFree = &pending;
    delete node;
    // Each delete may push the children of the freed node onto this vector, so the loop runs until
    // the whole subtree is gone.
    while (!pending.empty()) {
        TastNodeBase *next = pending.back();
        pending.pop_back();
        delete next;
    }
    t_pendingFree = nullptr;
}

// Hides the running queue, so that a DestroyNode inside this scope starts its own loop and has
// freed the entire subtree by the time it returns. The destructor puts the outer queue back.
TastFreeNowScope::TastFreeNowScope() : m_saved(t_pendingFree)
{
    t_pendingFree = nullptr;
}

TastFreeNowScope::~TastFreeNowScope()
{
    t_pendingFree = static_cast<std::vector<TastNodeBase *> *>(m_saved);
}

// ---- TastFieldsList ---------------------------------------------------------------------

int TastFieldsList::AddField(TastNodeBase **field, TastNodeClass declaringClass)
{
    // Capacity grows 0, 4, 8, 16 and so on. Entries hold the address of the owner's pointer, not
    // its value, so a registered field must stay at the same address as long as the list is used.
    if (m_fields.capacity() == m_fields.size())
        m_fields.reserve(m_fields.empty() ? 4 : m_fields.size() * 2);
    m_fields.push_back(Entry{field, declaringClass});
    return int(m_fields.size()) - 1;
}

// ---- TastNodeBase -----------------------------------------------------------------------

namespace {
// Relaxed: a count for measuring work, read after the work is done.
std::atomic<quint64> g_nodesMade{0};
} // namespace

TastNodeBase::TastNodeBase(TztBaseSQLContext *context) : m_context(context)
{
    g_nodesMade.fetch_add(1, std::memory_order_relaxed);
}

// A running total for the whole process: freeing a node does not lower it, so measure work as the
// difference between two readings.
quint64 TastNodeBase::NodesMade()
{
    return g_nodesMade.load(std::memory_order_relaxed);
}

namespace {
std::atomic<quint64> g_stepsTaken{0};
} // namespace

quint64 TastNodeBase::StepsTaken()
{
    return g_stepsTaken.load(std::memory_order_relaxed);
}

// Called by GetChildren and WriteSQL, so StepsTaken reflects how often nodes were expanded or
// written.
void TastNodeBase::CountStep()
{
    g_stepsTaken.fetch_add(1, std::memory_order_relaxed);
}

TastNodeBase::~TastNodeBase()
{
    FreeChildFields();
}

// Goes from the last registered field to the first. While a DestroyNode loop is running, the
// children are queued and taken from the back, so the first field is then deleted first.
void TastNodeBase::FreeChildFields()
{
    for (int i = m_fields.Count() - 1; i >= 0; --i)
        FreeChildField(m_fields.GetFieldAddress(i));
}

void TastNodeBase::FreeChildField(TastNodeBase **field)
{
    // The field is cleared before the node is freed, so nothing that reads it during destruction
    // finds a dangling pointer.
    TastNodeBase *node = *field;
    *field = nullptr;
    DestroyNode(node);
}

void TastNodeBase::CloneChildField(TastNodeBase **field, const TastNodeBase *source)
{
    // The old child goes first; if Clone then throws, the field stays null rather than pointing at
    // freed memory. The copy is made in this node's context, not in that of the source.
    FreeChildField(field);
    if (source)
        *field = source->Clone(m_context);
}

// Makes this node a deep copy of the source's registered children, data source and statistics. The
// code after the null check dereferences source, so RaiseAssignError must not return.
void TastNodeBase::Assign(const TastNodeBase *source)
{
    if (!source)
        RaiseAssignError(source, this);
    Datasource = source->Datasource;
    if (source->m_objectStats || source->m_columnStats) {
        // Creates and empties both lists, so a kind of statistics the source lacks ends up empty
        // here. If the source has neither, this node keeps its own.
        EnsureNodeStatistics();
        if (source->m_columnStats)
            m_columnStats->Assign(source->m_columnStats.get());
        if (source->m_objectStats)
            m_objectStats->Assign(source->m_objectStats.get());
    }
    const TastFieldsList &theirs = source->m_fields;
    for (int i = 0; i < m_fields.Count(); ++i) {
        // Fields correspond only if both index and declaring class agree, which lets related
        // classes share the fields of their common base. With three fields here and two in the
        // source, the third is freed.
        if (i < theirs.Count() && theirs.GetFieldClass(i) == m_fields.GetFieldClass(i)) {
            TastNodeBase *child = *theirs.GetFieldAddress(i);
            if (child == *m_fields.GetFieldAddress(i))
                continue;   // assigning a node from itself
            CloneChildField(m_fields.GetFieldAddress(i), child);
        } else {
            FreeChildField(m_fields.GetFieldAddress(i));
        }
    }
}

// Creates an object of the node's actual class and fills it through Assign, which clones the
// children in turn. The caller owns the result; if Assign throws, the partial copy is destroyed
// first.
TastNodeBase *TastNodeBase::Clone(TztBaseSQLContext *context) const
{
    TastNodeClass cls = ClassType();
    if (!cls->Create)
        throw Exception(QStringLiteral("Cannot clone an abstract %1").arg(ClassName()));
    TastNodeBase *copy = cls->Create(context);
    try {
        copy->Assign(this);
    } catch (...) {
        DestroyNode(copy);
        throw;
    }
    return copy;
}

// Besides creating missing lists, this empties existing ones, so calling it after gathering
// discards the results.
void TastNodeBase::EnsureNodeStatistics()
{
    if (!m_objectStats)
        m_objectStats = std::make_unique<TztStatsObjects>(m_context);
    if (!m_columnStats)
        m_columnStats = std::make_unique<TztStatsColumns>(m_context);
    m_objectStats->Clear();
    m_columnStats->Clear();
}

// Merges only the direct children's lists into this node's, so the children must have gathered
// already. A kind is skipped unless both sides have a list for it; the result sums what MergeFrom
// returned.
int TastNodeBase::GatherStatistics()
{
    int added = 0;
    TastNodeList children;
    GetChildren(children);
    for (TastNodeBase *child : children) {
        if (child->m_objectStats && m_objectStats)
            added += m_objectStats->MergeFrom(child->m_objectStats.get());
        if (child->m_columnStats && m_columnStats)
            added += m_columnStats->MergeFrom(child->m_columnStats.get());
    }
    return added;
}

int TastNodeBase::GatherStatisticsRecursive()
{
    // Post-order with an explicit stack, so long chains do not exhaust the thread's stack.
    // A statement below the root gathers through its own override (WITH clause first).
    struct Frame
    {
        TastNodeBase *Node;
        // Set once the children have been pushed. The node is then met a second time, after its
        // children are finished, and merges their results.
        bool Expanded;
    };
    int total = 0;
    std::vector<Frame> stack{{this, false}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        TastNodeBase *node = top.Node;
        if (top.Expanded) {
            stack.pop_back();
            total += node->GatherStatistics();
            continue;
        }
        // The root is exempt: a sub-select as root would otherwise be handed straight back to its
        // own GatherStatisticsRecursive without being expanded.
        if (node != this && dynamic_cast<TSQLSubSelectStatement *>(node)) {
            stack.pop_back();
            total += node->GatherStatisticsRecursive();
            continue;
        }
        // Must be set before the pushes below, which may reallocate the stack and invalidate top.
        top.Expanded = true;
        TastNodeList children;
        node->GetChildren(children);
        // Pushed in reverse so that the first child is on top and gathers first.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(Frame{*it, false});
    }
    return total;
}

// Appends the non-null children in the order they were registered and does not clear the list, so
// a caller reusing a list must empty it.
void TastNodeBase::GetChildren(TastNodeList &list) const
{
    CountStep();
    for (int i = 0; i < m_fields.Count(); ++i)
        if (TastNodeBase *child = *m_fields.GetFieldAddress(i))
            list.push_back(child);
}

void TastNodeBase::ReplaceSubSelectChildren(void *parameter, TztProxyFactory proxyFactory)
{
    for (int i = 0; i < m_fields.Count(); ++i) {
        TastNodeBase **field = m_fields.GetFieldAddress(i);
        auto *sub = dynamic_cast<TSQLSubSelectStatement *>(*field);
        // A sub-select that is already a proxy is left alone, so running the replacement again
        // does not wrap it twice.
        if (sub && !dynamic_cast<TSQLSubSelectStatementProxy *>(sub)) {
            *field = nullptr;   // the proxy takes the sub-select over
            *field = proxyFactory(m_context, sub, parameter);
        }
    }
}

void TastNodeBase::PrepareAndFixup(const std::vector<TSQLWithClauseItem *> &cteList,
                                   const TztSourceList &sourceList)
{
    TztPrepareAndFixupVisitor visitor;
    visitor.Run(this, cteList, sourceList);
}

// The flag covers this node alone; descendants are detached either way. Passing false on a root
// therefore detaches everything below it but not the root.
void TastNodeBase::DetachFromSources(bool flag)
{
    if (flag)
        DetachFromSource();
    TastNodeList children;
    GetChildren(children);
    for (TastNodeBase *child : children)
        child->DetachFromSources(true);
}

void TastNodeBase::WriteOptionalNode(TastNode *child, TSQLBuilder *builder,
                                     TSQLBuilderSelectFormat *format, bool requestSeparator) const
{
    // Returning here also skips the separator request, so an absent child leaves no separator
    // behind.
    if (!child)
        return;
    child->WriteSQL(builder, format);
    if (requestSeparator)
        builder->RequestSeparator(3);
}

// ---- TastExtender, TastNode ---------------------------------------------------------------

TastExtender::TastExtender(TztBaseSQLContext *context) : TastNodeBase(context) {}

int TastExtender::GetNodeInfo(TastNode *node, int argument)
{
    return node->GetNodeInfo(argument);
}

void TastExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                TSQLBuilderSelectFormat *format)
{
    // Calls BuildSQL rather than WriteSQL, which would look up the extender again and come back
    // here without end.
    node->BuildSQL(builder, format);
}

TastNode::TastNode(TztBaseSQLContext *context) : TastExtender(context)
{
    // This runs before the constructors of derived nodes, so the extender is field 0: it is cloned
    // by Assign, freed with the node and listed by GetChildren as the first child.
    AddField(m_extender, &StaticClass);
}

int TastNode::GetNodeInfo(int)
{
    return 0;
}

TastExtender *TastNode::GetExtender()
{
    TztBaseSQLContext *context = Context();
    const unsigned generation = context ? context->ProviderGeneration() : 1;
    if (m_extenderGeneration != generation)
        UpdateExtender();
    return m_extender.Get();
}

void TastNode::ProviderChanged(TztObject *)
{
    UpdateExtender();
}

void TastNode::UpdateExtender()
{
    TztBaseSQLContext *context = Context();
    // Recorded before any early return, so a missing provider or extender class does not cause a
    // new lookup on each GetExtender call.
    m_extenderGeneration = context ? context->ProviderGeneration() : 1;
    TztBaseSyntaxProvider *provider = context ? context->SyntaxProvider() : nullptr;
    if (!provider)
        return;   // no provider: the node keeps what it has
    TastNodeClass cls = provider->FindExtenderClass(ClassType(), true);
    TastExtender *current = m_extender.Get();
    if (!cls) {
        m_extender.Set(nullptr);
        return;
    }
    if (current && current->ClassType() == cls)
        return;
    auto *fresh = static_cast<TastExtender *>(cls->Create(context));
    if (current) {
        try {
            // Assign clones the fields, so the old extender is still whole if this fails and
            // remains in place.
            fresh->Assign(current);   // the old extender hands its fields over
        } catch (...) {
            DestroyNode(fresh);
            throw;
        }
    }
    m_extender.Set(fresh);
}

// Entry point for writing a node: the extender may replace the text, or fall back to BuildSQL.
// Calling BuildSQL directly bypasses the provider's extender.
void TastNode::WriteSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    CountStep();
    if (TastExtender *extender = GetExtender())
        extender->WriteNodeSQL(this, builder, format);
    else
        BuildSQL(builder, format);
}

void TastNode::BuildSQL(TSQLBuilder *, TSQLBuilderSelectFormat *) {}

void TastNode::Assign(const TastNodeBase *source)
{
    TastNodeBase::Assign(source);
    // The cloned extender (if any) is current for now; a later provider change re-checks it.
    if (m_extender)
        m_extenderGeneration = Context() ? Context()->ProviderGeneration() : 1;
    else
        m_extenderGeneration = 0;
}

TastNodeBase *TastNode::Clone(TztBaseSQLContext *context) const
{
    auto *copy = static_cast<TastNode *>(TastNodeBase::Clone(context));
    // A clone in another context follows that context's provider.
    copy->UpdateExtender();
    return copy;
}

// ---- visitor ------------------------------------------------------------------------------

TastNodeVisitor::Param::~Param() = default;

TastNodeVisitor::~TastNodeVisitor() = default;

void TastNodeVisitor::Visit(TastNodeBase *root, Param *startParameter)
{
    VisitNode(root, nullptr, startParameter);
}

void TastNodeVisitor::GetChildNodes(TastNodeBase *node, Param *, Param *, TastNodeBase *,
                                    TastNodeList &children)
{
    node->GetChildren(children);
}

void TastNodeVisitor::LeaveNode(TastNodeBase *, Param *, Param *, TastNodeBase *) {}

// Calls EnterNode on the way down and LeaveNode once all children are done. The parameter returned
// by EnterNode is owned by the frame and is passed to the children as their parent parameter.
void TastNodeVisitor::VisitNode(TastNodeBase *node, TastNodeBase *parent, Param *parentParameter)
{
    struct Frame
    {
        TastNodeBase *Node;
        TastNodeBase *Parent;
        Param *ParentParam;
        // Held on the heap, so the raw pointers that child frames keep to it stay valid when the
        // stack reallocates and moves its frames.
        std::unique_ptr<Param> Own;
        TastNodeList Children;
        size_t Next = 0;
    };
    std::vector<Frame> stack;
    auto enter = [&](TastNodeBase *n, TastNodeBase *p, Param *pp) {
        Frame frame{n, p, pp, nullptr, {}, 0};
        // Runs before the push: if EnterNode throws, this node was not entered and gets no
        // LeaveNode. If GetChildNodes throws, the frame is already on the stack and is left by the
        // handler below.
        frame.Own.reset(EnterNode(n, p, pp));
        stack.push_back(std::move(frame));
        Frame &top = stack.back();
        GetChildNodes(n, top.Own.get(), pp, p, top.Children);
    };
    try {
        enter(node, parent, parentParameter);
        while (!stack.empty()) {
            Frame &top = stack.back();
            if (top.Next < top.Children.size()) {
                TastNodeBase *child = top.Children[top.Next++];
                // The push inside enter may invalidate top, so it is fetched afresh on the next
                // pass.
                enter(child, top.Node, top.Own.get());
                continue;
            }
            LeaveNode(top.Node, top.Own.get(), top.ParentParam, top.Parent);
            stack.pop_back();
        }
    } catch (...) {
        // Leave every node still entered, innermost first, then pass the error on.
        while (!stack.empty()) {
            Frame &top = stack.back();
            // Errors from LeaveNode are dropped here, so the outer nodes are still left and the
            // rethrow passes on the original error.
            try {
                LeaveNode(top.Node, top.Own.get(), top.ParentParam, top.Parent);
            } catch (...) {
            }
            stack.pop_back();
        }
        throw;
    }
}

// ---- free functions -----------------------------------------------------------------------

TastNodeBase *CloneNode(const TastNodeBase *node, TztBaseSQLContext *context)
{
    return node ? node->Clone(context) : nullptr;
}

// A null node gives whatever text an empty build produces. EndBuild runs on the error path too,
// keeping it paired with BeginBuild.
QString GetNodeSQL(TastNode *node, TSQLBuilder *builder)
{
    builder->BeginBuild();
    try {
        if (node)
            node->WriteSQL(builder, builder->MainQueryFormat());
    } catch (...) {
        builder->EndBuild();
        throw;
    }
    builder->EndBuild();
    return builder->Text();
}

namespace {

/// Pre-order walk below \a node with an explicit stack; \a visit gets every descendant.
template <class F>
void WalkDescendants(TastNodeBase *node, F visit)
{
    std::vector<TastNodeBase *> stack;
    TastNodeList children;
    node->GetChildren(children);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        stack.push_back(*it);
    while (!stack.empty()) {
        TastNodeBase *current = stack.back();
        stack.pop_back();
        // The visit comes before the children are read, so changes it makes to this node's
        // children are followed. It must not free nodes still waiting on the stack.
        visit(current);
        children.clear();
        current->GetChildren(children);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
}

} // namespace

// Appends to the list and keeps what it already holds. If A has B and C, B has D and E, C has F,
// and D has G, the result is B, C, D, E, G, F: not level by level, since B's subtree is finished
// before C is expanded.
void CollectDescendants(TastNodeBase *node, TastNodeList &list)
{
    // The children of a node, then, child by child, the same for each child: every child is
    // listed before any of its own children. An explicit stack of list ranges keeps deep trees
    // off the thread's stack.
    TastNodeList children;
    node->GetChildren(children);
    const size_t start = list.size();
    list.insert(list.end(), children.begin(), children.end());
    struct Frame
    {
        // Positions in the list rather than iterators, because appending grandchildren may
        // reallocate it.
        size_t Begin, End, Next;
    };
    std::vector<Frame> stack{{start, list.size(), start}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.Next >= top.End) {
            stack.pop_back();
            continue;
        }
        TastNodeBase *child = list[top.Next++];
        TastNodeList grandChildren;
        child->GetChildren(grandChildren);
        const size_t begin = list.size();
        list.insert(list.end(), grandChildren.begin(), grandChildren.end());
        stack.push_back(Frame{begin, list.size(), begin});
    }
}

void ProcessNodeTree(TastNodeBase *node)
{
    node->ProcessNode();
    WalkDescendants(node, [](TastNodeBase *n) { n->ProcessNode(); });
}

// Leaves out the node itself, unlike ProcessNodeTree and the collecting functions beside it.
void ForEachDescendant(TastNodeBase *node, void (*callback)(void *data, TastNodeBase *node),
                       void *data)
{
    WalkDescendants(node, [&](TastNodeBase *n) { callback(data, n); });
}

void CollectColumnReferences(TastNodeBase *node, TztColumnList &list)
{
    node->CollectColumnReference(list);
    WalkDescendants(node, [&](TastNodeBase *n) { n->CollectColumnReference(list); });
}

// The node itself counts, so a sub-select passed in gives true at once. Visiting order does not
// affect the answer, so children are pushed unreversed.
bool HoldsSubSelect(TastNodeBase *node)
{
    std::vector<TastNodeBase *> stack{node};
    while (!stack.empty()) {
        TastNodeBase *current = stack.back();
        stack.pop_back();
        if (dynamic_cast<TSQLSubSelectStatement *>(current))
            return true;
        TastNodeList children;
        current->GetChildren(children);
        stack.insert(stack.end(), children.begin(), children.end());
    }
    return false;
}

void CollectReferencedSources(TastNodeBase *node, TztSourceList &list)
{
    node->CollectSourceReference(list);
    WalkDescendants(node, [&](TastNodeBase *n) { n->CollectSourceReference(list); });
}

// Only child fields are examined, so a sub-select passed as the root is not replaced itself.
void ReplaceSubSelects(TastNodeBase *node, void *parameter, TztProxyFactory proxyFactory)
{
    // Children are taken after the replacement, so a proxy (which has no children) stops the
    // walk below it.
    std::vector<TastNodeBase *> stack{node};
    while (!stack.empty()) {
        TastNodeBase *current = stack.back();
        stack.pop_back();
        current->ReplaceSubSelectChildren(parameter, proxyFactory);
        TastNodeList children;
        current->GetChildren(children);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
}

// Gives the node and all its descendants empty lists. Run it before GatherStatisticsRecursive, and
// fill the lists in between.
void ResetNodeStatistics(TastNodeBase *node)
{
    node->EnsureNodeStatistics();
    WalkDescendants(node, [](TastNodeBase *n) { n->EnsureNodeStatistics(); });
}

} // namespace Qb
