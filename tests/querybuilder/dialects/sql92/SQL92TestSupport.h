#pragma once

// The SQL-92 dialect's test context and the one-line shape of what an entry makes of a text.

#include "querybuilder/dialects/sql92/ztSQL92SynProvider.h"
#include "tests/support/qb/QbStableText.h"

#include <QString>

#include <string>

namespace qbtest {

using SQL92Env = TQbEnv<Qb::TztSQL92SyntaxProvider>;

/// The entries a row of a grammar table names.
enum TEntry { enStatement, enExpression, enCondition, enSelectItem, enFrom, enName, enIdentifier };

/// What \a entry makes of \a text: the tree's shape (TreeShape), "nil" for an entry that
/// answers nil, or "FAIL <token text> <line>:<column>" for a parse error.
std::string ShapeOfEntry(Qb::TztBaseSQLContext &context, TEntry entry, const QString &text,
                         bool requireLeftOperand = true, bool leftOperandLogical = false);

} // namespace qbtest
