#pragma once

// The Access dialect: its syntax provider and the extender of a SELECT block that keeps the
// Access parts TOP n [PERCENT] and INTO and writes the block in Access order
// ("Select DistinctRow Top 10 Percent a, b Into t From x").
//
// The provider hands each new parser the level of the engine generation (3 or 4; only 4 reads
// derived tables), quotes names in square brackets, writes joins nested and never as CROSS
// JOIN, and asks a connected server the date-literal probe. Threads: as every provider, used
// by the thread that owns its context.

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztReservedWords.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb {

class TSQLQualifiedName;
class TSQLSubQueryTopRows;

/// A SELECT block: TOP after the select mode, INTO after the select list.
class TAccessSubQuerySelectExpressionExtender : public TSQLTopIntoSelectExtender
{
    QB_NODE_CLASS
public:
    explicit TAccessSubQuerySelectExpressionExtender(TztBaseSQLContext *context)
        : TSQLTopIntoSelectExtender(context)
    {
    }
};

/// The engine generation the dialect follows (ordinals as stored).
enum TztQBServerVersionMSAccess { svMSJET3 = 0, svMSJET4 = 1 };

class TztMSAccessSyntaxProvider : public TztBaseSyntaxProvider
{
public:
    explicit TztMSAccessSyntaxProvider(TztObject *owner = nullptr);

    static const TztSyntaxProviderClass Class;

    /// The words its servers reserve: a name read in quotes that is one stays quoted.
    bool IsReservedWord(const QString &text) const override
    {
        return IsReservedWordOf(rwAccess, text);
    }

    TztQBServerVersionMSAccess ServerVersion() const { return m_serverVersion; }
    /// Stores the value and always notifies (nodes re-attach their extenders, the next parser
    /// gets the new level).
    void SetServerVersion(TztQBServerVersionMSAccess value);
    /// Kept and copied for the settings' sake; nothing else reads them.
    bool LoadQueriesWithParameters = false;
    bool LoadLinkedTables = true;

    void Assign(const TztBaseSyntaxProvider *source) override;
    const TztScannerClass *GetScannerClass() const override;
    const TztParserClass *GetParserClass() const override;
    void PrepareParser(TztBaseParser *parser) const override;
    /// The query-properties dialog of a union member (when a UI library registered it).
    const TztQBPropertiesFormClass *GetPropertiesFormClass(TztObject *object) const override;
    QString GetOpeningQuote() const override;
    QString GetClosingQuote() const override;
    void GetStarAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetOtherAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetComparisonOperators(QStringList &list) const override;
    /// A name with an underscore is quoted; one that starts with "[" is quoted already.
    bool IsValidUnquotedName(const QString &text) const override;
    bool UsesNestedJoins() const override { return true; }
    bool SupportsCrossJoin() const override { return false; }
    bool AllowsLogicalSelectItems() const override { return true; }
    /// Only the JET 4 engine reads derived tables.
    bool SupportsDerivedTables() const override;
    bool SupportsMultipleDatabases() const override { return false; }
    bool SupportsSchemas() const override { return false; }
    bool RequiresAsForColumnAlias() const override { return true; }
    QString GetUpperFunctionName() const override;
    QString GetDisplayName() const override;
    int IsSupportConnectedServer(TztBaseMetadataProvider *provider) const override;
    QString GetColumnsProbeSQL(const QString &columns, const QString &object) const override;

private:
    TztQBServerVersionMSAccess m_serverVersion = svMSJET4;
};

/// Registers the Access provider class (once).
void RegisterAccessDialect();

} // namespace Qb
