/*
 * Keeps a sheet's cells, rows and columns as items that hold an index into shared format tables
 * instead of a format of their own. A format setter loads the entry into the table's working
 * record, edits it and takes the index Commit answers; Changed then reports to the owning
 * collection. An item handed out for the first time waits in the collection's pending slot and
 * joins the list when a change is reported. New cells take the format of their row and column, and
 * row and column setters pass changes on to stored cells.
 */
#include "writers/xls/XLSCells.h"

#include "core/writers/CoreDataWriter.h"
#include "writers/xls/formula/XLSErrors.h"
#include "writers/xls/XLSFile.h"

#include <QDateTime>
#include <QtEndian>

#include <cmath>

namespace Xls {

// ---- TCustomXLSItem: format changes ----

TCustomXLSItem::TCustomXLSItem(TCustomXLSItems *owner) : m_owner(owner) {}

TCustomXLSItem::~TCustomXLSItem() = default;

const TSharedTables &TCustomXLSItem::Tables() const
{
    return m_owner->Tables();
}

void TCustomXLSItem::Changed()
{
    m_owner->ItemChanged(this);
}

// Loads the item's XF entry, lets \a change edit it (false: the field already holds the value)
// and takes the entry of the result.
template <class F> bool TCustomXLSItem::UpdateXF(F &&change)
{
    // The table has one working record for all its items, so change must not start another update
    // of the same table between Load and Commit.
    TVirtualXFTable &table = *Tables().XFTable;
    table.Load(m_xfIndex);
    if (!change(table.Working))
        return false;
    m_xfIndex = table.Commit();
    return true;
}

// The same for the font entry named by the item's XF entry; the result's font index goes into
// the XF entry.
template <class F> bool TCustomXLSItem::UpdateFont(F &&change)
{
    TVirtualFontTable &table = *Tables().FontTable;
    table.Load(FontIndex());
    if (!change(table.Working))
        return false;
    // The font table is done with before the XF table is touched. SetFontIndex reports a non-zero
    // index itself; the Changed of the font setters covers a return to font 0 and does nothing for
    // an item already stored.
    SetFontIndex(table.Commit());
    return true;
}


// Yields true when the field really changed. The value is written out twice in the lambda, so pass
// an expression without side effects.
#define TW_XF_FIELD(field, value)                                                              \
    UpdateXF([&](TXFRecord &r) {                                                               \
        if (r.field == (value))                                                                \
            return false;                                                                      \
        r.field = (value);                                                                     \
        return true;                                                                           \
    })
#define TW_FONT_FIELD(field, value)                                                            \
    UpdateFont([&](TFontRecord &r) {                                                           \
        if (r.field == (value))                                                                \
            return false;                                                                      \
        r.field = (value);                                                                     \
        return true;                                                                           \
    })

void TCustomXLSItem::SetBackgroundColor(quint8 color)
{
    // The entry is edited in any case; the second test just decides on the report. Going back to
    // the default colour therefore does not by itself put a pending item in the list. The pattern,
    // alignment, merge, wrap, rotation and indent setters follow the same rule with their own
    // defaults.
    if (TW_XF_FIELD(BackgroundColor, color) && color != kColorWindowBackground)
        Changed();
}

void TCustomXLSItem::SetPatternColor(quint8 color)
{
    if (TW_XF_FIELD(PatternColor, color) && color != kColorWindowText)
        Changed();
}

void TCustomXLSItem::SetBackgroundRGB(TColor color)
{
    SetBackgroundColor(NearestColor(color));
}

void TCustomXLSItem::SetPatternRGB(TColor color)
{
    SetPatternColor(NearestColor(color));
}

void TCustomXLSItem::SetFillPattern(quint8 pattern)
{
    if (TW_XF_FIELD(FillPattern, pattern) && pattern != 0)
        Changed();
}

void TCustomXLSItem::SetHorzAlignment(quint8 alignment)
{
    if (TW_XF_FIELD(HorzAlignment, alignment) && alignment != 0)
        Changed();
}

void TCustomXLSItem::SetVertAlignment(quint8 alignment)
{
    if (TW_XF_FIELD(VertAlignment, alignment) && alignment != 0)
        Changed();
}

void TCustomXLSItem::SetMerged(bool merged)
{
    if (TW_XF_FIELD(Merged, merged) && merged)
        Changed();
}

void TCustomXLSItem::SetWrapText(bool wrap)
{
    if (TW_XF_FIELD(Wrap, wrap) && wrap)
        Changed();
}

void TCustomXLSItem::SetRotation(quint8 rotation)
{
    if (TW_XF_FIELD(Rotation, rotation) && rotation != 0)
        Changed();
}

void TCustomXLSItem::SetIndent(quint8 indent)
{
    // The cap comes before the comparison: an indent of 20 is stored as 15, and a second 20 then
    // finds 15 already there and edits nothing.
    const quint8 stored = std::min<quint8>(indent, 15);
    if (TW_XF_FIELD(Indent, stored) && indent != 0)
        Changed();
}

// Border setters change and notify even when the value is already there.
void TCustomXLSItem::SetBorderColor(quint8 side, quint8 color)
{
    UpdateXF([&](TXFRecord &r) {
        for (int s = 0; s < 4; ++s)
            if (side == s || side == bsAll)
                r.BorderColor[s] = color;
        return true;
    });
    Changed();
}

void TCustomXLSItem::SetBorderRGB(quint8 side, TColor color)
{
    SetBorderColor(side, NearestColor(color));
}

void TCustomXLSItem::SetBorderStyle(quint8 side, quint8 style)
{
    UpdateXF([&](TXFRecord &r) {
        for (int s = 0; s < 4; ++s)
            if (side == s || side == bsAll)
                r.BorderStyle[s] = style;
        return true;
    });
    Changed();
}

void TCustomXLSItem::SetNumberFormat(int formatIndex)
{
    if (TW_XF_FIELD(FormatIndex, quint16(formatIndex)))
        Changed();
}

void TCustomXLSItem::SetBold(bool bold)
{
    if (TW_FONT_FIELD(Bold, bold))
        Changed();
}

void TCustomXLSItem::SetItalic(bool italic)
{
    if (TW_FONT_FIELD(Italic, italic))
        Changed();
}

void TCustomXLSItem::SetUnderline(bool underline)
{
    if (TW_FONT_FIELD(Underline, underline))
        Changed();
}

void TCustomXLSItem::SetStrikeOut(bool strikeOut)
{
    if (TW_FONT_FIELD(StrikeOut, strikeOut))
        Changed();
}

void TCustomXLSItem::SetUnderlineStyle(quint8 style)
{
    if (TW_FONT_FIELD(UnderlineStyle, style))
        Changed();
}

void TCustomXLSItem::SetEscapement(quint8 escapement)
{
    if (TW_FONT_FIELD(Escapement, escapement))
        Changed();
}

void TCustomXLSItem::SetFontName(const QString &name)
{
    const bool changed = UpdateFont([&](TFontRecord &r) {
        // The name goes into a copy first, so that the comparison is between names in their stored
        // form, not between the caller's text and the record.
        TFontRecord named = r;
        named.SetFontName(name);
        if (std::equal(std::begin(named.Name), std::end(named.Name), std::begin(r.Name)))
            return false;
        r = named;
        return true;
    });
    if (changed)
        Changed();
}

void TCustomXLSItem::SetFontColor(quint8 color)
{
    if (TW_FONT_FIELD(Color, color))
        Changed();
}

void TCustomXLSItem::SetFontRGB(TColor color)
{
    SetFontColor(NearestColor(color));
    // Reports even when the nearest palette colour was already set, which SetFontColor alone would
    // not do.
    Changed();
}

void TCustomXLSItem::SetFontSize(quint16 size)
{
    if (TW_FONT_FIELD(Size, size))
        Changed();
}

#undef TW_XF_FIELD
#undef TW_FONT_FIELD

void TCustomXLSItem::SetFontIndex(int index)
{
    const quint16 value = quint16(index);
    const bool changed = UpdateXF([value](TXFRecord &r) {
        if (r.FontIndex == value)
            return false;
        r.FontIndex = value;
        return true;
    });
    if (changed && index != 0)
        Changed();
}

void TCustomXLSItem::SetXFIndex(int index)
{
    if (index == m_xfIndex)
        return;
    m_xfIndex = index;
    Changed();
}

TXFRecord TCustomXLSItem::XF() const
{
    return Tables().XFTable->Get(m_xfIndex);
}

TFontRecord TCustomXLSItem::Font() const
{
    return Tables().FontTable->Get(FontIndex());
}

quint8 TCustomXLSItem::BorderColor(quint8 side) const
{
    return side < 4 ? XF().BorderColor[side] : kColorWindowBackground;
}

quint8 TCustomXLSItem::BorderStyle(quint8 side) const
{
    return side < 4 ? XF().BorderStyle[side] : 0;
}

// ---- TCustomXLSItems ----

TCustomXLSItems::TCustomXLSItems(TSheet *sheet, const TSharedTables *tables)
    // The index starts small and grows: a workbook of many sheets costs little memory.
    : m_sheet(sheet), m_tables(tables), m_items(64, hkCrc, &TCustomXLSItems::ItemKey)
{
}

TCustomXLSItems::~TCustomXLSItems()
{
    // The list holds plain pointers and owns what they point to; a pending item is freed by its
    // own pointer. ItemChanged keeps an item from being owned by both.
    for (qsizetype i = 0; i < m_items.Count(); ++i)
        delete static_cast<TCustomXLSItem *>(m_items.Items(i));
}

QByteArrayView TCustomXLSItems::ItemKey(const void *item, char *buffer)
{
    return static_cast<const TCustomXLSItem *>(item)->KeyBytes(buffer);
}

void TCustomXLSItems::ItemChanged(TCustomXLSItem *item)
{
    if (item->m_stored)
        return;
    if (m_pending.get() == item)
        m_pending.release();   // the list owns it from now on
    m_items.Add(item);
    item->m_stored = true;
}

QByteArray TCustomXLSItems::GetKey(const TCustomXLSItem *item) const
{
    char buffer[16];
    return item->KeyBytes(buffer).toByteArray();
}

int TCustomXLSItems::IndexOfItem(const TCustomXLSItem *item) const
{
    char buffer[16];
    const qsizetype p = m_items.IndexOf(item->KeyBytes(buffer));
    // An item outside the list, such as the probe of NewCellFormat, can share its key with a
    // stored one, so a matching key alone does not prove that this item is stored.
    return p >= 0 && m_items.Items(p) == item ? int(p) : -1;
}

TCustomXLSItem *TCustomXLSItems::ItemAt(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("List index (%1) out of bounds").arg(index));
    return static_cast<TCustomXLSItem *>(m_items.Items(index));
}

