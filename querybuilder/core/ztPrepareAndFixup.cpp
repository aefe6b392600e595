/*
 * Binds a parsed query tree to its sources and metadata: names get their source, sources their
 * columns, SELECT blocks their result fields, and parameters compared with a column take that
 * column's details. GetChildNodes puts the children of a node into the order binding needs,
 * EnterNode opens scopes and adds sources to them, and LeaveNode binds a node once its children
 * are done. The scope is a pair of lists, with-items and sources, that nested params share by
 * pointer and cut back to a saved size when a param that saved it is destroyed. Null entries in
 * the source list separate the nested SELECT levels. A second run over the same tree must give the
 * same result, so the binding methods first recover what an earlier run replaced.
 */
#include "querybuilder/core/ztPrepareAndFixup.h"

#include "querybuilder/core/ztConditions.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <algorithm>

namespace Qb {

// ---- TztPrepareAndFixupParam --------------------------------------------------------------

TztPrepareAndFixupParam::TztPrepareAndFixupParam(TztPrepareAndFixupParam *parent,
                                                 TastNodeBase *node)
    : ParentParam(parent), ParamNode(node)
{
    // The lists are shared, not copied: what a child adds stays visible to its later siblings
    // until a param that called SaveCounts is destroyed.
    if (parent) {
        WithItems = parent->WithItems;
        SourcesInScope = parent->SourcesInScope;
        BlockStart = parent->BlockStart;
        Hidden = parent->Hidden;
    } else {
        CreateOwnLists();
    }
}

TztPrepareAndFixupParam::~TztPrepareAndFixupParam()
{
    // Must come before the lists are deleted, since RestoreCounts resizes them.
    if (RestoreOnFree)
        RestoreCounts();
    if (OwnsLists) {
        delete WithItems;
        delete SourcesInScope;
    }
}

// Cuts this param, and the params later created below it, off from the enclosing scope. The
// pointers taken over from the parent are simply dropped, because OwnsLists is still false for
// them; only lists made by an earlier call here are deleted.
void TztPrepareAndFixupParam::CreateOwnLists()
{
    if (OwnsLists) {
        delete WithItems;
        delete SourcesInScope;
    }
    OwnsLists = true;
    WithItems = new std::vector<TSQLWithClauseItem *>();
    SourcesInScope = new TztSourceList();
    BlockStart = 0;
    Hidden = nullptr;
}

// Remembers sizes, not contents, so it is only right as long as entries are appended at the end
// and none is inserted or removed below the saved size.
void TztPrepareAndFixupParam::SaveCounts()
{
    SavedWithItemsCount = WithItems->size();
    SavedSourcesCount = SourcesInScope->size();
    RestoreOnFree = true;
}

// Only ever shrinks the lists. With 2 sources saved and a separator plus 3 sources added since,
// the list goes from 6 entries back to 2.
void TztPrepareAndFixupParam::RestoreCounts()
{
    if (WithItems->size() > SavedWithItemsCount)
        WithItems->resize(SavedWithItemsCount);
    if (SourcesInScope->size() > SavedSourcesCount)
        SourcesInScope->resize(SavedSourcesCount);
}

// Appends at the end, which gives these items precedence over the ones already there:
// BindFromObject searches from the end.
void TztPrepareAndFixupParam::AddWithItems(const std::vector<TSQLWithClauseItem *> &items)
{
    WithItems->reserve(WithItems->size() + items.size());
    WithItems->insert(WithItems->end(), items.begin(), items.end());
}

void TztPrepareAndFixupParam::AddSources(const TztSourceList &sources)
{
    SourcesInScope->reserve(SourcesInScope->size() + sources.size());
    SourcesInScope->insert(SourcesInScope->end(), sources.begin(), sources.end());
}

// ---- the run ------------------------------------------------------------------------------

void TztPrepareAndFixupVisitor::Run(TastNodeBase *node,
                                    const std::vector<TSQLWithClauseItem *> &cteList,
                                    const TztSourceList &sourceList)
{
    // With no parent, the constructor creates the root lists, which live until this param goes out
    // of scope after the whole walk.
    std::unique_ptr<TztPrepareAndFixupParam> start(new TztPrepareAndFixupParam(nullptr, nullptr));
    start->AddWithItems(cteList);
    // These sources get no separator after them here; the first SELECT block pushes its own, so
    // they form an outer level that the block's own sources take precedence over.
    start->AddSources(sourceList);
    VisitNode(node, nullptr, start.get());
}

namespace {

// A null node, or one that is not among the children, leaves the list as it is. The other children
// keep their relative order.
void MoveToFront(TastNodeList &children, TastNodeBase *node)
{
    auto it = std::find(children.begin(), children.end(), node);
    if (it == children.end() || !node)
        return;
    children.erase(it);
    children.insert(children.begin(), node);
}

void MoveToEnd(TastNodeList &children, TastNodeBase *node)
{
    auto it = std::find(children.begin(), children.end(), node);
    if (it == children.end() || !node)
        return;
    children.erase(it);
    children.push_back(node);
}

/// The children that make up a source itself (its name, arguments, statement, column list);
/// the others are its join kind, ON condition and alias.
bool IsSourceContent(TSQLFromSource *source, TastNodeBase *child)
{
    if (auto *o = dynamic_cast<TSQLFromObject *>(source))
        return child == o->SourceName.Get();
    if (auto *f = dynamic_cast<TSQLFromFunction *>(source))
        return child == f->FunctionName.Get() || child == f->Arguments.Get();
    if (auto *q = dynamic_cast<TSQLFromQuery *>(source))
        return child == q->Statement.Get() || child == q->ColumnList.Get();
    if (auto *n = dynamic_cast<TSQLFromNodesList *>(source))
        return child == n->ListNode.Get() || child == n->ColumnList.Get();
    return false;
}

/// The node of \a param is a union of several parts (a statement or a bracketed union).
bool IsUnionPart(TztPrepareAndFixupParam *param)
{
    auto *parts = param ? dynamic_cast<TSQLSubQueryExpressions *>(param->ParamNode) : nullptr;
    return parts && parts->GetCount() > 1;
}

// A group is itself a source, so it has to be ruled out by name. Its items enter the scope one by
// one, the group never does, and callers rely on a true result for their static_cast to
// TSQLFromSource.
bool IsPlainSource(TastNodeBase *node)
{
    return dynamic_cast<TSQLFromSource *>(node) && !dynamic_cast<TSQLFromGroup *>(node);
}

/// A column's own name read in quotes, where the dialect keeps such names: the field a bound
/// column takes its name from is spelled the same, but only the quotes keep that spelling on
/// a server that folds unquoted names (the metadata's names keep none).
struct KeptDelimited
{
    QString Text;
    char16_t Quote = 0;
    bool Kept = false;

