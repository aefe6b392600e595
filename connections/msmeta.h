#pragma once

// The source database for SQL Server (connection kind 3, server kind 1).
//
// It does not talk to the server itself: it owns a SQL Server database of the metadata library
// (Meta::TMSDatabase), copies its settings into it before every connect, and loads tables,
// views and columns from the library's collections; indexes and foreign keys are not loaded
// for this kind. Export queries are data sets of the library database's connection (ODBC
// through FreeTDS) that stream their rows; while one streams the connection runs nothing else.
//
// Threads: one thread at a time; each export worker connects its own copy (Clone).
// Failures: the library's and the driver's errors pass to the caller unchanged (login,
// network and catalog errors keep the driver's SQLSTATE).

#include "core/meta/CoreMeta.h"

#include <memory>

namespace Meta {
class TMSDatabase;
}

/// The core column type of a SQL Server column type (a Meta::TMSFieldType value).
TSQLFieldType MapMSFieldType(int msFieldType);

class TMsSqlTable : public TCoreTable
{
public:
    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;
};

class TMsSqlView : public TCoreView
{
public:
    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;
};

class TMsSqlTables : public TCoreTables
{
public:
    using TCoreTables::TCoreTables;

protected:
    std::unique_ptr<TCoreTable> NewItem() override { return std::make_unique<TMsSqlTable>(); }
};

class TMsSqlViews : public TCoreViews
{
public:
    using TCoreViews::TCoreViews;

protected:
    std::unique_ptr<TCoreView> NewItem() override { return std::make_unique<TMsSqlView>(); }
};

class TMsSqlDatabase : public TCoreDatabase
{
    Q_OBJECT
    Q_PROPERTY(QString Host MEMBER Host)
    Q_PROPERTY(QString Port MEMBER Port)
    Q_PROPERTY(bool WinAuth MEMBER WinAuth)
public:
    explicit TMsSqlDatabase(QObject *parent = nullptr);
    ~TMsSqlDatabase() override;

    QString Host;         ///< server, with "\instance" when the instance is named
    QString Port;         ///< empty for the default port (or the named instance's)
    bool WinAuth = true;  ///< Windows authentication: NTLM with a DOMAIN\user login

    /// The library database behind this source (for the tests and the frames).
    Meta::TMSDatabase &Database() const { return *m_database; }

    QString GetName() const override { return m_name; }
    void SetName(const QString &name) override { m_name = name; }
    QString GetCatalogName() const override { return m_name; }
    bool GetConnected() const override;
    int GetServerVersion() const override;
    void CopyConnectionTo(TCoreDatabase *target) const override;
    std::unique_ptr<TCoreDatabase> NewInstance() const override;

    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    bool SupportsIsolationLevel(TTransactionIsolationLevel) const override { return true; }

    TDataSet *ExecuteQuery(const QString &sql, TQueryFlags flags) override;
    std::unique_ptr<TDataSet> CreateQuery(const QString &sql, TQueryFlags flags) override;
    void CopyObjectsTo(TCoreDatabase *target) override;
    QStringList GetDatabaseNames() override;
    /// Creates the database Name on the server (CREATE DATABASE with the name bracketed).
    void CreateDatabase() override;

    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;

protected:
    bool DoConnect() override;
    bool DoDisconnect() override;
    std::unique_ptr<TCoreTables> CreateTables() override;
    std::unique_ptr<TCoreViews> CreateViews() override;

private:
    /// Writes this object's settings into the library database.
    void ApplyConnectionSettings();
    void CloseQuery();

    std::unique_ptr<Meta::TMSDatabase> m_database;
    std::unique_ptr<TDataSet> m_query;
    QString m_name;
};

/// Registers the SQL Server kind with the source-database registry.
void RegisterMsSqlSourceDatabases();
