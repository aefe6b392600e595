#pragma once

// The ANSI SQL-92 syntax provider: the dialect the program uses for every source without one
// of its own. It names the SQL-92 scanner and parser, keeps the base answers (double-quoted
// names, the base aggregates and operators), adds the SQL-92 built-in functions and set
// operators, and reads metadata from the standard INFORMATION_SCHEMA views when
// UseInformationSchema is set; otherwise every metadata question goes to the metadata
// provider. SQL-92 trees are written by the core's node writers: no extenders.

#include "querybuilder/core/ztReservedWords.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb {

class TztSQL92SyntaxProvider : public TztBaseSyntaxProvider
{
public:
    explicit TztSQL92SyntaxProvider(TztObject *owner = nullptr);
    static const TztSyntaxProviderClass Class;

    /// The words its servers reserve: a name read in quotes that is one stays quoted.
    bool IsReservedWord(const QString &text) const override
    {
        return IsReservedWordOf(rwSQL92, text);
    }
    /// A name read in quotes keeps them and its letter case: the servers behind SQL-92 fold
    /// unquoted names each their own way.
    bool KeepsDelimitedNames() const override { return true; }

    void Assign(const TztBaseSyntaxProvider *source) override;
    const TztScannerClass *GetScannerClass() const override;
    const TztParserClass *GetParserClass() const override;
    void GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const override;
    void GetUnionOperators(QStringList &list) const override;
    bool SupportsMultipleDatabases() const override { return true; }
    bool SupportsSchemas() const override { return true; }
    QString GetDisplayName() const override;
    /// False for the character and binary types the user gives a length (CHAR, VARCHAR,
    /// NATIONAL CHARACTER VARYING, BINARY, ...), true for every other type name.
    bool IsTypeWithoutLength(const QString &typeName) const override;

    void LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                             TztMetadataFilter *filter,
                             const TSQLQualifiedName *databaseName) override;
    void LoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter,
                               const TSQLQualifiedName *databaseName) override;
    /// With UseInformationSchema: the columns from INFORMATION_SCHEMA.COLUMNS with the primary
    /// key columns; nothing otherwise, or when the views cannot be found.
    void LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object) override;
    TSQLQualifiedName *GetDefaultDatabaseName(TztBaseSQLContext *context) override;

    bool UseInformationSchema() const { return m_useInformationSchema; }
    void SetUseInformationSchema(bool value);

private:
    bool m_useInformationSchema = false;
};

/// False for the character and binary types the user gives a length, true for every other
/// type name (compared without regard to case); the universal dialect shares it.
bool SQL92IsTypeWithoutLength(const QString &typeName);

/// Registers the SQL-92 provider class (once).
void RegisterSQL92Dialect();

} // namespace Qb
