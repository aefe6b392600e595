/*
 * Places the columns of a table in its rows and its definition, and turns both into bytes and
 * back. A layout comes either from Make, for a new table that EncodeDefinition then describes, or
 * from ReadDefinition, which rebuilds it from stored pages and checks each part before relying on
 * it. EncodeRow and DecodeRow work from such a layout alone. Three numbers tie them together:
 * FixedOffset places a fixed value, VarIndex picks a variable column's offset, and Number picks
 * the bit in the null mask. In a layout read from a file none of them need follow the order of
 * Columns.
 */
#include "core/writers/jet/JetTableLayout.h"

#include <algorithm>
#include <cstring>

namespace Jet {

namespace {

/// Structure tag at the head of a table definition and of each column block.
constexpr quint32 kDefinitionTag = 1625;
// The last header field, the row pointer at 59, ends here: 59 + 4 = 63.
constexpr int kDefinitionHeader = 63;   ///< bytes before the column blocks
// The last field of a block, the two-byte length at 23, ends it at 25.
constexpr int kColumnBlock = 25;
constexpr quint8 kUserTable = 0x4E;
constexpr quint8 kSystemTable = 0x53;

// Column flags.
constexpr quint8 cfFixed = 0x01;
constexpr quint8 cfUpdatable = 0x02;
constexpr quint8 cfAutoLong = 0x04;
constexpr quint8 cfSystem = 0x10;

// Bytes the column takes in the fixed area of a row, or -1 for a variable column. 0 still means
// fixed, so callers test for >= 0.
int FixedSize(const TColumnDef &c)
{
    switch (c.Type) {
    case ctBoolean: return 0;   // kept in the null mask
    case ctByte: return 1;
    case ctInteger: return 2;
    case ctLong: return 4;
    case ctMoney: case ctDouble: case ctDateTime: return 8;
    // Two bytes a character: a fixed text of 10 characters takes 20 bytes.
    case ctText: return c.FixedLength ? c.Size * 2 : -1;
    default: return -1;
    }
}

} // namespace

bool IsLongType(TColumnType type)
{
    return type == ctMemo || type == ctOle;
}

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
    // ReadDefinition casts the stored byte to the type unchecked, so a value outside the
    // enumeration can arrive here and is shown as its number.
    return QString::number(int(type));
}

void AppendUtf16(QByteArray &out, QStringView text)
{
    // The old size is where the new text starts. The pointer is taken after the resize, which can
    // move the buffer.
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
    // An odd last byte is dropped: 5 bytes give 2 characters.
    QString text(bytes / 2, Qt::Uninitialized);
    for (int i = 0; i < bytes / 2; ++i)
        text[i] = QChar(Get16(p + 2 * i));
    return text;
}

// Columns are placed in the order given. A long, a text of 50 and a double get fixed offset 0,
// variable index 0 with size 100, and fixed offset 4; the fixed area is then 12 bytes, the null
// mask 1, and RowOverhead 2 + 12 + 1 + 6 = 21.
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
            // A boolean declares one byte in the definition but adds none to the fixed area, so
            // the next fixed column gets the same offset.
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
        // A table has one counter: the first long column that asks for it. On the others the wish
        // is cleared, so Def tells what really holds.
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
    // Whatever is not set below stays zero, among it the index counts at 47 and 51. With no
    // indexes the column blocks follow the header directly, where ReadDefinition looks for them.
    QByteArray d(kDefinitionHeader, '\0');
    // Used only until the first append, which can move the bytes.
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
    // The names follow all the blocks, in the same order, each after its length in bytes: "ID" is
    // stored as 4 and four bytes.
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
    // The end mark of the list of long value columns, written even when the list is empty;
    // ReadDefinition takes a definition without it as not valid.
    d.append("\xFF\xFF", 2);
    // The length leaves out the first 8 bytes and is known only once everything is appended.
    Put32(d.data() + 8, quint32(d.size() - 8));
    return d;
}

