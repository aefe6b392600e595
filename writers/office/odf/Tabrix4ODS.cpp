/*
 * Streams one spreadsheet table into the fragment table.xml while the records arrive, and writes
 * the styles only when the run ends. BeginExport creates the package, opens the table and writes
 * the header lines; the caption and data rows are appended to the same open fragment; EndExport
 * adds the footer, closes the table, writes the style fragments, joins the fragments into
 * content.xml and styles.xml and zips the package. m_file lives from BeginExport to EndExport, and
 * the row methods do nothing without it. Rows refer to cell styles by name only, so a name used in
 * a row must match one written later by WriteCellStyles.
 */
#include "writers/office/odf/Tabrix4ODS.h"

#include "core/writers/WriterFont.h"
#include "writers/office/package/QXMLWriter.h"

#include <QDateTime>

#include <cmath>
#include <vector>

namespace Office {

namespace {

QString Ods(const char *text) { return QString::fromLatin1(text); }

/// Largest integer a spreadsheet number (a double) holds exactly.
constexpr qint64 OdsMaxExactInteger = qint64(1) << 53;

/// \a value (0 up to 10^width - 1) in \a width digits with leading zeros; returns the end.
char *Digits(char *p, int value, int width)
{
    // Fills from the last digit backwards, so 7 in width 3 becomes 007. A value with more digits
    // than the width would lose its leading ones, which is why the year goes through here only up
    // to 9999.
    for (int i = width - 1; i >= 0; --i) {
        p[i] = char('0' + value % 10);
        value /= 10;
    }
    return p + width;
}

/// The value attributes of a typed cell, or false when the cell is a text cell.
bool OdsCellValue(TTabrixColType type, const QVariant &value, QString &valueType,
                  QString &valueName, QString &valueText)
{
    if (!value.isValid() || value.isNull())
        return false;
    // The number cases break out to the shared ending below the switch, while the date and time
    // cases set their own type and attribute name and return directly. A return of false makes the
    // caller write a text cell, so a value that does not convert still appears as its formatted
    // text.
    switch (type) {
    case ectInteger: case ectBigint: {
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        // Both ends are accepted: 9007199254740992 is still a number cell, while 9007199254740993
        // has no exact double and becomes text.
        if (!ok || v < -OdsMaxExactInteger || v > OdsMaxExactInteger)
            return false;
        valueText = QString::number(v);
        break;
    }
    case ectFloat: case ectCurrency:
        if (value.typeId() == QMetaType::QString) {
            // An exact decimal: a number while a double keeps all its digits.
            valueText = value.toString();
            // Fifteen significant digits is the most that a double carries for every decimal; with
            // sixteen the last digit could change, so such a value stays text.
            if (DecimalSignificantDigits(valueText) > 15)
                return false;
        } else {
            valueText = GeneralNumberText(value.toDouble());
            if (valueText.isEmpty())
                return false;   // NaN, infinity
        }
        break;
    case ectDate: case ectDateTime: {
        const QDateTime v = value.toDateTime();
        // Qt counts years before the common era as negative, and those go out as text.
        if (!v.date().isValid() || v.date().year() < 1)
            return false;
        static const QString date = Ods("date"), dateValue = Ods("office:date-value");
        valueType = date;
        valueName = dateValue;
        // A date without a usable time counts as midnight.
        const QTime t = v.time().isValid() ? v.time() : QTime(0, 0);
        const QDate d = v.date();
        if (d.year() <= 9999) {
            // The longest text, such as 2024-12-31T23:59:59.999, takes 23 characters. No
            // terminator is needed, because the length is passed on when the string is made.
            char buf[24];
            char *p = Digits(buf, d.year(), 4);
            *p++ = '-';
            p = Digits(p, d.month(), 2);
            *p++ = '-';
            p = Digits(p, d.day(), 2);
            // A date-time column always gets its time part. A date column gets one only when the
            // value carries a time: 2024-03-05 at midnight stays 2024-03-05, but at 14:30 it
            // becomes 2024-03-05T14:30:00, so the time is not lost.
            if (type == ectDateTime || t != QTime(0, 0)) {
                *p++ = 'T';
                p = Digits(p, t.hour(), 2);
                *p++ = ':';
                p = Digits(p, t.minute(), 2);
                *p++ = ':';
                p = Digits(p, t.second(), 2);
                if (t.msec()) {
                    *p++ = '.';
                    p = Digits(p, t.msec(), 3);
                }
            }
            valueText = QString::fromLatin1(buf, p - buf);
            return true;
        }
        // Years above 9999 do not fit the four-digit path above, so Qt formats them, under the
        // same rule for when the time is added.
        valueText = d.toString(Ods("yyyy-MM-dd"));
        if (type == ectDateTime || t != QTime(0, 0))
            valueText += t.toString(t.msec() ? Ods("'T'HH:mm:ss.zzz") : Ods("'T'HH:mm:ss"));
        return true;
    }
    case ectTime: {
        const QTime t = value.toDateTime().time();
        if (!t.isValid())
            return false;
        valueType = Ods("time");
        valueName = Ods("office:time-value");
        // A time of day is written as a duration: 09:05:07 gives PT09H05M07S, and with 250
        // milliseconds PT09H05M07.250S.
        valueText = QStringLiteral("PT%1H%2M%3S")
                        .arg(t.hour(), 2, 10, QLatin1Char('0'))
                        .arg(t.minute(), 2, 10, QLatin1Char('0'))
                        .arg(t.msec() ? t.toString(Ods("ss.zzz")) : t.toString(Ods("ss")));
        return true;
    }
    default:
        return false;
    }
    static const QString floatType = Ods("float"), value = Ods("office:value");
    valueType = floatType;
    valueName = value;
    return true;
}

/// The attributes of a typed cell up to its value's text (" office:value-type="float"
/// office:value=""), made once per kind of value and thread.
const QByteArray &TypedValueOpening(const QString &type, const QString &name)
{
    struct TMade
    {
        QString Type, Name;
        QByteArray Bytes;
    };
    // The caller passes three kinds of value (float, date, time), so a linear search is enough.
    // The returned reference points into this vector and may dangle once a new kind is added; use
    // it before the next call.
    static thread_local std::vector<TMade> made;
    for (const TMade &m : made)
        if (m.Type == type && m.Name == name)
            return m.Bytes;
    // Starts with the quote that closes the style name the caller left open, and ends just inside
    // the quotes of the value attribute. The caller must follow it with the value and a closing
    // quote.
    const QString bytes = QStringLiteral("\" office:value-type=\"") + type + QStringLiteral("\" ")
                          + name + QStringLiteral("=\"");
    made.push_back({type, name, bytes.toUtf8()});
    return made.back().Bytes;
}

} // namespace

// ---- Options ----

TTabrixODSOptions::TTabrixODSOptions(QObject *owner)
    : TPersistent(owner),
      m_header(new TODSCellParagraphStyle()),
      m_footer(new TODSCellParagraphStyle()),
      m_caption(new TODSCellParagraphStyle()),
      m_data(new TODSCellParagraphStyle())
{
    // As children of the options, the four styles are deleted together with them.
    for (TODSCellParagraphStyle *s : {m_header, m_footer, m_caption, m_data})
        s->setParent(this);
    // The stripe list keeps a pointer to the data style, from which a stripe can take its border.
    // It is therefore made after m_data, and m_data must stay the same object for as long as the
    // list exists.
    m_strips = new TODSStylesList(this, m_data);
}

TTabrixODSOptions::~TTabrixODSOptions() = default;

// Copies into the existing style objects instead of replacing them, so pointers handed out by the
// getters and the one held by the stripe list stay valid. FontNames is working state of a run and
// is not copied.
void TTabrixODSOptions::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TTabrixODSOptions *>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    m_header->Assign(s->m_header);
    m_footer->Assign(s->m_footer);
    m_caption->Assign(s->m_caption);
    m_data->Assign(s->m_data);
    m_strips->Assign(s->m_strips);
    StripStyle = s->StripStyle;
}

