/*
 * Writes a workbook object as an Excel binary workbook stream inside a compound file.
 * WriteWorkbook first numbers the shared texts, maps the cell formats and collects the pictures,
 * because the global records and the sheets both depend on them; then it writes the globals and
 * the sheets in order. m_counter counts the bytes written and is used as the stream position.
 * Fields known only later, such as the start of a sheet, are written as 0 and patched at a
 * remembered position. WriteRecord adds a header but does not split long bodies, so callers must.
 */
#include "writers/xls/XLSWriter.h"

#include "writers/xls/formula/XLSErrors.h"
#include "writers/xls/XLSCellSpool.h"
#include "writers/xls/XLSFile.h"
#include "writers/xls/XLSPictures.h"
#include "writers/xls/XLSRecords.h"
#include "writers/xls/XLSRichText.h"
#include "writers/xls/cfb/CFile.h"
#include "writers/xls/formula/XLSFormula.h"

#include <QDateTime>
#include <QFileDevice>
#include <QtEndian>

#include <cstring>

namespace Xls {

namespace {




// A record body built in place.
class TBody
{
public:
    TBody &W(quint16 v)
    {
        const quint16 le = qToLittleEndian(v);
        m_data.append(reinterpret_cast<const char *>(&le), 2);
        return *this;
    }
    TBody &D(quint32 v)
    {
        const quint32 le = qToLittleEndian(v);
        m_data.append(reinterpret_cast<const char *>(&le), 4);
        return *this;
    }
    TBody &B(quint8 v)
    {
        m_data.append(char(v));
        return *this;
    }
    TBody &F(double v)
    {
        // The bits are copied to an integer so that the byte order can be set without changing the
        // value.
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        const quint64 le = qToLittleEndian(bits);
        m_data.append(reinterpret_cast<const char *>(&le), 8);
        return *this;
    }
    TBody &Bytes(QByteArrayView b)
    {
        m_data.append(b);
        return *this;
    }
    // Returns a reference into the body. With a temporary TBody it is valid only until the end of
    // the full expression, which is enough for a WriteRecord call.
    const QByteArray &Data() const { return m_data; }

private:
    QByteArray m_data;
};

// The style records of a new workbook: 15 style formats, the default cell format, and the five
// number-format styles (comma, currency, percent, comma 0, currency 0).
const unsigned char kStyleXF[20] = {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x20};
const unsigned char kCellXF[20] = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x20};
// Four bytes shorter than the two above: WriteFixedXF puts the font and format numbers in front to
// make 20.
const unsigned char kNumberStyleXF[16] = {0xF5, 0xFF, 0x20, 0x00, 0x00, 0xF8, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x20};

// Joins the three parts under their section codes and leaves out the empty ones: left "A" and
// right "B" give "&LA&RB". If all are empty the result is empty, and the caller then writes no
// record.
QString HeaderText(const QString &left, const QString &center, const QString &right)
{
    QString text;
    if (!left.isEmpty())
        text += QStringLiteral("&L") + left;
    if (!center.isEmpty())
        text += QStringLiteral("&C") + center;
    if (!right.isEmpty())
        text += QStringLiteral("&R") + right;
    return text;
}

} // namespace

TXLSWriter::TXLSWriter(TXLSFile *file) : m_file(file), m_workbook(file->Workbook()) {}

TXLSWriter::~TXLSWriter() = default;

// ---- Saving ----

void TXLSWriter::SaveToFile(const QString &fileName)
{
    TCFile container(TCFile::cfmCreate, fileName);
    m_out = container.Storage()->CreateStream(QStringLiteral("Workbook"));
    // The scratch file is set up before the first byte of the stream is written.
    if (!m_file->ScratchFolder.isEmpty())
        m_out->UseScratchFile(m_file->ScratchFolder, fileName);
    WriteWorkbook();
    PadStream();
    WriteOtherStreams(container.Storage());
    // The commit comes last, when all streams are complete; an exception while writing leaves this
    // method before it.
    container.Storage()->Commit();
    m_out = nullptr;
}

void TXLSWriter::SaveToStream(QIODevice &stream)
{
    TCFile container(TCFile::cfmMemory);
    m_out = container.Storage()->CreateStream(QStringLiteral("Workbook"));
    if (!m_file->ScratchFolder.isEmpty()) {
        const auto *file = qobject_cast<const QFileDevice *>(&stream);
        // The target's name is passed on only when the device is a file; other devices give an
        // empty name.
        m_out->UseScratchFile(m_file->ScratchFolder, file ? file->fileName() : QString());
    }
    WriteWorkbook();
    PadStream();
    WriteOtherStreams(container.Storage());
    container.SaveToStream(stream);
    m_out = nullptr;
}

void TXLSWriter::WriteOtherStreams(TCFileStorage *root)
{
    for (const auto &[name, data] : m_file->OtherStreams)
        root->CreateStream(name)->WriteBuffer(data.constData(), data.size());
}

// Fills the stream with zeros up to a multiple of 512 bytes: a size of 1300 leaves a rest of 276,
// so 236 zeros bring it to 1536. It runs after the last sheet, so the zeros follow the final
// end-of-file record.
void TXLSWriter::PadStream()
{
    const qint64 rest = m_out->Size() % 512;
    if (rest != 0) {
        const QByteArray zeros(int(512 - rest), '\0');
        WriteBytes(zeros.constData(), zeros.size());
    }
}

void TXLSWriter::Report()
{
    // Adding m_progressStep once per cell gathers rounding errors, so the value is clamped before
    // it is passed on.
    if (OnProgress)
        OnProgress(std::clamp(m_progress, 0.0, 1.0));
}