// Each early return leaves Valid false, though some fields may be filled by then. Layout is handed
// over only at the end, so it is null after an early return.
TStoredDefinition ReadDefinition(const TJetPageFile &file, quint32 firstPage)
{
    TStoredDefinition def;
    QByteArray bytes;
    TPage page;
    for (quint32 p = firstPage; p != 0;) {
        // A page past the end, a chain that grows too long or a page met twice ends the reading,
        // so a damaged link cannot loop for ever.
        if (p >= file.PageCount() || def.Pages.size() > 64
            || std::find(def.Pages.begin(), def.Pages.end(), p) != def.Pages.end())
            return def;
        file.ReadPage(p, page.data());
        if (quint8(page[0]) != ptTableDef)
            return def;
        def.Pages.push_back(p);
        // The first page is kept whole, so offsets here equal those in EncodeDefinition; later
        // pages give only what follows their 8-byte header.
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
    // Bounded before the counts are used to compute offsets.
    if (def.IndexCount < 0 || def.IndexCount > 1000 || def.RealIndexCount < 0
        || def.RealIndexCount > def.IndexCount)
        return def;
    // Per real index: 4 bytes, its row count, 4 bytes.
    int at = kDefinitionHeader + 12 * def.RealIndexCount;
    // One check for all the blocks, so the loop below reads them without further ones.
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
        // Booleans are stored with a length but take no room in the fixed area. Size 0 keeps them
        // out of the area's size and of the overlap test.
        l.Size = c.Type == ctBoolean ? 0 : length;
        // The limit on Number bounds the null mask at 512 bytes, and the one on VarIndex lets
        // slotTaken be indexed with it below.
        if (l.Number >= 4096 || (!l.Fixed && l.VarIndex >= varCount))
            return def;
        // Offsets may come in any order and leave gaps, so the area reaches to the furthest end of
        // a column.
        if (l.Fixed)
            layout->FixedAreaSize = std::max(layout->FixedAreaSize, l.FixedOffset + l.Size);
        // The highest number plus one, not the count of columns: numbers 0, 1 and 4 make 5 slots.
        layout->ColumnSlots = std::max(layout->ColumnSlots, l.Number + 1);
        layout->Columns.push_back(l);
    }
    layout->VarCount = varCount;
    // The counts agree with the columns and fit a page: each variable column has a slot of
    // its own and there are as many slots as such columns, fixed columns do not overlap, and
    // what every row holds besides its values (the fixed area, the offsets of the variable
    // columns, the null mask) fits an empty page.
    if (layout->RowOverhead() > TDataPageBuilder::MaxRowSize)
        return def;
    std::vector<bool> slotTaken(size_t(varCount), false);
    std::vector<std::pair<int, int>> fixedAreas;
    for (const TColumnLayout &l : layout->Columns) {
        if (l.Fixed) {
            if (l.Size > 0)
                fixedAreas.emplace_back(l.FixedOffset, l.FixedOffset + l.Size);
        } else if (slotTaken[size_t(l.VarIndex)]) {
            return def;
        } else {
            slotTaken[size_t(l.VarIndex)] = true;
        }
    }
    // A slot nobody took means the stored count is larger than the number of variable columns.
    if (std::find(slotTaken.begin(), slotTaken.end(), false) != slotTaken.end())
        return def;
    // Once sorted by start, neighbours are enough to compare: 0-4 and 4-12 only touch, 0-4 and 2-6
    // overlap.
    std::sort(fixedAreas.begin(), fixedAreas.end());
    for (size_t i = 1; i < fixedAreas.size(); ++i)
        if (fixedAreas[i].first < fixedAreas[i - 1].second)
            return def;
    for (size_t i = 0; i < def.Columns.size(); ++i) {
        TColumnDef &c = def.Columns[i];
        if (at + 2 > size)
            return def;
        const int length = Get16(b + at);
        if (at + 2 + length > size)
            return def;
        c.Name = FromUtf16(b + at + 2, length);
        // The layout's copy of the definition is filled only here, when the name is known.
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
            // An unused pair; the columns of the index are the others.
            if (number == 0xFFFF)
                continue;
            index.ColumnNumbers.push_back(number);
            // A single column in another order makes the whole index count as not ascending.
            if (quint8(b[at + 6 + 3 * k]) != 1)
                index.Ascending = false;
        }
        index.UsedPages = Get32(b + at + 34);
        index.FirstPage = Get32(b + at + 38);
        // The row count lies in the 12-byte entries before the column blocks, not here: for the
        // second index at 63 + 12 + 4 = 79.
        index.RowCountAt = kDefinitionHeader + 12 * i + 4;
        def.Indexes.push_back(index);
    }
    // Logical indexes: 4 bytes, its number, its real index, then relation details; names.
    std::vector<int> realOfLogical;
    for (int i = 0; i < def.IndexCount; ++i, at += 28) {
        if (at + 28 > size)
            return def;
        const int real = int(Get32(b + at + 8));
        // The number is used as a position in Indexes when the names are read.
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
        // Several logical indexes can share a real one; the first name that is not empty stays.
        if (def.Indexes[size_t(real)].Name.isEmpty())
            def.Indexes[size_t(real)].Name = FromUtf16(b + at + 2, length);
        at += 2 + length;
    }
    // Each entry gives two pointers; its column number is skipped. Without an end mark the loop
    // runs out of bytes and Valid stays false.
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

