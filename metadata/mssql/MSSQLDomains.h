#pragma once

// User-defined data types of a SQL Server database: aliases of a base type with a size and
// nullability, optionally with a bound default and rule, and (2005 and later) CLR types of an
// assembly class. Before 2005 types have no owner.
//
// Changed-property bits: 0 comment, 2 the bound default or rule.

#include "metadata/mssql/MSSQLMeta.h"

namespace Meta {

class TMSDomain : public TMSBaseItem
{
public:
    using TMSBaseItem::TMSBaseItem;

    /// Bound default and rule, "owner.name" when the owner is known.
    QString DefObject, RuleObject;
    /// Bind or unbind for columns made from now on only.
    bool DefFutureOnly = false, RuleFutureOnly = false;
    /// Assembly and class of a CLR type.
    QString AssemblyName, AssemblyClass;

    int ObjectId = 0;   ///< the type id (xusertype)
    TMSFieldType BaseType = msftUserDefined;
    bool NotNull = false;
    /// Length of character and byte-string types (-1 "max"), precision of decimal types.
    int Size = 0;
    int Scale = 0;
    int Length = 0;   ///< the catalog's length in bytes
    QString Collation;
    /// The default and rule as last read, to tell a changed binding.
    QString OldDefObject, OldRuleObject;

    void SetDefObject(const QString &value);
    void SetRuleObject(const QString &value);

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    /// Only "sysname" is a system type.
    bool GetItemFlag() const override;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    /// The dependency catalog's answer, then the bound default and rule and the routines
    /// with a parameter of the type (dependents) and the tables with a column of the type
    /// (references).
    void GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references) override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    QString GetRenameSQL(const QString &oldName) const override;

    bool IsCLR() const;
    /// The type as the bind procedures name it: [owner].[name] from 2005, [name] before.
    QString BindTarget(const QString &name) const;
};

class TMSDomains : public TMetaTypedCollection<TMSDomain, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    void Assign(const TMSDomains &source) { TMetaTypedCollection::Assign(source); }
    /// Before 2005 types are placed and named without an owner, so that a list refresh
    /// finds them again.
    QString RowOwner(TDataSet &row) const override;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
};

} // namespace Meta
