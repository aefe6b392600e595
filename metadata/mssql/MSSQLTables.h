#pragma once

// Tables of a SQL Server database with their columns, indexes, checks, foreign keys and
// triggers. A full refresh of the collection loads every table and all of these with eight
// catalog queries at most, whatever the number of tables; a table read alone refreshes its
// collections one by one. The CREATE TABLE script carries everything that belongs to the
// table.

#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLObjectGrants.h"

#include <array>

namespace Meta {

class TMSFields;
class TMSIndices;
class TMSChecks;
class TMSForeignKeys;
class TMSTriggers;

class TMSTable : public TMSBaseItem, public IMSObjectGrants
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
    TMSChecks &Checks() const { return *m_checks; }
    TMSForeignKeys &ForeignKeys() const { return *m_foreignKeys; }
    TMSTriggers &Triggers() const { return *m_triggers; }
    /// The GRANT and DENY statements of the permissions recorded on the server for it.
    QString GetGrantsSQL() override;
    /// The five sub-collections in the order a table read alone refreshes them.
    std::array<TRefreshableMetaCollection *, 5> SubCollections() const;

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    bool GetModified() const override;
    QString GetAlterSQL() const override;
    void ClearChanges(bool keep) override;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    /// Its triggers and constraints count as the table.
    void DependencyConditions(QString &x1, QString &x2) const override;
    /// The dependency query, then what the dependency catalog does not record: bound
    /// defaults and rules, foreign keys both ways, user-defined types and XML schema
    /// collections of the columns.
    void GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references) override;

    /// The columns, indexes or foreign keys as a collection of the library's child kinds.
    TMetaItemsCollection *GetCollectionOf(TMetaChildKind kind) const;
    /// The name of the loaded column with that id; asks the server when none is loaded.
    QString GetColumnNameById(int columnId);

private:
    std::unique_ptr<TMSFields> m_fields;
    std::unique_ptr<TMSIndices> m_indices;
    std::unique_ptr<TMSChecks> m_checks;
    std::unique_ptr<TMSForeignKeys> m_foreignKeys;
    std::unique_ptr<TMSTriggers> m_triggers;
    std::unique_ptr<TMSItemWithGrants> m_grants;

};

class TMSTables : public TMetaTypedCollection<TMSTable, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSTables &source) { TMetaTypedCollection::Assign(source); }
    /// Every table with its columns, indexes, index columns, checks, triggers and foreign
    /// keys.
    void DoRefresh() override;
    void ReadItem(TDataSet &row, int &rowData) override;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    /// By name and owner (case-sensitive; without an owner the dbo table wins).
    TMSTable *FindTable(const QString &name, const QString &owner = QString()) const;
    /// By a name that may carry its owner ("sales.Orders", "Orders (sales)").
    TMSTable *FindByQualifiedName(const QString &qualifiedName) const;
};

} // namespace Meta
