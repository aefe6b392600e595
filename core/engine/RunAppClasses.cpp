#include "core/engine/RunAppClasses.h"

#include "core/system/NamedTexts.h"

namespace {

// The named texts of the run summary with their English defaults, looked up by name so that a
// translation can replace them.
struct TNamedDefault
{
    const char *Name;
    const char *Default;
};

constexpr TNamedDefault sInterrupted{"sInterrupted", "Interrupted by user!"};
constexpr TNamedDefault sExportCompletedSuccessfully{
    "sExportCompletedSuccessfully", "Data export process completed successfully!"};
constexpr TNamedDefault sExportCompletedWithErrors{
    "sExportCompletedWithErrors", "Data export process completed with error(s)!"};
constexpr TNamedDefault sFinishedAppExitCode{
    "sFinishedAppExitCode", "Export finished with errors or warnings.\r\nExit code: %d"};
constexpr TNamedDefault sTablesExportedSuccessfully{
    "sTablesExportedSuccessfully", "%d of %d object(s) has been exported successfully."};
constexpr TNamedDefault sTablesExportedFailed{"sTablesExportedFailed",
                                              "%d object(s) has been failed."};
constexpr TNamedDefault sExportTime{"sExportTime", "Export time: %s"};

QString Text(const TNamedDefault &text, const QVariantList &args = {})
{
    return FormatNamedText(QString::fromLatin1(text.Name), QString::fromLatin1(text.Default), args);
}

bool IsBlank(QChar c) { return c.unicode() <= 32; }

} // namespace

QString GetExportSummaryText(const TExportRunCounts &run, bool timedOut, qint64 elapsedMs)
{
    QStringList lines;
    if (timedOut)
        lines << QStringLiteral("Export has been aborted by timeout!");
    else if (run.Interrupted)
        lines << Text(sInterrupted);
    else if (!run.ExternalTool)
        lines << Text(run.ObjectsCompleted == run.ObjectCount ? sExportCompletedSuccessfully
                                                              : sExportCompletedWithErrors);
    else if (run.ExitCode != 0)
        lines << Text(sFinishedAppExitCode, {run.ExitCode});
    else
        lines << Text(sExportCompletedSuccessfully);

    if (!run.ExternalTool) {
        lines << Text(sTablesExportedSuccessfully, {run.ObjectsCompleted, run.ObjectCount});
        // Objects never taken from the queue are not counted as failed.
        if (run.ObjectsStarted != run.ObjectsCompleted)
            lines << Text(sTablesExportedFailed, {run.ObjectsStarted - run.ObjectsCompleted});
    }
    lines << Text(sExportTime, {FormatElapsedTime(elapsedMs)});
    return lines.join(QLatin1String("\r\n"));
}

void GetExportSummaryText(const TExportRunCounts &run, bool timedOut, qint64 elapsedMs,
                          QString &text)
{
    text = GetExportSummaryText(run, timedOut, elapsedMs);
}

QString FormatElapsedTime(qint64 ms)
{
    if (ms < 0)
        ms = 0;
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 % 60;
    const qint64 seconds = ms / 1000 % 60;
    QString text;
    if (hours != 0)
        text += QStringLiteral("%1h ").arg(hours);
    if (!text.isEmpty() || minutes != 0)
        text += QStringLiteral("%1m ").arg(minutes);
    if (!text.isEmpty() || seconds != 0)
        text += QStringLiteral("%1s ").arg(seconds);
    if (hours == 0 && minutes == 0 && seconds < 10)
        text += QStringLiteral("%1msec").arg(ms % 1000);
    return text;
}

void AddRecentItem(const QString &text, QStringList &list)
{
    const QString item = TrimBlanks(text);
    if (!item.isEmpty()) {
        const qsizetype at = list.indexOf(item);
        if (at > 0)
            list.removeAt(at);
        if (at != 0)
            list.prepend(item);
    }
    while (list.size() > MaxRecentItems)
        list.removeLast();
}

bool HasNonBlankText(const QString &text)
{
    for (QChar c : text) {
        if (!IsBlank(c))
            return true;
    }
    return false;
}

QString TrimRightBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return text.left(end);
}

QString TrimBlanks(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    return TrimRightBlanks(text.mid(start));
}
