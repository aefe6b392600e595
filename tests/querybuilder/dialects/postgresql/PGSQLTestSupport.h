#pragma once

// The PostgreSQL dialect's test context; grammar rows through the shared entry helpers.

#include "querybuilder/dialects/postgresql/ztPGSQLSynProvider.h"
#include "tests/support/qb/QbEntries.h"
#include "tests/support/qb/QbStableText.h"

namespace qbtest {

using PgEnv = TQbEnv<Qb::TztPGSQLSyntaxProvider>;

} // namespace qbtest
