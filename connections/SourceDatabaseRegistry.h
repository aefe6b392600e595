#pragma once

// The source-database registry: connection kind -> factory. A factory makes the source
// database of its kind and fills it from a project's connection info (names, login, decoded
// password, time-outs); the caller connects it. The console program, the wizard, the
// automation library and the scheduler create every source database through
// CreateSourceDatabase and never name a kind's class.
//
// How to add a connection kind (e.g. the MySQL kind):
//   1. connections/MySQLDatabase.h/.cpp: TMySQLDatabase, a TCoreDatabase (see the recipe in
//      core/meta/CoreMeta.h), plus RegisterMySQLSourceDatabases() calling
//      RegisterSourceDatabaseKind(ckMySQL, factory) - the factory fills the database from the
//      TDatabaseConnectionInfo.
//   2. connections/SourceDatabases.cpp: one line in RegisterAllSourceDatabases().
//   3. A client layer of its own, if any, in drivers/<client>/ (as drivers/odbc/), with its
//      folder in the top CMakeLists.txt and connections/CMakeLists.txt DEPS; it includes
//      nothing from metadata/ or connections/.
//   4. tests/connections/: the kind's rows in the backend tables.
//
// Threads: register at program start (RegisterAllSourceDatabases), before other threads;
// CreateSourceDatabase is safe from any thread afterwards.
// Failures: ESourceDatabaseError for a kind the text does not name or no factory serves.

#include "core/system/CoreExceptions.h"

#include <memory>

class TCoreDatabase;
class TDatabaseConnectionInfo;

TW_DECLARE_EXCEPTION(ESourceDatabaseError, Exception)

/// Makes the source database of one kind, filled from \a info; not connected.
using TSourceDatabaseFactory =
    std::unique_ptr<TCoreDatabase> (*)(const TDatabaseConnectionInfo &info);

/// Sets the factory of connection kind \a kind (a TConnectionKind), replacing any earlier one.
void RegisterSourceDatabaseKind(int kind, TSourceDatabaseFactory factory);
/// True when a factory serves \a kind.
bool IsSourceDatabaseKindAvailable(int kind);

/// A new source database for \a info's connection type; the caller owns and connects it.
/// Raises ESourceDatabaseError "Unknown connection type '<text>' in the project." or "The
/// connection type '<text>' (<caption>) is not available yet."
std::unique_ptr<TCoreDatabase> CreateSourceDatabase(const TDatabaseConnectionInfo &info);
