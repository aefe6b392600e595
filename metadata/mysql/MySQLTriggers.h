#pragma once

// Triggers of MySQL tables (servers from 5.0.10 on): each table's collection, read from
// information_schema.triggers, with the trigger's CREATE, DROP and redefinition statements
// (a redefinition drops and creates it and keeps the statement that restores it as last
// read, kind 11); and the database's light list of all its triggers, which finds a trigger
// by name and table without loading every table first.

#include "metadata/mysql/MySQLMeta.h"

namespace Meta {

class TMyTable;

/// An object owned by another object (a table) rather than by the database.
class TMySubItem : public TMyMetaItem
{
public:
    using TMyMetaItem::TMyMetaItem;
};

class TMySubItems : public TMyMetaItemsCollection
{
public:
    using TMyMetaItemsCollection::TMyMetaItemsCollection;
};

class TMyTrigger : public TMySubItem
{
public:
    using TMySubItem::TMySubItem;

    /// The body without leading line breaks.
    QString GetStatement() const { return m_statement; }
    void SetStatement(const QString &value);
    /// 0 INSERT, 1 UPDATE, 2 DELETE.
    int GetEvent() const { return m_event; }
    void SetEvent(int value);
    /// 0 AFTER, 1 BEFORE.
    int GetTiming() const { return m_timing; }
    void SetTiming(int value);

    TMyTable *GetTable() const;
    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    QString GetAlterSQL() const override;
    void DoRefresh() override;
    void SetName(const QString &value) override;
    QString GetDropSQL(const QString &name) const override;
    QString GetDropIfExistsSQL(const QString &name) const override;
    void GetDependencies(TMyDepList &usedBy, TMyDepList &uses, bool refresh) override;

private:
    /// Records the CREATE text before a change (kind 10), unless loading.
    void BeforeChange();
    friend class TMyTriggers;

    QString m_statement;
    int m_event = 0;
    int m_timing = 0;
};

class TMyTriggers : public TMetaTypedCollection<TMyTrigger, TMySubItems>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    int GetObjectKind() const override { return mdkTrigger; }
    void DoRefresh() override { Load(false); }
    void DoRefreshList() override { Load(true); }

private:
    void Load(bool listOnly);
};

/// An entry of a database-wide name list.
class TMyListItem : public TMetaNamedItem
{
public:
    using TMetaNamedItem::TMetaNamedItem;
    QString TableName;
    QString Comment;
    bool System = false;

    TMyDatabase *GetDatabaseOfList() const;
    virtual bool GetSystem() const { return System; }
    /// The metadata object the entry stands for, or null.
    virtual TMetaObject *GetObject() const = 0;
    void Assign(const TMetaNamedItem &source) override;
};

/// A name list of the database's objects of one kind, reloaded as a whole.
class TMyList : public TRefreshableMetaCollection
{
public:
    explicit TMyList(TMyDatabase *database) : m_database(database) {}
    TMyDatabase *GetDatabase() const { return m_database; }

    void DoRefresh() override;
    void DoRefreshList() override { DoRefresh(); }
    /// Refreshes when never loaded; the object of the first entry of that name (and table,
    /// when given), or null.
    TMetaObject *FindItem(const QString &name, const QString &tableName, bool caseSensitive);

protected:
    /// The statement that lists the entries; empty when the server has none.
    virtual QString GetListSQL() const = 0;
    virtual void AddRow(TDataSet &row) = 0;

private:
    TMyDatabase *m_database;
};

class TMyTriggerItem : public TMyListItem
{
public:
    using TMyListItem::TMyListItem;
    TMetaObject *GetObject() const override;
};

class TMyTriggerList : public TMyList
{
public:
    using TMyList::TMyList;

protected:
    QString GetListSQL() const override;
    void AddRow(TDataSet &row) override;
    std::unique_ptr<TMetaNamedItem> CreateItem() override
    {
        return std::make_unique<TMyTriggerItem>(this);
    }
};

} // namespace Meta
