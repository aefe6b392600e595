#pragma once

// The page layer of our Jet 4 database writer: a database file is a row of 4096-byte pages.
// TJetPageFile holds the working copy of one database (a temporary file beside the target),
// reads and writes whole pages, hands out free pages (lowest free first, so pages freed by a
// dropped table are used again) and knows which pages are in use. Commit() makes the working
// copy the target in one rename; until then the target is untouched, and a failure, an abort
// or a killed process leaves it as it was.
//
// TUsageMap is the format's usage map: the set of pages that belong to one table, one long
// value store or the whole file, stored as a 69-byte row. Type 0 holds a 512-page bitmap from
// a start page; type 1 points to up to 17 bitmap pages (type 0x05) of 32736 pages each.
//
// Ownership: a page file owns its descriptor and its working copy. One thread at a time.
// Failures: EJetError with a message naming the file and the system's reason.

#include "core/system/CoreExceptions.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace Jet {

TW_DECLARE_EXCEPTION(EJetError, Exception)

constexpr int PageSize = 4096;
/// The format addresses at most 2 GB: page numbers beyond this are refused.
constexpr quint32 MaxPages = quint32((qint64(2) << 30) / PageSize);

// Page types (first byte of a page).
constexpr quint8 ptHeader = 0x00;
constexpr quint8 ptData = 0x01;
constexpr quint8 ptTableDef = 0x02;
constexpr quint8 ptUsageMap = 0x05;

