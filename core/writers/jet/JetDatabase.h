#pragma once

// Our Jet 4 database writer: makes .mdb files of one simple layout and adds tables to files of
// that layout or made by Access. What it writes in a new file: the header page (format code 1,
// the masked block with code page, sort order "General", creation date, no password, database
// key 0), the global usage map (of the pages in use), the catalog MSysObjects (no indexes) with
// its container rows, empty MSysACEs, MSysQueries and MSysRelationships, and per table its
// definition, data pages, long value pages and usage maps. Text is UTF-16LE, never compressed.
// Not written: indexes of its own tables, Jet 3, ACE, encryption, properties, queries,
// relationships.
//
// A file another program made (an Access catalog: its own column order, indexes on Id and on
// ParentId with Name, usage maps of several tables on one page, a global map of the free
// pages) takes new tables when every one of its pages is accounted for: the header, a usage
// map, a table's definition, data, long values or index pages, or a page the global map marks
// free; and the file's length agrees with that map (its last page is in use, and every page
// past its end that the map speaks of is free). New tables take free pages first; the catalog gets its row, its row count and the
// entries of both indexes (JetIndex), the usage maps and the global map keep their form. A
// file that cannot be accounted for, whose catalog index spans several pages or fills its
// page, or a name whose key cannot be made with certainty is refused; the file stays as it was.
//
// Every change goes into a working copy (TJetPageFile) that replaces the target at Commit();
// until then the target stays as it was.
//
// Memory: one data page, one long value page and the current row per table being written;
// the catalog's rows (a few per table). Rows are written as they come.
// Failures: EJetError; value errors name the table, the column, the row and the size.

#include "core/writers/jet/JetFile.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace Jet {

enum TColumnType : quint8 {
    ctBoolean = 0x01,
    ctByte = 0x02,
    ctInteger = 0x03,    ///< 16 bits
    ctLong = 0x04,       ///< 32 bits
    ctMoney = 0x05,      ///< 64 bits, ten-thousandths
    ctDouble = 0x07,
    ctDateTime = 0x08,   ///< days since 1899-12-30
    ctBinary = 0x09,     ///< up to 255 bytes
    ctText = 0x0A,       ///< up to 255 characters
    ctOle = 0x0B,        ///< long binary
    ctMemo = 0x0C        ///< long text
};

/// Name of a column type as Access shows it ("Long Integer").
QString ColumnTypeName(TColumnType type);

struct TColumnDef
{
    QString Name;
    TColumnType Type = ctLong;
    int Size = 0;                ///< characters of a text column, bytes of a binary column
    bool FixedLength = false;    ///< a text column padded with blanks to its size
    bool AutoIncrement = false;  ///< a long column numbered by the table's counter
};

class TJetTableWriter;
struct TTableLayout;
struct TCellValue;

/// One database being written. Not copyable; one thread at a time.
class TJetDatabase
{
public:
    ~TJetDatabase();
    TJetDatabase(const TJetDatabase &) = delete;
    TJetDatabase &operator=(const TJetDatabase &) = delete;

    /// A new empty database that will replace (or become) \a target at Commit(). Raises
    /// EJetError at once for a target that exists and is no regular file.
    static std::unique_ptr<TJetDatabase> CreateNew(const QString &target);
    /// A working copy of the existing database \a target. Raises EJetError, and leaves the
    /// file untouched, when it is no Jet 4 database (Jet 3, ACE, encrypted, no database at
    /// all), one whose pages and catalog indexes this writer cannot account for, or no
    /// regular file (a pipe is never opened).
    static std::unique_ptr<TJetDatabase> OpenCopy(const QString &target);

    const QString &Target() const;
    /// Names of the user tables, in catalog order.
    QStringList TableNames() const;
    /// True when a table (system tables included) has this name in any letter case.
    bool HasTable(const QString &name) const;
    /// Removes a user table: its catalog row and every page it owns (they are used again).
    /// Refused for a table with indexes, or (in an Access-made file) whose usage maps share a
    /// page with another table's.
    void DropTable(const QString &name);
    /// Starts a new table. Raises EJetError for a name in use, bad column definitions or a
    /// definition that does not fit the format. The table joins the catalog at Finish().
    std::unique_ptr<TJetTableWriter> CreateTable(const QString &name,
                                                 const std::vector<TColumnDef> &columns);

