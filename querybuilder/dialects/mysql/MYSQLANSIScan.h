#pragma once

// The MySQL scanner for servers that run with ANSI_QUOTES: a double-quoted text is a quoted
// name (as a backquoted one), never a string; "?", ":" and "@" take a double-quoted name too.
// Everything else is the MySQL scanner's, with the same kinds.

#include "querybuilder/dialects/mysql/MYSQLScan.h"

namespace Qb {

class MYSQLANSIScanner : public MYSQLScanner
{
public:
    MYSQLANSIScanner() : MYSQLScanner(true) {}
};

} // namespace Qb
