#include "core/writers/jet/JetDatabase.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace Jet {

namespace {

// ---- Format constants ----

/// Structure tag at the head of a table definition and of each column block.
constexpr quint32 kDefinitionTag = 1625;
constexpr int kDefinitionHeader = 63;   ///< bytes before the column blocks
constexpr int kColumnBlock = 25;
constexpr quint8 kUserTable = 0x4E;
constexpr quint8 kSystemTable = 0x53;

// Column flags.
constexpr quint8 cfFixed = 0x01;
constexpr quint8 cfUpdatable = 0x02;
constexpr quint8 cfAutoLong = 0x04;
constexpr quint8 cfSystem = 0x10;

/// Sort order "General" (1033, version 0) of text columns and of the database.
constexpr quint16 kGeneralSortOrder = 0x0409;
constexpr quint16 kCodePage = 1252;

/// Header page: the block at 0x18 is masked with RC4 under a key fixed by the format.
constexpr int kMaskedStart = 0x18;
constexpr int kMaskedSize = 128;
constexpr quint8 kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr char kSignature[] = "Standard Jet DB";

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

constexpr quint32 kCatalogPage = 2;

// Long values: the 12-byte field in the row, then inline bytes, one long value row or a chain
// of rows that each start with the pointer to the next.
constexpr int kLongValueHeader = 12;
constexpr quint32 lvInline = 0x80000000;
constexpr quint32 lvSingleRow = 0x40000000;
constexpr quint32 kMaxLongValue = 0x3FFFFFFF;
constexpr int kChainChunk = TDataPageBuilder::MaxRowSize - 4;

void Rc4(char *data, int size, const quint8 *key, int keySize)
{
    quint8 s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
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

double JetNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Local wall-clock time, as the format has no time zone.
    const QDateTime wall(now.date(), now.time(), Qt::UTC);
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return DateTimeToJet(epoch.msecsTo(wall));
}

void AppendUtf16(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    out.resize(at + text.size() * 2);
    char *p = out.data() + at;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    std::memcpy(p, text.utf16(), size_t(text.size()) * 2);
#else
    for (QChar c : text) {
        Put16(p, c.unicode());
        p += 2;
    }
#endif
}

QString FromUtf16(const char *p, int bytes)
{
    QString text(bytes / 2, Qt::Uninitialized);
    for (int i = 0; i < bytes / 2; ++i)
        text[i] = QChar(Get16(p + 2 * i));
    return text;
}

int FixedSize(const TColumnDef &c)
{
    switch (c.Type) {
    case ctBoolean: return 0;   // kept in the null mask
    case ctByte: return 1;
    case ctInteger: return 2;
    case ctLong: return 4;
    case ctMoney: case ctDouble: case ctDateTime: return 8;
    case ctText: return c.FixedLength ? c.Size * 2 : -1;
    default: return -1;
    }
}

bool IsLongType(TColumnType type)
{
    return type == ctMemo || type == ctOle;
}

} // namespace

QString ColumnTypeName(TColumnType type)
{
    switch (type) {
    case ctBoolean: return QStringLiteral("Boolean");
    case ctByte: return QStringLiteral("Byte");
    case ctInteger: return QStringLiteral("Integer");
    case ctLong: return QStringLiteral("Long Integer");
    case ctMoney: return QStringLiteral("Currency");
    case ctDouble: return QStringLiteral("Double");
    case ctDateTime: return QStringLiteral("DateTime");
    case ctBinary: return QStringLiteral("Binary");
    case ctText: return QStringLiteral("Text");
    case ctOle: return QStringLiteral("OLE");
    case ctMemo: return QStringLiteral("Memo");
    }
    return QString::number(int(type));
}

// ---- Table layout: where each column lives in a row and in the table definition ----

struct TColumnLayout
{
    TColumnDef Def;
    bool Fixed = false;
    int FixedOffset = 0;   ///< from the start of the fixed area
    int Size = 0;          ///< bytes in the fixed area, or declared bytes of a variable column
    int VarIndex = 0;
    quint8 Flags = 0;
};

struct TTableLayout
{
    std::vector<TColumnLayout> Columns;
    int FixedAreaSize = 0;
    int VarCount = 0;
    bool System = false;
    int AutoNumberColumn = -1;

    static std::unique_ptr<TTableLayout> Make(const std::vector<TColumnDef> &defs, bool system);
    int NullMaskSize() const { return (int(Columns.size()) + 7) / 8; }
    /// Row bytes besides the variable data.
    int RowOverhead() const
    {
        return 2 + FixedAreaSize + NullMaskSize() + (VarCount > 0 ? 4 + 2 * VarCount : 0);
    }
    QByteArray EncodeDefinition(qint32 rowCount, qint32 autoNumber, quint32 mapPage) const;
};

std::unique_ptr<TTableLayout> TTableLayout::Make(const std::vector<TColumnDef> &defs, bool system)
{
    auto layout = std::make_unique<TTableLayout>();
    layout->System = system;
    for (const TColumnDef &def : defs) {
        TColumnLayout c;
        c.Def = def;
        const int fixed = FixedSize(def);
        c.Fixed = fixed >= 0;
        if (c.Fixed) {
            c.FixedOffset = layout->FixedAreaSize;
            c.Size = def.Type == ctBoolean ? 1 : fixed;
            layout->FixedAreaSize += fixed;
        } else {
            c.VarIndex = layout->VarCount++;
            c.Size = def.Type == ctText ? def.Size * 2 : def.Type == ctBinary ? def.Size : 0;
        }
        c.Flags = quint8((c.Fixed ? cfFixed : 0) | (system ? cfSystem : 0));
        if (def.AutoIncrement && def.Type == ctLong && layout->AutoNumberColumn < 0) {
            layout->AutoNumberColumn = int(layout->Columns.size());
            c.Flags |= cfAutoLong;
        } else {
            c.Def.AutoIncrement = false;
            c.Flags |= cfUpdatable;
        }
        layout->Columns.push_back(c);
    }
    return layout;
}

