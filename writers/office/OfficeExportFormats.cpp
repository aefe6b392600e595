/*
 * Registers the four office formats with their names, extensions, flags and option classes, and
 * later attaches a writer class to one of them. RegisterOfficeExportFormats has to run first,
 * because SetOfficeFormatWriter looks the format up and throws when its code is unknown.
 */
#include "writers/office/OfficeExportFormats.h"

#include "core/writers/WriterRegistry.h"
#include "writers/office/OfficeExport.h"

void RegisterOfficeExportFormats()
{
    struct Entry
    {
        int Code;
        const char *Name;
        const char *Ext;
    };
    const Entry entries[] = {
        {etODT, "OpenDocument Text", ".odt"},
        {etODS, "OpenDocument Spreadsheet", ".ods"},
        {etDocx, "MS Word 2007", ".docx"},
        {etXlsx, "MS Excel 2007", ".xlsx"},
    };
    for (const Entry &entry : entries) {
        TExportFormatInfo format;
        format.Code = entry.Code;
        format.Name = QString::fromLatin1(entry.Name);
        format.Ext = QString::fromLatin1(entry.Ext);
        // The spreadsheets split an object over files: a sheet holds 1,048,576 rows.
        const bool sheet = entry.Code == etODS || entry.Code == etXlsx;
        format.Flags = effFilePerObject | effDataFormats;
        if (sheet)
            format.Flags |= effSplitFiles;
        // Goes together with effSplitFiles: the formats given that flag, ODS and XLSX, get the
        // option class that carries the multiple-file settings.
        format.OptionsClass = sheet ? &TOfficeSheetWriterProperties::staticMetaObject
                                    : &TOfficeWriterProperties::staticMetaObject;
        RegisterExportFormat(format);
    }
}

void SetOfficeFormatWriter(int code, const QMetaObject *writerClass)
{
    const TExportFormatInfo *registered = FindExportFormat(code);
    if (!registered)
        throw EWriterRegistryError(
            QStringLiteral("The office format %1 must be registered before its writer").arg(code));
    // The registry hands out a const entry, so a copy is changed and registered under the same
    // code, keeping its name, extension, flags and option class.
    TExportFormatInfo format = *registered;
    format.WriterClass = writerClass;
    RegisterExportFormat(format);
}