TCustomXLSItem *TCustomXLSItems::FindKey(QByteArrayView key) const
{
    return static_cast<TCustomXLSItem *>(m_items.Find(key));
}

void TCustomXLSItems::SetPending(std::unique_ptr<TCustomXLSItem> item)
{
    m_pending = std::move(item);   // a predecessor that never joined goes here
}

// ---- TCell ----

TCell::TCell(TCustomXLSItems *owner, quint16 row, quint16 column)
    : TCustomXLSItem(owner), m_row(row), m_column(column)
{
}

TCell::~TCell() = default;

QByteArrayView TCell::KeyBytes(char *buffer) const
{
    // Row first, then column, each low byte first: row 300, column 2 gives 2C 01 02 00.
    // TCells::Find builds the same four bytes, and the two must stay alike.
    qToLittleEndian<quint16>(m_row, buffer);
    qToLittleEndian<quint16>(m_column, buffer + 2);
    return QByteArrayView(buffer, 4);
}

namespace {

constexpr qint64 kMaxExactInteger = qint64(1) << 53;

// The value as a cell keeps it, or an invalid QVariant for a kind no cell holds.
QVariant KeptValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::QDateTime:
        return value;
    case QMetaType::QDate:
        // UTC has no clock changes, so midnight exists on each day. An invalid date gives an
        // invalid date-time, which CellValueOf refuses.
        return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    case QMetaType::QTime:
        // Day zero of DateTimeToSerial, so that a time becomes the bare fraction of a day: 06:00
        // gives 0.25.
        return QDateTime(QDate(1899, 12, 30), value.toTime(), Qt::UTC);
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::Long: case QMetaType::LongLong:
        // Beyond 2^53 a double would change the value: such an integer is kept as its digits.
        if (value.toLongLong() > kMaxExactInteger || value.toLongLong() < -kMaxExactInteger)
            return QString::number(value.toLongLong());
        return value;
    case QMetaType::ULong: case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(kMaxExactInteger))
            return QString::number(value.toULongLong());
        return value;
    case QMetaType::Float: case QMetaType::Double:
        if (!std::isfinite(value.toDouble()))
            return FloatToText(value.toDouble(), QLatin1Char('.'));
        return value;
    default:
        return QVariant();
    }
}

} // namespace

