#pragma once

// The generic object kinds from which the loaders derive their own: columns, indexes, foreign
// keys, tables, user-defined functions and reports (metadata items with change tracking), and
// the server-level kinds users, grants, variables and processes with the to-do items of a
// manager database (plain items, no change tracking). Each kind adds its fields, setters that
// record a property change (kind 4) and the creation of its child collections; the SQL and
// catalog work is the loaders'.

#include "metadata/MetaObjects.h"

#include <QByteArray>
#include <QStringList>

namespace Meta {

class THost;
class TManagerDatabase;

TW_DECLARE_EXCEPTION(EFileReport, Exception)

// ---------------------------------------------------------------------------------------------
// Database-level kinds

class TMetaField : public TMetaItem
{
public:
    explicit TMetaField(TMetaNamedItemCollection *collection) : TMetaItem(collection) {}

    int Precision = 0;
    int Size = 0;
    /// Whether the size is written after the type.
    bool UseDimension = true;

    void Assign(const TMetaNamedItem &source) override;
    virtual QString GetTypeName() const { return QString(); }
    virtual QString GetNativeType() const { return QString(); }
    virtual void SetPrecision(int value);
    virtual void SetSize(int value);
    virtual int GetTypeCode() const { return 0; }
};

class TMetaFields : public TMetaTypedCollection<TMetaField, TMetaItemsCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
};

class TMetaIndex : public TMetaItem
{
public:
    explicit TMetaIndex(TMetaNamedItemCollection *collection) : TMetaItem(collection) {}

    bool Unique = false;

    void Assign(const TMetaNamedItem &source) override;
    virtual QString GetColumnsText() const { return QString(); }
    void SetUnique(bool value);
};

class TMetaIndices : public TMetaTypedCollection<TMetaIndex, TMetaItemsCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
};

class TMetaForeignKey : public TMetaItem
{
public:
    explicit TMetaForeignKey(TMetaNamedItemCollection *collection) : TMetaItem(collection) {}

    QString ReferencedTable;
    QStringList ReferencedColumns;
    QStringList Columns;

    void Assign(const TMetaNamedItem &source) override;
    virtual void SetColumns(const QStringList &value);
    virtual void SetReferencedColumns(const QStringList &value);
    virtual void SetReferencedTable(const QString &value);
};

class TMetaForeignKeys : public TMetaTypedCollection<TMetaForeignKey, TMetaItemsCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
};

/// The child collections a table answers for (GetCollectionOf).
enum class TMetaChildKind { Fields, Indices, ForeignKeys, Other };

/// A table: its fields and indices, created on first use by the virtual factories so that a
/// loader's table gets its own collection classes.
class TMetaTable : public TMetaItem
{
public:
    explicit TMetaTable(TMetaNamedItemCollection *collection);
    ~TMetaTable() override;

    TMetaFields &Fields() const;
    TMetaIndices &Indices() const;

    void Assign(const TMetaNamedItem &source) override;
    bool GetModified() const override;
    void DoRefresh() override;
    void ClearChanges(bool keep) override;

    /// The field names joined by ", ".
    virtual QString GetColumnList() const;
    /// Records the copy of another table's rows; the base does nothing.
    virtual void CopyDataFrom(TMetaTable *source);
    /// Fields or Indices; null for any other kind.
    virtual TMetaItemsCollection *GetCollectionOf(TMetaChildKind kind) const;

protected:
    virtual std::unique_ptr<TMetaFields> CreateFields() const;
    virtual std::unique_ptr<TMetaIndices> CreateIndices() const;

private:
    mutable std::unique_ptr<TMetaFields> m_fields;
    mutable std::unique_ptr<TMetaIndices> m_indices;
};

class TMetaTables : public TMetaTypedCollection<TMetaTable, TMetaItemsCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
};

class TMetaUDF : public TMetaItem
{
public:
    explicit TMetaUDF(TMetaNamedItemCollection *collection) : TMetaItem(collection) {}

    QString LibName;   ///< the shared library of the function

    void Assign(const TMetaNamedItem &source) override;
    virtual void SetLibName(const QString &value);
};

class TMetaUDFs : public TMetaTypedCollection<TMetaUDF, TMetaItemsCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
};

/// A report of a manager database: opaque bytes, kept in a file of the database's report
/// folder for the file kinds (' ' -> ".frf", '!' -> ".frp"); code 31 has no file.
class TMetaReport : public TMetaItem
{
public:
    explicit TMetaReport(TMetaNamedItemCollection *collection) : TMetaItem(collection) {}

    char ReportKind = 31;
    QByteArray Stream;

    void Assign(const TMetaNamedItem &source) override;
    void DoRefresh() override;
    void ApplyChanges() override;
    void ClearChanges(bool keep) override;
    void BeforeDestruction() override;

    bool HasFile() const { return ReportKind == ' ' || ReportKind == '!'; }

private:
    /// The manager database when it is connected (file work happens only then).
    TManagerDatabase *ConnectedManager() const;
    void EnsureReportDir(const QString &dir) const;
    void DeleteFile() const;
};

