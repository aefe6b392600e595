#include "writers/office/ooxml/OoxmlExportFormats.h"

#include "core/writers/WriterRegistry.h"
#include "writers/office/ooxml/DocxExport.h"
#include "writers/office/ooxml/XlsxExport.h"

void RegisterOoxmlExportFormats()
{
    const struct
    {
        int Code;
        const QMetaObject *Writer;
    } writers[] = {{etDocx, &Office::TDocxDataWriter::staticMetaObject},
                   {etXlsx, &Office::TXlsxDataWriter::staticMetaObject}};
    for (const auto &w : writers) {
        const TExportFormatInfo *registered = FindExportFormat(w.Code);
        if (!registered)
            throw EWriterRegistryError(
                QStringLiteral("The office format %1 must be registered before its writer")
                    .arg(w.Code));
        TExportFormatInfo format = *registered;
        format.WriterClass = w.Writer;
        RegisterExportFormat(format);
    }
}
