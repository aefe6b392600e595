#pragma once

// The wizard's link to the query builder: the syntax provider that speaks the source's SQL.

#include "core/meta/CoreMeta.h"

#include <memory>

namespace Qb {
class TztBaseSyntaxProvider;
}

class ZtvHelper
{
public:
    /// The class name of the syntax provider meant for \a serverKind ("TztSQL92SyntaxProvider"
    /// for every kind without a dialect of its own).
    static QString SyntaxProviderClassName(TServerKind serverKind);
    /// A new syntax provider for \a serverKind, owned by the caller: the registered provider
    /// of that kind's dialect, the SQL-92 provider while that dialect is not registered. It
    /// refuses SELECT ... INTO, so no drawn or parsed query can create a table on the server.
    /// Raises EztQueryBuilderError when not even the SQL-92 dialect is registered.
    static std::unique_ptr<Qb::TztBaseSyntaxProvider> CreateSyntaxProvider(
        TServerKind serverKind);
};

/// Registers what the wizard's query building needs: every SQL dialect with its query
/// properties dialog, the query builder's window controls and link painters, the event
/// metadata provider. Idempotent; called once at program start.
void RegisterQueryBuilding();
