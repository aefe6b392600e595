/*
 * Reads the BIFF8 stream of a compound file into the workbook of a TXLSFile and lists the features
 * it does not carry over. Read checks the first BOF, counts the substreams, then passes one record
 * after another to Dispatch, which chooses a handler by the record's type and by where in the
 * stream it stands. The globals come first and fill the tables of fonts, formats, XFs and shared
 * strings that the cell records of the sheets index. Names and formulas are only collected on the
 * way and resolved after the last record. A record too short for its fields ends the read with an
 * error naming its offset.
 */
#include "writers/xls/XLSReader.h"

#include "writers/xls/XLSFile.h"
#include "writers/xls/XLSRecords.h"
#include "writers/xls/cfb/CFile.h"
#include "writers/xls/formula/XLSErrors.h"
#include "writers/xls/formula/XLSFormula.h"
#include "writers/xls/formula/XLSPtgParser.h"
#include "writers/xls/formula/XLSReferences.h"
#include "writers/xls/support/XLSSupport.h"

#include <QtEndian>

#include <cstring>

namespace Xls {

namespace {



/// A record whose fields go beyond its end.
struct TShortRecord
{
};

/// Reads the fields of one record body; a read past its end throws TShortRecord.
class TFields
{
public:
    // Keeps a reference, not a copy: the body must outlive this object and stay unchanged while it
    // is read.
    explicit TFields(const QByteArray &body) : m_body(body) {}

    qsizetype Left() const { return m_body.size() - m_pos; }
    // The reads and skips of this class pass through here before they move, so the position cannot
    // go beyond the end. Comparing with Left() avoids adding the count to the position, and a
    // negative count is refused too.
    void Need(qsizetype count) const
    {
        if (count < 0 || count > Left())
            throw TShortRecord();
    }
    quint8 U8()
    {
        Need(1);
        return quint8(m_body[m_pos++]);
    }
    quint16 U16()
    {
        Need(2);
        const quint16 v = qFromLittleEndian<quint16>(m_body.constData() + m_pos);
        m_pos += 2;
        return v;
    }
    quint32 U32()
    {
        Need(4);
        const quint32 v = qFromLittleEndian<quint32>(m_body.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    double F64()
    {
        Need(8);
        const quint64 bits = qFromLittleEndian<quint64>(m_body.constData() + m_pos);
        m_pos += 8;
        // Copying the bits gives the double without reading it through a pointer of another type
        // or from an unaligned address.
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    QByteArray Bytes(qsizetype count)
    {
        Need(count);
        const QByteArray b = m_body.mid(m_pos, count);
        m_pos += count;
        return b;
    }
    void Skip(qsizetype count)
    {
        Need(count);
        m_pos += count;
    }
    /// Characters of a workbook string after its count: the option byte, then 8-bit or
    /// UTF-16LE units.
    QString Characters(int count)
    {
        // The option byte is looked at but not consumed, because FlaggedBytesToWide takes it
        // together with the characters. 5 characters need 6 bytes in the 8-bit form and 11 in
        // UTF-16. Even a count of 0 needs the option byte.
        Need(1);
        const qsizetype bytes = 1 + qsizetype(count) * ((m_body[m_pos] & 0x01) ? 2 : 1);
        Need(bytes);
        const QString text = FlaggedBytesToWide(QByteArrayView(m_body).sliced(m_pos, bytes));
        m_pos += bytes;
        return text;
    }

private:
    const QByteArray &m_body;
    qsizetype m_pos = 0;
};

/// A string continued over CONTINUE records (SST, STRING): the body of the first record and
/// those of its CONTINUE records, read as one.
class TSegments
{
public:
    // Owns its segments, so it stays valid although the record reader has moved on to later
    // records.
    explicit TSegments(std::vector<QByteArray> segments) : m_segments(std::move(segments)) {}

    bool AtEnd()
    {
        // Steps over used-up and empty segments, so asking may move the position to the start of
        // the next record. That is right between fields but not within characters, where the next
        // record starts with an option byte; Characters therefore does its own stepping.
        while (m_index < m_segments.size() && m_pos >= m_segments[m_index].size()) {
            ++m_index;
            m_pos = 0;
        }
        return m_index >= m_segments.size();
    }
    /// \a count bytes, across record boundaries (for counts, options and runs).
    QByteArray Bytes(qsizetype count)
    {
        // A field may be split anywhere: a 4-byte value with 1 byte left in this record takes the
        // other 3 from the next. A count of 0 gives an empty array and moves nothing.
        QByteArray out;
        while (out.size() < count) {
            if (AtEnd())
                throw TShortRecord();
            const QByteArray &s = m_segments[m_index];
            const qsizetype n = std::min(count - out.size(), s.size() - m_pos);
            out.append(s.constData() + m_pos, n);
            m_pos += n;
        }
        return out;
    }
    quint16 U16() { return qFromLittleEndian<quint16>(Bytes(2).constData()); }
    quint32 U32() { return qFromLittleEndian<quint32>(Bytes(4).constData()); }
    quint8 U8() { return quint8(Bytes(1)[0]); }
    /// \a count characters after the option \a option; each CONTINUE record that the
    /// characters run into starts with an option byte of its own. The characters gather in
    /// the form of their first piece; at the first piece in UTF-16 after 8-bit ones the text
    /// so far is widened, and so is every 8-bit piece after it.
    QString Characters(int count, quint8 option)
    {
        // The gathered text starts with an option byte of its own, as FlaggedBytesToWide expects.
        // Only the width bit is kept; the other bits of the option tell of runs and phonetic data,
        // which the caller reads.
        m_flagged.resize(0);
        m_flagged.append(char(option & 0x01));
        bool wide = option & 0x01;   // the form of the piece at hand
        qsizetype left = count;
        while (left > 0) {
            // Reached only while characters are still due, which is when the first byte of the
            // next record is an option byte. When the string ends exactly with its record, the
            // loop stops first and the next field starts at byte 0 of the following one.
            if (m_pos >= m_segments[m_index].size()) {
                ++m_index;
                m_pos = 0;
                if (m_index >= m_segments.size() || m_segments[m_index].isEmpty())
                    throw TShortRecord();
                wide = quint8(m_segments[m_index][0]) & 0x01;
                m_pos = 1;
            }
            const QByteArray &s = m_segments[m_index];
            const int unit = wide ? 2 : 1;
            // Takes the whole characters that fit in this record. With 10 UTF-16 characters due
            // and 7 bytes left, n is 3; the odd byte makes n 0 on the next pass, which is an
            // error.
            const qsizetype n = std::min<qsizetype>(left, (s.size() - m_pos) / unit);
            if (n == 0)
                throw TShortRecord();   // half a character at a record's end
            const QByteArrayView piece(s.constData() + m_pos, n * unit);
            // Must happen before the piece is appended, or the text would mix both widths under
            // one option byte. An 8-bit "AB" followed by a UTF-16 piece first becomes 01 41 00 42
            // 00.
            if (wide && m_flagged[0] == 0x00)
                m_flagged = char(0x01) + WidenBytes(QByteArrayView(m_flagged).sliced(1));
            if (!wide && m_flagged[0] == 0x01)
                m_flagged.append(WidenBytes(piece));
            else
                m_flagged.append(piece);
            m_pos += n * unit;
            left -= n;
        }
        return FlaggedBytesToWide(m_flagged);
    }

private:
    std::vector<QByteArray> m_segments;
    QByteArray m_flagged;   ///< the string being read: its option byte and characters
    size_t m_index = 0;
    qsizetype m_pos = 0;
};

// Unpacks a number stored in 32 bits. 0x0000134B has both low bits set: 4939 >> 2 is 1234, and a
// hundredth of that is 12.34. 0x3FF00000 has neither and is the upper half of the double 1.0.
double DecodeRK(quint32 rk)
{
    // Bit 1: the upper 30 bits are a signed integer; else the upper 32 bits of a double.
    // Bit 0: the value is a hundredth of that.
    double value;
    if (rk & 0x02) {
        // The cast to signed comes before the shift so that the sign is kept: 0xFFFFFFFE gives -1.
        value = double(qint32(rk) >> 2);
    } else {
        // The two flag bits are masked out, as they are not part of the double; its lower 32 bits
        // are zero.
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, 8);
    }
    return (rk & 0x01) ? value / 100 : value;
}

// One EXTERNSHEET entry: the position of a SUPBOOK record and the first and last sheet in it.
// Names and formulas refer to an entry by its position in References.
struct TReference
{
    quint16 SupBook = 0;
    quint16 FirstSheet = 0;
    quint16 LastSheet = 0;
};

// Names a cell in messages; the row counts from 0 in the records and from 1 in the text.
QString CellName(const QString &sheet, int row, int column)
{
    return QStringLiteral("'%1'!%2%3").arg(sheet, ColumnLetters(column)).arg(row + 1);
}

} // namespace

// The state of one read. The counters and lists get their starting values when the reader is
// constructed, not when Read is called, and the handlers share them across records.
struct TXLSReader::TPrivate
{
    TXLSFile *File = nullptr;
    TWorkbook *Workbook = nullptr;
    QString FileName;
    std::function<void(double)> *Progress = nullptr;
    TXLSReadOptions Options;