void TXLSWriter::WriteWorkbook()
{
    // A new workbook starts with the 21 fixed formats of WriteFixedXF (15 + 1 + 5), so its own
    // formats are numbered from 21. In a workbook that was read, the table already holds the whole
    // list and the numbers stay as they are.
    m_xfOffset = m_file->OpenedFromFile ? 0 : 21;
    m_progress = 0;
    Report();
    if (m_workbook->Sheets()->Count() == 0)
        throw EXLSError(12);
    // The shared strings and pictures live for this save only, also when it fails.
    struct TCleanUp
    {
        TXLSWriter *W;
        ~TCleanUp()
        {
            // The entries of m_sst point into m_sharedStrings and the spools' texts, so they must
            // not outlive the save.
            W->m_sharedStrings.reset();
            W->m_pictures.reset();
            W->m_stringIndexes.clear();
            W->m_spoolStrings.clear();
            W->m_sst.clear();
            W->m_sheetPositions.clear();
            W->m_compiler.reset();
            W->m_xfNumbers.clear();
        }
    } cleanUp{this};

    QStringList sheetNames;
    for (int i = 0; i < m_workbook->Sheets()->Count(); ++i)
        sheetNames << m_workbook->Sheets()->Items(i)->Name();
    // The compiler gets the sheet names in workbook order, the same order in which WriteGlobals
    // lists the sheets in the extern sheet record.
    m_compiler = std::make_unique<TXLSFormulaParser>(sheetNames, TXLSFile::DecimalSeparator());

    BuildSharedStrings();
    m_progress = 0.05;
    Report();
    // This may add formats to the workbook's table, so it has to run before WriteGlobals writes
    // that table out.
    BuildXFMap();
    CollectPictures();
    m_progress = 0.06;
    Report();
    WriteGlobals();
    m_progress = 0.1;
    Report();
    qint64 cells = 0;
    for (int i = 0; i < m_workbook->Sheets()->Count(); ++i) {
        const TSheet *sheet = m_workbook->Sheets()->Items(i);
        cells += sheet->Cells()->Count();
        if (const TCellSpool *spool = sheet->CellSpool())
            cells += spool->CellCount();
    }
    // The sheets share the progress between 0.1 and 0.9 evenly by cell: 1600 cells give 0.0005
    // each. Without cells the step is 0, which avoids a division by zero.
    m_progressStep = cells > 0 ? (0.9 - m_progress) / double(cells) : 0;
    for (int i = 0; i < m_workbook->Sheets()->Count(); ++i)
        WriteSheet(i);
    m_progress = 1.0;
    Report();
}

// ---- Primitives ----

void TXLSWriter::WriteBytes(const void *data, qint64 count)
{
    if (count <= 0)
        return;
    // A refused write ends the save with an exception, so m_counter is advanced only for bytes
    // that the stream took.
    if (!m_out->WriteBuffer(data, count))
        throw ECFileError(1, QStringLiteral("the stream \"Workbook\" cannot grow beyond %1 bytes")
                                 .arg(TCFileStream::MaxSize));
    m_counter += count;
}

void TXLSWriter::WriteWord(quint16 value)
{
    const quint16 le = qToLittleEndian(value);
    WriteBytes(&le, 2);
}

void TXLSWriter::WriteDWord(quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    WriteBytes(&le, 4);
}

// The header is the type and the body length, two bytes each. The length is cut to 16 bits, so a
// body must already be within the record limit when it gets here.
void TXLSWriter::WriteRecord(quint16 type, const void *data, qint64 count)
{
    char header[4];
    qToLittleEndian<quint16>(type, header);
    qToLittleEndian<quint16>(quint16(count), header + 2);
    WriteBytes(header, 4);
    WriteBytes(data, count);
}

void TXLSWriter::WriteRecord(quint16 type, const QByteArray &data)
{
    WriteRecord(type, data.constData(), data.size());
}

// Goes back to an earlier position, overwrites two bytes and returns to the end. It does not go
// through WriteBytes, because m_counter must not count these bytes again.
void TXLSWriter::PatchWord(qint64 at, quint16 value)
{
    const qint64 end = m_out->Position();
    m_out->SetPosition(at);
    const quint16 le = qToLittleEndian(value);
    m_out->WriteBuffer(&le, 2);
    m_out->SetPosition(end);
}

void TXLSWriter::PatchDWord(qint64 at, quint32 value)
{
    const qint64 end = m_out->Position();
    m_out->SetPosition(at);
    const quint32 le = qToLittleEndian(value);
    m_out->WriteBuffer(&le, 4);
    m_out->SetPosition(end);
}

// ---- Shared strings and pictures ----

