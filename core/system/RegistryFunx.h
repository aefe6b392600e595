#pragma once

// Single values and recent-item lists of the settings store (the store the system calls its
// registry: INI files, see SystemFunx for the key mapping). Every function opens the store,
// does its one job and closes it again; nothing is cached between calls.
//
// Keys are paths like "\Software\<maker>\<product>\<sub-key>". Booleans are stored as the
// integers 1 and 0 (any non-zero value reads as true). A recent-item list is a key holding
// nothing but the list: item i under the letter of code 65 + i ("A", "B", ...) or under a
// caller's format applied to i, most recent first.
//
// Threads: the GUI thread (the callers); no locks. Failures: ERegistryError for a value of
// the wrong type ("Invalid data type for '<name>'") and for a value the store refuses to
// write ("Failed to set data for '<name>'").

#include "core/system/CoreExceptions.h"
#include "core/system/SystemFunx.h"

#include <QString>
#include <QStringList>

TW_DECLARE_EXCEPTION(ERegistryError, Exception)

/// True and \a value when the key and the value exist; false otherwise (\a value untouched).
/// An empty key gives false.
bool ReadRegStringEx(TRegistryRoot root, const QString &key, const QString &name,
                     QString &value);
bool ReadRegString(const QString &key, const QString &name, QString &value);
/// Creates the key when missing and writes the value; nothing for an empty key or name.
void WriteRegString(const QString &key, const QString &name, const QString &value);
/// True and the value when present; a value that is no integer raises ERegistryError.
bool ReadRegInteger(const QString &key, const QString &name, int &value);
void WriteRegInteger(const QString &key, const QString &name, int value);
bool ReadRegBool(const QString &key, const QString &name, bool &value);
void WriteRegBool(const QString &key, const QString &name, bool value);

/// Clears \a list, then appends the key's values in the order of their names sorted as text
/// without regard to case. Nothing at all (not even the clearing) for an empty key.
void LoadRegStringList(QStringList &list, const QString &key);
/// Moves \a item to the top of \a list (inserts it when new; an empty item changes nothing;
/// the list is searched without regard to case and keeps the case it has), drops entries
/// beyond \a maxCount (no limit for 0 or less), deletes the key and writes the list again.
/// \a format names item i (QString::arg of i); empty: the letter of code 65 + i.
void SaveRegStringList(QStringList &list, const QString &item, const QString &key,
                       int maxCount = 10, const QString &format = QString());
