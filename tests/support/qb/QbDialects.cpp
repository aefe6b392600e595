/*
 * Turns a dialect name into a syntax provider and tries SQL texts against the registered dialects.
 * Lookups go through the shared provider list, which the lookup functions fill by registering
 * first, so callers need no setup call. ProductDialectsReading chains the rest: names from the
 * list, a provider for each, then a trial parse.
 */
#include "QbDialects.h"

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/dialects/RegisterAllDialects.h"
#include "tests/support/qb/TestDialect.h"

using namespace Qb;

namespace qbtest {

void RegisterDialectsForTests()
{
    RegisterTestDialect();
    RegisterAllDialects();
}

std::unique_ptr<TztBaseSyntaxProvider> NewSyntaxProvider(const QString &dialect)
{
    // Runs on each lookup, so both registration functions must bear repeated calls.
    RegisterDialectsForTests();
    if (dialect.compare(QLatin1String("test"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TTestSyntaxProvider>();
    const TztSyntaxProvidersList *list = GetSyntaxProvidersList();
    // The first match in list order wins, so a short name contained in several class names depends
    // on registration order.
    for (int i = 0; i < list->Count(); ++i)
        if (QString::fromLatin1(list->GetItem(i)->Name).contains(dialect, Qt::CaseInsensitive))
            return std::unique_ptr<TztBaseSyntaxProvider>(list->GetItem(i)->Create(nullptr));
    // A dialect folder named as the dialect is shown ("postgresql").
    for (int i = 0; i < list->Count(); ++i) {
        // The display name is asked of an instance, so each candidate is created and, unless it
        // matches whole, destroyed at the end of its turn.
        std::unique_ptr<TztBaseSyntaxProvider> provider(list->GetItem(i)->Create(nullptr));
        if (provider->GetDisplayName().compare(dialect, Qt::CaseInsensitive) == 0)
            return provider;
    }
    return nullptr;
}

QStringList KnownDialects()
{
    RegisterDialectsForTests();
    QStringList names;
    const TztSyntaxProvidersList *list = GetSyntaxProvidersList();
    for (int i = 0; i < list->Count(); ++i)
        names << QString::fromLatin1(list->GetItem(i)->Name);
    return names;
}

bool ParsesInDialect(TztBaseSyntaxProvider *provider, const QString &sql)
{
    // The provider stays the caller's: ProductDialectsReading hands it on after this context is
    // gone.
    TztBaseSQLContext context;
    context.SetSyntaxProvider(provider);
    try {
        TastPtr<TSQLSelectStatement> tree(context.ParseSelectStatement(sql));
        return true;
    } catch (const EztSQLError &) {
        // Only a parse error means "no"; another exception passes to the caller.
        return false;
    }
}

std::vector<std::pair<QString, std::unique_ptr<TztBaseSyntaxProvider>>>
ProductDialectsReading(const QString &sql)
{
    std::vector<std::pair<QString, std::unique_ptr<TztBaseSyntaxProvider>>> reading;
    for (const QString &dialect : KnownDialects()) {
        if (dialect == QLatin1String("TTestSyntaxProvider"))
            continue;
        std::unique_ptr<TztBaseSyntaxProvider> provider = NewSyntaxProvider(dialect);
        if (provider && ParsesInDialect(provider.get(), sql))
            reading.emplace_back(dialect, std::move(provider));
    }
    return reading;
}

} // namespace qbtest
