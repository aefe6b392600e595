#pragma once

// What an entry of a dialect's parser makes of a text, on one line, for the grammar tables of
// every dialect's tests.

#include <QString>

#include <string>
#include <vector>

namespace Qb {
class TztBaseSQLContext;
class TSQLBuilder;
}

namespace qbtest {

/// The entries a row of a grammar table names.
enum TEntry { enStatement, enExpression, enCondition, enSelectItem, enFrom, enName, enIdentifier };

/// What \a entry makes of \a text: the tree's shape (TreeShape), "nil" for an entry that
/// answers nil, or "FAIL <token text> <line>:<column>" for a parse error.
std::string ShapeOfEntry(Qb::TztBaseSQLContext &context, TEntry entry, const QString &text,
                         bool requireLeftOperand = true, bool leftOperandLogical = false);

/// What \a entry makes of \a text written by \a builder (a statement is checked to write the
/// same text again), "nil", or "FAIL <token text> <line>:<column>" for a parse error.
std::string WrittenOfEntry(Qb::TztBaseSQLContext &context, TEntry entry, const QString &text,
                           Qb::TSQLBuilder *builder, bool requireLeftOperand = true);

/// A text the SELECT entry refuses: the token it names and where (0-based position, 1-based
/// line and column).
struct TParseErrorCase
{
    const char *Text;
    const char *Token;
    int Position, Line, Column;
};

/// Each case fails ParseSelectStatement with the standard message naming its token, line and
/// column, and the error carries them.
void CheckSelectParseErrors(Qb::TztBaseSQLContext &context,
                            const std::vector<TParseErrorCase> &cases);

} // namespace qbtest
