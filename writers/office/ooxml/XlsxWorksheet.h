#pragma once

// The two streamed parts of an XLSX package: the worksheet (cells go straight into the sheet
// file as they come) and the shared strings (each string cell appends its own item to a
// temporary file, joined into xl/sharedStrings.xml at the end). Memory does not grow with the
// number of rows; the only whole-part passes are the insertion of column widths before the
// sheet data and the joining of the shared strings.
//
// Failures: the stream errors (EFCreateError, EWriteError) of the part files.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TQuickFileStream;

namespace Office {

class TQXMLWriter;

class TXlsxSharedStrings
{
public:
    /// Creates the temporary item file \a itemFile.
    explicit TXlsxSharedStrings(const QString &itemFile);
    ~TXlsxSharedStrings();

    /// Appends one item holding \a escapedText (already escaped for element content) and
    /// returns its index, counted from 0. Equal texts are not shared.
    int Add(const QString &escapedText);
    int Count() const { return m_count; }
    /// Writes \a partFile (declaration, "sst" with the counts, the items) and deletes the
    /// item file.
    void WritePart(const QString &partFile);

private:
    QString m_itemFile;
    std::unique_ptr<TQuickFileStream> m_stream;
    std::unique_ptr<TQXMLWriter> m_writer;
    int m_count = 0;
};

class TXlsxSheetWriter
{
public:
    /// Creates \a sheetFile and writes the sheet head. With \a withWidths the sheet is
    /// written into \a sheetFile + ".tmp" until WriteColumnWidths.
    TXlsxSheetWriter(const QString &sheetFile, bool withWidths, bool rightToLeft);
    ~TXlsxSheetWriter();

    /// Writes one cell: a number cell holding \a text, or a string cell holding the shared
    /// string \a stringIndex (-1: a cell without value). Column \a column counts from 0; the
    /// row starts with the first column and ends after column \a rowWidth - 1.
    void WriteNumberCell(int column, int row, int xf, const QString &text, int rowWidth);
    void WriteStringCell(int column, int row, int xf, int stringIndex, int rowWidth);
    /// Inserts "cols" with one width per column before the sheet data (only after a start
    /// with widths).
    void WriteColumnWidths(const std::vector<int> &widths);
    /// Ends the sheet data and the sheet and closes the part.
    void Finish();

private:
    /// Writes the range of the written cells into the dimension element of \a file.
    void WriteDimension(const QString &file);
    void BeginCell(int column, int row, int xf, int rowWidth);
    void EndCell(int column, int rowWidth);

    QString m_sheetFile;
    QString m_tmpFile;
    std::unique_ptr<TQuickFileStream> m_stream;
    std::unique_ptr<TQXMLWriter> m_writer;
    qint64 m_dataOffset = 0;
    qint64 m_dimensionOffset = 0;   ///< where the sheet's range goes when it is known
    int m_lastRow = 0;              ///< the range so far (1-based row, 0-based column)
    int m_lastColumn = 0;
    bool m_withWidths = false;
    bool m_rowOpen = false;
    QByteArray m_cell;
};

/// Spreadsheet letters of the 1-based column \a column: A..Z, AA..ZZ, AAA...
QByteArray ColumnLetters(int column);

} // namespace Office
