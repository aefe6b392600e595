/*
 * Builds the text of a desktop entry and writes it as a file into the desktop or quick launch
 * folder. CreateShellLink picks the folder, gets the file name from DesktopEntryFileName and the
 * content from BuildDesktopEntry, and saves the result. Arguments pass through two layers in a
 * fixed order: QuoteExecArgument for each one, then EscapeDesktopString over the joined Exec line.
 */
#include "wizard/model/DesktopFunx.h"

#include "core/system/NamedTexts.h"
#include "core/system/SystemFunx.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool IsReservedInExec(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

} // namespace

QString DesktopEntryFileName(const QString &name)
{
    QString clean;
    for (const QChar c : name) {
        if (c != QLatin1Char('/') && c.unicode() >= 32 && c.unicode() != 127)
            clean += c;
    }
    // Trimming comes after the filter because a dropped character can expose a space: "/ Export"
    // becomes " Export" and then "Export". The error below shows the name as it was given.
    clean = clean.trimmed();
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        throw EDesktopLinkError(FormatNamedText(
            QStringLiteral("sBadShortcutName"),
            QStringLiteral("\"%s\" cannot be the name of a shortcut."), {name}));
    return clean + QStringLiteral(".desktop");
}

QString QuoteExecArgument(const QString &argument)
{
    // Doubling "%" keeps a reader from taking it for a field code. It does not force quotes by
    // itself: "50%" comes out as 50%% without any.
    const QString text = QString(argument).replace(QLatin1Char('%'), QStringLiteral("%%"));
    // An empty argument must be written as a pair of quotes, or it would vanish between the spaces
    // of the joined line.
    bool quote = text.isEmpty();
    for (const QChar c : text)
        quote = quote || IsReservedInExec(c);
    if (!quote)
        return text;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// Works in a single pass, so a backslash added for one character is not escaped again. A line
// break in a name or description becomes two characters and can't start a new key in the entry.
QString EscapeDesktopString(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': escaped += QStringLiteral("\\\\"); break;
        case '\n': escaped += QStringLiteral("\\n"); break;
        case '\t': escaped += QStringLiteral("\\t"); break;
        case '\r': escaped += QStringLiteral("\\r"); break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

QString BuildDesktopEntry(const QString &target, const QString &name,
                          const QString &workingDirectory, const QStringList &arguments,
                          const QString &description)
{
    QStringList exec = {QuoteExecArgument(target)};
    for (const QString &argument : arguments)
        exec << QuoteExecArgument(argument);
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + EscapeDesktopString(name) + QLatin1Char('\n');
    if (!description.isEmpty())
        text += QStringLiteral("Comment=") + EscapeDesktopString(description)
                + QLatin1Char('\n');
    // Escaping the joined line doubles the backslashes that quoting added: the argument a $b is
    // quoted as "a \$b" and stands in the file as "a \\$b".
    text += QStringLiteral("Exec=") + EscapeDesktopString(exec.join(QLatin1Char(' ')))
            + QLatin1Char('\n');
    if (!workingDirectory.isEmpty())
        text += QStringLiteral("Path=") + EscapeDesktopString(workingDirectory)
                + QLatin1Char('\n');
    text += QStringLiteral("Terminal=true\n");
    return text;
}

bool CreateShellLink(const QString &target, const QString &name, int folderCode,
                     const QString &subFolder, const QString &workingDirectory,
                     const QStringList &arguments, const QString &description,
                     QString &linkFile)
{
    QString folder;
    if (folderCode == slfQuickLaunch)
        folder = GetQuickLaunchFolder();
    else if (folderCode == slfDesktop)
        folder = GetDesktopFolder();
    else
        return false;
    if (!subFolder.isEmpty())
        folder = QDir(folder).filePath(subFolder);
    const QString file = QDir(folder).filePath(DesktopEntryFileName(name));
    const QString directory = workingDirectory.isEmpty() ? QFileInfo(target).absolutePath()
                                                         : workingDirectory;
    const QByteArray bytes =
        BuildDesktopEntry(target, name, directory, arguments, description).toUtf8();
    QSaveFile out(file);
    // The bytes go to a temporary file until commit() renames it, so a failed open or a short
    // write leaves an existing shortcut as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EDesktopLinkError(FormatNamedText(
            QStringLiteral("sCannotCreateShortcut"),
            QStringLiteral("Cannot create the shortcut \"%s\": %s"),
            {QDir::toNativeSeparators(file), out.errorString()}));
    // The file exists under its final name only after the commit, so the execute bit is added
    // here, on top of the permissions it already has.
    QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner);
    linkFile = file;
    return true;
}