QVariant CellValueOf(const QVariant &value)
{
    QVariant v = KeptValue(value);
    // The date-time test comes after the conversion, so it catches invalid dates too. An invalid
    // QVariant is refused as well; the spool's Add handles blank cells before it calls this.
    if (!v.isValid() || (v.typeId() == QMetaType::QDateTime && !v.toDateTime().isValid()))
        throw EXLSError(3);
    // The size counts UTF-16 units, and 65,535 is the most the 16-bit count of a shared-string
    // entry can hold.
    if (v.typeId() == QMetaType::QString && v.toString().size() > 65535)
        throw EXLSError(3);
    return v;
}

void TCell::SetValue(const QVariant &value)
{
    const QVariant v = CellValueOf(value);
    // Must run before m_value is replaced, since it looks at the old kind. Format 13 is given when
    // the cell turns into a date-time with format 0; a later date-time in the same cell leaves the
    // format alone.
    if (v.typeId() == QMetaType::QDateTime && m_value.typeId() != QMetaType::QDateTime
        && NumberFormat() == 0)
        SetNumberFormat(13);
    // QVariant compares numbers across types, so int 1 equals double 1.0; the type test makes sure
    // the new kind is taken over.
    if (v.typeId() != m_value.typeId() || v != m_value)
        m_value = v;
    Changed();
}

