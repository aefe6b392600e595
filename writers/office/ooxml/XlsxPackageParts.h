#pragma once

// The fixed parts of an XLSX package, each written whole into its own file: the package and
// workbook relationships, the content types, the extended and core document properties and
// the workbook. The sheet's part is always "worksheets/sheet1.xml", whatever the sheet is
// called; the sheet name only appears (escaped) as text and attribute values.

#include <QDateTime>
#include <QString>

namespace Office {

/// The part name of the one worksheet, relative to "xl/".
QString XlsxSheetPartName();

void WriteXlsxPackageRelationships(const QString &file);
void WriteXlsxAppProperties(const QString &file, const QString &sheetName);
/// \a time: the time of the export (UTC) for created and modified.
void WriteXlsxCoreProperties(const QString &file, const QDateTime &time);
void WriteXlsxWorkbookRelationships(const QString &file);
void WriteXlsxWorkbook(const QString &file, const QString &sheetName);
void WriteXlsxContentTypes(const QString &file);

} // namespace Office