    // The record reader of the read in progress and the record being handled.
    TBIFFStream *Biff = nullptr;
    // Where the header of the current record starts, for messages. After WithContinues this, Type
    // and Body belong to the last CONTINUE record read.
    qint64 RecordOffset = 0;
    quint16 Type() const { return Biff->Record().Type; }
    const QByteArray &Body() const { return Biff->Record().Body.Data(); }

    // Open BOF records: 0 between substreams, 1 in the globals or a sheet, more in a substream
    // embedded in a sheet.
    int Depth = 0;
    bool GlobalsDone = false;
    // The sheet whose substream is being read, advanced at its EOF; after the last record it is
    // the number of sheet substreams read.
    int SheetIndex = 0;
    // Counts the globals as well, so the stream has one sheet fewer than this.
    int SheetSubstreams = 0;
    bool FontsStarted = false;
    bool XFsStarted = false;
    bool Frozen = false;   ///< WINDOW2 of the current sheet marks frozen panes
    // The cell of the latest FORMULA whose result is text, waiting for its STRING record; Row is
    // -1 when no cell waits.
    struct
    {
        int Row = -1, Column = -1, XF = -1;
    } PendingString;

    std::vector<QString> SharedStrings;
    // Runs in step with SharedStrings: the same index gives the text and its runs, empty for plain
    // text.
    std::vector<QByteArray> SharedRuns;   ///< formatting runs of each shared string
    std::vector<QByteArray> NameBodies;
    std::vector<TReference> References;
    // The SUPBOOK records seen so far, and the position of the one for the workbook's own sheets.
    // While that is -1 no reference resolves, because the unsigned SupBook of an entry cannot
    // equal it.
    int SupBooks = 0;
    int SelfSupBook = -1;
    struct TFormula
    {
        int Sheet;
        quint16 Row, Column, Options;
        QByteArray Tokens;
    };
    // Token formulas wait here until the stream is read, as turning them into text takes the names
    // of the sheets, the references and the shared formulas.
    std::vector<TFormula> Formulas;
    std::vector<std::pair<int, QByteArray>> SharedFormulas;

    void Read(const QString &fileName);
    void ScanSubstreams();
    bool NextRecord();
    std::vector<QByteArray> WithContinues();
    [[noreturn]] void Broken(const QString &why) const;
    void Unsupported(const QString &what);
    void UnsupportedOnSheet(const QString &what);
    TSheet *Sheet() const;
    TCell *Cell(int row, int column);
    void ApplyXF(TCell *cell, int xf);
    void Dispatch();

