#pragma once

// The universal syntax provider: one general SQL dialect for any server. It parses with the
// universal scanner and parser and asks a server descriptor for everything that depends on the
// server connected: how unquoted names compare, the name quotes, five dialect flags, how to
// recognise the server and how to read its catalog. It keeps one descriptor per known server,
// a preferred one the user chooses and a current one, taken from the preference or detected on
// the server when databases or objects are first loaded. Universal trees are written by the
// core's node writers: no extenders.

#include "querybuilder/core/ztReservedWords.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace Qb {

enum TztUniversalSyntaxServerType {
    ustMSSQL,
    ustMSAccess,
    ustMySQL,
    ustOracle,
    ustPostgreSQL,
    ustFirebird,
    ustInterbase,
    ustDB2,
    ustSybase,
    ustInformix,
    ustSQLite,
    ustUnknown
};

/// What the universal dialect needs to know of one server. Stateless; the metadata answers
/// report "not handled" (false or nil) when they cannot do their work, and the provider then
/// asks the metadata provider.
class TztServerDescriptor
{
public:
    virtual ~TztServerDescriptor() = default;

    virtual TztIdentCaseSensitivity GetIdentCaseSens() const { return icsNonSensitive; }
    virtual bool IsNestedJoinsRequired() const { return false; }
    virtual bool IsSupportCrossJoin() const { return true; }
    virtual bool IsSupportLogicalSelectItems() const { return false; }
    virtual bool IsSupportDatabases() const { return true; }
    virtual bool IsSupportSchemas() const { return true; }
    virtual QString GetOpeningQuote() const { return QStringLiteral("\""); }
    virtual QString GetClosingQuote() const { return QStringLiteral("\""); }

    virtual TztUniversalSyntaxServerType ServerType() const = 0;
    /// 0 no, 1 maybe another server, 2 yes, 3 cannot tell (no SQL can be run).
    virtual int IsSupportConnectedServer(TztBaseMetadataProvider *provider) const = 0;
    /// A new name the caller owns, or nil.
    virtual TSQLQualifiedName *GetDefaultDatabaseName(TztBaseSQLContext *context) const = 0;
    virtual bool GetDefaultSchemaNames(TztBaseSQLContext *context,
                                       TSQLIdentifiersCollection &names) const = 0;
    virtual bool GetDatabasesList(TztBaseSQLContext *context,
                                  TSQLQualifiedNamesList &list) const = 0;
    virtual bool LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                                     TztMetadataFilter *filter,
                                     const TSQLQualifiedName *databaseName) const = 0;
    virtual bool LoadMetadataRelations(TztBaseSQLContext *context,
                                       TztMetadataContainer *container,
                                       TztMetadataFilter *filter,
                                       const TSQLQualifiedName *databaseName) const = 0;
};

class TztUniversalSyntaxProvider : public TztBaseSyntaxProvider
{
public:
    explicit TztUniversalSyntaxProvider(TztObject *owner = nullptr);
    ~TztUniversalSyntaxProvider() override;
    static const TztSyntaxProviderClass Class;

    /// The words its servers reserve: a name read in quotes that is one stays quoted.
    bool IsReservedWord(const QString &text) const override
    {
        return IsReservedWordOf(rwAllFamilies, text);
    }
    /// A name read in quotes keeps the quotes it was read with and its letter case, whatever
    /// server the descriptor stands for.
    bool KeepsDelimitedNames() const override { return true; }

    void Assign(const TztBaseSyntaxProvider *source) override;
    const TztScannerClass *GetScannerClass() const override;
    const TztParserClass *GetParserClass() const override;
    /// Always the current descriptor's answer; a value written is stored by the base but
    /// never read.
    TztIdentCaseSensitivity GetIdentCaseSens() const override;
    QString GetOpeningQuote() const override;
    QString GetClosingQuote() const override;
    void GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const override;
    void GetUnionOperators(QStringList &list) const override;
    bool SupportsAnsiJoins() const override { return true; }
    bool UsesNestedJoins() const override;
    bool SupportsPlusOuterJoins() const override { return false; }
    bool SupportsStarEqualJoins() const override { return false; }
    bool SupportsCrossJoin() const override;
    bool AllowsLogicalSelectItems() const override;
    bool SupportsMultipleDatabases() const override;
    bool SupportsSchemas() const override;
    bool RequiresOuterKeyword() const override { return true; }
    bool RequiresInnerKeyword() const override { return true; }
    bool RequiresAsForColumnAlias() const override { return true; }
    bool RequiresAsForObjectAlias() const override { return false; }
    QString GetDisplayName() const override;
    bool IsTypeWithoutLength(const QString &typeName) const override;

    void GetDatabasesList(TztBaseSQLContext *context, TSQLQualifiedNamesList &list) override;
    void LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                             TztMetadataFilter *filter,
                             const TSQLQualifiedName *databaseName) override;
    void LoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter,
                               const TSQLQualifiedName *databaseName) override;
    TSQLQualifiedName *GetDefaultDatabaseName(TztBaseSQLContext *context) override;
    void GetDefaultSchemaNames(TztBaseSQLContext *context,
                               TSQLIdentifiersCollection &names) override;

    const QStringList &BuiltinFunctionNames() const { return m_builtinFunctionNames; }
    void SetBuiltinFunctionNames(const QStringList &names);
    TztUniversalSyntaxServerType PreferredServer() const;
    void SetPreferredServer(TztUniversalSyntaxServerType value);
    bool AutoDetectServer() const { return m_autoDetectServer; }
    void SetAutoDetectServer(bool value);

    /// The descriptor of \a type (the unknown one for ustUnknown).
    TztServerDescriptor *FindServerDescriptorByServerType(TztUniversalSyntaxServerType type) const;
    /// The descriptor of the server \a context is connected to: the preferred one when it
    /// answers yes (or nothing can be asked), then the current one, then the others in list
    /// order; the unknown descriptor when none answers yes.
    TztServerDescriptor *DetectServerDescriptor(TztBaseSQLContext *context) const;
    void UpdateCurrentDescriptor(TztBaseSQLContext *context);
    TztServerDescriptor *CurrentDescriptor() const { return m_current; }

private:
    void SelectDescriptor(TztBaseSQLContext *context);

    QStringList m_builtinFunctionNames;
    std::vector<std::unique_ptr<TztServerDescriptor>> m_descriptors;
    std::unique_ptr<TztServerDescriptor> m_unknown;
    TztServerDescriptor *m_preferred = nullptr;
    TztServerDescriptor *m_current = nullptr;
    bool m_autoDetectServer = true;
};

/// Registers the universal provider class (once).
void RegisterUniversalDialect();

} // namespace Qb
