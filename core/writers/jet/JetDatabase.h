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
// past its end that the map speaks of is free). New tables take free pages first; the catalog
// gets its row, its row count and the entries of both indexes (JetIndex), the usage maps and
// the global map keep their form. A file that cannot be accounted for, whose catalog index
// spans several pages or fills its page, or a name whose key cannot be made with certainty is
// refused; the file stays as it was.
//
// The parts: the page file and its usage maps (JetFile), table layouts and rows
// (JetTableLayout), the catalog and its indexes (JetCatalog, JetIndex), the accounting of a
// foreign file's pages (JetPageAccount) and the writer of one new table (JetTableWriter); the
// database ties them together. Every change goes into a working copy (TJetPageFile) that
// replaces the target at Commit(); until then the target stays as it was.
//
// Memory: one data page, one long value page and the current row per table being written;
// the catalog's rows (a few per table). Rows are written as they come.
// Failures: EJetError; value errors name the table, the column, the row and the size.

#include "core/writers/jet/JetTableWriter.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace Jet {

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
    struct TPrivate;
    TJetDatabase();

    void InitializeNew();
    void LoadExisting();
    void LoadForeign();
    void ReadObjectsWithRights(quint32 definition, const TUsageMap &pages);
    void WriteGlobalMap();

    std::unique_ptr<TPrivate> d;
};

} // namespace Jet
