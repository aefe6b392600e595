/*
 * Writes a data set as one RTF table per file. OpenFile collects the fields, sizes the columns and
 * writes the optional caption row. WriteRecord sends the first data row cell by cell through
 * TRTFFile so that the style words come out, and later rows as ready-made bytes that rely on that
 * style. CloseFile ends the table and has the document assembled. The field list and the warning
 * flags run in parallel by column index.
 */
#include "core/writers/RtfExport.h"

#include "core/meta/DataSet.h"
#include "core/writers/HtmlDocument.h"
#include "core/writers/Utf8Line.h"

#include <cmath>

TRtfWriterProperties::TRtfWriterProperties(QObject *parent)
    : TDataWriterProperties(parent),
      m_font(new TFont(this)),
      m_captionFont(new TFont(this)),
      m_page(new TRTFPageProperties(this)),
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

TRtfWriterProperties::~TRtfWriterProperties() = default;

// ---- TRtfDataWriter ----

TRtfDataWriter::TRtfDataWriter(QObject *parent) : TCoreDataWriter(parent) {}

TRtfDataWriter::~TRtfDataWriter() = default;

TRtfWriterProperties *TRtfDataWriter::RtfProperties()
{
    // The cast relies on CreateProperties making a TRtfWriterProperties; the two must change
    // together.
    return static_cast<TRtfWriterProperties *>(Properties());
}

TDataWriterProperties *TRtfDataWriter::CreateProperties()
{
    return new TRtfWriterProperties();
}

void TRtfDataWriter::WriteCell(TField *field, const QString &text,
                               std::vector<bool>::reference warned)
{
    if (!m_file->WriteCell(text))
        WarnLeftOut(field, warned);
}

void TRtfDataWriter::WarnLeftOut(TField *field, std::vector<bool>::reference warned)
{
    if (warned)
        return;
    // The parameter is a proxy for the bit in m_warned, so this marks the column itself, and it
    // warns once per file.
    warned = true;
    Warn(QStringLiteral("Field '%1': control characters that RTF cannot hold were left out "
                        "of its value in record %2.")
             .arg(field->FieldName)
             .arg(RecordCount() + 1));
}

void TRtfDataWriter::OpenFile(const QString &fileName, TDataSet *dataSet)
{
    TRtfWriterProperties *props = RtfProperties();
    m_fields.clear();
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        m_fields.push_back(dataSet->Field(i));
    m_warned.assign(m_fields.size(), false);

    m_file = std::make_unique<TRTFFile>(fileName);
    // The first data row of each file must take the cell by cell path, since colour and font
    // indexes start afresh with each TRTFFile.
    m_rowsWritten = 0;
    m_line = std::make_unique<TUtf8Line>();
    // Must come before Open, where the spool is created.
    m_file->ScratchFolder = ScratchFolder();
    m_file->Page()->Assign(props->PageProp());
    m_file->Open();
    m_file->BeginRow();

    auto caption = [](const TField *f) {
        return f->DisplayLabel.isEmpty() ? f->FieldName : f->DisplayLabel;
    };
    std::vector<int> widths;
    double total = 0;
    for (const TField *f : m_fields) {
        // The longer of caption and display width counts, up to 50 characters: a caption of 8 and
        // a display width of 20 give 20, a display width of 255 gives 50.
        const int chars = qMin(qMax(int(caption(f).size()), GetFieldDisplayWidth(f)), 50);
        widths.push_back(RtfColumnWidth(chars, props->Font()->Name, props->Font()->Size));
        total += widths.back();
    }
    double scale = 1;
    if (props->AutofitColumns && total > 0) {
        const TRTFPageProperties *page = props->PageProp();
        const double room =
            MmToTwips(page->EffectiveWidth() - page->LeftMargin - page->RightMargin);
        // Columns are only ever shrunk. The default A4 page leaves 210 - 30 - 15 = 165 mm, or 9355
        // twips; three columns of 6358 total 19074, so the scale is about 0.49 and each becomes
        // 3118.
        scale = qMin(1.0, room / total);
    }
    for (int w : widths)
        m_file->AddCellDef(int(std::lround(w * scale)));

    if (props->CaptionProp()->GetWriteCaptions()) {
        // Set before the cells, as WriteCell takes the style from DefaultStyle; the row background
        // is a separate word ahead of them.
        m_file->DefaultStyle.SetFont(props->CaptionFont());
        m_file->DefaultStyle.BackgroundColor = props->BgCaptionColor;
        m_file->RowBackground(props->BgCaptionColor);
        for (size_t i = 0; i < m_fields.size(); ++i)
            WriteCell(m_fields[i], caption(m_fields[i]), m_warned[i]);
        m_file->EndRow();
    }
    // Writes nothing yet: the first data cell brings out the difference from the caption style,
    // such as \b0 after a bold caption.
    m_file->DefaultStyle.SetFont(props->Font());
    m_file->DefaultStyle.BackgroundColor = props->BgColor;
}

void TRtfDataWriter::WriteRecord(TDataSet *)
{
    if (m_rowsWritten > 0) {
        // After the first data row the cells' style words are out and the style stays: a
        // row is its background word, its cells and its end, gathered and written at once.
        TUtf8Line &line = *m_line;
        line.Clear();
        line.Put(m_rowBackground);
        char room[FieldUtf8Room];
        for (size_t i = 0; i < m_fields.size(); ++i) {
            TField *f = m_fields[i];
            // Stands for the blank TRTFFile::WriteCell begins with and ends the word before it.
            // With background index 0, the values A and NULL give \trcbpat0 A\cell \cell\row.
            line.Put(' ');
            // NULL is an empty cell here, not the NULL text.
            if (!f->IsNull() && !AppendRtfUtf8(line, FieldUtf8(f, room)))
                WarnLeftOut(f, m_warned[i]);
            line.Put(QByteArrayView("\\cell"));
        }
        line.Put(QByteArrayView("\\row\r\n"));
        m_file->WriteRaw(line.View());
        return;
    }
    // Kept for the later rows, which write this word without another search of the colour table.
    m_rowBackground = m_file->RowBackgroundWord(RtfProperties()->BgColor);
    // Counts only this path, so it stays at 1 for the rest of the file. DefaultStyle must not
    // change after this row, as the later ones carry no style words.
    ++m_rowsWritten;
    m_file->RowBackground(RtfProperties()->BgColor);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        TField *f = m_fields[i];
        // NULL is an empty cell here, not the NULL text.
        if (f->IsNull())
            m_text.clear();
        else
            GetFieldText(f, m_text);
        WriteCell(f, m_text, m_warned[i]);
    }
    m_file->EndRow();
}

void TRtfDataWriter::CloseFile()
{
    if (!m_file)
        return;
    // m_file is empty from here on, so a repeated call does nothing, even after a failure in
    // Close.
    std::unique_ptr<TRTFFile> file = std::move(m_file);
    file->EndTable();
    file->Close();
}
