#pragma once

// The catalog of a Jet 4 database (the table MSysObjects on page 2): its rows, its usage map
// and, in a file another program made, its own column order and its indexes (on Id and on
// ParentId with Name, each kept on one leaf page, JetIndex). This writer's own catalog has the
// columns in its order and no indexes. New rows go after the last one; in a foreign catalog a
// removed row keeps its number, marked deleted, as the indexes address rows by number.
//
// Ownership: the catalog works on the page file it is given, which outlives it.
// Memory: the catalog's rows (a few per table) and the entries of its indexes.
// Failures: EJetError; a foreign catalog that does not add up is refused with
// DamagedFileError, a name whose key cannot be made with certainty with its character.

#include "core/writers/jet/JetIndex.h"
#include "core/writers/jet/JetTableLayout.h"

#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace Jet {

constexpr quint32 kCatalogPage = 2;

// Catalog object ids that are no pages: the root and its containers.
constexpr qint32 kRootId = 0x0F000000;
constexpr qint32 kTablesId = 0x0F000001;
constexpr qint32 kDatabasesId = 0x0F000002;
constexpr qint32 kRelationshipsId = 0x0F000003;
constexpr qint32 kDatabaseObjectId = 0x0F000004;

// Catalog object types and flags.
constexpr qint16 otTable = 1;
constexpr qint16 otDatabase = 2;
constexpr qint16 otContainer = 3;
constexpr quint32 ofSystemTable = 0x80000002;

/// The catalog's columns this writer knows, in the order of its own catalog.
enum TCatalogColumn {
    ccId, ccParentId, ccName, ccType, ccDateCreate, ccDateUpdate, ccOwner, ccFlags,
    ccCount = 17
};

/// One row of the catalog.
struct TCatalogEntry
{
    qint32 Id = 0;
    qint32 ParentId = 0;
    QString Name;
    qint16 Type = 0;
    quint32 Flags = 0;
    QByteArray Owner;
    quint32 RowPage = 0;
    int RowIndex = 0;
};

/// One index of a catalog made by another program, kept on one leaf page.
struct TCatalogIndex
{
    QString Name;
    std::vector<int> Columns;   ///< TCatalogColumn values
    quint32 Page = 0;
    int RowCountAt = 0;         ///< offset of its row count in the catalog definition
    bool SharedPrefix = false;  ///< the page as found stored a prefix shared by its entries
    std::vector<TIndexEntry> Entries;
};

class TJetCatalog
{
public:
    explicit TJetCatalog(TJetPageFile &file);
    ~TJetCatalog();
    TJetCatalog(const TJetCatalog &) = delete;
    TJetCatalog &operator=(const TJetCatalog &) = delete;

    /// The columns of this writer's own catalog.
    static std::vector<TColumnDef> Columns();
    /// The time the catalog stamps on new rows (and the database on a new header).
    double Now() const { return m_now; }

    /// A new catalog: its map page and the rows of the root's containers and of MSysObjects.
    void InitializeNew();
    /// Reads the rows of a catalog of this writer's layout, as \a definition describes it.
    /// Raises EJetError when they do not read.
    void LoadOwn(const TStoredDefinition &definition);

    /// A catalog of another program's layout: its columns found by name.
    void LoadForeignLayout(const TStoredDefinition &definition);
    /// Its rows on \a pages (the data pages of its usage map), counted against the definition.
    void LoadForeignRows(const TStoredDefinition &definition, const TUsageMap &pages);
    /// The container of tables where this writer expects it, and the owner of new rows.
    void CheckForeignContainers();
    /// Its indexes, each checked against the rows.
    void LoadForeignIndexes(const TStoredDefinition &definition);
    bool IsForeign() const { return m_foreign; }

    const std::vector<TCatalogEntry> &Entries() const { return m_entries; }
    /// Names of the user tables, in catalog order.
    QStringList TableNames() const;
    /// The row of a table (system tables included) of this name in any letter case, or none.
    const TCatalogEntry *FindTable(const QString &name) const;
    /// Raises EJetError when a new table may not take \a name in a foreign catalog (in use by
    /// another object, no key with certainty, sorting like a name there, a full index).
    void CheckNewName(const QString &name) const;
    /// Adds a row (and its index entries).
    void AddRow(const TCatalogEntry &entry);
    /// Removes the row of \a entry (one of Entries()).
    void RemoveRow(const TCatalogEntry &entry);
    /// Writes the catalog's definition, usage map and indexes.
    void Write();

private:
    void CheckIndexes();
    void WriteOwn();
    void WriteForeign();
    std::vector<TCatalogEntry>::iterator FindObject(qint32 parent, const QString &name);
    std::vector<TCatalogEntry>::const_iterator FindObject(qint32 parent,
                                                          const QString &name) const;
    /// The index key of a catalog row: \a stored for a row the file holds (checked with what
    /// the file teaches), else for a new row (certain keys only).
    bool KeyOf(const TCatalogIndex &index, const TCatalogEntry &e, bool stored, QByteArray &key,
               QChar *unknown = nullptr) const;

    TJetPageFile &m_file;
    std::unique_ptr<TTableLayout> m_layout;
    std::vector<TCatalogEntry> m_entries;
    TUsageMap m_pages;            ///< the catalog's data pages
    quint32 m_mapPage = 0;        ///< page of the catalog's usage maps
    double m_now = 0;

    // A catalog of another program's layout (an Access-made file): its columns where that
    // layout has them, its indexes and the row of its usage map.
    bool m_foreign = false;
    std::array<int, ccCount> m_column{};   ///< layout column of each TCatalogColumn
    std::vector<TCatalogIndex> m_indexes;
    quint32 m_usedMap = 0;                 ///< row pointer of the catalog's usage map
    TGeneralSortKeys m_sortKeys;
    QByteArray m_owner;                    ///< owner of new catalog rows
};

} // namespace Jet
