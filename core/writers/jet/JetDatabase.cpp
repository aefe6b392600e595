/*
 * Makes or opens a Jet 4 database through a page file, and adds and drops whole tables in it. A
 * new database gets its header, catalog and empty system tables; an opened one is first sorted by
 * layout, because a file laid out as this code writes it keeps its used pages in GlobalMap, while
 * another program's file keeps them in an Account. Later steps choose by that: DropTable and
 * CreateTable ask the catalog whether it is foreign, and WriteGlobalMap asks whether an Account
 * exists. Page file, catalog and account share one private struct, so a change to pages in use is
 * seen by all steps. Nothing is final until Commit, which has to run after the tables are done.
 */
#include "core/writers/jet/JetDatabase.h"

#include "core/writers/jet/JetCatalog.h"
#include "core/writers/jet/JetPageAccount.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

namespace Jet {

namespace {

constexpr quint16 kCodePage = 1252;

/// Header page: the block at 0x18 is masked with RC4 under a key fixed by the format.
constexpr int kMaskedStart = 0x18;
// The block ends before 0x18 + 128 = 0x98, so the code page at 0x3C, the database key at 0x3E, the
// sort order at 0x6E and the eight-byte time at 0x72 lie inside it. The signature and the format
// code at 0x14 lie before it and can be read without unmasking.
constexpr int kMaskedSize = 128;
constexpr quint8 kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr char kSignature[] = "Standard Jet DB";

// Works in place. RC4 XORs the data with a stream that depends on the key alone, so the same call
// masks a plain header and unmasks a stored one. The key size must not be 0, as it is used as a
// divisor.
void Rc4(char *data, int size, const quint8 *key, int keySize)
{
    quint8 s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    // Mixes the key into the table, repeating it as needed: with a four-byte key, step 5 uses
    // key[1]. The mask with 0xFF keeps j within the table, so a sum of 260 becomes 4.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keySize]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < size; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] = char(quint8(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
}

// Name points to a string literal, so the struct owns no text.
struct TSystemTable
{
    const char *Name;
    std::vector<TColumnDef> Columns;
};

// The system tables a new database gets without rows. Only text and binary columns state a size;
// for the other types it stays 0.
std::vector<TSystemTable> EmptySystemTables()
{
    auto col = [](const char *name, TColumnType type, int size = 0) {
        return TColumnDef{QString::fromLatin1(name), type, size, false, false};
    };
    return {
        {"MSysACEs",
         {col("ACM", ctLong), col("FInheritable", ctBoolean), col("ObjectId", ctLong),
          col("SID", ctBinary, 255)}},
        {"MSysQueries",
         {col("Attribute", ctByte), col("Expression", ctText, 255), col("Flag", ctInteger),
          col("LvExtra", ctOle), col("Name1", ctText, 255), col("Name2", ctText, 255),
          col("ObjectId", ctLong), col("Order", ctBinary, 255)}},
        {"MSysRelationships",
         {col("ccolumn", ctLong), col("grbit", ctLong), col("icolumn", ctLong),
          col("szColumn", ctText, 255), col("szObject", ctText, 255),
          col("szReferencedColumn", ctText, 255), col("szReferencedObject", ctText, 255),
          col("szRelationship", ctText, 255)}},
    };
}

// Order counts and names must match exactly, letter case included. Sizes are compared for text
// only: two text columns of 255 and 100 differ, while two binary columns with different sizes
// still count as the same.
bool SameColumns(const std::vector<TColumnDef> &a, const std::vector<TColumnDef> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Name != b[i].Name || a[i].Type != b[i].Type
            || (a[i].Type == ctText && a[i].Size != b[i].Size))
            return false;
    return true;
}

} // namespace

struct TJetDatabase::TPrivate
{
    // Declared before the catalog, which is built on a reference to it; members are destroyed in
    // reverse order, so the file also outlives the catalog and the account.
    TJetPageFile File;
    TJetCatalog Catalog{File};
    /// The accounting of the pages of a file another program made; none for our own layout.
    std::unique_ptr<TJetPageAccount> Account;
    TUsageMap GlobalMap;                  ///< the pages in use, in a file of our own layout
    // Filled only while a foreign file is loaded. DropTable refuses a table whose id is in here.
    std::set<qint32> ObjectsWithRights;   ///< objects with rows in MSysACEs
};

TJetDatabase::TJetDatabase() : d(std::make_unique<TPrivate>()) {}

TJetDatabase::~TJetDatabase() = default;

const QString &TJetDatabase::Target() const
{
    return d->File.Target();
}

