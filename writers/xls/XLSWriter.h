#pragma once

// The BIFF8 writer: turns the workbook model into an Excel 97 workbook, a sequence of records
// in the stream "Workbook" of a compound file. The workbook is written whole: the globals
// (fonts, number formats, cell formats, styles, the sheet directory, names, shared strings),
// then one worksheet substream per sheet, cells straight from the model.
//
// Formula cells are compiled (XLSFormula) and keep their value as the cached result, so that
// readers that do not calculate see it; every formula is marked for calculation on load.
// A workbook that was read gets its other streams back unchanged.
//
// Memory: the "Workbook" stream is built in memory (about 15 bytes per number, 10 per text
// cell plus each distinct text once) and copied out in one pass. A sheet's spooled cells
// (XLSCellSpool.h) are copied from their scratch file into it, after the stored ones.
// Failures: EXLSError 12 for a workbook without sheets, the compiler's EXLSError 8 or 10 for
// a formula (naming the cell), ECFileError from the compound file,
// EXLSPictureError for a picture file, EWriteError when the destination refuses bytes. A
// failed save leaves the model unchanged.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace Xls {

class TCFileStream;
class TCell;
class TByteStringSet;
class TSheet;
class TWorkbook;
class TWorkbookShapeList;
class TXLSFile;
class TXLSFormulaParser;

class TXLSWriter
{
public:
    explicit TXLSWriter(TXLSFile *file);
    ~TXLSWriter();
    TXLSWriter(const TXLSWriter &) = delete;
    TXLSWriter &operator=(const TXLSWriter &) = delete;

    /// Writes the workbook into a compound file named \a fileName (replaced only once whole).
    void SaveToFile(const QString &fileName);
    /// Appends the workbook's compound file to \a stream.
    void SaveToStream(QIODevice &stream);

    /// Called with the progress, 0 to 1.
    std::function<void(double)> OnProgress;

private:
    void WriteWorkbook();
    void PadStream();
    void Report();
    void BuildSharedStrings();
    void CollectPictures();
    void WriteGlobals();
    void WriteFixedXF();
    void WriteNames();
    void WriteSST();
    void WriteSheet(int index);
    void WriteSheetSettings(const TSheet &sheet);
    void BuildXFMap();
    /// The file's XF number for the model's entry \a index.
    quint16 XFNumber(int index) const;
    void WriteCell(const TCell &cell, quint32 stringIndex);
    void WriteFormula(const TCell &cell, const char *position);
    void WriteOtherStreams(class TCFileStorage *root);
    void WriteMergedCells(const TSheet &sheet);
    void WriteHyperlinks(const TSheet &sheet);

    // Every byte goes through these, which keep the counter.
    void WriteWord(quint16 value);
    void WriteDWord(quint32 value);
    void WriteBytes(const void *data, qint64 count);
    void WriteRecord(quint16 type, const void *data, qint64 count);
    void WriteRecord(quint16 type, const QByteArray &data);
    /// Seeks to \a at, writes a 16-bit (32-bit) value and returns to the end.
    void PatchWord(qint64 at, quint16 value);
    void PatchDWord(qint64 at, quint32 value);

    TXLSFile *m_file;
    TWorkbook *m_workbook;
    TCFileStream *m_out = nullptr;
    qint64 m_counter = 0;
    std::vector<std::vector<quint32>> m_stringIndexes;
    std::vector<std::vector<quint32>> m_spoolStrings;   ///< per sheet: its spool's text numbers
    std::unique_ptr<TByteStringSet> m_sharedStrings;   ///< the stored cells' texts
    /// The shared string table in file order: each entry where it is kept.
    struct TSSTEntry
    {
        const TByteStringSet *Set;
        quint32 Position;
    };
    std::vector<TSSTEntry> m_sst;
    std::unique_ptr<TWorkbookShapeList> m_pictures;
    std::vector<qint64> m_sheetPositions;
    std::unique_ptr<TXLSFormulaParser> m_compiler;
    std::vector<quint16> m_xfNumbers;   ///< per XF entry: the XF number items write
    double m_progress = 0;
    double m_progressStep = 0;
    quint16 m_xfOffset = 21;
};

} // namespace Xls
