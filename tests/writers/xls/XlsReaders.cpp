/*
 * Runs embedded Python scripts on a workbook and turns the JSON they print into Qt values. One
 * path gives decoded cells, which are then looked up by position; the other gives raw records,
 * which are filtered by type and read number by number. A script that fails is recorded as a
 * non-fatal test failure and the caller still gets a value, empty or partial, so later checks in
 * the same test may fail as well.
 */
#include "tests/writers/xls/XlsReaders.h"

#include "tests/support/TestSupport.h"

#include <QJsonDocument>
#include <QtEndian>

#include <gtest/gtest.h>

namespace xlstest {

namespace {

// A book that cannot be opened is reported as "error" with exit code 0, while an exception further
// on ends the script with another code; ReadWithXlrd checks both. Area ends in "names" are made
// inclusive, so xlrd's rowxhi 10 is stored as 9, but "merged" keeps xlrd's exclusive ends. Font
// heights are in twentieths of a point: 200 becomes 10.0.
const char *const kXlrdDump = R"(
import json, sys, xlrd
out = {"sheets": [], "names": []}
try:
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
except Exception as e:
    print(json.dumps({"error": repr(e)})); sys.exit(0)
for sh in book.sheets():
    cells = {}
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            xf = book.xf_list[cell.xf_index]
            font = book.font_list[xf.font_index]
            fmt = book.format_map.get(xf.format_key)
            fmt = fmt.format_str if fmt else None
            when = None
            if cell.ctype == xlrd.XL_CELL_DATE:
                try:
                    when = list(xlrd.xldate_as_tuple(cell.value, book.datemode))
                except xlrd.xldate.XLDateAmbiguous:
                    when = 'ambiguous'   # xlrd reads no date before 1 March 1900
            cells["%d,%d" % (r, c)] = [cell.ctype, cell.value, fmt, font.name,
                                      font.height / 20.0, font.weight, font.italic,
                                      font.struck_out, xf.alignment.hor_align, when]
    out["sheets"].append({"name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols, "cells": cells,
        "widths": {str(k): v.width for k, v in sh.colinfo_map.items()},
        "heights": {str(k): v.height for k, v in sh.rowinfo_map.items()},
        "links": [[h.frowx, h.fcolx, h.url_or_path, h.textmark] for h in sh.hyperlink_list],
        "frozen": bool(sh.panes_are_frozen), "hsplit": sh.horz_split_pos,
        "vsplit": sh.vert_split_pos, "merged": [list(m) for m in sh.merged_cells]})
for n in book.name_obj_list:
    areas = []
    if n.result is not None and n.result.kind == xlrd.oREF:
        for ref in n.result.value:
            areas.append([ref.shtxlo, ref.rowxlo, ref.rowxhi - 1, ref.colxlo, ref.colxhi - 1])
    out["names"].append([n.name, n.scope, areas])
print(json.dumps(out))
)";

// Each record has a four-byte header, type then length, and the length leaves the header out: a
// record at 0 with 16 bytes of data puts the next at 20. The data travels as hexadecimal because
// JSON cannot hold raw bytes.
const char *const kRecords = R"(
import json, struct, sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
data = ole.openstream('Workbook').read()
out, at = [], 0
while at + 4 <= len(data):
    rtype, length = struct.unpack_from('<HH', data, at)
    if rtype == 0 and length == 0:
        break   # the zero bytes that pad the stream
    out.append([at, rtype, data[at + 4:at + 4 + length].hex()])
    at += 4 + length
print(json.dumps({"size": len(data), "records": out}))
)";

} // namespace

QJsonObject ReadWithXlrd(const QString &file)
{
    const testsupport::ProcessResult r = testsupport::RunPython(QString::fromLatin1(kXlrdDump),
                                                                {file});
    // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QJsonObject book = QJsonDocument::fromJson(r.Out).object();
    EXPECT_FALSE(book.contains(QLatin1String("error")))
        << book.value(QLatin1String("error")).toString().toStdString();
    return book;
}

QJsonArray XlrdCell(const QJsonObject &book, int sheet, int row, int column)
{
    // A missing key or an index out of range gives an undefined value, which converts to an empty
    // object or array, so no step needs a check. The key must match the script's format: row 2,
    // column 0 is "2,0".
    return book.value(QLatin1String("sheets"))
        .toArray()
        .at(sheet)
        .toObject()
        .value(QLatin1String("cells"))
        .toObject()
        .value(QStringLiteral("%1,%2").arg(row).arg(column))
        .toArray();
}

std::vector<Record> WorkbookRecords(const QString &file, qint64 *streamSize)
{
    const testsupport::ProcessResult r = testsupport::RunPython(QString::fromLatin1(kRecords),
                                                                {file});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.Out).object();
    // Counts the whole stream, with the padding that the records leave out.
    if (streamSize)
        *streamSize = qint64(o.value(QLatin1String("size")).toDouble());
    std::vector<Record> records;
    for (const QJsonValue &v : o.value(QLatin1String("records")).toArray()) {
        const QJsonArray a = v.toArray();
        records.push_back(Record{qint64(a.at(0).toDouble()), a.at(1).toInt(),
                                 QByteArray::fromHex(a.at(2).toString().toLatin1())});
    }
    return records;
}

std::vector<Record> RecordsOf(const std::vector<Record> &records, int type)
{
    std::vector<Record> out;
    for (const Record &r : records)
        if (r.Type == type)
            out.push_back(r);
    return out;
}

std::string JsonText(const QJsonValue &value)
{
    // The array is needed because a JSON document holds only an array or object at the top: 5
    // gives "[5]".
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

quint16 Word(const QByteArray &data, int at)
{
    // The caller must make sure that two bytes exist at this offset. Bytes 34 12 give 0x1234, on
    // any host and at odd offsets too.
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 DWord(const QByteArray &data, int at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

} // namespace xlstest
