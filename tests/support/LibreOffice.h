#pragma once

// LibreOffice headless as an outside reader: it converts files into another format, all files
// of one call in one start, with a user profile of its own (so runs in parallel never share
// one). Under CI the program must be there: a missing one fails the caller's test.

#include "tests/support/TestSupport.h"

namespace testsupport {

/// Converts \a files into \a format (a filter such as "xlsx" or
/// "csv:Text - txt - csv (StarCalc):44,34,76,1") in \a outDir; the files keep their base names.
ProcessResult ConvertWithLibreOffice(const QStringList &files, const QString &format,
                                     const QString &outDir);

} // namespace testsupport