// Few cells carry more than a value: the rest lives apart.
struct TCell::TAttributes
{
    QString Hyperlink;
    QString Formula;
    QString RichRuns;
    QByteArray FileRuns;
};

TCell::TAttributes &TCell::Attributes()
{
    if (!m_attributes)
        m_attributes = std::make_unique<TAttributes>();
    return *m_attributes;
}

namespace {
// The getters answer references, so the empty result needs objects that outlive the call. Reading
// thus creates no TAttributes.
const QString kNoText;
const QByteArray kNoBytes;
} // namespace

const QString &TCell::Hyperlink() const
{
    return m_attributes ? m_attributes->Hyperlink : kNoText;
}

void TCell::SetHyperlink(const QString &link)
{
    if (link == Hyperlink())
        return;
    Attributes().Hyperlink = link;
    // A link sets the font colour and underline, and serves as the value if the cell has none.
    // Taking the link away leaves colour, underline and value as they are.
    if (!link.isEmpty()) {
        SetFontColor(5);
        SetUnderline(true);
        if (!m_value.isValid())
            m_value = link;
    }
    Changed();
}

const QString &TCell::Formula() const
{
    return m_attributes ? m_attributes->Formula : kNoText;
}

void TCell::SetFormula(const QString &formula)
{
    if (formula == Formula())
        return;
    Attributes().Formula = formula;
    Changed();
}

