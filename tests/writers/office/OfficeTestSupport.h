#pragma once

// Helpers of the office writer tests: a private temporary folder that also serves as the
// process's TMPDIR (so a test can see that no package folder is left behind), the packages
// read back by outside readers (Python's zipfile and openpyxl), and a data set of rows.

#include "tests/support/MemoryDataSet.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

/// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

class TProjectInfo;

namespace officetest {

/// A private folder for one test; TMPDIR points into it while the object lives.
class TTestFolder
{
public:
    TTestFolder();
    ~TTestFolder();
    QString Path(const QString &name) const;
    /// Entries left in the temporary folder the writers use (should be none after a run).
    QStringList TempEntries() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldTmp;
};

/// Every entry of a zip package: names in archive order and the text of each.
struct TPackage
{
    QString Error;            ///< set when the package could not be read
    QString TestZip;          ///< zipfile.testzip(): empty when every entry is sound
    QStringList Names;
    QJsonObject Parts;        ///< name -> text
    QString Part(const QString &name) const { return Parts.value(name).toString(); }
};
TPackage ReadPackage(const QString &file);

/// The first sheet as openpyxl reads it: {"title": ..., "rows": [[cell, ...], ...]}, each
/// cell null or {"t": "int"|"float"|"str"|"datetime"|"time"|"bool", "v": value} (dates and
/// times as ISO text).
QJsonObject ReadWorkbook(const QString &file);

/// A word-processing document as python-docx reads it: {"tables": [[[cell text, ...], ...]],
/// "fills": [[[cell shading fill or "", ...], ...]] of the first table, "borders": [[[top
/// border value or "", ...]]] of the first table, "paragraphs": [text of each body
/// paragraph], "page": {"w", "h", "landscape"}} (page sizes in twentieths of a point).
QJsonObject ReadDocument(const QString &file);

/// An OpenDocument file as odfpy reads it: {"tables": [{"name": ..., "rows": [[cell, ...]]}],
/// "paragraphs": [text of each paragraph outside the tables]}, each cell {"t": value type,
/// "v": office:value / date-value / time-value or null, "s": style name, "text": the cell's
/// paragraphs joined by line feeds (blanks, tabs and line breaks expanded)}.
QJsonObject ReadOpenDocument(const QString &file);

/// Shorthands for the expected cells of ReadWorkbook.
QJsonValue Int(qint64 v);
QJsonValue Float(double v);
QJsonValue Str(const QString &v);
QJsonValue DateTime(const QString &iso);
QJsonValue Time(const QString &iso);
QJsonValue Empty();

/// Adds the objects of the sheet-limit tests to \a project (a project over the writer
/// fixture): "over", 1,048,576 records (with its caption one row too many) into "over.<ext>",
/// and "split", 1,048,577 records in files of 1,000,000 into "split0.<ext>", "split1.<ext>".
/// The records are the numbers from 1, in a column "i" (the driver hands it over as text).
void AddSheetLimitObjects(TProjectInfo *project, const QString &ext);
/// The log line of the object "over" that fails writing \a file.
QString SheetLimitFailure(const QString &file);

/// An open memory data set over \a rows.
std::unique_ptr<TMemoryDataSet> OpenDataSet(std::vector<TMemoryDataSet::Column> columns,
                                            std::vector<std::vector<QVariant>> rows);

} // namespace officetest
