#pragma once

// An embedded Firebird database for the tests that run InterBase and Firebird SQL on a real
// server: made by the server's isql tool from a script, opened over Qt's Firebird driver, and
// a metadata provider that runs its queries there and records them.

#include "querybuilder/core/ztMetadataProvider.h"

#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;
class TDataSet;

namespace qbtest {

/// Makes the database file \a fileName in \a dir by running \a script (its "%1" the file's
/// path) through isql-fb, the embedded server keeping its lock files in \a dir, and opens it as
/// the Qt SQL connection \a connection (SYSDBA, UTF-8 text). The problem, empty when the
/// connection is open.
QString OpenEmbeddedFirebird(const QTemporaryDir &dir, const QString &fileName,
                             const char *script, const QString &connection);
/// Closes and removes the Qt SQL connection \a connection, if there is one.
void CloseEmbeddedFirebird(const QString &connection);

/// A metadata provider whose queries run on a Qt SQL connection; it keeps each distinct text
/// it is sent, in the order sent.
class TQtSqlRecordingProvider : public Qb::TztBaseMetadataProvider
{
public:
    explicit TQtSqlRecordingProvider(const QString &connection) : m_connection(connection) {}
    std::unique_ptr<TDataSet> CreateDataSet(const QString &sql) override;
    QStringList Sent;

private:
    QString m_connection;
};

} // namespace qbtest