/// The definition bytes as one run (the first 8 bytes are the first page's header; the caller
/// splits the run over pages). Every table gets one map page: row 0 its data pages, row 1 its
/// pages with free space, rows 2 and 3 the same for its long value pages.
QByteArray TTableLayout::EncodeDefinition(qint32 rowCount, qint32 autoNumber,
                                          quint32 mapPage) const
{
    QByteArray d(kDefinitionHeader, '\0');
    char *p = d.data();
    p[0] = char(ptTableDef);
    p[1] = 1;
    Put32(p + 12, kDefinitionTag);
    Put32(p + 16, quint32(rowCount));
    Put32(p + 20, quint32(autoNumber));
    p[24] = AutoNumberColumn >= 0 ? 1 : 0;
    p[40] = char(System ? kSystemTable : kUserTable);
    Put16(p + 41, quint32(Columns.size()));
    Put16(p + 43, quint32(VarCount));
    Put16(p + 45, quint32(Columns.size()));
    Put32(p + 55, MakeRowPointer(mapPage, 0));
    Put32(p + 59, MakeRowPointer(mapPage, 1));
    for (size_t i = 0; i < Columns.size(); ++i) {
        const TColumnLayout &c = Columns[i];
        char b[kColumnBlock] = {};
        b[0] = char(c.Def.Type);
        Put32(b + 1, kDefinitionTag);
        Put16(b + 5, quint32(i));
        Put16(b + 7, c.Fixed ? 0 : quint32(c.VarIndex));
        Put16(b + 9, quint32(i));
        if (c.Def.Type == ctText || c.Def.Type == ctMemo)
            Put16(b + 11, kGeneralSortOrder);
        b[15] = char(c.Flags);
        Put16(b + 21, c.Fixed ? quint32(c.FixedOffset) : 0);
        Put16(b + 23, quint32(c.Size));
        d.append(b, kColumnBlock);
    }
    for (const TColumnLayout &c : Columns) {
        char n[2];
        Put16(n, quint32(c.Def.Name.size() * 2));
        d.append(n, 2);
        AppendUtf16(d, c.Def.Name);
    }
    // Long value columns name the usage maps of their long value pages.
    for (size_t i = 0; i < Columns.size(); ++i) {
        if (!IsLongType(Columns[i].Def.Type))
            continue;
        char e[10];
        Put16(e, quint32(i));
        Put32(e + 2, MakeRowPointer(mapPage, 2));
        Put32(e + 6, MakeRowPointer(mapPage, 3));
        d.append(e, 10);
    }
    d.append("\xFF\xFF", 2);
    Put32(d.data() + 8, quint32(d.size() - 8));
    return d;
}

/// What a stored table definition says, as far as this writer reads it back.
struct TStoredDefinition
{
    std::vector<quint32> Pages;       ///< the definition's pages, first one first
    std::vector<TColumnDef> Columns;
    int IndexCount = 0;
    int RealIndexCount = 0;
    quint32 UsedPages = 0;
    quint32 FreePages = 0;
    std::vector<quint32> LongValueMaps;   ///< row pointers of the long value maps
    bool Valid = false;
};

TStoredDefinition ReadDefinition(const TJetPageFile &file, quint32 firstPage)
{
    TStoredDefinition def;
    QByteArray bytes;
    TPage page;
    for (quint32 p = firstPage; p != 0;) {
        if (p >= file.PageCount() || def.Pages.size() > 64
            || std::find(def.Pages.begin(), def.Pages.end(), p) != def.Pages.end())
            return def;
        file.ReadPage(p, page.data());
        if (quint8(page[0]) != ptTableDef)
            return def;
        def.Pages.push_back(p);
        bytes.append(def.Pages.size() == 1 ? page.data() : page.data() + 8,
                     def.Pages.size() == 1 ? PageSize : PageSize - 8);
        p = Get32(page.data() + 4);
    }
    const char *b = bytes.constData();
    const int size = int(bytes.size());
    if (size < kDefinitionHeader)
        return def;
    const int columnCount = Get16(b + 45);
    def.IndexCount = int(Get32(b + 47));
    def.RealIndexCount = int(Get32(b + 51));
    def.UsedPages = Get32(b + 55);
    def.FreePages = Get32(b + 59);
    if (def.IndexCount != 0 || def.RealIndexCount != 0) {
        def.Valid = true;   // readable, but not of this writer's layout
        return def;
    }
    int at = kDefinitionHeader;
    if (at + columnCount * kColumnBlock > size)
        return def;
    for (int i = 0; i < columnCount; ++i, at += kColumnBlock) {
        TColumnDef c;
        c.Type = TColumnType(quint8(b[at]));
        const int length = Get16(b + at + 23);
        c.Size = c.Type == ctText ? length / 2 : length;
        c.FixedLength = c.Type == ctText && (quint8(b[at + 15]) & cfFixed);
        c.AutoIncrement = quint8(b[at + 15]) & cfAutoLong;
        def.Columns.push_back(c);
    }
    for (TColumnDef &c : def.Columns) {
        if (at + 2 > size)
            return def;
        const int length = Get16(b + at);
        if (at + 2 + length > size)
            return def;
        c.Name = FromUtf16(b + at + 2, length);
        at += 2 + length;
    }
    while (at + 2 <= size && Get16(b + at) != 0xFFFF) {
        if (at + 10 > size)
            return def;
        def.LongValueMaps.push_back(Get32(b + at + 2));
        def.LongValueMaps.push_back(Get32(b + at + 6));
        at += 10;
    }
    def.Valid = at + 2 <= size;
    return def;
}

// ---- System tables ----