std::unique_ptr<TJetDatabase> TJetDatabase::CreateNew(const QString &target)
{
    std::unique_ptr<TJetDatabase> db(new TJetDatabase());
    db->d->File.CreateWorkingCopy(target);
    db->InitializeNew();
    return db;
}

std::unique_ptr<TJetDatabase> TJetDatabase::OpenCopy(const QString &target)
{
    std::unique_ptr<TJetDatabase> db(new TJetDatabase());
    db->d->File.CopyToWorkingCopy(target);
    db->LoadExisting();
    return db;
}

// The order matters: pages 0 to 2 are marked in use before anything else can ask for a page, and
// the catalog is set up before the system tables are written through it.
void TJetDatabase::InitializeNew()
{
    TJetPageFile &file = d->File;
    // Page 0: the header.
    TPage page{};
    page[1] = 1;
    // Copies 16 bytes, the closing zero included, which fill offsets 4 to 19 right up to the
    // format code at 0x14. When reading, only the 15 letters are compared.
    std::memcpy(page.data() + 4, kSignature, sizeof kSignature);
    page[0x14] = 1;   // format code: Jet 4
    Put16(page.data() + 0x3C, kCodePage);
    Put32(page.data() + 0x3E, 0);   // database key 0: pages are not encrypted
    Put32(page.data() + 0x6E, kGeneralSortOrder);
    // Taken from the catalog, so that the header and the catalog's new rows carry the same time.
    const double created = d->Catalog.Now();
    std::memcpy(page.data() + 0x72, &created, 8);
    // Has to follow the last field written into the block, since a plain value put there
    // afterwards would be garbled when the header is unmasked.
    Rc4(page.data() + kMaskedStart, kMaskedSize, kHeaderKey, 4);
    file.SetInUse(0, true);
    file.WritePage(0, page.data());
    file.SetInUse(1, true);   // the global usage map, written at Commit
    file.SetInUse(kCatalogPage, true);
    // Pages 1 and 2 hold zeros for now; WriteGlobalMap fills page 1 at Commit.
    page.fill(0);
    file.WritePage(1, page.data());
    file.WritePage(kCatalogPage, page.data());
    d->Catalog.InitializeNew();
    for (const TSystemTable &t : EmptySystemTables()) {
        auto layout = TTableLayout::Make(t.Columns, true);
        std::unique_ptr<TJetTableWriter> writer(new TJetTableWriter(
            file, d->Catalog, QString::fromLatin1(t.Name), std::move(layout)));
        writer->Finish();
    }
}

// Refuses what cannot be extended, from the outside in: signature, format, encryption, file size,
// catalog. Only then does it decide between this writer's own layout and a foreign one.
void TJetDatabase::LoadExisting()
{
    TJetPageFile &file = d->File;
    const auto notOurs = [](const QString &why) { return EJetError(why); };
    TPage page;
    file.ReadPage(0, page.data());
    if (file.PageCount() == 0 || page[0] != 0
        || std::memcmp(page.data() + 4, kSignature, sizeof kSignature - 1) != 0) {
        if (std::memcmp(page.data() + 4, "Standard ACE DB", 15) == 0)
            throw notOurs(QStringLiteral("The file is an ACE (.accdb) database; tables are only "
                                         "added to Jet 4 databases."));
        throw notOurs(QStringLiteral("The file is not a Jet database."));
    }
    const quint8 format = quint8(page[0x14]);
    if (format == 0)
        throw notOurs(QStringLiteral("The file is a Jet 3 database; tables are only added to "
                                     "Jet 4 databases."));
    if (format != 1)
        throw notOurs(QStringLiteral("The file is an ACE database (format %1); tables are only "
                                     "added to Jet 4 databases.")
                          .arg(format));
    // Changes only the copy in memory; the page in the file stays masked.
    Rc4(page.data() + kMaskedStart, kMaskedSize, kHeaderKey, 4);
    if (Get32(page.data() + 0x3E) != 0)
        throw notOurs(QStringLiteral("The database is encrypted."));
    if (file.PageCount() < 4 || QFileInfo(file.Target()).size() % PageSize != 0)
        throw notOurs(QStringLiteral("The database file is damaged (its size is no whole "
                                     "number of pages)."));

    const TStoredDefinition catalog = ReadDefinition(file, kCatalogPage);
    if (!catalog.Valid)
        throw notOurs(QStringLiteral("The catalog of the database is damaged."));
    // A file of this writer's own layout: the catalog as it writes it, no indexes, and the
    // database's usage map holding the pages in use (so page 0 among them).
    bool ours = catalog.IndexCount == 0 && catalog.RealIndexCount == 0
                && SameColumns(catalog.Columns, TJetCatalog::Columns())
                && catalog.Pages.size() == 1;
    // Equal names and types are not enough: each column's number must also equal its position, as
    // this writer numbers them.
    for (size_t i = 0; ours && i < catalog.Layout->Columns.size(); ++i)
        ours = catalog.Layout->Columns[i].Number == int(i);
    file.ReadPage(1, page.data());
    // If page 1 is no data page, the answer so far stands. A catalog that looks like our own is
    // then not tried as foreign but refused below as damaged.
    if (ours && quint8(page[0]) == ptData) {
        const std::vector<QByteArray> rows = ReadPageRows(page.data(), 1);
        TUsageMap map;
        // The comma operator decodes the map first and then asks it for page 0. The size test
        // stands before it, so a row of another length is never decoded.
        ours = rows.size() == 1 && rows[0].size() == TUsageMap::RowSize
               && (map.Decode(rows[0].constData(), int(rows[0].size()), file), map.Contains(0));
    }
    if (!ours) {
        LoadForeign();
        return;
    }

    // The global usage map: page 1, row 0.
    const std::vector<QByteArray> globalRows = ReadPageRows(page.data(), 1);
    if (quint8(page[0]) != ptData || globalRows.size() != 1)
        throw notOurs(QStringLiteral("The usage map of the database is damaged."));
    d->GlobalMap.Decode(globalRows[0].constData(), int(globalRows[0].size()), file);
    // A page number past the end of the file means a damaged map. With 10 pages, 9 is the last
    // number accepted.
    for (quint32 p : d->GlobalMap.Pages()) {
        if (p >= file.PageCount())
            throw notOurs(QStringLiteral("The usage map of the database is damaged."));
        file.SetInUse(p, true);
    }
    file.SetInUse(0, true);
    file.SetInUse(1, true);

    d->Catalog.LoadOwn(catalog);
}

