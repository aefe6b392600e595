#pragma once

#include <QString>
#include <QStringList>
#include "tests/support/TestSupport.h"

namespace testsupport {

/// Writes the ODBC ini files of the test run into a temporary folder (once per program) and
/// points ODBCSYSINI/ODBCINI at them, so nothing under /etc is read or written. The driver
/// list holds "SQLite3", "MariaDB", "PostgreSQL" and "FreeTDS" with the driver libraries found on
/// this machine. Returns the folder.
QString SetUpOdbcIni();

/// Full path of an installed ODBC driver library ("libmaodbc.so"); empty when missing.
QString FindOdbcDriver(const QString &fileName);

/// Adds (or replaces) a data source in the test run's user odbc.ini. attributes:
/// "Key=Value" lines.
void AddOdbcDataSource(const QString &name, const QString &driver, const QStringList &attributes);

/// A server started for the test program on 127.0.0.1 with a free port and a temporary data
/// folder; stopped when the program ends. Available is false (with the reason) only when the
/// server's programs or ODBC driver are not installed; a failed start raises a test failure.
struct TestServer
{
    bool Available = false;
    QString SkipReason;
    int Port = 0;
    QString User;
    QString Password;   ///< holds ; } { = and a blank: connection strings must brace it
    QString Database;
    /// "Driver=...;Server=127.0.0.1;Port=...;..." with the password braced.
    QString ConnectionString() const;
    QString DriverName;   ///< name in the test odbcinst.ini
    /// The one folder the server may write files into and read them from (MariaDB's
    /// --secure-file-priv); empty for a server that has none.
    QString FileFolder;
};

const TestServer &MariaDbServer();

/// A free TCP port on 127.0.0.1 (free when asked).
int FreeLoopbackPort();
/// Starts a server program in the background with its output in \a logFile; it is stopped at
/// program exit, and \a folder (its data) removed should the program end without stopping it.
/// Returns its process id, 0 when it could not start.
int StartBackgroundServer(const QStringList &args, const QString &logFile, const QString &folder);
/// Whether that process still runs.
bool BackgroundServerAlive(int pid);

/// Ends the test when \a server is not installed here: skipped on a developer machine, a
/// failure under CI=true (where every server must run).
#define TW_REQUIRE_SERVER(server)                                                         \
    do {                                                                                  \
        if (!(server).Available) {                                                        \
            if (::testsupport::UnderCI())                      \
                FAIL() << "server missing under CI: " << (server).SkipReason.toStdString(); \
            GTEST_SKIP() << (server).SkipReason.toStdString();                            \
        }                                                                                 \
    } while (false)
const TestServer &PostgresServer();

} // namespace testsupport
