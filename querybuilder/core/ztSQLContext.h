#pragma once

// The SQL context ties one query builder's SQL world together: the dialect's syntax provider,
// the metadata provider and container, six single-line text builders and a cached scanner and
// parser. SQL text enters the system through its parse entry points; it also offers the name
// comparisons the nodes, the prepare-and-fixup run and the dialects use. A context is used on
// one thread.

#include "querybuilder/core/ztUpdatable.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QImage;

namespace Qb {

class TztBaseSyntaxProvider;
class TztBaseMetadataProvider;
class TztMetadataContainer;
class TztMetadataObject;
class TztMetadataTable;
class TztMetadataView;
class TztMetadataProcedure;
class TztMetadataSynonym;
class TztMetadataFieldsList;
class TztMetadataFilter;
class TSQLBuilder;
class TSQLBuilderFast;
class TztBaseScanner;
class TztBaseParser;
class TastNode;
class TastTokenIdentifier;
class TSQLQualifiedName;
class TSQLQualifiedNamesList;
class TSQLSelectStatement;
class TSQLFromSource;
class TSQLFromObject;
class TSQLExpressionItem;

class TztBaseSQLContext : public TztUpdatablePersistent
{
public:
    explicit TztBaseSQLContext(TztUpdatablePersistent *owner = nullptr);
    ~TztBaseSQLContext() override;

    /// Copies the providers and the six builders (not the container) inside one update.
    void Assign(const TztObject *source) override;

    // ---- providers and container ----
    TztBaseSyntaxProvider *SyntaxProvider() const { return m_syntaxProvider; }
    void SetSyntaxProvider(TztBaseSyntaxProvider *provider);
    TztBaseMetadataProvider *MetadataProvider() const { return m_metadataProvider; }
    void SetMetadataProvider(TztBaseMetadataProvider *provider);
    TztMetadataContainer *MetadataContainer() const { return m_metadataContainer; }
    void SetMetadataContainer(TztMetadataContainer *container);
    /// Notified (with this context) whenever the syntax provider or its settings changed;
    /// nodes re-attach their dialect extenders.
    TztNotificationEvent &ProviderChangedEvent() { return m_providerChangedEvent; }
    /// Grows by one at every such notification; nodes compare it with the generation their
    /// extender was attached in.
    unsigned ProviderGeneration() const { return m_providerGeneration; }

    // ---- the six single-line builders ----
    TSQLBuilderFast *SQLBuilderDefault() const { return m_builders[0].get(); }
    TSQLBuilderFast *SQLBuilderQuoteAll() const { return m_builders[1].get(); }
    TSQLBuilderFast *SQLBuilderQuoteNone() const { return m_builders[2].get(); }
    TSQLBuilderFast *SQLBuilderExpanded() const { return m_builders[3].get(); }
    TSQLBuilderFast *SQLBuilderExpandedQuoteNone() const { return m_builders[4].get(); }
    TSQLBuilderFast *SQLBuilderDisplay() const { return m_builders[5].get(); }
    void SetSQLBuilderDefault(const TSQLBuilder *builder) { SetBuilder(0, builder); }
    void SetSQLBuilderQuoteAll(const TSQLBuilder *builder) { SetBuilder(1, builder); }
    void SetSQLBuilderQuoteNone(const TSQLBuilder *builder) { SetBuilder(2, builder); }
    void SetSQLBuilderExpanded(const TSQLBuilder *builder) { SetBuilder(3, builder); }
    void SetSQLBuilderExpandedQuoteNone(const TSQLBuilder *builder) { SetBuilder(4, builder); }
    void SetSQLBuilderDisplay(const TSQLBuilder *builder) { SetBuilder(5, builder); }

    // ---- cached scanner and parser ----
    TztBaseScanner *GetScanner();
    TztBaseParser *GetParser();
    void DropCache();

