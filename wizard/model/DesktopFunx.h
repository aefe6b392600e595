#pragma once

// Desktop shortcuts: desktop entry files (the freedesktop.org Desktop Entry format) that run
// a program with arguments, in the user's desktop folder.
//
// The Exec line quotes each argument by the format's rules (an argument with a reserved
// character goes in double quotes with ", `, $ and \ escaped; "%" is written "%%"), and the
// line then gets the escapes of a string value, so every reader splits it back into the same
// arguments. Files are written whole (a temporary file renamed over the target), executable
// for their owner (desktops launch only such entries).

#include "core/system/CoreExceptions.h"

#include <QStringList>

TW_DECLARE_EXCEPTION(EDesktopLinkError, Exception)

/// The file name of the entry for a shortcut named \a name: the name without "/" and control
/// characters, and ".desktop" appended (a dot in the name stays: "My.Export" gives
/// "My.Export.desktop"). Raises EDesktopLinkError when nothing usable is left ("", ".", "..").
QString DesktopEntryFileName(const QString &name);
/// One argument as the Exec key writes it (before the string escapes).
QString QuoteExecArgument(const QString &argument);
/// The escapes of a string value: \\, \n, \t, \r.
QString EscapeDesktopString(const QString &text);
/// The text of a desktop entry that runs \a target with \a arguments in \a workingDirectory
/// in a terminal.
QString BuildDesktopEntry(const QString &target, const QString &name,
                          const QString &workingDirectory, const QStringList &arguments,
                          const QString &description);

/// Folder codes of CreateShellLink.
enum TShellLinkFolder { slfQuickLaunch = 0, slfDesktop = 1 };

/// Writes the entry for \a target named \a name into the folder of \a folderCode (and its
/// \a subFolder); the working directory is \a workingDirectory, or the target's folder when
/// empty. Answers false for an unknown folder code (nothing written, \a linkFile unchanged);
/// else true with the file in \a linkFile. Raises EDesktopLinkError when the file cannot be
/// written (a missing folder included).
bool CreateShellLink(const QString &target, const QString &name, int folderCode,
                     const QString &subFolder, const QString &workingDirectory,
                     const QStringList &arguments, const QString &description,
                     QString &linkFile);
