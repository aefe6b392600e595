#pragma once

// Synonyms of a SQL Server database (2005 and later): an alias name for another object, kept
// as the catalog writes the target ([db].[schema].[object] for example). The server cannot
// point a synonym elsewhere in place: a new target drops and creates it again.
//
// Changed-property bits: 0 comment, 1 target.

#include "metadata/mssql/MSSQLMeta.h"

namespace Meta {

class TMSSynonym : public TMSBaseItem
{
public:
    using TMSBaseItem::TMSBaseItem;

    /// The target as the catalog gives it; written into scripts as it stands.
    QString ObjectName;
    int ObjectId = 0;

    /// Marks bit 1 when the text differs (exact comparison).
    void SetObjectName(const QString &value) { ChangeProperty(ObjectName, value, 1); }

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    /// sp_rename, with the changed comment of the new name after it; empty when a new target
    /// drops and creates the synonym under its new name anyway.
    QString GetRenameSQL(const QString &oldName) const override;

private:
    QString CreateStatement() const;
};

class TMSSynonyms : public TMetaTypedCollection<TMSSynonym, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSSynonyms &source) { TMetaTypedCollection::Assign(source); }
    /// Empty before 2005.
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
};

} // namespace Meta
