// The BIFF8 reader: workbooks of xlwt and of our own writer read back and compared with what
// xlrd reads from the same file; hand-made record streams for the cases other writers rarely
// make (shared strings continued from 8-bit to UTF-16, RK forms, header sections, error
// values, protection, encryption, BIFF5); what the writer cannot write back listed by name;
// and thousands of truncated and mutated workbooks that must end in a result or one of the
// library's errors.

#include "tests/support/TestSupport.h"
#include "tests/writers/xls/XlsReaders.h"
#include "writers/xls/XLSFile.h"
#include "writers/xls/cfb/CFile.h"
#include "writers/xls/formula/XLSErrors.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace Xls;
using namespace xlstest;

namespace {

/// A record stream built by hand.
class TBiff
{
public:
    // Appends the 4-byte header (type, then body size, both little-endian) and the body. Nothing
    // is split: the size field has 16 bits, and a test that wants a CONTINUE record adds it
    // itself. Returns the stream so that calls can be chained.
    TBiff &Record(quint16 type, const QByteArray &body)
    {
        char h[4];
        qToLittleEndian(type, h);
        qToLittleEndian(quint16(body.size()), h + 2);
        m_data.append(h, 4).append(body);
        return *this;
    }
    // A reference into this object. Called on a temporary, it may only be used within the same
    // expression, as the callers do.
    const QByteArray &Data() const { return m_data; }

private:
    QByteArray m_data;
};

// W, D and F give the bytes of a 16-bit word, a 32-bit word and a double, from which record bodies
// are joined with plus.
QByteArray W(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray D(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Copies the double as it lies in memory, which is the file's byte order on a little-endian
// machine.
QByteArray F(double v)
{
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return b;
}

// The 16-byte body that opens a substream. The callers pass kind 5 for the workbook's globals and
// 0x10 for a worksheet; version 0x0600 is BIFF8 and 0x0500 is BIFF5.
QByteArray Bof(quint16 kind, quint16 version = 0x0600)
{
    return W(version) + W(kind) + W(0x1846) + W(0) + D(0) + D(0);
}

// The first field is the position of the sheet's substream. It stays 0 in all streams built here,
// so the reader has to find the sheet without it. The name is stored in 8 bits behind a one-byte
// count, so it can have at most 255 characters.
QByteArray BoundSheet(const QByteArray &name, quint8 visibility = 0, quint8 kind = 0)
{
    return D(0) + char(visibility) + char(kind) + char(name.size()) + char(0) + name;
}

/// A workbook of one sheet "S" whose globals hold \a globals and whose sheet holds \a sheet.
QByteArray Workbook(const QByteArray &globals, const QByteArray &sheet, quint16 version = 0x0600)
{
    // The caller's global records go between the opening record and the sheet's entry, and the
    // caller's sheet records between the sheet's own opening and end records. Callers therefore
    // pass bare records without any frame.
    TBiff b;
    b.Record(0x0809, Bof(5, version));
    QByteArray out = b.Data() + globals;
    TBiff rest;
    rest.Record(0x0085, BoundSheet("S")).Record(0x000A, QByteArray());
    rest.Record(0x0809, Bof(0x10, version));
    out += rest.Data() + sheet + TBiff().Record(0x000A, QByteArray()).Data();
    return out;
}

// Wraps a record stream into a compound file, built in memory and then saved. The stream's name
// can be changed to imitate files that call it otherwise. A failed ASSERT leaves only this
// function, so the caller goes on and meets the error when it opens the path.
void WriteContainer(const QString &path, const QByteArray &stream,
                    const QString &name = QStringLiteral("Workbook"))
{
    TCFile file(TCFile::cfmMemory);
    file.Storage()->CreateStream(name)->WriteBuffer(stream.constData(), stream.size());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    file.SaveToStream(out);
}

class XLSReaderTest : public ::testing::Test
{
protected:
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    /// Reads \a stream (a container is made of it); answers the error's text or empty.
    QString Read(const QByteArray &stream, TXLSFile &file,
                 const QString &name = QStringLiteral("Workbook"))
    {
        // Every call overwrites the same file. The workbook is passed in by the caller, who can
        // look at its contents after a successful read. Exceptions outside the library's Exception
        // class are not turned into text and fail the test.
        const QString path = Path(QStringLiteral("hand.xls"));
        WriteContainer(path, stream, name);
        try {
            file.Open(path);
            return QString();
        } catch (const Exception &e) {
            return e.Message();
        }
    }
    QTemporaryDir m_dir;
};

QString ValueText(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("<none>");
    if (v.typeId() == QMetaType::QString)
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return QString::number(v.toDouble(), 'g', 17);
}

/// The model's view of a workbook in the form ReadWithXlrd gives: per sheet its name, cells
/// "r,c" -> [type, value, format], merged areas, frozen rows and columns.
QJsonObject ModelView(TXLSFile &file)
{
    QJsonArray sheets;
    TWorkbook *wb = file.Workbook();
    for (int s = 0; s < wb->Sheets()->Count(); ++s) {
        TSheet *sheet = wb->Sheets()->Items(s);
        QJsonObject cells;
        for (int i = 0; i < sheet->Cells()->Count(); ++i) {
            const TCell *c = sheet->Cells()->Items(i);
            // A cell that has only a format is left out, just as XlrdView leaves out blank cells.
            if (!c->Value().isValid())
                continue;
            const int format = c->NumberFormat();
            const QString formatText = wb->FormatStrings()->Get(format).Text;
            const int number = wb->FormatStrings()->Get(format).Number;
            // The format's number decides first whether it is a date; its text is looked at only
            // when the number is not that of a known built-in format.
            const QString kind = BuiltinFormatKind(number).isEmpty() ? FormatTextKind(formatText)
                                                                     : BuiltinFormatKind(number);
            const QVariant &v = c->Value();
            // The numbers are xlrd's cell types: 1 text, 2 number, 3 date, 4 boolean. The value's
            // own type comes before the format, so a boolean or a text in a cell with a date
            // format keeps its type.
            int type = v.typeId() == QMetaType::QString ? 1
                       : v.typeId() == QMetaType::Bool  ? 4
                       : kind == QLatin1String("date")  ? 3
                                                        : 2;
            QJsonValue value = type == 1   ? QJsonValue(v.toString())
                               : type == 4 ? QJsonValue(v.toBool() ? 1 : 0)
                                           : QJsonValue(v.toDouble());
            // Row and column count from 0. The JSON object sorts its keys, so the order of the
            // model's cells has no influence on the comparison.
            cells.insert(QStringLiteral("%1,%2").arg(c->Row()).arg(c->Column()),
                         QJsonArray{type, value, formatText});
        }
        QJsonArray merged;
        // The ranges also include named ones, so only those marked as merged count. xlrd gives the
        // end row and column as one past the last: rows 6 to 7 and columns 0 to 2 become [6, 8, 0,
        // 3].
        for (int r = 0; r < sheet->Ranges()->Count(); ++r) {
            const TRange *range = sheet->Ranges()->Items(r);
            if (range->Merged())
                for (int a = 0; a < range->Count(); ++a)
                    merged.append(QJsonArray{range->Items(a).FirstRow,
                                             range->Items(a).LastRow + 1,
                                             range->Items(a).FirstColumn,
                                             range->Items(a).LastColumn + 1});
        }
        sheets.append(QJsonObject{{QStringLiteral("name"), sheet->Name()},
                                  {QStringLiteral("cells"), cells},
                                  {QStringLiteral("merged"), merged},
                                  {QStringLiteral("frozen"),
                                   QJsonArray{sheet->FrozenRows, sheet->FrozenColumns}}});
    }
    return QJsonObject{{QStringLiteral("sheets"), sheets}};
}

/// xlrd's view in the same form (the text of a date is its serial; xlrd has no type for a
/// formatted number beyond date or number).
QJsonObject XlrdView(const QJsonObject &book)
{
    QJsonArray sheets;
    for (const QJsonValue &sv : book.value(QLatin1String("sheets")).toArray()) {
        const QJsonObject s = sv.toObject();
        QJsonObject cells;
        const QJsonObject all = s.value(QLatin1String("cells")).toObject();
        for (auto it = all.begin(); it != all.end(); ++it) {
            const QJsonArray c = it.value().toArray();
            const int type = c.at(0).toInt();
            if (type == 6)
                continue;   // blank
            QJsonValue value = c.at(1);
            // Brings a boolean to the integer 1 or 0 that ModelView writes.
            if (type == 4)
                value = value.toInt();
            cells.insert(it.key(), QJsonArray{type, value, c.at(2)});
        }
        // A split position counts only when the panes are frozen; otherwise both numbers are 0, as
        // in a model without frozen panes. The horizontal split gives the rows, the vertical one
        // the columns.
        const bool frozen = s.value(QLatin1String("frozen")).toBool();
        sheets.append(QJsonObject{
            {QStringLiteral("name"), s.value(QLatin1String("name"))},
            {QStringLiteral("cells"), cells},
            {QStringLiteral("merged"), s.value(QLatin1String("merged"))},
            {QStringLiteral("frozen"),
             QJsonArray{frozen ? s.value(QLatin1String("hsplit")).toInt() : 0,
                        frozen ? s.value(QLatin1String("vsplit")).toInt() : 0}}});
    }
    return QJsonObject{{QStringLiteral("sheets"), sheets}};
}

// The script writes its workbook to the path in its first argument. It covers texts beyond 8 bits,
// one of 307 characters, the first day after the 29 February 1900 that Excel wrongly counts,
// booleans, a formula, a merged block and frozen panes. The second sheet repeats 17 texts over 200
// rows, so shared strings are used many times.
const char *const kXlwtBook = R"(
import sys, datetime, xlwt
wb = xlwt.Workbook(encoding='utf-8')
a = wb.add_sheet('Data')
b = wb.add_sheet('Zweite Seite')
bold = xlwt.easyxf('font: bold on; align: horiz center')
date = xlwt.easyxf(num_format_str='yyyy-mm-dd')
money = xlwt.easyxf(num_format_str='#,##0.00 [$EUR]')
a.write(0, 0, 'Name', bold); a.write(0, 1, 'Menge', bold); a.write(0, 2, 'Tag', bold)
rows = [('Äpfel', 12, datetime.date(2024, 2, 29), 1234.5),
        ('Birnen ' + 'x' * 300, -7, datetime.date(1900, 3, 1), 0.1),
        ('日本語', 123456789, datetime.date(2099, 12, 31), -0.015)]
for r, (name, n, day, price) in enumerate(rows, 1):
    a.write(r, 0, name); a.write(r, 1, n); a.write(r, 2, day, date); a.write(r, 3, price, money)
a.write(4, 0, True); a.write(4, 1, False)
a.write(5, 0, xlwt.Formula('B2*2+B3'))
a.write_merge(6, 7, 0, 2, 'merged', bold)
a.panes_frozen = True; a.horz_split_pos = 1; a.vert_split_pos = 1
a.col(0).width = 6000
a.header_str = b'&LLeft&CMiddle&RRight'
for i in range(200):
    b.write(i, i % 5, i * 1.25)
    b.write(i, 5, 'text %d' % (i % 17))
wb.save(sys.argv[1])
)";

} // namespace

TEST_F(XLSReaderTest, ReadsWhatXlrdReadsFromXlwtAndOurOwnFiles)
{
    const QString xlwtFile = Path(QStringLiteral("xlwt.xls"));
    const testsupport::ProcessResult made =
        testsupport::RunPython(QString::fromLatin1(kXlwtBook), {xlwtFile});
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();

    TXLSFile file;
    file.Open(xlwtFile);
    // Everything in this workbook must be known to the reader; a new entry in the list means that
    // a feature would be lost on saving.
    EXPECT_TRUE(file.Unsupported.isEmpty()) << file.Unsupported.join(u'\n').toStdString();
    EXPECT_EQ(JsonText(ModelView(file)), JsonText(XlrdView(ReadWithXlrd(xlwtFile))));

    // Settings xlrd does not show as cells.
    TSheet *data = file.Workbook()->Sheets()->Items(0);
    EXPECT_EQ(data->PageSetup()->HeaderLeft, QStringLiteral("Left"));
    EXPECT_EQ(data->PageSetup()->HeaderCenter, QStringLiteral("Middle"));
    EXPECT_EQ(data->PageSetup()->HeaderRight, QStringLiteral("Right"));
    EXPECT_EQ(data->Cells()->Find(5, 0)->Formula(), QStringLiteral("B2*2+B3"));
    // xlwt stores the width as given, in 1/256 of a character, so the expected size is the same
    // number put through the library's own conversion.
    EXPECT_NEAR(data->Columns()->Find(0)->Size(), BiffToColumnWidth(6000), 1e-9);

    // Written again by our writer, xlrd reads the same.
    const QString again = Path(QStringLiteral("again.xls"));
    file.SaveAs(again);
    // Comparing through xlrd catches a mistake that our reader and writer make alike and that the
    // comparison of our two models below would hide.
    EXPECT_EQ(JsonText(XlrdView(ReadWithXlrd(again))), JsonText(XlrdView(ReadWithXlrd(xlwtFile))));
    TXLSFile second;
    second.Open(again);
    EXPECT_EQ(JsonText(ModelView(second)), JsonText(ModelView(file)));
}

TEST_F(XLSReaderTest, CellsReferToCellFormatsWhenWrittenBack)
{
    // A read workbook's entry 0 is a style format; cells added after the read start from it
    // and must still be written with cell formats, as must every cell of the file.
    const QString xlwtFile = Path(QStringLiteral("styles.xls"));
    ASSERT_EQ(testsupport::RunPython(QString::fromLatin1(kXlwtBook), {xlwtFile}).ExitCode, 0);
    TXLSFile file;
    file.Open(xlwtFile);
    TSheet *added = file.Workbook()->Sheets()->Add(QStringLiteral("Added"));
    added->Cells()->GetCell(0, 0)->SetValue(1);
    TCell *bold = added->Cells()->GetCell(1, 0);
    bold->SetValue(QStringLiteral("b"));
    bold->SetBold(true);
    // A format on a column rather than a cell, so that the column record (0x007D) has an index to
    // check as well.
    added->Columns()->GetItem(2)->SetHorzAlignment(3);
    const QString path = Path(QStringLiteral("styles-again.xls"));
    file.SaveAs(path);

    const std::vector<Record> records = WorkbookRecords(path);
    // The cell records refer to these by their position in the file, so the order of this list is
    // the index.
    const std::vector<Record> xfs = RecordsOf(records, 0x00E0);
    int cells = 0;
    for (const Record &r : records) {
        int xf = -1;
        // These records each describe one cell and start with row, column and format index, which
        // puts the index at offset 4. The column record has first column, last column and width
        // before it, so there it is at 6.
        if (r.Type == 0x00FD || r.Type == 0x0203 || r.Type == 0x027E || r.Type == 0x0201
            || r.Type == 0x0205 || r.Type == 0x0006)
            xf = Word(r.Data, 4);
        else if (r.Type == 0x007D)
            xf = Word(r.Data, 6);
        if (xf < 0)
            continue;
        ++cells;
        ASSERT_LT(size_t(xf), xfs.size()) << "record 0x" << std::hex << r.Type;
        // Bit 0x0004 in the word after the font and number format indexes marks a style format.
        EXPECT_EQ(Word(xfs[size_t(xf)].Data, 4) & 0x0004, 0)
            << "record 0x" << std::hex << r.Type << " at " << std::dec << r.Offset
            << " refers to the style XF " << xf;
    }
    // Guards against a loop that passes because it found no cells to check.
    EXPECT_GT(cells, 20);
    // Sheet 2 is the added one, after the two of the script. Only type and value are compared; the
    // number format is left out.
    const QJsonArray cell = XlrdCell(ReadWithXlrd(path), 2, 1, 0);
    EXPECT_EQ(JsonText(QJsonArray{cell.at(0), cell.at(1)}), "[[1,\"b\"]]");
}

TEST_F(XLSReaderTest, HandMadeRecordsReadAsTheFormatSays)
{
    // Shared strings: "abc" continued in UTF-16 ("déf\u20AC"), then a CONTINUE-free one;
    // the string that starts in 8 bits is widened.
    const QByteArray sst = D(2) + D(2) + W(7) + char(0) + "abc";
    // The first byte says that the characters go on in UTF-16. The string is announced with 7
    // characters: 3 in the first record and 4 here. The next string follows at once with its own
    // length and option byte.
    const QByteArray cont = QByteArray(1, char(1)) + QByteArray("d\0\xE9\0f\0\xAC\x20", 8)
                            + W(2) + char(0) + "xy";
    TBiff globals;
    globals.Record(0x00FC, sst).Record(0x003C, cont);
    TBiff sheet;
    // In an RK number bit 1 marks an integer and bit 0 a division by 100: 6 is 1 shifted by two
    // plus the integer flag, and 12345 with both flags gives 123.45. Without flags the 32 bits are
    // the upper half of a double. A formula result that ends in FF FF and starts with 0 is a text,
    // which the following 0x0207 record holds; the formula's own bytes 1E 05 00 are the integer 5.
    sheet.Record(0x00FD, W(0) + W(0) + W(15) + D(0))
        .Record(0x00FD, W(0) + W(1) + W(15) + D(1))
        .Record(0x027E, W(1) + W(0) + W(15) + D(6))                       // 1
        .Record(0x027E, W(1) + W(1) + W(15) + D((12345u << 2) | 3))       // 123.45
        .Record(0x027E, W(1) + W(2) + W(15) + D(0x3FF00000))              // 1.0 as a double
        .Record(0x00BD, W(2) + W(0) + W(15) + D(10) + W(15) + D(14) + W(2))  // 2, 3
        .Record(0x0205, W(3) + W(0) + W(15) + char(1) + char(0))         // TRUE
        .Record(0x0205, W(3) + W(1) + W(15) + char(7) + char(1))         // #DIV/0!
        .Record(0x0006, W(4) + W(0) + W(15) + QByteArray("\0\0\0\0\0\0\xFF\xFF", 8) + W(0)
                            + D(0) + W(3) + QByteArray("\x1E\x05\x00", 3))
        .Record(0x0207, W(2) + char(0) + "ok")
        .Record(0x0014, W(8) + char(0) + "&Rr&Ll&L")
        .Record(0x023E, W(0x06BE) + W(0) + W(0) + D(0) + W(0) + W(0) + D(0))
        .Record(0x0041, W(1) + W(2) + W(2) + W(1) + W(0));
    TXLSFile file;
    ASSERT_EQ(Read(Workbook(globals.Data(), sheet.Data()), file).toStdString(), "");
    TSheet *s = file.Workbook()->Sheets()->Items(0);
    // Tells a cell that does not exist from one that exists without a value.
    auto value = [&](int r, int c) {
        const TCell *cell = s->Cells()->Find(r, c);
        return cell ? ValueText(cell->Value()) : QStringLiteral("<absent>");
    };
    EXPECT_EQ(value(0, 0), QStringLiteral("\"abcd\u00E9f\u20AC\""));
    EXPECT_EQ(value(0, 1), QStringLiteral("\"xy\""));
    EXPECT_EQ(value(1, 0), QStringLiteral("1"));
    EXPECT_EQ(value(1, 1), QStringLiteral("123.45"));
    EXPECT_EQ(value(1, 2), QStringLiteral("1"));
    EXPECT_EQ(value(2, 0), QStringLiteral("2"));
    EXPECT_EQ(value(2, 1), QStringLiteral("3"));
    EXPECT_EQ(value(3, 0), QStringLiteral("TRUE"));
    // An error value makes no cell. It is reported in the list checked at the end, where row 3 and
    // column 1 are written as B4.
    EXPECT_EQ(value(3, 1), QStringLiteral("<absent>"));
    EXPECT_EQ(value(4, 0), QStringLiteral("\"ok\""));
    // The stored result and the formula are kept apart: the value is the text "ok" from the file,
    // although the formula itself would give 5.
    EXPECT_EQ(s->Cells()->Find(4, 0)->Formula(), QStringLiteral("5"));
    EXPECT_EQ(s->PageSetup()->HeaderLeft, QStringLiteral("l&L"));   // up to another marker
    EXPECT_EQ(s->PageSetup()->HeaderRight, QStringLiteral("r"));
    // The pane record gives columns before rows, 1 and then 2. It counts as frozen because the
    // window options 0x06BE include the bit 0x0008.
    EXPECT_EQ(s->FrozenRows, 2);
    EXPECT_EQ(s->FrozenColumns, 1);
    EXPECT_EQ(file.Unsupported.join(u'|').toStdString(), "an error value in cell 'S'!B4");
}

TEST_F(XLSReaderTest, StringsContinueAcrossRecords)
{
    // Each case: the SST's first body (after its counts) and its CONTINUE bodies; each
    // CONTINUE that goes on with characters starts with their option byte.
    struct Case
    {
        const char *what;
        std::vector<QByteArray> pieces;
        QStringList expected;
    };
    // The option byte in front of characters: 1 for UTF-16, 0 for 8 bits.
    const QByteArray one(1, char(1)), zero(1, char(0));
    // The string's length counts characters over all pieces, whatever their width. Only a piece
    // that goes on with characters has an option byte. In the case with formatting runs the 4-byte
    // run is cut in half, so the CONTINUE starts with its last two bytes; after the empty string
    // it starts with the next string's length. The literal is broken after E9 because the f behind
    // it would be read as another hex digit.
    const Case cases[] = {
        {"8 bits, then 8 bits", {W(6) + zero + "abc", zero + "def"}, {QStringLiteral("abcdef")}},
        {"UTF-16, then 8 bits: the later piece is widened",
         {W(4) + one + QByteArray("a\0b\0", 4), zero + "c\xE9"}, {QStringLiteral("abcé")}},
        {"8 bits, UTF-16, 8 bits",
         {W(6) + zero + "ab", one + QByteArray("c\0\xAC\x20", 4), zero + "\xE9" "f"},
         {QStringLiteral("abc€éf")}},
        {"UTF-16 throughout",
         {W(3) + one + QByteArray("\xE5\x65", 2), one + QByteArray("\x2C\x67x\0", 4)},
         {QStringLiteral("日本x")}},
        {"the characters start in the next record, in their own form",
         {W(1) + zero + "a" + W(2) + zero, one + QByteArray("x\0y\0", 4) + W(1) + zero + "z"},
         {QStringLiteral("a"), QStringLiteral("xy"), QStringLiteral("z")}},
        {"formatting runs go on without an option byte",
         {W(2) + char(0x08) + W(1) + "ab" + W(0), W(0) + W(1) + zero + "c"},
         {QStringLiteral("ab"), QStringLiteral("c")}},
        {"an empty string at a record's end", {W(0) + zero, W(1) + zero + "q"},
         {QString(), QStringLiteral("q")}},
    };
    for (const Case &c : cases) {
        TBiff globals;
        // The table starts with two counts, all uses and different strings. They are equal here
        // because each string is used by one cell.
        globals.Record(0x00FC, D(quint32(c.expected.size())) + D(quint32(c.expected.size()))
                                   + c.pieces[0]);
        for (size_t i = 1; i < c.pieces.size(); ++i)
            globals.Record(0x003C, c.pieces[i]);
        TBiff sheet;
        // One cell per string in the first row, so the column is also the string's index. A string
        // read too long or too short would shift those after it, and their cells would show it.
        for (int i = 0; i < c.expected.size(); ++i)
            sheet.Record(0x00FD, W(0) + W(quint16(i)) + W(15) + D(quint32(i)));
        TXLSFile file;
        ASSERT_EQ(Read(Workbook(globals.Data(), sheet.Data()), file).toStdString(), "")
            << c.what;
        TSheet *s = file.Workbook()->Sheets()->Items(0);
        for (int i = 0; i < c.expected.size(); ++i) {
            const TCell *cell = s->Cells()->Find(0, i);
            ASSERT_NE(cell, nullptr) << c.what;
            EXPECT_EQ(cell->Value().toString(), c.expected[i]) << c.what << ", string " << i;
        }
    }

    // A formula's text result, continued from 8 bits into UTF-16.
    TBiff sheet;
    // The result's length, 4, covers both pieces: two characters in 8 bits and two in UTF-16. The
    // same rule as for shared strings has to hold for the record that follows a formula.
    sheet.Record(0x0006, W(0) + W(0) + W(15) + QByteArray("\0\0\0\0\0\0\xFF\xFF", 8) + W(0)
                             + D(0) + W(3) + QByteArray("\x1E\x05\x00", 3))
        .Record(0x0207, W(4) + zero + "ab")
        .Record(0x003C, one + QByteArray("c\0\xAC\x20", 4));
    TXLSFile file;
    ASSERT_EQ(Read(Workbook({}, sheet.Data()), file).toStdString(), "");
    const TCell *cell = file.Workbook()->Sheets()->Items(0)->Cells()->Find(0, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Value().toString(), QStringLiteral("abc€"));
    EXPECT_EQ(cell->Formula(), QStringLiteral("5"));
}

TEST_F(XLSReaderTest, RefusalsAndBrokenStreamsRaiseTheLibrarysErrors)
{
    struct Case
    {
        const char *what;
        QByteArray stream;
        QString streamName;
        QString expected;   ///< the start of the error's message
    };
    // The message names the stream that was looked for, so it is the same whether the file has
    // only a Book or a Workbook of an older version.
    const QString notExcel97 = EXLSError(2, QStringLiteral("Workbook")).Message();
    const QString protectedBook = EXLSError::CodeText(14);
    // These records stand among the globals, where each one alone must make the reader refuse the
    // workbook.
    TBiff filePass, protect, sheetProtect;
    filePass.Record(0x002F, W(1) + QByteArray(52, '\0'));
    protect.Record(0x0012, W(1));
    // The broken streams in numbers: the lone header announces 16 bytes and none follow; the 24
    // bytes cut off are the sheet's opening record (4 + 16) and its end record (4); the short cell
    // record has 4 bytes where row, column, format and double need 14; string 3 is asked for
    // without any string table. Column 300 lies past IV, which is 255, and gets an error of the
    // workbook's own class instead of the container's.
    const Case cases[] = {
        {"no Workbook stream (BIFF5 keeps a Book)", Workbook({}, {}, 0x0500),
         QStringLiteral("Book"), notExcel97},
        {"a BIFF5 Workbook stream", Workbook({}, {}, 0x0500), QStringLiteral("Workbook"),
         notExcel97},
        {"an encrypted workbook", Workbook(filePass.Data(), {}), QStringLiteral("Workbook"),
         protectedBook},
        {"a protected workbook", Workbook(protect.Data(), {}), QStringLiteral("Workbook"),
         protectedBook},
        {"a record beyond the stream", Workbook({}, {}) + QByteArray("\x09\x08\x10\x00", 4),
         QStringLiteral("Workbook"), ECFileError::CodeText(4)},
        {"a sheet without its substream", Workbook({}, {}).left(Workbook({}, {}).size() - 24),
         QStringLiteral("Workbook"), ECFileError::CodeText(4)},
        {"a cell record shorter than its fields",
         Workbook({}, TBiff().Record(0x0203, W(0) + W(0)).Data()), QStringLiteral("Workbook"),
         ECFileError::CodeText(4)},
        {"a shared string that is not there",
         Workbook({}, TBiff().Record(0x00FD, W(0) + W(0) + W(0) + D(3)).Data()),
         QStringLiteral("Workbook"), ECFileError::CodeText(4)},
        {"a column beyond IV", Workbook({}, TBiff().Record(0x0203, W(0) + W(300) + W(0) + F(1)).Data()),
         QStringLiteral("Workbook"), EXLSError::CodeText(5)},
    };
    for (const Case &c : cases) {
        TXLSFile file;
        const QString error = Read(c.stream, file, c.streamName);
        // Only the start is compared, so a message may go on with details.
        EXPECT_TRUE(error.startsWith(c.expected)) << c.what << ": " << error.toStdString();
    }
    TXLSFile file;
    const QString path = Path(QStringLiteral("text.xls"));
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("id;name\n1;x\n");
    // Closing writes the text to disk before the reader opens it. The file is no compound file at
    // all, so the container's error is expected before any record is read.
    csv.close();
    EXPECT_TRUE(testsupport::MessageOf([&] { file.Open(path); })
                    .startsWith(ECFileError::CodeText(3)));
}

TEST_F(XLSReaderTest, ListsWhatCannotBeWrittenBack)
{
    TBiff globals, sheet;
    globals.Record(0x01AE, W(1) + QByteArray("\x04\x00\x00x.xls", 9));   // another workbook
    // The kind of record is what counts here, so the bodies are short. The protection record
    // 0x0012 makes the reader refuse a workbook when it stands among the globals, but inside a
    // sheet it is only listed.
    sheet.Record(0x001C, W(0) + W(0) + W(0) + W(1))                       // a comment
        .Record(0x01B0, W(1) + W(0))                                      // conditional format
        .Record(0x01B8, QByteArray(8, '\0'))                              // hyperlink
        .Record(0x0012, W(1));                                            // sheet protection
    QByteArray stream = Workbook(globals.Data(), sheet.Data());
    // A second, hidden sheet.
    TXLSFile file;
    // Reading succeeds: what cannot be written back is no error, only an entry in the list.
    ASSERT_EQ(Read(stream, file), QString());
    // The whole text is compared, so the order is fixed too: the workbook's own entry first, then
    // those of the sheet.
    EXPECT_EQ(file.Unsupported.join(QStringLiteral(" | ")),
              QStringLiteral("links to other workbooks | comments on sheet 'S' | conditional "
                             "formats on sheet 'S' | hyperlinks on sheet 'S' | the protection "
                             "of sheet 'S'"));

    // Built record by record because Workbook() gives its only sheet visibility 0. Here the 1
    // marks the sheet as hidden.
    TBiff hidden;
    hidden.Record(0x0809, Bof(5)).Record(0x0085, BoundSheet("H", 1)).Record(0x000A, {});
    hidden.Record(0x0809, Bof(0x10)).Record(0x000A, {});
    TXLSFile second;
    ASSERT_EQ(Read(hidden.Data(), second), QString());
    EXPECT_EQ(second.Unsupported, QStringList{QStringLiteral("the hidden sheet 'H'")});
}

TEST_F(XLSReaderTest, TruncatedAndMutatedWorkbooksNeverCrash)
{
    // Seeds: an xlwt workbook and one of our own writer with formulas, names and merges.
    const QString xlwtFile = Path(QStringLiteral("seed.xls"));
    ASSERT_EQ(testsupport::RunPython(QString::fromLatin1(kXlwtBook), {xlwtFile}).ExitCode, 0);
    TXLSFile own;
    TSheet *s = own.Workbook()->Sheets()->Items(0);
    for (int r = 0; r < 30; ++r) {
        s->Cells()->GetCell(r, 0)->SetValue(r * 1.5);
        s->Cells()->GetCell(r, 1)->SetValue(QStringLiteral("text %1").arg(r % 7));
        // The model counts rows from 0 but formula text from 1, so row 0 gets A1*2.
        s->Cells()->GetCell(r, 2)->SetFormula(QStringLiteral("A%1*2").arg(r + 1));
    }
    TRange *range = s->Ranges()->Add();
    range->Add(0, 2, 0, 1);
    range->SetName(QStringLiteral("Block"));
    s->PageSetup()->PrintArea.Add(0, 10, 0, 2);
    const QString ownFile = Path(QStringLiteral("own.xls"));
    own.SaveAs(ownFile);

    std::vector<QByteArray> seeds;
    for (const QString &f : {xlwtFile, ownFile}) {
        QFile in(f);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        seeds.push_back(in.readAll());
    }
    // A fixed start value makes every run draw the same numbers, so an iteration reported as
    // failing can be repeated with the same seed files. More iterations only extend the sequence.
    std::mt19937 random(611);
    // A positive number in the environment sets the count; unset, zero or unreadable gives 1500.
    const int n = qEnvironmentVariableIntValue("TARNWICK_FUZZ_ITERATIONS") > 0
                      ? qEnvironmentVariableIntValue("TARNWICK_FUZZ_ITERATIONS")
                      : 1500;
    const QString path = Path(QStringLiteral("fuzz.xls"));
    int read = 0, refused = 0;
    for (int i = 0; i < n; ++i) {
        // The two seeds take turns. As 5 is odd, the truncated iterations also alternate between
        // them: 0 takes the first, 5 the second.
        QByteArray bytes = seeds[size_t(i) % seeds.size()];
        if (i % 5 == 0) {
            // The new length is at least one byte short of the old one and may be 0, so an empty
            // file is tried as well.
            bytes.truncate(qsizetype(random() % quint32(bytes.size())));
        } else {
            // Mutations inside the workbook stream mostly: the first 4 KB of the file's
            // sectors after the header hold its records.
            for (int k = 0; k < 1 + int(random() % 6); ++k) {
                // The first 512 bytes, the container's header, stay as they are; damage there
                // would mostly end the read before any record is seen. The loop's limit is drawn
                // anew on each pass: the first pass always runs, and there are at most six.
                const qsizetype at = 512 + qsizetype(random() % quint32(bytes.size() - 512));
                // One draw in four writes 0xFF, which pushes sizes, counts and indexes to
                // extremes; the others write a random byte.
                bytes[at] = char(random() % 4 == 0 ? 0xFF : random());
            }
        }
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        QElapsedTimer timer;
        timer.start();
        // A new workbook for each file, so nothing of an earlier read can influence this one.
        TXLSFile file;
        // Only the library's two error classes count as a refusal. Any other exception leaves the
        // loop and fails the test.
        try {
            file.Open(path);
            ++read;
        } catch (const ECFileError &) {
            ++refused;
        } catch (const EXLSError &) {
            ++refused;
        }
        // Damaged chains or counts must not keep the reader busy either: each file has to be done
        // within two seconds, whether it is read or refused.
        EXPECT_LT(timer.elapsed(), 2000) << "iteration " << i;
    }
    EXPECT_EQ(read + refused, n);
    // Both outcomes have to occur. Without a single success or a single refusal the changes would
    // be too strong or too weak to test anything.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}
