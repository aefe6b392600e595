#pragma once

// The SQL-92 dialect's test context; grammar rows through the shared entry shapes.

#include "querybuilder/dialects/sql92/ztSQL92SynProvider.h"
#include "tests/support/qb/QbEntries.h"
#include "tests/support/qb/QbStableText.h"

namespace qbtest {

using SQL92Env = TQbEnv<Qb::TztSQL92SyntaxProvider>;

} // namespace qbtest
