#pragma once

// Run at logon: an XDG autostart entry, "<XDG config>/autostart/<name>.desktop", that starts a
// program when the user logs on (the desktop's session manager reads the folder).
//
// SetRunAtLogon writes the entry with Exec the program path in double quotes, escaped by the
// Desktop Entry rules, or removes it. IsRunAtLogon recognises an entry whose Exec is that
// quoted path or the bare path (as an older entry may have it), compared exactly; an entry
// with Hidden=true counts as off. The name loses "/" and control characters.

#include <QString>

namespace Sched {

/// The entry's file for \a valueName.
QString RunAtLogonFile(const QString &valueName);
bool IsRunAtLogon(const QString &valueName, const QString &command);
/// Writes (whole, or not at all) or removes the entry; raises Exception when it cannot.
void SetRunAtLogon(const QString &valueName, const QString &command, bool on);
/// \a path as one quoted argument of an Exec key (before the string escapes).
QString QuotedExecPath(const QString &path);

} // namespace Sched