    // Has to be built before the column's parts are replaced, because it reads the token that the
    // replacement removes.
    KeptDelimited(TSQLObjectColumn *column, TztBaseSyntaxProvider *provider)
    {
        auto *own = dynamic_cast<TastTokenIdentifier *>(column->LastPart());
        Kept = own && own->KeepsReadQuote(provider);
        if (Kept) {
            Text = own->Text();
            Quote = own->ReadQuote();
        }
    }

    // Puts the quotes back only if the new last part is spelled exactly as the old one. A column
    // read as "Name" and bound to a field Name gets them back; if the field is spelled NAME, it
    // does not.
    void Restore(TSQLObjectColumn *column) const
    {
        auto *own = Kept ? dynamic_cast<TastTokenIdentifier *>(column->LastPart()) : nullptr;
        if (own && own->Text() == Text) {
            own->SetCaseSensitive(true);
            own->SetReadQuote(Quote);
        }
    }
};

} // namespace

// Gives the children in the order binding needs rather than the order they are written in, so that
// a scope is filled before anything that looks names up in it. The partitions below keep the
// relative order within each half.
void TztPrepareAndFixupVisitor::GetChildNodes(TastNodeBase *node, Param *, Param *, TastNodeBase *,
                                              TastNodeList &children)
{
    node->GetChildren(children);
    if (auto *statement = dynamic_cast<TSQLSubSelectStatement *>(node)) {
        statement->SourcesDetached = false;   // bound again from here
        // The second move takes the front, so the order becomes ORDER BY, WITH, then the rest. The
        // statement's ORDER BY is thus bound before the statement has added any source or
        // with-item to the scope.
        MoveToFront(children, statement->WithClause);
        MoveToFront(children, statement->OrderBy);
    } else if (auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(node)) {
        // The FROM clause fills the scope, so it must precede the select items and conditions that
        // refer to its sources.
        MoveToFront(children, block->FromClause);
        MoveToEnd(children, block->OrderBy);
    } else if (dynamic_cast<TSQLWithClause *>(node)) {
        // The items keep their written order and each joins the scope as it is left, so an item
        // sees the ones before it, and whatever else the clause holds comes after all of them.
        TastNodeList items, rest;
        for (TastNodeBase *child : children)
            (dynamic_cast<TSQLWithClauseItem *>(child) ? items : rest).push_back(child);
        children = items;
        children.insert(children.end(), rest.begin(), rest.end());
    } else if (dynamic_cast<TSQLFromGroup *>(node)) {
        TastNodeList sources, rest;
        for (TastNodeBase *child : children)
            (dynamic_cast<TSQLFromSource *>(child) ? sources : rest).push_back(child);
        children = sources;
        children.insert(children.end(), rest.begin(), rest.end());
    } else if (IsPlainSource(node)) {
        // The source itself first, so that its columns are known before its ON condition.
        auto *source = static_cast<TSQLFromSource *>(node);
        TastNodeList content, rest;
        for (TastNodeBase *child : children)
            (IsSourceContent(source, child) ? content : rest).push_back(child);
        children = content;
        children.insert(children.end(), rest.begin(), rest.end());
    }
}

// Creates the param for a node and adjusts the scope its children will see. Changes to the shared
// lists are undone by the param's destructor if SaveCounts was called here; ownership of the param
// passes to the caller.
TastNodeVisitor::Param *TztPrepareAndFixupVisitor::EnterNode(TastNodeBase *node,
                                                             TastNodeBase *parent,
                                                             Param *parentParameter)
{
    auto *parentParam = static_cast<TztPrepareAndFixupParam *>(parentParameter);
    std::unique_ptr<TztPrepareAndFixupParam> param(new TztPrepareAndFixupParam(parentParam, node));

    // A source's columns are loaded as soon as the source itself is prepared: before its
    // ON condition, alias and join kind.
    if (IsPlainSource(parent) && parentParam && !parentParam->SourceLoaded
        && !IsSourceContent(static_cast<TSQLFromSource *>(parent), node)) {
        // Runs on the first child that is not content; the flag keeps later children from loading
        // again. A source without any such child is loaded in LeaveNode.
        LoadSourceFields(static_cast<TSQLFromSource *>(parent), parentParam);
        parentParam->SourceLoaded = true;
    }

    if (auto *statement = dynamic_cast<TSQLSubSelectStatement *>(node)) {
        auto *query = dynamic_cast<TSQLFromQuery *>(parent);
        if (query && query->Statement.Get() == statement)
            param->CreateOwnLists();   // a derived table sees nothing of the query around it
        else
            param->SaveCounts();
    } else if (dynamic_cast<TSQLSubQuerySelectExpression *>(node)) {
        // The counts are saved before the separator is pushed, so that the separator goes away
        // with the block's sources. With 2 outer sources in the list, the separator lands at index
        // 2 and BlockStart becomes 3, the index of the block's first own source.
        param->SaveCounts();
        param->SourcesInScope->push_back(nullptr);   // a level of its own
        param->BlockStart = param->SourcesInScope->size();
    } else if (auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(parent);
               block && parentParam && node == block->OrderBy.Get()
               && IsUnionPart(parentParam->ParentParam)) {
        // Written after a union's last SELECT without brackets, ORDER BY sorts the whole
        // union: it names the union's output columns, none of that SELECT's sources.
        param->CreateOwnLists();
    } else if (auto *source = dynamic_cast<TSQLFromSource *>(parent);
               source && parentParam && node == source->JoinCondition.Get()) {
        // An ON condition sees the sources of its own join chain (a comma ends a chain, a
        // nested join is a chain of its own), not the rest of its SELECT block.
        TztPrepareAndFixupParam *groupParam = parentParam->ParentParam;
        // For a top-level block with items a, b and c, where only c has a join kind, the list is
        // null, a, b, c. BlockStart is 1 and b moved ChainStart to 2, so the ON condition of c
        // gets the range 1 to 2 hidden, which is a alone.
        if (groupParam && dynamic_cast<TSQLFromGroup *>(groupParam->ParamNode)
            && groupParam->ChainStart > param->BlockStart) {
            // The range is stored in this param and linked to the one already in force, so params
            // below may point to it while this one lives. An outer range always lies at lower
            // indexes, which the backward scan in FindBareColumnSource depends on.
            param->OwnHidden = {param->BlockStart, groupParam->ChainStart, param->Hidden};
            param->Hidden = &param->OwnHidden;
        }
    }
    // A nested group starts a chain of its own at the current end of the list. As a group is also
    // a source, the next check may move the parent's chain start as well.
    if (dynamic_cast<TSQLFromGroup *>(node))
        param->ChainStart = param->SourcesInScope->size();
    if (auto *item = dynamic_cast<TSQLFromSource *>(node);
        item && !item->JoinKind && parentParam && dynamic_cast<TSQLFromGroup *>(parent)) {
        parentParam->ChainStart = parentParam->SourcesInScope->size();   // a chain begins
    }
    if (IsPlainSource(node)) {
        // The chain start above had to be taken first: it must be the index this source is about
        // to occupy.
        param->AddSource(static_cast<TSQLFromSource *>(node));
        // Objects and functions can load their columns at once. A derived table or nodes list has
        // to wait until its content has been visited, so it is loaded by the check above for its
        // next child, or in LeaveNode.
        if (auto *object = dynamic_cast<TSQLFromObject *>(node)) {
            BindFromObject(object, param.get());
            param->SourceLoaded = true;
        } else if (auto *function = dynamic_cast<TSQLFromFunction *>(node)) {
            LoadSourceFields(function, param.get());
            param->SourceLoaded = true;
        }
    }
    return param.release();
}

// Binds on the way out, when everything below the node is already bound: a comparison finds its
// column with a source, and a block finds its select items resolved. The first matching type ends
// the dispatch.
void TztPrepareAndFixupVisitor::LeaveNode(TastNodeBase *node, Param *parameter, Param *,
                                          TastNodeBase *)
{
    auto *param = static_cast<TztPrepareAndFixupParam *>(parameter);
    if (dynamic_cast<TSQLSubSelectStatement *>(node))
        return;
    if (auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(node)) {
        // Needs the sources loaded and the select items bound, so it cannot run any earlier than
        // here.
        BuildResultFields(block);
        return;
    }
    if (auto *item = dynamic_cast<TSQLWithClauseItem *>(node)) {
        BuildWithItemFields(item);
        // The list is shared with the enclosing statement, so the item outlives its own param and
        // is visible to later items and to the main query. Its own statement was visited before
        // this point, without it.
        param->AddWithItem(item);
        return;
    }
    // Must stand before the test for TSQLFromSource, which a group would pass too.
    if (dynamic_cast<TSQLFromGroup *>(node))
        return;
    if (auto *source = dynamic_cast<TSQLFromSource *>(node)) {
        if (!param->SourceLoaded) {
            LoadSourceFields(source, param);
            param->SourceLoaded = true;
        }
        return;
    }
    if (auto *column = dynamic_cast<TSQLObjectColumn *>(node)) {
        BindColumn(column, param);
        return;
    }
    if (auto *name = dynamic_cast<TSQLDatabaseObject *>(node)) {
        BindDatabaseObject(name, param);
        return;
    }
    if (auto *binary = dynamic_cast<TSQLExpressionOperatorBinary *>(node)) {
        TypeComparisonParameter(binary);
        return;
    }
    if (auto *between = dynamic_cast<TSQLExpressionBetween *>(node)) {
        TypeBetweenParameters(between);
        return;
    }
    if (auto *like = dynamic_cast<TSQLExpressionLikeTemplate *>(node)) {
        TypeLikeParameter(like);
        return;
    }
    if (auto *in = dynamic_cast<TSQLExpressionInSet *>(node))
        TypeInSetParameters(in);
}

// ---- binding ------------------------------------------------------------------------------

namespace {

// Yields null for a missing name, for a qualified one such as s.t, and for a single part that is
// not an identifier.
TastTokenIdentifier *SingleIdentifier(const TSQLQualifiedName *name)
{
    if (!name || name->PartCount() != 1)
        return nullptr;
    return dynamic_cast<TastTokenIdentifier *>(name->LastPart());
}

// The outermost part of the name, s for s.t.c; for a name of one part it is that part itself.
TastTokenIdentifier *FirstIdentifier(const TSQLQualifiedName *name)
{
    if (!name || name->PartCount() == 0)
        return nullptr;
    return dynamic_cast<TastTokenIdentifier *>(name->DottedPart(0));
}

// Ignores case whatever the dialect. An object without an alternative name matches nothing, not
// even an empty text.
bool SameAltName(const TztMetadataObject *object, const QString &text)
{
    return object && !object->AltName().isEmpty() && object->AltName().toUpper() == text.toUpper();
}

} // namespace

// Resolves a name in FROM by trying the with-items in scope, then alternative names, then the
// metadata's own names. If none fits, the object is left without metadata but its fields are still
// loaded.
void TztPrepareAndFixupVisitor::BindFromObject(TSQLFromObject *object,
                                               TztPrepareAndFixupParam *param)
{
    TztBaseSQLContext *context = object->Context();
    if (!object->SourceName)
        object->SourceName = new TSQLDatabaseObject(context);
    TSQLDatabaseObject *name = object->SourceName;
    object->WithItem = nullptr;
    // An earlier run may have replaced the typed alternative name by the full name. Putting it
    // back lets the lookup start from the same point again; this has to happen before the metadata
    // object is reset below.
    if (TztMetadataObject *bound = object->GetMetadataObject()) {
        if (!bound->AltName().isEmpty()) {
            name->Clear();
            name->AppendIdentifier(bound->AltName(), false);
        }
    }
    object->SetMetadataObject(nullptr);

    TastTokenIdentifier *single = SingleIdentifier(name);
    // Only a name of one part can mean a with-item; s.x goes straight to the metadata even if an
    // item x exists.
    if (single) {
        const std::vector<TSQLWithClauseItem *> &items = *param->WithItems;
        // Searched from the end, so that with two items of the same name in scope the inner or
        // later one wins.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            TSQLWithClauseItem *item = *it;
            if (item->QueryName && context->CompareIdentifiers(item->QueryName, single) == 0) {
                object->WithItem = item;
                break;
            }
        }
    }
    TztMetadataContainer *container = context->MetadataContainer();
    // A with-item hides a database object of the same name, so the metadata is not asked once an
    // item has been found.
    if (!object->WithItem && container) {
        TztMetadataObject *found = nullptr;
        if (single) {
            found = container->FindObjectByAltName(single->Text());
            if (found) {
                // The tree now holds the object's real name instead of the alternative one. The
                // identifier in single belonged to the parts cleared here and must not be used
                // after this.
                name->Clear();
                name->AppendParts(found->FullName());
                if (found->FullName()->DatabaseLink)
                    name->DatabaseLink = CloneToken(found->FullName()->DatabaseLink, context);
            }
        }
        if (!found)
            found = container->FindObject(name);
        object->SetMetadataObject(found);
    }
    LoadSourceFields(object, param);
    // When the walk later leaves this name node, BindDatabaseObject sees a source that is in scope
    // and returns without searching or clearing the name.
    name->Source = object;
}

