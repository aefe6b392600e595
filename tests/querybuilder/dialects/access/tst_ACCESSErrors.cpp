// Where an Access parse fails: the message names the first token no reading could take, with
// its line and column (after CR LF and a 4-byte character too).

#include "ACCESSTestSupport.h"

#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztSQLContext.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

TEST(ACCESSErrors, ParseErrorsNameTheTokenLineAndColumn)
{
    AccessEnv env;
    CheckSelectParseErrors(env.Context, {
        {"", "EOF", 0, 1, 1},
        {"SELECT a b FROM t", "b", 9, 1, 10},                   // an alias needs AS
        {"SELECT t.order FROM t", "order", 9, 1, 10},           // ORDER names no column
        {"select upper(a) from t", "(", 12, 1, 13},             // UPPER is a column name only
        {"select a from t;;", ";", 16, 1, 17},                  // one statement
        {"select #1/1/2000 from t", "#1/1/2000 from t", 7, 1, 8},   // an unclosed date
        {"select a from t where", "EOF", 21, 1, 22},
        {"select [a from t", "[a from t", 7, 1, 8},             // an unclosed bracket
        {"select a from t where x = 'q' and\r\n y = 1 )", ")", 42, 2, 8},   // after CR LF
        {"select '\xF0\x9F\x98\x80' b from t", "b", 12, 1, 13},   // a 4-byte character
        {"select * from (select a from t) q where", "EOF", 39, 1, 40},
    });
    // JET 3 reads no derived table: the inner SELECT is where it fails.
    env.Provider.SetServerVersion(svMSJET3);
    CheckSelectParseErrors(env.Context, {{"select * from (select a from t) q", "select", 15, 1, 16}});
    env.Provider.SetServerVersion(svMSJET4);
    env.Provider.SetDenyIntoClause(true);
    CheckSelectParseErrors(env.Context, {{"select a into x from t", "into", 9, 1, 10}});
}
