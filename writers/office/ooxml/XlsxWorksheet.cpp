#include "writers/office/ooxml/XlsxWorksheet.h"

#include "core/writers/QuickFileStream.h"
#include "writers/office/Tabrix4Common.h"
#include "writers/office/ooxml/OoxmlMarkup.h"
#include "writers/office/package/QXMLWriter.h"
#include "writers/office/package/Tabrix4BaseArchiveClass.h"

#include <QFile>

#include <charconv>
#include <cstring>

namespace Office {

namespace {

constexpr int PartBufferSize = 1 << 18;
/// Blanks kept after the first range "A1" for the sheet's real one.
constexpr int DimensionRoom = 12;

const QString XmlVersion = S("1.0");
const QString XmlEncoding = S("UTF-8");
const QString XmlStandalone = S("yes");
const QString MainNs = S("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString RelNs =
    S("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

void AppendInt(QByteArray &out, qint64 value)
{
    char buf[24];
    int n = 0;
    const bool negative = value < 0;
    quint64 v = negative ? quint64(0) - quint64(value) : quint64(value);
    do {
        buf[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    if (negative)
        out += '-';
    while (n > 0)
        out += buf[--n];
}

/// Copies \a size bytes (a literal's without its terminator) to \a p; returns the end.
char *Put(char *p, const char *text, qsizetype size)
{
    std::memcpy(p, text, size_t(size));
    return p + size;
}

template <size_t N>
char *Put(char *p, const char (&literal)[N])
{
    return Put(p, literal, qsizetype(N - 1));
}

QString HeadOf(const QString &entry) { return entry + S(".head"); }
QString BodyOf(const QString &entry) { return entry + S(".body"); }

} // namespace

QByteArray ColumnLetters(int column)
{
    char buf[8];
    int n = 0;
    while (column > 0 && n < 8) {
        const int r = (column - 1) % 26;
        buf[n++] = char('A' + r);
        column = (column - 1) / 26;
    }
    QByteArray out;
    while (n > 0)
        out += buf[--n];
    return out;
}

// ---- Shared strings ----

TXlsxSharedStrings::TXlsxSharedStrings(TBaseArchiveClass &archive, const QString &entry)
    : m_archive(archive), m_entry(entry),
      m_stream(archive.CreatePartStream(BodyOf(entry), PartBufferSize)),
      m_writer(std::make_unique<TQXMLWriter>(m_stream.get()))
{
}

TXlsxSharedStrings::~TXlsxSharedStrings() = default;

int TXlsxSharedStrings::Add(const QString &escapedText)
{
    m_writer->WriteRaw(QByteArrayLiteral("<si><t xml:space=\"preserve\">"));
    m_writer->Write(escapedText);
    m_writer->WriteRaw(QByteArrayLiteral("</t></si>"));
    return m_count++;
}

void TXlsxSharedStrings::WritePart()
{
    m_writer->WriteCloseTag(S("sst"), false);
    m_writer.reset();
    m_stream->Close();
    m_stream.reset();
    TQuickFileStream head(m_archive.TempPath(HeadOf(m_entry)), 4096);
    TQXMLWriter w(&head);
    w.WriteDeclaration(XmlVersion, XmlEncoding, XmlStandalone);
    w.OpenElement(S("sst"),
                  {S("xmlns"), S("count"), S("uniqueCount")},
                  {MainNs, QString::number(m_count), QString::number(m_count)});
    w.ClosePending();
    head.Close();
    m_archive.ComposeEntry(m_entry, {HeadOf(m_entry), BodyOf(m_entry)});
}

// ---- Worksheet ----

TXlsxSheetWriter::TXlsxSheetWriter(TBaseArchiveClass &archive, const QString &entry,
                                   bool withWidths, bool rightToLeft)
    : m_archive(archive), m_entry(entry), m_withWidths(withWidths)
{
    // The head up to the sheet data is a part of its own, so that column widths known at
    // the end can go between it and the streamed body.
    TQuickFileStream head(archive.TempPath(HeadOf(entry)), 4096);
    TQXMLWriter w(&head);
    w.WriteDeclaration(XmlVersion, XmlEncoding, XmlStandalone);
    w.OpenElement(S("worksheet"), {S("xmlns"), S("xmlns:r")},
                  {MainNs, RelNs});
    // The sheet's range is known only at its end: room for the longest one
    // ("A1:XFD1048576") is kept here and filled in by Finish.
    w.ClosePending();
    m_dimensionOffset = head.Position() + qint64(sizeof "<dimension ref=\"") - 1;
    w.WriteRaw(QByteArrayLiteral("<dimension ref=\"A1\"") + QByteArray(DimensionRoom, ' ')
               + QByteArrayLiteral("/>"));
    w.StartElement(S("sheetViews"));
    w.OpenElement(S("sheetView"),
                  {S("rightToLeft"), S("tabSelected"),
                   S("workbookViewId")},
                  {rightToLeft ? S("1") : S("0"), S("1"),
                   S("0")});
    w.WriteEmptyElement(S("selection"), {}, {});
    w.EndElement(true);
    w.EndElement(true);
    w.WriteEmptyElement(S("sheetFormatPr"), {S("defaultRowHeight")},
                        {S("15")});
    head.Close();
    m_segments.append(HeadOf(entry));
    m_stream = archive.CreatePartStream(BodyOf(entry), PartBufferSize);
    m_writer = std::make_unique<TQXMLWriter>(m_stream.get());
    m_writer->NodeStack() = w.NodeStack();
    m_writer->StartElement(S("sheetData"));
}

TXlsxSheetWriter::~TXlsxSheetWriter()
{
    m_writer.reset();
    m_stream.reset();
}

char *TXlsxSheetWriter::BeginCell(int column, int row, int xf, int rowWidth)
{
    if (row != m_row) {
        m_row = row;
        m_rowDigits = int(std::to_chars(m_rowText, m_rowText + sizeof m_rowText, row).ptr
                          - m_rowText);
    }
    char *p = m_cell;
    if (column == 0 || !m_rowOpen) {
        if (m_rowOpen)
            p = Put(p, "</row>");
        m_writer->ClosePending();   // the start tag of sheetData
        p = Put(p, "<row r=\"");
        p = Put(p, m_rowText, m_rowDigits);
        p = Put(p, "\" spans=\"1:");
        p = std::to_chars(p, p + 12, rowWidth).ptr;
        p = Put(p, "\">");
        m_rowOpen = true;
    }
    m_lastRow = qMax(m_lastRow, row);
    m_lastColumn = qMax(m_lastColumn, column);
    if (size_t(column) >= m_letters.size()) {
        for (size_t i = m_letters.size(); i <= size_t(column); ++i)
            m_letters.push_back(ColumnLetters(int(i) + 1));
    }
    const QByteArray &letters = m_letters[size_t(column)];
    p = Put(p, "<c r=\"");
    p = Put(p, letters.constData(), letters.size());
    p = Put(p, m_rowText, m_rowDigits);
    *p++ = '"';
    if (xf >= 0) {
        p = Put(p, " s=\"");
        p = std::to_chars(p, p + 12, xf).ptr;
        *p++ = '"';
    }
    return p;
}

void TXlsxSheetWriter::EndCell(char *end, int column, int rowWidth)
{
    if (column + 1 >= rowWidth) {
        end = Put(end, "</row>");
        m_rowOpen = false;
    }
    m_writer->WriteRaw(m_cell, end - m_cell);
}

void TXlsxSheetWriter::WriteNumberCell(int column, int row, int xf, QStringView text,
                                       int rowWidth)
{
    char digits[CellTextRoom];
    if (text.size() > CellTextRoom) {
        const QByteArray latin1 = text.toLatin1();
        WriteNumberCell(column, row, xf, latin1.constData(), latin1.size(), rowWidth);
        return;
    }
    for (qsizetype i = 0; i < text.size(); ++i)
        digits[i] = char(text[i].unicode());
    WriteNumberCell(column, row, xf, digits, text.size(), rowWidth);
}

void TXlsxSheetWriter::WriteNumberCell(int column, int row, int xf, const char *text,
                                       qsizetype size, int rowWidth)
{
    char *p = BeginCell(column, row, xf, rowWidth);
    if (size == 0) {
        p = Put(p, "/>");
    } else if (size <= CellTextRoom) {
        p = Put(p, "><v>");
        p = Put(p, text, size);
        p = Put(p, "</v></c>");
    } else {   // a number text longer than any a double gives: written in pieces
        p = Put(p, "><v>");
        m_writer->WriteRaw(m_cell, p - m_cell);
        m_writer->WriteRaw(text, size);
        p = Put(m_cell, "</v></c>");
    }
    EndCell(p, column, rowWidth);
}

void TXlsxSheetWriter::WriteStringCell(int column, int row, int xf, int stringIndex,
                                       int rowWidth)
{
    char *p = BeginCell(column, row, xf, rowWidth);
    if (stringIndex < 0) {
        p = Put(p, "/>");
    } else {
        p = Put(p, " t=\"s\"><v>");
        p = std::to_chars(p, p + 12, stringIndex).ptr;
        p = Put(p, "</v></c>");
    }
    EndCell(p, column, rowWidth);
}

void TXlsxSheetWriter::WriteColumnWidths(const std::vector<int> &widths)
{
    if (!m_withWidths)
        return;
    if (m_rowOpen) {
        m_writer->WriteRaw("</row>", 6);
        m_rowOpen = false;
    }
    QByteArray cols = "<cols>";
    for (size_t i = 0; i < widths.size(); ++i) {
        cols += "<col min=\"";
        AppendInt(cols, qint64(i) + 1);
        cols += "\" max=\"";
        AppendInt(cols, qint64(i) + 1);
        cols += "\" width=\"";
        AppendInt(cols, widths[i]);
        cols += "\" customWidth=\"1\"/>";
    }
    cols += "</cols>";
    const QString name = m_entry + S(".cols");
    TQuickFileStream part(m_archive.TempPath(name), 4096);
    part.Write(cols);
    part.Close();
    m_segments.append(name);
    m_withWidths = false;
}

void TXlsxSheetWriter::Finish()
{
    TQXMLWriter &w = *m_writer;
    if (m_rowOpen) {
        w.WriteRaw("</row>", 6);
        m_rowOpen = false;
    }
    w.EndElement(false);   // sheetData, empty when no row was written
    w.WriteEmptyElement(S("printOptions"), {}, {});
    w.WriteEmptyElement(S("pageMargins"),
                        {S("left"), S("right"), S("top"),
                         S("bottom"), S("header"),
                         S("footer")},
                        {S("0.7"), S("0.7"), S("0.75"),
                         S("0.75"), S("0.3"), S("0.3")});
    w.WriteEmptyElement(S("headerFooter"), {}, {});
    w.EndElement(false);   // worksheet
    m_writer.reset();
    m_stream->Close();
    m_stream.reset();
    WriteDimension(m_archive.TempPath(HeadOf(m_entry)));
    m_segments.append(BodyOf(m_entry));
    m_archive.ComposeEntry(m_entry, m_segments);
}

void TXlsxSheetWriter::WriteDimension(const QString &file)
{
    if (m_lastRow <= 1 && m_lastColumn == 0)
        return;   // "A1" stands
    QByteArray ref = "A1:" + ColumnLetters(m_lastColumn + 1);
    AppendInt(ref, m_lastRow);
    ref += '"';
    ref = ref.leftJustified(3 + DimensionRoom, ' ');
    QFile part(file);
    if (!part.open(QIODevice::ReadWrite) || !part.seek(m_dimensionOffset)
        || part.write(ref) != ref.size())
        throw ETabrixError(S("Cannot write the package part '%1': %2")
                               .arg(file, part.errorString()));
}

} // namespace Office
