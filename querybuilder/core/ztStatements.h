#pragma once

// Statement and SELECT nodes: the statement with its WITH clause, its union of SELECT blocks
// and the ORDER BY of the union; the SELECT block; select items; ORDER BY; GROUP BY; the
// row-limiting parts some dialects write through their extenders (TOP, FIRST/SKIP,
// LIMIT/OFFSET); the WITH clause; and the proxy that stands for a sub-query produced on
// demand.

#include "querybuilder/core/ztASTTokens.h"

#include <memory>

namespace Qb {

class TSQLFromGroup;
class TSQLAliasExpression;
class TSQLDatabaseObject;
class TSQLQualifiedName;
class TSQLExpressionsList;
class TSQLGroupByList;
class TztMetadataFieldsList;
class TSQLBuilderItemsListFormat;

class TSQLSubQueryExpression : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLSubQueryExpression(TztBaseSQLContext *context);

    QString UnionOperator = QStringLiteral("Union");
    bool UnionAll = false;

    /// The set operator as one keyword, then "All" when set.
    void WriteUnionOperatorSQL(TSQLBuilder *builder);
    QString GetUnionOperatorSQL(TSQLBuilder *builder);
    void Assign(const TastNodeBase *source) override;
};

class TSQLSubQuerySelectMode : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLSubQuerySelectMode(TztBaseSQLContext *context) : TastNode(context) {}
};

#define QB_DECLARE_SELECT_MODE(Name)                                                       \
    class Name : public TSQLSubQuerySelectMode                                             \
    {                                                                                      \
        QB_NODE_CLASS                                                                      \
    public:                                                                                \
        explicit Name(TztBaseSQLContext *context) : TSQLSubQuerySelectMode(context) {}     \
        void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;     \
    };

QB_DECLARE_SELECT_MODE(TSQLSubQuerySelectModeAll)
QB_DECLARE_SELECT_MODE(TSQLSubQuerySelectModeDistinct)
QB_DECLARE_SELECT_MODE(TSQLSubQuerySelectModeDistinctRow)
QB_DECLARE_SELECT_MODE(TSQLSubQuerySelectModeUnique)

class TSQLSelectItem : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLSelectItem(TztBaseSQLContext *context) : TastNode(context) {}
};

class TSQLSelectItemAllColumns : public TSQLSelectItem
{
    QB_NODE_CLASS
public:
    explicit TSQLSelectItemAllColumns(TztBaseSQLContext *context) : TSQLSelectItem(context) {}
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLSelectItemAllTableColumns : public TSQLSelectItem
{
    QB_NODE_CLASS
public:
    explicit TSQLSelectItemAllTableColumns(TztBaseSQLContext *context);
    TastChild<TSQLDatabaseObject> TableName;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLSelectItemExpression : public TSQLSelectItem
{
    QB_NODE_CLASS
public:
    explicit TSQLSelectItemExpression(TztBaseSQLContext *context);
    TastChild<TSQLAliasExpression> Alias;
    TastChild<TastNode> Expression;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLSelectItems : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit TSQLSelectItems(TztBaseSQLContext *context) : TastNodeWithList(context) {}
    TSQLSelectItem *GetItem(int index) const;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    void Assign(const TastNodeBase *source) override;

    /// Read from a text whose SELECT names no column, in a dialect that reads that ("select
    /// from t"): such a list is written back empty. An empty list the model makes itself (a
    /// new query) is written as "*".
    bool ReadEmpty = false;
};

class TSQLOrderByItem : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLOrderByItem(TztBaseSQLContext *context);
    TastChild<TastNode> Expression;
    bool Descending = false;
    int NullsOrder = 0;   ///< 0 none, 1 NULLS FIRST, 2 NULLS LAST
    TastChild<TastNode> Suffix;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLOrderByClause : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit TSQLOrderByClause(TztBaseSQLContext *context) : TastNodeWithList(context) {}
    bool Siblings = false;
    TSQLOrderByItem *GetItem(int index) const;
    void WriteOrderByKeywordsSQL(TSQLBuilder *builder);
    void WriteItemsSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                       TSQLBuilderItemsListFormat *listFormat);
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLWithClauseItem : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLWithClauseItem(TztBaseSQLContext *context);
    ~TSQLWithClauseItem() override;
    TztMetadataFieldsList *ColumnFields() const { return m_columnFields.get(); }
    TastChild<TastTokenIdentifier> QueryName;
    TastChild<TastNodeWithList> ColumnList;
    TastChild<TSQLSubSelectStatement> Statement;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;

private:
    std::unique_ptr<TztMetadataFieldsList> m_columnFields;
};

