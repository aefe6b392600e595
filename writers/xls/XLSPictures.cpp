/*
 * Builds the drawing records for pictures placed on sheets. Shapes are collected first: AddShape
 * on a sheet's list registers the file name with the workbook list, which keeps one entry per
 * name, and the shape refers to that entry by index. BuildGroup then reads the files and writes
 * the workbook-wide picture store, and Build writes each sheet's shapes. BuildGroup has to come
 * before Build, because the anchors of shapes without a given end corner are worked out from the
 * picture sizes it reads. Both assemble an Escher tree in a stream and cut it into BIFF records
 * afterwards.
 */
#include "writers/xls/XLSPictures.h"

#include "writers/xls/XLSFile.h"
#include "writers/xls/support/XLSSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>

namespace Xls {

namespace {


// An Escher record header: version (bits 0-3) and instance (4-15), type, data length.
void WriteEscherHeader(TEasyStream &s, quint16 versionInstance, quint16 type, quint32 length)
{
    s.WriteWordValue(versionInstance);
    s.WriteWordValue(type);
    s.WriteDWordValue(length);
}

// Starts a container whose length is filled in later; answers where the length goes.
qint64 BeginContainer(TEasyStream &s, quint16 type)
{
    // The low four bits, all set, mark a record that contains other records. The length stays 0
    // until EndContainer is given the returned position.
    WriteEscherHeader(s, 0x000F, type, 0);
    return s.Position() - 4;
}

void EndContainer(TEasyStream &s, qint64 lengthAt)
{
    // The length covers only what follows the length field. With the field at 4 and the stream now
    // at 108, the content is 108 - 4 - 4 = 100 bytes.
    s.PatchDWord(lengthAt, quint32(s.Position() - lengthAt - 4));
}

// The length field has 16 bits and nothing is split here, so the caller must pass data that fits
// one record.
void AppendRecord(QByteArray &out, quint16 type, QByteArrayView data)
{
    char header[4];
    qToLittleEndian<quint16>(type, header);
    qToLittleEndian<quint16>(quint16(data.size()), header + 2);
    out.append(header, 4);
    out.append(data.data(), data.size());
}

int NearestInt(double value)
{
    return int(std::nearbyint(value));
}

quint16 BigEndianWord(const QByteArray &bytes, qsizetype at)
{
    // The casts to unsigned stop bytes from 0x80 up from being sign-extended. The caller checks
    // that both bytes exist.
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

// The pixel size of a JPEG: the segments are walked to the first start-of-frame marker
// (0xC0-0xCF but the table markers C4, C8 and CC), which holds the height and the width.
bool JpegSize(const QByteArray &data, int &width, int &height)
{
    qsizetype p = 2;   // after the start-of-image marker
    const qsizetype n = data.size();
    while (p + 1 < n) {
        if (quint8(data[p]) != 0xFF)
            return false;
        // Any number of 0xFF bytes may come before the marker code, so all are skipped before it
        // is read.
        while (p < n && quint8(data[p]) == 0xFF)   // fill bytes
            ++p;
        if (p >= n)
            return false;
        const quint8 marker = quint8(data[p++]);
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;   // markers without a length
        if (marker == 0xD9 || marker == 0xDA || p + 2 > n)
            return false;   // image data or end before any frame
        const quint16 length = BigEndianWord(data, p);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
                           && marker != 0xCC;
        if (frame) {
            // Counted from the length field: two bytes of length, one of sample precision, two of
            // height and two of width make seven.
            if (p + 7 > n)
                return false;
            height = BigEndianWord(data, p + 3);
            width = BigEndianWord(data, p + 5);
            return true;
        }
        // The length includes its own two bytes, so a smaller value is malformed and could keep
        // the walk from moving on to the next segment.
        if (length < 2)
            return false;
        p += length;
    }
    return false;
}

} // namespace

// Recognises the format by content, not by file extension, and throws EXLSPictureError for a file
// that is missing, unreadable, malformed or of another kind.
void ReadPictureFile(const QString &fileName, TBLIPRecord &picture)
{
    QFile file(fileName);
    if (!QFileInfo::exists(fileName))
        throw EXLSPictureError(QStringLiteral("Image file \"%1\" does not exists").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EXLSPictureError(QStringLiteral("Image file \"%1\" cannot be read: %2")
                                   .arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EXLSPictureError(QStringLiteral("Image file \"%1\" cannot be read: %2")
                                   .arg(fileName, file.errorString()));
    const QByteArray head = bytes.left(10);
    if (head.startsWith("BM")) {
        // Width and height end at byte 26: 14 bytes of file header, 4 of info header size, then
        // two 4-byte numbers.
        if (bytes.size() < 26)
            throw EXLSPictureError(QStringLiteral("Invalid bitmap file format"));
        picture.Kind = TBLIPRecord::kBitmap;
        // The store holds bitmaps without their 14-byte file header, starting at the info header.
        picture.Data = bytes.mid(14);
        picture.Width = std::abs(qFromLittleEndian<qint32>(bytes.constData() + 18));
        // A bitmap stored top row first has a negative height; only its size matters here.
        picture.Height = std::abs(qFromLittleEndian<qint32>(bytes.constData() + 22));
    } else if (head.size() == 10 && (head.mid(6, 4) == "JFIF" || head.mid(6, 4) == "Exif")) {
        picture.Kind = TBLIPRecord::kJpeg;
        picture.Data = bytes;
        if (!JpegSize(bytes, picture.Width, picture.Height))
            throw EXLSPictureError(QStringLiteral("Invalid JPEG file format"));
    } else {
        throw EXLSPictureError(QStringLiteral("Unsupported image file format"));
    }
}

// ---- TSheetShapeList ----

TSheetShapeList::TSheetShapeList(TWorkbookShapeList *workbook, int sheetIndex)
    : m_workbook(workbook), m_sheetIndex(sheetIndex)
{
}

TBLIPRecord *TSheetShapeList::AddShape(const QString &fileName, int leftColumn, int topRow,
                                       int rightColumn, int bottomRow)
{
    TShapeRecord shape;
    shape.Picture = m_workbook->FindOrAddPicture(fileName);
    shape.LeftColumn = leftColumn;
    shape.TopRow = topRow;
    shape.RightColumn = rightColumn;
    shape.BottomRow = bottomRow;
    // Each sheet has its own block of ids: the first shape of sheet 0 gets 1025, the third of
    // sheet 1 gets 2051. The block's first number, 1024 or 2048, is left for the group shape that
    // Build writes.
    shape.ShapeId = int(m_shapes.size()) + 1 + 1024 * (m_sheetIndex + 1);
    m_lastShapeId = shape.ShapeId;
    m_shapes.push_back(shape);
    TBLIPRecord &picture = m_workbook->Picture(shape.Picture);
    // Counts shapes, not files; BuildGroup writes the number into the picture's store entry.
    ++picture.UseCount;
    return &picture;
}

// Finds the cell and offset where each picture ends. It overwrites the corners in place, so it
// must run only once for a list: a second run would take the results for given corners and move
// them on by one.
void TSheetShapeList::ComputeAnchors(const TSheet &sheet)
{
    auto columnWidth = [&sheet](int index) {
        const TCustomRowCol *c = sheet.Columns()->Find(index);
        // A column without an entry, or with size 0, counts as default width.
        return c && c->SizePixels() != 0 ? c->SizePixels() : DefaultColumnWidthPixels();
    };
    auto rowHeight = [&sheet](int index) {
        const TCustomRowCol *r = sheet.Rows()->Find(index);
        return r && r->SizePixels() != 0 ? r->SizePixels() : DefaultRowHeightPixels();
    };
    for (TShapeRecord &shape : m_shapes) {
        const TBLIPRecord &picture = m_workbook->Picture(shape.Picture);
        // -1 asks for the natural size. Offsets are in 1024ths of the column: a picture 150 pixels
        // wide starting in column 0, with 64-pixel columns, passes two columns (128) and ends in
        // column 2 at 22 * 1024 / 64 = 352.
        if (shape.RightColumn == -1) {
            int column = shape.LeftColumn, sum = 0;
            // Stops at the last column, 255. As the comparison is strict, a picture that exactly
            // fills a column ends in it at offset 1024, not in the next one at 0.
            while (column < 255 && sum + columnWidth(column) < picture.Width)
                sum += columnWidth(column++);
            const int width = columnWidth(column);
            shape.RightColumn = column;
            shape.RightOffset = width ? NearestInt((picture.Width - sum) * 1024.0 / width) : 0;
        } else {
            // A given corner names the last cell covered, so the anchor ends at the start of the
            // cell after it.
            shape.RightColumn += 1;
            shape.RightOffset = 0;
        }
        // Rows work the same way in 256ths: 40 pixels over 17-pixel rows end in row 2 at 6 * 256 /
        // 17, rounded to 90.
        if (shape.BottomRow == -1) {
            int row = shape.TopRow, sum = 0;
            while (row < 65535 && sum + rowHeight(row) < picture.Height)
                sum += rowHeight(row++);
            const int height = rowHeight(row);
            shape.BottomRow = row;
            shape.BottomOffset = height ? NearestInt((picture.Height - sum) * 256.0 / height) : 0;
        } else {
            shape.BottomRow += 1;
            shape.BottomOffset = 0;
        }
    }
}

void TSheetShapeList::Build(const TSheet &sheet)
{
    ComputeAnchors(sheet);
    // The drawing data of all shapes is one Escher tree; each shape's part goes into its own
    // MSODRAWING record, followed by the shape's OBJ record.
    TEasyStream s;
    std::vector<qint64> cuts;
    qint64 dgContainer = 0, spgrContainer = 0;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        const TShapeRecord &shape = m_shapes[size_t(i)];
        // Notes where each shape's part starts. The first part also carries the opening of the
        // drawing, and one more cut after the loop marks the end of the last.
        cuts.push_back(s.Position());
        if (i == 0) {
            dgContainer = BeginContainer(s, 0xF002);
            WriteEscherHeader(s, 0x0010, 0xF008, 8);
            // One more than the pictures, for the group shape written just below.
            s.WriteDWordValue(quint32(n + 1));
            s.WriteDWordValue(quint32(m_lastShapeId));
            spgrContainer = BeginContainer(s, 0xF003);
            // This container's length is known in advance: two 8-byte headers with 16 and 8 bytes
            // of data make 40.
            WriteEscherHeader(s, 0x000F, 0xF004, 40);
            WriteEscherHeader(s, 0x0001, 0xF009, 16);
            s.Write(QByteArray(16, '\0').constData(), 16);
            WriteEscherHeader(s, 0x0002, 0xF00A, 8);
            s.WriteDWordValue(quint32((m_sheetIndex + 1) * 1024));
            s.WriteDWordValue(5);
        }
        const qint64 spContainer = BeginContainer(s, 0xF004);
        WriteEscherHeader(s, 0x04B2, 0xF00A, 8);
        s.WriteDWordValue(quint32(shape.ShapeId));
        s.WriteDWordValue(0x0A00);
        QByteArray name = WideToBytes(m_workbook->Picture(shape.Picture).FileName);
        // A closing 16-bit zero, included in the lengths written below.
        name.append(2, '\0');
        // Two properties of six bytes each, a word and a double word, make the 12; the name's
        // bytes follow as the data of the second.
        WriteEscherHeader(s, 0x0023, 0xF00B, quint32(name.size() + 12));
        s.WriteWordValue(0x4104);
        // Pictures are numbered from 1 in the order BuildGroup writes them, so that order must not
        // change in between.
        s.WriteDWordValue(quint32(shape.Picture + 1));
        s.WriteWordValue(0xC105);
        s.WriteDWordValue(quint32(name.size()));
        s.WriteBytes(name);
        WriteEscherHeader(s, 0x0000, 0xF010, 18);
        for (int v : {2, shape.LeftColumn, 0, shape.TopRow, 0, shape.RightColumn,
                      shape.RightOffset, shape.BottomRow, shape.BottomOffset})
            s.WriteWordValue(quint16(v));
        WriteEscherHeader(s, 0x0000, 0xF011, 0);
        EndContainer(s, spContainer);
    }
    if (n > 0) {
        // Closed inner first, and before the stream is cut up: the patched lengths lie in the
        // first shape's part but cover all the shapes.
        EndContainer(s, spgrContainer);
        EndContainer(s, dgContainer);
    }
    cuts.push_back(s.Position());

    m_records.clear();
    for (int i = 0; i < n; ++i) {
        const QByteArray &data = s.Data();
        const qint64 from = cuts[size_t(i)], to = cuts[size_t(i) + 1];
        AppendRecord(m_records, 0x00EC, QByteArrayView(data).sliced(from, to - from));
        TEasyStream obj;
        // Each part of the OBJ data is a type, a length and that many bytes. Here the 18 bytes are
        // three words and the 12 bytes written next; the object number i + 1 is unique within the
        // sheet.
        for (int v : {0x0015, 18, 8, i + 1, 0x6011})
            obj.WriteWordValue(quint16(v));
        obj.Write(QByteArray(12, '\0').constData(), 12);
        for (int v : {0x0007, 2, 0xFFFF, 0x0008, 2, 1, 0x0000, 0x0000})
            obj.WriteWordValue(quint16(v));
        AppendRecord(m_records, 0x005D, obj.Data());
    }
}

// ---- TWorkbookShapeList ----

TWorkbookShapeList::TWorkbookShapeList() = default;
TWorkbookShapeList::~TWorkbookShapeList() = default;

TSheetShapeList *TWorkbookShapeList::AddSheet(int sheetIndex)
{
    // Each list is allocated separately, so pointers handed out earlier stay valid as more sheets
    // are added.
    m_sheets.push_back(std::make_unique<TSheetShapeList>(this, sheetIndex));
    return m_sheets.back().get();
}

TSheetShapeList *TWorkbookShapeList::FindSheetList(int sheetIndex) const
{
    for (const auto &list : m_sheets)
        if (list->SheetIndex() == sheetIndex)
            return list.get();
    return nullptr;
}

int TWorkbookShapeList::FindOrAddPicture(const QString &fileName)
{
    // Names are compared without regard to case, so "Logo.bmp" and "logo.BMP" share one entry,
    // which keeps the first spelling. The file itself is not opened until BuildGroup.
    for (size_t i = 0; i < m_pictures.size(); ++i)
        if (m_pictures[i].FileName.compare(fileName, Qt::CaseInsensitive) == 0)
            return int(i);
    TBLIPRecord picture;
    picture.FileName = fileName;
    m_pictures.push_back(picture);
    return int(m_pictures.size()) - 1;
}

void TWorkbookShapeList::BuildGroup()
{
    // All files are read before anything is written, so an unreadable picture throws while the
    // earlier group records are still in place.
    for (TBLIPRecord &picture : m_pictures)
        ReadPictureFile(picture.FileName, picture);

    TEasyStream s;
    const qint64 dggContainer = BeginContainer(s, 0xF000);
    const quint32 sheets = quint32(m_sheets.size());
    int maxShapeId = 0;
    quint32 shapes = 0;
    for (const auto &list : m_sheets) {
        maxShapeId = std::max(maxShapeId, list->LastShapeId());
        // The extra one is the sheet's group shape, as in Build.
        shapes += quint32(list->Count() + 1);
    }
    // Four double words for the workbook, then two for each sheet.
    WriteEscherHeader(s, 0x0000, 0xF006, 16 + 8 * sheets);
    s.WriteDWordValue(quint32(maxShapeId));
    s.WriteDWordValue(sheets + 1);
    s.WriteDWordValue(shapes);
    s.WriteDWordValue(sheets);
    for (const auto &list : m_sheets) {
        s.WriteDWordValue(quint32(list->SheetIndex() + 1));
        s.WriteDWordValue(quint32(list->Count() + 1));
    }
    WriteEscherHeader(s, 0x0019, 0xF001, 0);
    const qint64 bstoreLength = s.Position() - 4;
    for (const TBLIPRecord &picture : m_pictures) {
        const quint32 size = quint32(picture.Data.size());
        // The 61 bytes beyond the picture data are 36 of entry fields and 25 in front of the data:
        // an 8-byte header, 16 bytes and one more. The smaller sums below, size + 25 and size +
        // 17, count the same picture with and without that header, so the three must change
        // together.
        WriteEscherHeader(s, quint16(0x0002 | (picture.Kind << 4)), 0xF007, size + 61);
        s.WriteByteValue(picture.Kind);
        s.WriteByteValue(picture.Kind);
        s.Write(QByteArray(16, '\0').constData(), 16);
        s.WriteWordValue(0x00FF);
        s.WriteDWordValue(size + 25);
        s.WriteDWordValue(quint32(picture.UseCount));
        s.WriteDWordValue(0);
        s.WriteDWordValue(0);
        const bool jpeg = picture.Kind == TBLIPRecord::kJpeg;
        WriteEscherHeader(s, jpeg ? 0x46A0 : 0x7A80, quint16(0xF018 + picture.Kind), size + 17);
        s.Write(QByteArray(16, '\0').constData(), 16);
        s.WriteByteValue(0xFF);
        s.WriteBytes(picture.Data);
    }
    EndContainer(s, bstoreLength);
    static const unsigned char opt[18] = {0xBF, 0x00, 0x08, 0x00, 0x08, 0x00, 0x81, 0x01, 0x41,
                                          0x00, 0x00, 0x08, 0xC0, 0x01, 0x40, 0x00, 0x00, 0x08};
    WriteEscherHeader(s, 0x0033, 0xF00B, 18);
    s.Write(opt, 18);
    static const unsigned char splitColors[16] = {0x0D, 0x00, 0x00, 0x08, 0x0C, 0x00, 0x00, 0x08,
                                                  0x17, 0x00, 0x00, 0x08, 0xF7, 0x00, 0x00, 0x10};
    WriteEscherHeader(s, 0x0040, 0xF11E, 16);
    s.Write(splitColors, 16);
    EndContainer(s, dggContainer);

    m_groupRecords.clear();
    const QByteArray &data = s.Data();
    // The tree may be longer than one record can hold. The first piece has type 0x00EB and the
    // others are CONTINUE records, 0x003C; the cuts may fall anywhere, even inside a picture.
    for (qsizetype at = 0; at < data.size(); at += kMaxRecordData)
        AppendRecord(m_groupRecords, at == 0 ? 0x00EB : 0x003C,
                     QByteArrayView(data).sliced(at, std::min<qsizetype>(kMaxRecordData,
                                                                     data.size() - at)));
}

} // namespace Xls
