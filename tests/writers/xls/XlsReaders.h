#pragma once

// Outside readers of the workbooks the tests write: xlrd (with formatting information) gives
// every cell with its type, value, number format and font as JSON; olefile gives the records of
// the "Workbook" stream, so tests can check the file's structure where no reader shows it.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <string>
#include <vector>

namespace xlstest {

/// One BIFF record of the "Workbook" stream.
struct Record
{
    qint64 Offset = 0;
    int Type = 0;
    QByteArray Data;
};

/// The book as xlrd reads it:
///   {"sheets": [{"name", "nrows", "ncols", "cells": {"r,c": [type, value, format, font name,
///     size, weight, italic, struck out, horizontal alignment, date [y, m, d, h, n, s] or
///     null]}, "widths": {"c": width}, "heights": {"r": twips},
///     "links": [[r, c, address, place]], "frozen", "hsplit", "vsplit",
///     "merged": [[r0, r1, c0, c1]]}],
///    "names": [[name, scope, [[sheet, r0, r1, c0, c1]]]], "error": text}
/// Types are xlrd's: 0 empty, 1 text, 2 number, 3 date, 4 boolean, 5 error, 6 blank.
QJsonObject ReadWithXlrd(const QString &file);

/// The cell (row, column) of sheet \a sheet of a book read by ReadWithXlrd; empty when absent.
QJsonArray XlrdCell(const QJsonObject &book, int sheet, int row, int column);

/// The records of the "Workbook" stream, and the stream's size.
std::vector<Record> WorkbookRecords(const QString &file, qint64 *streamSize = nullptr);

/// Records of \a type.
std::vector<Record> RecordsOf(const std::vector<Record> &records, int type);

/// \a value as compact JSON inside brackets ("[...]"), for comparing with short literals.
std::string JsonText(const QJsonValue &value);

quint16 Word(const QByteArray &data, int at);
quint32 DWord(const QByteArray &data, int at);

} // namespace xlstest
