/*
 * Registers the DBF export format in one descriptor: one file per object, the options and writer
 * classes as meta-objects, and MakeDBFFileName to derive each base name.
 */
#include "writers/dbf/DbfExportFormats.h"

#include "core/writers/WriterRegistry.h"
#include "writers/dbf/DBFDataWriter.h"

void RegisterDbfExportFormats()
{
    TExportFormatInfo format;
    format.Code = etDBF;
    format.Name = QStringLiteral("DBF");
    format.Caption = QStringLiteral("dBase (DBF)");
    format.Ext = QStringLiteral(".dbf");
    format.Flags = effFilePerObject;
    format.OptionsClass = &TDBFWriterProperties::staticMetaObject;
    format.WriterClass = &TDBFDataWriter::staticMetaObject;
    format.MakeFileBase = &MakeDBFFileName;
    RegisterExportFormat(format);
}