class TSQLWithClause : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit TSQLWithClause(TztBaseSQLContext *context);
    TastChild<TastNode> Modifier;
    TSQLWithClauseItem *GetItem(int index) const;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLSubQuerySelectExpression : public TSQLSubQueryExpression
{
    QB_NODE_CLASS
public:
    explicit TSQLSubQuerySelectExpression(TztBaseSQLContext *context);
    ~TSQLSubQuerySelectExpression() override;

    TztMetadataFieldsList *ResultFields() const { return m_resultFields.get(); }
    TastChild<TSQLSubQuerySelectMode> SelectMode;
    TastChild<TSQLSelectItems> SelectItems;
    TastChild<TSQLFromGroup> FromClause;
    TastChild<TastNode> WhereCondition;
    TastChild<TSQLGroupByList> GroupBy;
    TastChild<TastNode> HavingCondition;
    TastChild<TSQLOrderByClause> OrderBy;

    void BuildSelectSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    void BuildSelectModeSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    void BuildSelectListSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    void BuildFromSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    void BuildWhereSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    void BuildGroupBySQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    void BuildHavingSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    void BuildOrderBySQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    /// FROM, WHERE, GROUP BY, HAVING and ORDER BY, in that order.
    void BuildClausesSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);

    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    int GatherStatistics() override;

private:
    std::unique_ptr<TztMetadataFieldsList> m_resultFields;
};

class TSQLSubQueryExpressions : public TSQLSubQueryExpression
{
    QB_NODE_CLASS
public:
    explicit TSQLSubQueryExpressions(TztBaseSQLContext *context);
    ~TSQLSubQueryExpressions() override;

    virtual TSQLSubQueryExpression *GetItem(int index) const;
    virtual int GetCount() const;
    virtual void Add(TSQLSubQueryExpression *part);
    virtual void Remove(TSQLSubQueryExpression *part);
    virtual void Delete(int index);
    virtual TSQLSubQueryExpression *Extract(TSQLSubQueryExpression *part);
    virtual TSQLSubQueryExpression *ExtractAt(int index);
    virtual void Clear();

    void Assign(const TastNodeBase *source) override;
    void GetChildren(TastNodeList &list) const override;
    void ReplaceSubSelectChildren(void *parameter, TztProxyFactory proxyFactory) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;

protected:
    std::vector<TSQLSubQueryExpression *> m_parts;
};

class TSQLSubSelectStatement : public TSQLSubQueryExpressions
{
    QB_NODE_CLASS
public:
    explicit TSQLSubSelectStatement(TztBaseSQLContext *context);
    TastChild<TSQLWithClause> WithClause;
    TastChild<TSQLOrderByClause> OrderBy;

    void BuildWithClauseSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    void BuildUnionPartsSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    void BuildOrderBySQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format);
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    int GatherStatisticsRecursive() override;
    /// Detaches the statement's names once: a second call finds every name detached already
    /// until a binding runs over the statement again (which clears SourcesDetached). The
    /// model detaches each level's expression with the sub-queries below it still inside, so
    /// walking them again at every level would cost the square of the nesting.
    void DetachFromSources(bool flag) override;
    bool SourcesDetached = false;
};

class TSQLSelectStatement : public TSQLSubSelectStatement
{
    QB_NODE_CLASS
public:
    explicit TSQLSelectStatement(TztBaseSQLContext *context) : TSQLSubSelectStatement(context) {}
};

