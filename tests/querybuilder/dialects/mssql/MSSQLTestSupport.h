#pragma once

// The SQL Server dialect's test context: the provider at a chosen server generation.

#include "querybuilder/dialects/mssql/ztMSSQLSynProvider.h"
#include "tests/support/qb/QbEntries.h"
#include "tests/support/qb/QbStableText.h"

namespace qbtest {

using MSSQLEnv = TQbEnv<Qb::TztMSSQLSyntaxProvider>;

} // namespace qbtest