// Needs a cell for each column, with long values already turned into their row field, and does not
// check the row's size; PostRow does. A long 7 and a text "AB" give the count 2, four fixed bytes,
// the text at offset 6, then the end 10, the offset 6, the count 1 and the mask 0x03: 17 bytes.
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
            // A NULL leaves zeros in the fixed area; the mask alone tells it from a value of 0.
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
        // Offsets count from the start of the row. A NULL gets one too, equal to the next, so it
        // has no length.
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
        // The bit goes by the column's number, which can differ from its position i when columns
        // are missing in between.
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
    // The mask is sized by the row's own count: a row of 8 columns has one mask byte even when the
    // table now has 9.
    const int mask = (rowColumns + 7) / 8;
    if (rowColumns > layout.ColumnSlots || size < 2 + mask)
        return false;
    int varCount = 0;
    std::vector<int> varStart(1, 0);
    if (layout.VarCount > 0) {
        // The tail is read backwards from the mask. In a 17-byte row with one mask byte the count
        // is at 14, the first offset at 12 and the end of the data at 10.
        const int countAt = size - mask - 2;
        if (countAt < 2)
            return false;
        varCount = Get16(r + countAt);
        if (varCount > layout.VarCount || countAt - 2 * (varCount + 1) < 2)
            return false;
        varStart.assign(size_t(varCount) + 1, 0);
        for (int i = 0; i <= varCount; ++i)
            varStart[size_t(i)] = Get16(r + countAt - 2 * (i + 1));
        // Offsets that never fall and stay within the row make each length below zero or more;
        // QByteArray would take a negative one as a request to search for a terminating zero.
        for (int i = 0; i < varCount; ++i)
            if (varStart[size_t(i)] > varStart[size_t(i) + 1] || varStart[size_t(i) + 1] > size)
                return false;
    }
    for (int i = 0; i < n; ++i) {
        const TColumnLayout &c = layout.Columns[size_t(i)];
        const int b = c.Number;
        // The test of the number comes first, as a column added later has no bit in this row's
        // mask.
        const bool present = b < rowColumns && (quint8(r[size - mask + b / 8]) & (1 << (b % 8)));
        if (c.Def.Type == ctBoolean) {
            // A boolean is never NULL: one the row does not have reads as false.
            out[size_t(i)] = QByteArray(1, present ? '\1' : '\0');
            continue;
        }
        if (!present)
            continue;
        if (c.Fixed) {
            // The value must end before the mask.
            if (2 + c.FixedOffset + c.Size > size - mask)
                return false;
            out[size_t(i)] = QByteArray(r + 2 + c.FixedOffset, c.Size);
        } else if (c.VarIndex < varCount) {
            // Equal offsets give an empty value, which is not a null one. A column whose index the
            // row does not reach stays NULL.
            const int from = varStart[size_t(c.VarIndex)];
            out[size_t(i)] = QByteArray(r + from, varStart[size_t(c.VarIndex) + 1] - from);
        }
    }
    return true;
}

} // namespace Jet