void TXLSWriter::BuildSharedStrings()
{
    // Texts are numbered in the order they first appear, sheet by sheet, the stored cells of
    // a sheet before its spooled ones. A spool's texts stay where the spool keeps them: the
    // table only notes where each entry lives.
    m_sharedStrings = std::make_unique<TByteStringSet>();
    m_sst.clear();
    // Positions and numbers can differ. Say sheet 0 stores "a" and "b" and spools "c" and "d",
    // numbered 0 to 3. If sheet 1 then stores "d", it gets position 2 in m_sharedStrings but keeps
    // the number 3.
    std::vector<quint32> storedNumbers;   // by the position in m_sharedStrings
    const int sheets = m_workbook->Sheets()->Count();
    m_stringIndexes.assign(size_t(sheets), {});
    m_spoolStrings.assign(size_t(sheets), {});
    // The number of a text not among the stored texts: that of an earlier sheet's spool, or
    // the next one.
    auto numberOf = [&](QByteArrayView text, int sheet, const TByteStringSet *set,
                        quint32 position) {
        // Only earlier sheets are searched, since the numbers of this sheet's own spool are not
        // filled in yet.
        for (int s = 0; s < sheet; ++s) {
            const TCellSpool *spool = m_workbook->Sheets()->Items(s)->CellSpool();
            const qsizetype p = spool ? spool->Strings().IndexOf(text) : -1;
            if (p >= 0)
                return m_spoolStrings[size_t(s)][size_t(p)];
        }
        m_sst.push_back(TSSTEntry{set, position});
        return quint32(m_sst.size() - 1);
    };
    QByteArray entry;
    for (int s = 0; s < sheets; ++s) {
        const TSheet *sheet = m_workbook->Sheets()->Items(s);
        const TCells *cells = sheet->Cells();
        std::vector<quint32> &indexes = m_stringIndexes[size_t(s)];
        indexes.assign(size_t(cells->Count()), 0);
        for (int i = 0; i < cells->Count(); ++i) {
            const TCell *cell = cells->Items(i);
            const QVariant &value = cell->Value();
            // The text result of a formula is skipped here because WriteFormula writes it in a
            // string record of its own. Such cells, and those that hold no text, keep the index 0.
            if (value.typeId() != QMetaType::QString || !cell->Formula().isEmpty())
                continue;
            // Entry: characters (UTF-16 units), option byte, the run count of a rich text,
            // characters, the runs.
            const QString text = value.toString();
            SetStringEntry(entry, text);
            // Runs set on the cell are built anew against its font and the text length; only
            // without them are the runs kept from a file used.
            const QByteArray runs =
                !cell->RichRuns().isEmpty()
                    ? BuildRichRuns(cell->RichRuns(), cell->FontIndex(), *m_workbook->FontTable(),
                                    int(text.size()))
                    : cell->FileRuns();
            if (!runs.isEmpty()) {
                // The bit 0x08 announces runs, and their count goes between the option byte and
                // the characters. Two one-byte characters with two runs make 3 + 2 + 2 + 8 = 15
                // bytes. WriteSST relies on this layout. As the runs are part of the entry, equal
                // texts with different formatting stay separate.
                entry[2] = char(entry[2] | 0x08);
                const int count = int(runs.size() / 4);
                const char countBytes[2] = {char(count & 0xFF), char((count >> 8) & 0xFF)};
                entry.insert(3, countBytes, 2);
                entry.append(runs);
            }
            const quint32 p = m_sharedStrings->Add(entry);
            // A position equal to the size of storedNumbers means that Add has just taken in a new
            // text, so the two lists grow in step.
            if (p == storedNumbers.size())
                storedNumbers.push_back(numberOf(entry, s, m_sharedStrings.get(), p));
            indexes[size_t(i)] = storedNumbers[p];
        }
        // The spooled cells follow the stored ones, and so do their texts.
        if (const TCellSpool *spool = sheet->CellSpool()) {
            const TByteStringSet &texts = spool->Strings();
            std::vector<quint32> &numbers = m_spoolStrings[size_t(s)];
            numbers.reserve(size_t(texts.Count()));
            for (qsizetype e = 0; e < texts.Count(); ++e) {
                const QByteArrayView text = texts.Get(e);
                // A spooled text that is also a stored one shares its number. The spool keeps its
                // texts in a set, so it cannot repeat one itself.
                const qsizetype stored = m_sharedStrings->IndexOf(text);
                numbers.push_back(stored >= 0 ? storedNumbers[size_t(stored)]
                                              : numberOf(text, s, &texts, quint32(e)));
            }
        }
    }
}

void TXLSWriter::BuildXFMap()
{
    // Cells, rows and columns must refer to cell formats. In a workbook that was read the
    // entries are the file's, style formats among them (its entry 0 is the Normal style, and
    // new items start from entry 0): an item on a style entry gets a cell-format copy of it.
    TVirtualXFTable *xfs = m_workbook->XFTable();
    m_xfNumbers.clear();
    for (int i = 0; i < xfs->Count(); ++i)
        m_xfNumbers.push_back(quint16(i + m_xfOffset));
    if (!m_file->OpenedFromFile)
        return;
    // Has one flag for each format that was there at the start. Each is handled once, however many
    // cells use it, and copies added on the way are not looked at again.
    std::vector<bool> done(m_xfNumbers.size(), false);
    auto use = [&](int index) {
        if (index < 0 || size_t(index) >= done.size() || done[size_t(index)])
            return;
        done[size_t(index)] = true;
        if (!xfs->Get(index).Style)
            return;
        // The format is loaded into Working, changed there and committed, which leaves the style
        // entry itself unchanged for the style records.
        xfs->Load(index);
        xfs->Working.Style = false;
        const int copy = xfs->Commit();
        // The table may have grown by the copy. New entries map to their own position, as the
        // offset is 0 in a workbook that was read.
        while (m_xfNumbers.size() < size_t(xfs->Count()))
            m_xfNumbers.push_back(quint16(m_xfNumbers.size()));
        // From here on the old index leads to the copy. If entry 0 is a style and its copy is
        // entry 30, XFNumber(0) returns 30.
        m_xfNumbers[size_t(index)] = quint16(copy);
    };
    for (int s = 0; s < m_workbook->Sheets()->Count(); ++s) {
        const TSheet *sheet = m_workbook->Sheets()->Items(s);
        for (int i = 0; i < sheet->Cells()->Count(); ++i)
            use(sheet->Cells()->Items(i)->XFIndex());
        for (int i = 0; i < sheet->Rows()->Count(); ++i)
            use(sheet->Rows()->Items(i)->XFIndex());
        for (int i = 0; i < sheet->Columns()->Count(); ++i)
            use(sheet->Columns()->Items(i)->XFIndex());
        if (const TCellSpool *spool = sheet->CellSpool())
            for (int index : spool->Formats())
                use(index);
    }
}

