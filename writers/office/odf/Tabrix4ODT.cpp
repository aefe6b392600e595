/*
 * Writes the records as a table of a text document, holding each row back until it is known
 * whether another follows, because the last row uses cell styles with a bottom edge.
 * WriteCaptionRow and WriteDataRow fill m_rowBuffer; WriteBufferedRow writes it, as an ordinary
 * row when the next record arrives and as the last one from AfterExportRows or EndExport. While
 * m_rowCount is 0 the buffer holds captions, afterwards a record. The styles are written in
 * EndExport, when the size of the table is known, and WriteStyles has to arrive at the same style
 * names that the rows have already used.
 */
#include "writers/office/odf/Tabrix4ODT.h"

#include "core/writers/WriterFont.h"
#include "writers/office/package/QXMLWriter.h"

namespace Office {

namespace {

QString Odt(const char *text) { return QString::fromLatin1(text); }

/// Strip number \a index (counted from 1) among \a count strips: 1 ... count.
int StripNumber(int index, int count) { return index % count ? index % count : count; }

} // namespace

// ---- Options ----

TTabrixODTOptions::TTabrixODTOptions(QObject *owner)
    : TPersistent(owner),
      m_header(new TODTParagraphStyle()),
      m_footer(new TODTParagraphStyle()),
      m_caption(new TODTCellParagraphStyle()),
      m_data(new TODTCellParagraphStyle()),
      m_strips(new TODTStylesList(this)),
      m_border(new TODFBorder(this))
{
    // The casts give the list one element type. As children, the styles are deleted with the
    // options.
    for (TODTParagraphStyle *s : {m_header, m_footer, static_cast<TODTParagraphStyle *>(m_caption),
                                  static_cast<TODTParagraphStyle *>(m_data)})
        s->setParent(this);
    // A TODFBorder starts without a line; the table's border starts solid, so a table has lines
    // unless this is changed.
    m_border->BorderStyle = bsODFSolid;
}

TTabrixODTOptions::~TTabrixODTOptions() = default;

// Copies into the existing objects, the table border included, so pointers from the getters stay
// valid.
void TTabrixODTOptions::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TTabrixODTOptions *>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    m_header->Assign(s->m_header);
    m_footer->Assign(s->m_footer);
    m_caption->Assign(s->m_caption);
    m_data->Assign(s->m_data);
    m_border->Assign(s->m_border);
    m_strips->Assign(s->m_strips);
    StripStyle = s->StripStyle;
}

// ---- Component ----

TTabrix4ODT::TTabrix4ODT(QObject *owner)
    : TTabrix4AdvancedText(owner), TableName(GetText(sDefaultTableName)),
      m_options(new TTabrixODTOptions(this))
{
}

TTabrix4ODT::~TTabrix4ODT() = default;

// The contents are copied and the caller keeps its object; null or the component's own options
// change nothing.
void TTabrix4ODT::SetODTOptions(const TTabrixODTOptions *value)
{
    if (value && value != m_options)
        m_options->Assign(value);
}

void TTabrix4ODT::Execute()
{
    if (TableName.isEmpty())
        throw ETabrixError(Odt("Table name is not defined"));
    RunExport();
    AfterExecute();
}

// Asked while rows are written and again when their styles are defined. If the border style
// changed in between, rows would name edge styles that are never written.
bool TTabrix4ODT::Solid() const { return m_options->Border()->BorderStyle == bsODFSolid; }

void TTabrix4ODT::BeginExport()
{
    TTabrix4AdvancedText::BeginExport();
    m_rowCount = 0;
    m_dropped = 0;
    m_pending = false;
    // One slot per column. WriteBufferedRow and WriteStyles take the column count from this list,
    // so it has to be sized before the first row.
    m_rowBuffer = QStringList(Row()->Count(), QString());
    m_cellOpenings.clear();
    if (FileName.isEmpty())
        throw ETabrixError(Odt("File name is not defined"));
    const QString target = ResolvedFileName(FileName);
    ForceFileFolder(target);
    try {
        m_file = std::make_unique<TBaseODFFile>();
        m_file->DocumentKind = TBaseODFFile::dkText;
        m_file->SetFileName(target);
        m_file->Convert();
        m_file->CreatePartFile(Odt("table.xml"), true);
        m_file->CreatePartWriter();
        m_file->CheckPartFile();
        // Header lines are paragraphs written before the table opens, so they stand above it and
        // are not part of a cell.
        for (const QString &line : Header)
            m_file->WritePart(18, Escape(line), {Odt("Header")}, {Odt("text:style-name")});
        m_file->WritePart(15, QString(), {EscapeODFAttribute(TableName)}, {Odt("table:name")});
        for (int i = 0; i < Row()->Count(); ++i)
            m_file->WritePart(19, QString(), {Odt("DefaultColumnStyle")},
                              {Odt("table:style-name")});
    } catch (...) {
        m_file.reset();   // the temporary tree goes with it
        throw;
    }
}