    // ---- parse entry points (the caller owns the result) ----
    /// The work of the last parse through an entry point (for measurements and tests): way
    /// points made and the most paths alive at once.
    std::int64_t LastParseWayPoints() const { return m_lastWayPoints; }
    int LastParseMostLivePaths() const { return m_lastMostLivePaths; }
    /// Raises EztSQLError "Invalid SELECT statement." at the failing token.
    TSQLSelectStatement *ParseSelectStatement(const QString &text);
    /// Nil when the text is no name; without a syntax provider one unparsed part.
    TSQLQualifiedName *ParseQualifiedName(const QString &text);
    /// Raises EztSQLError "Bad expression" at the failing token.
    TastNode *ParseExpression(const QString &text);
    /// Nil when the text is no select item.
    TastNode *ParseSelectItem(const QString &text);
    /// Nil when the text is no condition. \a requireLeftOperand false lets a predicate begin
    /// with its operator (the criteria cells of the control); \a leftOperandLogical is the
    /// dialect grammars' second option.
    TastNode *ParseSearchCondition(const QString &text, bool requireLeftOperand = true,
                                   bool leftOperandLogical = false);
    /// Raises EztSQLError "Invalid FROM object expression" at the failing token.
    TSQLFromSource *ParseFromObject(const QString &text);
    /// Nil when the text is not exactly one identifier (blanks and comments not skipped).
    TastTokenIdentifier *ParseIdentifier(const QString &text);
    /// ParseIdentifier, then once more between the dialect's quotes (a closing quote inside
    /// the text doubled, so a name holding quotes parses to itself).
    TastTokenIdentifier *ParseIdentifierQuoted(const QString &text);
    TSQLQualifiedName *ParseQualifiedNameQuoted(const QString &text);

    // ---- FROM objects ----
    TSQLFromObject *CreateFromObject(const TSQLQualifiedName *name,
                                     const TastTokenIdentifier *alias);
    TSQLFromObject *CreateFromMetadataObject(TztMetadataObject *object,
                                             const TastTokenIdentifier *alias);

    // ---- names ----
    QString NormalizedIdentifierText(const TastTokenIdentifier *identifier) const;
    /// Compares the normalized texts by code units (locale-independent).
    int CompareIdentifiers(const TastTokenIdentifier *a, const TastTokenIdentifier *b) const;
    bool SameIdentifiers(const TastTokenIdentifier *a, const TastTokenIdentifier *b) const;
    int CompareNameParts(const TastNode *a, const TastNode *b) const;
    int CompareQualifiedNames(const TSQLQualifiedName *a, const TSQLQualifiedName *b) const;
    int CompareReferencedNames(const TSQLQualifiedName *a, const TSQLQualifiedName *b) const;
    bool SameQualifiedNames(const TSQLQualifiedName *a, const TSQLQualifiedName *b) const;
    bool SameReferencedNames(const TSQLQualifiedName *a, const TSQLQualifiedName *b) const;
    /// A copy of the object part, nil when there is none.
    TastNode *ExtractObjectName(const TSQLQualifiedName *name) const;
    TastNode *ExtractSchemaName(const TSQLQualifiedName *name) const;
    /// A copy without the object part (and without the schema part when the dialect has
    /// schemas); nil when nothing is left.
    TSQLQualifiedName *ExtractDatabaseName(const TSQLQualifiedName *name) const;

    // ---- aggregate and function names ----
    bool IsStarAggregateName(const TSQLQualifiedName *name) const;
    bool IsExtraAggregateName(const TSQLQualifiedName *name) const;
    bool IsAggregateName(const TSQLQualifiedName *name) const;
    bool IsBuiltinFunctionName(const TSQLQualifiedName *name) const;
    bool IsUserAggregateName(const TSQLQualifiedName *name) const;
    void NormalizeAggregateName(TSQLQualifiedName *name) const;
    void NormalizeFunctionName(TSQLQualifiedName *name) const;

    // ---- other tests ----
    bool IsPlainIdentifier(const QString &text);
    /// Probes "select 1 as dummy_value from <objectName> where 0<>0" through the metadata
    /// provider. \a objectName is an object name as a builder writes it, never free text.
    bool ObjectExists(const QString &objectName);

