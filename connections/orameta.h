#pragma once

// The source database for Oracle, reached on this platform through an Oracle ODBC driver the
// user installs (TARNWICK_ORACLE_ODBC_DRIVER names it, else the first registered driver whose
// name starts with "Oracle"). Tables, views and columns come from the data dictionary with
// plain SQL; indexes and foreign keys are not loaded. The driver offers no connect mode: a
// SYSDBA or SYSOPER logon is refused at connect, never made as a normal one.
//
// Threads: as every source database, one thread at a time; workers connect their own copy
// (which takes the operating-system authentication and the connect mode along).

#include "connections/ODBCDatabase.h"

/// Connect modes of an Oracle logon: 0 Normal, 1 SYSDBA, 2 SYSOPER.
class TConnectAsUserHelper
{
public:
    /// 'Normal', 'SYSDBA', 'SYSOPER' (any case) give 0, 1, 2; any other text 0.
    static quint8 FromString(const QString &text);
    /// The name of a mode ("Normal" for a value outside 0..2).
    static QString ToString(quint8 mode);
};

/// Oracle's column type names.
class TOraFieldTypeHelper
{
public:
    /// The Oracle type text of \a type with its size and scale ("NUMBER(10,2)",
    /// "TIMESTAMP(6) WITH TIME ZONE"); other types as the general SQL type text.
    static QString ToString(TSQLFieldType type, qint64 size, qint64 scale);
    /// The first type whose bare name is \a text (any case); sqlftUnknown when none.
    static TSQLFieldType FromString(const QString &text);
    static bool TakesSize(TSQLFieldType type);
    static bool TakesScale(TSQLFieldType type);
    /// Oracle's own types.
    static bool IsServerFieldType(TSQLFieldType type);
};

/// A column of an Oracle table or view: its type text names a user-defined type by owner.
class TOraField : public TCoreField
{
public:
    QString GetTypeText() const override;
};

class TOraSqlTable : public TODBCTable
{
public:
    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;

protected:
    std::unique_ptr<TCoreFields> CreateFields() override;
};

class TOraSqlView : public TODBCView
{
public:
    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;

protected:
    std::unique_ptr<TCoreFields> CreateFields() override;
};

/// An Oracle database. Name is the net service name or alias (DBQ of the driver).
class TOraSqlDatabase : public TODBCDatabase
{
    Q_OBJECT
    Q_PROPERTY(bool OSAuthentication MEMBER OSAuthentication)
    Q_PROPERTY(int ConnectAs READ GetConnectAs WRITE SetConnectAs)
public:
    explicit TOraSqlDatabase(QObject *parent = nullptr);

    /// No user name or password is sent: the server authenticates the operating-system user.
    bool OSAuthentication = false;
    int GetConnectAs() const { return m_connectAs; }
    void SetConnectAs(int mode) { m_connectAs = quint8(mode); }

    QString GetCatalogName() const override { return GetName(); }
    /// major × 10000 + minor × 100 + patch of the server's version; 0 when unreadable.
    int GetServerVersion() const override { return m_serverVersion; }
    void CopyConnectionTo(TCoreDatabase *target) const override;
    std::unique_ptr<TCoreDatabase> NewInstance() const override;
    /// Serializable asks for SERIALIZABLE, every other level for READ COMMITTED.
    void StartTransaction() override;
    bool SupportsIsolationLevel(TTransactionIsolationLevel level) const override;
    /// Oracle's own column types (TOraFieldTypeHelper::IsServerFieldType).
    bool SupportsFieldType(TSQLFieldType type) const override;

    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;

protected:
    bool DoConnect() override;
    TODBCConnectionString ConnectionAttributes() const override;
    std::unique_ptr<TCoreTables> CreateTables() override;
    std::unique_ptr<TCoreViews> CreateViews() override;

private:
    quint8 m_connectAs = 0;
    int m_serverVersion = 0;
};

/// The driver to use: TARNWICK_ORACLE_ODBC_DRIVER, else the first registered driver whose name
/// starts with "Oracle". Raises EODBCError naming both ways when there is none.
QString OracleODBCDriver();
/// major × 10000 + minor × 100 + patch of a version text ("19.03.0000"); 0 when it holds none.
int OraServerVersionFromText(const QString &text);
/// The dictionary query of an object's columns, owner and name as literals.
QString OraColumnsSQL(const QString &owner, const QString &name);
/// Adds a TOraField per row of the columns query (read by column name) to \a fields.
void LoadOraFields(TCoreDatabase *database, TCoreNamedItem *owner, TDataSet &rows,
                   TCoreFields &fields);

/// Registers the Oracle kind with the source-database registry.
void RegisterOracleSourceDatabases();