// ---- Component ----

TTabrix4ODS::TTabrix4ODS(QObject *owner)
    : TTabrix4AdvancedText(owner), SheetName(GetText(sDefaultSheetName)),
      m_options(new TTabrixODSOptions(this))
{
}

TTabrix4ODS::~TTabrix4ODS() = default;

// Copies the contents and takes no ownership. Null and the component's own options object are
// ignored.
void TTabrix4ODS::SetODSOptions(const TTabrixODSOptions *value)
{
    if (value && value != m_options)
        m_options->Assign(value);
}

// The sheet name is checked before the run starts, so an empty one fails before any file is
// touched. An exception from RunExport skips AfterExecute.
void TTabrix4ODS::Execute()
{
    if (SheetName.isEmpty())
        throw ETabrixError(Ods("Sheet name is not defined"));
    RunExport();
    AfterExecute();
}

// Counters are reset here so that the component can run again. The file name is checked before the
// target folder is made and before m_file exists, so that failure leaves nothing to clean up.
void TTabrix4ODS::BeginExport()
{
    TTabrix4AdvancedText::BeginExport();
    m_rowCount = 0;
    m_sheetRows = 0;
    m_dropped = 0;
    if (FileName.isEmpty())
        throw ETabrixError(Ods("File name is not defined"));
    const QString target = ResolvedFileName(FileName);
    ForceFileFolder(target);
    try {
        m_file = std::make_unique<TBaseODFFile>();
        m_file->DocumentKind = TBaseODFFile::dkSpreadsheet;
        m_file->SetFileName(target);
        m_file->Convert();
        m_file->CreatePartFile(Ods("table.xml"), true);
        m_file->CreatePartWriter();
        m_file->CheckPartFile();
        m_file->WritePart(15, QString(), {EscapeODFAttribute(SheetName), Ods("DefaultTableStyle")},
                          {Ods("table:name"), Ods("table:style-name")});
        // One column element per item of the row; they have to stand before the first table row.
        for (int i = 0; i < Row()->Count(); ++i)
            m_file->WritePart(19, QString(), {Ods("DefaultColumnStyle")},
                              {Ods("table:style-name")});
        WriteLinesRow(Header, Ods("Header"));
    } catch (...) {
        m_file.reset();   // the temporary tree goes with it
        throw;
    }
}

