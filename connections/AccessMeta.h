#pragma once

// The source database for an Access file (.mdb, .accdb), read on this platform with libmdb
// (the catalog: tables, saved queries, columns with their properties, indexes, relationships;
// and the rows of a table) and the mdbtools ODBC driver (statements with a condition or a
// count). Read-only: nothing is ever written to the file.
//
// A statement that reads a table's rows without a condition, SELECT [TOP n] columns|* FROM
// table [LIMIT n] (what a table object's export sends), is read with libmdb: memos of any
// length and OLE values arrive whole. Any other statement goes to the driver, which runs only
// SELECT [TOP n] columns|*|COUNT(*) FROM one table [WHERE comparisons] [LIMIT n], takes no
// parameters and hands over at most MDBToolsValueLimit bytes of a value and no OLE values:
// statements outside that and OLE columns are refused with a message before the driver sees
// them, and a value that reaches the limit fails its row, so nothing arrives cut. Saved
// queries are listed as views but cannot be run.
//
// Threads: as every source database, one thread at a time; workers connect their own copy.

#include "connections/ODBCDatabase.h"

#include <memory>
#include <vector>

/// Column types of the file format (the catalog's codes).
enum TAccessColumnType : int {
    actBoolean = 0x01, actByte = 0x02, actInteger = 0x03, actLongInteger = 0x04,
    actCurrency = 0x05, actSingle = 0x06, actDouble = 0x07, actDateTime = 0x08,
    actBinary = 0x09, actText = 0x0A, actOle = 0x0B, actMemo = 0x0C, actReplicationId = 0x0F,
    actNumeric = 0x10
};

/// What the catalog of an Access file says, as libmdb reads it (or a test records it).
struct TAccessCatalog
{
    struct Column
    {
        QString Name;
        int Type = actText;        ///< a TAccessColumnType
        int Size = 0;              ///< characters of text, bytes of binary and fixed types
        int Precision = 0;         ///< numeric columns
        int Scale = 0;
        bool Required = false;
        bool AutoNumber = false;
        QString DefaultValue;
        QString Description;
    };
    struct Index
    {
        QString Name;
        bool Primary = false;
        bool Unique = false;
        QStringList Columns;
        QList<bool> Descending;    ///< per column
    };
    struct Table
    {
        QString Name;
        bool Query = false;        ///< a saved query (listed as a view)
        std::vector<Column> Columns;
        std::vector<Index> Indexes;
    };
    struct Relationship
    {
        QString Name;
        QString Table;             ///< the referencing table
        QString ReferencedTable;
        QStringList Columns;
        QStringList ReferencedColumns;
        bool CascadeUpdates = false;
        bool CascadeDeletes = false;
    };

    std::vector<Table> Tables;     ///< user tables and saved queries, in catalog order
    std::vector<Relationship> Relationships;

    /// The table (or saved query, with \a query) of that name, case-sensitive; null when none.
    const Table *Find(const QString &name, bool query) const;
};

/// Reads the catalog of \a file with libmdb. Raises EDatabaseError when it is no Access file.
TAccessCatalog ReadAccessCatalog(const QString &file);

/// The column type of the system for a column type of the file.
TSQLFieldType MapAccessColumnType(int accessType);
/// The ADO data type code of a column type of the file (the catalog's type for OLE DB).
int AccessColumnADOType(int accessType);
/// The system's column type for an ADO data type code.
TSQLFieldType MapADOFieldType(int adoType);

/// Checks \a sql against the statements the mdbtools driver runs and returns the text to run
/// (an alias after COUNT(*), which the driver does not parse, dropped). Raises
/// EDataSetError "The Access reader runs only SELECT … FROM one table …: <statement>" for
/// anything else, and names a table that is a saved query of \a catalog or an OLE column.
QString AccessReaderStatement(const QString &sql, const TAccessCatalog *catalog);

class TAccessTable : public TODBCTable
{
public:
    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;
};

class TAccessView : public TODBCView
{
public:
    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;
};

/// An Access file as source. Name is the path of the file; Login and Password are not used
/// (the reader opens no secured or encrypted file).
class TAccessDatabase : public TODBCDatabase
{
    Q_OBJECT
public:
    explicit TAccessDatabase(QObject *parent = nullptr);
    ~TAccessDatabase() override;

    /// The file name without folder and extension.
    QString GetCatalogName() const override;
    /// Empty: the file is another program's, its name no database name to file exports under.
    QString GetPlainName() const override { return QString(); }
    int GetServerVersion() const override { return 0; }
    std::unique_ptr<TCoreDatabase> NewInstance() const override;
    bool SupportsIsolationLevel(TTransactionIsolationLevel) const override { return false; }
    /// A read-only source: a transaction has nothing to keep apart; only its state is kept.
    void StartTransaction() override { m_inTransaction = true; }
    void Commit() override { m_inTransaction = false; }
    void Rollback() override { m_inTransaction = false; }
    bool InTransaction() const override { return m_inTransaction; }

    TDataSet *ExecuteQuery(const QString &sql, TQueryFlags flags) override;
    std::unique_ptr<TDataSet> CreateQuery(const QString &sql, TQueryFlags flags) override;

    /// Raises EDatabaseError for a saved query: the reader cannot run it.
    QString GetExportTableAlias(const QString &objectName) const override;

    /// The driver's quote: '"'.
    QChar GetOpenQuote() const override { return QLatin1Char('"'); }
    QChar GetCloseQuote() const override { return QLatin1Char('"'); }

    const TRefreshCollectionProvider *
    GetRefreshProvider(const TCoreNamedItemCollection *collection) const override;

    /// The file's catalog, read with libmdb on first use while connected.
    const TAccessCatalog &Catalog() const;
    /// Replaces the catalog (what the providers read) until the next connect.
    void SetCatalog(TAccessCatalog catalog);
    /// The libmdb reader of \a sql when it reads a table's rows without a condition (see
    /// above), closed; null for a statement of the driver.
    std::unique_ptr<TDataSet> TableReader(const QString &sql) const;

protected:
    bool DoConnect() override;
    bool DoDisconnect() override;
    TODBCConnectionString ConnectionAttributes() const override;
    std::unique_ptr<TCoreTables> CreateTables() override;
    std::unique_ptr<TCoreViews> CreateViews() override;

private:
    mutable std::unique_ptr<TAccessCatalog> m_catalog;   ///< read on first use
    std::unique_ptr<TDataSet> m_tableQuery;   ///< ExecuteQuery's reader of a table
    int m_fileHandle = -1;   ///< keeps the file a path the driver cannot read stands for
    bool m_inTransaction = false;
    bool m_connecting = false;
};

/// Registers the Access kind with the source-database registry.
void RegisterAccessSourceDatabases();
