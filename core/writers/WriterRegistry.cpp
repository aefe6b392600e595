/*
 * Keeps the process-wide table of export formats, an ordered map keyed by code, and answers
 * lookups from it. Registration checks an entry completely before storing it, so the lookups and
 * the options factory can rely on a fitting options class and on a tool being present exactly when
 * its flag is set. Lookups hand out pointers into the map, not copies.
 */
#include "core/writers/WriterRegistry.h"

#include "core/writers/CoreDataWriter.h"
#include "core/writers/ExternalToolFace.h"

#include <QMetaObject>

#include <map>

namespace {

/// Registered formats by code. Filled at program start, read-only afterwards.
std::map<int, TExportFormatInfo> &Formats()
{
    // Built on the first call, so a registration cannot meet a map that is not constructed yet.
    static std::map<int, TExportFormatInfo> formats;
    return formats;
}

} // namespace

void RegisterExportFormat(const TExportFormatInfo &format)
{
    if (format.Code < 1 || format.Code > 999)
        throw EWriterRegistryError(
            QStringLiteral("Export format code %1 is out of range.").arg(format.Code));
    if (format.Name.isEmpty())
        throw EWriterRegistryError(
            QStringLiteral("Export format %1 has no name.").arg(format.Code));
    if (!format.OptionsClass
        || !format.OptionsClass->inherits(&TDataWriterProperties::staticMetaObject))
        throw EWriterRegistryError(
            QStringLiteral("Export format '%1' has no options class.").arg(format.Name));
    if (format.WriterClass && !format.WriterClass->inherits(&TCoreDataWriter::staticMetaObject))
        throw EWriterRegistryError(
            QStringLiteral("The writer class of export format '%1' is not a data writer.")
                .arg(format.Name));
    if (format.Has(effExternalTool) != bool(format.Tool)
        || (format.Tool && (!format.Tool->Build || format.Tool->ProgramName.isEmpty())))
        throw EWriterRegistryError(
            QStringLiteral("Export format '%1' is an external-tool format without its tool, "
                           "or the other way round.")
                .arg(format.Name));
    // The search ignores case: "csv" for code 2 clashes with "CSV" under code 1. A match under the
    // same code passes, which lets a format be registered again.
    const TExportFormatInfo *sameName = FindExportFormatByName(format.Name);
    if (sameName && sameName->Code != format.Code)
        throw EWriterRegistryError(
            QStringLiteral("Export format name '%1' is registered for code %2 already.")
                .arg(format.Name)
                .arg(sameName->Code));
    // An existing code is overwritten in its map node, so pointers handed out earlier stay valid
    // and show the new content.
    Formats()[format.Code] = format;
}

const TExportFormatInfo *FindExportFormat(int code)
{
    const auto it = Formats().find(code);
    return it == Formats().end() ? nullptr : &it->second;
}

const TExportFormatInfo *FindExportFormatByName(const QString &name)
{
    for (const auto &[code, format] : Formats()) {
        if (format.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &format;
    }
    return nullptr;
}

std::vector<const TExportFormatInfo *> ExportFormats()
{
    std::vector<const TExportFormatInfo *> result;
    for (const auto &[code, format] : Formats())
        result.push_back(&format);
    return result;
}

bool ExportFormatHas(int code, TExportFormatFlag flag)
{
    const TExportFormatInfo *format = FindExportFormat(code);
    return format && format->Has(flag);
}

TDataWriterProperties *CreateExportOptions(int code, QObject *parent)
{
    const TExportFormatInfo *format = FindExportFormat(code);
    if (!format)
        return nullptr;
    // Gives nullptr when the class has no invokable constructor taking a QObject pointer;
    // registration does not test for one.
    QObject *object = format->OptionsClass->newInstance(Q_ARG(QObject *, parent));
    if (!object)
        throw EWriterRegistryError(
            QStringLiteral("The options of export format '%1' cannot be created.")
                .arg(format->Name));
    // The unchecked cast holds because registration accepted only classes that inherit
    // TDataWriterProperties.
    return static_cast<TDataWriterProperties *>(object);
}

QString ExportFormatToolProgram(int code)
{
    const TExportFormatInfo *format = FindExportFormat(code);
    return format && format->Tool ? format->Tool->ProgramName : QString();
}
