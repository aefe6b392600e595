#pragma once

// Partition functions and partition schemes (2005 and later).
//
// A function that a scheme uses cannot be dropped and created again: its change script
// splits the new boundary values and merges the removed ones, against the values the server
// holds (the saved values, set when the function is read or its changes applied). Before a
// split, every scheme on the function is told which file group takes the new partition: the
// editor that adds a boundary value fills that scheme's next-used list.

#include "metadata/mssql/MSSQLMeta.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>

namespace Meta {

class TMSPartitionFunc : public TMSBaseItem
{
public:
    using TMSBaseItem::TMSBaseItem;

    int ObjectId = 0;
    bool RangeRight = false;   ///< boundary values belong to the partition on their right
    TMSFieldType ParamType = msftInt;
    int ParamSize = 0;         ///< precision, or length of the sized types (-1 for max)
    int ParamScale = 0;
    QString Collation;
    QDateTime CreateDate, ModifyDate;
    /// The boundary values as written into a script (quoted for character and date types).
    QStringList Values;
    /// The values as the server holds them (last read or applied).
    QStringList SavedValues;

    /// Replaces the boundary values; a different list marks changed bit 1.
    void SetValues(const QStringList &values);
    QString ValuesText() const { return Values.join(QStringLiteral(", ")); }
    /// Whether a scheme of the server uses the function called \a name (the current name when
    /// empty).
    bool HasSchemes(const QString &name = QString()) const;
    /// One row of the boundary-value query appended to Values, quoted as the type needs.
    void ReadValue(TDataSet &row);
    /// The parameter as written in the CREATE statement: "nvarchar(50) COLLATE ...".
    QString ParameterText() const;

    void Assign(const TMetaNamedItem &source) override;
    void ChangesApplied() override;
    QString GetCreateSQL() const override;
    QString GetDropSQL(const QString &name) const override;
    void ReadDetails(TDataSet &row) override;
    void GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references) override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    QString GetRenameSQL(const QString &oldName) const override;
};

class TMSPartitionScheme : public TMSBaseItem
{
public:
    using TMSBaseItem::TMSBaseItem;

    int ObjectId = 0;
    bool IsDefault = false;   ///< the default data space (never written into scripts)
    QString FunctionName;
    QStringList FileGroups;   ///< in destination order
    /// Boundary value text -> file group that takes the partition a split of it creates.
    /// Filled by the editor that adds values; neither read from the server nor copied.
    QMap<QString, QString> NextUsed;

    /// Replaces the file groups; a different list marks changed bit 1.
    void SetFileGroups(const QStringList &fileGroups);
    /// The file groups joined by ", ", each in square brackets when \a bracketed.
    QString FileGroupsText(bool bracketed) const;

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    QString GetDropSQL(const QString &name) const override;
    void ReadDetails(TDataSet &row) override;
    void GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references) override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    QString GetRenameSQL(const QString &oldName) const override;
};

class TMSPartitionFuncs
    : public TMetaTypedCollection<TMSPartitionFunc, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSPartitionFuncs &source) { TMetaTypedCollection::Assign(source); }
    /// The functions, then every boundary value in one query.
    void DoRefresh() override;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    /// Boundary values of the function \a name, or of every function when it is empty.
    static QString GetValuesSQL(const QString &name);
};

class TMSPartitionSchemes
    : public TMetaTypedCollection<TMSPartitionScheme, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSPartitionSchemes &source) { TMetaTypedCollection::Assign(source); }
    /// The schemes, then every file group in one query.
    void DoRefresh() override;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    /// File groups of the scheme \a name, or of every scheme when it is empty.
    static QString GetFileGroupsSQL(const QString &name);
};

} // namespace Meta