    void OnBOF();
    void OnEOF();
    void OnBoundSheet(TFields &f);
    void OnFont();
    void OnFormat(TFields &f);
    void OnXF();
    void OnSupBook(TFields &f);
    void OnSST();
    void OnFormula(TFields &f);
    void OnString();
    void OnRow(TFields &f);
    void OnColInfo(TFields &f);
    void OnSetup(TFields &f);
    void OnHeaderFooter(TFields &f, bool header);
    void ResolveNames();
    void ResolveFormulas();
};

// ---- The stream ----

void TXLSReader::TPrivate::Broken(const QString &why) const
{
    throw ECFileError(4, QStringLiteral("%1: stream 'Workbook': %2").arg(FileName, why));
}

void TXLSReader::TPrivate::Unsupported(const QString &what)
{
    // Each message is listed once, however many records cause it: a sheet with 50 drawings gives
    // one entry.
    if (!File->Unsupported.contains(what))
        File->Unsupported << what;
}

void TXLSReader::TPrivate::UnsupportedOnSheet(const QString &what)
{
    Unsupported(QStringLiteral("%1 on sheet '%2'").arg(what, Sheet()->Name()));
}

// Moves to the next record; false at the end. SheetSubstreams must be set by ScanSubstreams
// before. With the globals and two sheets it is 3, so reading stops at depth 0 once SheetIndex is
// 2.
bool TXLSReader::TPrivate::NextRecord()
{
    // The workbook ends with the EOF of its last substream; what follows (padding) is not
    // read.
    if (GlobalsDone && Depth == 0 && SheetIndex >= SheetSubstreams - 1)
        return false;
    RecordOffset = Biff->Position();
    if (!Biff->ReadRecord()) {
        // A record header takes 4 bytes. Fewer bytes than that are taken as the end of the stream;
        // with more, the header is there but its body is cut short.
        if (Biff->Size() - RecordOffset >= 4)
            Broken(QStringLiteral("the record at offset %1 ends beyond the stream")
                       .arg(RecordOffset));
        return false;
    }
    if (Progress && *Progress)
        (*Progress)(Biff->Size() == 0 ? 1.0 : double(Biff->Position()) / double(Biff->Size()));
    return true;
}

void TXLSReader::TPrivate::ScanSubstreams()
{
    // Every record must lie inside the stream, and the substreams must add up: the globals,
    // then one per sheet. Counting them first keeps a directory of sheets without substreams
    // from making the reader build them.
    int depth = 0;
    SheetSubstreams = 0;
    Biff->Rewind();
    for (;;) {
        const qint64 at = Biff->Position();
        // The result is judged only after two other tests, because the bytes after the last
        // substream need not form whole records. Fewer than 4 bytes or a type other than BOF at
        // depth 0 ends the scan quietly; only inside a substream, or at its BOF, is a cut record
        // an error.
        const bool whole = Biff->ReadRecord();
        if (Biff->Size() - at < 4)
            break;
        const quint16 type = Type();
        if (depth == 0 && type != rtBOF)
            break;   // past the last substream
        if (!whole)
            Broken(QStringLiteral("the record at offset %1 ends beyond the stream").arg(at));
        // The depth grows at each BOF, but only one at depth 0 counts as a substream. A chart
        // embedded in a sheet raises the depth from 1 to 2 and adds nothing to the count.
        if (type == rtBOF && depth++ == 0)
            ++SheetSubstreams;
        else if (type == rtEOF)
            --depth;
    }
    if (depth != 0)
        Broken(QStringLiteral("the stream ends inside a substream"));
    // The main loop reads the same records again, starting with the BOF of the globals.
    Biff->Rewind();
}

std::vector<QByteArray> TXLSReader::TPrivate::WithContinues()
{
    // The bodies are copied, as each further read replaces the current record. The type is looked
    // at before reading, so the first record that is not a CONTINUE is left for the main loop.
    std::vector<QByteArray> segments{Body()};
    while (Biff->NextType() == rtContinue && NextRecord())
        segments.push_back(Body());
    return segments;
}

TSheet *TXLSReader::TPrivate::Sheet() const
{
    // SheetIndex counts substreams while the list comes from the BOUNDSHEET records, so a stream
    // may hold more substreams than listed sheets. The check keeps the index within the list.
    if (SheetIndex >= Workbook->Sheets()->Count())
        Broken(QStringLiteral("a sheet substream without its sheet"));
    return Workbook->Sheets()->Items(SheetIndex);
}

TCell *TXLSReader::TPrivate::Cell(int row, int column)
{
    return Sheet()->Cells()->GetCell(row, column);
}

void TXLSReader::TPrivate::ApplyXF(TCell *cell, int xf)
{
    // An index beyond the XF table leaves the cell's format as it is; the cell is marked stored
    // either way.
    if (xf < Workbook->XFTable()->Count())
        cell->SetXFIndex(xf);
    cell->MarkStored();
}

// ---- Reading ----

void TXLSReader::TPrivate::Read(const QString &fileName)
{
    FileName = fileName;
    File->Clear();
    File->Unsupported.clear();
    File->OtherStreams.clear();
    TCFile container(TCFile::cfmOpenRead, fileName);
    TCFileStorage *root = container.Storage();
    TCFileStream *workbook = nullptr;
    for (int i = 0; i < root->Count(); ++i) {
        // The first root stream called Workbook, in any case, is the one read. Other root streams
        // are handed over as they are, and a storage is only reported.
        TCFileItem *item = root->Child(i);
        auto *stream = dynamic_cast<TCFileStream *>(item);
        if (stream && !workbook && stream->Name.compare(QLatin1String("Workbook"),
                                                        Qt::CaseInsensitive) == 0)
            workbook = stream;
        else if (stream)
            File->OtherStreams.push_back({stream->Name, stream->Data()});
        else
            Unsupported(QStringLiteral("the storage '%1' (macros or embedded objects)")
                            .arg(item->Name));
    }
    if (!workbook)
        throw EXLSError(2, QStringLiteral("Workbook"));
    TBIFFStream biff(*workbook);
    // Points to a local object, so Type, Body and the handlers can be used only while this
    // function runs.
    Biff = &biff;
    // A BIFF8 workbook starts with the BOF of its globals, version 0x0600.
    biff.Rewind();
    // The length is tested before the two words are read. The second word, 0x0005, marks the
    // substream as workbook globals.
    if (!biff.ReadRecord() || Type() != rtBOF || Body().size() < 4
        || qFromLittleEndian<quint16>(Body().constData()) != 0x0600
        || qFromLittleEndian<quint16>(Body().constData() + 2) != 0x0005)
        throw EXLSError(2, QStringLiteral("Workbook"));
    // Has to run before the main loop, since NextRecord and OnBoundSheet rely on the number of
    // substreams.
    ScanSubstreams();

    while (NextRecord()) {
        // Caught for each record, while its type and offset are still at hand for the message.
        try {
            Dispatch();
        } catch (const TShortRecord &) {
            Broken(QStringLiteral("the record 0x%1 at offset %2 is shorter than its fields")
                       .arg(Type(), 4, 16, QLatin1Char('0')).arg(RecordOffset));
        }
    }
    // OnBoundSheet refuses more sheets than substreams, and this finds the opposite case, also
    // when the surplus substream had no record that asks for its sheet.
    if (SheetIndex != Workbook->Sheets()->Count())
        Broken(QStringLiteral("%1 sheets are listed, %2 have their substream")
                   .arg(Workbook->Sheets()->Count()).arg(SheetIndex));
    ResolveNames();
    ResolveFormulas();
}

// BOF and EOF come first at any depth, because they keep Depth, GlobalsDone and SheetIndex. After
// them the place decides: the same type, such as PROTECT, is treated differently in the globals
// and in a sheet. Types that are not listed are passed over without a message.
void TXLSReader::TPrivate::Dispatch()
{
    // Reads the current record in place and is of no use once another record is read. OnSST and
    // OnString, which go on to CONTINUE records, therefore take segments instead.
    TFields f(Body());
    if (Type() == rtBOF) {
        OnBOF();
        return;
    }
    if (Type() == rtEOF) {
        OnEOF();
        return;
    }
    if (!GlobalsDone) {
        switch (Type()) {
        case rtBoundSheet: OnBoundSheet(f); return;
        case rtFilePass: throw EXLSError(14, QStringLiteral("(the workbook is encrypted)"));
        case rtProtect:
            // A protected structure stops the read, while the protection of a single sheet is only
            // reported further down.
            if (f.U16() != 0)
                throw EXLSError(14, QStringLiteral("(the workbook's structure is protected)"));
            return;
        case rtFont: OnFont(); return;
        case rtFormat: OnFormat(f); return;
        case rtXF: OnXF(); return;
        case rtSupBook: OnSupBook(f); return;
        case rtExternName:
            Unsupported(QStringLiteral("links to other workbooks or add-in functions"));
            return;
        case rtExternSheet:
            f.Skip(2);
            // Entries are read until fewer than 6 bytes are left, not by the count skipped above.
            // The braces matter: they fix the order of the three reads from left to right, which
            // parentheses would not.
            while (f.Left() >= 6)
                References.push_back(TReference{f.U16(), f.U16(), f.U16()});
            return;
        case rtName: NameBodies.push_back(Body()); return;
        case rtSST: OnSST(); return;
        case 0x00D5: case 0x00E3: Unsupported(QStringLiteral("pivot tables")); return;
        case 0x00D3: case 0x01BA: Unsupported(QStringLiteral("macros")); return;
        default: return;
        }
    }
    if (Depth > 1)
        return;   // an embedded chart: its drawing is reported where it is anchored
    switch (Type()) {
    case rtLabelSST: {
        // The declarators are evaluated one after another, so the reads follow the order of the
        // fields in the record. The same holds for the other cell records.
        const quint16 row = f.U16(), column = f.U16(), xf = f.U16();
        const quint32 index = f.U32();
        // Checked before the cell is made; the test also covers SharedRuns, which has the same
        // length.
        if (index >= SharedStrings.size())
            Broken(QStringLiteral("cell %1 names shared string %2 of %3")
                       .arg(CellName(Sheet()->Name(), row, column)).arg(index)
                       .arg(SharedStrings.size()));
        TCell *cell = Cell(row, column);
        cell->SetValue(SharedStrings[index]);
        if (!SharedRuns[index].isEmpty())
            cell->SetFileRuns(SharedRuns[index]);
        ApplyXF(cell, xf);
        return;
    }
    case rtLabel: {
        const quint16 row = f.U16(), column = f.U16(), xf = f.U16(), count = f.U16();
        TCell *cell = Cell(row, column);
        // An empty text is not read at all, because Characters would insist on an option byte.
        cell->SetValue(count == 0 ? QString() : f.Characters(count));
        ApplyXF(cell, xf);
        return;
    }
    case rtRK: {
        const quint16 row = f.U16(), column = f.U16(), xf = f.U16();
        TCell *cell = Cell(row, column);
        cell->SetValue(DecodeRK(f.U32()));
        ApplyXF(cell, xf);
        return;
    }
    case rtMulRK: {
        const quint16 row = f.U16();
        quint16 column = f.U16();
        // Each cell takes 6 bytes (XF and number), and the record ends with a 2-byte last column.
        // With three cells 20 bytes are left here, then 14, 8 and 2, which ends the loop.
        while (f.Left() > 6) {
            const quint16 xf = f.U16();
            TCell *cell = Cell(row, column++);
            cell->SetValue(DecodeRK(f.U32()));
            ApplyXF(cell, xf);
        }
        return;
    }
    case rtNumber: {
        const quint16 row = f.U16(), column = f.U16(), xf = f.U16();
        TCell *cell = Cell(row, column);
        cell->SetValue(f.F64());
        ApplyXF(cell, xf);
        return;
    }
    case rtBlank:
    case rtMulBlank: {
        if (!Options.ReadBlankCells)
            return;
        // A blank cell matters only with a visible format. MULBLANK ends with its last
        // column, which the count of formats already gives.
        const quint16 row = f.U16();
        quint16 column = f.U16();
        // One loop serves both types: BLANK has a single XF and runs once. A MULBLANK of three
        // cells has 8 bytes left here; after each XF 6, 4 and 2 remain, and the last 2 are its
        // last column.
        do {
            const quint16 xf = f.U16();
            // A plain format creates no cell, which keeps formatted but empty stretches from
            // filling the sheet.
            if (xf < Workbook->XFTable()->Count() && !IsPlainXF(Workbook->XFTable()->Get(xf)))
                ApplyXF(Cell(row, column), xf);
            ++column;
        } while (Type() == rtMulBlank && f.Left() > 2);
        return;
    }
    case rtBoolErr: {
        const quint16 row = f.U16(), column = f.U16(), xf = f.U16();
        // The value is the low byte and the flag the high byte, so a boolean gives 0 or 1. Error
        // 0x2A gives 0x012A, and even error code 0 gives 0x0100, so one comparison tells them
        // apart.
        const quint16 value = f.U16();   // the value byte and the error flag
        if (value > 1) {
            Unsupported(QStringLiteral("an error value in cell %1")
                            .arg(CellName(Sheet()->Name(), row, column)));
            return;
        }
        TCell *cell = Cell(row, column);
        cell->SetValue(value == 1);
        ApplyXF(cell, xf);
        return;
    }
    case rtFormula: OnFormula(f); return;
    case rtString: OnString(); return;
    case rtShrFmla:
        if (Options.ReadFormulas)
            SharedFormulas.push_back({SheetIndex, Body()});
        return;
    case rtRow: OnRow(f); return;
    case rtColInfo: OnColInfo(f); return;
    case rtMergedCells: {
        f.Skip(2);
        while (f.Left() > 7) {
            const quint16 r0 = f.U16(), r1 = f.U16(), c0 = f.U16(), c1 = f.U16();
            // With c0 not above c1 and c1 at most 255, both columns fit the 8-bit casts below.
            if (r0 > r1 || c0 > c1 || c1 > 255)
                Broken(QStringLiteral("a merged area with rows %1-%2, columns %3-%4")
                           .arg(r0).arg(r1).arg(c0).arg(c1));
            TRange *range = Sheet()->Ranges()->Add();
            range->Add(r0, r1, quint8(c0), quint8(c1));
            range->MarkMerged();
        }
        return;
    }
    case rtSetup: OnSetup(f); return;
    case rtWsBool: {
        const quint16 options = f.U16();
        TPageSetup *setup = Sheet()->PageSetup();
        // The bits state the opposite of the fields: set, they mean summaries below or to the
        // right, and scaling by fitting to pages.
        setup->SummaryRowsAbove = !(options & 0x0040);
        setup->SummaryColumnsLeft = !(options & 0x0080);
        setup->UseScale = !(options & 0x0100);
        if (options & 0x0010)
            Unsupported(QStringLiteral("the dialog sheet '%1'").arg(Sheet()->Name()));
        return;
    }
    case rtLeftMargin: Sheet()->PageSetup()->LeftMargin = f.F64(); return;
    case rtRightMargin: Sheet()->PageSetup()->RightMargin = f.F64(); return;
    case rtTopMargin: Sheet()->PageSetup()->TopMargin = f.F64(); return;
    case rtBottomMargin: Sheet()->PageSetup()->BottomMargin = f.F64(); return;
    case rtPrintHeaders: Sheet()->PageSetup()->PrintHeadings = f.U16() == 1; return;
    case rtPrintGridLines: Sheet()->PageSetup()->PrintGridLines = f.U16() == 1; return;
    case rtHCenter: Sheet()->PageSetup()->CenterHorizontally = f.U16() == 1; return;
    case rtVCenter: Sheet()->PageSetup()->CenterVertically = f.U16() == 1; return;
    case rtHeader: OnHeaderFooter(f, true); return;
    case rtFooter: OnHeaderFooter(f, false); return;
    case rtWindow2: {
        const quint16 options = f.U16();
        TSheet *sheet = Sheet();
        sheet->ShowGridLines = options & 0x0002;
        sheet->ShowHeaders = options & 0x0004;
        sheet->ShowZeros = options & 0x0010;
        // Kept for the PANE record, which has no flag of its own for this and must follow WINDOW2
        // to be judged rightly.
        Frozen = options & 0x0008;
        return;
    }
    case rtPane: {
        // Only frozen panes are kept; a split window's position is a view setting.
        const quint16 columns = f.U16(), rows = f.U16();
        if (Frozen) {
            // The field has 8 bits, so a larger count is held at 255 instead of wrapping around.
            Sheet()->FrozenColumns = quint8(std::min<int>(columns, 255));
            Sheet()->FrozenRows = rows;
        }
        return;
    }
    case rtProtect:
        if (f.U16() != 0)
            Unsupported(QStringLiteral("the protection of sheet '%1'").arg(Sheet()->Name()));
        return;
    case rtHPageBreaks:
    case rtVPageBreaks:
        if (f.U16() != 0)
            UnsupportedOnSheet(QStringLiteral("page breaks"));
        return;
    case 0x001C: UnsupportedOnSheet(QStringLiteral("comments")); return;
    case 0x005D: case 0x01B6:
        // Every drawn object (picture, chart, text box, comment) has its OBJ record; the
        // drawing records alone may describe an empty drawing.
        UnsupportedOnSheet(QStringLiteral("drawings or pictures"));
        return;
    case 0x01B0: case 0x01B1: case 0x0879: case 0x087A:
        UnsupportedOnSheet(QStringLiteral("conditional formats"));
        return;
    case 0x01B2: case 0x01BE: UnsupportedOnSheet(QStringLiteral("data validation")); return;
    case 0x01B8: UnsupportedOnSheet(QStringLiteral("hyperlinks")); return;
    case 0x00B0: UnsupportedOnSheet(QStringLiteral("pivot tables")); return;
    case 0x009D: case 0x009E: UnsupportedOnSheet(QStringLiteral("autofilters")); return;
    case 0x00AF: UnsupportedOnSheet(QStringLiteral("scenarios")); return;
    case 0x00D6: UnsupportedOnSheet(QStringLiteral("rich text cells of an older form")); return;
    default: return;
    }
}

void TXLSReader::TPrivate::OnBOF()
{
    // Only the BOF that opens a sheet resets what is kept per sheet. An embedded BOF just raises
    // the depth, so the sheet's state is still there after the chart.
    if (Depth++ == 0 && GlobalsDone) {
        Frozen = false;
        PendingString = {};
    }
}

void TXLSReader::TPrivate::OnEOF()
{
    // The EOF of an embedded substream only lowers the depth. At depth 0 the first EOF closes the
    // globals and each later one closes a sheet.
    if (--Depth != 0)
        return;
    if (!GlobalsDone)
        GlobalsDone = true;
    else
        ++SheetIndex;
}

void TXLSReader::TPrivate::OnBoundSheet(TFields &f)
{
    // The offset of the sheet's substream is not used: sheets and substreams are matched by their
    // order.
    f.Skip(4);
    const quint8 visibility = f.U8();
    const quint8 kind = f.U8();
    const quint8 length = f.U8();
    const QString name = f.Characters(length);
    // One substream is the globals, so a stream with 3 substreams accepts two sheets and fails at
    // the third.
    if (Workbook->Sheets()->Count() >= SheetSubstreams - 1)
        Broken(QStringLiteral("the sheet '%1' has no substream").arg(name));
    // Added whatever its kind or visibility, because each listed sheet has a substream and the
    // indexes of the following sheets depend on it.
    Workbook->Sheets()->Add(name);
    if (visibility != 0)
        Unsupported(QStringLiteral("the hidden sheet '%1'").arg(name));
    if (kind == 1)
        Unsupported(QStringLiteral("the macro sheet '%1'").arg(name));
    else if (kind == 2)
        Unsupported(QStringLiteral("the chart sheet '%1'").arg(name));
    else if (kind != 0)
        Unsupported(QStringLiteral("the module '%1' (macros)").arg(name));
}

void TXLSReader::TPrivate::OnFont()
{
    TVirtualFontTable *fonts = Workbook->FontTable();
    if (!FontsStarted) {
        fonts->Clear();   // the file's fonts replace the defaults, in the file's order
        FontsStarted = true;
    }
    fonts->Working = DecodeFont(Body());
    fonts->AppendWorking();
}

void TXLSReader::TPrivate::OnFormat(TFields &f)
{
    const quint16 number = f.U16();
    const quint16 count = f.U16();
    Workbook->FormatStrings()->AddOrReplace(f.Characters(count), number);
}

void TXLSReader::TPrivate::OnXF()
{
    // DecodeXF gets the whole body rather than a TFields, so the length is checked here.
    if (Body().size() < 20)
        throw TShortRecord();
    TVirtualXFTable *xfs = Workbook->XFTable();
    if (!XFsStarted) {
        xfs->Clear();
        XFsStarted = true;
    }
    TXFRecord xf = DecodeXF(Body());
    // Index 5 in the file means the fifth font, which has position 4 in the table; 0 to 3 stay as
    // they are.
    if (xf.FontIndex > 3)
        --xf.FontIndex;   // the file's font numbering has no index 4
    // An XF names its format by number, the table by position. The number is looked up at once, so
    // the FORMAT records must come before the XFs; an unknown number falls back to position 0.
    xf.FormatIndex = quint16(std::max(0, Workbook->FormatStrings()->FindNumber(xf.FormatIndex)));
    xfs->Working = xf;
    xfs->AppendWorking();
}

void TXLSReader::TPrivate::OnSupBook(TFields &f)
{
    // The workbook's own sheets: the sheet count and 0x0401; add-in functions: 1 and 0x3A01;
    // anything else names another workbook.
    f.Skip(2);
    // A record too short for this word counts as kind 0 and is reported as a link.
    const quint16 kind = f.Left() >= 2 ? f.U16() : 0;
    if (kind == 0x0401 && SelfSupBook < 0)
        SelfSupBook = SupBooks;
    else if (kind == 0x3A01)
        Unsupported(QStringLiteral("add-in functions"));
    else
        Unsupported(QStringLiteral("links to other workbooks"));
    // Every kind is counted, since the EXTERNSHEET entries number all SUPBOOK records.
    ++SupBooks;
}

void TXLSReader::TPrivate::OnSST()
{
    TSegments s(WithContinues());
    s.Bytes(8);   // total and unique counts: the strings themselves are counted
    // Runs until the data ends. The order within a string is fixed: character count, option, run
    // count, phonetic size, characters, runs, phonetic data. 5 plain 8-bit characters with 2 runs
    // take 2 + 1 + 2 + 5 + 8 = 18 bytes.
    while (!s.AtEnd()) {
        const quint16 count = s.U16();
        const quint8 option = s.U8();
        const int runs = (option & 0x08) ? s.U16() : 0;
        const quint32 phonetic = (option & 0x04) ? s.U32() : 0;
        SharedStrings.push_back(s.Characters(count, option));
        // Appended for plain strings too, to keep both lists at the same length.
        SharedRuns.push_back(runs ? s.Bytes(qsizetype(runs) * 4) : QByteArray());
        s.Bytes(phonetic);   // phonetic guides are not kept
    }
}

void TXLSReader::TPrivate::OnFormula(TFields &f)
{
    const quint16 row = f.U16(), column = f.U16(), xf = f.U16();
    const QByteArray result = f.Bytes(8);
    TCell *cell = Cell(row, column);
    // Forgets an earlier formula whose text never came, so that a later STRING cannot land in the
    // wrong cell.
    PendingString = {};
    // The 8 bytes are a double unless the last two are 0xFF; then the first byte tells the kind of
    // result. A double with those two bytes is not a number, so no ordinary value is mistaken for
    // a marker.
    if (quint8(result[6]) == 0xFF && quint8(result[7]) == 0xFF) {
        switch (quint8(result[0])) {
        case 0:   // text: its STRING record follows (without one, the text is empty)
            cell->SetValue(QString());
            PendingString = {row, column, xf};
            break;
        case 1:
            cell->SetValue(result[2] == 1);
            break;
        case 3:
            cell->SetValue(QString());
            break;
        default:   // an error: recalculation gives it again
            break;
        }
    } else {
        double value;
        const quint64 bits = qFromLittleEndian<quint64>(result.constData());
        std::memcpy(&value, &bits, 8);
        cell->SetValue(value);
    }
    ApplyXF(cell, xf);
    // Without formulas the cell still has the stored result and its format from above.
    if (!Options.ReadFormulas)
        return;
    const quint16 options = f.U16();
    f.Skip(4);
    const quint16 length = f.U16();
    // The formula keeps its sheet index because SheetIndex will have moved on when ResolveFormulas
    // runs. Only the counted token bytes are taken; anything after them is left.
    Formulas.push_back(TFormula{SheetIndex, row, column, options, f.Bytes(length)});
}

void TXLSReader::TPrivate::OnString()
{
    // A STRING counts only after a formula with a text result; other records may stand between the
    // two.
    if (PendingString.Row < 0)
        return;
    TSegments s(WithContinues());
    const quint16 count = s.U16();
    // The option byte is read only when there are characters, so an empty text may lack it.
    const QString text = count ? s.Characters(count, s.U8()) : QString();
    TCell *cell = Cell(PendingString.Row, PendingString.Column);
    cell->SetValue(text);
    ApplyXF(cell, PendingString.XF);
    PendingString = {};
}

void TXLSReader::TPrivate::OnRow(TFields &f)
{
    if (!Options.ReadRowFormats)
        return;
    const quint16 index = f.U16();
    f.Skip(4);
    const quint16 height = f.U16();
    f.Skip(4);
    const quint16 options = f.U16();
    const quint16 xf = f.U16() & 0x0FFF;
    TCustomRowCol *row = Sheet()->Rows()->GetItem(index);
    // A hidden row gets size 0. Otherwise the height is in twentieths of a point without its top
    // bit: 300 gives 15 points.
    if (options & 0x0020)
        row->SetSizePixels(0);
    else
        row->SetSize((height & 0x7FFF) / 20.0);
    // The level is reached by single steps, 0 to 7 of them.
    for (int level = 0; level < (options & 0x07); ++level)
        row->RaiseOutlineLevel();
    // Comes after the sizing above, so that clearing the mark has the last word on a row whose
    // height was not set by hand.
    if (!(options & 0x0040))
        row->ClearCustomSize();
    // The XF field of a row counts only when this bit is set.
    if ((options & 0x0080) && xf < Workbook->XFTable()->Count())
        row->SetXFIndex(xf);
}

void TXLSReader::TPrivate::OnColInfo(TFields &f)
{
    if (!Options.ReadColumnFormats)
        return;
    const quint16 first = f.U16();
    // Columns end at 255, so a range of 0 to 256 is read as 0 to 255. A range that starts beyond
    // the limit sets nothing.
    const quint16 last = std::min<quint16>(f.U16(), 255);
    const quint16 width = f.U16(), xf = f.U16(), options = f.U16();
    for (int c = first; c <= last; ++c) {
        TCustomRowCol *column = Sheet()->Columns()->GetItem(c);
        if (options & 0x0001)
            column->SetSizePixels(0);
        else
            column->SetSize(BiffToColumnWidth(width));
        if (xf < Workbook->XFTable()->Count())
            column->SetXFIndex(xf);
        // The outline level is in bits 8 to 10: options of 0x0200 give level 2.
        for (int level = 0; level < ((options >> 8) & 0x07); ++level)
            column->RaiseOutlineLevel();
    }
}

void TXLSReader::TPrivate::OnSetup(TFields &f)
{
    TPageSetup *setup = Sheet()->PageSetup();
    // Each read moves on by one field, so these statements must keep the order of the record.
    setup->PaperSize = quint8(f.U16() & 0xFF);
    setup->Scale = f.U16();
    setup->FirstPageNumber = qint16(f.U16());
    setup->FitWidth = f.U16();
    setup->FitHeight = f.U16();
    const quint16 options = f.U16();
    setup->LeftToRight = options & 0x0001;
    setup->Portrait = options & 0x0002;
    setup->BlackAndWhite = options & 0x0008;
    setup->Draft = options & 0x0010;
    // Without this bit the page number read above is not in use, and -1 takes its place.
    if (!(options & 0x0080))
        setup->FirstPageNumber = -1;
    f.Skip(4);
    setup->HeaderMargin = f.F64();
    setup->FooterMargin = f.F64();
}

void TXLSReader::TPrivate::OnHeaderFooter(TFields &f, bool header)
{
    // An empty record stands for no header or footer and has no count to read.
    if (f.Left() == 0)
        return;
    const quint16 count = f.U16();
    const QString text = f.Characters(count);
    TPageSetup *setup = Sheet()->PageSetup();
    QString *sections[3] = {header ? &setup->HeaderLeft : &setup->FooterLeft,
                            header ? &setup->HeaderCenter : &setup->FooterCenter,
                            header ? &setup->HeaderRight : &setup->FooterRight};
    const QString markers[3] = {QStringLiteral("&L"), QStringLiteral("&C"), QStringLiteral("&R")};
    qsizetype firstMarker = text.size();
    for (int i = 0; i < 3; ++i) {
        // Each section runs from its marker to the nearest other marker or the end, so the
        // sections may come in any order. In "&LDraft&RPage 1" the left one starts at 0 and ends
        // at 7, giving "Draft"; the right one gives "Page 1".
        const qsizetype at = text.indexOf(markers[i]);
        if (at < 0)
            continue;
        firstMarker = std::min(firstMarker, at);
        qsizetype end = text.size();
        for (int k = 0; k < 3; ++k) {
            const qsizetype next = k == i ? -1 : text.indexOf(markers[k], at + 2);
            if (next >= 0)
                end = std::min(end, next);
        }
        *sections[i] = text.mid(at + 2, end - at - 2);
    }
    // Text before any marker is centred, as spreadsheets show it.
    if (firstMarker > 0 && sections[1]->isEmpty())
        *sections[1] = text.left(firstMarker);
}

// ---- After the stream ----

void TXLSReader::TPrivate::ResolveNames()
{
    const int sheets = Workbook->Sheets()->Count();
    // The sheet an entry stands for, or -1 when it is out of range, belongs to another book, spans
    // several sheets or names a sheet that is not listed.
    auto sheetOf = [&](int reference) {
        if (reference < 0 || size_t(reference) >= References.size())
            return -1;
        const TReference &r = References[size_t(reference)];
        if (int(r.SupBook) != SelfSupBook || r.FirstSheet != r.LastSheet
            || r.FirstSheet >= sheets)
            return -1;
        return int(r.FirstSheet);
    };
    for (const QByteArray &body : NameBodies) {
        TNameBody name;
        const bool parsed = ParseNameBody(body, name);
        // A built-in code is a control character, so messages show its number.
        const QString shown = name.Name.size() == 1 && name.Name[0].unicode() < 0x20
                                  ? QStringLiteral("built-in name %1").arg(name.Name[0].unicode())
                                  : QStringLiteral("name '%1'").arg(name.Name);
        int sheet = -1;
        bool ok = parsed;
        // The areas must all lie on one sheet. A parsed name has at least one area, so when ok is
        // still true after the loop, sheet is a valid index.
        for (const TNameBody::TArea &a : name.Areas) {
            const int s = sheetOf(a.Reference);
            if (s < 0 || (sheet >= 0 && s != sheet))
                ok = false;
            sheet = s;
        }
        // A name that belongs to a sheet must name areas of that sheet.
        if (ok && name.Scope >= 0 && name.Scope != sheet)
            ok = false;
        if (ok && !name.BuiltIn) {
            TRange *range = Workbook->Sheets()->Items(sheet)->Ranges()->Add();
            for (const TNameBody::TArea &a : name.Areas)
                range->Add(a.Area.FirstRow, a.Area.LastRow, a.Area.FirstColumn,
                           a.Area.LastColumn);
            range->SetName(name.Name);
            range->WorkbookScope = name.Scope < 0;
            continue;
        }
        // Null unless ok holds, so the branches below test ok before they use it.
        TPageSetup *setup = ok ? Workbook->Sheets()->Items(sheet)->PageSetup() : nullptr;
        if (ok && name.Name == QString(QChar(kNamePrintArea))) {
            for (const TNameBody::TArea &a : name.Areas)
                setup->PrintArea.Add(a.Area.FirstRow, a.Area.LastRow, a.Area.FirstColumn,
                                     a.Area.LastColumn);
            continue;
        }
        if (ok && name.Name == QString(QChar(kNamePrintTitles))) {
            for (const TNameBody::TArea &a : name.Areas) {
                // An area over the full width gives title rows, one over the full height title
                // columns. Rows 0-1 with columns 0-255 set the rows 0 to 1. An area of the whole
                // sheet counts as rows, as that is tested first.
                if (a.Area.FirstColumn == 0 && a.Area.LastColumn == 255) {
                    setup->TitleFirstRow = a.Area.FirstRow;
                    setup->TitleLastRow = a.Area.LastRow;
                } else if (a.Area.FirstRow == 0 && a.Area.LastRow == 65535) {
                    setup->TitleFirstColumn = a.Area.FirstColumn;
                    setup->TitleLastColumn = a.Area.LastColumn;
                } else {
                    ok = false;
                }
            }
            if (ok)
                continue;
        }
        // Reached by whatever found no place above: names that did not parse or resolve, and
        // built-in names other than print areas and titles.
        Unsupported(QStringLiteral("the defined %1").arg(shown));
    }
}

void TXLSReader::TPrivate::ResolveFormulas()
{
    if (Formulas.empty())
        return;
    QStringList sheetNames;
    for (int i = 0; i < Workbook->Sheets()->Count(); ++i)
        sheetNames << Workbook->Sheets()->Items(i)->Name();
    std::vector<int> referenceSheets;
    // The same rule as sheetOf in ResolveNames. Unusable entries are kept as -1 instead of being
    // dropped, since formulas count entries by position.
    for (const TReference &r : References)
        referenceSheets.push_back(int(r.SupBook) == SelfSupBook && r.FirstSheet == r.LastSheet
                                          && r.FirstSheet < sheetNames.size()
                                      ? int(r.FirstSheet)
                                      : -1);
    // Shared by the builder and the compiler, so that the text one produces is read by the other
    // with the same separator.
    const QChar separator = TXLSFile::DecimalSeparator();
    TPtgParser builder(sheetNames, referenceSheets, separator);
    // All shared formulas go in before the first text is asked for, since a cell's tokens may only
    // point to one.
    for (const auto &[sheet, body] : SharedFormulas)
        builder.SharedFormulas().Add(sheet, body);
    TXLSFormulaParser compiler(sheetNames, separator);
    for (const TFormula &f : Formulas) {
        TCell *cell = Workbook->Sheets()->Items(f.Sheet)->Cells()->GetCell(f.Row, f.Column);
        bool ok = builder.GetFormulaText(f.Sheet, f.Row, f.Tokens, f.Options, f.Column) == 0;
        // The text must also compile again, or the writer could not store it.
        if (ok) {
            try {
                // The compiled result is not kept; only whether it raises matters here.
                compiler.Compile(builder.ResultText());
            } catch (const EXLSError &) {
                ok = false;
            }
        }
        if (ok) {
            cell->SetFormula(builder.ResultText());
            continue;
        }
        // Without the option the formula is only reported, and the cell keeps the result that
        // OnFormula stored.
        if (Options.RaiseOnFormulaError)
            throw EXLSError(13, CellName(sheetNames[f.Sheet], f.Row, f.Column));
        Unsupported(QStringLiteral("the formula of cell %1")
                        .arg(CellName(sheetNames[f.Sheet], f.Row, f.Column)));
    }
}

// ---- TXLSReader ----

TXLSReader::TXLSReader(TXLSFile *file) : d(std::make_unique<TPrivate>())
{
    // The file is not owned and must outlive the reader. Its workbook is fetched once, so it has
    // to remain the same object when Read clears the file.
    d->File = file;
    d->Workbook = file->Workbook();
}

// Defined here because destroying the unique_ptr needs the complete TPrivate.
TXLSReader::~TXLSReader() = default;

void TXLSReader::Read(const QString &fileName, const TXLSReadOptions &options)
{
    d->Options = options;
    // A pointer to the reader's own handler, which may be empty; NextRecord tests it before each
    // call.
    d->Progress = &OnProgress;
    d->Read(fileName);
}

} // namespace Xls
