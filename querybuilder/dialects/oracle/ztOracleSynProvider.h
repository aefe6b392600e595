#pragma once

// The Oracle syntax provider and the Oracle clauses of the syntax tree.
//
// The provider names the Oracle scanner and parser, stores the dialect level of its server
// version into every parser it prepares (7 to 10: the grammar gates WITH, keyword joins,
// CONNECT BY and WAIT above 8, NOCYCLE and SEED above 9), answers the dialect's facts, reads
// fields through the catalog views ALL_TAB_COLUMNS, ALL_IND_COLUMNS, ALL_CONSTRAINTS and
// ALL_COL_COMMENTS (names only as string literals), and registers the four Oracle extenders.
//
// The clauses the shared tree has no place for: FOR UPDATE and WITH READ ONLY / CHECK OPTION
// of a statement, START WITH / CONNECT BY and MODEL of a SELECT block, PARTITION and SAMPLE
// after a table, ONLY (...) and TABLE (...) as FROM sources, and the restriction inside a
// derived table. Nodes own their child nodes; extenders hand their fields over when the
// provider changes.

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztReservedWords.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb {

class TSQLObjectColumn;
class TSQLOrderByClause;
class TSQLSubSelectStatement;
class TastTokenIdentifier;
class TastTokenNumber;

// ---- clause nodes -----------------------------------------------------------------------------

/// FOR UPDATE [ OF columns ] [ NOWAIT | WAIT n ]; the items are the columns.
class ToraSQLForUpdateClause : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit ToraSQLForUpdateClause(TztBaseSQLContext *context);
    unsigned char WaitMode = 0;   ///< 0 none, 1 NOWAIT, 2 WAIT WaitTime
    int WaitTime = 0;             ///< seconds
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// [ START WITH condition ] CONNECT BY [ NOCYCLE ] condition (START WITH always written first).
class ToraSQLHierarchicalQueryClause : public TastNode
{
    QB_NODE_CLASS
public:
    explicit ToraSQLHierarchicalQueryClause(TztBaseSQLContext *context);
    TastChild<TastNode> StartWith;
    TastChild<TastNode> ConnectBy;
    bool NoCycle = false;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// ONLY ( object ) as a FROM source.
class ToraSQLFromObjectOnly : public TSQLFromObject
{
    QB_NODE_CLASS
public:
    explicit ToraSQLFromObjectOnly(TztBaseSQLContext *context) : TSQLFromObject(context) {}
    void BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// PARTITION ( name ) or SUBPARTITION ( name ) after a table.
class ToraSQLPartitionClause : public TastNode
{
    QB_NODE_CLASS
public:
    explicit ToraSQLPartitionClause(TztBaseSQLContext *context);
    TastChild<TastTokenIdentifier> PartitionName;
    unsigned char PartitionKind = 0;   ///< 0 PARTITION, 1 SUBPARTITION
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// SAMPLE [ BLOCK ] ( percent ) [ SEED ( seed ) ]; the numbers as written.
class ToraSQLSampleClause : public TastNode
{
    QB_NODE_CLASS
public:
    explicit ToraSQLSampleClause(TztBaseSQLContext *context) : TastNode(context) {}
    bool Block = false;
    QString SamplePercent;
    QString Seed;   ///< empty without SEED
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// TABLE ( collection expression ) as a FROM source.
class ToraSQLFromCollection : public TSQLFromSource
{
    QB_NODE_CLASS
public:
    explicit ToraSQLFromCollection(TztBaseSQLContext *context);
    TastChild<TastNode> CollectionExpression;
    void BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// WITH READ ONLY, or WITH CHECK OPTION [ CONSTRAINT name ].
class ToraSQLSubQueryRestrictionClause : public TastNode
{
    QB_NODE_CLASS
public:
    explicit ToraSQLSubQueryRestrictionClause(TztBaseSQLContext *context);
    TastChild<TastTokenIdentifier> ConstraintName;
    unsigned char RestrictionKind = 0;   ///< 0 READ ONLY, 1 CHECK OPTION
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// ---- MODEL ------------------------------------------------------------------------------------

/// [ IGNORE NAV | KEEP NAV ] [ UNIQUE DIMENSION | UNIQUE SINGLE REFERENCE ].
class ToraSQLModelCellReferenceOptions : public TastNode
{
    QB_NODE_CLASS
public:
    explicit ToraSQLModelCellReferenceOptions(TztBaseSQLContext *context) : TastNode(context) {}
    unsigned char NavMode = 0;      ///< 0 none, 1 IGNORE NAV, 2 KEEP NAV
    unsigned char UniqueMode = 0;   ///< 0 none, 1 UNIQUE DIMENSION, 2 UNIQUE SINGLE REFERENCE
    bool IsEmpty() const { return NavMode == 0 && UniqueMode == 0; }
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// RETURN ( ALL | UPDATED ) ROWS.
class ToraSQLModelReturnRowsClause : public TastNode
{
    QB_NODE_CLASS
public:
    explicit ToraSQLModelReturnRowsClause(TztBaseSQLContext *context) : TastNode(context) {}
    unsigned char ReturnRows = 0;   ///< 0 ALL, 1 UPDATED
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// PARTITION BY expressions (the items).
class ToraSQLQueryPartitionClause : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit ToraSQLQueryPartitionClause(TztBaseSQLContext *context) : TastNodeWithList(context)
    {
    }
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// An expression with its optional alias.
class ToraSQLModelColumn : public TastNode
{
    QB_NODE_CLASS
public:
    explicit ToraSQLModelColumn(TztBaseSQLContext *context);
    TastChild<TastNode> Expression;
    TastChild<TastNode> Alias;   ///< a TSQLAliasExpressionAlias
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// The columns of DIMENSION BY or MEASURES (items: ToraSQLModelColumn), comma-separated.
class ToraSQLModelColumnsList : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit ToraSQLModelColumnsList(TztBaseSQLContext *context) : TastNodeWithList(context) {}
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// [ PARTITION BY ... [ alias ] ] DIMENSION BY ( ... ) MEASURES ( ... ).
class ToraSQLModelColumnClauses : public TastNode
{
    QB_NODE_CLASS
public:
    explicit ToraSQLModelColumnClauses(TztBaseSQLContext *context);
    TastChild<ToraSQLQueryPartitionClause> PartitionBy;
    TastChild<TastTokenIdentifier> PartitionAlias;
    TastChild<ToraSQLModelColumnsList> DimensionBy;
    TastChild<ToraSQLModelColumnsList> Measures;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// measure [ index, ... ] (items: the indexes, conditions or expressions).
class ToraSQLModelCellAssignment : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit ToraSQLModelCellAssignment(TztBaseSQLContext *context);
    TastChild<TSQLObjectColumn> MeasureColumn;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// [ UPDATE | UPSERT [ ALL ] ] cell [ ORDER BY ... ] = expression.
class ToraSQLModelRuleItem : public TastNode
{
    QB_NODE_CLASS
public:
    explicit ToraSQLModelRuleItem(TztBaseSQLContext *context);
    TastChild<ToraSQLModelCellAssignment> CellAssignment;
    TastChild<TSQLOrderByClause> OrderBy;
    TastChild<TastNode> Expression;
    unsigned char UpdateMode = 0;   ///< 0 none, 1 UPDATE, 2 UPSERT, 3 UPSERT ALL
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// RULES [ mode ] [ order ] [ ITERATE ( n ) [ UNTIL ( condition ) ] ] ( rules ).
class ToraSQLModelRulesClause : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit ToraSQLModelRulesClause(TztBaseSQLContext *context);
    TastChild<TastNode> IterateCount;   ///< a number token
    TastChild<TastNode> UntilCondition;
    unsigned char UpdateMode = 0;   ///< 0 none, 1 UPDATE, 2 UPSERT, 3 UPSERT ALL
    unsigned char OrderMode = 0;    ///< 0 none, 1 AUTOMATIC ORDER, 2 SEQUENTIAL ORDER
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// REFERENCE name ON ( query ) column clauses [ cell reference options ].
class ToraSQLModelReference : public TastNode
{
    QB_NODE_CLASS
public:
    explicit ToraSQLModelReference(TztBaseSQLContext *context);
    TastChild<TastTokenIdentifier> ReferenceName;
    TastChild<TSQLSubSelectStatement> SubQuery;
    TastChild<ToraSQLModelColumnClauses> ColumnClauses;
    TastChild<ToraSQLModelCellReferenceOptions> CellReferenceOptions;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// [ MAIN name ] column clauses [ cell reference options ] rules.
class ToraSQLModelMain : public TastNode
{
    QB_NODE_CLASS
public:
    explicit ToraSQLModelMain(TztBaseSQLContext *context);
    TastChild<TastTokenIdentifier> MainName;
    TastChild<ToraSQLModelColumnClauses> ColumnClauses;
    TastChild<ToraSQLModelCellReferenceOptions> CellReferenceOptions;
    TastChild<ToraSQLModelRulesClause> RulesClause;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// MODEL [ cell reference options ] [ RETURN ... ROWS ] { reference model } main model; the
/// items are the reference models.
class ToraSQLModelClause : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit ToraSQLModelClause(TztBaseSQLContext *context);
    TastChild<ToraSQLModelCellReferenceOptions> CellReferenceOptions;
    TastChild<ToraSQLModelReturnRowsClause> ReturnRows;
    TastChild<ToraSQLModelMain> MainModel;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// ---- extenders --------------------------------------------------------------------------------

/// FOR UPDATE and the restriction after a statement.
class ToraSQLSelectStatementExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit ToraSQLSelectStatementExtender(TztBaseSQLContext *context);
    TastChild<ToraSQLForUpdateClause> ForUpdateClause;
    TastChild<ToraSQLSubQueryRestrictionClause> RestrictionClause;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// The hierarchical clause (after WHERE) and the MODEL clause (after HAVING) of a block.
class ToraSQLSubQueryExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit ToraSQLSubQueryExtender(TztBaseSQLContext *context);
    TastChild<ToraSQLHierarchicalQueryClause> HierarchicalClause;
    TastChild<ToraSQLModelClause> ModelClause;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// PARTITION and SAMPLE between a table and its alias.
class ToraSQLFromObjectExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit ToraSQLFromObjectExtender(TztBaseSQLContext *context);
    TastChild<ToraSQLPartitionClause> PartitionClause;
    TastChild<ToraSQLSampleClause> SampleClause;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// The restriction inside a derived table's brackets.
class ToraSQLFromQueryExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit ToraSQLFromQueryExtender(TztBaseSQLContext *context);
    TastChild<ToraSQLSubQueryRestrictionClause> RestrictionClause;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

// ---- the provider -----------------------------------------------------------------------------

enum TztQBServerVersionOracle : unsigned char {
    svOracle7,
    svOracle8,
    svOracle9,
    svOracle10,
    svOracle11
};

class TztOracleSyntaxProvider : public TztBaseSyntaxProvider
{
public:
    explicit TztOracleSyntaxProvider(TztObject *owner = nullptr);
    static const TztSyntaxProviderClass Class;

    /// The words its servers reserve: a name read in quotes that is one stays quoted.
    bool IsReservedWord(const QString &text) const override
    {
        return IsReservedWordOf(rwOracle, text);
    }

    void Assign(const TztBaseSyntaxProvider *source) override;
    const TztScannerClass *GetScannerClass() const override;
    /// The query-properties dialog of a union member (when a UI library registered it).
    const TztQBPropertiesFormClass *GetPropertiesFormClass(TztObject *object) const override;
    const TztParserClass *GetParserClass() const override;
    /// Stores the dialect level of the server version (7 to 10) into the parser.
    void PrepareParser(TztBaseParser *parser) const override;
    void GetStarAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetOtherAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const override;
    void GetComparisonOperators(QStringList &list) const override;
    void GetUnionOperators(QStringList &list) const override;
    /// Names beginning with "Regr_" (and from version 10 "Stats_T_Test_") are aggregates.
    bool IsAggregateFamilyName(const QString &name) const override;
    bool SupportsAnsiJoins() const override { return m_serverVersion >= svOracle9; }
    bool SupportsPlusOuterJoins() const override { return true; }
    bool SupportsCrossJoin() const override { return m_serverVersion >= svOracle9; }
    bool SupportsNullsOrdering() const override { return true; }
    bool SupportsMultipleDatabases() const override { return false; }
    bool SupportsSchemas() const override { return true; }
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
    /// The catalog query of the object's columns (key columns first, in key order).
    void LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object) override;
    void GetDefaultSchemaNames(TztBaseSQLContext *context,
                               TSQLIdentifiersCollection &names) override;
    TastTokenIdentifier *GetDefaultSchema(TztBaseSQLContext *context) override;
    /// False for the character and raw types (their length is shown).
    bool IsTypeWithoutLength(const QString &typeName) const override;

    TztQBServerVersionOracle ServerVersion() const { return m_serverVersion; }
    /// Notifies a change when the version differs.
    void SetServerVersion(TztQBServerVersionOracle value);
    /// The level the grammar tests for a version: 7, 8, 9, or 10 for 10 and later.
    static int DialectLevel(TztQBServerVersionOracle version);

    /// The field query LoadObjectFields sends for \a schema and \a name (plain texts).
    static QString FieldsQuery(const QString &schema, const QString &name);

private:
    TztQBServerVersionOracle m_serverVersion = svOracle11;
};

/// Registers the Oracle provider class (once).
void RegisterOracleDialect();

} // namespace Qb
