#pragma once

// Pictures on sheets, written as Office drawing records: one drawing group in the workbook
// globals that stores each distinct picture file once (JPEG or Windows bitmap), and per sheet
// one drawing record and one OBJ record for every picture, anchored to cells.
//
// The writer collects the pictures of all sheets before the globals, builds the drawing group
// (which reads the picture files and their pixel sizes), then builds each sheet's records with
// the anchors computed from the sheet's column widths and row heights.
//
// Failures: EXLSPictureError for a missing, unreadable or unsupported picture file.

#include "core/system/CoreExceptions.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace Xls {

TW_DECLARE_EXCEPTION(EXLSPictureError, Exception)

class TSheet;
class TWorkbookShapeList;

/// One stored picture.
struct TBLIPRecord
{
    static constexpr quint8 kJpeg = 5;
    static constexpr quint8 kBitmap = 7;

    QString FileName;
    int UseCount = 0;
    int Width = 0;    ///< pixels
    int Height = 0;
    quint8 Kind = 0;
    QByteArray Data;  ///< as stored: a whole JPEG file, a bitmap without its file header
};

/// One picture placed on a sheet.
struct TShapeRecord
{
    int Picture = 0;   ///< index of its TBLIPRecord
    int LeftColumn = 0;
    int TopRow = 0;
    int RightColumn = -1;
    int BottomRow = -1;
    int RightOffset = 0;    ///< 1/1024 of the right column's width
    int BottomOffset = 0;   ///< 1/256 of the bottom row's height
    int ShapeId = 0;
};

/// The pictures of one sheet.
class TSheetShapeList
{
public:
    TSheetShapeList(TWorkbookShapeList *workbook, int sheetIndex);

    /// Places picture file \a fileName; answers the stored picture it uses.
    TBLIPRecord *AddShape(const QString &fileName, int leftColumn, int topRow, int rightColumn,
                          int bottomRow);
    /// Computes the anchors from \a sheet's sizes and builds the sheet's MSODRAWING and OBJ
    /// records (BIFF records, ready to copy into the sheet substream). Needs BuildGroup first.
    void Build(const TSheet &sheet);

    int SheetIndex() const { return m_sheetIndex; }
    int Count() const { return int(m_shapes.size()); }
    const TShapeRecord &Shape(int index) const { return m_shapes.at(size_t(index)); }
    int LastShapeId() const { return m_lastShapeId; }
    const QByteArray &Records() const { return m_records; }

private:
    void ComputeAnchors(const TSheet &sheet);

    TWorkbookShapeList *m_workbook;
    std::vector<TShapeRecord> m_shapes;
    int m_lastShapeId = 0;
    int m_sheetIndex;
    QByteArray m_records;
};

/// The pictures of a workbook.
class TWorkbookShapeList
{
public:
    TWorkbookShapeList();
    ~TWorkbookShapeList();

    TSheetShapeList *AddSheet(int sheetIndex);
    TSheetShapeList *FindSheetList(int sheetIndex) const;
    bool IsEmpty() const { return m_sheets.empty(); }

    /// The stored picture of \a fileName (compared without case), appended when new.
    int FindOrAddPicture(const QString &fileName);
    TBLIPRecord &Picture(int index) { return m_pictures.at(size_t(index)); }
    const TBLIPRecord &Picture(int index) const { return m_pictures.at(size_t(index)); }
    int PictureCount() const { return int(m_pictures.size()); }

    /// Reads the picture files and builds the drawing group: MSODRAWINGGROUP and CONTINUE
    /// records, ready to copy into the globals.
    void BuildGroup();
    const QByteArray &GroupRecords() const { return m_groupRecords; }

private:
    std::vector<TBLIPRecord> m_pictures;
    std::vector<std::unique_ptr<TSheetShapeList>> m_sheets;
    QByteArray m_groupRecords;
};

/// Reads picture file \a fileName into \a picture (kind, size, data).
void ReadPictureFile(const QString &fileName, TBLIPRecord &picture);

} // namespace Xls