// Puts all lines into a single cell, one paragraph each, so three header lines still make one
// table row. An empty list writes no row and does not count as one.
void TTabrix4ODS::WriteLinesRow(const QStringList &lines, const QString &style)
{
    if (lines.isEmpty())
        return;
    // The check receives the number of rows already in the table, 0 for the first. Header,
    // caption, data and footer rows share this count, whereas m_rowCount counts the records alone.
    CheckSheetRoom(m_sheetRows++, FileName);
    m_file->WritePart(16, QString(), {Ods("DefaultRowStyle")}, {Ods("table:style-name")});
    m_file->WritePart(17, QString(), {style, Ods("string")},
                      {Ods("table:style-name"), Ods("office:value-type")});
    for (const QString &line : lines)
        m_file->WritePart(18, Escape(line));
    m_file->WritePart(1017);
    m_file->WritePart(1016);
}

// Writes one string cell per column, all with the CaptionRow style. Captions go through Escape as
// well, so characters dropped from them count towards the final warning.
void TTabrix4ODS::WriteCaptionRow()
{
    if (!m_file)
        return;
    CheckSheetRoom(m_sheetRows++, FileName);
    m_file->WritePart(16, QString(), {Ods("DefaultRowStyle")}, {Ods("table:style-name")});
    for (int i = 0; i < Columns()->Count(); ++i) {
        m_file->WritePart(17, QString(), {Ods("CaptionRow"), Ods("string")},
                          {Ods("table:style-name"), Ods("office:value-type")});
        m_file->WritePart(18, Escape(GetColumnCaption(i)));
        m_file->WritePart(1017);
    }
    m_file->WritePart(1016);
}

