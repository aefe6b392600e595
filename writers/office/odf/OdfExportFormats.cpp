/*
 * Binds the two OpenDocument formats to their data writer classes, passed as Qt meta-objects, so
 * no writer is created here.
 */
#include "writers/office/odf/OdfExportFormats.h"

#include "core/writers/WriterRegistry.h"
#include "writers/office/OfficeExportFormats.h"
#include "writers/office/odf/OdsExport.h"
#include "writers/office/odf/OdtExport.h"

void RegisterOdfExportFormats()
{
    SetOfficeFormatWriter(etODT, &Office::TOdtDataWriter::staticMetaObject);
    SetOfficeFormatWriter(etODS, &Office::TOdsDataWriter::staticMetaObject);
}
