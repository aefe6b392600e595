#pragma once

// Names the statement in hand when a test program dies on it: a segmentation fault, an abort or
// a sanitizer's report would otherwise end a table-driven test without saying which of its
// hundreds of statements did it.

#include <QString>

namespace qbtest {

/// While it lives, a crash of the program prints "crashed on: " and \a what to stderr before
/// the usual report (the sanitizer's, or the signal's default action). Scopes do not nest: the
/// innermost one names the statement.
class TCrashNamer
{
public:
    explicit TCrashNamer(const QString &what);
    ~TCrashNamer();
    TCrashNamer(const TCrashNamer &) = delete;
    TCrashNamer &operator=(const TCrashNamer &) = delete;
};

} // namespace qbtest