void TTabrix4ODS::WriteDataRow()
{
    if (!m_file)
        return;
    static const QString stripStyle = Ods("StripStyle");
    CheckSheetRoom(m_sheetRows++, FileName);
    // Raised before the stripe is chosen, because row stripes are numbered from 1.
    ++m_rowCount;
    // The row goes straight into the part, the markup as bytes and only the values as text:
    // the same bytes as the part writer's tags.
    TQXMLWriter &w = *m_file->PartWriter();
    w.WriteRaw(QByteArrayLiteral("<table:table-row table:style-name=\"DefaultRowStyle\" >"));
    const int strips = m_options->StripStylesList()->Count();
    // An empty stripe list switches striping off whatever StripStyle says; otherwise the
    // remainders below would divide by zero.
    const TODFStripStyleType stripType = strips > 0 ? m_options->StripStyle : sstNone;
    QString valueType, valueName, valueText;
    for (int j = 0; j < Row()->Count(); ++j) {
        QString style;
        // Stripe numbers run from 1 to the number of stripes. With three of them, columns 1, 2, 3,
        // 4 get 1, 2, 3, 1: the remainder of the third is 0 and is replaced by 3. Rows follow the
        // same rule with m_rowCount.
        if (stripType == sstColumn)
            style = stripStyle + QString::number((j + 1) % strips ? (j + 1) % strips : strips);
        else if (stripType == sstRow)
            style = stripStyle + QString::number(m_rowCount % strips ? m_rowCount % strips
                                                                     : strips);
        const TTabrixCol *item = Row()->Items(j);
        // The cell carries two things: this formatted text, which the reader sees, and the typed
        // value that OdsCellValue takes from the raw field.
        const QString text = GetRowItemText(item);
        valueType.clear();
        valueName.clear();
        valueText.clear();
        const bool typed = OdsCellValue(Columns()->Items(j)->ColType, item->Value, valueType,
                                        valueName, valueText);
        // Either branch leaves the quote of the style name open, so whatever is written next has
        // to begin with the closing quote.
        const bool striped = stripType == sstColumn || stripType == sstRow;
        if (striped) {
            w.WriteLiteral("<table:table-cell table:style-name=\"");
            w.Write(style);
        } else {
            w.WriteLiteral("<table:table-cell table:style-name=\"DataStyle");
        }
        // With neither value nor text the cell closes itself and has no value type. A typed value
        // with empty text does not end here and keeps its value.
        if (!typed && text.isEmpty()) {
            w.WriteLiteral("\" />");
            continue;
        }
        // Escape adds to the total of the run, so the difference around the call is the number of
        // characters dropped from this one cell, reported for column j.
        const qint64 dropped = m_dropped;
        const QString escaped = Escape(text);
        CountDroppedCharacters(j, m_dropped - dropped);
        if (typed) {
            w.WriteRaw(TypedValueOpening(valueType, valueName));
            w.Write(valueText);
            w.WriteLiteral("\" >");
        } else if (text.contains(u'\t') || text.contains(u'\n') || text.contains(u'\r')) {
            // Spreadsheet programs drop the tabs and line breaks of a cell's paragraph; the
            // cell's string value keeps them.
            w.WriteLiteral("\" office:value-type=\"string\" office:string-value=\"");
            // Escaped without the counter, since the same characters were already counted when the
            // paragraph text was escaped.
            w.Write(EscapeODFAttribute(text));
            w.WriteLiteral("\" >");
        } else {
            w.WriteLiteral("\" office:value-type=\"string\" >");
        }
        // This can be empty even when the text was not, namely when every character in it was
        // dropped.
        if (escaped.isEmpty()) {
            w.WriteLiteral("<text:p/></table:table-cell>\r\n");
        } else {
            w.WriteLiteral("<text:p>");
            w.Write(escaped);
            w.WriteLiteral("</text:p></table:table-cell>\r\n");
        }
    }
    w.WriteLiteral("</table:table-row>\r\n");
}

