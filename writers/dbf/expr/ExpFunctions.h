#pragma once

// The built-in functions (ABS ... VAL, 56 of them) and the constants TRUE, FALSE and PI of
// the expression language. Both registries are made once, on first use from any thread, and
// are read-only afterwards: the functions keep no state between calls, so workers of several
// threads share them. Functions that read a table's record are registered per table through
// its link (FieldAccess), and a built-in name always wins over such a function.

#include "writers/dbf/ExpUserLink.h"

namespace Dbf {

/// The built-in functions by upper-case name.
TgsFunctionReg &GlobalFunctionReg();
/// TRUE, FALSE and PI.
TgsFieldVarReg &GlobalFieldVarReg();

/// The Soundex code of \a text ("R163" for "Robert"); empty for an empty text.
QString SoundexCode(const QString &text);

} // namespace Dbf
