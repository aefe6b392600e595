#pragma once

// The prepare-and-fixup run binds a syntax tree to the metadata: FROM objects to common table
// expressions or metadata objects (with their columns), column references to their FROM
// source and its field, star items to their source; SELECT blocks and WITH items compute the
// columns they produce; parameters compared with a column learn its description. Running it
// again recomputes everything and changes nothing.

#include "querybuilder/core/ztAST.h"

#include <vector>

namespace Qb {

class TSQLWithClauseItem;
class TSQLFromSource;
class TSQLFromObject;
class TSQLObjectColumn;
class TSQLDatabaseObject;
class TSQLSubQuerySelectExpression;
class TSQLExpressionParameter;
class TSQLExpressionColumn;
class TSQLExpressionOperatorBinary;
class TSQLExpressionBetween;
class TSQLExpressionLikeTemplate;
class TSQLExpressionInSet;
class TztMetadataFieldsList;
class TastNodeWithList;

/// Sources of the list that an ON condition does not see: those of its SELECT block before
/// the join chain it belongs to (earlier comma items, the items around a nested join).
/// Innermost first, so their positions fall along the chain.
struct TztHiddenSources
{
    size_t From = 0;
    size_t To = 0;
    const TztHiddenSources *Next = nullptr;
};

/// The scope of one visited node: the common table expressions and FROM sources in scope
/// (shared with the parent unless the node opens its own scope). A nil entry of the sources
/// separates two levels of the scope: the sources after it belong to a SELECT block inside the
/// one of the sources before it.
class TztPrepareAndFixupParam : public TastNodeVisitor::Param
{
public:
    TztPrepareAndFixupParam(TztPrepareAndFixupParam *parent, TastNodeBase *node);
    ~TztPrepareAndFixupParam() override;

    void CreateOwnLists();
    void SaveCounts();
    void RestoreCounts();
    void AddWithItem(TSQLWithClauseItem *item) { WithItems->push_back(item); }
    void AddSource(TSQLFromSource *source) { SourcesInScope->push_back(source); }
    void AddWithItems(const std::vector<TSQLWithClauseItem *> &items);
    void AddSources(const TztSourceList &sources);

    TztPrepareAndFixupParam *ParentParam;
    TastNodeBase *ParamNode;
    bool RestoreOnFree = false;
    size_t SavedWithItemsCount = 0;
    size_t SavedSourcesCount = 0;
    bool OwnsLists = false;
    std::vector<TSQLWithClauseItem *> *WithItems = nullptr;
    TztSourceList *SourcesInScope = nullptr;
    /// A FROM source's fields were loaded in this run.
    bool SourceLoaded = false;
    /// Where the sources of the innermost SELECT block begin in SourcesInScope.
    size_t BlockStart = 0;
    /// Of a FROM group: where the sources of its current join chain begin (its last item
    /// without a join kind).
    size_t ChainStart = 0;
    /// The sources an ON condition around this node does not see; nil outside ON conditions.
    const TztHiddenSources *Hidden = nullptr;
    TztHiddenSources OwnHidden;
};

class TztPrepareAndFixupVisitor : public TastNodeVisitor
{
public:
    void Run(TastNodeBase *node, const std::vector<TSQLWithClauseItem *> &cteList,
             const TztSourceList &sourceList);

    static void BindFromObject(TSQLFromObject *object, TztPrepareAndFixupParam *param);
    static void LoadSourceFields(TSQLFromSource *source, TztPrepareAndFixupParam *param);
    static void BindColumn(TSQLObjectColumn *column, TztPrepareAndFixupParam *param);
    static void BindDatabaseObject(TSQLDatabaseObject *name, TztPrepareAndFixupParam *param);
    static void BuildResultFields(TSQLSubQuerySelectExpression *block);
    static void BuildWithItemFields(TSQLWithClauseItem *item);
    static void TypeComparisonParameter(TSQLExpressionOperatorBinary *node);
    static void TypeBetweenParameters(TSQLExpressionBetween *node);
    static void TypeLikeParameter(TSQLExpressionLikeTemplate *node);
    static void TypeInSetParameters(TSQLExpressionInSet *node);
    static void SetParameterInfo(TSQLExpressionParameter *parameter, const QString &operatorText,
                                 TSQLObjectColumn *column);
    /// Renames the fields by a column-name list, adding fields for extra names.
    static void RenameByColumnList(TztMetadataFieldsList *fields, TastNodeWithList *columnList);

protected:
    void GetChildNodes(TastNodeBase *node, Param *parameter, Param *parentParameter,
                       TastNodeBase *parent, TastNodeList &children) override;
    Param *EnterNode(TastNodeBase *node, TastNodeBase *parent, Param *parentParameter) override;
    void LeaveNode(TastNodeBase *node, Param *parameter, Param *parentParameter,
                   TastNodeBase *parent) override;
};

} // namespace Qb
