#pragma once

// The ODT export component: writes an OpenDocument text document holding the header lines as
// paragraphs, one table with the caption row (as the table's header rows) and one row per
// record, and the footer lines as paragraphs after the table. Every cell holds the record's
// formatted text; blanks, tabs and line breaks are kept, characters XML cannot carry are left
// out and their number is reported as a warning.
//
// The table's grid is drawn without doubled lines: every cell draws its top and left edges,
// cells of the last row also their bottom edge, cells of the last column also their right
// edge. To know the last row, each row waits in a one-row buffer until the next one comes or
// the records end; the cell styles are named after the edges they draw ("Layer" for the
// bottom, "Ender" for the right, "LayerEnder" for both).
//
// Memory: one row; rows stream into the package's table fragment. Failures: ETabrixError; a
// failed export leaves no file behind (an existing target stays as it was).

#include "writers/office/Tabrix4.h"
#include "writers/office/odf/Tabrix4BaseODFClass.h"
#include "writers/office/odf/Tabrix4ODFStyles.h"

#include <QByteArray>
#include <memory>
#include <vector>

namespace Office {

class TTabrixODTOptions : public TPersistent
{
    Q_OBJECT
public:
    explicit TTabrixODTOptions(QObject *owner = nullptr);
    ~TTabrixODTOptions() override;

    TODTParagraphStyle *HeaderStyle() const { return m_header; }
    TODTParagraphStyle *FooterStyle() const { return m_footer; }
    TODTCellParagraphStyle *CaptionRowStyle() const { return m_caption; }
    TODTCellParagraphStyle *DataStyle() const { return m_data; }
    TODFStripStyleType StripStyle = sstNone;
    TODTStylesList *StripStylesList() const { return m_strips; }
    /// The table's grid: solid, width 1, black unless changed.
    TODFBorder *Border() const { return m_border; }
    /// Font names whose face is in the fragment being written.
    QStringList FontNames;

    /// From other options: the four styles, the border, the stripe list and StripStyle.
    void Assign(const TPersistent *source) override;

private:
    TODTParagraphStyle *m_header;
    TODTParagraphStyle *m_footer;
    TODTCellParagraphStyle *m_caption;
    TODTCellParagraphStyle *m_data;
    TODTStylesList *m_strips;
    TODFBorder *m_border;
};

class TTabrix4ODT : public TTabrix4AdvancedText
{
    Q_OBJECT
    Q_PROPERTY(bool AllowCaptions MEMBER AllowCaptions)
    Q_PROPERTY(QStringList Captions MEMBER Captions)
    Q_PROPERTY(QStringList UserFormats MEMBER UserFormats)
    Q_PROPERTY(QString TableName MEMBER TableName)
public:
    explicit TTabrix4ODT(QObject *owner = nullptr);
    ~TTabrix4ODT() override;

    QString TableName;
    TTabrixODTOptions *ODTOptions() const { return m_options; }
    void SetODTOptions(const TTabrixODTOptions *value);
    /// Rows taken into the buffer in this run, the caption row not counted.
    int RowCount() const { return m_rowCount; }

    void Execute() override;

protected:
    void BeginExport() override;
    void WriteCaptionRow() override;
    void WriteDataRow() override;
    void AfterExportRows() override;
    void EndExport() override;

private:
    enum TRowKind { rkCaption, rkData };
    void WriteBufferedRow(bool last);
    /// The UTF-8 markup of a data cell up to its text: the cell's start tag and the start of
    /// its paragraph, for an edge \a variant (0-3) and a strip \a strip (0: none).
    const QByteArray &CellOpening(int variant, int strip);
    bool Solid() const;
    void WriteStyleFragments();
    void WriteFontFaces(const QString &fragment);
    void WriteStyles();
    void WriteCellStyle(const QString &name, const TODTCellParagraphStyle *style);
    void WriteParagraphStyle(const QString &name, const TODTParagraphStyle *style);
    QString Escape(const QString &text) { return EscapeODFText(text, &m_dropped); }

    TTabrixODTOptions *m_options;
    std::unique_ptr<TBaseODFFile> m_file;
    int m_rowCount = 0;
    QStringList m_rowBuffer;
    std::vector<QByteArray> m_cellOpenings;   ///< by variant and strip, made at first use
    bool m_pending = false;   ///< the buffer holds a row not yet written
    qint64 m_dropped = 0;
};

} // namespace Office
