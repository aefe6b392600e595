/*
 * Describes a schema as plain structs and supplies the model classes that load it. CreateTables
 * and CreateViews make collections whose NewItem builds TMemTable and TMemView, so each loaded
 * object can name its own refresh providers. A test sets the server kind, fills Catalog and then
 * loads, reading Calls to see how often the providers ran. Connection state, transactions and SSH
 * settings are stored values with no server behind them.
 */
#pragma once

// An in-memory source database for the model tests: its "server" is a catalog description
// held in the object, loaded through refresh providers exactly as a connection kind loads
// its catalog, so the lazy loading, the warnings and the copies run the real model code.

#include "core/meta/CoreMeta.h"
#include "core/meta/CoreSSH.h"

#include <map>

// Holds what a driver would report, before DetectFieldType adjusts it. The tests fill these
// structs by position, so the order of the members matters.
struct MemColumn
{
    QString Name;
    QString TypeName;
    TSQLFieldType Type = sqlftUnknown;   ///< what the "driver" maps the type to
    qint64 Size = 0;
    qint64 Precision = 0;
    bool NotNull = false;
    // Raw text of the default; detection may trim it, for example ((0)) to (0) on SQL Server.
    QString Default;
};

struct MemIndexPart
{
    QString Field;
    bool Desc = false;
};

// Has no flag for a primary key, which MemObject describes apart from its indexes.
struct MemIndex
{
    QString Name;
    bool Unique = false;
    std::vector<MemIndexPart> Parts;
};

// Columns and RefColumns pair up by position. The target is given by name and copied without a
// lookup, so it need not be in the catalog.
struct MemForeignKey
{
    QString Name;
    QStringList Columns;
    QString RefSchema;
    QString RefTable;
    QStringList RefColumns;
    TForeignKeyAction OnDelete = fkaNoAction;
};

// Serves tables and views alike, but only Columns is read for a view, because TMemView offers a
// provider for fields alone.
struct MemObject
{
    QString Schema;
    QString Name;
    std::vector<MemColumn> Columns;
    std::vector<MemIndex> Indexes;
    QString PrimaryKeyName;              ///< when set or PrimaryKey not empty: a primary key
    // The order is that of the key, and the merge compares it with the parts of the other indexes.
    std::vector<QString> PrimaryKey;
    std::vector<MemForeignKey> ForeignKeys;
};

/// Adds an index described by \a source to \a indexes.
TCoreIndex *AddMemIndex(TCoreIndexes &indexes, const MemIndex &source);

// The list order becomes the order of the model items, and tests rely on it when they fetch a
// table by position.
struct MemCatalog
{
    std::vector<MemObject> Tables;
    std::vector<MemObject> Views;
};

class TMemTable : public TCoreTable
{
public:
    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;
};

class TMemView : public TCoreView
{
public:
    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;
};

class TMemTables : public TCoreTables
{
public:
    using TCoreTables::TCoreTables;

protected:
    // Items must be of this class: a plain TCoreTable would not return the in-memory providers for
    // its fields, indexes and foreign keys.
    std::unique_ptr<TCoreTable> NewItem() override { return std::make_unique<TMemTable>(); }
};

class TMemViews : public TCoreViews
{
public:
    using TCoreViews::TCoreViews;

protected:
    std::unique_ptr<TCoreView> NewItem() override { return std::make_unique<TMemView>(); }
};

class TMemoryDatabase : public TCoreDatabase, public ISSHCore
{
    Q_OBJECT
public:
    explicit TMemoryDatabase(QObject *parent = nullptr) : TCoreDatabase(parent) {}

    // Read afresh at each provider call, so an edit shows up at the next refresh and not in items
    // already loaded.
    MemCatalog Catalog;
    /// Provider calls per collection kind ("tables", "views", "fields", ...).
    std::map<QString, int> Calls;

    QString GetName() const override { return m_name; }
    void SetName(const QString &name) override { m_name = name; }
    bool GetConnected() const override { return m_connected; }
    int GetServerVersion() const override { return 0; }
    std::unique_ptr<TCoreDatabase> NewInstance() const override
    {
        // The new object has no parent and starts blank: Catalog, Calls and the settings don't
        // come along.
        return std::make_unique<TMemoryDatabase>();
    }
    // A single flag stands for the transaction, so starts don't nest: after two starts, one Commit
    // or Rollback ends it.
    void StartTransaction() override { m_inTransaction = true; }
    void Commit() override { m_inTransaction = false; }
    void Rollback() override { m_inTransaction = false; }
    bool InTransaction() const override { return m_inTransaction; }
    bool SupportsIsolationLevel(TTransactionIsolationLevel) const override { return true; }
    TDataSet *ExecuteQuery(const QString &, TQueryFlags) override;
    std::unique_ptr<TDataSet> CreateQuery(const QString &, TQueryFlags) override;
    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;

    const MemObject *FindObject(const TCoreNamedItem *item) const;

    // ISSHCore
    bool GetSSHEnable() const override { return m_ssh.Enable; }
    QString GetSSHHost() const override { return m_ssh.Host; }
    bool GetSSHKeyAuth() const override { return m_ssh.KeyAuth; }
    QString GetSSHLogin() const override { return m_ssh.Login; }
    QString GetSSHPassword() const override { return m_ssh.Password; }
    QString GetSSHPort() const override { return m_ssh.Port; }
    QString GetSSHPrivateKey() const override { return m_ssh.PrivateKey; }
    void SetSSHEnable(bool v) override { m_ssh.Enable = v; }
    void SetSSHHost(const QString &v) override { m_ssh.Host = v; }
    void SetSSHKeyAuth(bool v) override { m_ssh.KeyAuth = v; }
    void SetSSHLogin(const QString &v) override { m_ssh.Login = v; }
    void SetSSHPassword(const QString &v) override { m_ssh.Password = v; }
    void SetSSHPort(const QString &v) override { m_ssh.Port = v; }
    void SetSSHPrivateKey(const QString &v) override { m_ssh.PrivateKey = v; }

protected:
    // An assignment, not a comparison: it sets the flag and returns true, so connecting can't fail
    // here.
    bool DoConnect() override { return m_connected = true; }
    bool DoDisconnect() override
    {
        // Calls is left as it is, which lets a test count loads across a disconnect.
        m_connected = false;
        return true;
    }
    std::unique_ptr<TCoreTables> CreateTables() override
    {
        // The collection gets this database as its owner, which is where its items' GetDatabase()
        // leads.
        return std::make_unique<TMemTables>(this);
    }
    std::unique_ptr<TCoreViews> CreateViews() override
    {
        return std::make_unique<TMemViews>(this);
    }

private:
    struct Ssh
    {
        bool Enable = false;
        QString Host;
        bool KeyAuth = false;
        QString Login;
        QString Password;
        // Kept as text, as the interface passes it; SSHPortNumber does the conversion and the
        // range check.
        QString Port;
        QString PrivateKey;
    } m_ssh;
    QString m_name;
    bool m_connected = false;
    bool m_inTransaction = false;
};