// ---- End ----

void TTabrix4ODS::EndExport()
{
    // Without m_file, as after a failed BeginExport, only the base class has work to do. If saving
    // throws, the package is released and the base class still finishes before the exception goes
    // on.
    if (m_file) {
        try {
            // A failing run drops its document; a finished or stopped one is saved.
            if (!RunFailed()) {
                // The footer has to be written while the table is still open, and the fragment
                // closed before the style fragments take over the part writer.
                WriteLinesRow(Footer, Ods("Footer"));
                m_file->WritePart(1015);
                m_file->ClosePart();
                m_file->WriteFirstAndLastParts();
                WriteStyleFragments();
                // The order of the list is the order in the document: font faces and automatic
                // styles come before the table, although the table was written first. All
                // fragments must exist by now.
                m_file->JoinParts(Ods("content.xml"),
                                  {Ods("first.xml"), Ods("facefont.xml"), Ods("auto.xml"),
                                   Ods("table.xml"), Ods("last.xml")});
                m_file->JoinParts(Ods("styles.xml"), {Ods("firstSt.xml"),
                                                      Ods("facefontstyles.xml"),
                                                      Ods("autoStyles.xml")});
                m_file->ZipPackage();
                WarnDroppedCharacters(m_file->FileName(), m_dropped);
            }
        } catch (...) {
            m_file.reset();
            TTabrix4AdvancedText::EndExport();
            throw;
        }
        m_file.reset();
    }
    TTabrix4AdvancedText::EndExport();
}

// Writes the fonts and styles twice, because content.xml and styles.xml each carry their own set.
void TTabrix4ODS::WriteStyleFragments()
{
    WriteFontFaces(Ods("facefont.xml"));
    // Without this the second fragment would skip each font as already declared by the first.
    m_options->FontNames.clear();
    WriteFontFaces(Ods("facefontstyles.xml"));

    m_file->CreatePartFile(Ods("auto.xml"));
    m_file->CreatePartWriter();
    m_file->WritePart(11);
    const QStringList nameFamily = {Ods("style:name"), Ods("style:family")};
    // The table, row and column style names written here are the ones that BeginExport and the row
    // methods refer to.
    m_file->WritePart(21, QString(), {Ods("DefaultTableStyle"), Ods("table")}, nameFamily);
    m_file->WritePart(22, QString(), {Ods("true"), Ods("lr-tb")},
                      {Ods("table:display"), Ods("style:writing-mode")});
    m_file->WritePart(1021);
    m_file->WritePart(21, QString(), {Ods("DefaultRowStyle"), Ods("table-row")}, nameFamily);
    m_file->WritePart(24);
    m_file->WritePart(1021);
    m_file->WritePart(21, QString(), {Ods("DefaultColumnStyle"), Ods("table-column")},
                      nameFamily);
    m_file->WritePart(23);
    m_file->WritePart(1021);
    WriteCellStyles();
    m_file->WritePart(1011);
    m_file->WritePart(12);
    m_file->WritePart(13);
    m_file->ClosePart();

    m_file->CreatePartFile(Ods("autoStyles.xml"));
    m_file->CreatePartWriter();
    m_file->WritePart(27);
    WriteCellStyles();
    m_file->WritePart(1027);
    m_file->WritePart(211);
    m_file->WritePart(1028);
    m_file->ClosePart();
}

void TTabrix4ODS::WriteFontFaces(const QString &fragment)
{
    m_file->CreatePartFile(fragment);
    m_file->CreatePartWriter();
    std::vector<const TODSParagraphStyle *> styles = {
        m_options->HeaderStyle(), m_options->FooterStyle(), m_options->CaptionRowStyle(),
        m_options->DataStyle()};
    for (int i = 0; i < m_options->StripStylesList()->Count(); ++i)
        styles.push_back(m_options->StripStylesList()->Items(i));
    for (const TODSParagraphStyle *s : styles) {
        const QString name = s->Font()->Name;
        // Styles that share a font get one face. Names are compared with case, so Arial and arial
        // would count as two.
        if (m_options->FontNames.contains(name))
            continue;
        m_options->FontNames << name;
        const QString escaped = EscapeODFAttribute(name);
        m_file->WritePart(20, QString(), {escaped, escaped, Ods("variable")},
                          {Ods("style:name"), Ods("svg:font-family"), Ods("style:font-pitch")});
    }
    m_file->WritePart(1010);
    m_file->ClosePart();
}

