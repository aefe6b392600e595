#pragma once
// The InterBase syntax provider and the InterBase clauses of the syntax tree.
//
// The provider names the InterBase scanner and parser, answers the dialect's facts, reads an
// object's fields from the system tables, takes objects and relations from the InterBase
// catalog routines, and registers the two InterBase extenders: FOR UPDATE [OF ...] of a whole
// statement, and TRANSACTION, FIRST/SKIP and PLAN of a SELECT block.

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztReservedWords.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb {

class TastTokenIdentifier;

// ---- clause nodes -----------------------------------------------------------------------

/// An access plan: [JOIN | MERGE | SORT [MERGE]] "(" element {"," element} ")"; the items are
/// plan items and nested plan expressions.
class TIBSQLPlanExpression : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    enum { pkPlain = 0, pkJoin = 1, pkMerge = 2, pkSort = 3, pkSortMerge = 4 };
    explicit TIBSQLPlanExpression(TztBaseSQLContext *context) : TastNodeWithList(context) {}
    unsigned char PlanKind = pkPlain;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// One table of a plan and its access: NATURAL, INDEX (names) or ORDER name; the items are
/// the index names.
class TIBSQLPlanItem : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    enum { akNatural = 0, akIndex = 1, akOrder = 2 };
    explicit TIBSQLPlanItem(TztBaseSQLContext *context);
    TastChild<TastNode> TableName;
    unsigned char AccessKind = akNatural;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// FOR UPDATE [OF column {, column}]; the items are the columns.
class TIBSQLForUpdateClause : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit TIBSQLForUpdateClause(TztBaseSQLContext *context) : TastNodeWithList(context) {}
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// The Firebird dialect has node classes of the same names: these live in a namespace of
// their own so that both dialects link into one program.
namespace Interbase {

/// operand [NOT] CONTAINING search.
class TSQLExpressionContaining : public TSQLExpressionOperationExpression
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionContaining(TztBaseSQLContext *context)
        : TSQLExpressionOperationExpression(context)
    {
    }
    bool Negated = false;
    bool IsLogical() const override { return true; }
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// operand [NOT] STARTING [WITH] search.
class TSQLExpressionStarting : public TSQLExpressionOperationExpression
{
    QB_NODE_CLASS
public:
    explicit TSQLExpressionStarting(TztBaseSQLContext *context)
        : TSQLExpressionOperationExpression(context)
    {
    }
    bool Negated = false;
    bool WithWritten = false;
    bool IsLogical() const override { return true; }
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

} // namespace Interbase

// ---- extenders --------------------------------------------------------------------------

/// The whole statement: its union parts, ORDER BY and FOR UPDATE.
class TIBSQLSelectStatementExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TIBSQLSelectStatementExtender(TztBaseSQLContext *context);
    TastChild<TIBSQLForUpdateClause> ForUpdate;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// A SELECT block: Select [Transaction name] [First n [Skip m]] [mode] list ... [Plan ...]
/// [Order By ...].
class TIBSQLSubQuerySelectExpressionExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TIBSQLSubQuerySelectExpressionExtender(TztBaseSQLContext *context);
    TastChild<TastTokenIdentifier> TransactionName;
    TastChild<TSQLSubQueryFirstSkipClause> FirstSkip;
    TastChild<TIBSQLPlanExpression> Plan;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

// ---- the provider -----------------------------------------------------------------------

class TztIBSyntaxProvider : public TztBaseSyntaxProvider
{
public:
    explicit TztIBSyntaxProvider(TztObject *owner = nullptr);
    static const TztSyntaxProviderClass Class;

    /// The words its servers reserve: a name read in quotes that is one stays quoted.
    bool IsReservedWord(const QString &text) const override
    {
        return IsReservedWordOf(rwInterBase, text);
    }

    /// The field-list query of the object named \a name (written as a string literal's body).
    static QString FieldsQuery(const QString &name);

    const TztScannerClass *GetScannerClass() const override;
    const TztParserClass *GetParserClass() const override;
    void GetStarAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetOtherAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetComparisonOperators(QStringList &list) const override;
    const TztQBPropertiesFormClass *GetPropertiesFormClass(TztObject *object) const override;
    bool RequiresInnerKeyword() const override { return false; }
    bool SupportsCrossJoin() const override { return false; }
    bool SupportsUnionBrackets() const override { return false; }
    bool SupportsDerivedTables() const override { return false; }
    bool SupportsSubQueryUnions() const override { return false; }
    bool SupportsSubQueryUnionBrackets() const override { return false; }
    bool SupportsSubQueryDerivedTables() const override { return false; }
    bool EmptyArgsForFromFunctions() const override { return false; }
    bool SupportsMultipleDatabases() const override { return false; }
    bool SupportsSchemas() const override { return false; }
    QString GetDisplayName() const override;
    int IsSupportConnectedServer(TztBaseMetadataProvider *provider) const override;
    bool IsTypeWithoutLength(const QString &typeName) const override;
    void LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                             TztMetadataFilter *filter,
                             const TSQLQualifiedName *databaseName) override;
    void LoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter,
                               const TSQLQualifiedName *databaseName) override;
    void LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object) override;
};

void RegisterIBDialect();

} // namespace Qb
