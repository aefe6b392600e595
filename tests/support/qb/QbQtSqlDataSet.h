#pragma once

// A data set over one query of a Qt SQL connection: for servers a test reaches through a Qt
// SQL driver rather than through the project's own drivers (the embedded Firebird databases).

#include <QString>
#include <QStringList>

#include <memory>

class TDataSet;

namespace qbtest {

/// A forward-only data set over \a sql on the named Qt SQL connection; Open raises
/// EDataSetError with the driver's text when the query fails.
std::unique_ptr<TDataSet> NewQtSqlDataSet(const QString &connectionName, const QString &sql);

/// The rows of \a sql on the named Qt SQL connection, each row's values joined by "|" (NULL
/// as "<null>"); raises as NewQtSqlDataSet's Open does.
QStringList QtSqlRows(const QString &connectionName, const QString &sql);

} // namespace qbtest
