/*
 * Holds the look of OpenDocument paragraphs and cells, keeps it in ini sections and turns it into
 * attribute values. The style classes form a chain in which SetDefault, IsDefault, LoadFromIni,
 * SaveToIni and Assign treat a class's own fields and leave the rest to its base, so a new field
 * belongs in all five. The default values stand in SetDefault, in IsDefault and as the ini
 * fallbacks, and the three must agree. A strip style can borrow its border from the data style
 * known to its list. The functions at the end produce colours, widths, alignments and font
 * attributes as text.
 */
#include "writers/office/odf/Tabrix4ODFStyles.h"

#include "core/writers/WriterFont.h"
#include "writers/office/Tabrix4Common.h"
#include "writers/office/TabrixIniFile.h"
#include "writers/office/odf/Tabrix4BaseODFClass.h"
#include "writers/office/ooxml/Tabrix4MSOfficeCommon.h"

namespace Office {

const TFont &DefaultODFFont()
{
    // Made on the first call and never deleted, so the reference stays valid until the program
    // ends. SetDefault, IsDefault and LoadFromIni all read it, so a change here moves the three
    // together.
    static const TFont *font = [] {
        auto *f = new TFont();
        f->Name = QStringLiteral("Arial");
        f->Size = 10;
        f->Color = clBlack;
        return f;
    }();
    return *font;
}

// ---- TODFBorder ----

TODFBorder::TODFBorder(QObject *parent) : TPersistent(parent) {}

// Keeps the width within 0 to 10 units: 15 becomes 10 and -3 becomes 0. Loading and Assign go
// through here as well, so the range holds for their values too.
void TODFBorder::SetBorderWidth(int value) { m_width = qBound(0, value, 10); }

void TODFBorder::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TODFBorder *>(source);
    // A null source or one of another class gives a null cast and is left to the base class.
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    BorderStyle = s->BorderStyle;
    SetBorderWidth(s->m_width);
    BorderColor = s->BorderColor;
}

// ---- TODSParagraphStyle ----

TODSParagraphStyle::TODSParagraphStyle() : m_font(new TFont(this))
{
    // The class name is spelled out because an override in a derived class cannot run yet. Each
    // derived constructor that follows calls its own SetDefault, which sets these fields again and
    // then its own.
    TODSParagraphStyle::SetDefault();
}

TODSParagraphStyle::~TODSParagraphStyle() = default;

void TODSParagraphStyle::SetFont(const TFont *value)
{
    // Copies the values and keeps the same font object, so the caller still owns the one passed
    // in. Null and the style's own font are ignored.
    if (value && value != m_font)
        m_font->Assign(value);
}

bool TODSParagraphStyle::IsDefault() const
{
    // Has to hold right after SetDefault. The background colour counts even when AllowBackground
    // is false, so a changed but unused colour makes the style non-default.
    return *m_font == DefaultODFFont() && BackgroundColor == 0xFFFFFF && AllowBackground
           && Alignment == taODFLeft;
}

void TODSParagraphStyle::SetDefault()
{
    m_font->Assign(&DefaultODFFont());
    BackgroundColor = 0xFFFFFF;
    AllowBackground = true;
    Alignment = taODFLeft;
}

// Each key falls back to its default, so an absent section loads as the default style and nothing
// of the former state remains.
void TODSParagraphStyle::LoadFromIni(const TTabrixIniFile &ini, const QString &section)
{
    const TFont &d = DefaultODFFont();
    m_font->Name = ini.ReadString(section, QStringLiteral("FontName"), d.Name);
    m_font->Size = ini.ReadInteger(section, QStringLiteral("FontSize"), d.Size);
    m_font->Color = ini.ReadInteger(section, QStringLiteral("FontColor"), d.Color);
    // Starts empty and replaces the font's style as a whole, so a flag that was set before and is
    // missing in the file ends up cleared.
    TFont::TFontStyles style;
    const struct
    {
        const char *key;
        TFont::TFontStyle flag;
    } flags[] = {{"FontBold", TFont::fsBold},
                 {"FontItalic", TFont::fsItalic},
                 {"FontStrikeOut", TFont::fsStrikeOut},
                 {"FontUnderline", TFont::fsUnderline}};
    for (const auto &f : flags)
        if (ini.ReadBool(section, QLatin1String(f.key), false))
            style |= f.flag;
    m_font->Style = style;
    AllowBackground = ini.ReadBool(section, QStringLiteral("AllowBackground"), true);
    BackgroundColor = ini.ReadInteger(section, QStringLiteral("BackgroundColor"), 0xFFFFFF);
    const int align = ini.ReadInteger(section, QStringLiteral("HorAlignment"), 0);
    // The number comes from a file, so its range is checked before the cast; one outside the
    // enumeration becomes left alignment instead of an invalid value.
    Alignment = align >= taODFLeft && align <= taODFJustify ? TODFTextAlignment(align)
                                                            : taODFLeft;
}