    // ---- metadata loading, forwarded to the syntax provider ----
    void LoadFieldsFromSQL(const QString &sql, TztMetadataFieldsList *fields);
    void LoadUserAggregateNames(TztMetadataContainer *container, const QString &argument);
    void LoadTableMetadata(TztMetadataTable *table);
    void LoadViewMetadata(TztMetadataView *view);
    void LoadProcedureMetadata(TztMetadataProcedure *procedure);
    void LoadSynonymMetadata(TztMetadataSynonym *synonym);
    void LoadMetadataObjects(TztMetadataContainer *container, TztMetadataFilter *filter,
                             const TSQLQualifiedName *databaseName);
    void LoadMetadataRelations(TztMetadataContainer *container, TztMetadataFilter *filter,
                               const TSQLQualifiedName *databaseName);

    /// Raises "Syntax provider is not specified" when there is none.
    TztBaseSyntaxProvider *CheckedSyntaxProvider() const;

protected:
    void NotifyUpdate() override;

private:
    void SetBuilder(int index, const TSQLBuilder *builder);
    void SyntaxProviderChanged(TztObject *sender);
    void SyntaxProviderDestroyed(TztObject *sender);
    void MetadataProviderDestroyed(TztObject *sender);
    /// Runs one entry pair; nil when no path reaches the end of the text (\a failure gets the
    /// failing token's index, or -2 when a bound was passed).
    TastNode *RunEntry(int entry, const QString &text, bool skipBlanks, bool requireLeftOperand,
                       bool leftOperandLogical, const QString &errorMessage);
    bool InNameList(const TSQLQualifiedName *name,
                    void (TztBaseSyntaxProvider::*list)(TSQLQualifiedNamesList &) const) const;

    std::unique_ptr<TztBaseScanner> m_scanner;
    std::unique_ptr<TztBaseParser> m_parser;
    TztBaseSyntaxProvider *m_syntaxProvider = nullptr;
    TztBaseMetadataProvider *m_metadataProvider = nullptr;
    TztMetadataContainer *m_metadataContainer = nullptr;
    std::unique_ptr<TSQLBuilderFast> m_builders[6];
    bool m_dropCache = false;
    TztNotificationEvent m_providerChangedEvent;
    unsigned m_providerGeneration = 1;
    int m_providerChangeHandler = -1;
    int m_providerDestroyHandler = -1;
    int m_metadataDestroyHandler = -1;
    std::int64_t m_lastWayPoints = 0;
    int m_lastMostLivePaths = 0;
};

class TztSyntaxProviderClass;
class TztMetadataProviderClass;

/// The registry of syntax-provider classes (registration order).
class TztSyntaxProvidersList
{
public:
    void RegisterProvider(const TztSyntaxProviderClass *providerClass);
    int Count() const { return int(m_classes.size()); }
    const TztSyntaxProviderClass *GetItem(int index) const { return m_classes[size_t(index)]; }

private:
    std::vector<const TztSyntaxProviderClass *> m_classes;
};

class TztMetadataProvidersList
{
public:
    void RegisterProvider(const TztMetadataProviderClass *providerClass);
    int Count() const { return int(m_classes.size()); }
    const TztMetadataProviderClass *GetItem(int index) const { return m_classes[size_t(index)]; }

private:
    std::vector<const TztMetadataProviderClass *> m_classes;
};

TztSyntaxProvidersList *GetSyntaxProvidersList();
TztMetadataProvidersList *GetMetadataProvidersList();

/// The glyph of a set operator ("UNION", "UNION ALL", "EXCEPT", "EXCEPT ALL", "INTERSECT",
/// "INTERSECT ALL"; "MINUS" gives the EXCEPT glyph), compared after upper-casing; nil for any
/// other text.
const QImage *GetSetOperatorGlyph(const QString &operatorText);

} // namespace Qb
