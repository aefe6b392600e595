#pragma once

// The ODS export component: writes one table of an OpenDocument spreadsheet from any record
// source of the office family. Rows of the table: the header lines (one cell at the top
// holding a paragraph per line), the caption row, one row per record, the footer lines (one
// cell at the bottom).
//
// Cells: integers up to 2^53, floats and decimals of up to 15 significant digits are number
// cells; dates, times and date-times are date and time cells; each also shows the record's
// formatted text. What a number cannot hold exactly (a larger integer, a longer decimal), a
// boolean and every other value is a text cell. A NULL is an empty cell, or a text cell with
// the NULL string when one is set. Blanks, tabs and line breaks stay as they are; characters
// XML cannot carry are left out and their number is reported as a warning.
//
// Memory: rows stream into the package's table fragment; only the styles are written at the
// end. Failures: ETabrixError; a failed export leaves no file behind (an existing target
// stays as it was).

#include "writers/office/Tabrix4.h"
#include "writers/office/odf/Tabrix4BaseODFClass.h"
#include "writers/office/odf/Tabrix4ODFStyles.h"

#include <memory>

namespace Office {

class TBaseODFFile;

class TTabrixODSOptions : public TPersistent
{
    Q_OBJECT
public:
    explicit TTabrixODSOptions(QObject *owner = nullptr);
    ~TTabrixODSOptions() override;

    TODSCellParagraphStyle *HeaderStyle() const { return m_header; }
    TODSCellParagraphStyle *FooterStyle() const { return m_footer; }
    TODSCellParagraphStyle *CaptionRowStyle() const { return m_caption; }
    TODSCellParagraphStyle *DataStyle() const { return m_data; }
    TODFStripStyleType StripStyle = sstNone;
    TODSStylesList *StripStylesList() const { return m_strips; }
    /// Font names whose face is in the fragment being written.
    QStringList FontNames;

    /// From other options: the four styles, the stripe list and StripStyle.
    void Assign(const TPersistent *source) override;

private:
    TODSCellParagraphStyle *m_header;
    TODSCellParagraphStyle *m_footer;
    TODSCellParagraphStyle *m_caption;
    TODSCellParagraphStyle *m_data;
    TODSStylesList *m_strips;
};

class TTabrix4ODS : public TTabrix4AdvancedText
{
    Q_OBJECT
    Q_PROPERTY(bool AllowCaptions MEMBER AllowCaptions)
    Q_PROPERTY(QStringList Captions MEMBER Captions)
    Q_PROPERTY(QStringList UserFormats MEMBER UserFormats)
    Q_PROPERTY(QString SheetName MEMBER SheetName)
public:
    explicit TTabrix4ODS(QObject *owner = nullptr);
    ~TTabrix4ODS() override;

    QString SheetName;
    TTabrixODSOptions *ODSOptions() const { return m_options; }
    void SetODSOptions(const TTabrixODSOptions *value);
    /// Data rows written in this run.
    int RowCount() const { return m_rowCount; }

    void Execute() override;

protected:
    void BeginExport() override;
    void WriteCaptionRow() override;
    void WriteDataRow() override;
    void EndExport() override;

private:
    void WriteLinesRow(const QStringList &lines, const QString &style);
    void WriteStyleFragments();
    void WriteFontFaces(const QString &fragment);
    void WriteCellStyles();
    void WriteCellStyle(const QString &name, const TODSCellParagraphStyle *style,
                        const TODFBorder *border);
    QString Escape(const QString &text) { return EscapeODFText(text, &m_dropped); }

    TTabrixODSOptions *m_options;
    std::unique_ptr<TBaseODFFile> m_file;
    int m_rowCount = 0;
    int m_sheetRows = 0;   ///< rows of the table so far: header, caption, data, footer
    qint64 m_dropped = 0;
};

} // namespace Office