// ---- Rows ----

void TTabrix4ODT::WriteCaptionRow()
{
    if (!m_file)
        return;
    // Only stores the escaped captions. m_rowCount is still 0, which is how WriteBufferedRow
    // recognises them when it is called next.
    for (int i = 0; i < m_rowBuffer.size(); ++i)
        m_rowBuffer[i] = Escape(GetColumnCaption(i));
    m_pending = true;
}

void TTabrix4ODT::WriteDataRow()
{
    if (!m_file)
        return;
    // The previous row must go out before the buffer is overwritten and before m_rowCount rises.
    // The first record flushes the captions at count 0, then becomes row 1; the second flushes
    // that record while the count is still 1, so it gets stripe 1.
    WriteBufferedRow(false);
    for (int i = 0; i < Row()->Count() && i < m_rowBuffer.size(); ++i) {
        // The growth of m_dropped across the call is what this one field lost.
        const qint64 dropped = m_dropped;
        m_rowBuffer[i] = Escape(GetRowItemText(Row()->Items(i)));
        CountDroppedCharacters(i, m_dropped - dropped);
    }
    m_pending = true;
    ++m_rowCount;
}

// No further record can follow here, so the row still held is written with the bottom edge.
void TTabrix4ODT::AfterExportRows() { WriteBufferedRow(true); }

void TTabrix4ODT::WriteBufferedRow(bool last)
{
    if (!m_pending)
        return;
    // Cleared first, so that a second call writes nothing; EndExport calls again after
    // AfterExportRows may already have written the last row.
    m_pending = false;
    const bool solid = Solid();
    const int columns = int(m_rowBuffer.size());
    // The attribute names, and the values of the cells without strips, are the same in
    // every row: made once, not a list and its texts per cell.
    static const QStringList cellNames = {Odt("table:style-name"), Odt("office:value-type")};
    static const QStringList paraName = {Odt("text:style-name")};
    // A count of 0 means that no record has been stored yet, so the buffer can only hold captions.
    // They are dropped when captions are switched off.
    if (m_rowCount == 0) {
        if (!AllowCaptions)
            return;
        m_file->WritePart(30);
        m_file->WritePart(16);
        for (int i = 0; i < columns; ++i) {
            const bool lastColumn = i == columns - 1;
            // When there are no records the caption row is itself the last row and takes the Layer
            // names. Otherwise only its last column differs, and without a solid border every cell
            // keeps the plain name.
            QString style = Odt("CaptionCellRow");
            if (solid && last)
                style = lastColumn ? Odt("LayerEnderCaptionCellRow") : Odt("LayerCaptionCellRow");
            else if (solid && lastColumn)
                style = Odt("EnderCaptionCellRow");
            m_file->WritePart(17, QString(), {style, Odt("string")}, cellNames);
            m_file->WritePart(18, m_rowBuffer.at(i), {Odt("CaptionRow")}, paraName);
            m_file->WritePart(1017);
        }
        m_file->WritePart(1016);
        m_file->WritePart(1030);
        return;
    }
    const int strips = m_options->StripStylesList()->Count();
    // With no stripe styles striping is off, which also keeps StripNumber from dividing by zero.
    const TODFStripStyleType stripType = strips > 0 ? m_options->StripStyle : sstNone;
    // The markup around the texts is the same in every row: written as bytes made once per
    // cell style, so only the texts are encoded per cell.
    TQXMLWriter &w = *m_file->PartWriter();
    w.WriteLiteral("<table:table-row>");
    for (int i = 0; i < columns; ++i) {
        const bool lastColumn = i == columns - 1;
        // 0 is an inner cell, 1 the last column, 2 the last row, 3 the corner of both. In a solid
        // table of three columns the last row gets 2, 2, 3 and the other rows 0, 0, 1; without a
        // solid border it is 0 throughout.
        const int variant = solid && last ? (lastColumn ? 3 : 2) : solid && lastColumn ? 1 : 0;
        // 0 stands for the data style, so real stripes start at 1. For row stripes m_rowCount is
        // the number of the buffered row itself, as WriteDataRow raises it only after flushing the
        // row before.
        const int strip = stripType == sstNone
                              ? 0
                              : StripNumber(stripType == sstColumn ? i + 1 : m_rowCount, strips);
        w.WriteRaw(CellOpening(variant, strip));
        const QString &text = m_rowBuffer.at(i);
        // The opening stops before the end of the paragraph tag, so an empty text can close the
        // tag at once and any other text finishes it first.
        if (text.isEmpty()) {
            w.WriteLiteral("/></table:table-cell>\r\n");
        } else {
            w.WriteLiteral(">");
            w.Write(text);
            w.WriteLiteral("</text:p></table:table-cell>\r\n");
        }
    }
    w.WriteLiteral("</table:table-row>\r\n");
}