const QString &TCell::RichRuns() const
{
    return m_attributes ? m_attributes->RichRuns : kNoText;
}

void TCell::SetRichRuns(const QString &description)
{
    if (description == RichRuns())
        return;
    Attributes().RichRuns = description;
    Changed();
}

const QByteArray &TCell::FileRuns() const
{
    return m_attributes ? m_attributes->FileRuns : kNoBytes;
}

void TCell::SetFileRuns(const QByteArray &runs)
{
    if (runs == FileRuns())
        return;
    Attributes().FileRuns = runs;
    Changed();
}

void TCell::Reset()
{
    m_attributes.reset();
    m_value = QVariant();
    ResetFormat();
}

// ---- TCells ----

TCell *TCells::Find(int row, int column) const
{
    // The casts keep 16 bits, so the caller must have checked the range: row 65,536 would look up
    // row 0.
    char key[4];
    qToLittleEndian<quint16>(quint16(row), key);
    qToLittleEndian<quint16>(quint16(column), key + 2);
    return static_cast<TCell *>(FindKey(QByteArrayView(key, 4)));
}

namespace {

// A cell under a formatted row and a formatted column gets both formats field by field: the
// row's where it differs from the default, else the column's.
void InheritBoth(TCell *cell, const TCustomRowCol *row, const TCustomRowCol *column)
{
    const TXFRecord r = row->XF(), c = column->XF();
    const TFontRecord rf = row->Font(), cf = column->Font();
    for (quint8 side = 0; side < 4; ++side) {
        // Border setters report even without a difference, so a cell under a formatted row and
        // column joins the list as soon as GetCell makes it.
        cell->SetBorderColor(side, r.BorderColor[side] != kColorWindowBackground
                                       ? r.BorderColor[side] : c.BorderColor[side]);
        cell->SetBorderStyle(side, r.BorderStyle[side] ? r.BorderStyle[side]
                                                       : c.BorderStyle[side]);
    }
    cell->SetBackgroundColor(r.BackgroundColor != kColorWindowBackground ? r.BackgroundColor
                                                                         : c.BackgroundColor);
    cell->SetPatternColor(r.PatternColor != kColorWindowText ? r.PatternColor : c.PatternColor);
    // Zero means not set: row 2 with column 1 gives 2, row 0 with column 1 gives 1.
    auto pick = [](auto a, auto b) { return a ? a : b; };
    cell->SetFillPattern(pick(r.FillPattern, c.FillPattern));
    cell->SetNumberFormat(pick(r.FormatIndex, c.FormatIndex));
    cell->SetHorzAlignment(pick(r.HorzAlignment, c.HorzAlignment));
    cell->SetVertAlignment(pick(r.VertAlignment, c.VertAlignment));
    cell->SetRotation(pick(r.Rotation, c.Rotation));
    cell->SetIndent(pick(r.Indent, c.Indent));
    cell->SetWrapText(r.Wrap || c.Wrap);
    cell->SetBold(rf.Bold || cf.Bold);
    cell->SetItalic(rf.Italic || cf.Italic);
    cell->SetUnderline(rf.Underline || cf.Underline);
    cell->SetStrikeOut(rf.StrikeOut || cf.StrikeOut);
    cell->SetUnderlineStyle(pick(rf.UnderlineStyle, cf.UnderlineStyle));
    cell->SetEscapement(pick(rf.Escapement, cf.Escapement));
    cell->SetFontName(rf.FontName() != u"Arial" ? rf.FontName() : cf.FontName());
    cell->SetFontColor(rf.Color != kColorWindowText ? rf.Color : cf.Color);
    cell->SetFontSize(rf.Size != 10 ? rf.Size : cf.Size);
}

} // namespace