// Renames by position. For fields a, b and a list x, y, z the result is x, y and a new field z; a
// shorter list leaves the remaining fields with their names. An item that is neither an alias nor
// a token renames nothing, but still takes up its position.
void TztPrepareAndFixupVisitor::RenameByColumnList(TztMetadataFieldsList *fields,
                                                   TastNodeWithList *columnList)
{
    if (!columnList)
        return;
    for (int i = 0; i < columnList->GetCount(); ++i) {
        TastNode *item = columnList->GetItem(i);
        TztMetadataField *field =
            i < fields->GetCount() ? fields->GetField(i) : fields->AddField();
        if (auto *alias = dynamic_cast<TSQLAliasExpression *>(item)) {
            field->SetNameFromAlias(alias);
        } else if (auto *token = dynamic_cast<TastToken *>(item)) {
            // A bare token is wrapped in an alias so that both kinds of item go through the same
            // naming call. It is cloned because the original stays in the column list.
            TastPtr<TSQLAliasExpression> alias(new TSQLAliasExpression(fields->Context()));
            alias->AliasName = CloneToken(token, fields->Context());
            field->SetNameFromAlias(alias.get());
        }
    }
}

void TztPrepareAndFixupVisitor::LoadSourceFields(TSQLFromSource *source,
                                                 TztPrepareAndFixupParam *param)
{
    // The fields must be loaded before the renaming, which works on their positions.
    source->LoadFields(*param->WithItems, *param->SourcesInScope);
    if (auto *query = dynamic_cast<TSQLFromQuery *>(source))
        RenameByColumnList(query->Fields(), query->ColumnList);
    else if (auto *nodes = dynamic_cast<TSQLFromNodesList *>(source))
        RenameByColumnList(nodes->Fields(), nodes->ColumnList);
}