const QByteArray &TTabrix4ODT::CellOpening(int variant, int strip)
{
    const int strips = m_options->StripStylesList()->Count();
    // Each variant has a slot for "no stripe" plus one per stripe. With three stripes, variant 2
    // and stripe 1 give 2 x 4 + 1 = 9 of 16 slots.
    const size_t index = size_t(variant) * size_t(strips + 1) + size_t(strip);
    // The table is laid out again when the number of stripes no longer fits it. That invalidates
    // references returned earlier, so the caller uses each one immediately.
    if (m_cellOpenings.size() != size_t(4 * (strips + 1)))
        m_cellOpenings.assign(size_t(4 * (strips + 1)), QByteArray());
    QByteArray &bytes = m_cellOpenings[index];
    // Finished markup is never empty, so an empty entry means that it has not been made yet.
    if (bytes.isEmpty()) {
        // Before the cell style's name: nothing, "Ender" (the last column of a solid table),
        // "Layer" (the last row of one), "LayerEnder" (both).
        static const char *const prefixes[] = {"", "Ender", "Layer", "LayerEnder"};
        const QString number = QString::number(strip);
        // Variant 3 with stripe 2 names the cell style LayerEnderStripCellStyle2. WriteStyles must
        // define exactly this spelling.
        const QString cellStyle =
            Odt(prefixes[variant])
            + (strip ? Odt("StripCellStyle") + number : Odt("DataCellStyle"));
        // Edges belong to the cell, so the paragraph style depends on the stripe alone.
        const QString paraStyle = strip ? Odt("StripStyle") + number : Odt("DataStyle");
        bytes = (Odt("<table:table-cell table:style-name=\"") + cellStyle
                 + Odt("\" office:value-type=\"string\" ><text:p text:style-name=\"") + paraStyle
                 + Odt("\" "))
                    .toUtf8();
    }
    return bytes;
}

// ---- End ----

