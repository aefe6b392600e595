#pragma once

// The Oracle dialect's test context: the provider at a chosen server version, what a text
// becomes when parsed and written again, and the Oracle nodes' settings in tree dumps.

#include "querybuilder/dialects/oracle/ztOracleSynProvider.h"
#include "tests/support/qb/QbEntries.h"
#include "tests/support/qb/QbStableText.h"

#include <string>

namespace qbtest {

using OracleEnv = TQbEnv<Qb::TztOracleSyntaxProvider>;

/// The statement written on one line after a stable round trip, or "FAIL <token>
/// <line>:<column>" for a parse error.
std::string OracleWritten(OracleEnv &env, const QString &sql);

/// Adds the Oracle nodes' scalar settings to TreeShape and DumpTree (once).
void AddOracleDumpDescriber();

} // namespace qbtest
