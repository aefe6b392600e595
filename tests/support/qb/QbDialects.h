#pragma once

// A dialect's syntax provider by a short name, for the benches and fuzz runs that take the
// dialect as an argument: "test" is the tests' own dialect; any other name picks the first
// registered provider class whose name contains it ("sql92" -> TztSQL92SyntaxProvider).

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace Qb {
class TztBaseSyntaxProvider;
}

namespace qbtest {

/// Registers the test dialect and every dialect of the product (once).
void RegisterDialectsForTests();

/// A new provider of the named dialect, or nil when no registered dialect has that name.
std::unique_ptr<Qb::TztBaseSyntaxProvider> NewSyntaxProvider(const QString &dialect);

/// The names NewSyntaxProvider knows, for usage texts.
QStringList KnownDialects();

/// True when \a provider's parser reads \a sql as a SELECT statement (false for a syntax error).
bool ParsesInDialect(Qb::TztBaseSyntaxProvider *provider, const QString &sql);

/// The product's dialects (the tests' own left out) whose parser reads \a sql, each by its
/// name with a new provider.
std::vector<std::pair<QString, std::unique_ptr<Qb::TztBaseSyntaxProvider>>>
ProductDialectsReading(const QString &sql);

} // namespace qbtest
