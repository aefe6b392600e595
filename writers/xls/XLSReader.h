#pragma once

// The BIFF8 reader: loads an Excel 97 or later workbook (records in the stream "Workbook" of a
// compound file) into the workbook model, so that it can be changed and written back whole by
// the writer. It keeps what the writer writes again: sheets, cell values with their formats,
// the font, number-format and cell-format tables, rows and columns, merged cells, page setup,
// headers and footers, frozen panes, view flags, named ranges, the print area and titles,
// formula texts, rich text runs of shared strings and the container's other streams.
//
// What the writer cannot write back is never dropped in silence: the reader lists it in
// TXLSFile::Unsupported (macros and other storages, chart, macro and dialog sheets, hidden
// sheets, drawn objects (pictures, charts, text boxes), comments, conditional formats, validation, hyperlinks, pivot
// tables, autofilters, protected sheets, links to other workbooks, error values, names that
// are no list of areas, formulas that cannot be turned into text and compiled again), and the
// caller decides. Numbers keep their exact value: a date is the serial number the file holds.
//
// Files are untrusted: record lengths, string lengths, indexes and counts are checked before
// use; every sheet the directory names must have its substream.
// Failures: ECFileError from the container, or 4 for a "Workbook" stream whose records cannot
// be read (cut short, fields beyond their record, substreams that do not add up); EXLSError 2
// for a file without a BIFF8 "Workbook" stream, 14 for a protected or encrypted workbook, 6
// and 7 for sheet names the model refuses, 11 for a range name with a blank, 13 for a formula
// that cannot be read when RaiseOnFormulaError is set. What was read before a failure stays
// in the workbook.

#include <QString>

#include <functional>
#include <memory>

namespace Xls {

class TXLSFile;
struct TXLSReadOptions;

class TXLSReader
{
public:
    explicit TXLSReader(TXLSFile *file);
    ~TXLSReader();
    TXLSReader(const TXLSReader &) = delete;
    TXLSReader &operator=(const TXLSReader &) = delete;

    /// Clears the file's workbook and fills it from the workbook file \a fileName.
    void Read(const QString &fileName, const TXLSReadOptions &options);

    /// Called once per record with the part of the stream read, 0 to 1.
    std::function<void(double)> OnProgress;

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

} // namespace Xls
