/*
 * Turns cells into BIFF records as they arrive and keeps the records in a scratch file until the
 * workbook takes them. Add converts the value, enters a text in the string set, writes the encoded
 * record, and after that notes the format and the range. CopyTo rewinds the stream, patches the XF
 * and text numbers of each record in a buffer and hands whole records on. The numbers in the
 * scratch file are thus provisional, and the caller's two mappings must cover them.
 */
#include "writers/xls/XLSCellSpool.h"

#include "core/writers/QuickFileStream.h"
#include "writers/xls/XLSCells.h"
#include "writers/xls/XLSRecords.h"
#include "writers/xls/cfb/CFile.h"
#include "writers/xls/formula/XLSErrors.h"

#include <QDateTime>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstring>

namespace Xls {

namespace {

constexpr int kSpoolBuffer = 1 << 20;

int Record(char *out, quint16 type, int bodySize)
{
    qToLittleEndian<quint16>(type, out);
    qToLittleEndian<quint16>(quint16(bodySize), out + 2);
    return 4 + bodySize;
}

} // namespace

void SetStringEntry(QByteArray &entry, QStringView text)
{
    const qsizetype units = text.size();
    entry.resize(0);
    // The count goes low byte first: 300 units are 0x012C, stored as 2C 01. It has room for 65,535
    // units, the limit CellValueOf sets before Add gets here.
    entry.append(char(units & 0xFF)).append(char((units >> 8) & 0xFF));
    AppendBiffStringBytes(entry, text);
}

bool IsNumberKind(int type)
{
    switch (type) {
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Float: case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

double NumberOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::ULong: case QMetaType::ULongLong:
        return double(value.toULongLong());
    case QMetaType::Float: case QMetaType::Double:
        return value.toDouble();
    default:
        return double(value.toLongLong());
    }
}

int EncodeCellRecord(char *out, quint16 row, quint16 column, quint16 xf, const QVariant &value,
                     quint32 stringIndex)
{
    // The body is filled first because its size, which the header needs, depends on the kind of
    // value. The buffer needs room for 18 bytes: a header of 4 and the 14 of a number.
    char *body = out + 4;
    qToLittleEndian<quint16>(row, body);
    qToLittleEndian<quint16>(column, body + 2);
    qToLittleEndian<quint16>(xf, body + 4);
    const int type = value.typeId();
    if (!value.isValid())
        return Record(out, rtBlank, 6);
    if (type == QMetaType::QString) {
        qToLittleEndian<quint32>(stringIndex, body + 6);
        return Record(out, rtLabelSST, 10);
    }
    if (type == QMetaType::Bool) {
        body[6] = value.toBool() ? 1 : 0;
        body[7] = 0;
        return Record(out, rtBoolErr, 8);
    }
    if (type == QMetaType::QDateTime || IsNumberKind(type)) {
        const double number = type == QMetaType::QDateTime ? DateTimeToSerial(value.toDateTime())
                                                           : NumberOf(value);
        quint64 bits;
        std::memcpy(&bits, &number, 8);
        qToLittleEndian<quint64>(bits, body + 6);
        return Record(out, rtNumber, 14);
    }
    return 0;
}

TCellSpool::TCellSpool(const QString &folder, const QString &target)
    : m_target(target),
      m_file(std::make_unique<QTemporaryFile>(folder + QStringLiteral("/~tarnwick-cells-XXXXXX")))
{
    if (!m_file->open())
        throw EFCreateError(QStringLiteral("Unable to create a temporary file in '%1'. %2")
                                .arg(folder, m_file->errorString()));
    // The stream names the system's reason when a write fails (a full disk).
    m_stream = std::make_unique<TQuickFileStream>(m_file->fileName(), kSpoolBuffer,
                                                  TQuickFileStream::fmOpenReadWrite);
}

TCellSpool::~TCellSpool() = default;

void TCellSpool::Add(int row, int column, int xfIndex, const QVariant &value)
{
    if (row < 0 || row > 65535 || column < 0 || column > 255)
        throw EXLSError(5);
    // An invalid value must bypass CellValueOf, which throws for it; here it means a blank cell.
    const QVariant v = value.isValid() ? CellValueOf(value) : QVariant();
    quint32 text = 0;
    if (v.typeId() == QMetaType::QString) {
        SetStringEntry(m_entry, v.toString());
        text = m_strings.Add(m_entry);
    }
    char record[18];
    const int size = EncodeCellRecord(record, quint16(row), quint16(column), quint16(xfIndex), v,
                                      text);
    try {
        m_stream->Write(record, size);
    } catch (const EWriteError &) {
        RaiseScratchError(*m_stream, m_target);
    }
    // Flags by XF index keep m_formats free of duplicates without a search: indexes 4, 0, 4 leave
    // the list 4, 0 and five flags. The index must not be negative, and the record has 16 bits for
    // it.
    if (size_t(xfIndex) >= m_formatUsed.size())
        m_formatUsed.resize(size_t(xfIndex) + 1, false);
    if (!m_formatUsed[size_t(xfIndex)]) {
        m_formatUsed[size_t(xfIndex)] = true;
        m_formats.push_back(xfIndex);
    }
    // The first cell sets both ends; taking the minimum with the initial 0 would pin the range to
    // row 0 and column 0.
    if (m_cells == 0) {
        m_firstRow = m_lastRow = row;
        m_firstColumn = m_lastColumn = column;
    } else {
        m_firstRow = std::min(m_firstRow, row);
        m_lastRow = std::max(m_lastRow, row);
        m_firstColumn = std::min(m_firstColumn, column);
        m_lastColumn = std::max(m_lastColumn, column);
    }
    ++m_cells;
}

bool TCellSpool::GetRange(int &firstRow, int &lastRow, int &firstColumn, int &lastColumn) const
{
    if (m_cells == 0)
        return false;
    firstRow = m_firstRow;
    lastRow = m_lastRow;
    firstColumn = m_firstColumn;
    lastColumn = m_lastColumn;
    return true;
}

void TCellSpool::CopyTo(const std::function<void(const char *, qint64)> &write,
                        const std::function<quint16(int)> &xfNumber,
                        const std::vector<quint32> &stringNumbers)
{
    try {
        // Records may still sit in the stream's buffer; they have to be in the file before its
        // length is taken.
        m_stream->FlushBuffer();
    } catch (const EWriteError &) {
        RaiseScratchError(*m_stream, m_target);
    }
    const qint64 total = m_stream->Seek(0, TQuickFileStream::soEnd);
    m_stream->Seek(0, TQuickFileStream::soBeginning);
    // Whole records are put right and passed on; a record cut by the end of a read waits in
    // front of the next one. Every record here is a cell record of at most 18 bytes.
    QByteArray buffer(kSpoolBuffer, Qt::Uninitialized);
    char *data = buffer.data();
    // Bytes already passed on count in done, bytes read but not yet passed on in held. With NUMBER
    // records alone, a full buffer of 1,048,576 bytes holds 58,254 whole records and 4 bytes of
    // the next, which stay in held.
    qint64 held = 0, done = 0;
    while (done < total) {
        const qint64 got = m_stream->Read(data + held, std::min<qint64>(buffer.size() - held,
                                                                        total - done - held));
        // Without this a file shorter than expected would keep the loop running for ever, as done
        // would stop growing.
        if (got <= 0)
            throw EWriteError(QStringLiteral("Cannot read back the cells of the scratch file "
                                             "'%1'").arg(m_file->fileName()));
        held += got;
        qint64 at = 0;
        while (held - at >= 4) {
            char *r = data + at;
            const quint16 type = qFromLittleEndian<quint16>(r);
            const int length = 4 + qFromLittleEndian<quint16>(r + 2);
            if (held - at < length)
                break;
            // After the 4-byte header come row and column, 2 bytes each, so the XF number is at 8
            // and a LABELSST's text number at 10.
            qToLittleEndian<quint16>(xfNumber(qFromLittleEndian<quint16>(r + 8)), r + 8);
            if (type == rtLabelSST)
                qToLittleEndian<quint32>(stringNumbers[qFromLittleEndian<quint32>(r + 10)],
                                         r + 10);
            at += length;
        }
        // The buffer is used again at once, so write must have finished with the bytes when it
        // returns.
        write(data, at);
        done += at;
        std::memmove(data, data + at, size_t(held - at));
        held -= at;
    }
}

} // namespace Xls