    /// Writes the catalog and the usage maps and renames the working copy over the target.
    void Commit();
    /// Drops the working copy; the target stays as it was.
    void Discard();

    /// Maximum characters of a table or column name.
    static constexpr int MaxNameLength = 64;

private:
    friend class TJetTableWriter;
    struct TCatalogEntry;
    struct TPrivate;
    TJetDatabase();

    void InitializeNew();
    void LoadExisting();
    void LoadForeign();
    void CheckCatalogIndexes();
    void ReadObjectsWithRights(quint32 definition, const TUsageMap &pages);
    void CheckNewCatalogName(const QString &name) const;
    void WriteForeignCatalog();
    void WriteForeignGlobalMap();
    void AddCatalogRow(const TCatalogEntry &entry);
    void WriteGlobalMap();
    void WriteCatalogDefinition();

    std::unique_ptr<TPrivate> d;
};

/// Writes the rows of one new table. Set every column of a row (columns not set are NULL),
/// then PostRow(). Finish() writes the table's definition and maps and adds it to the catalog;
/// the database's Commit() makes it visible in the target.
class TJetTableWriter
{
public:
    ~TJetTableWriter();
    TJetTableWriter(const TJetTableWriter &) = delete;
    TJetTableWriter &operator=(const TJetTableWriter &) = delete;

    const QString &TableName() const;
    int ColumnCount() const;
    const TColumnDef &Column(int index) const;
    /// Rows posted so far.
    qint64 RowCount() const { return m_rowCount; }

    void SetNull(int column);
    /// Byte, 16-bit, 32-bit and autonumber columns; raises for a value outside the column.
    void SetInteger(int column, qint64 value);
    void SetBoolean(int column, bool value);
    void SetDouble(int column, double value);
    /// Currency as ten-thousandths.
    void SetMoney(int column, qint64 tenThousandths);
    /// Days since 1899-12-30 (see DateTimeToJet).
    void SetDateTime(int column, double days);
    /// Text and memo columns; raises for a text longer than its column.
    void SetText(int column, const QString &text);
    /// Binary and OLE columns; raises for bytes longer than a binary column.
    void SetBytes(int column, const QByteArray &bytes);

    /// Stores the row and starts the next one (every column NULL).
    void PostRow();
    /// Writes the last pages, the definition and the maps; adds the catalog row.
    void Finish();

private:
    friend class TJetDatabase;
    TJetTableWriter(TJetDatabase *database, const QString &name,
                    std::unique_ptr<TTableLayout> layout);

    [[noreturn]] void ValueError(int column, const QString &text) const;
    void CheckIndex(int column) const;
    void CheckColumn(int column, std::initializer_list<TColumnType> types) const;
    void Set64(int column, quint64 bits);
    quint32 StoreLongValue(const QByteArray &bytes, quint32 &typeBits);
    void FlushDataPage();
    void FlushLongValuePage();

    TJetDatabase *m_database;
    QString m_name;
    std::unique_ptr<TTableLayout> m_layout;
    std::vector<TCellValue> m_cells;
    QByteArray m_row;
    qint64 m_rowCount = 0;
    qint64 m_nextAutoNumber = 1;
    quint32 m_definitionPage = 0;
    quint32 m_mapPage = 0;
    quint32 m_dataPage = 0;        ///< page of m_data, 0 when none started
    quint32 m_longValuePage = 0;   ///< page of m_longValues, 0 when none started
    std::unique_ptr<TDataPageBuilder> m_data;
    std::unique_ptr<TDataPageBuilder> m_longValues;
    TUsageMap m_dataPages;
    TUsageMap m_longValuePages;
    bool m_finished = false;
};

} // namespace Jet
