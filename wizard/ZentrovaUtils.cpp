/*
 * Turns a server kind into a query builder syntax provider in two steps: a fixed table gives a
 * class name, then the list of registered providers is searched for that name.
 * RegisterQueryBuilding has to run before the first CreateSyntaxProvider, which raises when the
 * list has neither the wanted dialect nor SQL-92.
 */
#include "wizard/ZentrovaUtils.h"

#include "querybuilder/control/ztQBEventMetaProvider.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/dialects/RegisterAllDialects.h"
#include "querybuilder/dialogs/RegisterDialectDialogs.h"
#include "querybuilder/ui/ztQueryBuilderWidget.h"

namespace {

const char *const SQL92Provider = "TztSQL92SyntaxProvider";

/// The dialect of each server kind with one; every other kind speaks SQL-92.
struct TKindProvider
{
    TServerKind Kind;
    const char *ClassName;
};

// ClassName must match the registered name exactly, case included; a mismatch raises no error, and
// the kind falls back to SQL-92.
constexpr TKindProvider KindProviders[] = {
    {ServerKind::SqlServer, "TztMSSQLSyntaxProvider"},
    {ServerKind::Access, "TztMSAccessSyntaxProvider"},
    {ServerKind::Oracle, "TztOracleSyntaxProvider"},
    {ServerKind::InterBase, "TztIBSyntaxProvider"},
    {ServerKind::MySQL, "TztMYSQLSyntaxProvider"},
    {ServerKind::PostgreSQL, "TztPGSQLSyntaxProvider"},
    {ServerKind::DB2, "TztDB2SyntaxProvider"},
    {ServerKind::Firebird, "TztFirebirdSyntaxProvider"},
};

const Qb::TztSyntaxProviderClass *FindProviderClass(const char *name)
{
    // Returns the first entry with that name, or null when none is registered.
    Qb::TztSyntaxProvidersList *list = Qb::GetSyntaxProvidersList();
    for (int i = 0; i < list->Count(); ++i) {
        if (qstrcmp(list->GetItem(i)->Name, name) == 0)
            return list->GetItem(i);
    }
    return nullptr;
}

} // namespace

QString ZtvHelper::SyntaxProviderClassName(TServerKind serverKind)
{
    for (const TKindProvider &entry : KindProviders) {
        if (entry.Kind == serverKind)
            return QString::fromLatin1(entry.ClassName);
    }
    return QString::fromLatin1(SQL92Provider);
}

std::unique_ptr<Qb::TztBaseSyntaxProvider> ZtvHelper::CreateSyntaxProvider(
    TServerKind serverKind)
{
    // The byte array stays in a local so that the pointer from constData() is valid during the
    // search.
    const QByteArray name = SyntaxProviderClassName(serverKind).toLatin1();
    const Qb::TztSyntaxProviderClass *providerClass = FindProviderClass(name.constData());
    if (!providerClass)
        providerClass = FindProviderClass(SQL92Provider);
    if (!providerClass)
        throw Qb::EztQueryBuilderError(
            QStringLiteral("the SQL-92 dialect of the query builder is not registered"));
    // Held by the unique_ptr at once, so the provider is freed if the next call raises.
    std::unique_ptr<Qb::TztBaseSyntaxProvider> provider(providerClass->Create(nullptr));
    provider->SetDenyIntoClause(true);
    return provider;
}

void RegisterQueryBuilding()
{
    Qb::RegisterAllDialects();
    Qb::RegisterDialectDialogs();
    Qb::RegisterQueryBuilderControls();
    Qb::RegisterEventMetadataProvider();
}