std::vector<TColumnDef> CatalogColumns()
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
enum TCatalogColumn { ccId, ccParentId, ccName, ccType, ccDateCreate, ccDateUpdate, ccFlags = 7 };

struct TSystemTable
{
    const char *Name;
    std::vector<TColumnDef> Columns;
};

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

// ---- Rows ----

/// A value of the row being built.
struct TCellValue
{
    bool Null = true;
    bool Bool = false;
    char Fixed[8] = {};
    QByteArray Var;
};

/// Encodes a row: column count, fixed area, variable data, then (with variable columns) the
/// end of data, the variable offsets last to first and their count, then the null mask.
void EncodeRow(const TTableLayout &layout, const std::vector<TCellValue> &cells, QByteArray &out)
{
    const int n = int(layout.Columns.size());
    out.resize(0);
    char head[2];
    Put16(head, quint32(n));
    out.append(head, 2);
    const qsizetype fixedStart = out.size();
    out.append(layout.FixedAreaSize, '\0');
    std::vector<quint16> varOffsets(size_t(layout.VarCount), 0);
    for (int i = 0; i < n; ++i) {
        const TColumnLayout &c = layout.Columns[size_t(i)];
        const TCellValue &v = cells[size_t(i)];
        if (c.Fixed) {
            if (!v.Null && c.Size > 0 && c.Def.Type != ctBoolean)
                std::memcpy(out.data() + fixedStart + c.FixedOffset,
                            c.Def.Type == ctText ? v.Var.constData() : v.Fixed, size_t(c.Size));
        }
    }
    for (int i = 0; i < n; ++i) {
        const TColumnLayout &c = layout.Columns[size_t(i)];
        if (c.Fixed)
            continue;
        varOffsets[size_t(c.VarIndex)] = quint16(out.size());
        const TCellValue &v = cells[size_t(i)];
        if (!v.Null)
            out.append(v.Var);
    }
    if (layout.VarCount > 0) {
        char w[2];
        Put16(w, quint32(out.size()));
        out.append(w, 2);
        for (int i = layout.VarCount - 1; i >= 0; --i) {
            Put16(w, varOffsets[size_t(i)]);
            out.append(w, 2);
        }
        Put16(w, quint32(layout.VarCount));
        out.append(w, 2);
    }
    const qsizetype maskStart = out.size();
    out.append(layout.NullMaskSize(), '\0');
    for (int i = 0; i < n; ++i) {
        const TCellValue &v = cells[size_t(i)];
        // A set bit is a value; a boolean's bit is its value (the format has no NULL there).
        const bool bit = layout.Columns[size_t(i)].Def.Type == ctBoolean ? (!v.Null && v.Bool)
                                                                          : !v.Null;
        if (bit)
            out[maskStart + i / 8] = char(quint8(out[maskStart + i / 8]) | (1 << (i % 8)));
    }
}

/// The values of a row of this writer's layout: fixed and variable bytes per column, or a
/// null QByteArray for NULL. False when the row does not fit the layout.
bool DecodeRow(const TTableLayout &layout, const QByteArray &row, std::vector<QByteArray> &out)
{
    const int n = int(layout.Columns.size());
    const char *r = row.constData();
    const int size = int(row.size());
    out.assign(size_t(n), QByteArray());
    const int mask = layout.NullMaskSize();
    if (size < 2 + layout.FixedAreaSize + mask || Get16(r) != n)
        return false;
    std::vector<int> varStart(size_t(layout.VarCount) + 1, 0);
    if (layout.VarCount > 0) {
        const int countAt = size - mask - 2;
        if (countAt < 0 || Get16(r + countAt) != layout.VarCount)
            return false;
        for (int i = 0; i < layout.VarCount; ++i)
            varStart[size_t(i)] = Get16(r + countAt - 2 * (i + 1));
        varStart[size_t(layout.VarCount)] = Get16(r + countAt - 2 * (layout.VarCount + 1));
        for (int i = 0; i < layout.VarCount; ++i)
            if (varStart[size_t(i)] > varStart[size_t(i) + 1] || varStart[size_t(i) + 1] > size)
                return false;
    }
    for (int i = 0; i < n; ++i) {
        const TColumnLayout &c = layout.Columns[size_t(i)];
        const bool present = quint8(r[size - mask + i / 8]) & (1 << (i % 8));
        if (c.Def.Type == ctBoolean) {
            out[size_t(i)] = QByteArray(1, present ? '\1' : '\0');
            continue;
        }
        if (!present)
            continue;
        if (c.Fixed) {
            out[size_t(i)] = QByteArray(r + 2 + c.FixedOffset, c.Size);
        } else {
            const int from = varStart[size_t(c.VarIndex)];
            out[size_t(i)] = QByteArray(r + from, varStart[size_t(c.VarIndex) + 1] - from);
        }
    }
    return true;
}

} // namespace Jet

// ---- The database ----