void TTabrix4ODS::WriteCellStyles()
{
    // The style every cell style derives from.
    m_file->WritePart(21, QString(), {Ods("DefaultCell"), Ods("table-cell"), Ods("Default")},
                      {Ods("style:name"), Ods("style:family"), Ods("style:parent-style-name")});
    m_file->WritePart(26, QString(), {Ods("Arial"), Ods("10pt"), Ods("#000000")},
                      {Ods("style:font-name"), Ods("fo:font-size"), Ods("fo:color")});
    m_file->WritePart(29, QString(), {Ods("start")}, {Ods("fo:text-align")});
    m_file->WritePart(25, QString(), {Ods("#FFFFFF"), Ods("fix"), Ods("false"), Ods("bottom")},
                      {Ods("fo:background-color"), Ods("style:text-align-source"),
                       Ods("style:repeat-content"), Ods("style:vertical-align")});
    m_file->WritePart(1021);
    WriteCellStyle(Ods("Header"), m_options->HeaderStyle(), m_options->HeaderStyle()->Border());
    WriteCellStyle(Ods("Footer"), m_options->FooterStyle(), m_options->FooterStyle()->Border());
    WriteCellStyle(Ods("CaptionRow"), m_options->CaptionRowStyle(),
                   m_options->CaptionRowStyle()->Border());
    WriteCellStyle(Ods("DataStyle"), m_options->DataStyle(), m_options->DataStyle()->Border());
    const TODSStylesList *strips = m_options->StripStylesList();
    // The list counts from 0 but the names from 1, matching the numbers WriteDataRow computes:
    // item 0 is StripStyle1. The border may be the data style's or null, which WriteCellStyle
    // accepts.
    for (int k = 0; k < strips->Count(); ++k)
        WriteCellStyle(Ods("StripStyle") + QString::number(k + 1), strips->Items(k),
                       strips->Items(k)->GetEffectiveBorder());
}

void TTabrix4ODS::WriteCellStyle(const QString &name, const TODSCellParagraphStyle *style,
                                 const TODFBorder *border)
{
    m_file->WritePart(21, QString(), {name, Ods("table-cell"), Ods("Default")},
                      {Ods("style:name"), Ods("style:family"), Ods("style:parent-style-name")});
    QStringList names, values;
    AppendODFTextProperties(*style->Font(), names, values);
    m_file->WritePart(26, QString(), values, names);
    m_file->WritePart(29, QString(), {ODFTextAlign(style->Alignment)}, {Ods("fo:text-align")});
    // No border object means no border: written as "none", never left out.
    const QString line = border && border->BorderStyle == bsODFSolid
                             ? ODFBorderWidth(border->BorderWidth(), 0.0352) + Ods(" solid ")
                                   + ODFColor(border->BorderColor)
                             : Ods("none");
    // Names and values are matched by position, so whatever is added to one list must be added to
    // the other at the same place. A solid black border of width 1 gives the value "0.035cm solid
    // #000000".
    names = QStringList{Ods("style:text-align-source"), Ods("style:repeat-content"),
                        Ods("fo:border"), Ods("style:vertical-align")};
    values = QStringList{Ods("fix"), Ods("false"), line,
                         ODFVerticalAlign(style->VerticalAligment)};
    // Without AllowBackground the attribute is left out altogether and BackgroundColor has no
    // effect.
    if (style->AllowBackground) {
        names << Ods("fo:background-color");
        values << ODFColor(style->BackgroundColor);
    }
    m_file->WritePart(25, QString(), values, names);
    m_file->WritePart(1021);
}

} // namespace Office
