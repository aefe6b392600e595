#include "core/writers/jet/JetDatabase.h"

#include "core/writers/jet/JetIndex.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <map>
#include <set>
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
    int Number = 0;        ///< the column's number: its bit in a row's null mask
    quint32 SortOrder = 0;   ///< with its version in the upper half
    quint8 Flags = 0;
};

struct TTableLayout
{
    std::vector<TColumnLayout> Columns;
    int FixedAreaSize = 0;
    int VarCount = 0;
    int ColumnSlots = 0;   ///< column numbers in use: a row's column count
    bool System = false;
    int AutoNumberColumn = -1;

    static std::unique_ptr<TTableLayout> Make(const std::vector<TColumnDef> &defs, bool system);
    int NullMaskSize() const { return (ColumnSlots + 7) / 8; }
    /// The column of this name, -1 when there is none.
    int Find(const QString &name) const
    {
        for (size_t i = 0; i < Columns.size(); ++i)
            if (Columns[i].Def.Name == name)
                return int(i);
        return -1;
    }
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
        c.Number = int(layout->Columns.size());
        if (def.Type == ctText || def.Type == ctMemo)
            c.SortOrder = kGeneralSortOrder;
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
    layout->ColumnSlots = int(layout->Columns.size());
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

/// A real index of a stored table definition.
struct TStoredIndex
{
    std::vector<int> ColumnNumbers;
    bool Ascending = true;
    quint32 UsedPages = 0;   ///< row pointer of the usage map of its pages
    quint32 FirstPage = 0;   ///< its root page
    int RowCountAt = 0;      ///< offset of its row count in the definition
    QString Name;            ///< the first logical index over it, for messages
};

/// What a stored table definition says, as far as this writer reads it back.
struct TStoredDefinition
{
    std::vector<quint32> Pages;       ///< the definition's pages, first one first
    std::vector<TColumnDef> Columns;
    std::unique_ptr<TTableLayout> Layout;   ///< where the columns are in a row
    int IndexCount = 0;
    int RealIndexCount = 0;
    qint32 RowCount = 0;
    quint32 UsedPages = 0;
    quint32 FreePages = 0;
    std::vector<TStoredIndex> Indexes;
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
    def.RowCount = qint32(Get32(b + 16));
    const int varCount = Get16(b + 43);
    const int columnCount = Get16(b + 45);
    def.IndexCount = int(Get32(b + 47));
    def.RealIndexCount = int(Get32(b + 51));
    def.UsedPages = Get32(b + 55);
    def.FreePages = Get32(b + 59);
    if (def.IndexCount < 0 || def.IndexCount > 1000 || def.RealIndexCount < 0
        || def.RealIndexCount > def.IndexCount)
        return def;
    // Per real index: 4 bytes, its row count, 4 bytes.
    int at = kDefinitionHeader + 12 * def.RealIndexCount;
    if (at + columnCount * kColumnBlock > size)
        return def;
    auto layout = std::make_unique<TTableLayout>();
    layout->System = quint8(b[40]) == kSystemTable;
    for (int i = 0; i < columnCount; ++i, at += kColumnBlock) {
        TColumnDef c;
        TColumnLayout l;
        c.Type = TColumnType(quint8(b[at]));
        const int length = Get16(b + at + 23);
        const quint8 flags = quint8(b[at + 15]);
        c.Size = c.Type == ctText ? length / 2 : length;
        c.FixedLength = c.Type == ctText && (flags & cfFixed);
        c.AutoIncrement = flags & cfAutoLong;
        def.Columns.push_back(c);
        l.Number = Get16(b + at + 5);
        l.VarIndex = Get16(b + at + 7);
        l.SortOrder = Get32(b + at + 11);
        l.Flags = flags;
        l.Fixed = flags & cfFixed;
        l.FixedOffset = Get16(b + at + 21);
        l.Size = c.Type == ctBoolean ? 0 : length;
        if (l.Number >= 4096 || (!l.Fixed && l.VarIndex >= varCount))
            return def;
        if (l.Fixed)
            layout->FixedAreaSize = std::max(layout->FixedAreaSize, l.FixedOffset + l.Size);
        layout->ColumnSlots = std::max(layout->ColumnSlots, l.Number + 1);
        layout->Columns.push_back(l);
    }
    layout->VarCount = varCount;
    for (size_t i = 0; i < def.Columns.size(); ++i) {
        TColumnDef &c = def.Columns[i];
        if (at + 2 > size)
            return def;
        const int length = Get16(b + at);
        if (at + 2 + length > size)
            return def;
        c.Name = FromUtf16(b + at + 2, length);
        layout->Columns[i].Def = c;
        at += 2 + length;
    }
    // Real indexes: 4 bytes, ten (column number, order) pairs, the usage map of its pages,
    // its first page, 4 bytes, flags and 5 bytes.
    for (int i = 0; i < def.RealIndexCount; ++i, at += 52) {
        if (at + 52 > size)
            return def;
        TStoredIndex index;
        for (int k = 0; k < 10; ++k) {
            const int number = Get16(b + at + 4 + 3 * k);
            if (number == 0xFFFF)
                continue;
            index.ColumnNumbers.push_back(number);
            if (quint8(b[at + 6 + 3 * k]) != 1)
                index.Ascending = false;
        }
        index.UsedPages = Get32(b + at + 34);
        index.FirstPage = Get32(b + at + 38);
        index.RowCountAt = kDefinitionHeader + 12 * i + 4;
        def.Indexes.push_back(index);
    }
    // Logical indexes: 4 bytes, its number, its real index, then relation details; names.
    std::vector<int> realOfLogical;
    for (int i = 0; i < def.IndexCount; ++i, at += 28) {
        if (at + 28 > size)
            return def;
        const int real = int(Get32(b + at + 8));
        if (real < 0 || real >= def.RealIndexCount)
            return def;
        realOfLogical.push_back(real);
    }
    for (int i = 0; i < def.IndexCount; ++i) {
        if (at + 2 > size)
            return def;
        const int length = Get16(b + at);
        if (at + 2 + length > size)
            return def;
        const int real = realOfLogical[size_t(i)];
        if (def.Indexes[size_t(real)].Name.isEmpty())
            def.Indexes[size_t(real)].Name = FromUtf16(b + at + 2, length);
        at += 2 + length;
    }
    while (at + 2 <= size && Get16(b + at) != 0xFFFF) {
        if (at + 10 > size)
            return def;
        def.LongValueMaps.push_back(Get32(b + at + 2));
        def.LongValueMaps.push_back(Get32(b + at + 6));
        at += 10;
    }
    def.Layout = std::move(layout);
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
enum TCatalogColumn {
    ccId, ccParentId, ccName, ccType, ccDateCreate, ccDateUpdate, ccOwner, ccFlags,
    ccCount = 17
};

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
    Put16(head, quint32(layout.ColumnSlots));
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
    // Variable values follow in the order of their numbers, which need not be the columns'.
    std::vector<int> byVarIndex(size_t(layout.VarCount), -1);
    for (int i = 0; i < n; ++i)
        if (!layout.Columns[size_t(i)].Fixed)
            byVarIndex[size_t(layout.Columns[size_t(i)].VarIndex)] = i;
    for (int v = 0; v < layout.VarCount; ++v) {
        varOffsets[size_t(v)] = quint16(out.size());
        const int i = byVarIndex[size_t(v)];
        if (i >= 0 && !cells[size_t(i)].Null)
            out.append(cells[size_t(i)].Var);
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
        const int b = layout.Columns[size_t(i)].Number;
        if (bit)
            out[maskStart + b / 8] = char(quint8(out[maskStart + b / 8]) | (1 << (b % 8)));
    }
}

/// The values of a row: fixed and variable bytes per column, or a null QByteArray for NULL.
/// A row written before columns were added holds fewer of them (the rest read as NULL).
/// False when the row does not fit the layout.
bool DecodeRow(const TTableLayout &layout, const QByteArray &row, std::vector<QByteArray> &out)
{
    const int n = int(layout.Columns.size());
    const char *r = row.constData();
    const int size = int(row.size());
    out.assign(size_t(n), QByteArray());
    if (size < 2)
        return false;
    const int rowColumns = Get16(r);
    const int mask = (rowColumns + 7) / 8;
    if (rowColumns > layout.ColumnSlots || size < 2 + mask)
        return false;
    int varCount = 0;
    std::vector<int> varStart(1, 0);
    if (layout.VarCount > 0) {
        const int countAt = size - mask - 2;
        if (countAt < 2)
            return false;
        varCount = Get16(r + countAt);
        if (varCount > layout.VarCount || countAt - 2 * (varCount + 1) < 2)
            return false;
        varStart.assign(size_t(varCount) + 1, 0);
        for (int i = 0; i <= varCount; ++i)
            varStart[size_t(i)] = Get16(r + countAt - 2 * (i + 1));
        for (int i = 0; i < varCount; ++i)
            if (varStart[size_t(i)] > varStart[size_t(i) + 1] || varStart[size_t(i) + 1] > size)
                return false;
    }
    for (int i = 0; i < n; ++i) {
        const TColumnLayout &c = layout.Columns[size_t(i)];
        const int b = c.Number;
        const bool present = b < rowColumns && (quint8(r[size - mask + b / 8]) & (1 << (b % 8)));
        if (c.Def.Type == ctBoolean) {
            out[size_t(i)] = QByteArray(1, present ? '\1' : '\0');
            continue;
        }
        if (!present)
            continue;
        if (c.Fixed) {
            if (2 + c.FixedOffset + c.Size > size - mask)
                return false;
            out[size_t(i)] = QByteArray(r + 2 + c.FixedOffset, c.Size);
        } else if (c.VarIndex < varCount) {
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

struct TJetDatabase::TPrivate
{
    TJetPageFile File;
    std::unique_ptr<TTableLayout> Catalog;
    std::vector<TCatalogEntry> Entries;
    TUsageMap CatalogPages;
    quint32 CatalogMapPage = 0;
    TUsageMap GlobalMap;
    double Now = 0;

    // A catalog of another program's layout (an Access-made file): its columns where that
    // layout has them, its indexes, the rows and pages of its usage maps, and the meaning of
    // the database's usage map (Access marks the free pages, this writer the pages in use).
    bool Foreign = false;
    std::array<int, ccCount> CatalogColumn{};   ///< layout column of each TCatalogColumn
    std::vector<TCatalogIndex> CatalogIndexes;
    quint32 CatalogUsedMap = 0;                 ///< row pointer of the catalog's usage map
    bool GlobalMapMarksFree = false;
    QByteArray GlobalMapRow;                    ///< row 0 of page 1 as found
    TGeneralSortKeys SortKeys;
    QByteArray Owner;                           ///< owner of new catalog rows
    std::map<quint32, std::set<qint32>> MapPageUsers;   ///< tables with maps on a map page
    std::set<qint32> ObjectsWithRights;                 ///< objects with rows in MSysACEs
    std::vector<TCatalogEntry>::iterator FindObject(qint32 parent, const QString &name);
    /// The index key of a catalog row: \a stored for a row the file holds (checked with what
    /// the file teaches), else for a new row (certain keys only).
    bool KeyOf(const TCatalogIndex &index, const TCatalogEntry &e, bool stored, QByteArray &key,
               QChar *unknown = nullptr) const;
};

TJetDatabase::TJetDatabase() : d(std::make_unique<TPrivate>())
{
    d->Catalog = TTableLayout::Make(CatalogColumns(), true);
    for (int c = 0; c < ccCount; ++c)
        d->CatalogColumn[size_t(c)] = c;
    d->Now = JetNow();
}

std::vector<TJetDatabase::TCatalogEntry>::iterator
TJetDatabase::TPrivate::FindObject(qint32 parent, const QString &name)
{
    return std::find_if(Entries.begin(), Entries.end(), [&](const TCatalogEntry &e) {
        return e.ParentId == parent && e.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

bool TJetDatabase::TPrivate::KeyOf(const TCatalogIndex &index, const TCatalogEntry &e,
                                   bool stored, QByteArray &key, QChar *unknown) const
{
    key.clear();
    for (int column : index.Columns) {
        if (column == ccId) {
            key.append(LongKey(e.Id));
        } else if (column == ccParentId) {
            key.append(LongKey(e.ParentId));
        } else {
            QByteArray text;
            if (!(stored ? SortKeys.EncodeStored(e.Name, text, unknown)
                         : SortKeys.Encode(e.Name, text, unknown)))
                return false;
            key.append(text);
        }
    }
    return true;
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
                && SameColumns(catalog.Columns, CatalogColumns()) && catalog.Pages.size() == 1;
    for (size_t i = 0; ours && i < catalog.Layout->Columns.size(); ++i)
        ours = catalog.Layout->Columns[i].Number == int(i);
    file.ReadPage(1, page.data());
    if (ours && quint8(page[0]) == ptData) {
        const std::vector<QByteArray> rows = ReadPageRows(page.data());
        TUsageMap map;
        ours = rows.size() == 1 && rows[0].size() == TUsageMap::RowSize
               && (map.Decode(rows[0].constData(), int(rows[0].size()), file), map.Contains(0));
    }
    if (!ours) {
        LoadForeign();
        return;
    }

    // The global usage map: page 1, row 0.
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

namespace {

/// A live row at a row pointer; false when the page has no such row or it is deleted.
bool RowAt(const TJetPageFile &file, quint32 pointer, QByteArray &row)
{
    const quint32 p = PointerPage(pointer);
    if (p == 0 || p >= file.PageCount())
        return false;
    TPage page;
    file.ReadPage(p, page.data());
    if (quint8(page[0]) != ptData)
        return false;
    TDataPageBuilder builder;
    builder.Load(page.data());
    if (PointerRow(pointer) >= builder.RowCount())
        return false;
    row = builder.Row(PointerRow(pointer));
    return !row.isEmpty();
}

/// Overwrites a row in place with bytes of its own size.
void ReplaceRowAt(TJetPageFile &file, quint32 pointer, const QByteArray &bytes)
{
    TPage page;
    const quint32 p = PointerPage(pointer);
    file.ReadPage(p, page.data());
    const int row = PointerRow(pointer);
    const int start = Get16(page.data() + TDataPageBuilder::HeaderSize + 2 * row) & 0x1FFF;
    const int end = row == 0 ? PageSize
                             : Get16(page.data() + TDataPageBuilder::HeaderSize + 2 * (row - 1))
                                   & 0x1FFF;
    if (end - start != bytes.size())
        throw EJetError(QStringLiteral("A usage map of '%1' changed its size.").arg(file.Target()));
    std::memcpy(page.data() + start, bytes.constData(), size_t(bytes.size()));
    file.WritePage(p, page.data());
}

/// Text as rows store it: UTF-16, or compressed (FF FE, then one byte per character, a zero
/// byte switching between one and two bytes per character).
QString DecodeText(const QByteArray &bytes)
{
    if (bytes.size() < 2 || quint8(bytes[0]) != 0xFF || quint8(bytes[1]) != 0xFE)
        return FromUtf16(bytes.constData(), int(bytes.size()));
    QString text;
    bool compressed = true;
    for (qsizetype i = 2; i < bytes.size();) {
        if (compressed) {
            if (bytes[i] == 0) {
                compressed = false;
                ++i;
                continue;
            }
            text.append(QChar(quint8(bytes[i])));
            ++i;
        } else {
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

constexpr quint16 rfDeleted = 0x4000;
constexpr quint16 rfElsewhere = 0x8000;

} // namespace

void TJetDatabase::LoadForeign()
{
    TJetPageFile &file = d->File;
    d->Foreign = true;
    const TStoredDefinition catalog = ReadDefinition(file, kCatalogPage);
    const quint32 pageCount = file.PageCount();
    const auto damaged = [](const QString &what) {
        return EJetError(QStringLiteral("%1 is damaged; tables are only added to a database whose "
                                        "every page this program can account for.")
                             .arg(what));
    };

    // The catalog's columns, found by name.
    const TTableLayout &layout = *catalog.Layout;
    const std::vector<TColumnDef> wanted = CatalogColumns();
    for (int c = 0; c < ccCount; ++c) {
        const int at = layout.Find(wanted[size_t(c)].Name);
        d->CatalogColumn[size_t(c)] = at;
        if (at >= 0 && layout.Columns[size_t(at)].Def.Type != wanted[size_t(c)].Type)
            throw EJetError(QStringLiteral("The catalog column '%1' is of a type this program does "
                                           "not write.")
                                .arg(wanted[size_t(c)].Name));
        if (at < 0 && c <= ccFlags)
            throw EJetError(QStringLiteral("The catalog of the database has no column '%1'.")
                                .arg(wanted[size_t(c)].Name));
    }
    d->Catalog = std::make_unique<TTableLayout>(layout);

    // The database's usage map: Access marks the free pages (so never page 0); a map that
    // holds page 0 marks the pages in use.
    TPage page;
    file.ReadPage(1, page.data());
    const std::vector<QByteArray> globalRows = ReadPageRows(page.data());
    if (quint8(page[0]) != ptData || globalRows.empty()
        || globalRows[0].size() != TUsageMap::RowSize)
        throw damaged(QStringLiteral("The usage map of the database"));
    d->GlobalMapRow = globalRows[0];
    d->GlobalMap.Decode(globalRows[0].constData(), int(globalRows[0].size()), file);
    d->GlobalMapMarksFree = !d->GlobalMap.Contains(0);
    std::vector<bool> free(pageCount, false);
    for (quint32 p = 0; p < pageCount; ++p)
        free[p] = d->GlobalMap.Contains(p) == d->GlobalMapMarksFree;

    // Every page belongs to one owner: the header, the maps, a table's definition, data,
    // long values or indexes; or it is free.
    std::vector<QString> owner(pageCount);
    const auto claim = [&](quint32 p, const QString &who) {
        if (p >= pageCount)
            throw damaged(QStringLiteral("The usage map of %1 (it names page %2, past the end of "
                                         "the file)")
                              .arg(who)
                              .arg(p));
        if (!owner[p].isEmpty() && owner[p] != who)
            throw EJetError(QStringLiteral("Page %1 of the database belongs both to %2 and to %3; "
                                           "the file is damaged.")
                                .arg(p)
                                .arg(owner[p], who));
        owner[p] = who;
    };
    const QString maps = QStringLiteral("the usage maps");
    claim(0, QStringLiteral("the header"));
    claim(1, maps);
    for (quint32 b : d->GlobalMap.BitmapPages())
        if (b != 0)
            claim(b, maps);
    const auto readMap = [&](quint32 pointer, const QString &who, qint32 user, TUsageMap &map) {
        QByteArray row;
        if (!RowAt(file, pointer, row) || row.size() < 5)
            throw damaged(QStringLiteral("The usage map of %1").arg(who));
        claim(PointerPage(pointer), maps);
        d->MapPageUsers[PointerPage(pointer)].insert(user);
        map.Decode(row.constData(), int(row.size()), file);
        for (quint32 b : map.BitmapPages())
            if (b != 0)
                claim(b, maps);
    };
    const auto claimPages = [&](const TUsageMap &map, const QString &who, quint8 type1,
                                quint8 type2, quint32 pageOwner) {
        for (quint32 p : map.Pages()) {
            claim(p, who);
            file.ReadPage(p, page.data());
            if ((quint8(page[0]) != type1 && quint8(page[0]) != type2)
                || Get32(page.data() + 4) != pageOwner)
                throw EJetError(QStringLiteral("Page %1 is in the usage map of %2 but holds "
                                               "something else; the file is damaged.")
                                    .arg(p)
                                    .arg(who));
        }
    };
    const auto claimTable = [&](quint32 id, const QString &name, TUsageMap &used) {
        const QString who = QStringLiteral("the table '%1'").arg(name);
        const TStoredDefinition def = ReadDefinition(file, id);
        if (!def.Valid)
            throw damaged(QStringLiteral("The definition of %1").arg(who));
        for (quint32 p : def.Pages)
            claim(p, who);
        TUsageMap map;
        readMap(def.UsedPages, who, qint32(id), used);
        claimPages(used, who, ptData, ptData, id);
        readMap(def.FreePages, who, qint32(id), map);
        for (size_t i = 0; i < def.LongValueMaps.size(); i += 2) {
            const QString values = QStringLiteral("the long values of %1").arg(who);
            readMap(def.LongValueMaps[i], values, qint32(id), map);
            claimPages(map, values, ptData, ptData, TDataPageBuilder::LongValueOwner());
            readMap(def.LongValueMaps[i + 1], values, qint32(id), map);
        }
        for (const TStoredIndex &index : def.Indexes) {
            const QString indexes = QStringLiteral("the indexes of %1").arg(who);
            readMap(index.UsedPages, indexes, qint32(id), map);
            claimPages(map, indexes, ptIndexNode, ptIndexLeaf, id);
            if (!map.Contains(index.FirstPage))
                throw damaged(QStringLiteral("The index '%1' of %2").arg(index.Name, who));
        }
    };

    // The catalog and its rows.
    claimTable(kCatalogPage, QStringLiteral("MSysObjects"), d->CatalogPages);
    d->CatalogUsedMap = catalog.UsedPages;
    d->CatalogMapPage = PointerPage(catalog.UsedPages);
    {
        QByteArray row;
        RowAt(file, catalog.UsedPages, row);
        if (row.size() != TUsageMap::RowSize)
            throw EJetError(QStringLiteral("The usage map of the catalog has a form this program "
                                           "does not write."));
    }
    const auto column = [this](int c) { return d->CatalogColumn[size_t(c)]; };
    std::vector<QByteArray> values;
    for (quint32 p : d->CatalogPages.Pages()) {
        file.ReadPage(p, page.data());
        TDataPageBuilder builder;
        builder.Load(page.data());
        for (int r = 0; r < builder.RowCount(); ++r) {
            const quint16 raw = Get16(page.data() + TDataPageBuilder::HeaderSize + 2 * r);
            if (raw & rfDeleted)
                continue;
            if (raw & rfElsewhere)
                throw EJetError(QStringLiteral("A catalog row is stored on another page than its "
                                               "number says; this program does not add tables "
                                               "to such a catalog."));
            if (!DecodeRow(*d->Catalog, builder.Row(r), values)
                || values[size_t(column(ccId))].size() != 4
                || values[size_t(column(ccType))].size() != 2)
                throw damaged(QStringLiteral("The catalog of the database"));
            TCatalogEntry e;
            e.Id = qint32(Get32(values[size_t(column(ccId))].constData()));
            const QByteArray &parent = values[size_t(column(ccParentId))];
            e.ParentId = parent.size() == 4 ? qint32(Get32(parent.constData())) : 0;
            e.Name = DecodeText(values[size_t(column(ccName))]);
            e.Type = qint16(Get16(values[size_t(column(ccType))].constData()));
            const QByteArray &flags = values[size_t(column(ccFlags))];
            e.Flags = flags.size() == 4 ? Get32(flags.constData()) : 0;
            if (column(ccOwner) >= 0)
                e.Owner = values[size_t(column(ccOwner))];
            e.RowPage = p;
            e.RowIndex = r;
            d->Entries.push_back(e);
        }
    }
    if (catalog.RowCount != qint32(d->Entries.size()))
        throw damaged(QStringLiteral("The catalog of the database (it counts %1 rows and holds %2)")
                          .arg(catalog.RowCount)
                          .arg(d->Entries.size()));
    for (const TCatalogEntry &e : d->Entries) {
        if (e.Type != otTable || (quint32(e.Id) >> 24) != 0 || e.Id == qint32(kCatalogPage))
            continue;
        TUsageMap used;
        claimTable(quint32(e.Id), e.Name, used);
        if (e.Name == QLatin1String("MSysACEs") && (e.Flags & ofSystemTable))
            ReadObjectsWithRights(quint32(e.Id), used);
    }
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
        throw damaged(QStringLiteral("The database file (it has %1 pages, but its usage map "
                                     "marks its last page free)")
                          .arg(pageCount));
    for (const auto &[first, end] : d->GlobalMap.CoveredRanges()) {
        for (quint64 p = std::max<quint64>(first, pageCount); p < end; ++p) {
            if (d->GlobalMap.Contains(quint32(p)) != d->GlobalMapMarksFree)
                throw damaged(QStringLiteral("The usage map of the database (the file has %1 "
                                             "pages, but the map counts page %2 as in use)")
                                  .arg(pageCount)
                                  .arg(p));
        }
    }

    const auto tables = d->FindObject(kRootId, QStringLiteral("Tables"));
    if (tables == d->Entries.end() || tables->Id != kTablesId || tables->Type != otContainer)
        throw EJetError(QStringLiteral("The catalog has no container of tables where this program "
                                       "expects it."));
    for (const TCatalogEntry &e : d->Entries) {
        if (e.Type == otTable && e.ParentId == kTablesId && (e.Flags & ofSystemTable) == 0) {
            d->Owner = e.Owner;
            break;
        }
        if (e.Id == qint32(kCatalogPage))
            d->Owner = e.Owner;
    }

    // The catalog's indexes: each on one leaf page, over columns this writer can key.
    for (const TStoredIndex &index : catalog.Indexes) {
        TCatalogIndex ci;
        ci.Name = index.Name;
        ci.Page = index.FirstPage;
        ci.RowCountAt = index.RowCountAt;
        for (int number : index.ColumnNumbers) {
            const auto it = std::find_if(layout.Columns.begin(), layout.Columns.end(),
                                         [number](const TColumnLayout &c) {
                                             return c.Number == number;
                                         });
            const QString name = it == layout.Columns.end() ? QString::number(number)
                                                            : it->Def.Name;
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
        if (!index.Ascending || ci.Columns.empty()
            || std::find(ci.Columns.begin(), ci.Columns.end(), int(ccName))
                   < ci.Columns.end() - 1)
            throw EJetError(QStringLiteral("The catalog index '%1' has a form this program does "
                                           "not keep.")
                                .arg(ci.Name));
        if (ci.Page == 0 || ci.Page >= pageCount || ci.RowCountAt + 4 > PageSize)
            throw damaged(QStringLiteral("The catalog index '%1'").arg(ci.Name));
        file.ReadPage(ci.Page, page.data());
        if (quint8(page[0]) == ptIndexNode || Get32(page.data() + 8) != 0
            || Get32(page.data() + 12) != 0)
            throw EJetError(QStringLiteral("The catalog index '%1' spans several pages; this "
                                           "program adds tables only to a catalog whose indexes "
                                           "fit one page each.")
                                .arg(ci.Name));
        ci.Entries = TIndexLeaf::Read(page.data(),
                                      QStringLiteral("the catalog index '%1'").arg(ci.Name));
        ci.SharedPrefix = TIndexLeaf::SharesPrefix(page.data());
        d->CatalogIndexes.push_back(std::move(ci));
    }
    CheckCatalogIndexes();
}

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
        for (const QByteArray &row : ReadPageRows(page.data()))
            if (!row.isEmpty() && DecodeRow(*def.Layout, row, values)
                && values[size_t(objectId)].size() == 4)
                d->ObjectsWithRights.insert(qint32(Get32(values[size_t(objectId)].constData())));
    }
}

void TJetDatabase::CheckCatalogIndexes()
{
    const auto rowOf = [this](const TIndexEntry &x) -> const TCatalogEntry * {
        for (const TCatalogEntry &e : d->Entries)
            if (e.RowPage == x.Page && e.RowIndex == x.Row)
                return &e;
        return nullptr;
    };
    // The characters whose bytes come from libmdb's table are taken only where the file's
    // own keys agree with them.
    std::vector<TGeneralSortKeys::TStoredKey> stored;
    for (const TCatalogIndex &index : d->CatalogIndexes) {
        if (index.Columns.back() != ccName)
            continue;
        const int textAt = 5 * int(index.Columns.size() - 1);
        for (const TIndexEntry &x : index.Entries)
            if (const TCatalogEntry *e = rowOf(x))
                stored.push_back({e->Name, x.Key.mid(textAt)});
    }
    d->SortKeys.DropDisputed(stored);
    // The file's own keys teach the bytes of further characters, for checking its own rows.
    for (const TGeneralSortKeys::TStoredKey &k : stored)
        d->SortKeys.Learn(k.Text, k.Key);
    for (const TCatalogIndex &index : d->CatalogIndexes) {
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
            if (i > 0 && !(index.Entries[i - 1] < x))
                throw EJetError(QStringLiteral("The catalog index '%1' is out of order at '%2'; "
                                               "the file is damaged.")
                                    .arg(index.Name, e->Name));
            QByteArray key;
            QChar unknown;
            const bool known = d->KeyOf(index, *e, true, key, &unknown);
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
        if (seen.size() != d->Entries.size())
            throw EJetError(QStringLiteral("The catalog index '%1' holds %2 entries for %3 "
                                           "catalog rows; the file is damaged.")
                                .arg(index.Name)
                                .arg(seen.size())
                                .arg(d->Entries.size()));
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
    // Cells by catalog column; a column the catalog lacks is skipped.
    const auto cell = [&](int c) -> TCellValue * {
        const int at = d->CatalogColumn[size_t(c)];
        if (at < 0)
            return nullptr;
        cells[size_t(at)].Null = false;
        return &cells[size_t(at)];
    };
    Put32(cell(ccId)->Fixed, quint32(entry.Id));
    Put32(cell(ccParentId)->Fixed, quint32(entry.ParentId));
    AppendUtf16(cell(ccName)->Var, entry.Name);
    Put16(cell(ccType)->Fixed, quint32(quint16(entry.Type)));
    for (int c : {int(ccDateCreate), int(ccDateUpdate)})
        if (TCellValue *v = cell(c))
            std::memcpy(v->Fixed, &d->Now, 8);
    Put32(cell(ccFlags)->Fixed, entry.Flags);
    if (d->Foreign && !d->Owner.isEmpty())
        if (TCellValue *v = cell(ccOwner))
            v->Var = d->Owner;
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
    for (TCatalogIndex &index : d->CatalogIndexes) {
        TIndexEntry x;
        x.Page = e.RowPage;
        x.Row = e.RowIndex;
        QChar unknown;
        if (!d->KeyOf(index, e, false, x.Key, &unknown))
            throw EJetError(QStringLiteral("The name '%1' has the character '%2', whose place in "
                                           "the catalog's sort order this program cannot "
                                           "reproduce.")
                                .arg(e.Name, unknown));
        index.Entries.insert(std::upper_bound(index.Entries.begin(), index.Entries.end(), x), x);
        if (!TIndexLeaf::Fits(index.Entries))
            throw EJetError(QStringLiteral("The catalog index '%1' is full (its page would "
                                           "split); this program does not split index pages.")
                                .arg(index.Name));
    }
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
    if (d->Foreign && d->ObjectsWithRights.count(it->Id))
        throw EJetError(QStringLiteral("The table '%1' has access rights in MSysACEs, which this "
                                       "program does not change; it drops only tables without "
                                       "them (such as those it added).")
                            .arg(it->Name));
    if (d->Foreign) {
        // Access keeps the maps of several tables on one page: such a page stays with the
        // others (the dropped table's rows on it are no longer read).
        const qint32 id = it->Id;
        owned.erase(std::remove_if(owned.begin(), owned.end(),
                                   [&](quint32 p) {
                                       const auto users = d->MapPageUsers.find(p);
                                       return users != d->MapPageUsers.end()
                                              && std::any_of(users->second.begin(),
                                                             users->second.end(),
                                                             [id](qint32 u) { return u != id; });
                                   }),
                    owned.end());
        for (auto &users : d->MapPageUsers)
            users.second.erase(id);
    }
    std::sort(owned.begin(), owned.end());
    owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
    for (quint32 p : owned)
        file.SetInUse(p, false);

    if (d->Foreign) {
        // The row keeps its number, marked deleted, as the catalog's indexes address rows
        // by number; its index entries go.
        file.ReadPage(it->RowPage, page.data());
        char *offset = page.data() + TDataPageBuilder::HeaderSize + 2 * it->RowIndex;
        Put16(offset, Get16(offset) | rfDeleted);
        file.WritePage(it->RowPage, page.data());
        for (TCatalogIndex &index : d->CatalogIndexes)
            index.Entries.erase(std::remove_if(index.Entries.begin(), index.Entries.end(),
                                               [&](const TIndexEntry &x) {
                                                   return x.Page == it->RowPage
                                                          && x.Row == it->RowIndex;
                                               }),
                                index.Entries.end());
        d->Entries.erase(it);
        return;
    }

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
    if (d->Foreign)
        CheckNewCatalogName(name);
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

void TJetDatabase::CheckNewCatalogName(const QString &name) const
{
    const auto same = d->FindObject(kTablesId, name);
    if (same != d->Entries.end())
        throw EJetError(QStringLiteral("The database already has an object named '%1' (of type "
                                       "%2).")
                            .arg(same->Name)
                            .arg(same->Type));
    TCatalogEntry probe;
    probe.Id = 0x00FFFFFF;
    probe.ParentId = kTablesId;
    probe.Name = name;
    for (const TCatalogIndex &index : d->CatalogIndexes) {
        QByteArray key;
        QChar unknown;
        if (!d->KeyOf(index, probe, false, key, &unknown))
            throw EJetError(QStringLiteral("The name '%1' has the character '%2', whose place in "
                                           "the catalog's sort order this program cannot "
                                           "reproduce; in this database a new table's name may "
                                           "hold letters, digits and blanks only%3.")
                                .arg(name, unknown,
                                     d->SortKeys.Disputed().isEmpty()
                                         ? QString()
                                         : QStringLiteral(", and none of '%1', which the "
                                                          "catalog's own keys weigh otherwise")
                                               .arg(d->SortKeys.Disputed())));
        const bool byName = std::find(index.Columns.begin(), index.Columns.end(), int(ccName))
                            != index.Columns.end();
        for (const TIndexEntry &x : index.Entries)
            if (byName && x.Key == key)
                throw EJetError(QStringLiteral("The name '%1' sorts like a name the catalog "
                                               "holds already.")
                                    .arg(name));
        if (TIndexLeaf::EntriesStart + TIndexLeaf::Size(index.Entries) + key.size() + 4
            > PageSize)
            throw EJetError(QStringLiteral("The catalog index '%1' is full (its page would "
                                           "split); this program does not split index pages.")
                                .arg(index.Name));
    }
}

void TJetDatabase::WriteCatalogDefinition()
{
    if (d->Foreign) {
        WriteForeignCatalog();
        return;
    }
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

void TJetDatabase::WriteForeignCatalog()
{
    TJetPageFile &file = d->File;
    d->CatalogPages.AllocateBitmapPages(file);
    ReplaceRowAt(file, d->CatalogUsedMap, d->CatalogPages.Encode(file));
    TPage page;
    file.ReadPage(kCatalogPage, page.data());
    const quint32 rows = quint32(d->Entries.size());
    Put32(page.data() + 16, rows);
    for (const TCatalogIndex &index : d->CatalogIndexes)
        Put32(page.data() + index.RowCountAt, rows);
    file.WritePage(kCatalogPage, page.data());
    for (const TCatalogIndex &index : d->CatalogIndexes) {
        file.ReadPage(index.Page, page.data());
        TIndexLeaf::Write(page.data(), index.Entries);
        file.WritePage(index.Page, page.data());
    }
}

void TJetDatabase::WriteForeignGlobalMap()
{
    TJetPageFile &file = d->File;
    if (!d->GlobalMapMarksFree) {
        d->GlobalMap.SetPages(file.PagesInUse());
        if (d->GlobalMap.NeedsBitmapPages())
            throw EJetError(QStringLiteral("The usage map of the database cannot hold its pages "
                                           "in the form it has."));
        ReplaceRowAt(file, MakeRowPointer(1, 0),
                     d->GlobalMap.Encode(file));
        return;
    }
    // The map keeps its form; a page is free when the file does not use it. Pages past the
    // file's end (as committed: free pages at the end are cut off) are free, as Access marks
    // them and as the map was found.
    QByteArray row = d->GlobalMapRow;
    const quint32 count = file.CommittedPageCount();
    const auto freeNow = [&](quint32 p) { return !file.IsInUse(p); };
    const auto unmarked = [&](quint32 from, quint32 to) {
        for (quint32 p = from; p < std::min(to, count); ++p)
            if (!file.IsInUse(p))
                throw EJetError(QStringLiteral("The usage map of the database cannot mark page "
                                               "%1 free.")
                                    .arg(p));
    };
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
            const quint32 first = quint32(slot) * TUsageMap::PagesPerBitmapPage;
            const quint32 bitmap = Get32(row.constData() + 1 + 4 * slot);
            if (bitmap == 0) {
                unmarked(first, first + TUsageMap::PagesPerBitmapPage);
                continue;
            }
            file.ReadPage(bitmap, page.data());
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

void TJetDatabase::WriteGlobalMap()
{
    if (d->Foreign) {
        WriteForeignGlobalMap();
        return;
    }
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
