#pragma once

// Builds the word-processing package the DOCX component writes: the package folders in a
// private temporary folder, the fixed parts, "word/document.xml" streamed from the first row
// to the page setup, and at the end the zip into the target file. Only this class knows the
// part paths.
//
// The document is one table: a cell's markup around its text (width, borders, shading,
// alignment, font) is made once per style and reused for every cell of that style, so the
// per-row path only escapes texts. Memory: nothing grows with the rows.
// Failures: ETabrixError for folders and the zip; stream errors of the part files. The
// temporary tree is deleted on every path, at the latest when the maker goes.

#include "writers/office/ooxml/Tabrix4DocxOptions.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TQuickFileStream;

namespace Office {

class TBaseArchiveClass;
class TQXMLWriter;

/// The markup of one kind of cell, before and after its text.
struct TDocxCellMarkup
{
    QString Open;
    QString Close;
    QByteArray OpenUtf8;    ///< Open and Close as written, made once with them
    QByteArray CloseUtf8;
};

class TDocxFileMaker
{
public:
    /// Width of every table column in twentieths of a point.
    static constexpr int ColumnWidth = 2392;

    TDocxFileMaker(const QString &fileName, int columnCount);
    ~TDocxFileMaker();

    /// Creates the package folders; ETabrixError when one cannot be made.
    void CreateFolders();
    /// Writes the fixed parts and starts the document.
    void StartDocument();
    /// The markup of a cell in \a style, with \a border or none, spanning \a span columns.
    static TDocxCellMarkup CellMarkup(const TDocxCellStyle *style, const TDocxBorder *border,
                                      int span);

    void BeginRow();
    void WriteCell(const TDocxCellMarkup &markup, const QString &text);
    void EndRow();
    /// Ends the table and the document with the page setup of \a orientation.
    void FinishDocument(TTabrixPageOrientation orientation);
    /// Zips the package into the target file and deletes the temporary tree.
    void ZipPackage();

    int ColumnCount() const { return m_columnCount; }
    /// Characters XML cannot carry that were left out of the texts so far.
    qint64 DroppedCharacters() const { return m_dropped; }

private:
    void StartTable();

    QString m_fileName;
    int m_columnCount;
    bool m_tableStarted = false;
    qint64 m_dropped = 0;
    QString m_buffer;
    std::unique_ptr<TBaseArchiveClass> m_archive;
    std::unique_ptr<TQuickFileStream> m_stream;
    std::unique_ptr<TQXMLWriter> m_writer;
};

/// Appends \a text as the content of a run: texts in "w:t" (with xml:space="preserve" where
/// a blank starts or ends them), a tab as "w:tab", a line break (CR LF, LF or CR) as "w:br";
/// characters XML 1.0 forbids are left out and counted in \a dropped.
void AppendDocxRunText(QString &out, QStringView text, qint64 &dropped);

} // namespace Office
