/*
 * Drives one DOCX export. BeginExport checks the file name, prepares the cell markup and opens a
 * TDocxFileMaker; the row methods stream cells into it; EndExport adds the footer, finishes the
 * document and zips the package. The file maker exists only between these two, and its absence
 * tells the row methods and EndExport that there is no document to work on.
 */
#include "writers/office/ooxml/Tabrix4Docx.h"

#include "writers/office/ooxml/DocxFileMaker.h"
#include "writers/office/ooxml/Tabrix4DocxOptions.h"


namespace Office {

TTabrix4Docx::TTabrix4Docx(QObject *owner)
    : TTabrix4AdvancedText(owner), m_options(new TTabrix4DocxOptions(this))
{
}

TTabrix4Docx::~TTabrix4Docx() = default;

void TTabrix4Docx::SetDocxOptions(const TTabrix4DocxOptions *value)
{
    // The values are copied into the same object, so pointers obtained from DocxOptions() stay
    // valid.
    if (value && value != m_options)
        m_options->Assign(value);
}

void TTabrix4Docx::Execute()
{
    // AfterExecute is reached only when RunExport returns without an exception.
    RunExport();
    AfterExecute();
}

// ---- Begin ----

void TTabrix4Docx::BeginExport()
{
    TTabrix4AdvancedText::BeginExport();
    // Restarting the count also makes the row stripes begin again with the first one.
    m_dataRows = 0;
    if (FileName.isEmpty())
        throw ETabrixError(QStringLiteral("The file name of the DOCX export is not set"));
    const QString target = ResolvedFileName(FileName);
    ForceFileFolder(target);

    const int columns = Row()->Count();
    const TDocxBorder *border = m_options->UseBorder ? m_options->Border() : nullptr;
    // The entries are addressed by fixed index, so markup left from an earlier run must go first.
    m_markup.clear();
    m_markup.push_back(TDocxFileMaker::CellMarkup(m_options->HeaderStyle(), nullptr, columns));
    m_markup.push_back(TDocxFileMaker::CellMarkup(m_options->FooterStyle(), nullptr, columns));
    m_markup.push_back(TDocxFileMaker::CellMarkup(m_options->CaptionRowStyle(), border, 1));
    m_markup.push_back(TDocxFileMaker::CellMarkup(m_options->DataStyle(), border, 1));
    const TDocxStripStyleList *strips = m_options->StripStylesList();
    for (int i = 0; i < strips->Count(); ++i)
        m_markup.push_back(TDocxFileMaker::CellMarkup(strips->Items(i)->Options(), border, 1));
    try {
        m_fileMaker = std::make_unique<TDocxFileMaker>(target, columns);
        m_fileMaker->CreateFolders();
        m_fileMaker->StartDocument();
        WriteLines(Header, m_markup[0]);
    } catch (...) {
        // Without a file maker a later EndExport leaves the target alone and only runs the base
        // class part.
        m_fileMaker.reset();   // the temporary tree goes with it
        throw;
    }
}

// Needs a live m_fileMaker, which both callers ensure. An empty list adds no row.
void TTabrix4Docx::WriteLines(const QStringList &lines, const TDocxCellMarkup &markup)
{
    for (const QString &line : lines) {
        m_fileMaker->BeginRow();
        m_fileMaker->WriteCell(markup, line);
        m_fileMaker->EndRow();
    }
}

// ---- Rows ----

void TTabrix4Docx::WriteCaptionRow()
{
    if (!m_fileMaker)
        return;
    m_fileMaker->BeginRow();
    for (int i = 0; i < Columns()->Count(); ++i)
        m_fileMaker->WriteCell(m_markup[2], GetColumnCaption(i));
    m_fileMaker->EndRow();
}

void TTabrix4Docx::WriteDataRow()
{
    if (!m_fileMaker)
        return;
    const int strips = m_options->StripStylesList()->Count();
    // With no stripes defined the type falls back to ssNone, which also keeps the modulo below
    // from dividing by zero.
    const TMSStripStyleType type = strips > 0 ? m_options->StripStyleType : ssNone;
    m_fileMaker->BeginRow();
    for (int i = 0; i < Row()->Count(); ++i) {
        // Stripe markup starts at index 4: with 3 stripes, the fifth row (m_dataRows = 4) takes 4
        // + 4 % 3 = 5, the second stripe. The stripe list must keep its length during a run, since
        // m_markup was filled in BeginExport.
        size_t style = 3;
        if (type == ssRow)
            style = 4 + size_t(m_dataRows % strips);
        else if (type == ssColumn)
            style = 4 + size_t(i % strips);
        // The file maker keeps a running total, so the difference around one cell is that column's
        // share: 7 before and 9 after means 2.
        const qint64 dropped = m_fileMaker->DroppedCharacters();
        m_fileMaker->WriteCell(m_markup[style], GetRowItemText(Row()->Items(i)));
        CountDroppedCharacters(i, m_fileMaker->DroppedCharacters() - dropped);
    }
    m_fileMaker->EndRow();
    ++m_dataRows;
}

// ---- End ----

void TTabrix4Docx::EndExport()
{
    if (m_fileMaker) {
        try {
            // A failing run drops its document; a finished or stopped one is saved.
            if (!RunFailed()) {
                WriteLines(Footer, m_markup[1]);
                // The document must be complete before it is packed.
                m_fileMaker->FinishDocument(m_options->PageOrientation);
                m_fileMaker->ZipPackage();
                WarnDroppedCharacters(ResolvedFileName(FileName),
                                      m_fileMaker->DroppedCharacters());
            }
        } catch (...) {
            // The base class still ends its part of the run before the error travels on.
            m_fileMaker.reset();
            TTabrix4AdvancedText::EndExport();
            throw;
        }
        m_fileMaker.reset();
    }
    TTabrix4AdvancedText::EndExport();
}

} // namespace Office
