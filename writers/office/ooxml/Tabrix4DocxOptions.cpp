/*
 * Implements the style and option objects of the DOCX export as trees of owned objects. Copying
 * runs down the tree: the options assign their styles, stripes and border, a style assigns its
 * font, so two trees never share a child. Each Assign tests the source with qobject_cast, which
 * yields null for a null pointer as well as for a foreign class, and then changes nothing.
 */
#include "writers/office/ooxml/Tabrix4DocxOptions.h"

#include "core/writers/WriterFont.h"
#include "writers/office/ooxml/Tabrix4XlsxOptions.h"

namespace Office {

// Both OOXML formats start from the same font.
const TFont &DocxDefaultFont() { return XlsxDefaultFont(); }

// ---- TDocxBorder ----

TDocxBorder::TDocxBorder(QObject *parent) : TPersistent(parent) {}

void TDocxBorder::Assign(const TPersistent *source)
{
    if (const auto *s = qobject_cast<const TDocxBorder *>(source)) {
        Style = s->Style;
        Color = s->Color;
    }
}

// ---- TDocxCellStyle ----

TDocxCellStyle::TDocxCellStyle(QObject *parent) : TPersistent(parent), m_font(new TFont(this))
{
    // Reset is virtual, but inside the constructor this class's version runs, so an override in a
    // derived class does not take part in construction.
    Reset();
}

// The font is a QObject child and is deleted with the style, so there is nothing to release here.
TDocxCellStyle::~TDocxCellStyle() = default;

void TDocxCellStyle::SetFont(const TFont *value)
{
    if (value && value != m_font)
        m_font->Assign(value);
}

void TDocxCellStyle::Reset()
{
    // The font is filled in place, never replaced, so pointers from Font() remain usable.
    m_font->Assign(&DocxDefaultFont());
    UseBackground = false;
    BackgroundColor = 0xFFFFFF;
    UseHighlight = false;
    HighlightColor = hcNone;
    Alignment = caLeft;
}

void TDocxCellStyle::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TDocxCellStyle *>(source);
    if (!s)
        return;
    m_font->Assign(s->m_font);
    UseBackground = s->UseBackground;
    BackgroundColor = s->BackgroundColor;
    UseHighlight = s->UseHighlight;
    HighlightColor = s->HighlightColor;
    Alignment = s->Alignment;
}

// ---- Stripes ----

TDocxStripStyle::TDocxStripStyle() : m_options(new TDocxCellStyle(this)) {}
TDocxStripStyle::~TDocxStripStyle() = default;

void TDocxStripStyle::Assign(const TPersistent *source)
{
    // Only the cell style is copied; the item's place in its collection is not touched.
    if (const auto *s = qobject_cast<const TDocxStripStyle *>(source))
        m_options->Assign(s->m_options);
}

// The item class given here makes the collection create TDocxStripStyle items, which the
// static_cast in Add() relies on.
TDocxStripStyleList::TDocxStripStyleList(QObject *parent)
    : TCollection(TCollection::ItemClass<TDocxStripStyle>(), parent)
{
}

TDocxStripStyleList::~TDocxStripStyleList() = default;

// ---- TTabrix4DocxOptions ----

TTabrix4DocxOptions::TTabrix4DocxOptions(QObject *parent)
    : TPersistent(parent),
      m_header(new TDocxCellStyle(this)),
      m_caption(new TDocxCellStyle(this)),
      m_data(new TDocxCellStyle(this)),
      m_footer(new TDocxCellStyle(this)),
      m_strips(new TDocxStripStyleList(this)),
      m_border(new TDocxBorder(this))
{
}

TTabrix4DocxOptions::~TTabrix4DocxOptions() = default;

void TTabrix4DocxOptions::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TTabrix4DocxOptions *>(source);
    if (!s)
        return;
    m_header->Assign(s->m_header);
    m_caption->Assign(s->m_caption);
    m_data->Assign(s->m_data);
    m_footer->Assign(s->m_footer);
    StripStyleType = s->StripStyleType;
    m_strips->Assign(s->m_strips);
    UseBorder = s->UseBorder;
    // When the source has its border switched off, this object keeps its own border style and
    // colour, and they show again once UseBorder is set to true.
    if (s->UseBorder)
        m_border->Assign(s->m_border);
    PageOrientation = s->PageOrientation;
}

} // namespace Office
