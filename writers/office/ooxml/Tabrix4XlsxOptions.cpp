/*
 * Holds cell styles as objects that can be copied, compared and searched for. StyleKey joins what
 * decides a style's look into one string, and a style list finds an equal style by comparing these
 * strings, or an entry by its XfIndex or column name. Ids start at -1 and are set from outside,
 * when a style enters the style table. Assign copies the ids along with the look but leaves
 * ColumnName out, so the item and list methods copy that name themselves.
 */
#include "writers/office/ooxml/Tabrix4XlsxOptions.h"

#include "core/writers/WriterFont.h"

namespace Office {

const TFont &XlsxDefaultFont()
{
    // Built on the first call and never deleted, so the returned reference stays valid until the
    // process ends, even during static destruction.
    static const TFont *font = [] {
        auto *f = new TFont();
        f->Name = QStringLiteral("Calibri");
        f->Size = 11;
        f->Color = clBlack;
        return f;
    }();
    return *font;
}

// ---- TXlsxBorder ----

TXlsxBorder::TXlsxBorder(QObject *parent) : TPersistent(parent) {}

void TXlsxBorder::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TXlsxBorder *>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    Style = s->Style;
    Color = s->Color;
}

// ---- TXlsxCellStyle ----

TXlsxCellStyle::TXlsxCellStyle(QObject *parent)
    : TPersistent(parent), m_font(new TFont(this)), m_border(new TXlsxBorder(this))
{
    // Called from a constructor, so this class's own version runs even if a subclass overrides
    // SetDefault.
    SetDefault();
}

TXlsxCellStyle::~TXlsxCellStyle() = default;

void TXlsxCellStyle::SetDefault()
{
    XfIndex = NumFmtId = FontId = FillId = BorderId = -1;
    m_font->Assign(&XlsxDefaultFont());
    BackgroundColor = 0xFFFFFF;
    UseBackground = false;
    Alignment = caLeft;
    VerticalAligment = cvaBottom;
    WrapText = false;
    UseBorder = false;
    m_border->Style = xbsThin;
    m_border->Color = 0;
    FormatCode.clear();
}

void TXlsxCellStyle::Assign(const TPersistent *source)
{
    // The cast gives null for a null source as well as for another type; both go to the base
    // class.
    const auto *s = qobject_cast<const TXlsxCellStyle *>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    m_font->Assign(s->m_font);
    UseBackground = s->UseBackground;
    BackgroundColor = s->BackgroundColor;
    Alignment = s->Alignment;
    VerticalAligment = s->VerticalAligment;
    WrapText = s->WrapText;
    UseBorder = s->UseBorder;
    m_border->Assign(s->m_border);
    FormatCode = s->FormatCode;
    // The ids come along too. A caller that turns the copy into a new table entry sets them back
    // to -1 first, as BuildStyles does.
    XfIndex = s->XfIndex;
    NumFmtId = s->NumFmtId;
    FontId = s->FontId;
    FillId = s->FillId;
    BorderId = s->BorderId;
}

// Two styles with equal keys share one cell format. Ids and ColumnName are left out, since they do
// not change the look.
QString TXlsxCellStyle::StyleKey() const
{
    const TFont &f = *m_font;
    QString key = f.Name + QLatin1Char('|') + QString::number(f.Size) + QLatin1Char('|')
                  + ColorToHex(f.Color) + QLatin1Char('|')
                  + QString::number(int(f.Style)) + QLatin1Char('|');
    // The colour counts only while it is used: two styles without a background get the same key
    // whatever their BackgroundColor holds. The border below works the same way.
    key += UseBackground ? ColorToHex(BackgroundColor) : QStringLiteral("none");
    key += QLatin1Char('|');
    key += UseBorder ? QStringLiteral("%1:%2").arg(int(m_border->Style)).arg(m_border->Color)
                     : QStringLiteral("none");
    key += QStringLiteral("|%1|%2|%3|").arg(int(Alignment)).arg(int(VerticalAligment))
               .arg(WrapText ? 1 : 0);
    // Appended as it is, outside any arg() call, so a percent sign in a code such as 0.00% is not
    // taken for a place marker.
    key += FormatCode;
    return key;
}

// ---- TXlsxStyleItem / TXlsxStyleList ----

TXlsxStyleItem::TXlsxStyleItem() : m_options(new TXlsxCellStyle(this)) {}
TXlsxStyleItem::~TXlsxStyleItem() = default;

void TXlsxStyleItem::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TXlsxStyleItem *>(source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    m_options->Assign(s->m_options);
    m_options->ColumnName = s->m_options->ColumnName;
}

TXlsxStyleList::TXlsxStyleList(QObject *parent)
    : TCollection(TCollection::ItemClass<TXlsxStyleItem>(), parent)
{
}

TXlsxStyleList::~TXlsxStyleList() = default;

TXlsxStyleItem *TXlsxStyleList::AddStyle(const TXlsxCellStyle *style)
{
    TXlsxStyleItem *item = Add();
    item->Options()->Assign(style);
    item->Options()->ColumnName = style->ColumnName;
    return item;
}

int TXlsxStyleList::FindXfByColumnName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Options()->ColumnName == name)
            return Items(i)->Options()->XfIndex;
    return -1;
}

// Asking for -1 would return the first item that has no index yet.
TXlsxStyleItem *TXlsxStyleList::FindByXf(int xf) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Options()->XfIndex == xf)
            return Items(i);
    return nullptr;
}

int TXlsxStyleList::FindSameStyle(const TXlsxCellStyle *style) const
{
    // The wanted key is built once, but each item's key is built anew on every search, so the cost
    // grows with the list.
    const QString key = style->StyleKey();
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Options()->StyleKey() == key)
            return Items(i)->Options()->XfIndex;
    return -1;
}

// ---- TTabrix4XlsxOptions ----

TTabrix4XlsxOptions::TTabrix4XlsxOptions(QObject *parent)
    : TPersistent(parent),
      m_header(new TXlsxCellStyle(this)),
      m_footer(new TXlsxCellStyle(this)),
      m_caption(new TXlsxCellStyle(this)),
      m_data(new TXlsxCellStyle(this)),
      m_strips(new TXlsxStyleList(this))
{
}

TTabrix4XlsxOptions::~TTabrix4XlsxOptions() = default;

void TTabrix4XlsxOptions::Assign(const TPersistent *source)
{
    // A null or foreign source leaves everything unchanged, without going to the base class as the
    // other Assign methods here do.
    const auto *s = qobject_cast<const TTabrix4XlsxOptions *>(source);
    if (!s)
        return;   // from anything else: nothing
    m_header->Assign(s->m_header);
    m_footer->Assign(s->m_footer);
    m_caption->Assign(s->m_caption);
    m_data->Assign(s->m_data);
    StripStyleType = s->StripStyleType;
    m_strips->Assign(s->m_strips);
}

} // namespace Office
