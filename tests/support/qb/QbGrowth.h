#pragma once

// The growth check every dialect runs: ordinary report constructs repeated 10, 100 and 1,000
// times must parse, and the parser's work per token (way points made) must not grow with the
// repetition. A parser that follows readings it could have merged or reused shows here long
// before a user's query takes seconds.

#include <QString>
#include <QStringList>

#include <vector>

namespace Qb {
class TztBaseSQLContext;
}

namespace qbtest {

struct TGrowthConstruct
{
    const char *Name;
    QString (*Make)(int n);   ///< the statement with the construct repeated n times
    bool Nests = false;       ///< each repetition nests inside the one before
};

/// Aggregates with aliases in the select list, aggregate conditions in HAVING, union members
/// with aggregates, nested brackets (expressions and conditions), a chain of NOTs, CASE arms:
/// SQL every dialect reads.
const std::vector<TGrowthConstruct> &GrowthConstructs();

/// Parses every construct at n = 10, 100 and 1,000 in \a context (whose provider is the
/// dialect's) and fails the test when one does not parse or when its way points per token at
/// n = 1,000 exceed \a factor times those at n = 10. Prints the figures.
/// Constructs named in \a skipped are left out (a dialect without CASE). Nesting constructs
/// repeat at most \a deepestNesting times (a dialect whose every bracket costs many production
/// levels reaches the parser's depth bound before 1,000).
void CheckLinearGrowth(Qb::TztBaseSQLContext &context, double factor = 2.0,
                       const QStringList &skipped = {}, int deepestNesting = 1000);

} // namespace qbtest
