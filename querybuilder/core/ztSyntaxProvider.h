#pragma once

// The syntax provider: the one object that knows an SQL dialect. The base declares every
// question the query builder asks about a dialect with a neutral answer; a dialect derives a
// provider, overrides what differs, registers its extenders (dialect writers of node classes)
// in its constructor and its class in the provider registry.

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztUpdatable.h"

#include <QString>
#include <QStringList>

#include <vector>

class QImage;

namespace Qb {

class TztBaseScanner;
class TztBaseParser;
struct TztScannerClass;
class TztBaseSQLContext;
class TztBaseMetadataProvider;
class TztMetadataContainer;
class TztMetadataObject;
class TztMetadataTable;
class TztMetadataView;
class TztMetadataProcedure;
class TztMetadataSynonym;
class TztMetadataFieldsList;
class TztMetadataFilter;
class TSQLQualifiedName;
class TSQLQualifiedNamesList;
class TSQLIdentifiersCollection;
class TastTokenIdentifier;

enum TztIdentCaseSensitivity { icsNonSensitive, icsSensitiveUpperCase, icsSensitiveLowerCase };

/// The class reference of a parser class: name and virtual constructor.
struct TztParserClass
{
    const char *Name;
    TztBaseParser *(*Create)(TztBaseScanner *scanner, TztBaseSQLContext *context);
};

template <class T>
TztBaseParser *NewParserOf(TztBaseScanner *scanner, TztBaseSQLContext *context)
{
    return new T(scanner, context);
}

class TztBaseSyntaxProvider;

/// The class reference of a properties dialog in which a dialect edits one object of the
/// query builder's model. The dialog itself is a window of a UI library: Execute creates it
/// for the object (placed at \a left, \a top, or centred on the main window when \a centred),
/// shows it modally, writes back on OK and frees it; true exactly when the user confirmed.
struct TztQBPropertiesFormClass
{
    const char *Name;
    bool (*Execute)(TztObject *object, TztBaseSQLContext *context, bool centred, int left,
                    int top);
};

/// The properties dialogs a UI library made known by name: a dialect names its dialog class
/// and finds it here; a name nobody registered counts as no dialog. Registering a name again
/// replaces its entry; nil unregisters it.
void RegisterPropertiesFormClass(const char *name, const TztQBPropertiesFormClass *formClass);
/// The dialog class registered under \a name, nil when none is.
const TztQBPropertiesFormClass *FindPropertiesFormClass(const char *name);

/// The class reference of a syntax-provider class: name and virtual constructor (owner).
struct TztSyntaxProviderClass
{
    const char *Name;
    TztBaseSyntaxProvider *(*Create)(TztObject *owner);
};

class TztBaseSyntaxProvider : public TztObject
{
public:
    explicit TztBaseSyntaxProvider(TztObject *owner = nullptr);
    /// Notifies the destroy notification first, so no context keeps the provider.
    ~TztBaseSyntaxProvider() override;

    TztObject *Owner() const { return m_owner; }

    virtual const TztScannerClass *GetScannerClass() const = 0;
    virtual const TztParserClass *GetParserClass() const = 0;
    virtual void PrepareScanner(TztBaseScanner *scanner) const;
    /// Dialects set the parser's ParserLevel (and any dialect data filters read) here.
    virtual void PrepareParser(TztBaseParser *parser) const;
    /// A new scanner of the dialect (prepared); the caller owns it.
    TztBaseScanner *CreateScanner() const;
    /// A new parser of the dialect for \a scanner (prepared); the caller owns it.
    TztBaseParser *CreateParser(TztBaseScanner *scanner, TztBaseSQLContext *context) const;

    virtual TztIdentCaseSensitivity GetIdentCaseSens() const { return m_identCaseSens; }
    virtual void SetIdentCaseSens(TztIdentCaseSensitivity value);
    bool IsFoldingCaseSens() const;
    bool IsUpperCaseSens() const;
    bool DenyIntoClause() const { return m_denyIntoClause; }
    void SetDenyIntoClause(bool value) { m_denyIntoClause = value; }

