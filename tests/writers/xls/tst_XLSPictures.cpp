// Pictures on sheets (JPEG with JFIF or Exif, bitmaps): stored once per file, anchored by the
// sheet's sizes, refused plainly when missing or of another kind. LibreOffice reads workbooks
// of the library: one start converts them to XLSX, whose media, anchors and values are checked.

#include "tests/support/OfficeSession.h"
#include "tests/support/TestSupport.h"
#include "tests/writers/xls/XlsReaders.h"
#include "writers/xls/XLSFile.h"
#include "writers/xls/XLSPictures.h"

#include <QBuffer>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Xls;
using namespace xlstest;

namespace {

// Draws the picture pixel by pixel and encodes it in memory, with quality 90 for formats that have
// one. The plain picture is a smooth gradient that packs small; with noise each pixel is
// pseudo-random, so a JPEG of it stays large. The generator starts from a fixed number, hence the
// same pixels on every run.
QByteArray ImageBytes(int width, int height, const char *format, bool noise = false)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 x = 12345;
    for (int y = 0; y < height; ++y)
        for (int c = 0; c < width; ++c) {
            // The low bits of such a generator repeat after a short period, so the colour is taken
            // from bit 8 upwards.
            x = x * 1103515245u + 12345u;
            image.setPixel(c, y, noise ? (x >> 8) : qRgb(c * 2, y * 3, 128));
        }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, 90)) << format;
    return buffer.data();
}

// The JFIF header segment of a JPEG replaced by an Exif one (a minimal TIFF header).
QByteArray ExifJpeg(const QByteArray &jfif)
{
    // The APP0 segment must follow the two start bytes directly. Its length is big-endian and
    // counts its own two bytes but not the marker: 00 10 gives 16, so the rest of the JPEG begins
    // at 4 + 16 = 20.
    const int app0Length = (quint8(jfif[4]) << 8) | quint8(jfif[5]);
    // The size is given because the zero bytes would otherwise end the string after "Exif". The
    // TIFF part is little-endian, with an empty directory at offset 8.
    const QByteArray exif = QByteArray("Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0", 20);
    QByteArray app1("\xFF\xE1", 2);
    // The length is big-endian and counts itself: 20 + 2 = 22, written as 00 16.
    app1.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xFF)).append(exif);
    return jfif.left(2) + app1 + jfif.mid(4 + app0Length);
}