namespace {

/// \a source when it is one of the sources in scope, else nil.
TSQLFromSource *InScope(TSQLFromSource *source, TztPrepareAndFixupParam *param)
{
    // Compares pointers without following them, so a source remembered from an earlier run can be
    // tested even if it no longer belongs to the scope.
    const TztSourceList &sources = *param->SourcesInScope;
    return source && std::find(sources.begin(), sources.end(), source) != sources.end()
               ? source
               : nullptr;
}

/// The name that qualifies the columns of \a source: its alias, else its object's own name.
TastTokenIdentifier *ExposedName(TSQLFromSource *source)
{
    if (TastTokenIdentifier *alias = source->AliasIdentifier())
        return alias;
    // The last part is what counts: s.t exposes t. A derived table or nodes list without an alias
    // has no such name, and the result is null.
    TSQLQualifiedName *name = nullptr;
    if (auto *object = dynamic_cast<TSQLFromObject *>(source))
        name = object->SourceName;
    else if (auto *function = dynamic_cast<TSQLFromFunction *>(source))
        name = function->FunctionName;
    return name ? dynamic_cast<TastTokenIdentifier *>(name->LastPart()) : nullptr;
}

/// The source a bare column name stands for: the innermost level of the scope that has a
/// source known to hold the name (the last such source there), or none when a level nearer
/// than that has a source whose columns are unknown: the server may find the name there, so
/// it stays as typed. An ON condition does not see the sources hidden from it. Nor is a name
/// bound to a source of an outer level that a nearer source hides by its name: written
/// qualified, it would name the nearer one.
TSQLFromSource *FindBareColumnSource(TSQLObjectColumn *column, TztPrepareAndFixupParam *param,
                                     TztBaseSyntaxProvider *provider)
{
    // Example: the list is null, a, null, b, c and only a has the column, b and c being fully
    // known. The scan passes c and b, meets the separator at 2, sets levelEnd to 2 and goes on; a
    // becomes the holder, and the separator at 0 ends the scan. Entries 2 to 4 are then checked,
    // and if b is aliased as a, the result is null.
    TztBaseSQLContext *context = column->Context();
    const TztSourceList &sources = *param->SourcesInScope;
    const TztHiddenSources *hidden = param->Hidden;
    TSQLFromSource *holder = nullptr;
    bool unknown = false;
    size_t levelEnd = sources.size();    // where the level being looked at ends
    size_t holderLevelEnd = levelEnd;
    for (size_t i = sources.size(); i-- > 0;) {
        // Ranges that lie wholly above the current index have been passed; the next one in the
        // chain belongs to an outer ON condition.
        while (hidden && i < hidden->From)
            hidden = hidden->Next;
        if (hidden && i < hidden->To) {
            i = hidden->From;   // the next turn looks at the entry before the hidden ones
            continue;
        }
        TSQLFromSource *s = sources[i];
        if (!s) {
            // A level is decided as a whole. A holder found in it wins even beside a source with
            // unknown columns, while an unknown one without a holder ends the search with no
            // result.
            if (holder || unknown)
                break;
            levelEnd = i;
            continue;
        }
        if (provider->FindFieldIndex(column, s->Fields(), context) >= 0) {
            // The scan runs backwards, so the first hit is the last such source of the level;
            // further hits do not replace it.
            if (!holder) {
                holder = s;
                holderLevelEnd = levelEnd;
            }
        } else if (!s->Fields()->Known()) {
            unknown = true;
        }
    }
    TastTokenIdentifier *exposed = holder ? ExposedName(holder) : nullptr;
    for (size_t i = holderLevelEnd; exposed && i < sources.size(); ++i) {
        TastTokenIdentifier *other = sources[i] ? ExposedName(sources[i]) : nullptr;
        if (other && context->CompareIdentifiers(other, exposed) == 0)
            return nullptr;
    }
    return holder;
}

} // namespace

