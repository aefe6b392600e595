#pragma once

// Test failures show QString values as their quoted text (one definition for every helper
// header that wants it, so test programs may include several of them).

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