class XLSPicturesTest : public ::testing::Test
{
protected:
    // Writes a file into the test's own temporary directory and returns its path. The file is
    // closed when the function returns, so its bytes are on disk before a workbook reads them.
    QString Put(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// The anchor records (0xF010) of a sheet's drawing: [left col, top row, right col, right
// offset, bottom row, bottom offset] each.
QList<QList<int>> Anchors(const std::vector<Record> &records)
{
    QList<QList<int>> out;
    for (const Record &r : RecordsOf(records, 0x00EC)) {
        // Looks for the whole 8-byte header (version 0, type 0xF010, length 18) rather than the
        // type alone, which other data could contain. At most one anchor is taken from a drawing
        // record, and a record without one is skipped.
        const int at = int(r.Data.indexOf(QByteArray("\x00\x00\x10\xF0\x12\x00\x00\x00", 8)));
        if (at < 0)
            continue;
        // The 18 bytes start with a flags word. The left and top offsets at 4 and 8 are not read,
        // so a wrong one would go unnoticed here.
        const int d = at + 8;
        out << QList<int>{Word(r.Data, d + 2), Word(r.Data, d + 6), Word(r.Data, d + 10),
                          Word(r.Data, d + 12), Word(r.Data, d + 14), Word(r.Data, d + 16)};
    }
    return out;
}

} // namespace

TEST_F(XLSPicturesTest, PicturesAreAnchoredBySizeAndStoredOnce)
{
    const QString jpeg = Put(QStringLiteral("a.jpg"), ImageBytes(100, 50, "JPEG"));
    const QString bmp = Put(QStringLiteral("b.bmp"), ImageBytes(30, 20, "BMP"));
    TXLSFile file;
    file.Workbook()->Sheets()->Add(QStringLiteral("Two"));
    TSheet *first = file.Workbook()->Sheets()->Items(0);
    first->Images()->Add(jpeg, 0, 0);                 // 100 x 50 from A1
    first->Images()->Add(bmp, 3, 4, 5, 6);            // given corners
    first->Columns()->GetItem(10)->SetSizePixels(20);
    first->Images()->Add(jpeg, 10, 0);                // narrow columns: 20 + 64 + 16
    // The same file in another spelling: names compare without case.
    file.Workbook()->Sheets()->Items(1)->Images()->Add(QString(jpeg).replace(".jpg", ".JPG"), 1,
                                                       1);
    const QString path = Path(QStringLiteral("pictures.xls"));
    file.SaveAs(path);

    const std::vector<Record> records = WorkbookRecords(path);
    const QList<QList<int>> anchors = Anchors(records);
    // The anchors come in sheet order: three of the first sheet, then the one of the second. The
    // indexes below rely on this count.
    ASSERT_EQ(anchors.size(), 4);
    // 100 pixels: column 0 (64) and 36 of column 1: 36 * 1024 / 64 = 576. 50 pixels: rows of
    // 17 and 17, then 16 of row 2: 16 * 256 / 17 = 240.94, so 241.
    EXPECT_EQ(anchors[0], QList<int>({0, 0, 1, 576, 2, 241}));
    // The given end cell belongs to the picture, so the anchor ends at offset 0 of the next column
    // and row: column 5 becomes 6, row 6 becomes 7.
    EXPECT_EQ(anchors[1], QList<int>({3, 4, 6, 0, 7, 0}));
    // The last 16 pixels fall into column 12, which is 64 wide: 16 * 1024 / 64 = 256.
    EXPECT_EQ(anchors[2], QList<int>({10, 0, 12, 256, 2, 241}));
    // The same size from B2 moves each end by one column and one row and leaves the offsets as
    // they are.
    EXPECT_EQ(anchors[3], QList<int>({1, 1, 2, 576, 3, 241}));
    // One stored picture per file (names compared without case): the JPEG used three times.
    const std::vector<Record> group = RecordsOf(records, 0x00EB);
    ASSERT_EQ(group.size(), 1u);
    int stored = 0;
    // A hit is only a candidate, since picture data can contain the same two bytes. The header
    // starts two bytes before its type, and the search goes on one byte after each hit.
    for (int at = 0; (at = int(group[0].Data.indexOf(QByteArray("\x07\xF0", 2), at))) >= 0; ++at) {
        const QByteArray bse = group[0].Data.mid(at - 2);
        if ((Word(bse, 0) & 0x0F) != 2)
            continue;   // not a stored-picture record header
        ++stored;
        const int kind = quint8(bse[8]);
        // The body follows the 8-byte header: its first byte is the picture's kind, and the use
        // count stands at offset 24.
        EXPECT_EQ(DWord(bse, 8 + 24), kind == TBLIPRecord::kJpeg ? 3u : 1u) << "use count";
    }
    EXPECT_EQ(stored, 2);
}

TEST_F(XLSPicturesTest, PictureFilesOfOtherKindsAreRefusedPlainly)
{
    QByteArray noFrame = ImageBytes(8, 8, "JPEG");
    // Cuts just before the frame header, which holds the width and height. What is left still
    // starts as a JPEG but has no size to find.
    noFrame.truncate(noFrame.indexOf(QByteArray("\xFF\xC0", 2)));
    struct Case
    {
        QString file;
        QString message;
    };
    const Case cases[] = {
        {Put(QStringLiteral("p.png"), ImageBytes(4, 4, "PNG")),
         QStringLiteral("Unsupported image file format")},
        {Put(QStringLiteral("e.jpg"), noFrame), QStringLiteral("Invalid JPEG file format")},
        {Path(QStringLiteral("missing.jpg")),
         QStringLiteral("Image file \"%1\" does not exists")
             .arg(Path(QStringLiteral("missing.jpg")))},
    };
    for (const Case &c : cases) {
        TXLSFile file;
        // Adding must succeed even for a file that does not exist; the error is expected from
        // SaveAs, the only call inside the lambda below.
        file.Workbook()->Sheets()->Items(0)->Images()->Add(c.file, 0, 0);
        const QString path = Path(QStringLiteral("refused.xls"));
        EXPECT_EQ(testsupport::MessageOf<EXLSPictureError>([&] { file.SaveAs(path); }),
                  c.message);
        // A refused save leaves no file behind. The cases share one path, so a leftover would also
        // fail the later ones.
        EXPECT_FALSE(QFile::exists(path));
    }
    // An Exif JPEG is a JPEG: its size is found past the Exif segment.
    TBLIPRecord picture;
    ReadPictureFile(Put(QStringLiteral("x.jpg"), ExifJpeg(ImageBytes(33, 21, "JPEG"))), picture);
    EXPECT_EQ(picture.Kind, TBLIPRecord::kJpeg);
    EXPECT_EQ(QList<int>({picture.Width, picture.Height}), QList<int>({33, 21}));
}

TEST_F(XLSPicturesTest, ALargeDrawingGroupContinues)
{
    const QString big = Put(QStringLiteral("noise.jpg"), ImageBytes(200, 200, "JPEG", true));
    // Makes sure that the picture alone needs several records, as 8224 bytes is the most that one
    // record body holds in BIFF8.
    ASSERT_GT(QFile(big).size(), 3 * 8224);
    TXLSFile file;
    file.Workbook()->Sheets()->Items(0)->Images()->Add(big, 0, 0);
    const QString path = Path(QStringLiteral("big.xls"));
    file.SaveAs(path);
    const std::vector<Record> records = WorkbookRecords(path);
    size_t i = 0;
    while (i < records.size() && records[i].Type != 0x00EB)
        ++i;
    ASSERT_LT(i, records.size());
    EXPECT_EQ(records[i].Data.size(), 8224);
    int continues = 0;
    while (++i < records.size() && records[i].Type == 0x003C)
        ++continues;
    // The first record is full, so the CONTINUE count is the whole multiples of 8224 in the data:
    // 30000 bytes give 3, with 5328 in the last. The drawing's own headers add a little, which
    // must not cross a further multiple.
    EXPECT_EQ(continues, int(QFile(big).size() / 8224));
}

// Workbooks of the library converted to XLSX by the program's one LibreOffice session.
TEST_F(XLSPicturesTest, LibreOfficeReadsPicturesAndValues)
{
    const QString jfif = Put(QStringLiteral("jfif.jpg"), ImageBytes(100, 50, "JPEG"));
    const QString exif = Put(QStringLiteral("exif.jpg"), ExifJpeg(ImageBytes(70, 40, "JPEG")));
    const QString bmp = Put(QStringLiteral("pic.bmp"), ImageBytes(30, 20, "BMP"));
    TXLSFile pictures;
    TSheet *sheet = pictures.Workbook()->Sheets()->Items(0);
    sheet->Images()->Add(jfif, 0, 0);
    // 70 pixels are column 4 and 6 of column 5; 40 pixels are rows 6 and 7 and 6 of row 8. That
    // gives the "4 6 5 8" expected below.
    sheet->Images()->Add(exif, 4, 6);
    sheet->Images()->Add(bmp, 2, 10, 3, 12);
    sheet->Cells()->GetCell(0, 8)->SetValue(QStringLiteral("with pictures"));
    const QString picturesFile = Path(QStringLiteral("pictures.xls"));
    pictures.SaveAs(picturesFile);

    TXLSFile values;
    TCells *cells = values.Workbook()->Sheets()->Items(0)->Cells();
    cells->GetCell(0, 0)->SetValue(QStringLiteral("Grüße 😀 & <x>"));
    // This is 2^53 + 1, which a double cannot hold. It is expected back as text with all its
    // digits.
    cells->GetCell(0, 1)->SetValue(qint64(9007199254740993LL));
    cells->GetCell(0, 2)->SetValue(-1.25);
    cells->GetCell(0, 3)->SetValue(true);
    cells->GetCell(0, 4)->SetValue(QDateTime(QDate(2020, 6, 15), QTime(12, 0), Qt::UTC));
    // The cell has a format but no value, and the bold font must still arrive.
    cells->GetCell(0, 5)->SetBold(true);
    TSheet *frozen = values.Workbook()->Sheets()->Items(0);
    frozen->FrozenRows = 1;
    frozen->PageSetup()->PrintArea.Add(0, 3, 0, 5);
    const QString valuesFile = Path(QStringLiteral("values.xls"));
    values.SaveAs(valuesFile);

    const QString out = Path(QStringLiteral("lo"));
    ASSERT_TRUE(QDir().mkpath(out));
    for (const QString &name : {QStringLiteral("pictures"), QStringLiteral("values")}) {
        const QString error = testsupport::OfficeSession::Get().Convert(
            Path(name + QStringLiteral(".xls")), out + QLatin1Char('/') + name
                                                     + QStringLiteral(".xlsx"),
            QStringLiteral("Calc MS Excel 2007 XML"));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    const testsupport::ProcessResult media = testsupport::RunPython(QStringLiteral(R"(
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = sorted(n for n in z.namelist() if n.startswith('xl/media/'))
print(len(names), ' '.join(sorted(n.rsplit('.', 1)[-1] for n in names)))
for n in sorted(z.namelist()):
    if n.startswith('xl/drawings/drawing') and n.endswith('.xml'):
        xml = z.read(n).decode()
        for a in re.findall(r'<xdr:from>(.*?)</xdr:from><xdr:to>(.*?)</xdr:to>', xml):
            cells = [re.search(r'<xdr:%s>(\d+)</xdr:%s>' % (k, k), part).group(1)
                     for part in a for k in ('col', 'row')]
            print(' '.join(cells))
)"), {out + QStringLiteral("/pictures.xlsx")});
    ASSERT_EQ(media.ExitCode, 0) << media.Err.toStdString();
    QStringList lines = QString::fromUtf8(media.Out).trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << media.Out.toStdString();
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("3 jpeg jpeg png")) << "the bitmap as PNG";
    // Sorted as text, so the order in which LibreOffice writes the anchors does not matter.
    lines.sort();
    // [from column, from row, to column, to row]; LibreOffice ends the bitmap at the bottom of
    // row 12 where the file says the top of row 13.
    EXPECT_EQ(lines, QStringList({"0 0 1 2", "2 10 4 12", "4 6 5 8"}));

    // Python's json escapes everything beyond ASCII, so the expected text has the emoji as two
    // surrogate escapes.
    const testsupport::ProcessResult read = testsupport::RunPython(QStringLiteral(R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
row = [ws.cell(1, c) for c in range(1, 6)]
print(json.dumps([[c.data_type, str(c.value)] for c in row] + [ws.freeze_panes,
                 ws.print_area, ws.cell(1, 6).font.b]))
)"), {out + QStringLiteral("/values.xlsx")});
    ASSERT_EQ(read.ExitCode, 0) << read.Err.toStdString();
    // LibreOffice keeps a boolean as the formula TRUE().
    EXPECT_EQ(read.Out.trimmed().toStdString(),
              R"x([["s", "Gr\u00fc\u00dfe \ud83d\ude00 & <x>"], ["s", "9007199254740993"], )x"
              R"x(["n", "-1.25"], ["f", "=TRUE()"], ["d", "2020-06-15 12:00:00"], "A2", )x"
              R"x(["$A$1:$F$4"], true])x");
}
