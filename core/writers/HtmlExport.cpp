/*
 * Writes a data set as a page with one table, through a THtmlDocument on top of a buffered file
 * stream. OpenFile collects the columns, registers the styles, and writes the head and the
 * optional caption row; WriteRecord then adds one row per record, and CloseFile ends the open tags
 * and closes the stream. The first row of the table goes through the document cell by cell. Later
 * rows are put together as UTF-8 from prepared tags and go directly to the stream.
 */
#include "core/writers/HtmlExport.h"

#include "core/meta/DataSet.h"
#include "core/writers/HtmlDocument.h"
#include "core/writers/QuickFileStream.h"
#include "core/writers/Utf8Line.h"

THtmlWriterProperties::THtmlWriterProperties(QObject *parent)
    : TDataWriterProperties(parent),
      m_font(new TFont(this)),
      m_captionFont(new TFont(this)),
      m_file(new TFileWritableImplClass(this)),
      m_caption(new TCaptionWritableImplClass(this)),
      m_multipleFile(new TMultipleFileWritableImplClass(this))
{
    m_font->Size = 12;
    m_captionFont->Size = 12;
    Delegate<IMultipleFileWritable>(m_multipleFile);
    Delegate<ICaptionWritable>(m_caption);
    Delegate<IFileWritable>(m_file);
}

// The member pointers are not deleted here: each object was given this one as its parent.
THtmlWriterProperties::~THtmlWriterProperties() = default;

// ---- THtmlDataWriter ----

namespace {

// The background comes separately because it is an option of the writer and not part of the font.
THtmlStyle MakeStyle(const QString &name, const TFont *font, int background)
{
    THtmlStyle style;
    style.Name = name;
    style.FontName = font->Name;
    style.FontSize = font->Size;
    style.Color = font->Color;
    style.BackgroundColor = background;
    style.Bold = font->Style.testFlag(TFont::fsBold);
    style.Italic = font->Style.testFlag(TFont::fsItalic);
    return style;
}

THtmlTableRowStyle::TAlign AlignOf(const TField *field)
{
    // Numbers, dates and times go right and booleans to the centre. Types not listed, such as text
    // and memo fields, go left.
    switch (field->DataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftDate: case ftTime: case ftDateTime: case ftAutoInc: case ftLargeint: case ftADT:
    case ftTimeStamp: case ftFMTBcd: case ftShortint: case ftByte: case ftLongWord:
    case ftExtended: case ftOraTimeStamp:
        return THtmlTableRowStyle::taRight;
    case ftBoolean:
        return THtmlTableRowStyle::taCenter;
    default:
        return THtmlTableRowStyle::taLeft;
    }
}

} // namespace

THtmlDataWriter::THtmlDataWriter(QObject *parent) : TCoreDataWriter(parent) {}

THtmlDataWriter::~THtmlDataWriter() = default;

THtmlWriterProperties *THtmlDataWriter::HtmlProperties()
{
    // The cast is unchecked and relies on the properties being the object that CreateProperties
    // makes.
    return static_cast<THtmlWriterProperties *>(Properties());
}

TDataWriterProperties *THtmlDataWriter::CreateProperties()
{
    return new THtmlWriterProperties();
}

void THtmlDataWriter::AddCell(TColumn &column, const QString &text, bool header)
{
    if (!m_document->AddCell(text, header))
        WarnLeftOut(column);
}

void THtmlDataWriter::WarnLeftOut(TColumn &column)
{
    // One warning per column and output file: OpenFile builds the columns anew and so clears the
    // flag.
    if (column.Warned)
        return;
    column.Warned = true;
    Warn(QStringLiteral("Field '%1': control characters that HTML cannot hold were left "
                        "out of its value in record %2.")
             .arg(column.Field->FieldName)
             .arg(RecordCount() + 1));
}