    virtual QString GetOpeningQuote() const;
    virtual QString GetClosingQuote() const;
    /// True for the dialects that stand for any server (SQL-92, universal): a name read in
    /// quotes is written in the quotes it was read with, and compares with its own letter
    /// case (as SQL-92 has it), whatever the dialect's rule for unquoted names; the servers
    /// behind them fold unquoted names each their own way.
    virtual bool KeepsDelimitedNames() const { return false; }

    // ---- extenders ----
    /// Raises "Extender for "X" already registered!" for a second registration of a class.
    void RegisterExtender(TastNodeClass nodeClass, TastNodeClass extenderClass);
    /// The extender registered for the class or, with ancestors allowed, for its nearest
    /// registered ancestor; nil when none.
    virtual TastNodeClass FindExtenderClass(TastNodeClass nodeClass, bool ancestorsAllowed) const;

    // ---- names and operators ----
    virtual void GetStarAggregateNames(TSQLQualifiedNamesList &list) const;
    virtual void GetOtherAggregateNames(TSQLQualifiedNamesList &list) const;
    virtual void GetAggregateNames(TSQLQualifiedNamesList &list) const;
    virtual void GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const;
    virtual void GetComparisonOperators(QStringList &list) const;
    virtual void GetUnionOperators(QStringList &list) const;
    /// True for a one-part name that an aggregate-name entry stands for as a family (a name
    /// beginning with the entry's text); the base knows no families.
    virtual bool IsAggregateFamilyName(const QString &) const { return false; }
    virtual int FindFieldIndex(const TSQLQualifiedName *columnName,
                               const TztMetadataFieldsList *fields,
                               TztBaseSQLContext *context) const;
    virtual int MatchObjectQualifier(const TSQLQualifiedName *columnName,
                                     const TSQLQualifiedName *objectName,
                                     TztBaseSQLContext *context) const;
    virtual bool IsValidUnquotedName(const QString &text) const;
    /// True when the dialect's servers reserve \a text (any letter case) as a word of their
    /// own: such a name, read in quotes, is written in quotes. The base reserves nothing.
    virtual bool IsReservedWord(const QString &) const { return false; }

    // ---- capability flags ----
    virtual bool SupportsAnsiJoins() const { return true; }
    virtual bool UsesNestedJoins() const { return false; }
    virtual bool SupportsPlusOuterJoins() const { return false; }
    virtual bool SupportsStarEqualJoins() const { return false; }
    virtual bool SupportsCrossJoin() const { return true; }
    virtual bool AllowsLogicalSelectItems() const { return false; }
    virtual bool SupportsAliasStar() const { return true; }
    virtual bool ExtraFlag1() const { return true; }
    virtual bool ExtraFlag2() const { return false; }
    virtual bool ExtraFlag3() const { return false; }
    virtual bool SupportsUnions() const { return true; }
    virtual bool SupportsUnionBrackets() const { return true; }
    virtual bool SupportsDerivedTables() const { return true; }
    virtual bool ExtraFlag4() const { return false; }
    virtual bool SupportsNullsOrdering() const { return false; }
    virtual bool SupportsSubQueryUnions() const { return true; }
    virtual bool SupportsSubQueryUnionBrackets() const { return true; }
    virtual bool SupportsSubQueryDerivedTables() const { return true; }
    virtual bool ExtraFlag5() const { return false; }
    virtual bool SupportsMultipleDatabases() const { return true; }
    virtual bool SupportsSchemas() const { return true; }
    virtual bool EmptyArgsForFromFunctions() const { return true; }
    virtual bool RequiresOuterKeyword() const { return false; }
    virtual bool RequiresInnerKeyword() const { return true; }
    virtual bool RequiresAsForColumnAlias() const { return false; }
    virtual bool RequiresAsForObjectAlias() const { return false; }
    virtual QString GetUpperFunctionName() const;
    virtual QString GetDisplayName() const;
    /// 0 the probe failed, 1 another server answered, 2 this dialect's server, 3 cannot tell.
    virtual int IsSupportConnectedServer(TztBaseMetadataProvider *provider) const;

