#pragma once

// What depends on an object and what it depends on, from the server's dependency catalog
// (sysdepends before 2005, sys.sql_dependencies later): one query answers both directions.
// Every object kind of the loader can be asked (TMSBaseDpndObject::GetDependencies); kinds
// whose usage the catalog does not record add a usage query of their own, read by
// ReadUsageRow.

#include <QList>
#include <QString>

namespace Meta {

/// One object in a dependency answer.
struct TMSDependencyInfo
{
    /// The procedure group of a listed procedure ("P") before 2005; else 0.
    int GroupNumber = 0;
    QString OwnerName;       ///< empty for DDL triggers, XML schema collections, partition
                             ///< functions
    QString ColumnName;      ///< the listed object's column that takes part
    QString ObjectName;
    QString OwnColumnName;   ///< the asked object's column that takes part
    quint8 Usage = 0;        ///< bit 0 selects all columns, bit 1 updates, bit 2 reads
    QString ObjectType;      ///< catalog type code ("U", "V", "P", "TR", "TD", "T", ...)
    QString ParentName;      ///< the object that owns the listed one (a trigger's table)
    QString ParentType;
};
using TMSDependencyList = QList<TMSDependencyInfo>;

/// The dependency query of object \a name of \a owner on a server of \a version. \a x1 and
/// \a x2 widen the referencing and the referenced side (a procedure group, or the objects a
/// table owns); both are SQL fragments the loader builds.
QString DependencySQL(int version, const QString &name, const QString &owner, const QString &x1,
                      const QString &x2);

} // namespace Meta
