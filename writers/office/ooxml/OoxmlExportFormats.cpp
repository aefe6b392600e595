#include "writers/office/ooxml/OoxmlExportFormats.h"

#include "core/writers/WriterRegistry.h"
#include "writers/office/ooxml/XlsxExport.h"

void RegisterOoxmlExportFormats()
{
    const TExportFormatInfo *registered = FindExportFormat(etXlsx);
    if (!registered)
        throw EWriterRegistryError(
            QStringLiteral("The format \"MS Excel 2007\" must be registered before its writer"));
    TExportFormatInfo format = *registered;
    format.WriterClass = &Office::TXlsxDataWriter::staticMetaObject;
    RegisterExportFormat(format);
}
