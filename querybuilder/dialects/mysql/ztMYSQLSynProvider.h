#pragma once

// The MySQL syntax provider and the MySQL clauses of the syntax tree.
//
// The provider names the MySQL scanners (double quotes as identifier quotes with AnsiQuotes)
// and parser, answers the dialect's facts by server version (ServerVersionNumber: major *
// 10000 + minor (one digit * 1000, longer * 100) + release (one digit * 10, longer as is)),
// reads fields with "show columns from" and the other metadata through the MySQL catalog
// routines, and registers the three MySQL extenders. When it loads metadata from a server
// (AutoCalcServerVersion) it also reads the server's version and whether the server takes
// backslashes as escapes, which the scanners then follow.
//
// The clauses the shared tree has no place for: the SELECT block's options, INTO OUTFILE and
// INTO DUMPFILE, LIMIT, PROCEDURE and the locking clause (the block's extender), WITH ROLLUP
// (the GROUP BY list's extender) and a string's character-set introducer and collation (the
// string's extender). Nodes own their child nodes; extenders hand their fields over when the
// provider changes.

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztReservedWords.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb {

class TastTokenString;
class TastTokenIdentifier;

// ---- clause nodes -----------------------------------------------------------------------------

/// The select mode DISTINCTROW.
class TMYSQLSubQuerySelectModeDistinctRow : public TSQLSubQuerySelectModeDistinctRow
{
    QB_NODE_CLASS
public:
    explicit TMYSQLSubQuerySelectModeDistinctRow(TztBaseSQLContext *context)
        : TSQLSubQuerySelectModeDistinctRow(context)
    {
    }
};

/// INTO OUTFILE or INTO DUMPFILE: the target file.
class TMYSQLSelectIntoFile : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TMYSQLSelectIntoFile(TztBaseSQLContext *context);
    TastChild<TastTokenString> FileName;
};

class TMYSQLSelectIntoOutfile : public TMYSQLSelectIntoFile
{
    QB_NODE_CLASS
public:
    explicit TMYSQLSelectIntoOutfile(TztBaseSQLContext *context);
    TastChild<TastTokenString> FieldsTerminatedBy;
    bool FieldsOptionallyEnclosed = false;
    TastChild<TastTokenString> FieldsEnclosedBy;
    TastChild<TastTokenString> FieldsEscapedBy;
    TastChild<TastTokenString> LinesStartingBy;
    TastChild<TastTokenString> LinesTerminatedBy;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TMYSQLSelectIntoDumpFile : public TMYSQLSelectIntoFile
{
    QB_NODE_CLASS
public:
    explicit TMYSQLSelectIntoDumpFile(TztBaseSQLContext *context) : TMYSQLSelectIntoFile(context)
    {
    }
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

// ---- extenders --------------------------------------------------------------------------------

/// Options of a SELECT block, one bit each (bit n = option n).
enum TMYSQLSelectOption {
    msoHighPriority,
    msoStraightJoin,
    msoSmallResult,
    msoBigResult,
    msoBufferResult,
    msoCache,
    msoNoCache,
    msoCalcFoundRows,
};

enum TMYSQLLockMode { mlmNone, mlmForUpdate, mlmLockInShareMode };

/// The MySQL clauses of one SELECT block; writes the block the MySQL way (INTO between the
/// select list and FROM; LIMIT, PROCEDURE and the lock after ORDER BY).
class TMYSQLSubQuerySelectExpressionExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TMYSQLSubQuerySelectExpressionExtender(TztBaseSQLContext *context);
    unsigned char SelectOptions = 0;
    TastChild<TMYSQLSelectIntoFile> IntoClause;
    TastChild<TSQLLimit> Limit;
    TastChild<TastNode> Procedure;   ///< a function call: the procedure and its arguments
    TMYSQLLockMode LockMode = mlmNone;

    bool HasOption(TMYSQLSelectOption option) const { return SelectOptions & (1U << option); }
    void SetOption(TMYSQLSelectOption option, bool on);
    void Assign(const TastNodeBase *source) override;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// WITH ROLLUP after a GROUP BY list.
class TMYSQLGroupByListExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TMYSQLGroupByListExtender(TztBaseSQLContext *context) : TastExtender(context) {}
    bool WithRollup = false;
    void Assign(const TastNodeBase *source) override;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

/// A string's character-set introducer (written touching the string) and collation.
class TMYSQLastTokenStringExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    explicit TMYSQLastTokenStringExtender(TztBaseSQLContext *context);
    TastChild<TastTokenIdentifier> Introducer;
    TastChild<TastTokenIdentifier> Collation;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override;
};

// ---- the provider -----------------------------------------------------------------------------

class TztMYSQLSyntaxProvider : public TztBaseSyntaxProvider
{
public:
    explicit TztMYSQLSyntaxProvider(TztObject *owner = nullptr);
    static const TztSyntaxProviderClass Class;

