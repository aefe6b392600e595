#pragma once

// The two streamed parts of an XLSX package: the worksheet (cells go straight into the sheet
// part as they come) and the shared strings (each string cell appends its own item). Both are
// deflated as they are written (part streams of the package); what is known only at the end
// (the count of strings, the column widths) goes into a small head that the package puts in
// front of the streamed body. Memory does not grow with the number of rows, and no part is
// read again.
//
// Failures: the stream errors (EFCreateError, EWriteError) of the part files.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

class TQuickFileStream;

namespace Office {

class TBaseArchiveClass;
class TQXMLWriter;

class TXlsxSharedStrings
{
public:
    /// Starts the part \a entry (a path in \a archive, whose folder exists).
    TXlsxSharedStrings(TBaseArchiveClass &archive, const QString &entry);
    ~TXlsxSharedStrings();

    /// Appends one item holding \a escapedText (already escaped for element content) and
    /// returns its index, counted from 0. Equal texts are not shared.
    int Add(const QString &escapedText);
    int Count() const { return m_count; }
    /// Ends the part: declaration and "sst" with the counts in front of the items.
    void WritePart();

private:
    TBaseArchiveClass &m_archive;
    QString m_entry;
    std::unique_ptr<TQuickFileStream> m_stream;
    std::unique_ptr<TQXMLWriter> m_writer;
    int m_count = 0;
};

class TXlsxSheetWriter
{
public:
    /// Starts the part \a entry of \a archive (its folder exists) with the sheet head. With
    /// \a withWidths, column widths go in front of the sheet data (WriteColumnWidths).
    TXlsxSheetWriter(TBaseArchiveClass &archive, const QString &entry, bool withWidths,
                     bool rightToLeft);
    ~TXlsxSheetWriter();

    /// Writes one cell: a number cell holding \a text, or a string cell holding the shared
    /// string \a stringIndex (-1: a cell without value). Column \a column counts from 0; the
    /// row starts with the first column and ends after column \a rowWidth - 1.
    void WriteNumberCell(int column, int row, int xf, QStringView text, int rowWidth);
    /// The same with the number's text in Latin-1 (\a size bytes at \a text).
    void WriteNumberCell(int column, int row, int xf, const char *text, qsizetype size,
                         int rowWidth);
    void WriteStringCell(int column, int row, int xf, int stringIndex, int rowWidth);
    /// Puts "cols" with one width per column before the sheet data (only after a start with
    /// widths).
    void WriteColumnWidths(const std::vector<int> &widths);
    /// Ends the sheet data and the sheet and closes the part.
    void Finish();

private:
    /// Longest number text a cell holds in one piece.
    static constexpr int CellTextRoom = 128;
    /// Writes the range of the written cells into the dimension element of \a file.
    void WriteDimension(const QString &file);

    /// The row's start when the cell opens one, and the cell's start tag up to its type, into
    /// m_cell; returns the end.
    char *BeginCell(int column, int row, int xf, int rowWidth);
    /// Writes m_cell up to \a end, and the row's end after its last cell.
    void EndCell(char *end, int column, int rowWidth);

    TBaseArchiveClass &m_archive;
    QString m_entry;
    QStringList m_segments;   // of the entry: head, widths, body
    std::unique_ptr<TQuickFileStream> m_stream;
    std::unique_ptr<TQXMLWriter> m_writer;
    qint64 m_dimensionOffset = 0;   ///< in the head, where the sheet's range goes
    int m_lastRow = 0;              ///< the range so far (1-based row, 0-based column)
    int m_lastColumn = 0;
    bool m_withWidths = false;
    bool m_rowOpen = false;
    std::vector<QByteArray> m_letters;   // of each column
    int m_row = -1;                      // whose digits m_rowText holds
    char m_rowText[12] = {};
    int m_rowDigits = 0;
    char m_cell[CellTextRoom + 128];
};

/// Spreadsheet letters of the 1-based column \a column: A..Z, AA..ZZ, AAA...
QByteArray ColumnLetters(int column);

} // namespace Office
