#pragma once

// CHECK constraints and FOREIGN KEY constraints of SQL Server tables: read per table, or for
// every table at once while the tables collection loads everything, and the statements that
// add, drop, enable and disable them. A constraint the server named (CK__table__..., FK__...)
// is written without its name where the server would make up a new one anyway.
//
// Changed-property bits of both kinds: 0 comment, 1 definition (re-created: drop, then add),
// 2 enabled state (CHECK / NOCHECK CONSTRAINT alone).

#include "metadata/mssql/MSSQLMeta.h"

#include <QList>

namespace Meta {

class TMSTable;

/// A table's sub-item that is a constraint: owner and name of the table it belongs to.
class TMSConstraintItem : public TMSBaseSubItem
{
public:
    using TMSBaseSubItem::TMSBaseSubItem;

    bool Disabled = false;
    bool NotForRepl = false;
    /// Existing rows are checked when the constraint is added (WITH NOCHECK when off).
    bool WithCheck = true;
    int ObjectId = 0;

    void SetDisabled(bool value);
    void SetNotForRepl(bool value);

    void Assign(const TMetaNamedItem &source) override;
    QString GetDropSQL(const QString &name) const override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    QString GetPostCreateSQL() const override;

    /// The name begins with the server's prefix ("CK__" or "FK__"), the table name and "__".
    bool IsSystemNamed() const;
    /// The name an add statement uses: none for an enabled, server-named constraint without
    /// a comment (the server names it again).
    QString NameForCreate() const;
    /// The tables collection loads every table at once (other tables' columns are placed
    /// before the keys are read).
    bool InTablesBulkLoad() const;

protected:
    /// "ALTER TABLE [owner].[table]", CR LF, \a clause, CR LF, "GO".
    QString AlterTableSQL(const QString &clause) const;
    virtual const char *SystemPrefix() const = 0;
};

class TMSCheck : public TMSConstraintItem
{
public:
    using TMSConstraintItem::TMSConstraintItem;

    /// The expression without its outer parentheses.
    QString Condition;
    void SetCondition(const QString &value);

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    void ReadDetails(TDataSet &row) override;
    /// The clause of CREATE TABLE.
    QString GetInlineSQL() const;

protected:
    const char *SystemPrefix() const override { return "CK__"; }
};

/// One column of a foreign key: its name and its column id in its table.
struct TMSKeyColumn
{
    QString Name;
    int ColumnId = 0;
    bool operator==(const TMSKeyColumn &other) const = default;
};
using TMSKeyColumns = QList<TMSKeyColumn>;

class TMSForeignKey : public TMSConstraintItem
{
public:
    using TMSConstraintItem::TMSConstraintItem;

    TMSFKAction DeleteAction = msfkaNo;
    TMSFKAction UpdateAction = msfkaNo;
    QString ForeignTable, ForeignTableOwner;
    /// The key's columns of this table and of the referenced table, in key order.
    TMSKeyColumns TableFields, ForeignTableFields;

    void SetDeleteAction(TMSFKAction value);
    void SetUpdateAction(TMSFKAction value);
    void SetForeignTable(const QString &value);
    void SetForeignTableOwner(const QString &value);
    /// Marks the definition changed only when the names differ (case aside).
    void SetTableFields(const TMSKeyColumns &value);
    void SetForeignTableFields(const TMSKeyColumns &value);

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    void ReadDetails(TDataSet &row) override;
    QString GetInlineSQL() const;
    /// "[a], [b]" (or "a, b" unbracketed).
    QString GetColumnsText(bool bracketed = true) const;
    QString GetForeignColumnsText(bool bracketed = true) const;
    TMSTable *GetTable() const;
    /// The referenced table when it is loaded.
    TMSTable *GetForeignTableObject() const;
    /// Names the referenced columns by their ids once the referenced table's columns are
    /// known (the bulk load reads the keys before every table's columns are placed).
    void ResolveForeignColumnNames();

protected:
    const char *SystemPrefix() const override { return "FK__"; }

private:
    QString ForeignKeyClauseText(const QString &name) const;
};

class TMSChecks : public TMetaTypedCollection<TMSCheck, TMSBaseSubObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    void Assign(const TMSChecks &source) { TMetaTypedCollection::Assign(source); }
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
};

class TMSForeignKeys : public TMetaTypedCollection<TMSForeignKey, TMSBaseSubObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    void Assign(const TMSForeignKeys &source) { TMetaTypedCollection::Assign(source); }
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
};

} // namespace Meta
