#pragma once

// The DOCX export component: writes the records of its source into a word-processing
// document of one table on an A4 page (portrait or landscape). Rows of the table: the header
// lines (one cell spanning the table each), the caption row, one row per record, the footer
// lines. Cells take the header, caption, data, stripe or footer style, with the table border
// when UseBorder. Every cell holds the record's formatted text; blanks, tabs and line breaks
// are kept.
//
// Memory: rows stream into the package's temporary document part; nothing grows with the
// rows. Failures: ETabrixError; a failed export leaves no file behind (an existing target
// stays as it was). Characters XML cannot carry are left out and their number is reported as
// a warning.

#include "writers/office/Tabrix4.h"

#include <memory>
#include <vector>

namespace Office {

class TDocxFileMaker;
class TTabrix4DocxOptions;
struct TDocxCellMarkup;

class TTabrix4Docx : public TTabrix4AdvancedText
{
    Q_OBJECT
    Q_PROPERTY(bool AllowCaptions MEMBER AllowCaptions)
    Q_PROPERTY(QStringList Captions MEMBER Captions)
    Q_PROPERTY(QStringList UserFormats MEMBER UserFormats)
public:
    explicit TTabrix4Docx(QObject *owner = nullptr);
    ~TTabrix4Docx() override;

    TTabrix4DocxOptions *DocxOptions() const { return m_options; }
    /// Copies the given options into the owned ones.
    void SetDocxOptions(const TTabrix4DocxOptions *value);
    /// Data rows written so far in this run.
    int DataRowsWritten() const { return m_dataRows; }

    void Execute() override;

protected:
    void BeginExport() override;
    void WriteCaptionRow() override;
    void WriteDataRow() override;
    void EndExport() override;

private:
    void WriteLines(const QStringList &lines, const TDocxCellMarkup &markup);

    TTabrix4DocxOptions *m_options;
    std::unique_ptr<TDocxFileMaker> m_fileMaker;
    int m_dataRows = 0;
    // Cell markup made once per run: [0] header, [1] footer, [2] caption, [3] data, then
    // one per stripe.
    std::vector<TDocxCellMarkup> m_markup;
};

} // namespace Office
