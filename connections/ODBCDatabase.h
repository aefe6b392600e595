#pragma once

// The source database for any server reached through an ODBC data source (a DSN of the
// driver manager's ini files, or a file DSN). It describes the data source at connect time
// (DBMS name and server kind, catalog, quote characters, isolation levels, the driver's type
// list), runs the export queries and loads the catalog lazily through six refresh providers
// over the ODBC catalog functions.

#include "core/meta/CoreMeta.h"

#include <QString>

#include <memory>

class TODBCConnection;
class TODBCStatement;
class TODBCDataSet;
class TODBCConnectionString;

/// One row of the driver's type list (SQLGetTypeInfo).
class TODBCTypeDef : public TCoreNamedItem
{
public:
    bool AutoUnique = false;
    qint64 ColumnSize = 0;
    QString LiteralPrefix;   ///< read, not kept: stays empty
    QString LiteralSuffix;   ///< read, not kept: stays empty
    qint16 DataType = 0;     ///< the ODBC SQL type
    bool Unsigned = false;
    qint16 SQLDataType = 0;
    qint16 DateTimeSub = 0;

    void Assign(const TCoreNamedItem &source) override;
};

class TODBCTypeDefs : public TCoreTypedCollection<TODBCTypeDef, TCoreNamedItemCollection>
{
public:
    TODBCTypeDefs() : TCoreTypedCollection(nullptr, nullptr) {}
    /// The first definition of that name, compared without regard to case; null when none.
    TODBCTypeDef *FindByName(const QString &name) const;
};

/// What the driver reported about the data source at connect time.
struct TODBSDatasourceDef
{
    QString DBMSName;
    QString CatalogName;
    QChar OpenQuote;                 ///< QChar() when the driver gave none
    QChar CloseQuote;                ///< QChar() when the driver gave only one character
    QChar SearchPatternEscape;       ///< escape of '_' and '%' in catalog patterns
    quint32 IsolationOptions = 0;    ///< SQL_TXN_ISOLATION_OPTION bits
    bool ForwardOnlyCursor = false;  ///< SQL_CA1_NEXT of the forward-only cursor attributes
    quint32 SchemaUsage = 0;         ///< SQL_SCHEMA_USAGE bits; 0: the source has no schemas
    TODBCTypeDefs TypeDefs;

    /// Whether a column of this type is auto-incrementing: the definition is auto-unique and
    /// the driver also lists a plain type of the same data type (SQL Server's "int identity"
    /// beside "int"). Drivers that call every integer type auto-unique (any of them can take
    /// an auto-increment clause) tell nothing about a column by it.
    bool IsAutoIncrementType(const TODBCTypeDef &def) const;
    void Clear();
};

class TODBCTable : public TCoreTable
{
public:
    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;
};

class TODBCView : public TCoreView
{
public:
    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;
};

class TODBCTables : public TCoreTables
{
public:
    using TCoreTables::TCoreTables;

protected:
    std::unique_ptr<TCoreTable> NewItem() override { return std::make_unique<TODBCTable>(); }
};

class TODBCViews : public TCoreViews
{
public:
    using TCoreViews::TCoreViews;

protected:
    std::unique_ptr<TCoreView> NewItem() override { return std::make_unique<TODBCView>(); }
};

/// The ODBC source database. Name is the data source name, or with FileDSN the path of a
/// .dsn file. Login and Password go to the driver as UID and PWD (braced by the ODBC rules,
/// so no value can add attributes). Used by one thread at a time; a worker connects its own
/// copy (Clone).
class TODBCDatabase : public TCoreDatabase
{
    Q_OBJECT
    Q_PROPERTY(bool FileDSN MEMBER FileDSN)
public:
    explicit TODBCDatabase(QObject *parent = nullptr);
    ~TODBCDatabase() override;

    /// Name is the path of a file DSN.
    bool FileDSN = false;

