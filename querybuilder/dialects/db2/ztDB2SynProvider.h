#pragma once

// The DB2 syntax provider and the DB2 clauses of the syntax tree.
//
// The clauses the shared tree has no place for: FETCH FIRST of a SELECT block (the block's
// extender); FOR UPDATE / READ ONLY / FETCH ONLY, OPTIMIZE FOR and the isolation clause of the
// whole query (the statement's extender, written in that order whatever the order they were
// set in); TABLESAMPLE of a table, ONLY ( ) and OUTER ( ) around a table's name, the LATERAL /
// TABLE prefix and RETURN DATA UNTIL of a derived table, and TABLE( ) around a table function
// (the FROM sources' extenders).

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztReservedWords.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb {

// ---- clause nodes -----------------------------------------------------------------------------

/// FETCH FIRST [n] ROW|ROWS ONLY: "Row" when the count's text is exactly "1" or there is no
/// count, "Rows" otherwise.
class TSQLFetchFirst : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TSQLFetchFirst(TztBaseSQLContext *context);
    TastChild<TastTokenNumber> RowCount;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// FOR UPDATE [OF c1, c2 ...]; the items are the columns after OF, in input order.
class TDB2SQLForUpdateClause : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit TDB2SQLForUpdateClause(TztBaseSQLContext *context) : TastNodeWithList(context) {}
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// FOR READ ONLY.
class TDB2SQLForReadOnlyClause : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TDB2SQLForReadOnlyClause(TztBaseSQLContext *context) : TastNode(context) {}
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// FOR FETCH ONLY.
class TDB2SQLForFetchOnlyClause : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TDB2SQLForFetchOnlyClause(TztBaseSQLContext *context) : TastNode(context) {}
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// OPTIMIZE FOR n ROW|ROWS ("Row" when the count's text is exactly "1").
class TDB2SQLOptimizeForClause : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TDB2SQLOptimizeForClause(TztBaseSQLContext *context);
    TastChild<TastTokenNumber> RowCount;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// WITH RR|RS|CS|UR [USE AND KEEP SHARE|UPDATE|EXCLUSIVE LOCKS]; both parts are keyword
/// tokens written with their own text.
class TDB2SQLIsolationClause : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TDB2SQLIsolationClause(TztBaseSQLContext *context);
    TastChild<TastTokenKeyword> IsolationLevel;
    TastChild<TastTokenKeyword> LockMode;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// ---- extenders --------------------------------------------------------------------------------

/// FETCH FIRST of one SELECT block, after its ORDER BY.
class TDB2SubQuerySelectExpressionExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TDB2SubQuerySelectExpressionExtender(TztBaseSQLContext *context);
    TastChild<TSQLFetchFirst> FetchFirst;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// The FOR, OPTIMIZE FOR and isolation clauses of the whole query (not of its sub-queries).
class TDB2SQLSelectStatementExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TDB2SQLSelectStatementExtender(TztBaseSQLContext *context);
    /// A TDB2SQLForUpdateClause, TDB2SQLForReadOnlyClause or TDB2SQLForFetchOnlyClause.
    TastChild<TastNode> ForClause;
    TastChild<TDB2SQLOptimizeForClause> OptimizeForClause;
    TastChild<TDB2SQLIsolationClause> IsolationClause;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// TABLESAMPLE after a table or view and its alias; ONLY ( ) or OUTER ( ) around its name.
class TDB2SQLFromObjectExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TDB2SQLFromObjectExtender(TztBaseSQLContext *context);
    TastChild<TastNodeWithList> TableSample;
    /// The keyword "Only" or "Outer": the name is written inside its parentheses. It changes
    /// the rows of a typed table (ONLY leaves out its subtables, OUTER adds their columns), so
    /// it stays with the source.
    TastChild<TastTokenKeyword> ScopeKeyword;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// The LATERAL or TABLE prefix and the RETURN DATA UNTIL clause before a derived table.
class TDB2SQLFromQueryExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TDB2SQLFromQueryExtender(TztBaseSQLContext *context);
    /// The keyword "Lateral" or "Table".
    TastChild<TastTokenKeyword> PrefixKeyword;
    /// The clause as the grammar read it, ending with WITHIN.
    TastChild<TastNodeWithList> ReturnDataUntil;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// A table function (built-in ones too) written inside TABLE( ), then its alias.
class TDB2SQLFromFunctionExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TDB2SQLFromFunctionExtender(TztBaseSQLContext *context) : TastExtender(context) {}
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

// ---- the provider -----------------------------------------------------------------------------

class TztDB2SyntaxProvider : public TztBaseSyntaxProvider
{
public:
    explicit TztDB2SyntaxProvider(TztObject *owner = nullptr);
    static const TztSyntaxProviderClass Class;

    /// The words its servers reserve: a name read in quotes that is one stays quoted.
    bool IsReservedWord(const QString &text) const override
    {
        return IsReservedWordOf(rwDB2, text);
    }

    const TztScannerClass *GetScannerClass() const override;
    const TztParserClass *GetParserClass() const override;
    const TztQBPropertiesFormClass *GetPropertiesFormClass(TztObject *object) const override;
    void GetStarAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetOtherAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetUnionOperators(QStringList &list) const override;
    bool SupportsNullsOrdering() const override { return true; }
    QString GetDisplayName() const override;
    int IsSupportConnectedServer(TztBaseMetadataProvider *provider) const override;
    QString GetColumnsProbeSQL(const QString &columns, const QString &object) const override;
    void GetSchemasList(TztBaseSQLContext *context, const TSQLQualifiedName *database,
                        TSQLIdentifiersCollection &list) override;
    void LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                             TztMetadataFilter *filter,
                             const TSQLQualifiedName *databaseName) override;
    void LoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter,
                               const TSQLQualifiedName *databaseName) override;
    /// The columns from SYSIBM.SYSCOLUMNS (hidden ones left out); nothing when that catalog
    /// cannot be read.
    void LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object) override;
    TSQLQualifiedName *GetDefaultDatabaseName(TztBaseSQLContext *context) override;
    void GetDefaultSchemaNames(TztBaseSQLContext *context,
                               TSQLIdentifiersCollection &names) override;
    /// "TABLE(" + the call + ")".
    QString FormatFromFunctionText(const QString &text) const override;
    /// False for the character and graphic types (their length is shown).
    bool IsTypeWithoutLength(const QString &typeName) const override;

    /// The field query of the object \a name in the schema \a schema (both plain texts,
    /// written as literal contents).
    static QString FieldsQuery(const QString &name, const QString &schema);
};

/// Registers the DB2 provider class (once).
void RegisterDB2Dialect();

} // namespace Qb
