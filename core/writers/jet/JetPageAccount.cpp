/*
 * Keeps a ledger of a database file's pages and refuses a file where a page has two owners, or has
 * none and is not marked free. ReadGlobalMap fills m_free, ClaimTable enters a table's pages in
 * m_owner through Claim, and Settle then compares the two and tells the page file which pages are
 * in use. WriteGlobalMap stores the page file's current state, relying on the row and the meaning
 * of its bits that ReadGlobalMap kept. A separate record of whose maps lie on which page serves
 * HoldsMapsOfOthers and Forget.
 */
#include "core/writers/jet/JetPageAccount.h"

#include "core/writers/jet/JetIndex.h"
#include "core/writers/jet/JetTableLayout.h"

#include <algorithm>

namespace Jet {

namespace {

// Index pages link to the previous and the next page of their level.
constexpr int kIndexPreviousAt = 8;
constexpr int kIndexNextAt = 12;

// Claim compares owners by their text, so this one shared name lets several maps keep rows on the
// same page.
const QString &MapsOwner()
{
    static const QString maps = QStringLiteral("the usage maps");
    return maps;
}

} // namespace

// An empty owner string means that nobody has claimed the page. The page count is taken once, so
// Claim and Settle judge by the file's length at this moment.
TJetPageAccount::TJetPageAccount(TJetPageFile &file)
    : m_file(file), m_pageCount(file.PageCount()), m_owner(m_pageCount), m_free(m_pageCount, false)
{
}

void TJetPageAccount::ReadGlobalMap()
{
    TJetPageFile &file = m_file;
    const quint32 pageCount = m_pageCount;
    // The database's usage map: Access marks the free pages (so never page 0); a map that
    // holds page 0 marks the pages in use.
    TPage page;
    file.ReadPage(1, page.data());
    const std::vector<QByteArray> globalRows = ReadPageRows(page.data(), 1);
    if (quint8(page[0]) != ptData || globalRows.empty()
        || globalRows[0].size() != TUsageMap::RowSize)
        throw DamagedFileError(QStringLiteral("The usage map of the database"));
    m_globalMapRow = globalRows[0];
    m_globalMap.Decode(globalRows[0].constData(), int(globalRows[0].size()), file);
    m_marksFree = !m_globalMap.Contains(0);
    // A set bit for page 7 makes it free in a map that marks free pages; in a map that marks used
    // pages, a clear bit does.
    for (quint32 p = 0; p < pageCount; ++p)
        m_free[p] = m_globalMap.Contains(p) == m_marksFree;
    Claim(0, QStringLiteral("the header"));
    Claim(1, MapsOwner());
    for (quint32 b : m_globalMap.BitmapPages())
        if (b != 0)
            Claim(b, MapsOwner());
}

// Every page belongs to one owner: the header, the maps, a table's definition, data, long
// values or indexes; or it is free.
void TJetPageAccount::Claim(quint32 p, const QString &who)
{
    const quint32 pageCount = m_pageCount;
    std::vector<QString> &owner = m_owner;
    // This test must come first, as p indexes owner below. Page numbers start at 0, so page 100 of
    // a 100-page file is refused. A repeated claim under the same name is accepted.
    if (p >= pageCount)
        throw DamagedFileError(QStringLiteral("The usage map of %1 (it names page %2, past the "
                                              "end of the file)")
                                   .arg(who)
                                   .arg(p));
    if (!owner[p].isEmpty() && owner[p] != who)
        throw EJetError(QStringLiteral("Page %1 of the database belongs both to %2 and to %3; "
                                       "the file is damaged.")
                            .arg(p)
                            .arg(owner[p], who));
    owner[p] = who;
}

void TJetPageAccount::ReadMap(quint32 pointer, const QString &who, qint32 user, TUsageMap &map)
{
    TJetPageFile &file = m_file;
    QByteArray row;
    if (!RowAt(file, pointer, row) || row.size() < 5)
        throw DamagedFileError(QStringLiteral("The usage map of %1").arg(who));
    // The page holding the map's row goes to the maps as a whole, while user records whose map
    // lies there, for HoldsMapsOfOthers. Bitmap pages are claimed below without a user.
    Claim(PointerPage(pointer), MapsOwner());
    m_mapPageUsers[PointerPage(pointer)].insert(user);
    map.Decode(row.constData(), int(row.size()), file);
    for (quint32 b : map.BitmapPages())
        if (b != 0)
            Claim(b, MapsOwner());
}

// Returns the number of rows on the data pages that are not deleted, or -1 when that count cannot
// be relied on; index pages add nothing to it. Each page must have one of the two types and name
// pageOwner at offset 4. A caller that accepts one type passes it twice.
int TJetPageAccount::ClaimPages(const TUsageMap &map, const QString &who, quint8 type1,
                                quint8 type2, quint32 pageOwner)
{
    TJetPageFile &file = m_file;
    TPage page;
    int rows = 0;
    for (quint32 p : map.Pages()) {
        Claim(p, who);
        file.ReadPage(p, page.data());
        if ((quint8(page[0]) != type1 && quint8(page[0]) != type2)
            || Get32(page.data() + 4) != pageOwner)
            throw EJetError(QStringLiteral("Page %1 is in the usage map of %2 but holds "
                                           "something else; the file is damaged.")
                                .arg(p)
                                .arg(who));
        if (quint8(page[0]) == ptData) {
            if (!TDataPageBuilder::RowsFit(page.data()))
                throw DamagedRowsError(page.data(), p, who);
            // Rows stored elsewhere are counted where they point from and perhaps again
            // where they are: then the count says nothing.
            for (int r = 0; r < Get16(page.data() + 12) && rows >= 0; ++r) {
                // Each two-byte slot after the header combines a row's offset with its flags. Once
                // rows is -1 this loop stays off for later pages too, but they are still claimed
                // and checked.
                const quint16 offset = Get16(page.data() + TDataPageBuilder::HeaderSize + 2 * r);
                if (offset & rfElsewhere)
                    rows = -1;
                else if (!(offset & rfDeleted))
                    ++rows;
            }
        } else if (!LinksWithin(map, p, page.data())) {
            throw DamagedFileError(QStringLiteral("Page %1 of %2 (an index page linked to a page "
                                                  "that is no other page of its index)")
                                       .arg(p)
                                       .arg(who));
        }
    }
    return rows;
}

bool TJetPageAccount::LinksWithin(const TUsageMap &map, quint32 p, const char *page) const
{
    TJetPageFile &file = m_file;
    TPage neighbour;
    for (int at : {kIndexPreviousAt, kIndexNextAt}) {
        const quint32 link = Get32(page + at);
        if (link == 0)
            continue;
        // The link is tested before the page is read, so a number past the file's end never
        // reaches ReadPage. The neighbour's own links are tested when ClaimPages comes to it,
        // since it is in the same map.
        if (link == p || !map.Contains(link) || link >= file.PageCount())
            return false;
        file.ReadPage(link, neighbour.data());
        if (neighbour[0] != page[0])
            return false;
    }
    return true;
}

void TJetPageAccount::ClaimFreeSpaceMap(quint32 pointer, const TUsageMap &pages,
                                        const QString &who, qint32 user)
{
    TUsageMap map;
    // This claims only the pages that store the map. The pages it names were claimed with the
    // owner's own map, so they are just compared, and an owner's page missing here is no error.
    ReadMap(pointer, who, user, map);
    for (quint32 p : map.Pages())
        if (!pages.Contains(p))
            throw DamagedFileError(QStringLiteral("The map of free space of %1 (it names page %2, "
                                                  "which is none of its pages)")
                                       .arg(who)
                                       .arg(p));
}

TUsageMap TJetPageAccount::ClaimTable(quint32 id, const QString &name)
{
    TJetPageFile &file = m_file;
    TUsageMap used;
    const QString who = QStringLiteral("the table '%1'").arg(name);
    const TStoredDefinition def = ReadDefinition(file, id);
    if (!def.Valid)
        throw DamagedFileError(QStringLiteral("The definition of %1").arg(who));
    for (quint32 p : def.Pages)
        Claim(p, who);
    TUsageMap map;
    ReadMap(def.UsedPages, who, qint32(id), used);
    const int rows = ClaimPages(used, who, ptData, ptData, id);
    // A count of -1 skips the comparison with the definition.
    if (rows >= 0 && rows != def.RowCount)
        throw DamagedFileError(QStringLiteral("The definition of %1 (it counts %2 rows and holds "
                                              "%3)")
                                   .arg(who)
                                   .arg(def.RowCount)
                                   .arg(rows));
    // The pages with free space are some of the owner's pages.
    ClaimFreeSpaceMap(def.FreePages, used, who, qint32(id));
    // The maps come in pairs: the pages used at i, those with free space at i + 1. Long value
    // pages carry a common owner mark instead of the table's id, so it is the map that ties them
    // to this table.
    for (size_t i = 0; i < def.LongValueMaps.size(); i += 2) {
        const QString values = QStringLiteral("the long values of %1").arg(who);
        ReadMap(def.LongValueMaps[i], values, qint32(id), map);
        ClaimPages(map, values, ptData, ptData, TDataPageBuilder::LongValueOwner());
        ClaimFreeSpaceMap(def.LongValueMaps[i + 1], map, values, qint32(id));
    }
    for (const TStoredIndex &index : def.Indexes) {
        const QString indexes = QStringLiteral("the indexes of %1").arg(who);
        ReadMap(index.UsedPages, indexes, qint32(id), map);
        ClaimPages(map, indexes, ptIndexNode, ptIndexLeaf, id);
        // The definition and the index's map must agree: the first page has to be among those just
        // claimed.
        if (!map.Contains(index.FirstPage))
            throw DamagedFileError(QStringLiteral("The index '%1' of %2").arg(index.Name, who));
    }
    return used;
}

void TJetPageAccount::Settle()
{
    TJetPageFile &file = m_file;
    const quint32 pageCount = m_pageCount;
    const std::vector<QString> &owner = m_owner;
    const std::vector<bool> &free = m_free;
    // ReadGlobalMap and ClaimTable for every table must have run, or the pages of a table left out
    // would be reported here as belonging to nothing. When the loop completes, a page is free
    // exactly when it has no owner.
    for (quint32 p = 0; p < pageCount; ++p) {
        if (owner[p].isEmpty() && !free[p])
            throw EJetError(QStringLiteral("Page %1 of the database belongs to no table, index, "
                                           "long value store or usage map, and is not marked "
                                           "free; tables are only added to a database whose "
                                           "every page this program can account for.")
                                .arg(p));
        if (!owner[p].isEmpty() && free[p])
            throw EJetError(QStringLiteral("Page %1 belongs to %2, but the usage map of the "
                                           "database marks it free; the file is damaged.")
                                .arg(p)
                                .arg(owner[p]));
        file.SetInUse(p, !free[p]);
    }
    // The file's length against the map: the file ends with a page in use, and every page
    // past its end that the map speaks of reads as free (Access marks them so). A page added
    // at the end, or a map whose bits were set or cleared wholesale, shows here.
    if (free[pageCount - 1])
        throw DamagedFileError(QStringLiteral("The database file (it has %1 pages, but its "
                                              "usage map marks its last page free)")
                                   .arg(pageCount));
    for (const auto &[first, end] : m_globalMap.CoveredRanges()) {
        // Pages within the file were compared above, so this starts at its end: with 100 pages and
        // a range from 0 to 512, pages 100 to 511 are tested. The 64-bit counter cannot wrap at
        // the top of the 32-bit page numbers.
        for (quint64 p = std::max<quint64>(first, pageCount); p < end; ++p) {
            if (m_globalMap.Contains(quint32(p)) != m_marksFree)
                throw DamagedFileError(QStringLiteral("The usage map of the database (the file "
                                                      "has %1 pages, but the map counts page %2 "
                                                      "as in use)")
                                           .arg(pageCount)
                                           .arg(p));
        }
    }
}

// False for a page on which ReadMap noted no user, and for one whose users Forget has all removed.
bool TJetPageAccount::HoldsMapsOfOthers(quint32 page, qint32 table) const
{
    const auto users = m_mapPageUsers.find(page);
    return users != m_mapPageUsers.end()
           && std::any_of(users->second.begin(), users->second.end(),
                          [table](qint32 u) { return u != table; });
}

void TJetPageAccount::Forget(qint32 table)
{
    for (auto &users : m_mapPageUsers)
        users.second.erase(table);
}

void TJetPageAccount::WriteGlobalMap()
{
    TJetPageFile &file = m_file;
    // A map of used pages is built anew, but it must still fit its row: a set of pages that needs
    // separate bitmap pages is refused before the row is replaced.
    if (!m_marksFree) {
        m_globalMap.SetPages(file.PagesInUse());
        if (m_globalMap.NeedsBitmapPages())
            throw EJetError(QStringLiteral("The usage map of the database cannot hold its pages "
                                           "in the form it has."));
        ReplaceRowAt(file, MakeRowPointer(1, 0),
                     m_globalMap.Encode(file));
        return;
    }
    // The map keeps its form; a page is free when the file does not use it. Pages past the
    // file's end (as committed: free pages at the end are cut off) are free, as Access marks
    // them and as the map was found.
    QByteArray row = m_globalMapRow;
    const quint32 count = file.CommittedPageCount();
    const auto freeNow = [&](quint32 p) { return !file.IsInUse(p); };
    // Checks pages for which the map has no bit. They cannot be recorded as free, so a free one
    // stops the write, while a page in use needs no mark. Pages from count on are left out.
    const auto unmarked = [&](quint32 from, quint32 to) {
        for (quint32 p = from; p < std::min(to, count); ++p)
            if (!file.IsInUse(p))
                throw EJetError(QStringLiteral("The usage map of the database cannot mark page "
                                               "%1 free.")
                                    .arg(p));
    };
    // This form keeps its bits in the row: the first page number at byte 1, the bits from byte 5.
    // With 64 bitmap bytes and start 0, span is 512 and page 10 is bit 2 of byte 6. Pages on
    // either side of the span are tested before a bit changes.
    if (row[0] == 0) {
        const quint32 start = Get32(row.constData() + 1);
        const quint32 span = quint32(row.size() - 5) * 8;
        unmarked(0, start);
        unmarked(start + span, count);
        for (quint32 bit = 0; bit < span; ++bit) {
            char &byte = row[int(5 + bit / 8)];
            byte = char(freeNow(start + bit) ? quint8(byte) | (1 << (bit % 8))
                                             : quint8(byte) & ~(1 << (bit % 8)));
        }
    } else {
        TPage page;
        for (int slot = 0; slot < TUsageMap::Type1Slots; ++slot) {
            // Each slot stands for PagesPerBitmapPage consecutive pages, so slot 2 begins at twice
            // that number. A slot of 0 has no bitmap page and none is added here.
            const quint32 first = quint32(slot) * TUsageMap::PagesPerBitmapPage;
            const quint32 bitmap = Get32(row.constData() + 1 + 4 * slot);
            if (bitmap == 0) {
                unmarked(first, first + TUsageMap::PagesPerBitmapPage);
                continue;
            }
            file.ReadPage(bitmap, page.data());
            // The bits start at byte 4 of the bitmap page. The loop also covers pages past the
            // file's end, which Settle accepts only as free.
            for (quint32 bit = 0; bit < quint32(TUsageMap::PagesPerBitmapPage); ++bit) {
                char &byte = page[4 + bit / 8];
                byte = char(freeNow(first + bit) ? quint8(byte) | (1 << (bit % 8))
                                                 : quint8(byte) & ~(1 << (bit % 8)));
            }
            file.WritePage(bitmap, page.data());
        }
        unmarked(quint32(TUsageMap::Type1Slots) * TUsageMap::PagesPerBitmapPage, count);
    }
    ReplaceRowAt(file, MakeRowPointer(1, 0), row);
}

} // namespace Jet
