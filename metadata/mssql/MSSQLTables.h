#pragma once

// Tables of a SQL Server database with their columns and indexes. A full refresh of the
// collection loads every table and all their columns, indexes and index columns with four
// catalog queries whatever the number of tables; a table read alone refreshes its
// collections one by one. The CREATE TABLE script carries everything that belongs to the
// table. (Checks, foreign keys and triggers join as their kinds are built.)

#include "metadata/mssql/MSSQLMeta.h"

namespace Meta {

class TMSFields;
class TMSIndices;

class TMSTable : public TMSBaseItem
{
public:
    explicit TMSTable(TMetaNamedItemCollection *collection);
    ~TMSTable() override;

    QString FileGroup;
    QString TextFileGroup;
    QString PartitionColumn;
    int ObjectId = 0;

    TMSFields &Fields() const { return *m_fields; }
    TMSIndices &Indices() const { return *m_indices; }

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    bool GetModified() const override;
    QString GetAlterSQL() const override;
    void ClearChanges(bool keep) override;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;

    /// The columns or indexes as a collection of the library's child kinds.
    TMetaItemsCollection *GetCollectionOf(TMetaChildKind kind) const;
    /// The name of the loaded column with that id; asks the server when none is loaded.
    QString GetColumnNameById(int columnId);

private:
    std::unique_ptr<TMSFields> m_fields;
    std::unique_ptr<TMSIndices> m_indices;
};

class TMSTables : public TMetaTypedCollection<TMSTable, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSTables &source) { TMetaTypedCollection::Assign(source); }
    /// Every table with its columns, indexes and index columns.
    void DoRefresh() override;
    void ReadItem(TDataSet &row, int &rowData) override;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    /// By name and owner (case-sensitive; without an owner the dbo table wins).
    TMSTable *FindTable(const QString &name, const QString &owner = QString()) const;
    /// By a name that may carry its owner ("sales.Orders", "Orders (sales)").
    TMSTable *FindByQualifiedName(const QString &qualifiedName) const;
};

} // namespace Meta