TCell *TCells::GetCell(int row, int column)
{
    if (row < 0 || row > 65535 || column < 0 || column > 255)
        throw EXLSError(5);
    // Only stored cells are found. Asking again for a cell that was never changed makes a new one,
    // and SetPending destroys the old; a pointer to an unchanged cell is good until the next new
    // cell is made.
    if (TCell *stored = Find(row, column))
        return stored;
    auto owned = std::make_unique<TCell>(this, quint16(row), quint16(column));
    TCell *cell = owned.get();
    // The cell must be pending before Inherit runs. Inherit may report a change, and ItemChanged
    // must then find the cell in the slot to release it, or the slot and the list would both own
    // it.
    SetPending(std::move(owned));
    Inherit(cell);
    return cell;
}

void TCells::Inherit(TCell *cell) const
{
    // Find looks without creating, so asking for a cell makes no row or column items. XF index 0
    // counts as unformatted. With one formatted side the cell takes over that index; merging field
    // by field is needed just for two.
    const TCustomRowCol *r = Sheet()->Rows()->Find(cell->Row());
    const TCustomRowCol *c = Sheet()->Columns()->Find(cell->Column());
    const bool rowFormat = r && r->XFIndex() != 0;
    const bool columnFormat = c && c->XFIndex() != 0;
    if (rowFormat && columnFormat)
        InheritBoth(cell, r, c);
    else if (rowFormat)
        TakeXFIndex(cell, r->XFIndex());
    else if (columnFormat)
        TakeXFIndex(cell, c->XFIndex());
}

int TCells::NewCellFormat(int row, int column, const std::function<void(TCell &)> &format)
{
    if (row < 0 || row > 65535 || column < 0 || column > 255)
        throw EXLSError(5);
    // The probe lives on the stack, so it must be detached before a setter can report it: the list
    // would otherwise keep, and later delete, a local object. The format callback runs after
    // Inherit and so edits the inherited format. The index outlives the probe because the entry is
    // in the shared table.
    TCell probe(this, quint16(row), quint16(column));
    Detach(&probe);
    Inherit(&probe);
    format(probe);
    return probe.XFIndex();
}

// ---- TCustomRowCol ----

TCustomRowCol::TCustomRowCol(TCustomXLSItems *owner, quint16 index, bool isRow)
    : TCustomXLSItem(owner), m_index(index), m_isRow(isRow)
{
    m_sizePixels = isRow ? DefaultRowHeightPixels() : DefaultColumnWidthPixels();
    m_size = isRow ? PixelsToPoints(m_sizePixels) : PixelsToColumnWidth(m_sizePixels);
}

TCustomRowCol::~TCustomRowCol() = default;

QByteArrayView TCustomRowCol::KeyBytes(char *buffer) const
{
    qToLittleEndian<quint16>(m_index, buffer);
    return QByteArrayView(buffer, 2);
}

void TCustomRowCol::SetSize(double size)
{
    // Size and pixels are kept in step: the given one is stored and the other derived from it. A
    // size equal to the present one does not count as custom.
    if (size == m_size)
        return;
    m_size = size;
    m_sizePixels = RoundHalfEven(m_isRow ? PointsToPixels(size) : ColumnWidthToPixels(size));
    m_customSize = true;
    Changed();
}

void TCustomRowCol::SetSizePixels(int pixels)
{
    if (pixels == m_sizePixels)
        return;
    m_sizePixels = pixels;
    m_size = m_isRow ? PixelsToPoints(pixels) : PixelsToColumnWidth(pixels);
    m_customSize = true;
    Changed();
}

void TCustomRowCol::RaiseOutlineLevel()
{
    if (m_outlineLevel >= 7)
        return;
    ++m_outlineLevel;
    Changed();
}

// The type_identity_t keeps the arguments out of template deduction, so their types come from the
// setter alone and the values convert to them.
template <class... A>
void TCustomRowCol::PassOn(void (TCustomXLSItem::*setter)(A...), std::type_identity_t<A>... args)
{
    TCells *cells = Owner()->Sheet()->Cells();
    // Walks all stored cells of the sheet, so each setter built on this costs time in proportion
    // to them. Cells made later get the format through TCells::Inherit.
    for (int i = 0; i < cells->Count(); ++i) {
        TCell *cell = cells->Items(i);
        if ((m_isRow ? cell->Row() : cell->Column()) == m_index)
            (cell->*setter)(args...);
    }
}