// Finds the source of a column, strips the qualifier that named it and replaces the remaining name
// by the field's own spelling. A column that fits no source keeps its name as typed and has
// neither source nor field.
void TztPrepareAndFixupVisitor::BindColumn(TSQLObjectColumn *column,
                                           TztPrepareAndFixupParam *param)
{
    TztBaseSQLContext *context = column->Context();
    // A column bound by an earlier run has lost the qualifier that chose its source; it keeps
    // that source while the source is in scope, so that running again changes nothing.
    TSQLFromSource *bound = InScope(column->Source, param);
    column->Source = nullptr;
    column->SetMetadataField(nullptr);
    // Records whether the query qualified the column, since binding removes the qualifier. A
    // single-part column still bound by an earlier run keeps its flag: its missing qualifier says
    // nothing about how it was read.
    if (column->PartCount() > 1)
        column->ReadQualified = true;
    else if (!bound)
        column->ReadQualified = false;
    TztBaseSyntaxProvider *provider = context->SyntaxProvider();
    if (!provider || column->KeptAsWritten)
        return;
    // The search below runs from the innermost source outwards and skips the separators, so a
    // qualifier may also name a source of an outer level.
    const TztSourceList &sources = *param->SourcesInScope;
    if (!bound && column->PartCount() == 1)
        bound = FindBareColumnSource(column, param, provider);
    // Only a qualified name is matched against the sources in scope.
    for (auto it = sources.rbegin(); column->PartCount() > 1 && it != sources.rend() && !bound;
         ++it) {
        TSQLFromSource *s = *it;
        if (!s)
            continue;
        TastTokenIdentifier *alias = s->AliasIdentifier();
        TastTokenIdentifier *first = FirstIdentifier(column);
        auto *object = dynamic_cast<TSQLFromObject *>(s);
        if (alias && first && context->CompareIdentifiers(first, alias) == 0) {
            // With a source aliased as o, the column o.id becomes id and Source alone now tells
            // where it belongs.
            column->RemoveFirstQualifier();
            bound = s;
        } else if (!alias && first && SameAltName(s->GetMetadataObject(), first->Text())) {
            column->RemoveFirstQualifier();
            bound = s;
        } else if (object && !alias) {
            // A negative count means the qualifier does not name this object; otherwise it is the
            // number of leading parts to drop. For s.t.c a count of 2 leaves c, and the check on
            // PartCount makes sure that the column's own name always remains.
            const int count = provider->MatchObjectQualifier(column, object->SourceName, context);
            if (count >= 0) {
                for (int i = 0; i < count && column->PartCount() > 1; ++i)
                    column->RemoveFirstQualifier();
                column->DatabaseLink.Set(nullptr);
                bound = s;
            } else if (provider->FindFieldIndex(column, s->Fields(), context) >= 0) {
                // The qualifier did not match, but the provider finds the name as written among
                // the fields, so the source is taken without removing any part.
                bound = s;
            }
        } else if (provider->FindFieldIndex(column, s->Fields(), context) >= 0) {
            bound = s;
        }
    }
    if (!bound)
        return;
    // The source is kept even when no field matches below, for example when its columns are not
    // known; the column then has a source but no metadata field.
    column->Source = bound;
    const int index = provider->FindFieldIndex(column, bound->Fields(), context);
    if (index >= 0) {
        TztMetadataField *field = bound->Fields()->GetField(index);
        // Captured before the parts are cleared, and applied after the field's name has been put
        // in their place.
        KeptDelimited delimited(column, provider);
        column->TastNodeWithList::Clear();
        column->AppendParts(field->Name());
        delimited.Restore(column);
        column->SetMetadataField(field);
    }
}