// Gives the number to write for a format index of the model. It needs the map of BuildXFMap, and
// an index that the map does not cover just gets the offset added.
quint16 TXLSWriter::XFNumber(int index) const
{
    return index >= 0 && size_t(index) < m_xfNumbers.size() ? m_xfNumbers[size_t(index)]
                                                           : quint16(index + m_xfOffset);
}

void TXLSWriter::CollectPictures()
{
    m_pictures = std::make_unique<TWorkbookShapeList>();
    for (int s = 0; s < m_workbook->Sheets()->Count(); ++s) {
        const TXLSImages *images = m_workbook->Sheets()->Items(s)->Images();
        // Sheets without images get no list, and WriteSheet then has nothing to write for them.
        if (images->Count() == 0)
            continue;
        TSheetShapeList *list = m_pictures->AddSheet(s);
        for (int i = 0; i < images->Count(); ++i) {
            const TXLSImage &image = images->Items(i);
            list->AddShape(image.FileName, image.LeftColumn, image.TopRow, image.RightColumn,
                           image.BottomRow);
        }
    }
}

// ---- Globals ----

void TXLSWriter::WriteGlobals()
{
    const TSheets *sheets = m_workbook->Sheets();
    const int n = sheets->Count();
    WriteRecord(rtBOF, TBody().W(0x0600).W(0x0005).W(0x1846).W(0).Data());
    WriteRecord(rtInterfaceHdr, TBody().W(0x04B0).Data());
    WriteRecord(rtMMS, nullptr, 0);
    WriteRecord(rtInterfaceEnd, nullptr, 0);
    WriteRecord(rtExcel9File, nullptr, 0);
    WriteRecord(rtDSF, TBody().W(0).Data());
    TBody tabs;
    for (int i = 0; i < n; ++i)
        tabs.W(quint16(i));
    WriteRecord(rtTabId, tabs.Data());
    WriteRecord(rtWindow1,
                TBody().W(360).W(15).W(11340).W(6795).W(0x0038).W(0).W(0).W(1).W(600).Data());
    WriteRecord(rtHideObj, TBody().W(0).Data());
    WriteRecord(rtDateMode, TBody().W(0).Data());
    WriteRecord(rtWindowProtect, TBody().W(0).Data());
    WriteRecord(rtProtect, TBody().W(0).Data());

    const TVirtualFontTable *fonts = m_workbook->FontTable();
    for (int i = 0; i < fonts->Count(); ++i)
        WriteRecord(rtFont, EncodeFont(fonts->Get(i)));

    // Custom formats, and built-in numbers whose text a file that was read gave another
    // text (its currency formats, say).
    const TFormatStrings *formats = m_workbook->FormatStrings();
    // A built-in format is left out only while its text is still the built-in one; one with a
    // changed text is written under its own number.
    for (int i = 0; i < formats->Count(); ++i) {
        const TNumberFormat &f = formats->Get(i);
        if (i < TFormatStrings::kBuiltinCount && f.Text == BuiltinFormatText(i))
            continue;
        WriteRecord(rtFormat, TBody()
                                  .W(f.Number)
                                  .W(quint16(f.Text.size()))
                                  .B(0x01)
                                  .Bytes(WideToBytes(f.Text))
                                  .Data());
    }

    if (!m_file->OpenedFromFile)
        WriteFixedXF();
    const TVirtualXFTable *xfs = m_workbook->XFTable();
    for (int i = 0; i < xfs->Count(); ++i) {
        TXFRecord xf = xfs->Get(i);
        // The file's font numbering has no index 4.
        if (xf.FontIndex > 3)
            ++xf.FontIndex;
        // The table holds a position in the list of formats, while the file needs the format's
        // number. A position past the end falls back to number 0.
        xf.FormatIndex = xf.FormatIndex < formats->Count() ? formats->Get(xf.FormatIndex).Number
                                                           : 0;
        WriteRecord(rtXF, EncodeXF(xf));
    }

    // Each pair is a cell format number and a built-in style number. The formats 16 to 20 are the
    // five that WriteFixedXF writes after the first 16 records, numbered 0 to 15.
    const quint16 styles[6][2] = {{16, 4}, {17, 7}, {0, 0}, {18, 5}, {19, 3}, {20, 6}};
    // A workbook that was read has its own cell formats: only those that are styles get
    // the style records.
    for (const auto &style : styles)
        if (!m_file->OpenedFromFile
            || (style[0] < xfs->Count() && xfs->Get(style[0]).Style))
            WriteRecord(rtStyle,
                    TBody().W(quint16(style[0] | 0x8000)).B(quint8(style[1])).B(0xFF).Data());

    m_sheetPositions.clear();
    for (int i = 0; i < n; ++i) {
        const QString &name = sheets->Items(i)->Name();
        // Remembers where the sheet's start offset goes: 4 bytes on, past the record header. It is
        // written as 0 now, and WriteSheet patches it when the sheet begins.
        m_sheetPositions.push_back(m_counter + 4);
        WriteRecord(rtBoundSheet, TBody()
                                      .D(0)
                                      .W(0)
                                      .B(quint8(name.size()))
                                      .B(0x01)
                                      .Bytes(WideToBytes(name))
                                      .Data());
    }
    WriteRecord(rtSupBook, TBody().W(quint16(n)).W(0x0401).Data());
    TBody externSheet;
    externSheet.W(quint16(n));
    // Entry i covers sheet i alone, so an index into this record is the same as the sheet's index.
    for (int i = 0; i < n; ++i)
        externSheet.W(0).W(quint16(i)).W(quint16(i));
    WriteRecord(rtExternSheet, externSheet.Data());
    WriteNames();
    if (!m_pictures->IsEmpty()) {
        // The group has to be built before its records are read. They come with their headers, so
        // they are sent as plain bytes.
        m_pictures->BuildGroup();
        const QByteArray &group = m_pictures->GroupRecords();
        WriteBytes(group.constData(), group.size());
    }
    WriteSST();
    WriteRecord(rtExtSST, TBody().W(0).Data());
    WriteRecord(rtEOF, nullptr, 0);
}