// Little-endian access to page bytes.
inline quint16 Get16(const char *p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}
inline quint32 Get32(const char *p)
{
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16)
           | (quint32(quint8(p[3])) << 24);
}
inline void Put16(char *p, quint32 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
inline void Put32(char *p, quint32 v)
{
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

/// A row address: page number in the upper 24 bits, row number in the low 8.
inline quint32 MakeRowPointer(quint32 page, int row) { return (page << 8) | quint32(row); }
inline quint32 PointerPage(quint32 pointer) { return pointer >> 8; }
inline int PointerRow(quint32 pointer) { return int(pointer & 0xFF); }

/// One page image.
using TPage = std::array<char, PageSize>;

class TJetPageFile
{
public:
    TJetPageFile();
    ~TJetPageFile();   ///< discards an uncommitted working copy
    TJetPageFile(const TJetPageFile &) = delete;
    TJetPageFile &operator=(const TJetPageFile &) = delete;

    /// Starts an empty working copy for \a target (which may or may not exist). Raises
    /// EJetError at once when \a target exists and is no regular file (a pipe, a device, a
    /// folder): nothing is opened that could block.
    void CreateWorkingCopy(const QString &target);
    /// Starts a working copy holding the bytes of \a target, which must be a regular file.
    void CopyToWorkingCopy(const QString &target);

    const QString &Target() const { return m_target; }
    quint32 PageCount() const { return m_pageCount; }

    void ReadPage(quint32 page, char *buffer) const;
    void WritePage(quint32 page, const char *buffer);

    /// In-use bookkeeping: the file's own usage map holds exactly these pages.
    bool IsInUse(quint32 page) const;
    void SetInUse(quint32 page, bool inUse);
    /// The page count the file will have at Commit(): up to its last page in use.
    quint32 CommittedPageCount() const;
    /// Pages in use, ascending.
    std::vector<quint32> PagesInUse() const;
    /// The lowest page not in use (a new page at the end when none is free), marked in use.
    /// Raises EJetError when the file would pass the format's 2 GB.
    quint32 AllocatePage();

    /// Flushes the working copy to disk and renames it over the target. The file ends with its
    /// last page in use: pages freed at the end are cut off, so that the length of a file always
    /// agrees with its usage map.
    void Commit();
    /// Removes the working copy; the target stays as it was.
    void Discard();

private:
    [[noreturn]] void Fail(const QString &what) const;
    void OpenWorkingCopy(const QString &target, int mode);

    QString m_target;
    QString m_workName;   ///< the working copy's name while it has one
    int m_fd = -1;
    bool m_linked = false;   ///< the working copy has a name in the folder (else unnamed)
    unsigned long long m_folderDevice = 0;   ///< the target's folder when the copy was made
    unsigned long long m_folderInode = 0;
    quint32 m_pageCount = 0;
    std::vector<bool> m_inUse;
};

/// A usage map: the pages that belong to one owner.
class TUsageMap
{
public:
    /// Bytes of a map row: type, then 68 bytes of start page and bitmap or of page pointers.
    static constexpr int RowSize = 69;
    static constexpr int Type0Pages = 64 * 8;
    static constexpr int PagesPerBitmapPage = (PageSize - 4) * 8;
    static constexpr int Type1Slots = 17;

    void Add(quint32 page);
    void Remove(quint32 page);
    /// Replaces the pages (\a pages ascending, no repeats).
    void SetPages(std::vector<quint32> pages) { m_pages = std::move(pages); }
    bool Contains(quint32 page) const;
    /// The pages the map as read says something of, as ranges [first, end), ascending: the
    /// window of a type 0 map, or the range of each bitmap page of a type 1 map.
    std::vector<std::pair<quint64, quint64>> CoveredRanges() const;
    bool IsEmpty() const { return m_pages.empty(); }
    /// The pages, ascending.
    const std::vector<quint32> &Pages() const { return m_pages; }
    /// Bitmap pages of a type 1 map (0 where a slot has none).
    const std::array<quint32, Type1Slots> &BitmapPages() const { return m_bitmapPages; }

    /// Reads a map row (and the bitmap pages of a type 1 map). Raises EJetError for a row
    /// that is no usage map.
    void Decode(const char *row, int size, const TJetPageFile &file);
    /// True when the map needs type 1 (its pages do not fit one 512-page window).
    bool NeedsBitmapPages() const;
    /// Allocates the bitmap pages a type 1 map needs that it does not have yet (they are in
    /// use in \a file from then on). Bitmap pages it no longer needs are freed.
    void AllocateBitmapPages(TJetPageFile &file);
    /// The map row; writes the bitmap pages of a type 1 map. AllocateBitmapPages first.
    QByteArray Encode(TJetPageFile &file) const;

private:
    std::vector<quint32> m_pages;
    std::array<quint32, Type1Slots> m_bitmapPages{};
    /// The start page of the type 0 map read, kept while the pages fit its window (Access
    /// starts its maps at page 0).
    qint64 m_start = -1;
    int m_windowPages = 0;   ///< pages the type 0 map read covers from m_start
};

/// Builds a data page (type 1): a header, the row offset table growing from the top, rows
/// stored from the end of the page down.
class TDataPageBuilder
{
public:
    /// Rows per page: row numbers of row pointers are one byte.
    static constexpr int MaxRows = 255;
    static constexpr int HeaderSize = 14;
    /// The largest row a page holds (an empty page less its header and one offset).
    static constexpr int MaxRowSize = PageSize - HeaderSize - 2;

    /// \a owner is the table definition page, or the text "LVAL" for a long value page.
    explicit TDataPageBuilder(quint32 owner = 0);
    void Reset(quint32 owner);
    /// Starts from an existing page image (for adding rows to it or removing one). Raises
    /// EJetError (DamagedFileError, naming page \a number) when its rows do not fit the page.
    void Load(const char *page, quint32 number);
    /// True when the row offset table of \a page and the rows it points to fit the page: the
    /// table ends at or below the lowest row, and the rows run down from the end of the page
    /// in their order (a row ends where the one before it starts).
    static bool RowsFit(const char *page);

    int RowCount() const { return m_rowCount; }
    int FreeSpace() const;
    bool Fits(int rowSize) const;
    /// Adds a row and returns its number. Raises EJetError when it does not fit (callers
    /// check Fits, or the size against MaxRowSize for an empty page, to name what it is).
    int AddRow(const char *data, int size);
    /// A row's bytes (deleted rows come back empty).
    QByteArray Row(int index) const;
    /// Removes a row and packs the page; rows after it move down one number.
    void RemoveRow(int index);
    const char *Data() const { return m_page.data(); }

    /// The text "LVAL" as a page owner.
    static quint32 LongValueOwner();

private:
    void UpdateHeader();
    int RowStart(int index) const;
    int RowEnd(int index) const;

    TPage m_page{};
    int m_rowCount = 0;
    int m_dataStart = PageSize;   ///< lowest byte used by rows
};

/// The rows of data page \a number, read back (EJetError as for TDataPageBuilder::Load).
std::vector<QByteArray> ReadPageRows(const char *page, quint32 number);
/// A live row at a row pointer; false when the page has no such row or it is deleted.
bool RowAt(const TJetPageFile &file, quint32 pointer, QByteArray &row);
/// Overwrites a row in place with bytes of its own size (raises EJetError for another size).
void ReplaceRowAt(TJetPageFile &file, quint32 pointer, const QByteArray &bytes);

/// Row offset flags of a data page: a deleted row, a row stored on another page.
constexpr quint16 rfDeleted = 0x4000;
constexpr quint16 rfElsewhere = 0x8000;

/// The refusal of a file another program made whose part \a what does not add up.
EJetError DamagedFileError(const QString &what);
/// The refusal of data page \a number, whose rows do not fit it (\a what names its owner).
EJetError DamagedRowsError(const char *page, quint32 number, const QString &what);

/// Days since 1899-12-30 as the format stores date-time values: the whole days carry the
/// sign and the time of day is added as a positive fraction (so 1899-12-29 06:00 is -1.25).
double DateTimeToJet(qint64 msecsSince18991230);

} // namespace Jet