// Each step needs the ones before it: the layout to read rows, the global map to claim pages
// against, the rows to know the tables, and the rows again to check the indexes.
void TJetDatabase::LoadForeign()
{
    TJetPageFile &file = d->File;
    const TStoredDefinition catalog = ReadDefinition(file, kCatalogPage);
    TJetCatalog &objects = d->Catalog;
    objects.LoadForeignLayout(catalog);
    d->Account = std::make_unique<TJetPageAccount>(file);
    TJetPageAccount &account = *d->Account;
    account.ReadGlobalMap();
    // The catalog and its rows, then the pages of every table it names.
    objects.LoadForeignRows(catalog,
                            account.ClaimTable(kCatalogPage, QStringLiteral("MSysObjects")));
    for (const TCatalogEntry &e : objects.Entries()) {
        // A table's id is the page number of its definition. Ids with a value in the top byte,
        // such as 0x0F000001, are containers and not pages. The catalog itself was claimed above,
        // so it is passed over here.
        if (e.Type != otTable || (quint32(e.Id) >> 24) != 0 || e.Id == qint32(kCatalogPage))
            continue;
        const TUsageMap used = account.ClaimTable(quint32(e.Id), e.Name);
        if (e.Name == QLatin1String("MSysACEs") && (e.Flags & ofSystemTable))
            ReadObjectsWithRights(quint32(e.Id), used);
    }
    // Comes after the loop, when the pages of all the tables named in the catalog have been
    // claimed.
    account.Settle();
    objects.CheckForeignContainers();
    objects.LoadForeignIndexes(catalog);
}

// Gathers the distinct ObjectId values from the data pages of MSysACEs. Without that column as a
// long the file is refused, because DropTable could not tell which tables have rights.
void TJetDatabase::ReadObjectsWithRights(quint32 definition, const TUsageMap &pages)
{
    TJetPageFile &file = d->File;
    const TStoredDefinition def = ReadDefinition(file, definition);
    const int objectId = def.Layout->Find(QStringLiteral("ObjectId"));
    if (objectId < 0 || def.Layout->Columns[size_t(objectId)].Def.Type != ctLong)
        throw EJetError(QStringLiteral("The table MSysACEs has a layout this program does not "
                                       "know."));
    TPage page;
    std::vector<QByteArray> values;
    for (quint32 p : pages.Pages()) {
        file.ReadPage(p, page.data());
        // Empty rows and rows that do not decode are passed over. The test for four bytes keeps
        // Get32 from reading beyond a shorter value.
        for (const QByteArray &row : ReadPageRows(page.data(), p))
            if (!row.isEmpty() && DecodeRow(*def.Layout, row, values)
                && values[size_t(objectId)].size() == 4)
                d->ObjectsWithRights.insert(qint32(Get32(values[size_t(objectId)].constData())));
    }
}