// Writes the 21 formats that m_xfOffset stands for in a new workbook; a change in their number
// must be made in both places and in the style pairs of WriteGlobals.
void TXLSWriter::WriteFixedXF()
{
    for (int i = 0; i < 15; ++i)
        WriteRecord(rtXF, kStyleXF, 20);
    WriteRecord(rtXF, kCellXF, 20);
    for (quint16 format : {44, 42, 9, 43, 41}) {
        // Font 1 and the format number take 4 bytes, and the 16 common bytes complete the body.
        QByteArray body = TBody().W(1).W(format).Data();
        body.append(reinterpret_cast<const char *>(kNumberStyleXF), 16);
        WriteRecord(rtXF, body);
    }
}

void TXLSWriter::WriteNames()
{
    const TSheets *sheets = m_workbook->Sheets();
    for (int i = 0; i < sheets->Count(); ++i) {
        const TPageSetup *setup = sheets->Items(i)->PageSetup();
        if (setup->PrintArea.Count() > 0)
            WriteRecord(rtName, BuildNameBody(setup->PrintArea,
                                              QString(QChar(kNamePrintArea)), i, true));
        TRangeRects titles;
        // A value of -1 means not set, and both ends are needed. Title rows span columns 0 to 255
        // and title columns span rows 0 to 65535, so a sheet that has both gets one name with two
        // areas.
        if (setup->TitleFirstRow != -1 && setup->TitleLastRow != -1)
            titles.Add(quint16(setup->TitleFirstRow), quint16(setup->TitleLastRow), 0, 255);
        if (setup->TitleFirstColumn != -1 && setup->TitleLastColumn != -1)
            titles.Add(0, 65535, quint8(setup->TitleFirstColumn),
                       quint8(setup->TitleLastColumn));
        if (titles.Count() > 0)
            WriteRecord(rtName, BuildNameBody(titles, QString(QChar(kNamePrintTitles)), i, true));
    }
    for (int i = 0; i < sheets->Count(); ++i) {
        const TRanges *ranges = sheets->Items(i)->Ranges();
        for (int r = 0; r < ranges->Count(); ++r) {
            const TRange *range = ranges->Items(r);
            // Ranges without a name or without areas give no name record; they may still matter to
            // WriteMergedCells.
            if (!range->Name().isEmpty() && range->Count() > 0)
                WriteRecord(rtName, BuildNameBody(*range, range->Name(), i, false,
                                                  range->WorkbookScope));
        }
    }
}

void TXLSWriter::WriteSST()
{
    // SST and CONTINUE records of at most 8224 data bytes. An entry's header (count, option,
    // run count) is never cut; characters are cut only between two characters, and the
    // CONTINUE record that goes on with them starts with the entry's option byte; formatting
    // runs are cut only between two runs.
    qint64 lengthAt = m_counter + 2;
    WriteWord(rtSST);
    WriteWord(0);
    const quint32 count = quint32(m_sst.size());
    WriteDWord(count);
    WriteDWord(count);
    // Counts the data bytes of the current record; the two counts above have already used 8.
    int data = 8;
    for (const TSSTEntry &e : m_sst) {
        const QByteArrayView entry = e.Set->Get(e.Position);
        const quint8 option = quint8(entry[2]);
        const bool wide = option & 0x01;
        const qsizetype header = (option & 0x08) ? 5 : 3;
        const int units = quint8(entry[0]) | (quint8(entry[1]) << 8);
        const qsizetype charsEnd = header + units * (wide ? 2 : 1);
        qsizetype written = 0;
        while (written < entry.size()) {
            const bool inHeader = written < header;
            const bool inChars = !inHeader && written < charsEnd;
            // The smallest piece that may not be cut: the whole header, one character or one run.
            // If it does not fit, a new record is started, so each pass writes something and the
            // loop ends.
            const int least = inHeader ? int(header) : inChars ? (wide ? 2 : 1) : 4;
            if (kMaxRecordData - data < least) {
                PatchWord(lengthAt, quint16(data));
                lengthAt = m_counter + 2;
                WriteWord(rtContinue);
                WriteWord(0);
                data = 0;
                // With 8223 of 8224 bytes used, a two-byte character no longer fits. The next
                // record then starts with the option byte and has room for 8223 more, of which
                // 8222 are used to keep characters whole. Headers and runs get no such byte.
                if (inChars) {
                    const char fresh = char(option & 0x01);
                    WriteBytes(&fresh, 1);
                    data = 1;
                }
            }
            const qsizetype room = kMaxRecordData - data;
            qsizetype piece;
            if (inHeader) {
                piece = header;
            } else if (inChars) {
                piece = std::min(room, charsEnd - written);
                if (wide)
                    piece -= piece % 2;
            } else {
                piece = std::min(room, entry.size() - written);
                piece -= piece % 4;
            }
            WriteBytes(entry.constData() + written, piece);
            written += piece;
            data += int(piece);
        }
    }
    // The last record was still open and gets its length here; with no texts at all that is 8.
    PatchWord(lengthAt, quint16(data));
}

// ---- Sheets ----

