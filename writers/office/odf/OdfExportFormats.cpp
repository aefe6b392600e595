#include "writers/office/odf/OdfExportFormats.h"

#include "core/writers/WriterRegistry.h"
#include "writers/office/OfficeExportFormats.h"
#include "writers/office/odf/OdsExport.h"

void RegisterOdfExportFormats()
{
    SetOfficeFormatWriter(etODS, &Office::TOdsDataWriter::staticMetaObject);
}