void THtmlDataWriter::OpenFile(const QString &fileName, TDataSet *dataSet)
{
    THtmlWriterProperties *props = HtmlProperties();
    const bool captions = props->CaptionProp()->GetWriteCaptions();
    m_columns.clear();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TColumn c;
        c.Field = dataSet->Field(i);
        c.Align = AlignOf(c.Field);
        m_columns.push_back(c);
    }
    m_stream = std::make_unique<TQuickFileStream>(fileName, BufferSize,
                                                  TQuickFileStream::fmCreate);
    m_stream->WriteBehind();
    m_document = std::make_unique<THtmlDocument>(m_stream.get());
    // Tags kept from an earlier file would have that file's columns and alignments, so they are
    // dropped and made again when needed.
    m_rowTags.reset();
    m_line = std::make_unique<TUtf8Line>();
    // Both styles must be in place before BeginDocument writes the head. The names match the class
    // names given to the rows below.
    m_document->AddStyle(MakeStyle(QStringLiteral("Data"), props->Font(), props->BgColor));
    if (captions)
        m_document->AddStyle(
            MakeStyle(QStringLiteral("Caption"), props->CaptionFont(), props->BgCaptionColor));
    m_document->BeginDocument();
    m_document->BeginTable();
    if (captions) {
        m_document->RowStyle().ClassName = QStringLiteral("Caption");
        m_document->StartRow();
        m_document->CellStyle().Align = THtmlTableRowStyle::taCenter;
        for (TColumn &c : m_columns)
            AddCell(c, c.Field->DisplayLabel.isEmpty() ? c.Field->FieldName
                                                       : c.Field->DisplayLabel, true);
        m_document->EndRow();
    }
    // Set after the caption row and before any record, so that both ways of writing a data row
    // pick up this class.
    m_document->RowStyle().ClassName = QStringLiteral("Data");
}

void THtmlDataWriter::WriteRecord(TDataSet *)
{
    // With a caption row the table's first row is already written, so all records come this way.
    // Without one, the first of three records takes the path below and the other two take this
    // one.
    if (!m_document->FirstRowPending()) {
        if (!m_rowTags) {
            std::vector<THtmlTableRowStyle::TAlign> aligns;
            // One alignment per column in column order, so CellStart[i] belongs to m_columns[i] in
            // the loop below.
            for (const TColumn &c : m_columns)
                aligns.push_back(THtmlTableRowStyle::TAlign(c.Align));
            m_rowTags = std::make_unique<THtmlRowTags>(m_document->DataRowTags(aligns));
        }
        TUtf8Line &line = *m_line;
        line.Clear();
        line.Put(m_rowTags->RowStart);
        // Work space for FieldUtf8, reused for each field; the text is appended to the line before
        // the next field can overwrite it.
        char room[FieldUtf8Room];
        for (size_t i = 0; i < m_columns.size(); ++i) {
            line.Put(m_rowTags->CellStart[i]);
            if (!AppendHtmlUtf8(line, FieldUtf8(m_columns[i].Field, room)))
                WarnLeftOut(m_columns[i]);
            line.Put(m_rowTags->CellEnd);
        }
        line.Put(m_rowTags->RowEnd);
        m_stream->Write(line.Data(), line.Size());
        m_document->RowWritten();
        return;
    }
    m_document->StartRow();
    for (TColumn &c : m_columns) {
        // Set for each cell, since the document keeps one cell style and it still holds the
        // alignment of the previous cell or of the captions.
        m_document->CellStyle().Align = THtmlTableRowStyle::TAlign(c.Align);
        GetFieldText(c.Field, m_text);
        AddCell(c, m_text, false);
    }
    m_document->EndRow();
}

void THtmlDataWriter::CloseFile()
{
    if (!m_stream)
        return;
    // The members are emptied before anything is written. If writing or closing raises, a further
    // CloseFile returns at once, and the locals still free both objects, the document before the
    // stream it points to.
    std::unique_ptr<TQuickFileStream> stream = std::move(m_stream);
    std::unique_ptr<THtmlDocument> document = std::move(m_document);
    // The end tags for table, body and html are still output, so they must be written before the
    // stream is closed.
    document->CloseAll();
    stream->Close();
}