// The row or column changes itself first, then the same single field is set in its stored cells,
// which keep the rest of their format.
#define TW_PASS_ON(Setter, Type)                                                               \
    void TCustomRowCol::Setter(Type value)                                                     \
    {                                                                                          \
        TCustomXLSItem::Setter(value);                                                         \
        PassOn<Type>(&TCustomXLSItem::Setter, value);                                          \
    }
#define TW_PASS_ON_SIDE(Setter)                                                                \
    void TCustomRowCol::Setter(quint8 side, quint8 value)                                      \
    {                                                                                          \
        TCustomXLSItem::Setter(side, value);                                                   \
        PassOn<quint8, quint8>(&TCustomXLSItem::Setter, side, value);                          \
    }

TW_PASS_ON(SetBackgroundColor, quint8)
TW_PASS_ON(SetPatternColor, quint8)
TW_PASS_ON(SetFillPattern, quint8)
TW_PASS_ON(SetHorzAlignment, quint8)
TW_PASS_ON(SetVertAlignment, quint8)
TW_PASS_ON(SetWrapText, bool)
TW_PASS_ON(SetRotation, quint8)
TW_PASS_ON(SetIndent, quint8)
TW_PASS_ON_SIDE(SetBorderColor)
TW_PASS_ON_SIDE(SetBorderStyle)
TW_PASS_ON(SetNumberFormat, int)
TW_PASS_ON(SetBold, bool)
TW_PASS_ON(SetItalic, bool)
TW_PASS_ON(SetUnderline, bool)
TW_PASS_ON(SetStrikeOut, bool)
TW_PASS_ON(SetUnderlineStyle, quint8)
TW_PASS_ON(SetEscapement, quint8)
TW_PASS_ON(SetFontName, const QString &)
TW_PASS_ON(SetFontColor, quint8)
TW_PASS_ON(SetFontSize, quint16)

#undef TW_PASS_ON
#undef TW_PASS_ON_SIDE

// ---- TCustomRowCols ----

TCustomRowCols::TCustomRowCols(TSheet *sheet, const TSharedTables *tables, bool rows)
    : TCustomXLSItems(sheet, tables), m_rows(rows)
{
}

TCustomRowCol *TCustomRowCols::Find(int index) const
{
    char key[2];
    qToLittleEndian<quint16>(quint16(index), key);
    return static_cast<TCustomRowCol *>(FindKey(QByteArrayView(key, 2)));
}

TCustomRowCol *TCustomRowCols::GetItem(int index)
{
    if (index < 0 || index > (m_rows ? 65535 : 255))
        throw EXLSError(5);
    // Each collection has its own pending slot, so asking for a row does not drop a pending column
    // or cell. As with cells, a new item that is never changed goes when the next new one is made.
    if (TCustomRowCol *stored = Find(index))
        return stored;
    std::unique_ptr<TCustomRowCol> item;
    if (m_rows)
        item = std::make_unique<TRow>(this, quint16(index));
    else
        item = std::make_unique<TColumn>(this, quint16(index));
    TCustomRowCol *result = item.get();
    SetPending(std::move(item));
    return result;
}

// ---- Date-time serials ----

double DateTimeToSerial(const QDateTime &value)
{
    // Counting from 30 December 1899 gives 1 March 1900 the serial 61; a time of 18:00 adds
    // 64,800,000 / 86,400,000 = 0.75.
    const double d = double(QDate(1899, 12, 30).daysTo(value.date()))
                     + value.time().msecsSinceStartOfDay() / 86400000.0;
    if (d < 1)
        return d;   // a time of day
    // The 1900 date system counts a 29 February 1900, which did not exist, as day 60. Dates before
    // 1 March 1900 therefore move down by one: 28 February is 60 days from the start and becomes
    // 59, while 1 March stays 61.
    return d < 61 ? d - 1 : d;
}

} // namespace Xls