void TXLSWriter::WriteSheet(int index)
{
    const TSheet &sheet = *m_workbook->Sheets()->Items(index);
    // The sheet begins at the current position, so the offset left as 0 in its sheet record can
    // now be filled in. This has to come before the first record of the sheet.
    PatchDWord(m_sheetPositions[size_t(index)], quint32(m_counter));
    WriteRecord(rtBOF, TBody().W(0x0600).W(0x0010).W(0x1846).W(0).Data());
    WriteRecord(rtIndex, TBody().D(0).D(0).D(0xFFFF).D(0).Data());
    WriteSheetSettings(sheet);

    const TCells *cells = sheet.Cells();
    const std::vector<quint32> &strings = m_stringIndexes[size_t(index)];
    for (int i = 0; i < cells->Count(); ++i) {
        WriteCell(*cells->Items(i), strings[size_t(i)]);
        m_progress += m_progressStep;
        Report();
    }
    if (TCellSpool *spool = sheet.CellSpool()) {
        // The spool hands over bytes in pieces. The callback and the list turn its format indexes
        // and text positions into the numbers of this save, so both must have been built
        // beforehand.
        spool->CopyTo([this](const char *data, qint64 count) { WriteBytes(data, count); },
                      [this](int xf) { return XFNumber(xf); }, m_spoolStrings[size_t(index)]);
        m_progress += m_progressStep * double(spool->CellCount());
        Report();
    }
    // The drawing records of a sheet are built only now, after CollectPictures has gathered the
    // shapes and WriteGlobals has built the group.
    if (TSheetShapeList *pictures = m_pictures->FindSheetList(index)) {
        pictures->Build(sheet);
        WriteBytes(pictures->Records().constData(), pictures->Records().size());
    }

    const bool frozen = sheet.FrozenRows != 0 || sheet.FrozenColumns != 0;
    // The two values differ in the bit 0x0200, which marks a selected sheet, so the file opens
    // with the first sheet alone selected.
    quint16 options = index == 0 ? 0x06A0 : 0x04A0;
    if (sheet.ShowGridLines)
        options |= 0x0002;
    if (sheet.ShowHeaders)
        options |= 0x0004;
    if (sheet.ShowZeros)
        options |= 0x0010;
    if (frozen)
        options |= 0x0108;
    WriteRecord(rtWindow2, TBody().W(options).W(0).W(0).D(0).W(0).W(0).D(0).Data());
    if (frozen) {
        // The active pane is the one that scrolls: 2 is below frozen rows, 1 is to the right of
        // frozen columns and 0 is below and to the right of both.
        const quint16 active = sheet.FrozenColumns == 0 ? 2 : sheet.FrozenRows == 0 ? 1 : 0;
        // The first two values are the size of the frozen part and the next two the first row and
        // column shown after it. One frozen row gives 0, 1, 1, 0, so scrolling starts at row 1,
        // counted from 0.
        WriteRecord(rtPane, TBody()
                                .W(sheet.FrozenColumns)
                                .W(sheet.FrozenRows)
                                .W(sheet.FrozenRows)
                                .W(sheet.FrozenColumns)
                                .W(active)
                                .Data());
    }
    WriteMergedCells(sheet);
    WriteHyperlinks(sheet);
    WriteRecord(rtEOF, nullptr, 0);
}

