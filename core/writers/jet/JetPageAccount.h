#pragma once

// The accounting of the pages of a Jet 4 file another program made (Access): before a table is
// added, every page must belong to one owner this writer can name (the header, a usage map, a
// table's definition, data, long values or index pages) or be one the database's usage map
// marks free, and the file's length must agree with that map (its last page in use, every page
// past its end that the map speaks of free, as Access marks them). What the owners say of their
// pages must hold too: a data page's rows fit it, a table's pages hold the rows its definition
// counts, a map of pages with free space names pages of its owner only, and an index page links
// only to other pages of its index of its kind. The account then tells the page file which
// pages are in use, knows which tables keep usage maps on a shared page, and writes the
// database's usage map back in the form and meaning it was found in (Access marks the free
// pages; a map that holds page 0 marks the pages in use).
//
// Ownership: the account works on the page file it is given, which outlives it.
// Memory: an owner name per page of the file, and the map as found.
// Failures: EJetError (DamagedFileError for a part that does not add up); the file is not
// changed by the accounting.

#include "core/writers/jet/JetFile.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <set>
#include <vector>

namespace Jet {

class TJetPageAccount
{
public:
    explicit TJetPageAccount(TJetPageFile &file);
    TJetPageAccount(const TJetPageAccount &) = delete;
    TJetPageAccount &operator=(const TJetPageAccount &) = delete;

    /// Reads the database's usage map (page 1) and claims the header and the map's pages.
    void ReadGlobalMap();
    /// Claims the pages of the table whose definition starts at \a definition: the definition,
    /// its usage maps, data, long value and index pages. Returns the map of its data pages.
    TUsageMap ClaimTable(quint32 definition, const QString &name);
    /// After every table is claimed: each page owned or free, the length against the map; the
    /// page file learns the pages in use.
    void Settle();

    /// True when \a page holds usage maps of a table other than \a table.
    bool HoldsMapsOfOthers(quint32 page, qint32 table) const;
    /// The table no longer keeps usage maps anywhere (it was dropped).
    void Forget(qint32 table);

    /// Writes the database's usage map in its form and meaning.
    void WriteGlobalMap();

private:
    void Claim(quint32 page, const QString &who);
    void ReadMap(quint32 pointer, const QString &who, qint32 user, TUsageMap &map);
    /// Claims the pages of \a map, each of type \a type1 or \a type2 and owned by \a pageOwner:
    /// data pages whose rows fit them, index pages linked only to other pages of their index
    /// of their kind. Returns the live rows of the data pages, -1 when some are stored
    /// elsewhere.
    int ClaimPages(const TUsageMap &map, const QString &who, quint8 type1, quint8 type2,
                   quint32 pageOwner);
    bool LinksWithin(const TUsageMap &map, quint32 p, const char *page) const;
    /// Reads the map of the pages with free space of \a who, which must be some of \a pages.
    void ClaimFreeSpaceMap(quint32 pointer, const TUsageMap &pages, const QString &who,
                           qint32 user);

    TJetPageFile &m_file;
    quint32 m_pageCount = 0;
    std::vector<QString> m_owner;   ///< per page; empty for none
    std::vector<bool> m_free;       ///< per page, as the map says
    TUsageMap m_globalMap;
    bool m_marksFree = false;       ///< the map holds the free pages (Access), else those in use
    QByteArray m_globalMapRow;      ///< row 0 of page 1 as found
    std::map<quint32, std::set<qint32>> m_mapPageUsers;   ///< tables with maps on a map page
};

} // namespace Jet
