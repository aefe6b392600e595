/*
 * Creates a throwaway Firebird database through the command line tool and opens it as a named Qt
 * connection. The steps depend on their order: lock folder, environment, script run, then the
 * driver's open. Each failure is returned as text, so an empty result means success. Data sets are
 * later made over the connection by its name alone.
 */
#include "QbEmbeddedFirebird.h"

#include "QbQtSqlDataSet.h"

#include "core/meta/DataSet.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace qbtest {

QString OpenEmbeddedFirebird(const QTemporaryDir &dir, const QString &fileName,
                             const char *script, const QString &connection)
{
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty() || !QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
        return QStringLiteral("isql-fb or Qt's Firebird driver is not installed");
    QDir().mkpath(dir.filePath(QStringLiteral("lock")));
    // Embedded Firebird keeps its lock files here instead of the system's folder.
    qputenv("FIREBIRD_LOCK", dir.filePath(QStringLiteral("lock")).toLocal8Bit());
    const QString path = dir.filePath(fileName);
    const testsupport::ProcessResult made = testsupport::Run(
        isql, {QStringLiteral("-q")}, 60000, QString::fromUtf8(script).arg(path).toUtf8());
    // Both are checked because a zero exit code alone does not prove that the file was made.
    if (made.ExitCode != 0 || !QFile::exists(path))
        return QStringLiteral("embedded Firebird cannot create a database: ")
               + QString::fromLocal8Bit(made.Err + made.Out);
    // The name stays registered even if the open below fails, so CloseEmbeddedFirebird is still
    // needed then.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connection);
    db.setDatabaseName(path);
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open())
        return QStringLiteral("embedded Firebird cannot open the database: ")
               + db.lastError().text();
    return {};
}

void CloseEmbeddedFirebird(const QString &connection)
{
    if (!QSqlDatabase::contains(connection))
        return;
    // The handle is a temporary that dies with this statement, since Qt wants no handle left when
    // a connection is removed; false keeps it from opening a closed one.
    QSqlDatabase::database(connection, false).close();
    QSqlDatabase::removeDatabase(connection);
}

std::unique_ptr<TDataSet> TQtSqlRecordingProvider::CreateDataSet(const QString &sql)
{
    // Noted before the query runs; a repeated text runs again but is listed once.
    if (!Sent.contains(sql))
        Sent << sql;
    return NewQtSqlDataSet(m_connection, sql);
}

} // namespace qbtest