void TTabrix4ODT::EndExport()
{
    // m_file is missing when BeginExport failed, and then only the base class finishes. When
    // saving throws, the package is released first, the base class finishes and the exception is
    // passed on.
    if (m_file) {
        try {
            // A failing run drops its document; a finished or stopped one is saved.
            if (!RunFailed()) {
                WriteBufferedRow(true);   // a run stopped before the records ends here
                // From here on the count includes the caption row; WriteStyles takes it off again.
                // Ten records with captions give 11 here and 10 data rows there.
                if (AllowCaptions)
                    ++m_rowCount;
                m_file->WritePart(1015);
                // Written after the table is closed, so the footer lines become paragraphs below
                // it.
                for (const QString &line : Footer)
                    m_file->WritePart(18, Escape(line), {Odt("Footer")},
                                      {Odt("text:style-name")});
                m_file->ClosePart();
                m_file->WriteFirstAndLastParts();
                WriteStyleFragments();
                // Font faces and styles are joined in front of the table that refers to them,
                // although they were written after it.
                m_file->JoinParts(Odt("content.xml"),
                                  {Odt("first.xml"), Odt("facefont.xml"), Odt("auto.xml"),
                                   Odt("table.xml"), Odt("last.xml")});
                m_file->JoinParts(Odt("styles.xml"), {Odt("firstSt.xml"),
                                                      Odt("facefontstyles.xml"),
                                                      Odt("autoStyles.xml")});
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

void TTabrix4ODT::WriteStyleFragments()
{
    WriteFontFaces(Odt("facefont.xml"));
    // Emptied so that the second fragment declares the fonts again instead of skipping them as
    // done.
    m_options->FontNames.clear();
    WriteFontFaces(Odt("facefontstyles.xml"));

    m_file->CreatePartFile(Odt("auto.xml"));
    m_file->CreatePartWriter();
    m_file->WritePart(11);
    // The style the table's columns name.
    m_file->WritePart(21, QString(), {Odt("DefaultColumnStyle"), Odt("table-column")},
                      {Odt("style:name"), Odt("style:family")});
    m_file->WritePart(23);
    m_file->WritePart(1021);
    // The same cell and paragraph styles are written again for styles.xml below, so both documents
    // can resolve the names.
    WriteStyles();
    m_file->WritePart(1011);
    m_file->WritePart(12);
    m_file->WritePart(14);
    m_file->ClosePart();

    m_file->CreatePartFile(Odt("autoStyles.xml"));
    m_file->CreatePartWriter();
    m_file->WritePart(27);
    WriteStyles();
    m_file->WritePart(1027);
    m_file->WritePart(211);
    m_file->WritePart(1028);
    m_file->ClosePart();
}

void TTabrix4ODT::WriteFontFaces(const QString &fragment)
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
        if (m_options->FontNames.contains(name))
            continue;
        m_options->FontNames << name;
        const QString escaped = EscapeODFAttribute(name);
        m_file->WritePart(20, QString(), {escaped, escaped, Odt("variable")},
                          {Odt("style:name"), Odt("svg:font-family"), Odt("style:font-pitch")});
    }
    m_file->WritePart(1010);
    m_file->ClosePart();
}

void TTabrix4ODT::WriteStyles()
{
    const TODTStylesList *strips = m_options->StripStylesList();
    const int n = strips->Count();
    WriteCellStyle(Odt("CaptionCellRow"), m_options->CaptionRowStyle());
    WriteCellStyle(Odt("DataCellStyle"), m_options->DataStyle());
    for (int k = 1; k <= n; ++k)
        WriteCellStyle(Odt("StripCellStyle") + QString::number(k), strips->Items(k - 1));

    // The edge variants the rows use (their names say which edges they draw).
    if (Solid() && m_rowCount > 0) {
        const bool c = AllowCaptions;
        // The number of data rows without the caption row, which EndExport added to m_rowCount.
        const int d = c ? m_rowCount - 1 : m_rowCount;
        const int columns = int(m_rowBuffer.size());
        const TODFStripStyleType type = n > 0 ? m_options->StripStyle : sstNone;
        auto strip = [&](const char *prefix, int k) {
            WriteCellStyle(Odt(prefix) + Odt("StripCellStyle") + QString::number(k),
                           strips->Items(k - 1));
        };
        // Captions without records: the caption row is the bottom of the table, so its cells need
        // the bottom edge and its last cell the right edge too.
        if (d == 0 && c) {
            WriteCellStyle(Odt("LayerCaptionCellRow"), m_options->CaptionRowStyle());
            WriteCellStyle(Odt("LayerEnderCaptionCellRow"), m_options->CaptionRowStyle());
        } else if (d > 0 && type == sstNone) {
            if (c)
                WriteCellStyle(Odt("EnderCaptionCellRow"), m_options->CaptionRowStyle());
            WriteCellStyle(Odt("LayerDataCellStyle"), m_options->DataStyle());
            WriteCellStyle(Odt("LayerEnderDataCellStyle"), m_options->DataStyle());
            WriteCellStyle(Odt("EnderDataCellStyle"), m_options->DataStyle());
        } else if (d > 0 && type == sstRow) {
            // The stripe of the last data row. With 5 rows and 3 stripes it is 2, so the bottom
            // edge is needed for stripe 2 alone, while the right edge is needed for all three.
            // With 2 rows and 3 stripes, only stripe 1 lies above the last row and needs the plain
            // right edge.
            const int m = StripNumber(d, n);
            for (int k = 1; k <= (d >= n ? n : m - 1); ++k)
                strip("Ender", k);
            strip("Layer", m);
            strip("LayerEnder", m);
            if (c)
                WriteCellStyle(Odt("EnderCaptionCellRow"), m_options->CaptionRowStyle());
        } else if (d > 0 && type == sstColumn) {
            // The stripe of the last column. With 4 columns and 3 stripes it is 1: the last row
            // needs the bottom edge for stripes 1 to 3, while the right edge occurs with stripe 1
            // only.
            const int m = StripNumber(columns, n);
            for (int k = 1; k <= (columns >= n ? n : m); ++k)
                strip("Layer", k);
            strip("Ender", m);
            strip("LayerEnder", m);
            if (c)
                WriteCellStyle(Odt("EnderCaptionCellRow"), m_options->CaptionRowStyle());
        }
    }

    // Paragraph styles have no edge variants. Caption, data and stripe entries use the same style
    // objects as the cell styles above; header and footer have no cell style, as their lines stand
    // outside the table.
    WriteParagraphStyle(Odt("Header"), m_options->HeaderStyle());
    WriteParagraphStyle(Odt("Footer"), m_options->FooterStyle());
    WriteParagraphStyle(Odt("CaptionRow"), m_options->CaptionRowStyle());
    WriteParagraphStyle(Odt("DataStyle"), m_options->DataStyle());
    for (int k = 1; k <= n; ++k)
        WriteParagraphStyle(Odt("StripStyle") + QString::number(k), strips->Items(k - 1));
}

void TTabrix4ODT::WriteCellStyle(const QString &name, const TODTCellParagraphStyle *style)
{
    m_file->WritePart(21, QString(), {name, Odt("table-cell")},
                      {Odt("style:name"), Odt("style:family")});
    // One border serves the whole table; the cell styles have none of their own.
    const TODFBorder *border = m_options->Border();
    const bool solid = Solid();
    const QString line = solid ? ODFBorderWidth(border->BorderWidth(), 0.0176) + Odt(" solid ")
                                     + ODFColor(border->BorderColor)
                               : Odt("none");
    // Each cell draws its top and left line, and the neighbour to the right or below supplies the
    // other two. Only the outer cells add a right or bottom line, so no line is drawn twice.
    QStringList names = {Odt("fo:padding"), Odt("fo:border-top"), Odt("fo:border-left"),
                         Odt("style:vertical-align"), Odt("fo:border-bottom"),
                         Odt("fo:border-right")};
    // The edges are read from the name: EnderDataCellStyle adds the right line, LayerDataCellStyle
    // the bottom one, LayerEnderDataCellStyle both. A new style name must not contain these words
    // unless it means those edges. Width 1 gives a line of 0.017cm.
    QStringList values = {Odt("0.035cm"), line, line, ODFVerticalAlign(style->VerticalAligment),
                          solid && name.contains(Odt("Layer")) ? line : Odt("none"),
                          solid && name.contains(Odt("Ender")) ? line : Odt("none")};
    if (style->AllowBackground) {
        names << Odt("fo:background-color");
        values << ODFColor(style->BackgroundColor);
    }
    m_file->WritePart(25, QString(), values, names);
    m_file->WritePart(1021);
}

void TTabrix4ODT::WriteParagraphStyle(const QString &name, const TODTParagraphStyle *style)
{
    m_file->WritePart(21, QString(), {Odt("paragraph"), Odt("Standard"), name},
                      {Odt("style:family"), Odt("style:parent-style-name"), Odt("style:name")});
    QStringList names, values;
    AppendODFTextProperties(*style->Font(), names, values);
    // The highlight is a text property and lies behind the characters; the background further down
    // is a paragraph property and fills the paragraph's area. Each has its own switch, although
    // both use the same attribute name.
    if (style->AllowHighlight) {
        names << Odt("fo:background-color");
        values << ODFColor(style->HighlightColor);
    }
    m_file->WritePart(26, QString(), values, names);
    names = QStringList{Odt("fo:text-align")};
    values = QStringList{ODFTextAlign(style->Alignment)};
    if (style->AllowBackground) {
        names << Odt("fo:background-color");
        values << ODFColor(style->BackgroundColor);
    }
    m_file->WritePart(29, QString(), values, names);
    m_file->WritePart(1021);
}

} // namespace Office