class TMetaReports : public TMetaTypedCollection<TMetaReport, TMetaItemsCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    /// The first report of that name (case rule of the collection) and kind, after a refresh
    /// when needed.
    TMetaReport *FindReport(const QString &name, char kind);
    TMetaReport *InsertReport(int index) { return InsertItem(index); }
};

/// reportDir + "/" + name + the kind's extension. Raises EFileReport for a name that could
/// leave the folder ("/" or "..").
QString GetReportFileName(const QString &reportDir, const QString &name, char kind);

// ---------------------------------------------------------------------------------------------
// Server-level kinds: plain items, no change tracking

/// An owning list of plain items made by a virtual factory.
template <class Item>
class TPlainCollection
{
public:
    virtual ~TPlainCollection() = default;
    int Count() const { return int(m_items.size()); }
    Item *GetItem(int index) const
    {
        if (index < 0 || index >= Count())
            throw EMetaError(QStringLiteral("List index out of bounds (%1)").arg(index));
        return m_items[size_t(index)].get();
    }
    Item *Add()
    {
        m_items.push_back(NewItem());
        return m_items.back().get();
    }
    void Delete(int index)
    {
        GetItem(index);
        m_items.erase(m_items.begin() + index);
    }
    void Clear() { m_items.clear(); }

protected:
    virtual std::unique_ptr<Item> NewItem() = 0;

private:
    std::vector<std::unique_ptr<Item>> m_items;
};

class TMetaUser;

class TMetaGrant
{
public:
    explicit TMetaGrant(class TMetaGrants *collection) : m_collection(collection) {}
    virtual ~TMetaGrant() = default;

    QString GetName() const { return m_name; }
    void SetName(const QString &value);
    TMetaGrants *GetCollection() const { return m_collection; }
    virtual bool GetModified() const { return m_modified; }
    /// The statement that grants it; empty in the base.
    virtual QString GetText() const { return QString(); }
    virtual void Assign(const TMetaGrant &source);
    bool IsLoading() const;

protected:
    bool m_modified = false;

private:
    TMetaGrants *m_collection;
    QString m_name;
};

class TMetaGrants : public TPlainCollection<TMetaGrant>
{
public:
    explicit TMetaGrants(TMetaUser *user) : m_user(user) {}

    bool Loading = false;
    bool Applying = false;

    TMetaUser *GetUser() const { return m_user; }
    virtual void DoApplyChanges() {}
    virtual void DoRefresh() {}
    void ApplyChanges();
    void Refresh();
    /// Every grant's text, CR LF after each non-empty text but the last.
    virtual QString GetText() const;
    void Assign(const TMetaGrants &source);

protected:
    std::unique_ptr<TMetaGrant> NewItem() override { return std::make_unique<TMetaGrant>(this); }

private:
    TMetaUser *m_user;
};

class TMetaUser
{
public:
    explicit TMetaUser(class TMetaUsers *collection);
    virtual ~TMetaUser();

    QString Host;   ///< host part of the account
    quint8 Flags = 0;   ///< bit 1: loaded from the server
    bool Modified = false;

    QString GetName() const { return m_name; }
    virtual void SetName(const QString &value);
    TMetaUsers *Collection() const { return m_collection; }
    TMetaGrants &Grants() const;
    virtual void ApplyChanges() {}
    virtual void Refresh() {}
    virtual void Assign(const TMetaUser &source);
    bool IsLoading() const;

protected:
    virtual std::unique_ptr<TMetaGrants> CreateGrants();

private:
    TMetaUsers *m_collection;
    QString m_name;
    mutable std::unique_ptr<TMetaGrants> m_grants;
};

class TMetaUsers : public TPlainCollection<TMetaUser>
{
public:
    explicit TMetaUsers(THost *host) : m_host(host) {}

    bool Loading = false;
    THost *GetHost() const { return m_host; }
    /// Loads the accounts; nothing in the base (the loaders' user collections load).
    virtual void DoRefresh() {}

protected:
    std::unique_ptr<TMetaUser> NewItem() override { return std::make_unique<TMetaUser>(this); }

private:
    THost *m_host;
};

class TVariable
{
public:
    virtual ~TVariable() = default;
    QString Name;
    QString Value;
    virtual void Assign(const TVariable &source);
};

class TProcess
{
public:
    virtual ~TProcess() = default;
};

class TToDoItem
{
public:
    qint16 Priority = 0;
    QString ObjectName;
    QString Category;
    QString UserName;
    QString Action;
    /// Copies everything but Action.
    void Assign(const TToDoItem &source);
};

class TToDoItems : public TPlainCollection<TToDoItem>
{
public:
    void Assign(const TToDoItems &source);

protected:
    std::unique_ptr<TToDoItem> NewItem() override { return std::make_unique<TToDoItem>(); }
};

} // namespace Meta
