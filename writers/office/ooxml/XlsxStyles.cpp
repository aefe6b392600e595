/*
 * Collects cell styles into the numbered tables of a spreadsheet's styles part, writes that part,
 * and translates date-time patterns into number format codes. AddEntry puts a style into the list
 * and gives it ids for font, fill, border, number format and cell format; text keys in hash maps
 * let equal pieces share an id. Write later walks the same list and writes a piece where its id
 * first appears, which works because new ids are given in rising order. The counters live in the
 * list, the maps in the style sheet, and Clear resets both before a new table is built.
 */
#include "writers/office/ooxml/XlsxStyles.h"

#include "core/writers/CoreDataWriter.h"
#include "core/writers/WriterFont.h"
#include "writers/office/ooxml/Tabrix4XlsxOptions.h"
#include "writers/office/ooxml/OoxmlMarkup.h"
#include "writers/office/package/QXMLWriter.h"

namespace Office {

namespace {

// Fonts with equal keys share one font element, so the key has to cover each property Write puts
// into it. Names are compared as written: "Arial" and "arial" become two fonts.
QString FontKey(const TFont &f)
{
    QString key = f.Name + QLatin1Char('|') + QString::number(f.Size) + QLatin1Char('|')
                  + ColorToHex(f.Color);
    if (f.Style & TFont::fsBold)
        key += QLatin1String("|b");
    if (f.Style & TFont::fsItalic)
        key += QLatin1String("|i");
    if (f.Style & TFont::fsUnderline)
        key += QLatin1String("|u");
    return key;
}

/// A white background and an unused one are both "no fill" (fill 0).
QString FillKey(const TXlsxCellStyle &s)
{
    // Only the low 24 bits decide whether the colour is white; a set top byte does not turn white
    // into a fill.
    return s.UseBackground && (s.BackgroundColor & 0xFFFFFF) != 0xFFFFFF
               ? ColorToHex(s.BackgroundColor)
               : QString();
}

// A style without a border has the empty key. Unlike the empty fill key, this one is entered in
// the map like any other, so borderless styles share the id that the first of them received.
QString BorderKey(const TXlsxCellStyle &s)
{
    return s.UseBorder ? S("%1|%2").arg(int(s.Border()->Style))
                             .arg(ColorToHex(s.Border()->Color))
                       : QString();
}

// Built from the ids, not from the properties behind them, so GiveIds can call it only after the
// four ids are set.
QString XfKey(const TXlsxCellStyle &s)
{
    return S("%1|%2|%3|%4|%5|%6|%7")
        .arg(s.NumFmtId).arg(s.FontId).arg(s.FillId).arg(s.BorderId)
        .arg(int(s.Alignment)).arg(int(s.VerticalAligment)).arg(s.WrapText ? 1 : 0);
}

/// ECMA-376 colours are ARGB: opaque.
QString Argb(int color) { return S("FF") + ColorToHex(color); }

} // namespace

// Only stores the list; Clear is what gives the counters their start values.
TXlsxStyleSheet::TXlsxStyleSheet(TXlsxStyleList *table) : m_table(table) {}
TXlsxStyleSheet::~TXlsxStyleSheet() = default;

// Counters and maps go back together: a key left in a map would hand out an id whose element is no
// longer counted or written.
void TXlsxStyleSheet::Clear()
{
    m_table->Clear();
    m_table->XfCount = m_table->NumFmtCount = m_table->FontCount = m_table->BorderCount = 0;
    m_table->FillCount = 2;   // 0 "none" and 1 "gray125" are always there
    m_fonts.clear();
    m_fills.clear();
    m_borders.clear();
    m_numFmts.clear();
    m_xfs.clear();
    m_styles.clear();
}

// Returns the cell-format index for the added style, which may be that of an earlier entry. Ids
// and keys are worked out once, here, so changing an entry's properties afterwards would leave
// them out of step.
int TXlsxStyleSheet::AddEntry(const TXlsxCellStyle *style)
{
    const int position = m_table->Count();
    TXlsxCellStyle *entry = m_table->AddStyle(style)->Options();
    GiveIds(entry, position);
    const QString key = entry->StyleKey();
    // The first entry with a key keeps it, so FindSameStyle returns the earliest index even when a
    // later entry with the same key received another one.
    if (!m_styles.contains(key))
        m_styles.insert(key, entry->XfIndex);
    return entry->XfIndex;
}

int TXlsxStyleSheet::FindSameStyle(const TXlsxCellStyle *style) const
{
    return m_styles.value(style->StyleKey(), -1);
}

// Sets the ids of one entry, reusing the id of an equal piece or taking the next free one. The
// position decides how the cell format is numbered.
void TXlsxStyleSheet::GiveIds(TXlsxCellStyle *s, int position)
{
    TXlsxStyleList &t = *m_table;
    const QString font = FontKey(*s->Font());
    auto f = m_fonts.constFind(font);
    // The map receives the current count as the new id, then the same number is returned and the
    // counter moves on. With two fonts known, a third gets id 2 and the count becomes 3.
    s->FontId = f != m_fonts.constEnd() ? *f : (m_fonts.insert(font, t.FontCount), t.FontCount++);

    const QString fill = FillKey(*s);
    // No fill is fixed as id 0 and never enters the map. Real fills start at 2, after the two
    // patterns Write always puts first.
    if (fill.isEmpty()) {
        s->FillId = 0;
    } else {
        auto it = m_fills.constFind(fill);
        s->FillId = it != m_fills.constEnd() ? *it : (m_fills.insert(fill, t.FillCount),
                                                       t.FillCount++);
    }

    const QString border = BorderKey(*s);
    auto b = m_borders.constFind(border);
    s->BorderId = b != m_borders.constEnd() ? *b : (m_borders.insert(border, t.BorderCount),
                                                    t.BorderCount++);

    // Id 0 is the built-in General format, so an empty code needs no element of its own.
    if (s->FormatCode.isEmpty()) {
        s->NumFmtId = 0;
    } else {
        // Codes are compared as written: "AM/PM" and "am/pm" are shown differently.
        auto n = m_numFmts.constFind(s->FormatCode);
        // Ids below 164 are reserved for built-in formats. The first code gets 164, a second
        // different one 165, and a repeat of the first gets 164 again.
        s->NumFmtId = n != m_numFmts.constEnd() ? *n
                                                : (m_numFmts.insert(s->FormatCode,
                                                                    164 + t.NumFmtCount),
                                                   164 + t.NumFmtCount++);
    }

    const QString xf = XfKey(*s);
    // The first five entries keep their position as index even when two are alike, so callers can
    // rely on these numbers. If entries 1 and 3 are equal, they stay 1 and 3, the map keeps 1, and
    // an equal entry added later gets 1. From the sixth entry on, equal formats share an index.
    if (position < 5) {
        s->XfIndex = position;
        if (!m_xfs.contains(xf))
            m_xfs.insert(xf, position);
        t.XfCount = qMax(t.XfCount, position + 1);
    } else {
        auto x = m_xfs.constFind(xf);
        s->XfIndex = x != m_xfs.constEnd() ? *x : (m_xfs.insert(xf, t.XfCount), t.XfCount++);
    }
}

// Needs at least the first entry in the list: index 0 of the fonts, borders and cell formats is
// fixed markup standing for that entry, and the counts include it. Its own font, fill and border
// are not read, so it has to be the plain default style. The sections follow the fixed sequence of
// the style sheet schema.
void TXlsxStyleSheet::Write(TQXMLWriter &w) const
{
    const TXlsxStyleList &t = *m_table;
    w.OpenElement(S("styleSheet"), {S("xmlns")},
                  {S("http://schemas.openxmlformats.org/spreadsheetml/2006/main")});
    const QString val = S("val");

    if (t.NumFmtCount > 0) {
        w.OpenElement(S("numFmts"), {S("count")},
                      {QString::number(t.NumFmtCount)});
        // Starts just below the first custom id. For entries with the ids 164, 0, 165, 164 the
        // elements are written at the first and third; the others are not above the highest id so
        // far. This loop starts at entry 0 because number formats have no fixed first element.
        int highest = 163;
        for (int i = 0; i < t.Count(); ++i) {
            const TXlsxCellStyle *s = t.Items(i)->Options();
            if (s->NumFmtId > highest) {
                highest = s->NumFmtId;
                w.WriteEmptyElement(S("numFmt"),
                                    {S("numFmtId"), S("formatCode")},
                                    {QString::number(s->NumFmtId), EscapeXmlText(s->FormatCode)});
            }
        }
        w.EndElement(true);
    }

    w.OpenElement(S("fonts"), {S("count")},
                  {QString::number(t.FontCount)});
    // Font 0, the workbook's default font.
    w.StartElement(S("font"));
    w.WriteEmptyElement(S("sz"), {val}, {S("11")});
    w.WriteEmptyElement(S("color"), {S("theme")}, {S("1")});
    w.WriteEmptyElement(S("name"), {val}, {S("Calibri")});
    w.WriteEmptyElement(S("family"), {val}, {S("2")});
    w.WriteEmptyElement(S("charset"), {val}, {S("1")});
    w.WriteEmptyElement(S("scheme"), {val}, {S("minor")});
    w.EndElement(true);
    // An element's place in the list is its id, so each new id has to be written once and in
    // rising order. Font ids 0, 1, 1, 2, 1 give elements at entries 1 and 3, after the fixed font
    // 0.
    int highest = 0;
    for (int i = 1; i < t.Count(); ++i) {
        const TXlsxCellStyle *s = t.Items(i)->Options();
        if (s->FontId <= highest)
            continue;
        highest = s->FontId;
        const TFont &f = *s->Font();
        w.StartElement(S("font"));
        if (f.Style & TFont::fsBold)
            w.WriteEmptyElement(S("b"), {}, {});
        if (f.Style & TFont::fsItalic)
            w.WriteEmptyElement(S("i"), {}, {});
        if (f.Style & TFont::fsUnderline)
            w.WriteEmptyElement(S("u"), {}, {});
        w.WriteEmptyElement(S("sz"), {val}, {QString::number(f.Size)});
        w.WriteEmptyElement(S("color"), {S("rgb")}, {Argb(f.Color)});
        // An empty name is the writer's own font (a reader refuses an empty name).
        w.WriteEmptyElement(S("name"), {val},
                            {f.Name.trimmed().isEmpty() ? S("Calibri") : EscapeXmlText(f.Name)});
        w.WriteEmptyElement(S("family"), {val}, {S("2")});
        w.EndElement(true);
    }
    w.EndElement(true);

    w.OpenElement(S("fills"), {S("count")},
                  {QString::number(t.FillCount)});
    // Spreadsheet programs reserve the first two fills for these patterns. They are the 2 that
    // FillCount starts with, and the reason why the search below starts above id 1.
    for (const char *pattern : {"none", "gray125"}) {
        w.StartElement(S("fill"));
        w.WriteEmptyElement(S("patternFill"), {S("patternType")},
                            {QLatin1String(pattern)});
        w.EndElement(true);
    }
    highest = 1;
    for (int i = 1; i < t.Count(); ++i) {
        const TXlsxCellStyle *s = t.Items(i)->Options();
        if (s->FillId <= highest)
            continue;
        highest = s->FillId;
        w.StartElement(S("fill"));
        w.OpenElement(S("patternFill"), {S("patternType")},
                      {S("solid")});
        // In a solid pattern the foreground colour fills the cell, so the style's background
        // colour goes here.
        w.WriteEmptyElement(S("fgColor"), {S("rgb")},
                            {Argb(s->BackgroundColor)});
        w.EndElement(true);
        w.EndElement(true);
    }
    w.EndElement(true);

    w.OpenElement(S("borders"), {S("count")},
                  {QString::number(t.BorderCount)});
    const char *const sides[] = {"left", "right", "top", "bottom"};
    // Border 0 has empty sides, meaning no lines; it is what the borderless styles refer to.
    w.StartElement(S("border"));
    for (const char *side : sides)
        w.WriteEmptyElement(QLatin1String(side), {}, {});
    w.WriteEmptyElement(S("diagonal"), {}, {});
    w.EndElement(true);
    highest = 0;
    for (int i = 1; i < t.Count(); ++i) {
        const TXlsxCellStyle *s = t.Items(i)->Options();
        if (s->BorderId <= highest)
            continue;
        highest = s->BorderId;
        w.StartElement(S("border"));
        // All four sides take the same line and colour, which is why the border key needs only one
        // pair. The schema fixes the order of the sides, with the diagonal last.
        for (const char *side : sides) {
            w.OpenElement(QLatin1String(side), {S("style")},
                          {XlsxBorderWord(s->Border()->Style)});
            // Black is written as index 64, the system's foreground colour, and not as a fixed RGB
            // value.
            if (s->Border()->Color == 0)
                w.WriteEmptyElement(S("color"), {S("indexed")},
                                    {S("64")});
            else
                w.WriteEmptyElement(S("color"), {S("rgb")},
                                    {Argb(s->Border()->Color)});
            w.EndElement(true);
        }
        w.WriteEmptyElement(S("diagonal"), {}, {});
        w.EndElement(true);
    }
    w.EndElement(true);

    const QStringList ids = {S("numFmtId"), S("fontId"),
                             S("fillId"), S("borderId")};
    const QString zero = S("0");
    // The single base format. Each cell format below refers to it with xfId 0, as does the named
    // style "Normal".
    w.OpenElement(S("cellStyleXfs"), {S("count")}, {S("1")});
    w.WriteEmptyElement(S("xf"), ids, {zero, zero, zero, zero});
    w.EndElement(true);

    w.OpenElement(S("cellXfs"), {S("count")},
                  {QString::number(t.XfCount)});
    w.WriteEmptyElement(S("xf"), ids + QStringList{S("xfId")},
                        {zero, zero, zero, zero, zero});
    // Entries that share a cell format are skipped here. Indexes 0 to 4, 5, 1, 6 give seven
    // elements, which matches an XfCount of 7.
    highest = 0;
    for (int i = 1; i < t.Count(); ++i) {
        const TXlsxCellStyle *s = t.Items(i)->Options();
        if (s->XfIndex <= highest)
            continue;
        highest = s->XfIndex;
        // Names and values are parallel lists: each addition to one needs its partner in the other
        // at the same place.
        QStringList names = ids;
        QStringList values = {QString::number(s->NumFmtId), QString::number(s->FontId),
                              QString::number(s->FillId), QString::number(s->BorderId)};
        names << S("xfId");
        values << zero;
        if (s->NumFmtId > 0) {
            names << S("applyNumberFormat");
            values << S("1");
        }
        names << S("applyFont") << S("applyFill")
              << S("applyBorder");
        values << S("1") << S("1") << S("1");
        // Left, bottom and unwrapped together need no alignment element. Otherwise only the
        // properties that differ from these are written.
        const bool aligned = s->Alignment != caLeft || s->VerticalAligment != cvaBottom
                             || s->WrapText;
        if (aligned) {
            names << S("applyAlignment");
            values << S("1");
        }
        w.OpenElement(S("xf"), names, values);
        if (aligned) {
            QStringList an, av;
            if (s->Alignment != caLeft) {
                an << S("horizontal");
                av << HorizontalAlignmentWord(s->Alignment);
            }
            if (s->VerticalAligment != cvaBottom) {
                an << S("vertical");
                av << VerticalAlignmentWord(s->VerticalAligment);
            }
            if (s->WrapText) {
                an << S("wrapText");
                av << S("1");
            }
            w.WriteEmptyElement(S("alignment"), an, av);
        }
        w.EndElement(true);
    }
    w.EndElement(true);

    w.OpenElement(S("cellStyles"), {S("count")}, {S("1")});
    w.WriteEmptyElement(S("cellStyle"),
                        {S("name"), S("xfId"),
                         S("builtinId")},
                        {S("Normal"), zero, zero});
    w.EndElement(true);
    w.WriteEmptyElement(S("dxfs"), {S("count")}, {zero});
    w.WriteEmptyElement(S("tableStyles"),
                        {S("count"), S("defaultTableStyle"),
                         S("defaultPivotStyle")},
                        {zero, S("TableStyleMedium9"),
                         S("PivotStyleLight16")});
    w.WriteEmptyElement(S("colors"), {}, {});
    w.EndElement(true);
}

// ---- Date-time patterns ----

namespace {

void AppendLiteral(QString &out, QChar c)
{
    // Characters a number format shows as they are; every other one is escaped, so that no
    // letter of a literal reads as a format code.
    if (c == u' ' || c == u'-' || c == u'/' || c == u':' || c == u',' || c == u'.'
        || c == u'(' || c == u')')
        out += c;
    else {
        out += QLatin1Char('\\');
        out += c;
    }
}

// Walks the pattern in runs of the same letter, ignoring case, and appends the matching format
// code to out. Some tokens stand for a whole pattern from the format settings and are translated
// by a nested call. Such a pattern could contain the same token again, so level limits the
// nesting: levels 0 and 1 expand, at level 2 these tokens add nothing.
void Translate(const QString &f, QChar dateSep, QChar timeSep, QString &out, int level)
{
    const TFormatSettings &fs = TFormatSettings::Default();
    const int n = int(f.size());
    QChar lastToken;
    int i = 0;
    while (i < n) {
        const QChar start = f.at(i);
        // Keeps ISO patterns intact: "yyyy-MM-ddTHH:mm" with the separators - and : gives
        // "yyyy-mm-dd\Thh:mm". It does not touch lastToken.
        if (start == u'T') {   // a capital T is always a literal
            AppendLiteral(out, start);
            ++i;
            continue;
        }
        QChar token = start.toUpper();
        int count = 1;
        // A capital T ends a run of small t, since the two mean different things.
        while (i + count < n && f.at(i + count).toUpper() == token && f.at(i + count) != u'T')
            ++count;
        if (token.isLetter() && token.unicode() < 128) {
            // An M run is minutes when the last letter token was an hour. Separators and quoted
            // text do not change lastToken, so "hh:mm" is read as hours and minutes, while the
            // "MM" in "yyyy-MM" stays a month.
            if (token == u'M' && lastToken == u'H')
                token = QLatin1Char('N');
            lastToken = token;
        }
        switch (token.unicode()) {
        case 'Y':
            out += count <= 2 ? QLatin1String("yy") : QLatin1String("yyyy");
            break;
        case 'M':
            // Capped at four because five m in a number format show only the first letter of the
            // month.
            out += QString(qMin(count, 4), QLatin1Char('m'));
            break;
        case 'D':
            // One to four d are day codes in both notations. Five stand for the short date format
            // of the settings, six or more for the long one.
            if (count <= 4)
                out += QString(count, QLatin1Char('d'));
            else if (level < 2)
                Translate(count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, dateSep,
                          timeSep, out, level + 1);
            break;
        case 'H':
            out += count >= 2 ? QLatin1String("hh") : QLatin1String("h");
            break;
        case 'N':
            out += count >= 2 ? QLatin1String("mm") : QLatin1String("m");
            break;
        case 'S':
            out += count >= 2 ? QLatin1String("ss") : QLatin1String("s");
            break;
        case 'Z':
            // Fractions of a second follow the seconds' point.
            if (!out.endsWith(QLatin1Char('.')))
                out += QLatin1Char('.');
            out += count == 1 ? QLatin1String("0") : QLatin1String("000");
            break;
        case 'T':   // lower-case t: the short or long time
            if (level < 2)
                Translate(count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dateSep, timeSep,
                          out, level + 1);
            break;
        case 'C':
            if (level < 2) {
                Translate(fs.ShortDateFormat, dateSep, timeSep, out, level + 1);
                out += QLatin1Char(' ');
                Translate(fs.LongTimeFormat, dateSep, timeSep, out, level + 1);
            }
            break;
        case 'A': {
            // The marker has to be taken as a whole, with count set to its length. Read letter by
            // letter, its slash would become the date separator and its m a month. An a that
            // starts no marker is a single literal, whatever the length of its run.
            const QStringView rest = QStringView(f).mid(i);
            if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                out += QLatin1String("AM/PM");
                count = 5;
            } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                out += QLatin1String("A/P");
                count = 3;
            } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                out += QLatin1String("AM/PM");
                count = 4;
            } else {
                AppendLiteral(out, start);
                count = 1;
            }
            break;
        }
        case '\'':
        case '"': {
            // Text runs to the next quote of the same kind, or to the end of the pattern when
            // there is none. For "'at' hh" the closing quote is at 3, the literal is "at" and
            // count becomes 4, which skips both quotes.
            const int close = int(f.indexOf(start, i + 1));
            const int end = close < 0 ? n : close;
            const QString literal = f.mid(i + 1, end - i - 1);
            if (!literal.isEmpty()) {
                out += QLatin1Char('"');
                // Inner double quotes are dropped because they would end the quoted literal in the
                // number format.
                for (QChar c : literal)
                    if (c != u'"')
                        out += c;
                out += QLatin1Char('"');
            }
            count = (close < 0 ? n : close + 1) - i;
            break;
        }
        case '/':
            // The pattern's slash is a placeholder for the caller's separator. Count is set to 1,
            // so a double slash gives two separators, one per pass.
            AppendLiteral(out, dateSep);
            count = 1;
            break;
        case ':':
            AppendLiteral(out, timeSep);
            count = 1;
            break;
        default:
            // Takes the characters from the pattern, not from token, to keep their case.
            for (int k = 0; k < count; ++k)
                AppendLiteral(out, f.at(i + k));
            break;
        }
        i += count;
    }
}

} // namespace

// An empty pattern gives an empty code, which GiveIds treats as General when it is used as a
// format code. The result is not XML-escaped; Write does that for the codes it puts out.
QString DateTimePatternToNumberFormat(const QString &pattern, QChar dateSeparator,
                                      QChar timeSeparator)
{
    QString out;
    Translate(pattern, dateSeparator, timeSeparator, out, 0);
    return out;
}

} // namespace Office