void TXLSWriter::WriteSheetSettings(const TSheet &sheet)
{
    const TPageSetup &setup = *sheet.PageSetup();
    const TCellCoords &breaks = *sheet.PageBreaks();
    TBody horizontal, vertical;
    horizontal.W(quint16(breaks.Count()));
    vertical.W(quint16(breaks.Count()));
    for (int i = 0; i < breaks.Count(); ++i) {
        // A break packs the row in the low 16 bits and the column in the 8 bits above them. Each
        // one gives both a horizontal and a vertical break: 0x00030010 breaks at row 16 and at
        // column 3.
        const quint32 b = breaks.Items(i);
        horizontal.W(quint16(b & 0xFFFF)).W(0).W(255);
        vertical.W(quint16((b >> 16) & 0xFF)).W(0).W(0xFFFF);
    }
    WriteRecord(rtHPageBreaks, horizontal.Data());
    WriteRecord(rtVPageBreaks, vertical.Data());

    quint16 setupOptions = 0;
    if (setup.LeftToRight)
        setupOptions |= 0x0001;
    if (setup.Portrait)
        setupOptions |= 0x0002;
    if (setup.BlackAndWhite)
        setupOptions |= 0x0008;
    if (setup.Draft)
        setupOptions |= 0x0010;
    // The page number -1 means automatic. It is still written, as 0xFFFF, but without this bit it
    // is not to be used.
    if (setup.FirstPageNumber != -1)
        setupOptions |= 0x0080;
    WriteRecord(rtSetup, TBody()
                             .W(setup.PaperSize)
                             .W(setup.Scale)
                             .W(quint16(setup.FirstPageNumber))
                             .W(setup.UseScale ? 1 : setup.FitWidth)
                             .W(setup.UseScale ? 1 : setup.FitHeight)
                             .W(setupOptions)
                             .W(0)
                             .W(0)
                             .F(setup.HeaderMargin)
                             .F(setup.FooterMargin)
                             .W(0)
                             .Data());
    quint16 wsBool = 0x0400;
    // This bit makes the fit to pages count instead of the scale. With UseScale it stays off, and
    // the setup record above gets 1 by 1 for the pages.
    if (!setup.UseScale)
        wsBool |= 0x0100;
    if (!setup.SummaryRowsAbove)
        wsBool |= 0x0040;
    if (!setup.SummaryColumnsLeft)
        wsBool |= 0x0080;
    WriteRecord(rtWsBool, TBody().W(wsBool).Data());
    WriteRecord(rtPrintHeaders, TBody().W(setup.PrintHeadings ? 1 : 0).Data());
    WriteRecord(rtPrintGridLines, TBody().W(setup.PrintGridLines ? 1 : 0).Data());

    int rowLevel = 0, columnLevel = 0;
    for (int i = 0; i < sheet.Rows()->Count(); ++i)
        rowLevel = std::max<int>(rowLevel, sheet.Rows()->Items(i)->OutlineLevel());
    for (int i = 0; i < sheet.Columns()->Count(); ++i)
        columnLevel = std::max<int>(columnLevel, sheet.Columns()->Items(i)->OutlineLevel());
    // The outline area grows by 29 for each level, and the level count is one more than the
    // deepest level, or 0 without outlines. A row level of 2 gives 58 and 3.
    WriteRecord(rtGuts, TBody()
                            .W(quint16(rowLevel * 29))
                            .W(quint16(columnLevel * 29))
                            .W(quint16(rowLevel ? rowLevel + 1 : 0))
                            .W(quint16(columnLevel ? columnLevel + 1 : 0))
                            .Data());
    WriteRecord(rtTopMargin, TBody().F(setup.TopMargin).Data());
    WriteRecord(rtBottomMargin, TBody().F(setup.BottomMargin).Data());
    WriteRecord(rtLeftMargin, TBody().F(setup.LeftMargin).Data());
    WriteRecord(rtRightMargin, TBody().F(setup.RightMargin).Data());
    WriteRecord(rtHCenter, TBody().W(setup.CenterHorizontally ? 1 : 0).Data());
    WriteRecord(rtVCenter, TBody().W(setup.CenterVertically ? 1 : 0).Data());
    const QString header = HeaderText(setup.HeaderLeft, setup.HeaderCenter, setup.HeaderRight);
    if (!header.isEmpty())
        WriteRecord(rtHeader,
                    TBody().W(quint16(header.size())).B(0x01).Bytes(WideToBytes(header)).Data());
    const QString footer = HeaderText(setup.FooterLeft, setup.FooterCenter, setup.FooterRight);
    if (!footer.isEmpty())
        WriteRecord(rtFooter,
                    TBody().W(quint16(footer.size())).B(0x01).Bytes(WideToBytes(footer)).Data());

    for (int i = 0; i < sheet.Columns()->Count(); ++i) {
        const TCustomRowCol *c = sheet.Columns()->Items(i);
        // The converted width is kept within the 16 bits of its field, so a very large size cannot
        // wrap around to a small one.
        const int width = std::clamp(ColumnWidthToBiff(c->Size()), 0, 0xFFFF);
        WriteRecord(rtColInfo, TBody()
                                   .W(c->Index())
                                   .W(c->Index())
                                   .W(quint16(width))
                                   .W(XFNumber(c->XFIndex()))
                                   .W(quint16(c->OutlineLevel() << 8))
                                   .B(0)
                                   .Data());
    }
    int firstRow, lastRow, firstColumn, lastColumn;
    // The ends are written as one past the last used row and column: rows 0 to 9 give 0 and 10. An
    // empty sheet gets no such record.
    if (sheet.GetUsedRange(firstRow, lastRow, firstColumn, lastColumn))
        WriteRecord(rtDimensions, TBody()
                                      .D(quint32(firstRow))
                                      .D(quint32(lastRow + 1))
                                      .W(quint16(firstColumn))
                                      .W(quint16(lastColumn + 1))
                                      .W(0)
                                      .Data());
    WriteRecord(rtDefaultRowHeight, TBody().W(0).W(255).Data());
    for (int i = 0; i < sheet.Rows()->Count(); ++i) {
        const TCustomRowCol *r = sheet.Rows()->Items(i);
        // Only a row with a size of its own has the bit 0x0040 set; the outline level takes the
        // lowest bits.
        const quint16 options = quint16((r->CustomSize() ? 0x01C0 : 0x0180) | r->OutlineLevel());
        // Heights are stored in twentieths of a point, so 12.75 becomes 255, the same as the
        // default height above. The clamp keeps the value within 15 bits.
        WriteRecord(rtRow, TBody()
                               .W(r->Index())
                               .W(0)
                               .W(0)
                               .W(quint16(std::clamp(RoundHalfEven(r->Size() * 20), 0, 0x7FFF)))
                               .W(0)
                               .W(0)
                               .W(options)
                               .W(XFNumber(r->XFIndex()))
                               .Data());
    }
}

void TXLSWriter::WriteCell(const TCell &cell, quint32 stringIndex)
{
    // Large enough for the longest simple cell: a 4-byte header, 6 bytes for row, column and
    // format, and an 8-byte number.
    char record[18];
    const int size = EncodeCellRecord(record, cell.Row(), cell.Column(), XFNumber(cell.XFIndex()),
                                      cell.Value(), stringIndex);
    if (!cell.Formula().isEmpty()) {
        WriteFormula(cell, record + 4);   // the position and XF number of the record
        return;
    }
    WriteBytes(record, size);
}