// Writes every field, defaults included, under the keys LoadFromIni reads. Alignments are stored
// as numbers, so reordering the enumerators would change the meaning of saved files.
void TODSParagraphStyle::SaveToIni(TTabrixIniFile &ini, const QString &section) const
{
    ini.WriteString(section, QStringLiteral("FontName"), m_font->Name);
    ini.WriteInteger(section, QStringLiteral("FontSize"), m_font->Size);
    ini.WriteInteger(section, QStringLiteral("FontColor"), m_font->Color);
    ini.WriteBool(section, QStringLiteral("FontBold"), m_font->Style & TFont::fsBold);
    ini.WriteBool(section, QStringLiteral("FontItalic"), m_font->Style & TFont::fsItalic);
    ini.WriteBool(section, QStringLiteral("FontStrikeOut"), m_font->Style & TFont::fsStrikeOut);
    ini.WriteBool(section, QStringLiteral("FontUnderline"), m_font->Style & TFont::fsUnderline);
    ini.WriteBool(section, QStringLiteral("AllowBackground"), AllowBackground);
    ini.WriteInteger(section, QStringLiteral("BackgroundColor"), BackgroundColor);
    ini.WriteInteger(section, QStringLiteral("HorAlignment"), int(Alignment));
}

void TODSParagraphStyle::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TODSParagraphStyle *>(source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    // Copies the font's values rather than the pointer, so the two styles never share a font.
    m_font->Assign(s->m_font);
    BackgroundColor = s->BackgroundColor;
    AllowBackground = s->AllowBackground;
    Alignment = s->Alignment;
}

// ---- TODTParagraphStyle ----

TODTParagraphStyle::TODTParagraphStyle() { TODTParagraphStyle::SetDefault(); }

bool TODTParagraphStyle::IsDefault() const
{
    return TODSParagraphStyle::IsDefault() && HighlightColor == 0xFFFFFF && !AllowHighlight;
}

void TODTParagraphStyle::SetDefault()
{
    // The base part comes first and resets the font, background and alignment; only the highlight
    // is added here, white and switched off.
    TODSParagraphStyle::SetDefault();
    HighlightColor = 0xFFFFFF;
    AllowHighlight = false;
}

void TODTParagraphStyle::LoadFromIni(const TTabrixIniFile &ini, const QString &section)
{
    TODSParagraphStyle::LoadFromIni(ini, section);
    AllowHighlight = ini.ReadBool(section, QStringLiteral("AllowHighlight"), false);
    HighlightColor = ini.ReadInteger(section, QStringLiteral("HighlightColor"), 0xFFFFFF);
}

void TODTParagraphStyle::SaveToIni(TTabrixIniFile &ini, const QString &section) const
{
    TODSParagraphStyle::SaveToIni(ini, section);
    ini.WriteBool(section, QStringLiteral("AllowHighlight"), AllowHighlight);
    ini.WriteInteger(section, QStringLiteral("HighlightColor"), HighlightColor);
}

void TODTParagraphStyle::Assign(const TPersistent *source)
{
    // The highlight is copied only from a source that has one, while the base call below runs in
    // either case. A plain TODSParagraphStyle can therefore be assigned: its shared fields are
    // taken and the highlight here stays as it was.
    if (const auto *s = qobject_cast<const TODTParagraphStyle *>(source)) {
        HighlightColor = s->HighlightColor;
        AllowHighlight = s->AllowHighlight;
    }
    TODSParagraphStyle::Assign(source);
}

// ---- Cell styles ----

namespace {

// Shared by the ODS and ODT cell styles, which each keep their own VerticalAligment field on
// different bases. A missing or out-of-range number gives the bottom alignment.
TODFTextVerticalAligment ReadVerticalAlignment(const TTabrixIniFile &ini, const QString &section)
{
    const int v = ini.ReadInteger(section, QStringLiteral("VertAlignment"), taODFBottom);
    return v >= taODFTop && v <= taODFBottom ? TODFTextVerticalAligment(v) : taODFBottom;
}

} // namespace

TODSCellParagraphStyle::TODSCellParagraphStyle() : m_border(new TODFBorder(this))
{
    TODSCellParagraphStyle::SetDefault();
}

void TODSCellParagraphStyle::SetBorder(const TODFBorder *value)
{
    // Same rule as SetFont: the values are copied, the border object stays, and null or the own
    // border changes nothing.
    if (value && value != m_border)
        m_border->Assign(value);
}

