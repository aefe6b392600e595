#pragma once

// The SQL Server dialect: its syntax provider, the tree nodes of the clauses only SQL Server
// has (COLLATE, CONTAINSTABLE/FREETEXTTABLE, COMPUTE, CONTAINS/FREETEXT) and the extenders that
// keep a node's SQL Server parts and write the node the SQL Server way (TOP and INTO of a
// block, GROUP BY ALL and WITH CUBE/ROLLUP, COMPUTE, FOR and OPTION of a statement, table
// hints after a FROM source, COLLATE after an expression).
//
// The provider hands each new parser the level of the configured server generation (7, 8,
// 9, 10; the automatic setting reads as 9 until the first metadata load settles it), loads
// SQL Server metadata by catalog queries through the metadata provider and falls back to the
// base operations when a catalog query cannot run. Threads: as every provider, used by the
// thread that owns its context.

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztReservedWords.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb {

class TSQLQualifiedName;
class TSQLSubQueryTopRows;

// ---- tree nodes -----------------------------------------------------------------------------

/// COLLATE name after an expression (held by the expression's extender).
class TMSSQLCollate : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TMSSQLCollate(TztBaseSQLContext *context);
    TastChild<TastNode> CollationName;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// CONTAINSTABLE / FREETEXTTABLE ( table , column or * , text [ , limit ] ) as a FROM source;
/// the searched table is the inherited object name.
class TSQLFromFullTextQuery : public TSQLFromObject
{
    QB_NODE_CLASS
public:
    explicit TSQLFromFullTextQuery(TztBaseSQLContext *context);
    TastChild<TastToken> FunctionKeyword;
    TastChild<TastNode> SearchColumn;   ///< nil for "*"
    TastChild<TastToken> SearchText;
    TastChild<TastToken> RowLimit;
    void BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// One aggregate of COMPUTE.
class TSQLComputeItem : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLComputeItem(TztBaseSQLContext *context);
    TastChild<TSQLQualifiedName> AggregateFunction;
    TastChild<TastNode> AggregateArgument;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// COMPUTE item { , item } [ BY expression { , expression } ]; the items are the list's.
class TSQLComputeClause : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit TSQLComputeClause(TztBaseSQLContext *context);
    TastChild<TSQLExpressionsList> ComputeByList;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// CONTAINS / FREETEXT ( column or * , text ) as a condition.
class TSQLExpressionFulltextSearchItem : public TSQLExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionFulltextSearchItem(TztBaseSQLContext *context);
    TastChild<TastToken> FunctionKeyword;
    TastChild<TastNode> SearchColumn;   ///< nil for "*"
    TastChild<TastToken> SearchText;
    bool IsLogical() const override { return true; }
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// ---- extenders ------------------------------------------------------------------------------

/// Every expression node: COLLATE after it.
class TMSSQLExpressionItemExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TMSSQLExpressionItemExtender(TztBaseSQLContext *context);
    TastChild<TMSSQLCollate> CollateNode;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// A SELECT block: TOP after the select mode, INTO after the select list.
class TMSSQLSubQuerySelectExpressionExtender : public TSQLTopIntoSelectExtender
{
    QB_NODE_CLASS
public:
    explicit TMSSQLSubQuerySelectExpressionExtender(TztBaseSQLContext *context)
        : TSQLTopIntoSelectExtender(context)
    {
    }
};

/// GROUP BY ALL ... and WITH CUBE / WITH ROLLUP.
class TMSSQLGroupByListExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    enum { gwNone = 0, gwCube = 1, gwRollup = 2 };
    explicit TMSSQLGroupByListExtender(TztBaseSQLContext *context);
    bool GroupByAll = false;
    unsigned char GroupByWith = gwNone;
    void Assign(const TastNodeBase *source) override;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// A whole statement: COMPUTE, then FOR (BROWSE, XML ...) and OPTION ( hints ), after ORDER BY.
/// FOR and OPTION are kept as the token lists they were written as: FOR XML changes what the
/// query returns, so a statement must never lose it.
class TMSSQLSelectStatementExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TMSSQLSelectStatementExtender(TztBaseSQLContext *context);
    TastChild<TSQLComputeClause> ComputeNode;
    TastChild<TastNodeWithList> ForClause;
    TastChild<TastNodeWithList> OptionClause;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// Every FROM source: the "@@" of a server function before it, table hints after the source
/// and its alias.
class TMSSQLFromSourceExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TMSSQLFromSourceExtender(TztBaseSQLContext *context);
    TastChild<TastToken> SourcePrefix;
    TastChild<TastNodeWithList> TableHints;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// A join kind: the join hint (LOOP, HASH, MERGE, REMOTE) right before JOIN. The server takes
/// a hint only after INNER or an outer side, so INNER is always written with one.
class TMSSQLJoinKindExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TMSSQLJoinKindExtender(TztBaseSQLContext *context);
    TastChild<TastToken> JoinHint;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

// ---- the provider ---------------------------------------------------------------------------

/// The server generation the dialect follows (ordinals as stored).
enum TztQBServerVersionMSSQL {
    svMSSQLAuto = 0,
    svMSSQL7 = 1,
    svMSSQL2000 = 2,
    svMSSQL2005 = 3,
    svMSSQL2008 = 4
};

class TztMSSQLSyntaxProvider : public TztBaseSyntaxProvider
{
public:
    explicit TztMSSQLSyntaxProvider(TztObject *owner = nullptr);
    static const TztSyntaxProviderClass Class;

    /// The words its servers reserve: a name read in quotes that is one stays quoted.
    bool IsReservedWord(const QString &text) const override
    {
        return IsReservedWordOf(rwMSSQL, text);
    }

    TztQBServerVersionMSSQL ServerVersion() const { return m_serverVersion; }
    /// Stores a different value and notifies (nodes re-attach their extenders, the next
    /// parser gets the new level); an equal value does nothing.
    void SetServerVersion(TztQBServerVersionMSSQL value);
    QString DefaultSchema() const { return m_defaultSchema; }
    void SetDefaultSchema(const QString &value) { m_defaultSchema = value; }
    /// The parser level of a generation: 9 for the automatic setting.
    static int ParserLevelOf(TztQBServerVersionMSSQL version);
    /// The generation of the server behind \a provider (its major version, 9 when it cannot
    /// be read).
    static TztQBServerVersionMSSQL DetectServerVersion(TztBaseMetadataProvider *provider);

    void Assign(const TztBaseSyntaxProvider *source) override;
    const TztScannerClass *GetScannerClass() const override;
    /// The query-properties dialog of a union member (when a UI library registered it).
    const TztQBPropertiesFormClass *GetPropertiesFormClass(TztObject *object) const override;
    const TztParserClass *GetParserClass() const override;
    void PrepareParser(TztBaseParser *parser) const override;
    QString GetOpeningQuote() const override;
    QString GetClosingQuote() const override;
    void GetStarAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetOtherAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const override;
    void GetComparisonOperators(QStringList &list) const override;
    void GetUnionOperators(QStringList &list) const override;
    /// "*=" and "=*" only where the parser reads them: servers before 2005.
    bool SupportsStarEqualJoins() const override;
    bool SupportsSchemas() const override { return true; }
    bool RequiresInnerKeyword() const override { return false; }
    QString GetDisplayName() const override;
    int IsSupportConnectedServer(TztBaseMetadataProvider *provider) const override;
    QString GetColumnsProbeSQL(const QString &columns, const QString &object) const override;
    /// False for char, varchar, nchar, nvarchar, binary and varbinary (shown with a length).
    bool IsTypeWithoutLength(const QString &typeName) const override;

    void GetDatabasesList(TztBaseSQLContext *context, TSQLQualifiedNamesList &list) override;
    void GetSchemasList(TztBaseSQLContext *context, const TSQLQualifiedName *database,
                        TSQLIdentifiersCollection &names) override;
    /// Settles the automatic version first.
    void LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                             TztMetadataFilter *filter,
                             const TSQLQualifiedName *databaseName) override;
    void LoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter,
                               const TSQLQualifiedName *databaseName) override;
    /// The user-defined aggregates (CLR) of the database; any failure ends the load quietly.
    void LoadUserAggregateNames(TztBaseSQLContext *context, TztMetadataContainer *container,
                                const QString &databaseName) override;
    /// Columns of a table or view from the catalog views (2005 on) or the system tables, after
    /// probing that the catalog objects exist; nothing when they do not.
    void LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object) override;
    TSQLQualifiedName *GetDefaultDatabaseName(TztBaseSQLContext *context) override;
    /// The user's default schema and "dbo", "dbo" exactly once.
    void GetDefaultSchemaNames(TztBaseSQLContext *context,
                               TSQLIdentifiersCollection &names) override;

private:
    TztQBServerVersionMSSQL m_serverVersion = svMSSQLAuto;
    QString m_defaultSchema = QStringLiteral("dbo");
};

/// Registers the SQL Server provider class (once).
void RegisterMSSQLDialect();

} // namespace Qb