    /// The words its servers reserve: a name read in quotes that is one stays quoted.
    bool IsReservedWord(const QString &text) const override
    {
        return IsReservedWordOf(rwMySQL, text);
    }

    void Assign(const TztBaseSyntaxProvider *source) override;
    const TztScannerClass *GetScannerClass() const override;
    /// The query-properties dialog of a union member (when a UI library registered it).
    const TztQBPropertiesFormClass *GetPropertiesFormClass(TztObject *object) const override;
    const TztParserClass *GetParserClass() const override;
    /// The scanner follows NoBackslashEscapes and compares versioned comments with the
    /// server version.
    void PrepareScanner(TztBaseScanner *scanner) const override;
    QString GetOpeningQuote() const override;
    QString GetClosingQuote() const override;

    void GetStarAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetOtherAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetAggregateNames(TSQLQualifiedNamesList &list) const override;
    void GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const override;
    void GetComparisonOperators(QStringList &list) const override;

    bool AllowsLogicalSelectItems() const override { return true; }
    bool SupportsUnions() const override { return m_serverVersion > 39999; }
    bool SupportsUnionBrackets() const override { return false; }
    bool SupportsDerivedTables() const override { return m_serverVersion > 40100; }
    bool SupportsSubQueryUnions() const override { return m_serverVersion > 39999; }
    bool SupportsSubQueryUnionBrackets() const override { return false; }
    /// One less than the main query's threshold: 4.01 has derived tables in sub-queries only.
    bool SupportsSubQueryDerivedTables() const override { return m_serverVersion > 40099; }
    bool SupportsSchemas() const override { return false; }
    bool RequiresInnerKeyword() const override { return false; }
    QString GetDisplayName() const override;
    int IsSupportConnectedServer(TztBaseMetadataProvider *provider) const override;
    QString GetColumnsProbeSQL(const QString &columns, const QString &object) const override;

    void GetDatabasesList(TztBaseSQLContext *context, TSQLQualifiedNamesList &list) override;
    /// With AutoCalcServerVersion, first reads the server's version and backslash mode.
    void LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                             TztMetadataFilter *filter,
                             const TSQLQualifiedName *databaseName) override;
    /// Through the foreign-key catalog; the metadata provider only with
    /// TryToSelectLinksViaDriver.
    void LoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter,
                               const TSQLQualifiedName *databaseName) override;
    /// "show columns from <database>.<name>".
    void LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object) override;
    TSQLQualifiedName *GetDefaultDatabaseName(TztBaseSQLContext *context) override;
    /// False for char, varchar, binary and varbinary (their length is shown).
    bool IsTypeWithoutLength(const QString &typeName) const override;

    bool AutoCalcServerVersion() const { return m_autoCalcServerVersion; }
    void SetAutoCalcServerVersion(bool value) { m_autoCalcServerVersion = value; }
    /// The version as text ("5.02", "5.0.51").
    QString GetServerVersion() const;
    /// Raises "<text> is invalid version value" for a text without digits.
    void SetServerVersion(const QString &text);
    int ServerVersionNumber() const { return m_serverVersion; }
    /// Notifies a change when the number differs.
    void SetServerVersionNumber(int number);
    bool AnsiQuotes() const { return m_ansiQuotes; }
    void SetAnsiQuotes(bool value) { m_ansiQuotes = value; }
    /// The server reads a backslash in quotes as a plain character.
    bool NoBackslashEscapes() const { return m_noBackslashEscapes; }
    void SetNoBackslashEscapes(bool value) { m_noBackslashEscapes = value; }
    bool TryToSelectLinksViaDriver() const { return m_tryToSelectLinksViaDriver; }
    void SetTryToSelectLinksViaDriver(bool value) { m_tryToSelectLinksViaDriver = value; }

private:
    bool m_autoCalcServerVersion = true;
    int m_serverVersion = 50200;
    bool m_ansiQuotes = false;
    bool m_noBackslashEscapes = false;
    bool m_tryToSelectLinksViaDriver = false;
};

/// The version number as text: 50200 "5.02", 52000 "5.2", 50090 "5.0.9", 0 "0.0".
QString FormatMySQLVersionNumber(int number);

/// Registers the MySQL provider class (once).
void RegisterMySQLDialect();

} // namespace Qb
