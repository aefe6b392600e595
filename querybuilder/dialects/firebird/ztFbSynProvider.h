#pragma once

// The Firebird dialect: its syntax provider, the tree nodes only Firebird has (FOR UPDATE,
// CONTAINING and STARTING [WITH], kept apart from the InterBase dialect's nodes of the same
// names) and the extenders that keep a node's Firebird parts and write the node the Firebird
// way (TRANSACTION, FIRST/SKIP and PLAN of a block, FOR UPDATE of a statement).
//
// The provider hands each new parser the level of its server version (10, 15, 20, 25), which
// opens CASE, derived tables and SIMILAR TO; it loads metadata by catalog queries through the
// metadata provider and falls back to the base operations when a catalog query cannot run.
// Threads: as every provider, used by the thread that owns its context.

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztReservedWords.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb {

class TSQLSubQueryFirstSkipClause;

// ---- tree nodes -----------------------------------------------------------------------------

/// FOR UPDATE [ OF column { , column } ]; the columns are the list's items.
class TFirebirdSQLForUpdateClause : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit TFirebirdSQLForUpdateClause(TztBaseSQLContext *context);
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

namespace Firebird {

/// operand [ NOT ] CONTAINING search: a case-insensitive substring test.
class TSQLExpressionContaining : public TSQLExpressionOperationExpression
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionContaining(TztBaseSQLContext *context);
    bool Negated = false;
    bool IsLogical() const override { return true; }
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// operand [ NOT ] STARTING [ WITH ] search: a prefix test.
class TSQLExpressionStarting : public TSQLExpressionOperationExpression
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionStarting(TztBaseSQLContext *context);
    bool Negated = false;
    bool WithWord = false;   ///< WITH was written
    bool IsLogical() const override { return true; }
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

} // namespace Firebird

// ---- extenders ------------------------------------------------------------------------------

/// A whole statement: FOR UPDATE after the ORDER BY.
class TFirebirdSQLSelectStatementExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TFirebirdSQLSelectStatementExtender(TztBaseSQLContext *context);
    TastChild<TFirebirdSQLForUpdateClause> ForUpdateClause;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// A SELECT block: TRANSACTION name and FIRST/SKIP after "Select", the PLAN after HAVING and
/// before the block's ORDER BY (the plan is kept as the words, names and brackets read).
class TFirebirdSQLSubQuerySelectExpressionExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TFirebirdSQLSubQuerySelectExpressionExtender(TztBaseSQLContext *context);
    TastChild<TastTokenIdentifier> TransactionName;
    TastChild<TSQLSubQueryFirstSkipClause> FirstSkipClause;
    TastChild<TastNodeWithList> PlanClause;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

// ---- the provider ---------------------------------------------------------------------------

/// The server version the dialect follows (ordinals as stored).
enum TztFirebirdVersion {
    svFirebird1 = 0,
    svFirebird1_5 = 1,
    svFirebird2 = 2,
    svFirebird2_5 = 3
};

class TztFirebirdSyntaxProvider : public TztBaseSyntaxProvider
{
public:
    explicit TztFirebirdSyntaxProvider(TztObject *owner = nullptr);
    static const TztSyntaxProviderClass Class;

    /// The words its servers reserve: a name read in quotes that is one stays quoted.
    bool IsReservedWord(const QString &text) const override
    {
        return IsReservedWordOf(rwFirebird, text);
    }

    TztFirebirdVersion ServerVersion() const { return m_serverVersion; }
    /// Stores a different value and notifies; an equal value does nothing.
    void SetServerVersion(TztFirebirdVersion value);
    /// The parser level of a version: 10, 15, 20, 25 (20 for any other value).
    static int ParserLevelOf(TztFirebirdVersion version);
    /// The field-list statement of the table or view \a name (the name as a string body).
    static QString FieldsQuery(const QString &name);

    void Assign(const TztBaseSyntaxProvider *source) override;
    const TztScannerClass *GetScannerClass() const override;
    const TztParserClass *GetParserClass() const override;
    void PrepareParser(TztBaseParser *parser) const override;
    const TztQBPropertiesFormClass *GetPropertiesFormClass(TztObject *object) const override;
    void GetStarAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetOtherAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const override;
    void GetComparisonOperators(QStringList &list) const override;
    QString GetColumnsProbeSQL(const QString &columns, const QString &object) const override;
    /// False for the character types (shown with a length), true for the others.
    bool IsTypeWithoutLength(const QString &typeName) const override;
    bool RequiresInnerKeyword() const override { return false; }
    bool SupportsCrossJoin() const override { return false; }
    bool SupportsUnionBrackets() const override { return false; }
    bool SupportsSubQueryUnionBrackets() const override { return false; }
    bool SupportsDerivedTables() const override;
    bool SupportsSubQueryDerivedTables() const override;
    bool SupportsNullsOrdering() const override;
    bool EmptyArgsForFromFunctions() const override { return false; }
    bool SupportsMultipleDatabases() const override { return false; }
    bool SupportsSchemas() const override { return false; }
    QString GetDisplayName() const override;
    int IsSupportConnectedServer(TztBaseMetadataProvider *provider) const override;
    void LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                             TztMetadataFilter *filter,
                             const TSQLQualifiedName *databaseName) override;
    void LoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter,
                               const TSQLQualifiedName *databaseName) override;
    /// Columns of a table or view from the system tables, after probing that they exist;
    /// nothing when one is missing.
    void LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object) override;

private:
    TztFirebirdVersion m_serverVersion = svFirebird2;
};

/// Registers the Firebird provider class (once).
void RegisterFirebirdDialect();

} // namespace Qb
