#pragma once

// What a dialect scanner makes of a text, as text for the scanner tests of every dialect.

#include <QString>

#include <string>

namespace Qb {
class TztBaseScanner;
}

namespace qbtest {

/// The tokens of \a text as "kind:text" joined by blanks (the end token left out).
std::string CutText(Qb::TztBaseScanner &scanner, const QString &text);

/// \a input scanned and put together again from the token texts and the texts skipped
/// between them (blanks and comments): equal to \a input when nothing is lost.
QString RebuiltText(Qb::TztBaseScanner &scanner, const QString &input);

} // namespace qbtest
