#pragma once

// The MySQL dialect's test context, and what a text becomes when parsed and written again.

#include "querybuilder/dialects/mysql/ztMYSQLSynProvider.h"
#include "tests/support/qb/QbStableText.h"

#include <QString>

#include <string>

struct MetaBackend;

namespace qbtest {

using MySQLEnv = TQbEnv<Qb::TztMYSQLSyntaxProvider>;

/// The entries a row of a grammar table names.
enum TMyEntry { meStatement, meExpression, meCondition, meCriterion, meFrom, meName };

/// \a text read by \a entry and written on one line (a statement is checked to write the
/// same text again), or "FAIL <token text> <line>:<column>" for a parse error.
std::string WrittenEntry(MySQLEnv &env, TMyEntry entry, const QString &text);

/// The tests' MariaDB back end, or nil when it is not installed here (a test failure under
/// CI, a skip note elsewhere).
const MetaBackend *MariaDBBackend();

} // namespace qbtest
