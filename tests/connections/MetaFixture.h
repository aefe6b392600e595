#pragma once

// One fixture schema loaded into every ODBC back end the tests can reach: SQLite through its
// file driver, and the PostgreSQL and MariaDB servers the test support starts on loopback.

#include "connections/ODBCDatabase.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

enum class TBackend { SQLite, PostgreSQL, MariaDB };

struct MetaBackend
{
    TBackend Kind = TBackend::SQLite;
    QString Label;        ///< "SQLite", ...
    QString Dsn;          ///< the data source written into the test user odbc.ini
    QString Login;
    QString Password;
    QString SkipReason;   ///< set when the back end is not installed here
    QString Schema;       ///< schema of the fixture objects ("public" or empty)

    /// A database object set up for the data source, not connected.
    std::unique_ptr<TODBCDatabase> NewDatabase() const;
};

/// The back ends, each with the fixture schema loaded once per program.
const std::vector<MetaBackend> &MetaBackends();

/// Names of the fixture's odd table and column: a blank, both quote characters and
/// non-ASCII letters.
QString OddTableName();
QString OddColumnName();

/// The back ends of \a kinds that run here; a missing one is reported as skipped, or as a
/// test failure under CI=true.
std::vector<const MetaBackend *> UsableMetaBackends(std::initializer_list<TBackend> kinds);

/// The rows \a sql returns, each as its values joined by "|" (null as "<null>").
QStringList QueryRows(TODBCDatabase &db, const QString &sql);