// Links an object name, such as the t in t.*, to the source it stands for. The search goes from
// the last source added to the first, through outer levels too, and the first match ends it;
// without a match Source stays null.
void TztPrepareAndFixupVisitor::BindDatabaseObject(TSQLDatabaseObject *name,
                                                   TztPrepareAndFixupParam *param)
{
    TztBaseSQLContext *context = name->Context();
    // A name bound by an earlier run may have no parts left (see BindColumn).
    TSQLFromSource *previous = InScope(name->Source, param);
    name->Source = previous;
    if (previous)
        return;
    TastTokenIdentifier *single = SingleIdentifier(name);
    const TztSourceList &sources = *param->SourcesInScope;
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
        TSQLFromSource *s = *it;
        if (!s)
            continue;
        TastTokenIdentifier *alias = s->AliasIdentifier();
        bool match = false;
        // An alias with an empty text counts as no alias, so the source can still be matched by
        // its object or function name.
        const bool aliased = alias && !alias->Text().isEmpty();
        if (single && aliased)
            match = context->CompareIdentifiers(alias, single) == 0;
        else if (!alias && single)
            match = SameAltName(s->GetMetadataObject(), single->Text());
        // An aliased item is named only by its alias: "t1.*" beside "t1 as t3" is the other,
        // unaliased t1, as on every server.
        if (!match && !aliased) {
            if (auto *object = dynamic_cast<TSQLFromObject *>(s))
                match = object->SourceName.Get() == name
                        || context->SameQualifiedNames(object->SourceName, name);
            else if (auto *function = dynamic_cast<TSQLFromFunction *>(s))
                match = function->FunctionName.Get() == name
                        || context->SameQualifiedNames(function->FunctionName, name);
        }
        if (!match)
            continue;
        name->Source = s;
        // Written through the source's reference name from now on; a function or derived
        // table without an alias has none, and keeps the name as read.
        const bool referable = aliased || dynamic_cast<TSQLFromObject *>(s);
        // The source's own name in FROM has to keep its parts, since a source without an alias is
        // referred to by them.
        if (!name->IsOwnSourceName() && referable)
            name->Clear();
        return;
    }
}

// ---- result fields ------------------------------------------------------------------------

