#pragma once

// Small operating-system services of the programs, in their Linux form: the program folder,
// the user's folders (XDG), values of the settings store the system calls its registry, file
// names and temporary files, opening documents, starting a program with administrator rights.
// Free functions without state; any thread.
//
// Linux mapping: a registry key "\Software\<maker>\<product>\<sub...>" is the INI settings
// file <config>/<maker>/<product>.ini with the sub-keys as groups (the current user's under
// $XDG_CONFIG_HOME, the machine's under /etc/xdg). Special folders are the XDG folders.
// Failures: EOSError with the system's text, where an operation raises at all.

#include "core/system/CoreExceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

TW_DECLARE_EXCEPTION(EOSError, Exception)

/// Root of a settings-store key.
enum TRegistryRoot { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

/// Special-folder numbers the programs ask for (the system's folder identifiers).
enum TSpecialFolder {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_APPDATA = 0x001A,
    CSIDL_LOCAL_APPDATA = 0x001C,
    CSIDL_INTERNET_CACHE = 0x0020,
    CSIDL_COMMON_APPDATA = 0x0023,
    CSIDL_PROFILE = 0x0028
};

/// Folder of the running program, with a trailing "/".
QString GetProgramFolder();
/// The path of a special folder (created when missing), or empty for a number without a
/// meaning here.
QString GetSpecialFolderPath(int folder);
/// The application-data folder shared by the programs (CSIDL_COMMON_APPDATA). On Linux there
/// is no machine-wide folder every user may write, so it is the user's application-data
/// folder itself (CSIDL_APPDATA, the XDG config folder): one root for both.
QString GetCommonAppDataFolder();
/// The system-wide shared data folder (normally /usr/share), or empty.
QString GetCommonFilesFolder();
/// Folder of file data sources of the ODBC driver manager: $ODBCSYSINI/ODBCDataSources when
/// that variable is set, else /etc/ODBCDataSources (unixODBC's place for them).
QString GetOdbcDataSourcesFolder();
QString GetPersonalFolder();
QString GetDesktopFolder();
/// Where program launchers go: the user's XDG applications folder (.desktop files).
QString GetQuickLaunchFolder();

/// The INI file that stands for a settings-store key (see the mapping above), and in
/// \a group the key's sub-keys as a settings group ("" for none). Empty for a key without a
/// maker. The one mapping: every reader and writer of a key goes through it.
QString RegistryKeySettingsFile(TRegistryRoot root, const QString &key, QString *group = nullptr);

/// Reads one value of the settings store: text, a 32-bit integer or bytes. False when the key
/// or value is missing or holds another kind of value (a list, for example).
bool ReadRegistryValue(TRegistryRoot root, const QString &key, const QString &name,
                       QVariant &value);

/// The system's text of error number \a error (errno), in the user's language.
QString SystemErrorText(int error);
/// Deletes the file \a fileName with unlink, so that a folder of that name is never removed.
/// Empty when the file is gone, else "Unable to delete the file '<name>'. <reason>" for the
/// caller's own error.
QString TryDeleteFile(const QString &fileName);

/// Largest project, options or language file the programs read (far above any real one):
/// what is larger is refused before it is read.
constexpr qint64 MaxReadFileSize = 64 * 1024 * 1024;

/// Raises EOSError naming \a fileName unless it is a regular file (after links) of at most
/// \a maxBytes bytes: a device, a pipe, a folder or an oversized file is never read.
void CheckReadableFile(const QString &fileName, qint64 maxBytes);
/// The whole content of the regular file \a fileName of at most \a maxBytes bytes, read
/// without ever blocking on a pipe or a device and without growing past the bound even when
/// the file grows while it is read. \a aborted, when given, is asked between blocks and
/// raises EAbort when it answers true. Raises EOSError naming the file otherwise.
QByteArray ReadBoundedFile(const QString &fileName, qint64 maxBytes,
                           const std::function<bool()> &aborted = {});

/// The name with its extension (which brings its own full stop), behind the folder and a
/// "/" when the folder is not empty.
QString MakeFileName(const QString &folder, const QString &name, const QString &extension);
/// The text usable as a file name: each run of "/", ":" and "\" becomes one blank; such
/// characters at the start disappear.
QString CleanFileName(const QString &text);
/// Creates a new, empty, unique file (mode 0600) in the temporary folder whose name starts
/// with \a prefix and ends with \a extension, and returns its name. The caller removes it.
/// Raises EOSError when no such file can be made.
QString GetTempFileNameEx(const QString &prefix, const QString &extension);

/// Opens a file, folder or address with the desktop's program for it (xdg-open), without
/// waiting. When the opener cannot start, or ends with an error (xdg-open exits non-zero when
/// no program takes the type or the program failed), \a failed is called later on this thread
/// with the reason, so the caller can name the path; it needs the thread's event loop.
void OpenDocument(const QString &nameOrAddress,
                  std::function<void(const QString &reason)> failed = {});
/// OpenDocument for each of \a namesOrAddresses, all at once. \a ended is called once on this
/// thread, after every opener has ended, with those nothing opened and the reason of each (in
/// the order given; empty when all opened), so that a caller can tell them in one message.
void OpenDocuments(const QStringList &namesOrAddresses,
                   std::function<void(const QStringList &failed, const QStringList &reasons)>
                       ended);
/// Starts \a program with administrator rights through the desktop's authentication agent
/// (pkexec), with \a parameters split as a command line (never through a shell). \a owner is
/// accepted for the callers' sake and not used. Raises EOSError when it cannot start.
void RunElevated(void *owner, const QString &program, const QString &parameters);

/// Version code of Windows, which this is not: always 0, so callers never ask for elevation
/// on that ground. (The elevation shield for buttons has no counterpart here.)
int GetWindowsVersion();
