#pragma once

// The PostgreSQL syntax provider and the PostgreSQL clauses of the syntax tree.
//
// The provider names the PostgreSQL scanner and parser, hands every new parser a copy of its
// comparison operators (which keep a comparison operator at the start of an operand from being
// read as a prefix operator), answers the dialect's facts, reads an object's fields from the
// system catalogs and the other metadata through the PostgreSQL catalog routines, and
// registers the two PostgreSQL extenders.
//
// The clauses the shared tree has no place for: LIMIT and OFFSET of a statement (the
// statement's extender), INTO [TEMPORARY] TABLE of a SELECT block (the block's extender),
// OPERATOR(schema.op), positional parameters $n and array subscripts and slices (nodes).

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztReservedWords.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QStringList>

namespace Qb {

class TastTokenIdentifier;

// ---- clause nodes -----------------------------------------------------------------------------

/// INTO [TEMPORARY] TABLE name: always written with "Table"; TEMP is written "Temporary".
class TPgSQLSelectIntoClause : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TPgSQLSelectIntoClause(TztBaseSQLContext *context);
    bool Temporary = false;
    TastChild<TSQLQualifiedName> TableName;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// OPERATOR([schema.]op): an operator named with its schema.
class TPGSQLOperator : public TSQLOperator
{
    QB_NODE_CLASS
public:
    explicit TPGSQLOperator(TztBaseSQLContext *context);
    TastChild<TastTokenIdentifier> Schema;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// A positional parameter $n.
class TPGSQLPositionalParam : public TSQLExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TPGSQLPositionalParam(TztBaseSQLContext *context) : TSQLExpressionItem(context) {}
    int Number = 0;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

/// A subscript operand[Index] or a slice operand[Index:UpperIndex].
class TPGSQLExpressionArraySelection : public TSQLExpressionExpressionItem
{
    QB_NODE_CLASS
public:
    explicit TPGSQLExpressionArraySelection(TztBaseSQLContext *context);
    TastChild<TastNode> Index;
    TastChild<TastNode> UpperIndex;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// ---- extenders --------------------------------------------------------------------------------

/// LIMIT and OFFSET of a statement (the main query or a sub-query), written after its ORDER BY.
class TPgSQLSubSelectStatementExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TPgSQLSubSelectStatementExtender(TztBaseSQLContext *context);
    TastChild<TSQLLimit> Limit;
    TastChild<TSQLOffset> Offset;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// The INTO clause of one SELECT block, written between its select list and FROM.
class TPgSQLSubQuerySelectExpressionExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TPgSQLSubQuerySelectExpressionExtender(TztBaseSQLContext *context);
    TastChild<TPgSQLSelectIntoClause> IntoClause;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

// ---- the provider -----------------------------------------------------------------------------

class TztPGSQLSyntaxProvider : public TztBaseSyntaxProvider
{
public:
    explicit TztPGSQLSyntaxProvider(TztObject *owner = nullptr);
    static const TztSyntaxProviderClass Class;

    /// The words its servers reserve: a name read in quotes that is one stays quoted.
    bool IsReservedWord(const QString &text) const override
    {
        return IsReservedWordOf(rwPostgreSQL, text);
    }

    /// The 15 operators a new provider offers, in order.
    static QStringList DefaultComparisonOperators();
    const QStringList &ComparisonOperators() const { return m_comparisonOperators; }
    /// Takes a copy of \a operators.
    void SetComparisonOperators(const QStringList &operators);

    void Assign(const TztBaseSyntaxProvider *source) override;
    const TztScannerClass *GetScannerClass() const override;
    const TztParserClass *GetParserClass() const override;
    const TztQBPropertiesFormClass *GetPropertiesFormClass(TztObject *object) const override;
    /// Gives the parser a copy of the comparison operators.
    void PrepareParser(TztBaseParser *parser) const override;
    void GetStarAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetOtherAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetAggregateNames(TSQLQualifiedNamesList &list) const override;
    /// The forms the server reads as syntax rather than as functions (COALESCE, NULLIF,
    /// GREATEST, LEAST, TRIM): a quoted name would call a function that does not exist.
    void GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const override;
    void GetComparisonOperators(QStringList &list) const override;
    bool AllowsLogicalSelectItems() const override { return true; }
    bool SupportsNullsOrdering() const override { return true; }
    bool RequiresAsForColumnAlias() const override { return true; }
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
    /// The system catalogs' columns of the object; nothing (silently) when a catalog cannot be
    /// read.
    void LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object) override;
    TSQLQualifiedName *GetDefaultDatabaseName(TztBaseSQLContext *context) override;
    void GetDefaultSchemaNames(TztBaseSQLContext *context,
                               TSQLIdentifiersCollection &names) override;
    /// False for the character and bit types (their length is shown).
    bool IsTypeWithoutLength(const QString &typeName) const override;

    /// The field query of an object \a name in \a schema (both written as literal contents).
    static QString FieldsQuery(const QString &name, const QString &schema);

private:
    QStringList m_comparisonOperators;
};

/// Registers the PostgreSQL provider class (once).
void RegisterPostgreSQLDialect();

} // namespace Qb