namespace Jet {

struct TJetDatabase::TCatalogEntry
{
    qint32 Id = 0;
    qint32 ParentId = 0;
    QString Name;
    qint16 Type = 0;
    quint32 Flags = 0;
    quint32 RowPage = 0;
    int RowIndex = 0;
};

struct TJetDatabase::TPrivate
{
    TJetPageFile File;
    std::unique_ptr<TTableLayout> Catalog;
    std::vector<TCatalogEntry> Entries;
    TUsageMap CatalogPages;
    quint32 CatalogMapPage = 0;
    TUsageMap GlobalMap;
    double Now = 0;
};

TJetDatabase::TJetDatabase() : d(std::make_unique<TPrivate>())
{
    d->Catalog = TTableLayout::Make(CatalogColumns(), true);
    d->Now = JetNow();
}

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

void TJetDatabase::InitializeNew()
{
    TJetPageFile &file = d->File;
    // Page 0: the header.
    TPage page{};
    page[1] = 1;
    std::memcpy(page.data() + 4, kSignature, sizeof kSignature);
    page[0x14] = 1;   // format code: Jet 4
    Put16(page.data() + 0x3C, kCodePage);
    Put32(page.data() + 0x3E, 0);   // database key 0: pages are not encrypted
    Put32(page.data() + 0x6E, kGeneralSortOrder);
    const double created = d->Now;
    std::memcpy(page.data() + 0x72, &created, 8);
    Rc4(page.data() + kMaskedStart, kMaskedSize, kHeaderKey, 4);
    file.SetInUse(0, true);
    file.WritePage(0, page.data());
    file.SetInUse(1, true);   // the global usage map, written at Commit
    file.SetInUse(kCatalogPage, true);
    d->CatalogMapPage = file.AllocatePage();
    page.fill(0);
    file.WritePage(1, page.data());
    file.WritePage(kCatalogPage, page.data());

    const auto add = [this](qint32 id, qint32 parent, const char *name, qint16 type,
                            quint32 flags) {
        TCatalogEntry e;
        e.Id = id;
        e.ParentId = parent;
        e.Name = QString::fromLatin1(name);
        e.Type = type;
        e.Flags = flags;
        AddCatalogRow(e);
    };
    add(kTablesId, kRootId, "Tables", otContainer, 0);
    add(kDatabasesId, kRootId, "Databases", otContainer, 0);
    add(kRelationshipsId, kRootId, "Relationships", otContainer, 0);
    add(kDatabaseObjectId, kDatabasesId, "MSysDb", otDatabase, 0);
    add(qint32(kCatalogPage), kTablesId, "MSysObjects", otTable, ofSystemTable);
    for (const TSystemTable &t : EmptySystemTables()) {
        auto layout = TTableLayout::Make(t.Columns, true);
        std::unique_ptr<TJetTableWriter> writer(
            new TJetTableWriter(this, QString::fromLatin1(t.Name), std::move(layout)));
        writer->Finish();
    }
}

void TJetDatabase::LoadExisting()
{
    TJetPageFile &file = d->File;
    const auto notOurs = [this](const QString &why) {
        return EJetError(why);
    };
    TPage page;
    file.ReadPage(0, page.data());
    if (file.PageCount() == 0 || page[0] != 0
        || std::memcmp(page.data() + 4, kSignature, sizeof kSignature - 1) != 0) {
        if (std::memcmp(page.data() + 4, "Standard ACE DB", 15) == 0)
            throw notOurs(QStringLiteral("The file is an ACE (.accdb) database; tables are only "
                                         "added to Jet 4 databases this program made."));
        throw notOurs(QStringLiteral("The file is not a Jet database."));
    }
    const quint8 format = quint8(page[0x14]);
    if (format == 0)
        throw notOurs(QStringLiteral("The file is a Jet 3 database; tables are only added to "
                                     "Jet 4 databases this program made."));
    if (format != 1)
        throw notOurs(QStringLiteral("The file is an ACE database (format %1); tables are only "
                                     "added to Jet 4 databases this program made.")
                          .arg(format));
    Rc4(page.data() + kMaskedStart, kMaskedSize, kHeaderKey, 4);
    if (Get32(page.data() + 0x3E) != 0)
        throw notOurs(QStringLiteral("The database is encrypted."));
    if (file.PageCount() < 4 || QFileInfo(file.Target()).size() % PageSize != 0)
        throw notOurs(QStringLiteral("The database file is damaged (its size is no whole "
                                     "number of pages)."));

    // The catalog must be the one this writer makes: same columns, no indexes.
    const TStoredDefinition catalog = ReadDefinition(file, kCatalogPage);
    if (!catalog.Valid)
        throw notOurs(QStringLiteral("The catalog of the database is damaged."));
    if (catalog.IndexCount != 0 || catalog.RealIndexCount != 0)
        throw notOurs(QStringLiteral("The catalog of the database has indexes; tables are only "
                                     "added to Jet 4 databases this program made."));
    if (!SameColumns(catalog.Columns, CatalogColumns()) || catalog.Pages.size() != 1)
        throw notOurs(QStringLiteral("The catalog of the database has a layout this program "
                                     "does not write."));

    // The global usage map: page 1, row 0.
    file.ReadPage(1, page.data());
    const std::vector<QByteArray> globalRows = ReadPageRows(page.data());
    if (quint8(page[0]) != ptData || globalRows.size() != 1)
        throw notOurs(QStringLiteral("The usage map of the database is damaged."));
    d->GlobalMap.Decode(globalRows[0].constData(), int(globalRows[0].size()), file);
    for (quint32 p : d->GlobalMap.Pages()) {
        if (p >= file.PageCount())
            throw notOurs(QStringLiteral("The usage map of the database is damaged."));
        file.SetInUse(p, true);
    }
    file.SetInUse(0, true);
    file.SetInUse(1, true);

    // The catalog's rows.
    d->CatalogMapPage = PointerPage(catalog.UsedPages);
    if (d->CatalogMapPage >= file.PageCount())
        throw notOurs(QStringLiteral("The catalog of the database is damaged."));
    file.ReadPage(d->CatalogMapPage, page.data());
    const std::vector<QByteArray> mapRows = ReadPageRows(page.data());
    const int usedRow = PointerRow(catalog.UsedPages);
    if (usedRow >= int(mapRows.size()))
        throw notOurs(QStringLiteral("The catalog of the database is damaged."));
    d->CatalogPages.Decode(mapRows[size_t(usedRow)].constData(),
                           int(mapRows[size_t(usedRow)].size()), file);
    std::vector<QByteArray> values;
    for (quint32 p : d->CatalogPages.Pages()) {
        if (p >= file.PageCount())
            throw notOurs(QStringLiteral("The catalog of the database is damaged."));
        file.ReadPage(p, page.data());
        if (quint8(page[0]) != ptData || Get32(page.data() + 4) != kCatalogPage)
            throw notOurs(QStringLiteral("The catalog of the database is damaged."));
        const std::vector<QByteArray> rows = ReadPageRows(page.data());
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].isEmpty())
                continue;
            if (!DecodeRow(*d->Catalog, rows[r], values) || values[ccId].size() != 4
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
            d->Entries.push_back(e);
        }
    }
}