QStringList TJetDatabase::TableNames() const
{
    return d->Catalog.TableNames();
}

bool TJetDatabase::HasTable(const QString &name) const
{
    return d->Catalog.FindTable(name) != nullptr;
}

// The refusals written here all come before the first change to the account, the page file or the
// catalog, so a refused drop leaves the table as it was.
void TJetDatabase::DropTable(const QString &name)
{
    const TCatalogEntry *it = d->Catalog.FindTable(name);
    if (!it)
        throw EJetError(QStringLiteral("The database has no table '%1'.").arg(name));
    if (it->Flags & ofSystemTable)
        throw EJetError(QStringLiteral("'%1' is a system table.").arg(it->Name));
    TJetPageFile &file = d->File;
    const quint32 first = quint32(it->Id);
    const TStoredDefinition def = ReadDefinition(file, first);
    // Pages 0 to 2 belong to the header, the global map and the catalog, so no user table can be
    // defined there.
    if (!def.Valid || first <= kCatalogPage)
        throw EJetError(QStringLiteral("The definition of the table '%1' is damaged.")
                            .arg(it->Name));
    // The list built below has no pages of indexes, so dropping an indexed table would leave those
    // pages marked in use.
    if (def.IndexCount != 0 || def.RealIndexCount != 0)
        throw EJetError(QStringLiteral("The table '%1' has indexes; only tables this program "
                                       "made are replaced.")
                            .arg(it->Name));

    // Every page the table owns: definition, map page, data and long value pages with the
    // bitmap pages of their maps.
    std::vector<quint32> owned = def.Pages;
    std::vector<quint32> maps = {def.UsedPages, def.FreePages};
    maps.insert(maps.end(), def.LongValueMaps.begin(), def.LongValueMaps.end());
    TPage page;
    // A map pointer names a page and a row on it. Both are checked before use: on a page with two
    // rows, only rows 0 and 1 are accepted.
    for (quint32 pointer : maps) {
        const quint32 mapPage = PointerPage(pointer);
        if (mapPage <= kCatalogPage || mapPage >= file.PageCount())
            throw EJetError(QStringLiteral("The definition of the table '%1' is damaged.")
                                .arg(it->Name));
        owned.push_back(mapPage);
        file.ReadPage(mapPage, page.data());
        const std::vector<QByteArray> rows = ReadPageRows(page.data(), mapPage);
        if (PointerRow(pointer) >= int(rows.size()))
            throw EJetError(QStringLiteral("The usage map of the table '%1' is damaged.")
                                .arg(it->Name));
        const QByteArray &row = rows[size_t(PointerRow(pointer))];
        TUsageMap map;
        map.Decode(row.constData(), int(row.size()), file);
        owned.insert(owned.end(), map.Pages().begin(), map.Pages().end());
        // A slot holding 0 has no bitmap page; taking it as a page number would make the range
        // check below refuse a sound table.
        for (quint32 b : map.BitmapPages())
            if (b != 0)
                owned.push_back(b);
    }
    // Page numbers decoded from the maps are as yet unchecked. This keeps a damaged map from
    // freeing the header, the global map or the catalog.
    for (quint32 p : owned) {
        if (p <= kCatalogPage || p >= file.PageCount())
            throw EJetError(QStringLiteral("The usage map of the table '%1' is damaged.")
                                .arg(it->Name));
    }
    const bool foreign = d->Catalog.IsForeign();
    if (foreign && d->ObjectsWithRights.count(it->Id))
        throw EJetError(QStringLiteral("The table '%1' has access rights in MSysACEs, which this "
                                       "program does not change; it drops only tables without "
                                       "them (such as those it added).")
                            .arg(it->Name));
    if (foreign) {
        // Access keeps the maps of several tables on one page: such a page stays with the
        // others (the dropped table's rows on it are no longer read).
        const qint32 id = it->Id;
        owned.erase(std::remove_if(owned.begin(), owned.end(),
                                   [&](quint32 p) {
                                       return d->Account->HoldsMapsOfOthers(p, id);
                                   }),
                    owned.end());
        d->Account->Forget(id);
    }
    // The same page can be listed more than once, for instance when two maps share a map page.
    // std::unique drops only neighbours that are equal, hence the sort: 7, 9, 7 becomes 7, 7, 9
    // and then 7, 9.
    std::sort(owned.begin(), owned.end());
    owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
    for (quint32 p : owned)
        file.SetInUse(p, false);

    // Stays last: the entry belongs to the catalog's own rows, so it must not be used once its row
    // is removed.
    d->Catalog.RemoveRow(*it);
}