    // ---- column probes ----
    virtual QString GetColumnsProbeSQL(const QString &columns, const QString &object) const;
    virtual QString GetTableColumnsProbeSQL(const QString &columns, const QString &object) const;
    virtual QString GetViewColumnsProbeSQL(const QString &columns, const QString &object) const;
    virtual QString GetProcedureColumnsProbeSQL(const QString &columns, const QString &procedure,
                                                const QString &arguments) const;
    virtual QString GetSynonymColumnsProbeSQL(const QString &columns, const QString &object) const;

    // ---- metadata ----
    virtual void GetDatabasesList(TztBaseSQLContext *context, TSQLQualifiedNamesList &list);
    virtual void GetSchemasList(TztBaseSQLContext *context, const TSQLQualifiedName *database,
                                TSQLIdentifiersCollection &list);
    virtual void LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                                     TztMetadataFilter *filter,
                                     const TSQLQualifiedName *databaseName);
    virtual void LoadMetadataRelations(TztBaseSQLContext *context,
                                       TztMetadataContainer *container, TztMetadataFilter *filter,
                                       const TSQLQualifiedName *databaseName);
    virtual void LoadUserAggregateNames(TztBaseSQLContext *context,
                                        TztMetadataContainer *container, const QString &argument);
    virtual void LoadTableMetadata(TztBaseSQLContext *context, TztMetadataTable *table);
    virtual void LoadViewMetadata(TztBaseSQLContext *context, TztMetadataView *view);
    virtual void LoadProcedureMetadata(TztBaseSQLContext *context,
                                       TztMetadataProcedure *procedure);
    virtual void LoadSynonymMetadata(TztBaseSQLContext *context, TztMetadataSynonym *synonym);
    virtual void LoadFieldsFromSQL(TztBaseSQLContext *context, const QString &sql,
                                   TztMetadataFieldsList *fields);
    virtual void LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object);
    virtual void LoadTableFields(TztBaseSQLContext *context, TztMetadataTable *table);
    virtual void LoadViewFields(TztBaseSQLContext *context, TztMetadataView *view);
    virtual void LoadProcedureParameters(TztBaseSQLContext *context,
                                         TztMetadataProcedure *procedure);
    virtual void LoadProcedureFields(TztBaseSQLContext *context, TztMetadataProcedure *procedure);
    virtual void LoadSynonymFields(TztBaseSQLContext *context, TztMetadataSynonym *synonym);
    /// A new name (the caller owns it) or nil.
    virtual TSQLQualifiedName *GetDefaultDatabaseName(TztBaseSQLContext *context);
    virtual void GetDefaultSchemaNames(TztBaseSQLContext *context,
                                       TSQLIdentifiersCollection &names);
    virtual TastTokenIdentifier *GetDefaultSchema(TztBaseSQLContext *context);
    virtual QString FormatFromFunctionText(const QString &text) const;
    virtual bool IsNumericTypeWithPrecision(const QString &typeName) const;
    /// The properties dialog for an object of the query builder's model; nil (the base) when
    /// the dialect has none for it.
    virtual const TztQBPropertiesFormClass *GetPropertiesFormClass(TztObject *object) const;
    virtual bool IsTypeWithoutLength(const QString &typeName) const;

    // ---- notifications ----
    void NotifyChanged();
    TztNotificationEvent &ChangeNotification() { return m_changed; }
    TztNotificationEvent &DestroyNotification() { return m_destroyed; }

    virtual void Assign(const TztBaseSyntaxProvider *source);

    /// The set-operator glyph (see GetSetOperatorGlyph).
    static const QImage *GetSetOperatorBitmap(const QString &text);

private:
    struct ExtenderEntry
    {
        TastNodeClass NodeClass;
        TastNodeClass ExtenderClass;
    };
    TztObject *m_owner;
    std::vector<ExtenderEntry> m_extenders;
    TztIdentCaseSensitivity m_identCaseSens = icsSensitiveUpperCase;
    TztNotificationEvent m_changed;
    TztNotificationEvent m_destroyed;
    bool m_denyIntoClause = false;
};

/// Raises "Metadata provider is not specified" (localized) when \a context has none.
TztBaseMetadataProvider *CheckedMetadataProvider(TztBaseSQLContext *context);

} // namespace Qb