    QString GetName() const override { return m_name; }
    void SetName(const QString &name) override { m_name = name; }
    bool GetConnected() const override;
    int GetServerVersion() const override { return 0; }
    QString GetCatalogName() const override;
    void CopyConnectionTo(TCoreDatabase *target) const override;
    std::unique_ptr<TCoreDatabase> NewInstance() const override;

    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    bool SupportsIsolationLevel(TTransactionIsolationLevel level) const override;

    TDataSet *ExecuteQuery(const QString &sql, TQueryFlags flags) override;
    std::unique_ptr<TDataSet> CreateQuery(const QString &sql, TQueryFlags flags) override;

    QChar GetOpenQuote() const override;
    QChar GetCloseQuote() const override;
    bool KindCapability() const override { return false; }
    bool SupportsForwardOnlyCursor() const override;

    /// Oracle behind the data source: an alias ("t", "t1" for an object named "t"), XML
    /// fetched as CLOB text, intervals as their text. SQL Server: XML cast to nvarchar(max).
    QString GetExportTableAlias(const QString &objectName) const override;
    QString GetExportColumnExpr(const TCoreField &field, const QString &alias) const override;

    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;

    /// The description read at the last connect.
    const TODBSDatasourceDef &Description() const { return m_description; }
    /// The connection (for the providers and the tests); open after Connect.
    TODBCConnection &Connection() const { return *m_connection; }
    /// The statement the catalog calls run on; each provider closes it when done.
    TODBCStatement &CatalogStatement() const { return *m_catalog; }
    /// A catalog pattern that matches exactly \a name ('_' and '%' escaped with the driver's
    /// escape character; unchanged when the driver has none).
    QString CatalogPattern(const QString &name) const;

protected:
    bool DoConnect() override;
    bool DoDisconnect() override;
    /// The attributes DoConnect connects with: the data source (or the file DSN's
    /// attributes) with UID and PWD. A kind over one particular driver builds its own.
    /// Raises EODBCError when the settings name no source.
    virtual TODBCConnectionString ConnectionAttributes() const;
    std::unique_ptr<TCoreTables> CreateTables() override;
    std::unique_ptr<TCoreViews> CreateViews() override;

private:
    void ReadDescription();
    void ReadTypeList();
    void ApplyIsolationLevel();

    std::unique_ptr<TODBCConnection> m_connection;
    std::unique_ptr<TODBCStatement> m_catalog;
    std::unique_ptr<TODBCDataSet> m_query;
    QString m_name;
    TODBSDatasourceDef m_description;
};

// ---------------------------------------------------------------------------------------------
// Refresh providers (stateless; each leaves the collection empty for a database, owner or
// collection of a class it does not know)

class TODBCRefreshTablesProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool listOnly,
                 TCoreNamedItemCollection *collection) const override;
};

class TODBCRefreshViewsProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool listOnly,
                 TCoreNamedItemCollection *collection) const override;
};

class TODBCRefreshTableFieldsProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool listOnly,
                 TCoreNamedItemCollection *collection) const override;
};

class TODBCRefreshViewFieldsProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool listOnly,
                 TCoreNamedItemCollection *collection) const override;
};

class TODBCRefreshTableIndexesProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool listOnly,
                 TCoreNamedItemCollection *collection) const override;
};

class TODBCRefreshTableFKProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool listOnly,
                 TCoreNamedItemCollection *collection) const override;
};

// ---------------------------------------------------------------------------------------------
// Mappings

/// The core column type of an ODBC data type (with the SQL data type and date-time subcode
/// for the types the data type alone does not tell, and the server kind's own codes).
TSQLFieldType MapODBCFieldType(int dataType, int sqlDataType, int dateTimeSub,
                               TServerKind serverKind);
TSQLIndexType MapODBCIndexType(int type);
TForeignKeyAction MapODBCRuleAction(int rule);
TForeignKeyDeferrability MapODBCDeferrability(int deferrability);
/// The text without one leading and one trailing backquote (each removed on its own).
QString StripBackquotes(const QString &text);

/// Registers the ODBC kinds (a data source name, a file DSN) with the source-database
/// registry.
void RegisterODBCSourceDatabases();
