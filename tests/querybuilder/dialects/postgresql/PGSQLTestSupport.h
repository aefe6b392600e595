#pragma once

// The PostgreSQL dialect's test context; grammar rows through the shared entry helpers.

#include "querybuilder/dialects/postgresql/ztPGSQLSynProvider.h"
#include "tests/support/qb/QbEntries.h"
#include "tests/support/qb/QbStableText.h"

#include <memory>

class TODBCDatabase;

namespace qbtest {

using PgEnv = TQbEnv<Qb::TztPGSQLSyntaxProvider>;

/// The tests' PostgreSQL back end connected; nil (and a failure under CI) when it is missing.
std::unique_ptr<TODBCDatabase> PostgresDatabase();

} // namespace qbtest
