#pragma once

// Texts that close an export run (the result message of the wizard and the batch runners) and
// small text helpers shared by the wizard, the options and the workers.

#include <QString>
#include <QStringList>

/// What the summary needs to know of a finished run (the engine fills it from its counters).
struct TExportRunCounts
{
    bool Interrupted = false;
    int ObjectCount = 0;      ///< exported objects of the project
    int ObjectsStarted = 0;   ///< taken from the queue by a worker
    int ObjectsCompleted = 0; ///< written completely
    bool ExternalTool = false; ///< the run was a dump utility, not a writer format
    int ExitCode = 0;          ///< the dump utility's exit code
};

/// The result message of a run; lines joined by CR LF.
QString GetExportSummaryText(const TExportRunCounts &run, bool timedOut, qint64 elapsedMs);
void GetExportSummaryText(const TExportRunCounts &run, bool timedOut, qint64 elapsedMs,
                          QString &text);

/// "1h 2m 3s ", "5s 500msec", "0msec": hours are not wrapped into days.
QString FormatElapsedTime(qint64 ms);

/// The most-recently-used list holds at most this many entries.
inline constexpr int MaxRecentItems = 10;

/// Puts the trimmed text at the top of a most-recently-used list (moving it when present) and
/// cuts the list to MaxRecentItems. An empty text only cuts the list.
void AddRecentItem(const QString &text, QStringList &list);

/// True when some character has a code above 32.
bool HasNonBlankText(const QString &text);
/// Removes trailing characters with codes up to 32.
QString TrimRightBlanks(const QString &text);
/// Removes leading and trailing characters with codes up to 32.
QString TrimBlanks(const QString &text);