bool TODSCellParagraphStyle::IsDefault() const
{
    // The border's width and colour count even when its style is none, so a width of 2 alone makes
    // the cell style non-default.
    return TODSParagraphStyle::IsDefault() && VerticalAligment == taODFBottom
           && m_border->BorderColor == 0 && m_border->BorderStyle == bsODFNone
           && m_border->BorderWidth() == 1;
}

void TODSCellParagraphStyle::SetDefault()
{
    TODSParagraphStyle::SetDefault();
    VerticalAligment = taODFBottom;
    if (m_border) {
        m_border->BorderStyle = bsODFNone;
        m_border->SetBorderWidth(1);
        m_border->BorderColor = 0;
    }
}

void TODSCellParagraphStyle::LoadFromIni(const TTabrixIniFile &ini, const QString &section)
{
    TODSParagraphStyle::LoadFromIni(ini, section);
    VerticalAligment = ReadVerticalAlignment(ini, section);
    // Only a stored 1 gives a solid border; any other number gives none.
    m_border->BorderStyle = ini.ReadInteger(section, QStringLiteral("BorderStyle"), 0) == 1
                                ? bsODFSolid
                                : bsODFNone;
    // The setter limits what the file holds, so a stored 40 loads as 10.
    m_border->SetBorderWidth(ini.ReadInteger(section, QStringLiteral("BorderWidth"), 1));
    m_border->BorderColor = ini.ReadInteger(section, QStringLiteral("BorderColor"), 0);
}

void TODSCellParagraphStyle::SaveToIni(TTabrixIniFile &ini, const QString &section) const
{
    TODSParagraphStyle::SaveToIni(ini, section);
    ini.WriteInteger(section, QStringLiteral("VertAlignment"), int(VerticalAligment));
    ini.WriteInteger(section, QStringLiteral("BorderStyle"), int(m_border->BorderStyle));
    ini.WriteInteger(section, QStringLiteral("BorderWidth"), m_border->BorderWidth());
    ini.WriteInteger(section, QStringLiteral("BorderColor"), m_border->BorderColor);
}

void TODSCellParagraphStyle::Assign(const TPersistent *source)
{
    // Works like the paragraph styles: a source without a border still passes on its font,
    // background and alignment, and the border here is kept.
    if (const auto *s = qobject_cast<const TODSCellParagraphStyle *>(source)) {
        VerticalAligment = s->VerticalAligment;
        m_border->Assign(s->m_border);
    }
    TODSParagraphStyle::Assign(source);
}

TODSStripCellParagraphStyle::TODSStripCellParagraphStyle()
{
    TODSStripCellParagraphStyle::SetDefault();
}

// With UseDataStyleBorder set, the style's own border is ignored and the data style's is returned.
// The result is null when the item is in no TODSStylesList or that list has no data style, so
// callers must check it.
const TODFBorder *TODSStripCellParagraphStyle::GetEffectiveBorder() const
{
    if (!UseDataStyleBorder)
        return Border();
    const auto *list = qobject_cast<const TODSStylesList *>(Collection());
    return list && list->DataStyle() ? list->DataStyle()->Border() : nullptr;
}

bool TODSStripCellParagraphStyle::IsDefault() const
{
    // Changes to the own border make the style non-default even while the data style's border is
    // the one in effect.
    return TODSCellParagraphStyle::IsDefault() && UseDataStyleBorder;
}

void TODSStripCellParagraphStyle::SetDefault()
{
    TODSCellParagraphStyle::SetDefault();
    // A new strip style follows the data style's border until this is switched off.
    UseDataStyleBorder = true;
}

void TODSStripCellParagraphStyle::LoadFromIni(const TTabrixIniFile &ini,
                                              const QString &section)
{
    TODSCellParagraphStyle::LoadFromIni(ini, section);
    UseDataStyleBorder = ini.ReadBool(section, QStringLiteral("UseDataStyleBorder"), true);
}

void TODSStripCellParagraphStyle::SaveToIni(TTabrixIniFile &ini, const QString &section) const
{
    TODSCellParagraphStyle::SaveToIni(ini, section);
    ini.WriteBool(section, QStringLiteral("UseDataStyleBorder"), UseDataStyleBorder);
}

void TODSStripCellParagraphStyle::Assign(const TPersistent *source)
{
    if (const auto *s = qobject_cast<const TODSStripCellParagraphStyle *>(source))
        UseDataStyleBorder = s->UseDataStyleBorder;
    TODSCellParagraphStyle::Assign(source);
}

TODTCellParagraphStyle::TODTCellParagraphStyle() { TODTCellParagraphStyle::SetDefault(); }

bool TODTCellParagraphStyle::IsDefault() const
{
    // The highlight is covered by the base test, so only the vertical alignment is added.
    return TODTParagraphStyle::IsDefault() && VerticalAligment == taODFBottom;
}

