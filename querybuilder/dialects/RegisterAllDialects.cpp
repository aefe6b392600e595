/*
 * Registers the ten SQL dialects in one explicit call by running each dialect's own registration
 * function in turn.
 */
#include "querybuilder/dialects/RegisterAllDialects.h"

#include "querybuilder/dialects/access/ztACCESSSynProvider.h"
#include "querybuilder/dialects/db2/ztDB2SynProvider.h"
#include "querybuilder/dialects/firebird/ztFbSynProvider.h"
#include "querybuilder/dialects/interbase/ztIBSynProvider.h"
#include "querybuilder/dialects/mssql/ztMSSQLSynProvider.h"
#include "querybuilder/dialects/mysql/ztMYSQLSynProvider.h"
#include "querybuilder/dialects/oracle/ztOracleSynProvider.h"
#include "querybuilder/dialects/postgresql/ztPGSQLSynProvider.h"
#include "querybuilder/dialects/sql92/ztSQL92SynProvider.h"
#include "querybuilder/dialects/universal/ztUniversalSynProvider.h"

namespace Qb {

// The direct calls make the linker pull each dialect's code out of its static library; a dialect
// without a line here is not registered by this function.
void RegisterAllDialects()
{
    RegisterMSSQLDialect();
    RegisterSQL92Dialect();
    RegisterUniversalDialect();
    RegisterMySQLDialect();
    RegisterOracleDialect();
    RegisterPostgreSQLDialect();
    RegisterAccessDialect();
    RegisterFirebirdDialect();
    RegisterIBDialect();
    RegisterDB2Dialect();
}

} // namespace Qb
