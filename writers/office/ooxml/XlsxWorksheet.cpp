#include "writers/office/ooxml/XlsxWorksheet.h"

#include "core/writers/QuickFileStream.h"
#include "writers/office/Tabrix4Common.h"
#include "writers/office/ooxml/OoxmlMarkup.h"
#include "writers/office/package/QXMLWriter.h"

#include <QFile>

#include <unistd.h>

namespace Office {

namespace {

constexpr int PartBufferSize = 1 << 20;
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

/// Copies \a count bytes (all when negative) of \a from, from \a offset on, to \a to.
void CopyBytes(const QString &from, qint64 offset, qint64 count, TQuickFileStream &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(offset))
        throw ETabrixError(S("Cannot read the package part '%1': %2")
                               .arg(from, in.errorString()));
    QByteArray buffer(PartBufferSize, Qt::Uninitialized);
    qint64 left = count < 0 ? in.size() - offset : count;
    while (left > 0) {
        const qint64 n = in.read(buffer.data(), qMin<qint64>(left, buffer.size()));
        if (n <= 0)
            throw ETabrixError(S("Cannot read the package part '%1': %2")
                                   .arg(from, in.errorString()));
        to.Write(buffer.constData(), n);
        left -= n;
    }
}

void Remove(const QString &file) { ::unlink(QFile::encodeName(file).constData()); }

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

TXlsxSharedStrings::TXlsxSharedStrings(const QString &itemFile)
    : m_itemFile(itemFile),
      m_stream(std::make_unique<TQuickFileStream>(itemFile, PartBufferSize)),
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

void TXlsxSharedStrings::WritePart(const QString &partFile)
{
    m_writer.reset();
    m_stream->Close();
    m_stream.reset();
    TQuickFileStream part(partFile, PartBufferSize);
    TQXMLWriter w(&part);
    w.WriteDeclaration(XmlVersion, XmlEncoding, XmlStandalone);
    w.OpenElement(S("sst"),
                  {S("xmlns"), S("count"), S("uniqueCount")},
                  {MainNs, QString::number(m_count), QString::number(m_count)});
    w.ClosePending();
    CopyBytes(m_itemFile, 0, -1, part);
    w.WriteCloseTag(S("sst"), false);
    part.Close();
    Remove(m_itemFile);
}

// ---- Worksheet ----

TXlsxSheetWriter::TXlsxSheetWriter(const QString &sheetFile, bool withWidths, bool rightToLeft)
    : m_sheetFile(sheetFile), m_withWidths(withWidths)
{
    if (withWidths) {
        // The final part is made again when the widths are known.
        TQuickFileStream(sheetFile, 4096).Close();
        m_tmpFile = sheetFile + S(".tmp");
    }
    m_stream = std::make_unique<TQuickFileStream>(withWidths ? m_tmpFile : sheetFile,
                                                  PartBufferSize);
    m_writer = std::make_unique<TQXMLWriter>(m_stream.get());
    TQXMLWriter &w = *m_writer;
    w.WriteDeclaration(XmlVersion, XmlEncoding, XmlStandalone);
    w.OpenElement(S("worksheet"), {S("xmlns"), S("xmlns:r")},
                  {MainNs, RelNs});
    // The sheet's range is known only at its end: room for the longest one
    // ("A1:XFD1048576") is kept here and filled in by Finish.
    w.ClosePending();
    m_dimensionOffset = m_stream->Position() + qint64(sizeof "<dimension ref=\"") - 1;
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
    m_dataOffset = m_stream->Position();
    w.StartElement(S("sheetData"));
}

TXlsxSheetWriter::~TXlsxSheetWriter()
{
    m_writer.reset();
    m_stream.reset();
    if (!m_tmpFile.isEmpty())
        Remove(m_tmpFile);
}

void TXlsxSheetWriter::BeginCell(int column, int row, int xf, int rowWidth)
{
    if (column == 0 || !m_rowOpen) {
        if (m_rowOpen)
            m_writer->EndElement(false);
        m_writer->ClosePending();   // the start tag of sheetData
        m_cell.resize(0);
        m_cell += "<row r=\"";
        AppendInt(m_cell, row);
        m_cell += "\" spans=\"1:";
        AppendInt(m_cell, rowWidth);
        m_cell += "\">";
        m_writer->WriteRaw(m_cell);
        m_rowOpen = true;
    }
    m_lastRow = qMax(m_lastRow, row);
    m_lastColumn = qMax(m_lastColumn, column);
    m_cell.resize(0);
    m_cell += "<c r=\"";
    m_cell += ColumnLetters(column + 1);
    AppendInt(m_cell, row);
    m_cell += '"';
    if (xf >= 0) {
        m_cell += " s=\"";
        AppendInt(m_cell, xf);
        m_cell += '"';
    }
}

void TXlsxSheetWriter::EndCell(int column, int rowWidth)
{
    m_writer->WriteRaw(m_cell);
    if (column + 1 >= rowWidth) {
        m_writer->WriteRaw("</row>", 6);
        m_rowOpen = false;
    }
}

void TXlsxSheetWriter::WriteNumberCell(int column, int row, int xf, const QString &text,
                                       int rowWidth)
{
    BeginCell(column, row, xf, rowWidth);
    if (text.isEmpty()) {
        m_cell += "/>";
    } else {
        m_cell += "><v>";
        m_cell += text.toLatin1();
        m_cell += "</v></c>";
    }
    EndCell(column, rowWidth);
}

void TXlsxSheetWriter::WriteStringCell(int column, int row, int xf, int stringIndex,
                                       int rowWidth)
{
    BeginCell(column, row, xf, rowWidth);
    if (stringIndex < 0) {
        m_cell += "/>";
    } else {
        m_cell += " t=\"s\"><v>";
        AppendInt(m_cell, stringIndex);
        m_cell += "</v></c>";
    }
    EndCell(column, rowWidth);
}

void TXlsxSheetWriter::WriteColumnWidths(const std::vector<int> &widths)
{
    if (!m_withWidths)
        return;
    if (m_rowOpen) {
        m_writer->WriteRaw("</row>", 6);
        m_rowOpen = false;
    }
    // The sheet so far goes to its final part with "cols" in front of the sheet data; the
    // writer keeps its element stack and goes on in the final part.
    m_stream->Close();
    auto sheet = std::make_unique<TQuickFileStream>(m_sheetFile, PartBufferSize);
    CopyBytes(m_tmpFile, 0, m_dataOffset, *sheet);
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
    sheet->Write(cols);
    CopyBytes(m_tmpFile, m_dataOffset, -1, *sheet);
    Remove(m_tmpFile);
    m_tmpFile.clear();
    const TNodeStack stack = m_writer->NodeStack();
    m_stream = std::move(sheet);
    m_writer = std::make_unique<TQXMLWriter>(m_stream.get());
    m_writer->NodeStack() = stack;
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
    WriteDimension(m_withWidths ? m_tmpFile : m_sheetFile);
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