QStringList TJetDatabase::TableNames() const
{
    QStringList names;
    for (const TCatalogEntry &e : d->Entries)
        if (e.Type == otTable && e.ParentId == kTablesId && (e.Flags & ofSystemTable) == 0)
            names << e.Name;
    return names;
}

bool TJetDatabase::HasTable(const QString &name) const
{
    for (const TCatalogEntry &e : d->Entries)
        if (e.Type == otTable && e.ParentId == kTablesId
            && e.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TJetDatabase::AddCatalogRow(const TCatalogEntry &entry)
{
    std::vector<TCellValue> cells(d->Catalog->Columns.size());
    const auto setLong = [&cells](int column, quint32 value) {
        cells[size_t(column)].Null = false;
        Put32(cells[size_t(column)].Fixed, value);
    };
    setLong(ccId, quint32(entry.Id));
    setLong(ccParentId, quint32(entry.ParentId));
    cells[ccName].Null = false;
    AppendUtf16(cells[ccName].Var, entry.Name);
    cells[ccType].Null = false;
    Put16(cells[ccType].Fixed, quint32(quint16(entry.Type)));
    for (int c : {int(ccDateCreate), int(ccDateUpdate)}) {
        cells[size_t(c)].Null = false;
        std::memcpy(cells[size_t(c)].Fixed, &d->Now, 8);
    }
    setLong(ccFlags, entry.Flags);
    QByteArray row;
    EncodeRow(*d->Catalog, cells, row);

    TJetPageFile &file = d->File;
    TDataPageBuilder builder(kCatalogPage);
    quint32 target = 0;
    if (!d->CatalogPages.IsEmpty()) {
        TPage page;
        target = d->CatalogPages.Pages().back();
        file.ReadPage(target, page.data());
        builder.Load(page.data());
        if (!builder.Fits(int(row.size())))
            target = 0;
    }
    if (target == 0) {
        target = file.AllocatePage();
        builder.Reset(kCatalogPage);
        d->CatalogPages.Add(target);
    }
    TCatalogEntry e = entry;
    e.RowPage = target;
    e.RowIndex = builder.AddRow(row.constData(), int(row.size()));
    file.WritePage(target, builder.Data());
    d->Entries.push_back(e);
}

void TJetDatabase::DropTable(const QString &name)
{
    auto it = std::find_if(d->Entries.begin(), d->Entries.end(), [&](const TCatalogEntry &e) {
        return e.Type == otTable && e.ParentId == kTablesId
               && e.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it == d->Entries.end())
        throw EJetError(QStringLiteral("The database has no table '%1'.").arg(name));
    if (it->Flags & ofSystemTable)
        throw EJetError(QStringLiteral("'%1' is a system table.").arg(it->Name));
    TJetPageFile &file = d->File;
    const quint32 first = quint32(it->Id);
    const TStoredDefinition def = ReadDefinition(file, first);
    if (!def.Valid || first <= kCatalogPage)
        throw EJetError(QStringLiteral("The definition of the table '%1' is damaged.")
                            .arg(it->Name));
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
    for (quint32 pointer : maps) {
        const quint32 mapPage = PointerPage(pointer);
        if (mapPage <= kCatalogPage || mapPage >= file.PageCount())
            throw EJetError(QStringLiteral("The definition of the table '%1' is damaged.")
                                .arg(it->Name));
        owned.push_back(mapPage);
        file.ReadPage(mapPage, page.data());
        const std::vector<QByteArray> rows = ReadPageRows(page.data());
        if (PointerRow(pointer) >= int(rows.size()))
            throw EJetError(QStringLiteral("The usage map of the table '%1' is damaged.")
                                .arg(it->Name));
        const QByteArray &row = rows[size_t(PointerRow(pointer))];
        TUsageMap map;
        map.Decode(row.constData(), int(row.size()), file);
        owned.insert(owned.end(), map.Pages().begin(), map.Pages().end());
        for (quint32 b : map.BitmapPages())
            if (b != 0)
                owned.push_back(b);
    }
    for (quint32 p : owned) {
        if (p <= kCatalogPage || p >= file.PageCount())
            throw EJetError(QStringLiteral("The usage map of the table '%1' is damaged.")
                                .arg(it->Name));
    }
    for (quint32 p : owned)
        file.SetInUse(p, false);

    // Its catalog row goes; later rows of that page move down one number.
    const quint32 rowPage = it->RowPage;
    const int rowIndex = it->RowIndex;
    file.ReadPage(rowPage, page.data());
    TDataPageBuilder builder;
    builder.Load(page.data());
    builder.RemoveRow(rowIndex);
    file.WritePage(rowPage, builder.Data());
    d->Entries.erase(it);
    for (TCatalogEntry &e : d->Entries)
        if (e.RowPage == rowPage && e.RowIndex > rowIndex)
            --e.RowIndex;
}

std::unique_ptr<TJetTableWriter> TJetDatabase::CreateTable(const QString &name,
                                                           const std::vector<TColumnDef> &columns)
{
    if (name.trimmed().isEmpty() || name.size() > MaxNameLength)
        throw EJetError(QStringLiteral("'%1' is no valid table name (1 to %2 characters).")
                            .arg(name)
                            .arg(MaxNameLength));
    if (HasTable(name))
        throw EJetError(QStringLiteral("The database already has a table '%1'.").arg(name));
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
        if (used.contains(c.Name, Qt::CaseInsensitive))
            throw EJetError(QStringLiteral("The table '%1' would have two columns '%2'.")
                                .arg(name, c.Name));
        used << c.Name;
        if ((c.Type == ctText || c.Type == ctBinary) && (c.Size < 1 || c.Size > 255))
            throw EJetError(QStringLiteral("The column '%1' would hold %2 characters or bytes; "
                                           "text and binary columns hold 1 to 255.")
                                .arg(c.Name)
                                .arg(c.Size));
    }
    auto layout = TTableLayout::Make(columns, false);
    if (layout->RowOverhead() > TDataPageBuilder::MaxRowSize)
        throw EJetError(QStringLiteral("The columns of the table '%1' need %2 bytes per row; a "
                                       "row holds at most %3 bytes.")
                            .arg(name)
                            .arg(layout->RowOverhead())
                            .arg(TDataPageBuilder::MaxRowSize));
    return std::unique_ptr<TJetTableWriter>(new TJetTableWriter(this, name, std::move(layout)));
}

void TJetDatabase::WriteCatalogDefinition()
{
    TJetPageFile &file = d->File;
    d->CatalogPages.AllocateBitmapPages(file);
    TDataPageBuilder maps(0);
    const TUsageMap none;
    const QByteArray used = d->CatalogPages.Encode(file);
    const QByteArray empty = none.Encode(file);
    maps.AddRow(used.constData(), int(used.size()));
    for (int i = 0; i < 3; ++i)
        maps.AddRow(empty.constData(), int(empty.size()));
    file.WritePage(d->CatalogMapPage, maps.Data());

    QByteArray def = d->Catalog->EncodeDefinition(qint32(d->Entries.size()), 0,
                                                  d->CatalogMapPage);
    TPage page{};
    std::memcpy(page.data(), def.constData(), size_t(def.size()));
    Put16(page.data() + 2, quint32(PageSize - def.size()));
    file.WritePage(kCatalogPage, page.data());
}

void TJetDatabase::WriteGlobalMap()
{
    TJetPageFile &file = d->File;
    // The map's own bitmap pages are in use too: settle them before the map is written.
    for (int round = 0; round < 4; ++round) {
        d->GlobalMap.SetPages(file.PagesInUse());
        const std::array<quint32, TUsageMap::Type1Slots> before = d->GlobalMap.BitmapPages();
        d->GlobalMap.AllocateBitmapPages(file);
        if (d->GlobalMap.BitmapPages() == before)
            break;
    }
    d->GlobalMap.SetPages(file.PagesInUse());
    const QByteArray row = d->GlobalMap.Encode(file);
    TDataPageBuilder builder(0);
    builder.AddRow(row.constData(), int(row.size()));
    file.WritePage(1, builder.Data());
}

void TJetDatabase::Commit()
{
    WriteCatalogDefinition();
    WriteGlobalMap();
    d->File.Commit();
}

void TJetDatabase::Discard()
{
    d->File.Discard();
}

// ---- Table writer ----

TJetTableWriter::TJetTableWriter(TJetDatabase *database, const QString &name,
                                 std::unique_ptr<TTableLayout> layout)
    : m_database(database), m_name(name), m_layout(std::move(layout))
{
    m_cells.resize(m_layout->Columns.size());
    TJetPageFile &file = m_database->d->File;
    m_definitionPage = file.AllocatePage();
    m_mapPage = file.AllocatePage();
    TPage blank{};
    file.WritePage(m_definitionPage, blank.data());
    file.WritePage(m_mapPage, blank.data());
}

TJetTableWriter::~TJetTableWriter() = default;

const QString &TJetTableWriter::TableName() const
{
    return m_name;
}

int TJetTableWriter::ColumnCount() const
{
    return int(m_layout->Columns.size());
}

const TColumnDef &TJetTableWriter::Column(int index) const
{
    return m_layout->Columns[size_t(index)].Def;
}

void TJetTableWriter::ValueError(int column, const QString &text) const
{
    throw EJetError(QStringLiteral("Row %1 of the table '%2', column '%3': %4")
                        .arg(m_rowCount + 1)
                        .arg(m_name, Column(column).Name, text));
}

void TJetTableWriter::CheckIndex(int column) const
{
    if (column < 0 || column >= ColumnCount())
        throw EJetError(
            QStringLiteral("The table '%1' has no column %2.").arg(m_name).arg(column));
}

void TJetTableWriter::CheckColumn(int column, std::initializer_list<TColumnType> types) const
{
    CheckIndex(column);
    const TColumnType type = Column(column).Type;
    if (std::find(types.begin(), types.end(), type) == types.end())
        ValueError(column, QStringLiteral("a value of the wrong kind for a %1 column")
                               .arg(ColumnTypeName(type)));
}

void TJetTableWriter::SetNull(int column)
{
    CheckIndex(column);
    m_cells[size_t(column)].Null = true;
}

void TJetTableWriter::SetInteger(int column, qint64 value)
{
    CheckColumn(column, {ctByte, ctInteger, ctLong});
    TCellValue &cell = m_cells[size_t(column)];
    const TColumnType type = Column(column).Type;
    qint64 low = INT32_MIN, high = INT32_MAX;
    if (type == ctByte) {
        low = 0;
        high = 255;
    } else if (type == ctInteger) {
        low = INT16_MIN;
        high = INT16_MAX;
    }
    if (value < low || value > high)
        ValueError(column, QStringLiteral("the value %1 is outside the range of a %2 column "
                                          "(%3 to %4)")
                               .arg(value)
                               .arg(ColumnTypeName(type))
                               .arg(low)
                               .arg(high));
    cell.Null = false;
    if (type == ctByte)
        cell.Fixed[0] = char(value);
    else if (type == ctInteger)
        Put16(cell.Fixed, quint32(value));
    else
        Put32(cell.Fixed, quint32(value));
    if (column == m_layout->AutoNumberColumn && value >= m_nextAutoNumber)
        m_nextAutoNumber = value + 1;
}

void TJetTableWriter::SetBoolean(int column, bool value)
{
    CheckColumn(column, {ctBoolean});
    m_cells[size_t(column)].Null = false;
    m_cells[size_t(column)].Bool = value;
}

void TJetTableWriter::Set64(int column, quint64 bits)
{
    TCellValue &cell = m_cells[size_t(column)];
    cell.Null = false;
    Put32(cell.Fixed, quint32(bits));
    Put32(cell.Fixed + 4, quint32(bits >> 32));
}

void TJetTableWriter::SetDouble(int column, double value)
{
    CheckColumn(column, {ctDouble});
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    Set64(column, bits);
}

void TJetTableWriter::SetMoney(int column, qint64 tenThousandths)
{
    CheckColumn(column, {ctMoney});
    Set64(column, quint64(tenThousandths));
}

void TJetTableWriter::SetDateTime(int column, double days)
{
    CheckColumn(column, {ctDateTime});
    quint64 bits;
    std::memcpy(&bits, &days, 8);
    Set64(column, bits);
}

void TJetTableWriter::SetText(int column, const QString &text)
{
    CheckColumn(column, {ctText, ctMemo});
    const TColumnDef &def = Column(column);
    if (def.Type == ctText && text.size() > def.Size)
        ValueError(column, QStringLiteral("the text is %1 characters long; the column holds at "
                                          "most %2")
                               .arg(text.size())
                               .arg(def.Size));
    if (def.Type == ctMemo && qint64(text.size()) * 2 > qint64(kMaxLongValue))
        ValueError(column, QStringLiteral("the text is %1 characters long; a memo holds at most "
                                          "%2")
                               .arg(text.size())
                               .arg(kMaxLongValue / 2));
    TCellValue &cell = m_cells[size_t(column)];
    cell.Null = false;
    cell.Var.resize(0);
    // Text that starts with the bytes FF FE reads as compressed text; such a value is
    // written as compressed text that switches to two-byte characters at once.
    if (!text.isEmpty() && text.at(0) == QChar(0xFEFF) && !def.FixedLength)
        cell.Var.append("\xFF\xFE\x00", 3);
    AppendUtf16(cell.Var, text);
    if (def.Type == ctText && def.FixedLength)
        for (qsizetype i = text.size(); i < def.Size; ++i)
            cell.Var.append(" \0", 2);
}

void TJetTableWriter::SetBytes(int column, const QByteArray &bytes)
{
    CheckColumn(column, {ctBinary, ctOle});
    const TColumnDef &def = Column(column);
    if (def.Type == ctBinary && bytes.size() > def.Size)
        ValueError(column, QStringLiteral("the value is %1 bytes long; the column holds at most "
                                          "%2")
                               .arg(bytes.size())
                               .arg(def.Size));
    if (def.Type == ctOle && qint64(bytes.size()) > qint64(kMaxLongValue))
        ValueError(column, QStringLiteral("the value is %1 bytes long; an OLE value holds at "
                                          "most %2")
                               .arg(bytes.size())
                               .arg(kMaxLongValue));
    TCellValue &cell = m_cells[size_t(column)];
    cell.Null = false;
    cell.Var = bytes;
}

void TJetTableWriter::FlushDataPage()
{
    if (!m_data)
        return;
    m_database->d->File.WritePage(m_dataPage, m_data->Data());
    m_data.reset();
    m_dataPage = 0;
}

void TJetTableWriter::FlushLongValuePage()
{
    if (!m_longValues)
        return;
    m_database->d->File.WritePage(m_longValuePage, m_longValues->Data());
    m_longValues.reset();
    m_longValuePage = 0;
}

quint32 TJetTableWriter::StoreLongValue(const QByteArray &bytes, quint32 &typeBits)
{
    TJetPageFile &file = m_database->d->File;
    const auto rowOnPage = [&](const char *data, int size) {
        if (!m_longValues || !m_longValues->Fits(size)) {
            FlushLongValuePage();
            m_longValuePage = file.AllocatePage();
            m_longValuePages.Add(m_longValuePage);
            m_longValues = std::make_unique<TDataPageBuilder>(TDataPageBuilder::LongValueOwner());
        }
        const int row = m_longValues->AddRow(data, size);
        return MakeRowPointer(m_longValuePage, row);
    };
    const int size = int(bytes.size());
    if (size <= TDataPageBuilder::MaxRowSize) {
        typeBits = lvSingleRow;
        return rowOnPage(bytes.constData(), size);
    }
    // A chain: each row holds the pointer to the next and a part of the value. Written from
    // the last part to the first, so every pointer is known when its row is written; every
    // part but the last fills a page of its own.
    typeBits = 0;
    const int chunks = (size + kChainChunk - 1) / kChainChunk;
    quint32 next = 0;
    QByteArray row;
    for (int i = chunks - 1; i >= 0; --i) {
        const int from = i * kChainChunk;
        const int length = std::min(kChainChunk, size - from);
        row.resize(4 + length);
        Put32(row.data(), next);
        std::memcpy(row.data() + 4, bytes.constData() + from, size_t(length));
        if (i == chunks - 1 && length < kChainChunk) {
            next = rowOnPage(row.constData(), int(row.size()));
        } else {
            const quint32 page = file.AllocatePage();
            m_longValuePages.Add(page);
            TDataPageBuilder full(TDataPageBuilder::LongValueOwner());
            full.AddRow(row.constData(), int(row.size()));
            file.WritePage(page, full.Data());
            next = MakeRowPointer(page, 0);
        }
    }
    return next;
}

void TJetTableWriter::PostRow()
{
    if (m_finished)
        throw EJetError(QStringLiteral("The table '%1' is already finished.").arg(m_name));
    const TTableLayout &layout = *m_layout;
    const int autoColumn = layout.AutoNumberColumn;
    if (autoColumn >= 0 && m_cells[size_t(autoColumn)].Null)
        SetInteger(autoColumn, m_nextAutoNumber);

    // Long values stay in the row while it fits a page; else the largest move out first.
    int size = layout.RowOverhead();
    std::vector<int> longColumns;
    for (size_t i = 0; i < layout.Columns.size(); ++i) {
        const TColumnLayout &c = layout.Columns[i];
        const TCellValue &cell = m_cells[i];
        if (c.Fixed || cell.Null)
            continue;
        size += int(cell.Var.size());
        if (IsLongType(c.Def.Type)) {
            size += kLongValueHeader;
            longColumns.push_back(int(i));
        }
    }
    std::sort(longColumns.begin(), longColumns.end(), [this](int a, int b) {
        return m_cells[size_t(a)].Var.size() > m_cells[size_t(b)].Var.size();
    });
    std::vector<bool> outside(layout.Columns.size(), false);
    for (int column : longColumns) {
        if (size <= TDataPageBuilder::MaxRowSize)
            break;
        size -= int(m_cells[size_t(column)].Var.size());
        outside[size_t(column)] = true;
    }
    if (size > TDataPageBuilder::MaxRowSize) {
        int largest = -1;
        for (size_t i = 0; i < layout.Columns.size(); ++i)
            if (!layout.Columns[i].Fixed && !outside[i] && !m_cells[i].Null
                && (largest < 0 || m_cells[i].Var.size() > m_cells[size_t(largest)].Var.size()))
                largest = int(i);
        throw EJetError(QStringLiteral("Row %1 of the table '%2' needs %3 bytes; a row holds at "
                                       "most %4 bytes (the largest value is in the column '%5').")
                            .arg(m_rowCount + 1)
                            .arg(m_name)
                            .arg(size)
                            .arg(TDataPageBuilder::MaxRowSize)
                            .arg(largest >= 0 ? Column(largest).Name : QString()));
    }
    for (int column : longColumns) {
        TCellValue &cell = m_cells[size_t(column)];
        const QByteArray value = cell.Var;
        QByteArray field(kLongValueHeader, '\0');
        if (outside[size_t(column)]) {
            quint32 type = 0;
            const quint32 pointer = StoreLongValue(value, type);
            Put32(field.data(), type | quint32(value.size()));
            Put32(field.data() + 4, pointer);
        } else {
            Put32(field.data(), lvInline | quint32(value.size()));
            field.append(value);
        }
        cell.Var = field;
    }
    EncodeRow(layout, m_cells, m_row);

    if (m_data && !m_data->Fits(int(m_row.size())))
        FlushDataPage();
    if (!m_data) {
        TJetPageFile &file = m_database->d->File;
        m_dataPage = file.AllocatePage();
        m_dataPages.Add(m_dataPage);
        m_data = std::make_unique<TDataPageBuilder>(m_definitionPage);
    }
    m_data->AddRow(m_row.constData(), int(m_row.size()));
    ++m_rowCount;
    if (m_rowCount > INT32_MAX)
        throw EJetError(QStringLiteral("The table '%1' would pass %2 rows.")
                            .arg(m_name)
                            .arg(INT32_MAX));
    for (TCellValue &cell : m_cells)
        cell.Null = true;
}

void TJetTableWriter::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    TJetPageFile &file = m_database->d->File;
    FlushDataPage();
    FlushLongValuePage();

    // The map page: data pages, their free space (none kept), long value pages, the same.
    m_dataPages.AllocateBitmapPages(file);
    m_longValuePages.AllocateBitmapPages(file);
    const TUsageMap none;
    const QByteArray rows[4] = {m_dataPages.Encode(file), none.Encode(file),
                                m_longValuePages.Encode(file), none.Encode(file)};
    TDataPageBuilder maps(0);
    for (const QByteArray &row : rows)
        maps.AddRow(row.constData(), int(row.size()));
    file.WritePage(m_mapPage, maps.Data());

    // The definition, over as many pages as it needs.
    const qint32 autoNumber = m_layout->AutoNumberColumn >= 0
                                  ? qint32(std::min<qint64>(m_nextAutoNumber, INT32_MAX)) : 0;
    const QByteArray def =
        m_layout->EncodeDefinition(qint32(m_rowCount), autoNumber, m_mapPage);
    std::vector<quint32> pages = {m_definitionPage};
    for (qsizetype rest = def.size() - PageSize; rest > 0; rest -= PageSize - 8)
        pages.push_back(file.AllocatePage());
    qsizetype at = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        TPage page{};
        qsizetype length;
        if (i == 0) {
            length = std::min<qsizetype>(PageSize, def.size());
            std::memcpy(page.data(), def.constData(), size_t(length));
        } else {
            length = std::min<qsizetype>(PageSize - 8, def.size() - at);
            page[0] = char(ptTableDef);
            page[1] = 1;
            std::memcpy(page.data() + 8, def.constData() + at, size_t(length));
        }
        at += length;
        const int used = int(i == 0 ? length : length + 8);
        Put16(page.data() + 2, quint32(PageSize - used));
        Put32(page.data() + 4, i + 1 < pages.size() ? pages[i + 1] : 0);
        file.WritePage(pages[i], page.data());
    }

    TJetDatabase::TCatalogEntry entry;
    entry.Id = qint32(m_definitionPage);
    entry.ParentId = kTablesId;
    entry.Name = m_name;
    entry.Type = otTable;
    entry.Flags = m_layout->System ? ofSystemTable : 0;
    m_database->AddCatalogRow(entry);
}

} // namespace Jet