/// Stands for a sub-query whose statement is produced on demand: writing or cloning makes a
/// fresh statement; the proxy itself holds none and cannot be edited.
class TSQLSubSelectStatementProxy : public TSQLSubSelectStatement
{
    QB_NODE_CLASS
public:
    TSQLSubSelectStatementProxy(TztBaseSQLContext *context, void *a = nullptr,
                                void *b = nullptr);
    /// A new statement in \a context, owned by the caller; the base has none to give.
    virtual TSQLSubSelectStatement *CreateStatement(TztBaseSQLContext *context) const;
    /// The columns the sub-query gives as a derived table, when the proxy knows them without
    /// making its statement; nil otherwise.
    virtual TztMetadataFieldsList *ResultFields() const;

    void WriteSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
    TastNodeBase *Clone(TztBaseSQLContext *context) const override;
    void Assign(const TastNodeBase *source) override;
    void Add(TSQLSubQueryExpression *part) override;
    void Clear() override;
    TSQLSubQueryExpression *GetItem(int index) const override;
    int GetCount() const override;
    void Remove(TSQLSubQueryExpression *part) override;
    void Delete(int index) override;
    TSQLSubQueryExpression *Extract(TSQLSubQueryExpression *part) override;
    TSQLSubQueryExpression *ExtractAt(int index) override;
    void GetChildren(TastNodeList &list) const override;
};

class TSQLLimit : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLLimit(TztBaseSQLContext *context) : TastNode(context) {}
    int RowLimit = 0;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLOffsetLimit : public TSQLLimit
{
    QB_NODE_CLASS
public:
    explicit TSQLOffsetLimit(TztBaseSQLContext *context) : TSQLLimit(context) {}
    int RowOffset = 0;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLLimitOffset : public TSQLOffsetLimit
{
    QB_NODE_CLASS
public:
    explicit TSQLLimitOffset(TztBaseSQLContext *context) : TSQLOffsetLimit(context) {}
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLOffset : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLOffset(TztBaseSQLContext *context) : TastNode(context) {}
    int RowOffset = 0;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLSubQueryTopWithTies : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLSubQueryTopWithTies(TztBaseSQLContext *context) : TastNode(context) {}
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLSubQueryTopPart : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLSubQueryTopPart(TztBaseSQLContext *context);
    TastChild<TSQLSubQueryTopWithTies> WithTies;
};

class TSQLSubQueryTopRows : public TSQLSubQueryTopPart
{
    QB_NODE_CLASS
public:
    explicit TSQLSubQueryTopRows(TztBaseSQLContext *context);
    TastChild<TastNode> RowCount;
    TastChild<TastNode> StartAt;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLSubQueryTopPercent : public TSQLSubQueryTopRows
{
    QB_NODE_CLASS
public:
    explicit TSQLSubQueryTopPercent(TztBaseSQLContext *context) : TSQLSubQueryTopRows(context) {}
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TSQLSubQueryFirstSkipClause : public TSQLSubQueryTopPart
{
    QB_NODE_CLASS
public:
    explicit TSQLSubQueryFirstSkipClause(TztBaseSQLContext *context);
    TastChild<TastNode> FirstCount;
    TastChild<TastNode> SkipCount;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// TOP and INTO of one SELECT block, for the dialects that write both around the select
/// list: Select [mode] [Top ...] list [Into name] From ... Each dialect derives its own class.
class TSQLTopIntoSelectExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    TastChild<TSQLSubQueryTopRows> TopNode;   ///< rows, or percent (TSQLSubQueryTopPercent)
    TastChild<TSQLQualifiedName> IntoName;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;

protected:
    explicit TSQLTopIntoSelectExtender(TztBaseSQLContext *context);
};

/// The first SELECT block of a union, searching nested unions depth first; nil when none.
TSQLSubQuerySelectExpression *FindFirstSelectBlock(TSQLSubQueryExpressions *statement);

} // namespace Qb