// Checks the name and the columns before any writer exists, so a refused table leaves nothing
// behind.
std::unique_ptr<TJetTableWriter> TJetDatabase::CreateTable(const QString &name,
                                                           const std::vector<TColumnDef> &columns)
{
    // Trimming serves only the test for a blank name: three spaces are refused, while a name with
    // a leading space passes and keeps it. The length counts UTF-16 units, so a character outside
    // the basic plane counts as two.
    if (name.trimmed().isEmpty() || name.size() > MaxNameLength)
        throw EJetError(QStringLiteral("'%1' is no valid table name (1 to %2 characters).")
                            .arg(name)
                            .arg(MaxNameLength));
    // The catalog compares without regard to letter case and includes system tables, so 'msysaces'
    // is refused too.
    if (HasTable(name))
        throw EJetError(QStringLiteral("The database already has a table '%1'.").arg(name));
    if (d->Catalog.IsForeign())
        d->Catalog.CheckNewName(name);
    if (columns.empty() || columns.size() > 255)
        throw EJetError(QStringLiteral("A table has 1 to 255 columns; '%1' would have %2.")
                            .arg(name)
                            .arg(columns.size()));
    QStringList used;
    for (const TColumnDef &c : columns) {
        if (c.Name.trimmed().isEmpty() || c.Name.size() > MaxNameLength)
            throw EJetError(QStringLiteral("'%1' is no valid column name (1 to %2 characters).")
                                .arg(c.Name)
                                .arg(MaxNameLength));
        // Names that differ only in letter case count as the same column: 'Name' and 'NAME' cannot
        // stand together.
        if (used.contains(c.Name, Qt::CaseInsensitive))
            throw EJetError(QStringLiteral("The table '%1' would have two columns '%2'.")
                                .arg(name, c.Name));
        used << c.Name;
        // Only these two types have their size checked; for the others any value passes.
        if ((c.Type == ctText || c.Type == ctBinary) && (c.Size < 1 || c.Size > 255))
            throw EJetError(QStringLiteral("The column '%1' would hold %2 characters or bytes; "
                                           "text and binary columns hold 1 to 255.")
                                .arg(c.Name)
                                .arg(c.Size));
    }
    // The layout is made before the last check because it is what knows how many bytes a row needs
    // at least.
    auto layout = TTableLayout::Make(columns, false);
    if (layout->RowOverhead() > TDataPageBuilder::MaxRowSize)
        throw EJetError(QStringLiteral("The columns of the table '%1' need %2 bytes per row; a "
                                       "row holds at most %3 bytes.")
                            .arg(name)
                            .arg(layout->RowOverhead())
                            .arg(TDataPageBuilder::MaxRowSize));
    // The catalog cannot be copied, so the writer works on the one this database holds.
    return std::unique_ptr<TJetTableWriter>(
        new TJetTableWriter(d->File, d->Catalog, name, std::move(layout)));
}

// For our own layout, the map is written as the single row of page 1, which is where LoadExisting
// looks for it.
void TJetDatabase::WriteGlobalMap()
{
    if (d->Account) {
        d->Account->WriteGlobalMap();
        return;
    }
    TJetPageFile &file = d->File;
    // The map's own bitmap pages are in use too: settle them before the map is written.
    for (int round = 0; round < 4; ++round) {
        // Taking a bitmap page adds to the pages in use, which the map must then list as well. If
        // the first round takes one page, the second includes it and, when no further page is
        // needed, finds the slots unchanged and stops.
        d->GlobalMap.SetPages(file.PagesInUse());
        const std::array<quint32, TUsageMap::Type1Slots> before = d->GlobalMap.BitmapPages();
        d->GlobalMap.AllocateBitmapPages(file);
        if (d->GlobalMap.BitmapPages() == before)
            break;
    }
    // Takes the set once more, so that pages taken in the last round are listed even if the loop
    // ran out of rounds.
    d->GlobalMap.SetPages(file.PagesInUse());
    const QByteArray row = d->GlobalMap.Encode(file);
    TDataPageBuilder builder(0);
    builder.AddRow(row.constData(), int(row.size()));
    file.WritePage(1, builder.Data());
}

// The catalog goes first, so that any page it takes or gives up is reflected in the global map.
// The page file is committed last, when both have been written to it.
void TJetDatabase::Commit()
{
    d->Catalog.Write();
    WriteGlobalMap();
    d->File.Commit();
}

void TJetDatabase::Discard()
{
    d->File.Discard();
}

} // namespace Jet
