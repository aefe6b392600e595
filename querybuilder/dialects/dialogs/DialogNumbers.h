#pragma once

// Numbers typed into the dialect dialogs.

#include <QString>

namespace Qb::DialogNumbers {

/// A row count or offset typed as a whole number from 0 up (" 7" and "+7" give 7). Raises
/// "'abc' is not a valid integer value" for text that is no 32-bit integer, and a message
/// naming \a clauses for a negative one: the grammars read an unsigned number there.
int RowCount(const QString &text, const QString &clauses);
/// RowCount for LIMIT and OFFSET.
int LimitOrOffset(const QString &text);

} // namespace Qb::DialogNumbers
