#pragma once

// Cells of a sheet written as they come instead of being stored in the workbook model: each
// cell becomes its record at once, in a scratch file, so that a sheet costs no memory per
// cell. What the rest of the workbook needs stays in memory: the distinct texts (the shared
// string table stands before the sheets in the file), the XF entries used and the range the
// cells cover. The records carry the model's XF index and the spool's own text numbers; the
// writer puts in the file's numbers while it copies them into the workbook (CopyTo).
//
// Cells come in the order they stand in the file (row by row) and follow the sheet's stored
// cells, which the writer writes first. The records are those the writer makes of stored
// cells holding the same values, so both roads give the same bytes.
//
// Ownership: the sheet owns its spool; the scratch file goes with it. One thread at a time.
// Failures: EXLSError 3 for a value no cell holds or a text over 65,535 characters (nothing
// is written), 5 for a row above 65,535 or a column above 255; EFCreateError when the scratch
// file cannot be made, EWriteError when it refuses bytes.

#include "writers/xls/support/XLSSupport.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QTemporaryFile;
class TQuickFileStream;

namespace Xls {

/// \a entry becomes the shared-string entry of \a text without formatting runs: the count of
/// its UTF-16 units (16 bits), then its option byte and characters (ToBiffStringBytes).
void SetStringEntry(QByteArray &entry, QStringView text);

/// Whether \a type is a kind of number a cell holds, and such a number as a double.
bool IsNumberKind(int type);
double NumberOf(const QVariant &value);

/// The record of a cell at (row, column) of XF number \a xf holding \a value as a cell keeps
/// it: BLANK for no value, LABELSST of \a stringIndex for a text, BOOLERR for a boolean,
/// NUMBER for a number or a date-time. Answers its size (at most 18 bytes; 0 for a value of
/// no other kind).
int EncodeCellRecord(char *out, quint16 row, quint16 column, quint16 xf, const QVariant &value,
                     quint32 stringIndex);

class TCellSpool
{
public:
    /// Makes the scratch file in \a folder; its write errors name \a target, the file the
    /// cells are for (the scratch file when empty).
    explicit TCellSpool(const QString &folder, const QString &target = QString());
    ~TCellSpool();
    TCellSpool(const TCellSpool &) = delete;
    TCellSpool &operator=(const TCellSpool &) = delete;

    /// Appends the cell (row, column) of XF entry \a xfIndex holding \a value, converted as
    /// TCell::SetValue converts it; an invalid QVariant makes a formatted blank cell. The cell
    /// keeps \a xfIndex also for a date-time (a stored cell of number format 0 would take a
    /// date format): the caller gives date-times a format that shows them.
    void Add(int row, int column, int xfIndex, const QVariant &value);

    qint64 CellCount() const { return m_cells; }
    /// The bounds of the cells; false for none.
    bool GetRange(int &firstRow, int &lastRow, int &firstColumn, int &lastColumn) const;
    /// The texts, by the numbers the records carry.
    const TByteStringSet &Strings() const { return m_strings; }
    /// The XF entries the cells use, each once.
    const std::vector<int> &Formats() const { return m_formats; }

    /// Writes the records to \a write, with the XF numbers \a xfNumber gives for the model's
    /// entries and the text numbers \a stringNumbers holds for the spool's.
    void CopyTo(const std::function<void(const char *, qint64)> &write,
                const std::function<quint16(int)> &xfNumber,
                const std::vector<quint32> &stringNumbers);

private:
    QString m_target;
    std::unique_ptr<QTemporaryFile> m_file;
    std::unique_ptr<TQuickFileStream> m_stream;
    TByteStringSet m_strings;
    QByteArray m_entry;               ///< the shared-string entry being looked up
    std::vector<int> m_formats;
    std::vector<bool> m_formatUsed;
    qint64 m_cells = 0;
    int m_firstRow = 0, m_lastRow = -1, m_firstColumn = 0, m_lastColumn = -1;
};

} // namespace Xls
