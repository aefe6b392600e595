#pragma once

// The universal parser: the grammar of the SQL-92 family over the universal scanner's kinds
// (its productions are the SQL-92 ones; see MakeSQL92FamilyGrammar for what differs).

#include "querybuilder/dialects/sql92/SQL92Pars.h"

namespace Qb {

/// The universal grammar, built once and shared by every parser on any thread.
const TztGrammar &UNIVERSALGrammar();

class UNIVERSALParser : public TztGrammarParser
{
public:
    UNIVERSALParser(TztBaseScanner *scanner, TztBaseSQLContext *context);
};

} // namespace Qb