// Writes the formula record from the 6 position bytes, an 8-byte cached result and the compiled
// tokens. A text does not fit into those 8 bytes, so it follows in a string record, which has to
// come directly after the formula.
void TXLSWriter::WriteFormula(const TCell &cell, const char *position)
{
    QByteArray tokens;
    try {
        tokens = m_compiler->Compile(cell.Formula());
    } catch (const EXLSError &e) {
        const TSheet *sheet = cell.Owner()->Sheet();
        // The error keeps its code but gains the sheet and cell, with the row counted from 1 as
        // the user sees it: row 4 is shown as 5.
        throw EXLSError::WithMessage(
            e.Code(), QStringLiteral("%1 in cell '%2'!%3%4: %5")
                          .arg(e.Message(), sheet->Name(), ColumnLetters(cell.Column()))
                          .arg(cell.Row() + 1)
                          .arg(cell.Formula()));
    }
    // The fixed part takes 22 bytes: 6 for the position, 8 for the result, 2 for options, 4
    // reserved and 2 for the token length. A formula record is not continued, so longer tokens are
    // refused.
    if (tokens.size() > kMaxRecordData - 22)
        throw EXLSError::WithMessage(8, QStringLiteral("Invalid formula: %1 (too long)")
                                            .arg(cell.Formula()));
    // The cached result: the cell's value, so that readers that do not calculate see it.
    const QVariant &value = cell.Value();
    const int type = value.typeId();
    TBody body;
    body.Bytes(QByteArray(position, 6));
    bool text = false;
    if (type == QMetaType::QString) {
        // Each branch must fill exactly 8 bytes. 0xFFFF in the last two shows that the result is
        // not a number, and the first byte tells its kind: 0 for text, 1 for a boolean.
        body.B(0x00).B(0).D(0).W(0xFFFF);
        text = true;
    } else if (type == QMetaType::Bool) {
        body.B(0x01).B(0).B(value.toBool() ? 1 : 0).B(0).W(0).W(0xFFFF);
    } else if (type == QMetaType::QDateTime) {
        body.F(DateTimeToSerial(value.toDateTime()));
    } else if (IsNumberKind(type)) {
        body.F(NumberOf(value));
    } else {
        // A value of any other kind, an empty one for example, is cached as the number 0.
        body.D(0).D(0);
    }
    body.W(0x0002).D(0).W(quint16(tokens.size())).Bytes(tokens);
    WriteRecord(rtFormula, body.Data());
    if (!text)
        return;
    // The text result: its characters, continued with an option byte of their own.
    const QString result = value.toString();
    const QByteArray flagged = ToBiffStringBytes(result);
    const char option = flagged[0];
    const QByteArrayView chars = QByteArrayView(flagged).sliced(1);
    const int unit = (option & 0x01) ? 2 : 1;
    // The text length and option byte take 3 bytes, and the division keeps two-byte characters
    // whole. With a limit of 8224, a wide text gets 8220 bytes here and up to 8222 in each
    // continuation, so 5000 characters are split into 8220 and 1780 bytes.
    qsizetype at = std::min<qsizetype>(chars.size(), (kMaxRecordData - 3) / unit * unit);
    WriteRecord(rtString,
                TBody().W(quint16(result.size())).Bytes(flagged.left(1 + at)).Data());
    while (at < chars.size()) {
        const qsizetype piece =
            std::min<qsizetype>(chars.size() - at, (kMaxRecordData - 1) / unit * unit);
        WriteRecord(rtContinue, TBody().B(quint8(option)).Bytes(chars.sliced(at, piece)).Data());
        at += piece;
    }
}

// Collects the areas of all merged ranges first, so that they can be packed into as few batches as
// the fixed batch size allows. A sheet without merged ranges gets no record.
void TXLSWriter::WriteMergedCells(const TSheet &sheet)
{
    std::vector<TAreaRef> areas;
    const TRanges *ranges = sheet.Ranges();
    for (int r = 0; r < ranges->Count(); ++r) {
        const TRange *range = ranges->Items(r);
        if (range->Merged())
            for (int i = 0; i < range->Count(); ++i)
                areas.push_back(range->Items(i));
    }
    // An area takes 8 bytes, so 1024 of them and the count make 8194 bytes, within the record
    // limit. For 2500 areas the records hold 1024, 1024 and 452.
    for (size_t from = 0; from < areas.size(); from += 1024) {
        const size_t k = std::min<size_t>(1024, areas.size() - from);
        TBody body;
        body.W(quint16(k));
        for (size_t i = from; i < from + k; ++i)
            body.W(areas[i].FirstRow).W(areas[i].LastRow).W(areas[i].FirstColumn)
                .W(areas[i].LastColumn);
        WriteRecord(rtMergedCells, body.Data());
    }
}

void TXLSWriter::WriteHyperlinks(const TSheet &sheet)
{
    // The standard link object; a text with "!" is a place in the workbook, any other an
    // address (URL moniker).
    static const unsigned char stdLink[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                              0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
    static const unsigned char urlMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                                 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
    const TCells *cells = sheet.Cells();
    for (int i = 0; i < cells->Count(); ++i) {
        const TCell *cell = cells->Items(i);
        const QString &link = cell->Hyperlink();
        if (link.isEmpty())
            continue;
        const QByteArray text = WideToBytes(link);
        TBody body;
        // The link covers a single cell, so its first and last row are the same, and so are its
        // columns.
        body.W(cell->Row()).W(cell->Row()).W(cell->Column()).W(cell->Column());
        body.Bytes(QByteArray(reinterpret_cast<const char *>(stdLink), 16)).D(2);
        if (link.contains(QLatin1Char('!'))) {
            // The length of a place is counted in characters and that of an address in bytes, both
            // with the closing zero. Ten characters give 11 here and 22 in the other branch.
            body.D(0x08).D(quint32(link.size() + 1));
        } else {
            body.D(0x03).Bytes(QByteArray(reinterpret_cast<const char *>(urlMoniker), 16));
            body.D(quint32(text.size() + 2));
        }
        // The two zero bytes end the text in both cases and are already counted in the length
        // above.
        body.Bytes(text).W(0);
        WriteRecord(rtHLink, body.Data());
    }
}

} // namespace Xls
