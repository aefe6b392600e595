/*
 * Describes each export format of this area as data and hands it to RegisterExportFormat. Two
 * helpers build the TExportFormatInfo: one for formats that a writer class of the program
 * produces, one for formats that an external utility produces. The entries carry meta-objects of
 * the options and writer classes rather than instances, so registering creates no writer and opens
 * no file.
 */
#include "core/writers/CoreExportFormats.h"

#include "core/meta/ConnectionKinds.h"
#include "core/writers/AccessDataWriter.h"
#include "core/writers/BlobTarnwick.h"
#include "core/writers/CSVDataWriter.h"
#include "core/writers/HtmlExport.h"
#include "core/writers/MySQLDumpExport.h"
#include "core/writers/OraExport.h"
#include "core/writers/RtfExport.h"
#include "core/writers/TextFileDataWriter.h"
#include "core/writers/WriterRegistry.h"
#include "core/writers/XMLDataWriter.h"

namespace {

// Tables of an Access file: unique without regard to case, "table<n>" for a name that
// leaves nothing.
QString MakeAccessDestTableName(const QString &name, const QStringList &used)
{
    return MakeAccessTableName(name, &used, QStringLiteral("table"));
}

// The entry keeps the address of the options meta-object, so it must outlive the registry; the
// staticMetaObject members passed below do. Without makeDestTableName the entry holds a null
// function pointer, which marks a format that has no naming rule of its own.
void Register(int code, const char *name, const char *caption, const char *ext,
              TExportFormatFlags flags, const QMetaObject &options,
              const QMetaObject *writer = nullptr,
              QString (*makeDestTableName)(const QString &, const QStringList &) = nullptr)
{
    TExportFormatInfo format;
    format.MakeDestTableName = makeDestTableName;
    format.Code = code;
    format.Name = QString::fromLatin1(name);
    format.Caption = QString::fromLatin1(caption);
    format.Ext = QString::fromLatin1(ext);
    format.Flags = flags;
    format.OptionsClass = &options;
    format.WriterClass = writer;
    RegisterExportFormat(format);
}

// The flags are fixed here because a utility writes one result file by itself. WriterClass,
// Caption and MakeDestTableName are not set and keep the defaults of TExportFormatInfo.
void RegisterTool(int code, const char *name, const char *ext, const QMetaObject &options,
                  int connectionKind, std::shared_ptr<const TExternalToolFace> tool)
{
    TExportFormatInfo format;
    format.Code = code;
    format.Name = QString::fromLatin1(name);
    format.Ext = QString::fromLatin1(ext);
    format.Flags = effSingleFile | effExternalTool;
    format.OptionsClass = &options;
    format.OnlyConnectionKind = connectionKind;
    // The parameter is already this function's own reference to the face, so moving it avoids
    // taking another one.
    format.Tool = std::move(tool);
    RegisterExportFormat(format);
}

} // namespace

void RegisterCoreExportFormats()
{
    const TExportFormatFlags perObject = effFilePerObject | effDataFormats;
    Register(etCSV, "CSV", "CSV (Comma-separated values)", ".csv", perObject | effSplitFiles,
             TCSVWriterProperties::staticMetaObject, &TCSVDataWriter::staticMetaObject);
    Register(etText, "Text", "Text file (Space delimited)", ".txt",
             perObject | effSplitFiles | effFieldWidths,
             TTextFileWriterProperties::staticMetaObject, &TTextFileDataWriter::staticMetaObject);
    Register(etXML, "XML", "XML file", ".xml", perObject | effSplitFiles | effCanUseSingleFile,
             TXMLWriterProperties::staticMetaObject, &TXMLDataWriter::staticMetaObject);
    // Access leaves out perObject: the objects become tables inside one database file, which is
    // why this format alone passes a function that makes destination table names.
    Register(etAccess, "MS Access", "MS Access database", ".mdb",
             effSingleFile | effReplacesSingleFile | effDestTable,
             TAccessWriterProperties::staticMetaObject, &TAccessDataWriter::staticMetaObject,
             &MakeAccessDestTableName);
    // The Word format is the RTF writer under another file name.
    Register(etRTF, "Rich Text Format (RTF)", "", ".rtf", perObject | effSplitFiles,
             TRtfWriterProperties::staticMetaObject, &TRtfDataWriter::staticMetaObject);
    // Unlike RTF, Word is registered without effSplitFiles, although both share the options and
    // the writer class.
    Register(etWord, "MS Word", "", ".doc", perObject,
             TRtfWriterProperties::staticMetaObject, &TRtfDataWriter::staticMetaObject);
    Register(etHTML, "HTML", "", ".html", perObject | effSplitFiles,
             THtmlWriterProperties::staticMetaObject, &THtmlDataWriter::staticMetaObject);
    Register(etBlob, "BLOB data to files", "", ".dat", effBlobFiles,
             TBlob2FileWriterProperties::staticMetaObject,
             &TBlob2FileDataWriter::staticMetaObject);
    // The connection kind ties the format to the database its utility belongs to: MySQL here,
    // Oracle for the next one.
    RegisterTool(etMySQLDump, "mysqldump Backup", ".sql", TMySQLDumpOptions::staticMetaObject,
                 ckMySQL, MySQLDumpToolFace());
    RegisterTool(etOraExport, "Oracle Export Utility", ".dmp",
                 TOraExportOptions::staticMetaObject, ckOracle, OraExportToolFace());
}
