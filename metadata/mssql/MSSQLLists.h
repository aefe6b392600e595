#pragma once

// Every trigger and every index of all tables and views of a database as two flat lists, so a
// front end can show them without loading each table. An entry is light (name, object id,
// table, owner, comment, system flag); the full trigger or index is reached through the table
// or view that holds it.

#include "metadata/mssql/MSSQLMeta.h"

namespace Meta {

class TMSList;

class TMSListItem : public TMetaNamedItem
{
public:
    using TMetaNamedItem::TMetaNamedItem;

    int Oid = 0;   ///< the object id; for indexes the index id
    QString TableName;
    QString Comment;
    bool System = false;

    void Assign(const TMetaNamedItem &source) override;
    TMSDatabase *Database() const;
    bool GetSystem() const { return System; }
    /// The full trigger or index, from its table's or view's collection (refreshed once when
    /// it is not found and the collection's refresh has expired); null when gone.
    virtual TMSBaseSubItem *GetObject() const = 0;

protected:
    TMSList *List() const;
};

class TMSList : public TRefreshableMetaCollection
{
public:
    explicit TMSList(TMSDatabase *database) : m_database(database) {}

    TMSDatabase *Database() const { return m_database; }
    TMSListItem *GetItem(int index) const
    {
        return static_cast<TMSListItem *>(TMetaNamedItemCollection::GetItem(index));
    }
    void Assign(const TMSList &source);

    /// \a qualifiedName is "table.name" or "name"; \a ownerName may be empty. Refreshes the
    /// list first when it is not loaded.
    TMetaNamedItem *FindItem(const QString &qualifiedName, const QString &ownerName,
                             bool ignoreCase) const override;
    bool GetUseOwners() const override { return true; }
    /// Names compare exactly, as in the database's other collections.
    bool GetCaseSensitive() const override { return true; }
    void DoRefresh() override;
    void DoRefreshList() override { DoRefresh(); }

    virtual void ReadRow(TDataSet &row);
    virtual QString GetListSQL() const = 0;

private:
    TMSDatabase *m_database;
};

class TMSTriggerItem : public TMSListItem
{
public:
    using TMSListItem::TMSListItem;
    TMSBaseSubItem *GetObject() const override;
};

class TMSIndexItem : public TMSListItem
{
public:
    using TMSListItem::TMSListItem;
    TMSBaseSubItem *GetObject() const override;
};

class TMSTriggerList : public TMSList
{
public:
    using TMSList::TMSList;
    QString GetListSQL() const override;

protected:
    std::unique_ptr<TMetaNamedItem> CreateItem() override;
};

class TMSIndexList : public TMSList
{
public:
    using TMSList::TMSList;
    TMSIndexItem *GetItem(int index) const
    {
        return static_cast<TMSIndexItem *>(TMSList::GetItem(index));
    }
    QString GetListSQL() const override;
    /// A primary key without a comment of its own shows its constraint's.
    void ReadRow(TDataSet &row) override;

protected:
    std::unique_ptr<TMetaNamedItem> CreateItem() override;
};

} // namespace Meta
