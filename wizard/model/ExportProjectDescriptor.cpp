/*
 * Writes the summary of an export project as a run of headers and lines, in the order source
 * database, export options, objects and, where they apply, performance options. The connection
 * kind decides which connection lines appear; the format code decides how destinations are shown.
 * Nothing is kept between calls: everything is read from the project and goes straight to the
 * writer.
 */
#include "wizard/model/ExportProjectDescriptor.h"

#include "core/meta/ConnectionKinds.h"
#include "core/project/ExportCommon.h"
#include "core/project/ProjectClasses.h"
#include "core/system/NamedTexts.h"

void TExportProjectDescriptor::Describe(const TBaseProject *project,
                                        IProjectSummaryWriter &writer) const
{
    // The cast gives null for a null project as well as for one of another class; either way
    // nothing is written, not even a header.
    const auto *info = qobject_cast<const TProjectInfo *>(project);
    if (!info)
        return;
    const TDatabaseConnectionInfo &db = *info->DatabaseConnection();
    const int kind = db.GetConnectionKind();
    const int format = info->GetExportTypeCode();
    const QString formatName = GetExportTypeName(format);
    // Looks up the named text, with the English one passed along, and fills in the arguments in
    // order.
    auto line = [&](const char *name, const char *text, const QVariantList &args) {
        writer.AddLine(FormatNamedText(QString::fromLatin1(name), QString::fromLatin1(text),
                                       args));
    };

    writer.AddHeader(GetNamedText(QStringLiteral("sSourceDatabase"),
                                  QStringLiteral("Source database")));
    line("sSummaryConnectionType", "Connection type: %s", {GetConnectionKindCaption(kind)});
    // A kind that matches none of the three branches gets just the connection type and the
    // database.
    if (kind == ckSQLServer) {
        line("sHostFmt", "Host: %s", {db.Host});
        if (!db.UseSpecAuth)
            line("sLoginFmt", "Login: %s", {db.Login});
    } else if (kind == ckMySQL) {
        line("sHostFmt", "Host: %s", {db.Host});
        line("sPortFmt", "Port: %s", {db.Port});
        line("sLoginFmt", "Login: %s", {db.Login});
    } else if (kind == ckOracle) {
        line("sLoginFmt", "Login: %s", {db.Login});
    }
    line("sSummaryDatabase", "Database: %s", {db.DBName});

    writer.AddHeader(GetNamedText(QStringLiteral("sExportOptions"),
                                  QStringLiteral("Export options")));
    line("sSummaryExportType", "Data file format: %s", {formatName});
    // A format that is neither single-file nor file-per-object gets no destination line here; its
    // objects may still show one below.
    if (ExportTypeHasSingleFile(format))
        line("sExportDatabaseFmt", "%s database: %s", {formatName, info->ExportFile});
    else if (ExportTypeHasFilePerObject(format))
        line("sExportDirFmt", "Export directory: %s", {info->ExportDir});

    writer.AddHeader(GetNamedText(QStringLiteral("sSummaryObjects"),
                                  QStringLiteral("Exported objects")));
    const TExportObjectList &objects = *info->ExportTables();
    for (int i = 0; i < objects.Count(); ++i) {
        const TExportedObjectInfo *object = objects.GetItem(i);
        QString destination;
        // The first matching test wins, so a format with a file per object shows the file name
        // even if another test would match too.
        if (ExportTypeHasFilePerObject(format))
            destination = object->FileName;
        else if (ExportTypeHasDestTable(format))
            destination = object->DestTableName;
        else if (IsBlobExportType(format))
            destination = object->ExportDir;
        // An object without a destination shows its table name alone; otherwise the line reads
        // like "Orders  ->  orders.csv".
        writer.AddLine(destination.isEmpty()
                           ? object->TableName
                           : object->TableName + QStringLiteral("  ->  ") + destination);
    }

    const TPerformanceOptions &performance = *info->PerformanceOptions();
    // The header is written only together with its one line, so a single-threaded export shows no
    // empty section.
    if (ExportTypeHasPerformanceOptions(format) && performance.UseMultipleThreads) {
        // Its own header: a second "Export options" read as a repeated section.
        writer.AddHeader(GetNamedText(QStringLiteral("sSummaryExportOptions"),
                                      QStringLiteral("Performance options")));
        line("sSummaryThreadCount", "Max thread count: %d", {performance.ThreadCount});
    }
}
