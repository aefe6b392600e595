/*
 * Keeps the catalog of a Jet database, the table whose rows name the objects of the file, as a
 * list in memory beside its data pages. A file in this writer's own layout starts with
 * InitializeNew or LoadOwn; for another layout LoadForeignLayout, LoadForeignRows,
 * CheckForeignContainers and LoadForeignIndexes run in that order, as each builds on what the ones
 * before have set. AddRow and RemoveRow change data pages at once, but the usage map, row counts
 * and index pages are brought up to date by Write, which must therefore follow the last change. A
 * row's page and number tie the list, the data pages and the index entries together.
 */
#include "core/writers/jet/JetCatalog.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace Jet {

namespace {

// Goes through the milliseconds since 30 December 1899, the day from which the format counts its
// dates.
double JetNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Local wall-clock time, as the format has no time zone.
    const QDateTime wall(now.date(), now.time(), Qt::UTC);
    // Both times are labelled UTC, so msecsTo gives the plain difference of clock readings. With
    // local times, zone and daylight-saving offsets between 1899 and today would shift the result.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return DateTimeToJet(epoch.msecsTo(wall));
}

/// Text as rows store it: UTF-16, or compressed (FF FE, then one byte per character, a zero
/// byte switching between one and two bytes per character).
QString DecodeText(const QByteArray &bytes)
{
    // Bytes without the FF FE mark, or fewer than two of them, are taken as UTF-16 as they stand.
    if (bytes.size() < 2 || quint8(bytes[0]) != 0xFF || quint8(bytes[1]) != 0xFE)
        return FromUtf16(bytes.constData(), int(bytes.size()));
    // For example FF FE 41 42 00 29 04 gives "AB", then the zero byte switches to two bytes per
    // character and 29 04 gives U+0429.
    QString text;
    bool compressed = true;
    for (qsizetype i = 2; i < bytes.size();) {
        if (compressed) {
            if (bytes[i] == 0) {
                compressed = false;
                ++i;
                continue;
            }
            // The cast to quint8 keeps bytes from 0x80 up from turning negative where char is
            // signed: E9 must give U+00E9.
            text.append(QChar(quint8(bytes[i])));
            ++i;
        } else {
            // A lone byte at the end of a two-byte run cannot form a character; it is dropped and
            // the text so far is returned.
            if (i + 1 >= bytes.size())
                break;
            const quint16 c = Get16(bytes.constData() + i);
            i += 2;
            if (c == 0) {
                compressed = true;
                continue;
            }
            text.append(QChar(c));
        }
    }
    return text;
}

} // namespace

// The time is taken once, so the rows added through one catalog object carry the same creation and
// update date.
TJetCatalog::TJetCatalog(TJetPageFile &file)
    : m_file(file), m_layout(TTableLayout::Make(Columns(), true)), m_now(JetNow())
{
    // In the writer's own layout, catalog column c lies at position c. LoadForeignLayout replaces
    // this map with the positions found in the file.
    for (int c = 0; c < ccCount; ++c)
        m_column[size_t(c)] = c;
}

TJetCatalog::~TJetCatalog() = default;

// The order must be that of the cc constants: the constructor's one-to-one map and the lookup in
// LoadForeignLayout both use such a constant as an index into this list. An entry put in the
// middle without its constant would shift the columns after it.
std::vector<TColumnDef> TJetCatalog::Columns()
{
    return {
        {QStringLiteral("Id"), ctLong, 0, false, false},
        {QStringLiteral("ParentId"), ctLong, 0, false, false},
        {QStringLiteral("Name"), ctText, 255, false, false},
        {QStringLiteral("Type"), ctInteger, 0, false, false},
        {QStringLiteral("DateCreate"), ctDateTime, 0, false, false},
        {QStringLiteral("DateUpdate"), ctDateTime, 0, false, false},
        {QStringLiteral("Owner"), ctBinary, 255, false, false},
        {QStringLiteral("Flags"), ctLong, 0, false, false},
        {QStringLiteral("Database"), ctMemo, 0, false, false},
        {QStringLiteral("Connect"), ctMemo, 0, false, false},
        {QStringLiteral("ForeignName"), ctText, 255, false, false},
        {QStringLiteral("RmtInfoShort"), ctBinary, 255, false, false},
        {QStringLiteral("RmtInfoLong"), ctOle, 0, false, false},
        {QStringLiteral("Lv"), ctOle, 0, false, false},
        {QStringLiteral("LvProp"), ctOle, 0, false, false},
        {QStringLiteral("LvModule"), ctOle, 0, false, false},
        {QStringLiteral("LvExtra"), ctOle, 0, false, false},
    };
}

