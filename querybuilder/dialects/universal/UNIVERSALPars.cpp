/*
 * Builds the universal grammar by giving the SQL-92 family's grammar maker this scanner's token
 * kinds; the parser only hands the shared result to the generic grammar parser.
 */
#include "querybuilder/dialects/universal/UNIVERSALPars.h"

#include "querybuilder/dialects/universal/UNIVERSALScan.h"

namespace Qb {

const TztGrammar &UNIVERSALGrammar()
{
    static const TztGrammar *grammar = [] {
        TSQL92FamilyKinds k;
#define TW_UNIVERSAL_KIND(name) k.name = uk##name;
        TW_SQL92_FAMILY_KINDS(TW_UNIVERSAL_KIND)
#undef TW_UNIVERSAL_KIND
        k.BracketIdent = ukBracketIdent;
        // Set by hand, like the other kinds the family macro does not list.
        k.BQuoteIdent = ukBQuoteIdent;
        k.At = ukAt;
        k.Microsecond = ukMicrosecond;
        return MakeSQL92FamilyGrammar(k, true);
    }();
    return *grammar;
}

UNIVERSALParser::UNIVERSALParser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : TztGrammarParser(UNIVERSALGrammar(), scanner, context)
{
}

} // namespace Qb