namespace {

/// Adds the source's columns; answers whether they are known.
bool AddSourceResultFields(TztMetadataFieldsList *result, TSQLFromSource *source)
{
    TztMetadataFieldsList *fields = source->Fields();
    for (int i = 0; i < fields->GetCount(); ++i) {
        TztMetadataField *field = fields->GetField(i);
        // Virtual calculated fields are left out of the result; the other fields are copied, so
        // later renaming does not touch the source's own list.
        if (!field->IsVirtualCalculatedField())
            result->AddField()->Assign(field);
    }
    return fields->Known();
}

/// Adds the columns of every source of the group (and of its nested groups); answers whether
/// all of them are known.
bool AddGroupResultFields(TztMetadataFieldsList *result, TSQLFromGroup *group)
{
    bool known = true;
    for (int i = 0; i < group->GetCount(); ++i) {
        TSQLFromSource *source = group->GetItem(i);
        // The call stands before the && so that the columns are added even after an earlier source
        // turned out to be unknown.
        if (auto *nested = dynamic_cast<TSQLFromGroup *>(source))
            known = AddGroupResultFields(result, nested) && known;
        else
            known = AddSourceResultFields(result, source) && known;
    }
    return known;
}

void AddExpressionResultField(TztMetadataFieldsList *result, TSQLSelectItemExpression *item)
{
    // A computed item yields a field only if it has an alias: a + 1 as x adds x, while a + 1 alone
    // adds nothing.
    TSQLExpressionColumn *reference = GetColumnReference(item->Expression);
    if (!reference || !reference->Column) {
        if (item->Alias && item->Alias->AliasName)
            result->AddFieldFromToken(item->Alias->AliasName);
        return;
    }
    TSQLObjectColumn *column = reference->Column;
    TztMetadataField *field = nullptr;
    // A bound column copies the whole field of its source, type included. Without a source, or
    // without a field of that name, only a field carrying the column's name can be added.
    const int index = column->Source ? column->Source->Fields()->IndexOfName(column) : -1;
    if (index >= 0) {
        field = result->AddField();
        field->Assign(column->Source->Fields()->GetField(index));
    } else {
        // The server names the column by its own name, whatever qualifies it.
        TastPtr<TSQLQualifiedName> own(new TSQLQualifiedName(result->Context()));
        if (TastNode *last = column->LastPart())
            own->AppendPart(static_cast<TastNode *>(last->Clone(result->Context())));
        field = result->AddFieldWithAttributes(own.get(), 0, 0, true, false, QString(), QString(),
                                               QString());
    }
    // Assign may have brought along an expression of the source's field, which does not belong to
    // the result column. The alias comes last, as it replaces the copied name.
    field->SetExpression(QString());
    if (item->Alias)
        field->SetNameFromAlias(item->Alias);
}

} // namespace

// Rebuilds the output columns of a SELECT block from its select items, in their order. The list is
// emptied first, so running again does not double the fields.
void TztPrepareAndFixupVisitor::BuildResultFields(TSQLSubQuerySelectExpression *block)
{
    TztMetadataFieldsList *result = block->ResultFields();
    InUpdateBracket(result, [&] { result->Clear(); });
    bool partial = false;
    if (block->SelectItems) {
        for (int i = 0; i < block->SelectItems->GetCount(); ++i) {
            TastNode *item = block->SelectItems->TastNodeWithList::GetItem(i);
            if (auto *expression = dynamic_cast<TSQLSelectItemExpression *>(item)) {
                AddExpressionResultField(result, expression);
            } else if (auto *star = dynamic_cast<TSQLSelectItemAllTableColumns *>(item)) {
                TSQLFromSource *source = star->TableName ? star->TableName->Source : nullptr;
                if (block->FromClause && source)
                    AddSourceResultFields(result, source);
                // An unbound name or a source with unknown columns makes the list incomplete, even
                // if other items supplied all of theirs.
                partial = partial || !source || !source->Fields()->Known();
            } else if (dynamic_cast<TSQLSelectItemAllColumns *>(item)) {
                if (block->FromClause)
                    partial |= !AddGroupResultFields(result, block->FromClause);
            }
        }
    }
    // Loaded is set even when columns are lacking; Partial is what tells the two cases apart.
    result->Loaded = true;
    result->Partial = partial;
}

// Takes the columns of the first SELECT block, which names the columns of a union, and then
// applies the item's column list to them. Without such a block, the column list alone supplies the
// fields.
void TztPrepareAndFixupVisitor::BuildWithItemFields(TSQLWithClauseItem *item)
{
    TztMetadataFieldsList *fields = item->ColumnFields();
    InUpdateBracket(fields, [&] { fields->Clear(); });
    TSQLSubQuerySelectExpression *block =
        item->Statement ? FindFirstSelectBlock(item->Statement) : nullptr;
    if (block)
        fields->Assign(block->ResultFields());
    RenameByColumnList(fields, item->ColumnList);
}

// ---- parameter typing ---------------------------------------------------------------------

namespace {

// Looks through brackets, so a parameter written as (:p) is found as well.
TSQLExpressionParameter *ParameterIn(TastNode *node)
{
    return dynamic_cast<TSQLExpressionParameter *>(SkipExpressionBrackets(AsExpression(node)));
}

TSQLObjectColumn *ColumnIn(TastNode *node)
{
    TSQLExpressionColumn *reference = GetColumnReference(node);
    return reference ? reference->Column.Get() : nullptr;
}

// Turns an operator around for a parameter on the left: :p > x is recorded as x < :p. Equality and
// inequality read the same both ways; any other operator gives a null string.
QString Mirrored(const QString &op)
{
    if (op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("!="))
        return op;
    if (op == QLatin1String(">"))
        return QStringLiteral("<");
    if (op == QLatin1String("<"))
        return QStringLiteral(">");
    if (op == QLatin1String(">="))
        return QStringLiteral("<=");
    if (op == QLatin1String("<="))
        return QStringLiteral(">=");
    return QString();
}

QString ExpandedText(TastNode *node)
{
    return node ? GetNodeSQL(node, node->Context()->SQLBuilderExpanded()) : QString();
}

} // namespace