// Names are told apart without regard to case, and only within one parent: the same name may occur
// under another container. Gives end() when there is none.
std::vector<TCatalogEntry>::iterator TJetCatalog::FindObject(qint32 parent,
                                                             const QString &name)
{
    return std::find_if(m_entries.begin(), m_entries.end(), [&](const TCatalogEntry &e) {
        return e.ParentId == parent && e.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// The same search for const callers such as CheckNewName.
std::vector<TCatalogEntry>::const_iterator TJetCatalog::FindObject(qint32 parent,
                                                                   const QString &name) const
{
    return std::find_if(m_entries.begin(), m_entries.end(), [&](const TCatalogEntry &e) {
        return e.ParentId == parent && e.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// Joins the keys of the index's columns in index order; an index over ParentId and Name gives five
// bytes for the number, then the name's sort key. With stored set, the name is encoded for
// comparison with a key the file holds, which may use what CheckIndexes learned from the file;
// without it, for a key about to be added. On false, unknown is the character that could not be
// encoded and key is incomplete, so it must not be used.
bool TJetCatalog::KeyOf(const TCatalogIndex &index, const TCatalogEntry &e, bool stored,
                        QByteArray &key, QChar *unknown) const
{
    key.clear();
    for (int column : index.Columns) {
        if (column == ccId) {
            key.append(LongKey(e.Id));
        } else if (column == ccParentId) {
            key.append(LongKey(e.ParentId));
        } else {
            QByteArray text;
            if (!(stored ? m_sortKeys.EncodeStored(e.Name, text, unknown)
                         : m_sortKeys.Encode(e.Name, text, unknown)))
                return false;
            key.append(text);
        }
    }
    return true;
}

// Fills an empty catalog with its containers, the database object and the catalog's own row. No
// indexes are loaded at this point, so AddRow writes rows only. The file cannot be read back until
// Write has added the usage map and the definition.
void TJetCatalog::InitializeNew()
{
    // Only the page number is settled here, ahead of the row pages; WriteOwn fills the page once
    // the rows' pages are known.
    m_mapPage = m_file.AllocatePage();
    const auto add = [this](qint32 id, qint32 parent, const char *name, qint16 type,
                            quint32 flags) {
        TCatalogEntry e;
        e.Id = id;
        e.ParentId = parent;
        e.Name = QString::fromLatin1(name);
        e.Type = type;
        e.Flags = flags;
        AddRow(e);
    };
    add(kTablesId, kRootId, "Tables", otContainer, 0);
    add(kDatabasesId, kRootId, "Databases", otContainer, 0);
    add(kRelationshipsId, kRootId, "Relationships", otContainer, 0);
    add(kDatabaseObjectId, kDatabasesId, "MSysDb", otDatabase, 0);
    // The catalog lists itself, with the page of its definition as Id. The system flag keeps it
    // out of TableNames, though FindTable still finds it.
    add(qint32(kCatalogPage), kTablesId, "MSysObjects", otTable, ofSystemTable);
}

// Reads the rows of a catalog in the layout the constructor made, so neither m_layout nor the
// column map changes and no indexes are loaded. Page and row numbers from the file are checked
// before use, and whatever does not fit ends the load with an error.
void TJetCatalog::LoadOwn(const TStoredDefinition &catalog)
{
    TJetPageFile &file = m_file;
    const auto notOurs = [](const QString &why) { return EJetError(why); };
    TPage page;
    // The catalog's rows.
    m_mapPage = PointerPage(catalog.UsedPages);
    if (m_mapPage >= file.PageCount())
        throw notOurs(QStringLiteral("The catalog of the database is damaged."));
    file.ReadPage(m_mapPage, page.data());
    const std::vector<QByteArray> mapRows = ReadPageRows(page.data(), m_mapPage);
    // The pointer names a page and a row on it; the row must exist before it is used as an index
    // below.
    const int usedRow = PointerRow(catalog.UsedPages);
    if (usedRow >= int(mapRows.size()))
        throw notOurs(QStringLiteral("The catalog of the database is damaged."));
    m_pages.Decode(mapRows[size_t(usedRow)].constData(), int(mapRows[size_t(usedRow)].size()),
                   file);
    std::vector<QByteArray> values;
    for (quint32 p : m_pages.Pages()) {
        if (p >= file.PageCount())
            throw notOurs(QStringLiteral("The catalog of the database is damaged."));
        file.ReadPage(p, page.data());
        // A page named by the usage map must be a data page and must give, at offset 4, the
        // catalog's definition page as its owner. Otherwise rows of another table would be read as
        // catalog rows.
        if (quint8(page[0]) != ptData || Get32(page.data() + 4) != kCatalogPage)
            throw notOurs(QStringLiteral("The catalog of the database is damaged."));
        const std::vector<QByteArray> rows = ReadPageRows(page.data(), p);
        for (size_t r = 0; r < rows.size(); ++r) {
            // Skipped rows still count in r, so RowIndex remains the row's number on the page, as
            // RemoveRow needs it.
            if (rows[r].isEmpty())
                continue;
            // Id and Type must have their full size. ParentId and Flags are more lenient below: a
            // value of another size, such as an empty one, counts as 0.
            if (!DecodeRow(*m_layout, rows[r], values) || values[ccId].size() != 4
                || values[ccType].size() != 2)
                throw notOurs(QStringLiteral("The catalog of the database is damaged."));
            TCatalogEntry e;
            e.Id = qint32(Get32(values[ccId].constData()));
            e.ParentId = values[ccParentId].size() == 4
                             ? qint32(Get32(values[ccParentId].constData())) : 0;
            e.Name = FromUtf16(values[ccName].constData(), int(values[ccName].size()));
            e.Type = qint16(Get16(values[ccType].constData()));
            e.Flags = values[ccFlags].size() == 4 ? Get32(values[ccFlags].constData()) : 0;
            e.RowPage = p;
            e.RowIndex = int(r);
            m_entries.push_back(e);
        }
    }
}

// Finds where the file keeps each catalog column and takes over the file's layout for decoding and
// encoding rows. Has to run before LoadForeignRows, which reads through m_column and m_layout.
void TJetCatalog::LoadForeignLayout(const TStoredDefinition &catalog)
{
    m_foreign = true;
    // The catalog's columns, found by name.
    const TTableLayout &layout = *catalog.Layout;
    const std::vector<TColumnDef> wanted = Columns();
    // A column of another name is no catalog column (outside readers find them by name).
    for (const TColumnLayout &column : layout.Columns)
        if (std::none_of(wanted.begin(), wanted.end(), [&column](const TColumnDef &w) {
                return w.Name == column.Def.Name;
            }))
            throw DamagedFileError(QStringLiteral("The catalog of the database (it has a column "
                                                  "'%1', which is none of the catalog's)")
                                       .arg(column.Def.Name));
    // If the file has Name at position 4, m_column[ccName] becomes 4. A missing column leaves a
    // negative position, which is accepted only beyond ccFlags; AddRow relies on this when it
    // fills the columns before that without a test.
    for (int c = 0; c < ccCount; ++c) {
        const int at = layout.Find(wanted[size_t(c)].Name);
        m_column[size_t(c)] = at;
        if (at >= 0 && layout.Columns[size_t(at)].Def.Type != wanted[size_t(c)].Type)
            throw EJetError(QStringLiteral("The catalog column '%1' is of a type this program does "
                                           "not write.")
                                .arg(wanted[size_t(c)].Name));
        if (at < 0 && c <= ccFlags)
            throw EJetError(QStringLiteral("The catalog of the database has no column '%1'.")
                                .arg(wanted[size_t(c)].Name));
    }
    // A copy, so the catalog does not depend on how long the caller keeps the definition.
    m_layout = std::make_unique<TTableLayout>(layout);
}

// Lists the live rows on the pages of the given map. The pointer to the map's row is kept as well,
// because WriteForeign puts the changed map back there.
void TJetCatalog::LoadForeignRows(const TStoredDefinition &catalog, const TUsageMap &pages)
{
    TJetPageFile &file = m_file;
    m_pages = pages;
    m_usedMap = catalog.UsedPages;
    m_mapPage = PointerPage(catalog.UsedPages);
    {
        QByteArray row;
        RowAt(file, catalog.UsedPages, row);
        // WriteForeign later replaces this very row with the newly encoded map, so a row of
        // another size is refused now, before the file is changed.
        if (row.size() != TUsageMap::RowSize)
            throw EJetError(QStringLiteral("The usage map of the catalog has a form this program "
                                           "does not write."));
    }
    const auto column = [this](int c) { return m_column[size_t(c)]; };
    TPage page;
    std::vector<QByteArray> values;
    for (quint32 p : m_pages.Pages()) {
        file.ReadPage(p, page.data());
        TDataPageBuilder builder;
        builder.Load(page.data(), p);
        for (int r = 0; r < builder.RowCount(); ++r) {
            // The row directory follows the page header with two bytes per row, and flag bits
            // share those bytes with the offset. Deleted rows are passed over but keep their
            // number, so r still matches the numbers in the index entries.
            const quint16 raw = Get16(page.data() + TDataPageBuilder::HeaderSize + 2 * r);
            if (raw & rfDeleted)
                continue;
            // Index entries are matched to rows by page and number, and RemoveRow marks the row at
            // that address, so the row has to lie where its number says.
            if (raw & rfElsewhere)
                throw EJetError(QStringLiteral("A catalog row is stored on another page than its "
                                               "number says; this program does not add tables "
                                               "to such a catalog."));
            if (!DecodeRow(*m_layout, builder.Row(r), values)
                || values[size_t(column(ccId))].size() != 4
                || values[size_t(column(ccType))].size() != 2)
                throw DamagedFileError(QStringLiteral("The catalog of the database"));
            TCatalogEntry e;
            e.Id = qint32(Get32(values[size_t(column(ccId))].constData()));
            const QByteArray &parent = values[size_t(column(ccParentId))];
            e.ParentId = parent.size() == 4 ? qint32(Get32(parent.constData())) : 0;
            // Unlike LoadOwn, this has to expect names in compressed form as well.
            e.Name = DecodeText(values[size_t(column(ccName))]);
            e.Type = qint16(Get16(values[size_t(column(ccType))].constData()));
            const QByteArray &flags = values[size_t(column(ccFlags))];
            e.Flags = flags.size() == 4 ? Get32(flags.constData()) : 0;
            if (column(ccOwner) >= 0)
                e.Owner = values[size_t(column(ccOwner))];
            e.RowPage = p;
            e.RowIndex = r;
            m_entries.push_back(e);
        }
    }
    // Deleted rows are not part of the count. WriteForeign stores the size of m_entries as the new
    // count, so the two must agree before a change is made.
    if (catalog.RowCount != qint32(m_entries.size()))
        throw DamagedFileError(
            QStringLiteral("The catalog of the database (it counts %1 rows and holds %2)")
                .arg(catalog.RowCount)
                .arg(m_entries.size()));
}

// New tables go under kTablesId, so the container called "Tables" must really have that Id. Needs
// the rows from LoadForeignRows.
void TJetCatalog::CheckForeignContainers()
{
    const auto tables = FindObject(kRootId, QStringLiteral("Tables"));
    if (tables == m_entries.end() || tables->Id != kTablesId || tables->Type != otContainer)
        throw EJetError(QStringLiteral("The catalog has no container of tables where this program "
                                       "expects it."));
    // Picks the owner that AddRow gives to new rows: that of the first user table, otherwise that
    // of the catalog's own row. The catalog's row does not end the search, so a user table after
    // it still wins. If neither is there, m_owner stays empty and new rows get no owner.
    for (const TCatalogEntry &e : m_entries) {
        if (e.Type == otTable && e.ParentId == kTablesId && (e.Flags & ofSystemTable) == 0) {
            m_owner = e.Owner;
            break;
        }
        if (e.Id == qint32(kCatalogPage))
            m_owner = e.Owner;
    }
}

// Reads each index whole into memory, where AddRow and RemoveRow maintain it until WriteForeign
// writes it out. The limits checked here are those of that scheme: one leaf page per index and
// keys KeyOf can build. Runs after LoadForeignRows, since CheckIndexes compares the entries with
// the rows.
void TJetCatalog::LoadForeignIndexes(const TStoredDefinition &catalog)
{
    TJetPageFile &file = m_file;
    const TTableLayout &layout = *catalog.Layout;
    const auto column = [this](int c) { return m_column[size_t(c)]; };
    TPage page;
    // The catalog's indexes: each on one leaf page, over columns this writer can key.
    for (const TStoredIndex &index : catalog.Indexes) {
        TCatalogIndex ci;
        ci.Name = index.Name;
        ci.Page = index.FirstPage;
        ci.RowCountAt = index.RowCountAt;
        // An index names its columns by their stored number, which need not be their position in
        // the layout, hence the search.
        for (int number : index.ColumnNumbers) {
            const auto it = std::find_if(layout.Columns.begin(), layout.Columns.end(),
                                         [number](const TColumnLayout &c) {
                                             return c.Number == number;
                                         });
            const QString name = it == layout.Columns.end() ? QString::number(number)
                                                            : it->Def.Name;
            // A number that no column has leaves c at -1 and ends in the error below, so the sort
            // order is read from "it" only when it points to a column.
            int c = -1;
            for (int k : {int(ccId), int(ccParentId), int(ccName)})
                if (column(k) >= 0 && layout.Columns[size_t(column(k))].Number == number)
                    c = k;
            if (c < 0)
                throw EJetError(QStringLiteral("The catalog index '%1' is over the column '%2'; "
                                               "this program keeps catalog indexes over Id, "
                                               "ParentId and Name only.")
                                    .arg(ci.Name, name));
            if (c == ccName && it->SortOrder != kGeneralSortOrder)
                throw EJetError(QStringLiteral("The catalog index '%1' sorts names in an order "
                                               "(%2) this program cannot reproduce.")
                                    .arg(ci.Name)
                                    .arg(it->SortOrder, 0, 16));
            ci.Columns.push_back(c);
        }
        // Name may only come last: Id alone or ParentId, Name passes, while Name, ParentId is
        // refused. CheckIndexes cuts the name's key from a fixed offset, which works only with
        // number columns before it. The test for an empty list must come first, as end() - 1 needs
        // at least one element.
        if (!index.Ascending || ci.Columns.empty()
            || std::find(ci.Columns.begin(), ci.Columns.end(), int(ccName))
                   < ci.Columns.end() - 1)
            throw EJetError(QStringLiteral("The catalog index '%1' has a form this program does "
                                           "not keep.")
                                .arg(ci.Name));
        // RowCountAt is a position in the definition page where WriteForeign puts four bytes, so
        // all four must lie inside the page.
        if (ci.Page == 0 || ci.Page >= file.PageCount() || ci.RowCountAt + 4 > PageSize)
            throw DamagedFileError(QStringLiteral("The catalog index '%1'").arg(ci.Name));
        file.ReadPage(ci.Page, page.data());
        // A node page, or a value other than zero at offset 8 or 12, means the index has more
        // pages than this leaf.
        if (quint8(page[0]) == ptIndexNode || Get32(page.data() + 8) != 0
            || Get32(page.data() + 12) != 0)
            throw EJetError(QStringLiteral("The catalog index '%1' spans several pages; this "
                                           "program adds tables only to a catalog whose indexes "
                                           "fit one page each.")
                                .arg(ci.Name));
        ci.Entries = TIndexLeaf::Read(page.data(),
                                      QStringLiteral("the catalog index '%1'").arg(ci.Name));
        ci.SharedPrefix = TIndexLeaf::SharesPrefix(page.data());
        m_indexes.push_back(std::move(ci));
    }
    CheckIndexes();
}

// Proves, before a row is added, that each index mirrors m_entries exactly and that the keys this
// program can build equal those in the file. A single differing key would mean that new entries
// could land in the wrong place. Disputed characters are dropped first, then the stored keys are
// learned, and only then are keys compared.
void TJetCatalog::CheckIndexes()
{
    // Finds the catalog row at an index entry's address, or null when the entry points to no known
    // row.
    const auto rowOf = [this](const TIndexEntry &x) -> const TCatalogEntry * {
        for (const TCatalogEntry &e : m_entries)
            if (e.RowPage == x.Page && e.RowIndex == x.Row)
                return &e;
        return nullptr;
    };
    // The characters whose bytes come from libmdb's table are taken only where the file's
    // own keys agree with them.
    std::vector<TGeneralSortKeys::TStoredKey> stored;
    for (const TCatalogIndex &index : m_indexes) {
        if (index.Columns.back() != ccName)
            continue;
        // A number column takes five bytes of the key, so the name's part starts at 5 for
        // ParentId, Name and at 0 for Name alone.
        const int textAt = 5 * int(index.Columns.size() - 1);
        for (const TIndexEntry &x : index.Entries)
            if (const TCatalogEntry *e = rowOf(x))
                stored.push_back({e->Name, x.Key.mid(textAt)});
    }
    m_sortKeys.DropDisputed(stored);
    // The file's own keys teach the bytes of further characters, for checking its own rows.
    for (const TGeneralSortKeys::TStoredKey &k : stored)
        m_sortKeys.Learn(k.Text, k.Key);
    for (const TCatalogIndex &index : m_indexes) {
        // Holds the rows met so far in this index. Each entry must find a row and no row may come
        // twice, so equal sizes at the end show that no row is left out.
        std::vector<const TCatalogEntry *> seen;
        for (size_t i = 0; i < index.Entries.size(); ++i) {
            const TIndexEntry &x = index.Entries[i];
            const TCatalogEntry *e = rowOf(x);
            if (!e || std::find(seen.begin(), seen.end(), e) != seen.end())
                throw EJetError(QStringLiteral("The catalog index '%1' names row %2 of page %3, "
                                               "which is no catalog row or is named twice; the "
                                               "file is damaged.")
                                    .arg(index.Name)
                                    .arg(x.Row)
                                    .arg(x.Page));
            seen.push_back(e);
            // The order must be strict, so two equal entries fail too. AddRow searches this list
            // with upper_bound, which gives a right place only in a sorted list.
            if (i > 0 && !(index.Entries[i - 1] < x))
                throw EJetError(QStringLiteral("The catalog index '%1' is out of order at '%2'; "
                                               "the file is damaged.")
                                    .arg(index.Name, e->Name));
            QByteArray key;
            QChar unknown;
            const bool known = KeyOf(index, *e, true, key, &unknown);
            // A key that cannot be built passes this test; such an entry is accepted with the
            // bytes read from the file, unless the page shares prefixes.
            if (known && key != x.Key)
                throw EJetError(QStringLiteral("The catalog index '%1' keys '%2' otherwise than "
                                               "this program would; it does not add tables to "
                                               "this file.")
                                    .arg(index.Name, e->Name));
            // An entry read back from a shared prefix is rewritten whole: only when its key
            // is known to be right.
            if (!known && index.SharedPrefix)
                throw EJetError(QStringLiteral("The catalog index '%1' shares key prefixes "
                                               "between entries and holds '%2', whose key this "
                                               "program cannot check (the character '%3').")
                                    .arg(index.Name, e->Name, unknown));
        }
        if (seen.size() != m_entries.size())
            throw EJetError(QStringLiteral("The catalog index '%1' holds %2 entries for %3 "
                                           "catalog rows; the file is damaged.")
                                .arg(index.Name)
                                .arg(seen.size())
                                .arg(m_entries.size()));
    }
}

// Lists user tables only; FindTable also finds system tables.
QStringList TJetCatalog::TableNames() const
{
    QStringList names;
    for (const TCatalogEntry &e : m_entries)
        if (e.Type == otTable && e.ParentId == kTablesId && (e.Flags & ofSystemTable) == 0)
            names << e.Name;
    return names;
}

// The pointer leads into m_entries and is good only until the next AddRow or RemoveRow. RemoveRow
// expects just such an element.
const TCatalogEntry *TJetCatalog::FindTable(const QString &name) const
{
    for (const TCatalogEntry &e : m_entries)
        if (e.Type == otTable && e.ParentId == kTablesId
            && e.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

// Encodes the row, puts it on a catalog page, enters it into the loaded indexes and adds it to
// m_entries. RowPage and RowIndex of the argument are ignored, as the place is chosen here. The
// data page is written before the index entries are made, so CheckNewName should have accepted the
// name first: it makes the same key and room tests without changing a page.
void TJetCatalog::AddRow(const TCatalogEntry &entry)
{
    std::vector<TCellValue> cells(m_layout->Columns.size());
    // Cells by catalog column; a column the catalog lacks is skipped.
    const auto cell = [&](int c) -> TCellValue * {
        const int at = m_column[size_t(c)];
        if (at < 0)
            return nullptr;
        // Asking for a cell is what makes it non-NULL, so Owner is asked for only when there is an
        // owner to store.
        cells[size_t(at)].Null = false;
        return &cells[size_t(at)];
    };
    // Id, ParentId, Name, Type and Flags are filled without a null test, because LoadForeignLayout
    // refuses a catalog that lacks one of them.
    Put32(cell(ccId)->Fixed, quint32(entry.Id));
    Put32(cell(ccParentId)->Fixed, quint32(entry.ParentId));
    AppendUtf16(cell(ccName)->Var, entry.Name);
    // Going through quint16 first stops sign extension: a Type of -1 becomes 0xFFFF, not
    // 0xFFFFFFFF.
    Put16(cell(ccType)->Fixed, quint32(quint16(entry.Type)));
    for (int c : {int(ccDateCreate), int(ccDateUpdate)})
        if (TCellValue *v = cell(c))
            std::memcpy(v->Fixed, &m_now, 8);
    Put32(cell(ccFlags)->Fixed, entry.Flags);
    if (m_foreign && !m_owner.isEmpty())
        if (TCellValue *v = cell(ccOwner))
            v->Var = m_owner;
    QByteArray row;
    EncodeRow(*m_layout, cells, row);

    TJetPageFile &file = m_file;
    // The row's size follows from the catalog's definition; one that an empty page cannot
    // hold comes from a definition that does not add up.
    if (row.size() > TDataPageBuilder::MaxRowSize)
        throw EJetError(QStringLiteral("The catalog row of '%1' would need %2 bytes, more than a "
                                       "page holds (%3 bytes); the catalog's definition in '%4' "
                                       "(%5 columns, %6 of variable length) is damaged.")
                            .arg(entry.Name)
                            .arg(row.size())
                            .arg(TDataPageBuilder::MaxRowSize)
                            .arg(file.Target())
                            .arg(m_layout->Columns.size())
                            .arg(m_layout->VarCount));
    TDataPageBuilder builder(kCatalogPage);
    quint32 target = 0;
    // Only the last page of the map is tried; room left on earlier pages is not looked for. A
    // target of 0 stands for "no page yet".
    if (!m_pages.IsEmpty()) {
        TPage page;
        target = m_pages.Pages().back();
        file.ReadPage(target, page.data());
        builder.Load(page.data(), target);
        if (!builder.Fits(int(row.size())))
            target = 0;
    }
    // The builder may still hold the rows of the page that was too full, so it is reset before the
    // new page is filled.
    if (target == 0) {
        target = file.AllocatePage();
        builder.Reset(kCatalogPage);
        m_pages.Add(target);
    }
    // The place is known only once the builder has taken the row, so it is set in a copy; the
    // index entries and m_entries both use that copy.
    TCatalogEntry e = entry;
    e.RowPage = target;
    e.RowIndex = builder.AddRow(row.constData(), int(row.size()));
    file.WritePage(target, builder.Data());
    for (TCatalogIndex &index : m_indexes) {
        TIndexEntry x;
        x.Page = e.RowPage;
        x.Row = e.RowIndex;
        QChar unknown;
        if (!KeyOf(index, e, false, x.Key, &unknown))
            throw EJetError(QStringLiteral("The name '%1' has the character '%2', whose place in "
                                           "the catalog's sort order this program cannot "
                                           "reproduce.")
                                .arg(e.Name, unknown));
        // Inserting at the upper bound keeps the order that CheckIndexes required, so the list can
        // be written to the leaf as it is.
        index.Entries.insert(std::upper_bound(index.Entries.begin(), index.Entries.end(), x), x);
        if (!TIndexLeaf::Fits(index.Entries))
            throw EJetError(QStringLiteral("The catalog index '%1' is full (its page would "
                                           "split); this program does not split index pages.")
                                .arg(index.Name));
    }
    m_entries.push_back(e);
}

// The argument must be an element of m_entries itself, such as FindTable returns, as its position
// is worked out from its address; a copy would give a meaningless position. It is gone after the
// call.
void TJetCatalog::RemoveRow(const TCatalogEntry &entry)
{
    TJetPageFile &file = m_file;
    const auto it = m_entries.begin() + (&entry - m_entries.data());
    TPage page;
    if (m_foreign) {
        // The row keeps its number, marked deleted, as the catalog's indexes address rows
        // by number; its index entries go.
        file.ReadPage(it->RowPage, page.data());
        char *offset = page.data() + TDataPageBuilder::HeaderSize + 2 * it->RowIndex;
        // The flag is added to the stored offset, whose other bits stay as they are.
        Put16(offset, Get16(offset) | rfDeleted);
        file.WritePage(it->RowPage, page.data());
        for (TCatalogIndex &index : m_indexes)
            index.Entries.erase(std::remove_if(index.Entries.begin(), index.Entries.end(),
                                               [&](const TIndexEntry &x) {
                                                   return x.Page == it->RowPage
                                                          && x.Row == it->RowIndex;
                                               }),
                                index.Entries.end());
        // Comes last, because the index clean-up above reads the row's address through this
        // iterator.
        m_entries.erase(it);
        return;
    }

    // Its catalog row goes; later rows of that page move down one number.
    const quint32 rowPage = it->RowPage;
    // Page and number are copied, as the erase below ends the iterator while both are still
    // needed.
    const int rowIndex = it->RowIndex;
    file.ReadPage(rowPage, page.data());
    TDataPageBuilder builder;
    builder.Load(page.data(), rowPage);
    builder.RemoveRow(rowIndex);
    file.WritePage(rowPage, builder.Data());
    m_entries.erase(it);
    // Keeps the numbers in step with the page: after row 2 of rows 0 to 4 goes, rows 3 and 4
    // become 2 and 3. No index needs the same care here, since indexes are loaded only for a
    // foreign catalog, which took the branch above.
    for (TCatalogEntry &e : m_entries)
        if (e.RowPage == rowPage && e.RowIndex > rowIndex)
            --e.RowIndex;
}

// Raises the errors AddRow would raise for this name, before the file is touched. The name must be
// free among all objects under the tables container, not just among tables, which is why the
// message gives the type.
void TJetCatalog::CheckNewName(const QString &name) const
{
    const auto same = FindObject(kTablesId, name);
    if (same != m_entries.end())
        throw EJetError(QStringLiteral("The database already has an object named '%1' (of type "
                                       "%2).")
                            .arg(same->Name)
                            .arg(same->Type));
    TCatalogEntry probe;
    // The table's real Id is not needed: a number takes five bytes in a key whatever its value, so
    // the room test below comes out the same.
    probe.Id = 0x00FFFFFF;
    probe.ParentId = kTablesId;
    probe.Name = name;
    for (const TCatalogIndex &index : m_indexes) {
        QByteArray key;
        QChar unknown;
        if (!KeyOf(index, probe, false, key, &unknown))
            throw EJetError(QStringLiteral("The name '%1' has the character '%2', whose place in "
                                           "the catalog's sort order this program cannot "
                                           "reproduce; in this database a new table's name may "
                                           "hold letters, digits and blanks only%3.")
                                .arg(name, unknown,
                                     m_sortKeys.Disputed().isEmpty()
                                         ? QString()
                                         : QStringLiteral(", and none of '%1', which the "
                                                          "catalog's own keys weigh otherwise")
                                               .arg(m_sortKeys.Disputed())));
        // An index without Name would compare only the probe's numbers and says nothing about the
        // name. Where Name is part of the key, two names that differ as text can still have equal
        // keys, which the comparison in FindObject does not notice.
        const bool byName = std::find(index.Columns.begin(), index.Columns.end(), int(ccName))
                            != index.Columns.end();
        for (const TIndexEntry &x : index.Entries)
            if (byName && x.Key == key)
                throw EJetError(QStringLiteral("The name '%1' sorts like a name the catalog "
                                               "holds already.")
                                    .arg(name));
        // The new entry needs its key and four bytes more. A page filled to its last byte still
        // passes.
        if (TIndexLeaf::EntriesStart + TIndexLeaf::Size(index.Entries) + key.size() + 4
            > PageSize)
            throw EJetError(QStringLiteral("The catalog index '%1' is full (its page would "
                                           "split); this program does not split index pages.")
                                .arg(index.Name));
    }
}

// Completes the file after the last AddRow or RemoveRow; without it the usage map, row counts and
// indexes would not match the data pages.
void TJetCatalog::Write()
{
    if (m_foreign)
        WriteForeign();
    else
        WriteOwn();
}

// Writes the usage-map page and the definition page completely anew, which is possible because
// their whole content follows from m_pages, m_layout and the number of entries.
void TJetCatalog::WriteOwn()
{
    TJetPageFile &file = m_file;
    // Must precede Encode, so that the pages a large map needs are there when the map is encoded.
    m_pages.AllocateBitmapPages(file);
    TDataPageBuilder maps(0);
    const TUsageMap none;
    const QByteArray used = m_pages.Encode(file);
    const QByteArray empty = none.Encode(file);
    maps.AddRow(used.constData(), int(used.size()));
    // Row 0 of the map page now holds the catalog's pages, and rows 1 to 3 become empty maps. The
    // order matters, as maps are addressed by page and row.
    for (int i = 0; i < 3; ++i)
        maps.AddRow(empty.constData(), int(empty.size()));
    file.WritePage(m_mapPage, maps.Data());

    QByteArray def = m_layout->EncodeDefinition(qint32(m_entries.size()), 0, m_mapPage);
    // Starts out zeroed, so the part behind the definition does not carry stray bytes into the
    // file. The definition is copied whole and must fit one page.
    TPage page{};
    std::memcpy(page.data(), def.constData(), size_t(def.size()));
    // Offset 2 takes the free space of the page: a definition of 900 bytes leaves PageSize - 900.
    Put16(page.data() + 2, quint32(PageSize - def.size()));
    file.WritePage(kCatalogPage, page.data());
}

// Changes only the map row, the row counts and the index leaves; the rest of the definition page
// goes back as it was read, so what this program does not model is kept.
void TJetCatalog::WriteForeign()
{
    TJetPageFile &file = m_file;
    m_pages.AllocateBitmapPages(file);
    ReplaceRowAt(file, m_usedMap, m_pages.Encode(file));
    TPage page;
    file.ReadPage(kCatalogPage, page.data());
    const quint32 rows = quint32(m_entries.size());
    // The table's count at offset 16 and the count of each index get the same number, because
    // CheckIndexes has shown that an index holds every row and AddRow and RemoveRow keep it so.
    Put32(page.data() + 16, rows);
    for (const TCatalogIndex &index : m_indexes)
        Put32(page.data() + index.RowCountAt, rows);
    file.WritePage(kCatalogPage, page.data());
    for (const TCatalogIndex &index : m_indexes) {
        // The buffer still holds the page handled before, so the leaf is read afresh ahead of its
        // entries being put in.
        file.ReadPage(index.Page, page.data());
        TIndexLeaf::Write(page.data(), index.Entries);
        file.WritePage(index.Page, page.data());
    }
}

} // namespace Jet
