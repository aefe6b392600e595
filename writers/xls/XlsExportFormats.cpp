/*
 * Describes the .xls format, its flags and the meta-objects of its options and writer classes, and
 * hands that to RegisterExportFormat; this code registers nothing until RegisterXlsExportFormats
 * is called.
 */
#include "writers/xls/XlsExportFormats.h"

#include "core/writers/WriterRegistry.h"
#include "writers/xls/ExcelDataWriter.h"

void RegisterXlsExportFormats()
{
    TExportFormatInfo format;
    format.Code = etExcel;
    format.Name = QStringLiteral("MS Excel");
    format.Caption = QStringLiteral("MS Excel spreadsheet");
    format.Ext = QStringLiteral(".xls");
    format.Flags = effFilePerObject | effSplitFiles | effDestTable | effDestSheet;
    format.OptionsClass = &TExcelWriterProperties::staticMetaObject;
    format.WriterClass = &TExcelDataWriter::staticMetaObject;
    RegisterExportFormat(format);
}
