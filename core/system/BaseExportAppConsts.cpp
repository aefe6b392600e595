/*
 * Builds the console arguments of a project as a plain list, then derives the one-line shell text
 * from that same list, so both forms carry the same arguments in the same order.
 */
#include "core/system/BaseExportAppConsts.h"

namespace {

// Shared by both methods: the command line recognises the log argument by the very prefix the list
// was built with.
const QString LogSwitch = QStringLiteral("-log=");
const QString OpenLogSwitch = QStringLiteral("/O");

QString ShellQuoted(const QString &text)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('$')
            || c == QLatin1Char('`'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

} // namespace

QStringList TBaseExportAppConsts::BuildConsoleArguments(const QString &projectFile, bool useLog,
                                                        bool openLog,
                                                        const QString &logFile) const
{
    QStringList arguments = {projectFile};
    // Without a log there is nothing to open: the switch would be a stray argument.
    if (useLog) {
        arguments << LogSwitch + logFile;
        if (openLog)
            arguments << OpenLogSwitch;
    }
    return arguments;
}

void TBaseExportAppConsts::BuildConsoleCommandLine(const QString &projectFile, bool useLog,
                                                   QString &commandLine, bool openLog,
                                                   const QString &logFile) const
{
    QStringList parts;
    for (const QString &argument :
         BuildConsoleArguments(projectFile, useLog, openLog, logFile)) {
        // The first argument is the project file and is quoted whole, even if its name starts with
        // "-log=". For the log argument the prefix stays outside the quotes, which a shell joins
        // again: "my job" with log "a b.txt" becomes "my job" -log="a b.txt".
        if (parts.isEmpty())
            parts << ShellQuoted(argument);
        else if (argument.startsWith(LogSwitch))
            parts << LogSwitch + ShellQuoted(argument.mid(LogSwitch.size()));
        else
            parts << argument;
    }
    commandLine = parts.join(QLatin1Char(' '));
}