void TODTCellParagraphStyle::SetDefault()
{
    TODTParagraphStyle::SetDefault();
    VerticalAligment = taODFBottom;
}

void TODTCellParagraphStyle::LoadFromIni(const TTabrixIniFile &ini, const QString &section)
{
    TODTParagraphStyle::LoadFromIni(ini, section);
    VerticalAligment = ReadVerticalAlignment(ini, section);
}

void TODTCellParagraphStyle::SaveToIni(TTabrixIniFile &ini, const QString &section) const
{
    TODTParagraphStyle::SaveToIni(ini, section);
    ini.WriteInteger(section, QStringLiteral("VertAlignment"), int(VerticalAligment));
}

void TODTCellParagraphStyle::Assign(const TPersistent *source)
{
    // Copies the alignment when the source has one and always goes on to the base, which takes the
    // highlight, font and background as far as the source has them.
    if (const auto *s = qobject_cast<const TODTCellParagraphStyle *>(source))
        VerticalAligment = s->VerticalAligment;
    TODTParagraphStyle::Assign(source);
}

// ---- Lists ----

TODSStylesList::TODSStylesList(QObject *owner, const TODSCellParagraphStyle *dataStyle)
    : TCollection(TCollection::ItemClass<TODSStripCellParagraphStyle>(), owner),
      m_dataStyle(dataStyle)
{
}

// Takes no data style, unlike the ODS list, because its items have no border to borrow.
TODTStylesList::TODTStylesList(QObject *owner)
    : TCollection(TCollection::ItemClass<TODTCellParagraphStyle>(), owner)
{
}

// ---- Writing styles ----

QString ODFColor(int color) { return QLatin1Char('#') + ColorToHex(ResolveColor(color)); }

// Turns a count of units into centimetres and cuts the digits off after five characters, without
// rounding. A width of 2 at 0.05 gives "0.100000" and so "0.100cm"; 3 at 0.0353 gives "0.105900"
// and so "0.105cm". A product below 0.001 comes out as "0.000cm".
QString ODFBorderWidth(int width, double unitCm)
{
    if (width <= 0)
        return QStringLiteral("0cm");
    return QString::number(width * unitCm, 'f', 6).left(5) + QStringLiteral("cm");
}

// Appends to both lists in step, so entries already there keep their pairing. A plain font adds
// three pairs, a bold italic one five. Styles that are off add nothing, not even a "normal" value.
void AppendODFTextProperties(const TFont &font, QStringList &names, QStringList &values)
{
    names << QStringLiteral("style:font-name") << QStringLiteral("fo:font-size")
          << QStringLiteral("fo:color");
    // The font name is free text and needs escaping; the size and colour are built here from
    // numbers and hold no markup characters.
    values << EscapeODFAttribute(font.Name) << QString::number(font.Size) + QStringLiteral("pt")
           << ODFColor(font.Color);
    if (font.Style & TFont::fsItalic) {
        names << QStringLiteral("fo:font-style");
        values << QStringLiteral("italic");
    }
    if (font.Style & TFont::fsBold) {
        names << QStringLiteral("fo:font-weight");
        values << QStringLiteral("bold");
    }
    if (font.Style & TFont::fsUnderline) {
        names << QStringLiteral("style:text-underline-style")
              << QStringLiteral("style:text-underline-width")
              << QStringLiteral("style:text-underline-color");
        // "auto" and "font-color" tie the line's width and colour to the text, so no separate
        // colour has to be worked out.
        values << QStringLiteral("solid") << QStringLiteral("auto")
               << QStringLiteral("font-color");
    }
    if (font.Style & TFont::fsStrikeOut) {
        names << QStringLiteral("style:text-line-through-style");
        values << QStringLiteral("solid");
    }
}

// OpenDocument takes these values from XSL-FO, where "start" and "end" follow the writing
// direction: in left-to-right text they mean left and right. A value outside the enumeration ends
// up as "start".
QString ODFTextAlign(TODFTextAlignment value)
{
    switch (value) {
    case taODFRight: return QStringLiteral("end");
    case taODFCenter: return QStringLiteral("center");
    case taODFJustify: return QStringLiteral("justify");
    case taODFLeft: break;
    }
    return QStringLiteral("start");
}

QString ODFVerticalAlign(TODFTextVerticalAligment value)
{
    switch (value) {
    case taODFTop: return QStringLiteral("top");
    case taODFMiddle: return QStringLiteral("middle");
    // Bottom leaves the switch and shares the final return with values outside the enumeration, in
    // line with the default of the cell styles.
    case taODFBottom: break;
    }
    return QStringLiteral("bottom");
}

} // namespace Office
