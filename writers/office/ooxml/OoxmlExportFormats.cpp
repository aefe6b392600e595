/*
 * Hands over the meta-objects of the DOCX and XLSX data writers, one per export type; no writer is
 * created here.
 */
#include "writers/office/ooxml/OoxmlExportFormats.h"

#include "core/writers/WriterRegistry.h"
#include "writers/office/OfficeExportFormats.h"
#include "writers/office/ooxml/DocxExport.h"
#include "writers/office/ooxml/XlsxExport.h"

void RegisterOoxmlExportFormats()
{
    SetOfficeFormatWriter(etDocx, &Office::TDocxDataWriter::staticMetaObject);
    SetOfficeFormatWriter(etXlsx, &Office::TXlsxDataWriter::staticMetaObject);
}
