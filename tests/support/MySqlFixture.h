#pragma once

// The MySQL-family source of the end-to-end tests: a table with every common type (limits,
// exact decimals of 65 digits, floats, bits, dates with zero dates, texts with 4-byte
// characters, JSON, ENUM, SET, binaries, UUID, NULL) on the MariaDB server of the test run,
// CSV projects over it run by tarnwick_capp, and the check of a written CSV file against the
// server's own values as the mariadb client prints them (--batch), read by Python's csv module.

#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QString>
#include <QStringList>

#include <memory>

class TProjectInfo;

namespace testsupport {

/// Runs statements (";"-separated) on the test server's database as the test user.
void ExecMariaDb(const QString &script);

/// Creates the fixture tables once per program: all_types (rows of limits, NULLs, zero dates),
/// the view v_all_types, and bad_time (a TIME outside one day).
void CreateMySqlTypesFixture();

/// Columns of all_types in order, and how each is compared: int, dec, float, bool, date,
/// datetime, time, text.
const QStringList &MySqlFixtureColumns();
const QStringList &MySqlFixtureKinds();

/// A CSV project of connection kind 4 on the test server (Host "localhost", the server's
/// port), writing into \a exportDir: captions on, NULL written as "<null>", date and time
/// formats with milliseconds.
std::unique_ptr<TProjectInfo> NewMySqlCsvProject(const QString &exportDir);

/// One run of the console program on a saved project.
struct ConsoleRun
{
    int ExitCode = -1;
    QString Output;
};
ConsoleRun RunConsoleProgram(TProjectInfo *project, const QString &folder);

/// Compares \a csvFile (written from all_types or a query of its columns, \a where limiting
/// the reference rows) with the server's values; empty when equal, else the differences.
QString CompareWithMariaDbBatch(const QString &csvFile, const QString &where = QString());

/// Runs the mariadb client on the test server's database as the test user with \a args (and
/// \a input on its standard input).
ProcessResult RunMariaDbClient(const QStringList &args, const QByteArray &input = QByteArray());

/// Compares \a csvFile (captions, then rows, fields split at \a delimiter, dates written as
/// Python's strptime reads \a dateFormat) with the rows the server returns for \a sql, each
/// column compared as its entry of \a kinds says (as in MySqlFixtureKinds); empty when equal.
QString CompareWithMariaDbQuery(const QString &csvFile, const QString &sql,
                                const QStringList &kinds, const QString &delimiter = ",",
                                const QString &dateFormat = "%Y-%m-%d");

} // namespace testsupport