void TztPrepareAndFixupVisitor::TypeComparisonParameter(TSQLExpressionOperatorBinary *node)
{
    if (!node->IsLogical())
        return;
    const QString op = node->OperatorText();
    TSQLExpressionParameter *left = ParameterIn(node->Operand);
    TSQLExpressionParameter *right = ParameterIn(node->RightOperand);
    // The recorded operator reads from the column to the parameter, so it is taken as it stands
    // for a parameter on the right and mirrored for one on the left. If the right side is a
    // parameter, the left one is not considered.
    if (right) {
        if (TSQLObjectColumn *column = ColumnIn(node->Operand))
            SetParameterInfo(right, op, column);
    } else if (left) {
        if (TSQLObjectColumn *column = ColumnIn(node->RightOperand))
            SetParameterInfo(left, Mirrored(op), column);
    }
}

void TztPrepareAndFixupVisitor::TypeBetweenParameters(TSQLExpressionBetween *node)
{
    TSQLObjectColumn *column = ColumnIn(node->Operand);
    if (!column)
        return;
    // Each bound is recorded as a comparison of its own. x between :a and :b gives >= for a and <=
    // for b; the negated form holds for x < :a or x > :b, hence < and >.
    if (TSQLExpressionParameter *low = ParameterIn(node->LowValue))
        SetParameterInfo(low, node->Negated ? QStringLiteral("<") : QStringLiteral(">="), column);
    if (TSQLExpressionParameter *high = ParameterIn(node->HighValue))
        SetParameterInfo(high, node->Negated ? QStringLiteral(">") : QStringLiteral("<="), column);
}

void TztPrepareAndFixupVisitor::TypeLikeParameter(TSQLExpressionLikeTemplate *node)
{
    TSQLObjectColumn *column = ColumnIn(node->Operand);
    TSQLExpressionParameter *pattern = ParameterIn(node->Pattern);
    if (!column || !pattern)
        return;
    // The operator text is the predicate as stored in the node, with "Not " put before it when
    // negated.
    SetParameterInfo(
        pattern, (node->Negated ? QStringLiteral("Not ") : QString()) + node->Predicate, column);
}

void TztPrepareAndFixupVisitor::TypeInSetParameters(TSQLExpressionInSet *node)
{
    TSQLObjectColumn *column = ColumnIn(node->Operand);
    if (!column)
        return;
    const QString op = node->Negated ? QStringLiteral("Not In") : QStringLiteral("In");
    TastNodeList values;
    // A list gives one value per item, any other node counts as a single value, and a missing one
    // leaves nothing to type. Each parameter among the values gets the same operator and column.
    if (auto *list = dynamic_cast<TastNodeWithList *>(node->Values.Get()))
        for (int i = 0; i < list->GetCount(); ++i)
            values.push_back(list->GetItem(i));
    else if (node->Values)
        values.push_back(node->Values.Get());
    for (TastNodeBase *value : values)
        if (TSQLExpressionParameter *p = ParameterIn(static_cast<TastNode *>(value)))
            SetParameterInfo(p, op, column);
}

// Describes the column a parameter is compared with. It relies on the column having been bound
// already, which holds because LeaveNode handles the operands before the expression around them.
void TztPrepareAndFixupVisitor::SetParameterInfo(TSQLExpressionParameter *parameter,
                                                 const QString &operatorText,
                                                 TSQLObjectColumn *column)
{
    parameter->CompareOperator = operatorText;
    TSQLFromSource *source = column->Source;
    // Without a source only the operator and the column's last name part are known; the other
    // details of the parameter are left untouched.
    if (!source) {
        parameter->ColumnName = ExpandedText(column->LastPart());
        return;
    }
    // The alias is preferred, then the object or function name. A source with none of these clears
    // the text, so that nothing from an earlier run remains.
    if (TastTokenIdentifier *alias = source->AliasIdentifier())
        parameter->ObjectText = ExpandedText(alias);
    else if (auto *object = dynamic_cast<TSQLFromObject *>(source))
        parameter->ObjectText = ExpandedText(object->SourceName);
    else if (auto *function = dynamic_cast<TSQLFromFunction *>(source))
        parameter->ObjectText = ExpandedText(function->FunctionName);
    else
        parameter->ObjectText.clear();
    parameter->MetadataObject = source->GetMetadataObject();
    parameter->MetadataField = column->MetadataField();
    // The type comes from the source's field of that name. If there is none, DataType keeps its
    // value and the column name is taken from the column itself.
    const int index = source->Fields()->IndexOfName(column);
    if (index >= 0) {
        TztMetadataField *field = source->Fields()->GetField(index);
        parameter->DataType = field->FieldType;
        parameter->ColumnName = ExpandedText(field->Name());
    } else {
        parameter->ColumnName = ExpandedText(column->LastPart());
    }
}

} // namespace Qb
