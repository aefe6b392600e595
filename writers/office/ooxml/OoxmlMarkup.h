#pragma once

// Shorthand of the OOXML part writers for the fixed Latin-1 names and values of their markup.

#include <QString>

namespace Office {

inline QString S(const char *text) { return QString::fromLatin1(text); }

} // namespace Office
