#pragma once

// The source-database registry: one record per connection kind - its code, the name a
// project stores as ConnectionType, the caption people read, the factory, and whether it can
// run here. A factory makes the source database of its kind and fills it from a project's
// connection info (names, login, decoded password, time-outs); the caller connects it. The
// console program, the wizard, the automation library and the scheduler create every source
// database through CreateSourceDatabase and never name a kind's class. Names and captions
// reach the project and the engine below (core/meta/ConnectionKinds.h) on registration.
//
// How to add a connection kind (the MySQL kind shows each step):
//   1. Its code in TConnectionKind (core/meta/ConnectionKinds.h), after the others.
//   2. connections/mymeta.h/.cpp: TMySqlDatabase, a TCoreDatabase (see the recipe in
//      core/meta/CoreMeta.h), plus RegisterMySQLSourceDatabases() calling
//      RegisterSourceDatabaseKind({.Kind = ckMySQL, .Name = "MySQL", ...}) - the factory
//      fills the database from the TDatabaseConnectionInfo.
//   3. connections/SourceDatabases.cpp: one line in RegisterAllSourceDatabases().
//   4. Its frame (connections/ui/MyConnectFm.h for MySQL): recipe in
//      connections/ui/ConnectFrameRegistry.h.
//   5. A client layer of its own, if any, in drivers/<client>/ (as drivers/odbc/), with its
//      folder in the top CMakeLists.txt and connections/CMakeLists.txt DEPS; it includes
//      nothing from metadata/ or connections/.
//   6. tests/connections/: the kind's rows in the backend tables.
//
// Threads: register at program start (RegisterAllSourceDatabases), before other threads;
// the look-ups and CreateSourceDatabase are safe from any thread afterwards.
// Failures: ESourceDatabaseError for a kind the text does not name or no factory serves.

#include "core/system/CoreExceptions.h"

#include <QString>

#include <memory>
#include <vector>

class TCoreDatabase;
class TDatabaseConnectionInfo;
class TProjectInfo;

TW_DECLARE_EXCEPTION(ESourceDatabaseError, Exception)

/// Makes the source database of one kind, filled from \a info; not connected.
using TSourceDatabaseFactory =
    std::unique_ptr<TCoreDatabase> (*)(const TDatabaseConnectionInfo &info);

/// One connection kind.
struct TSourceDatabaseKind
{
    int Kind = -1;     ///< a TConnectionKind, or a code of its own after them
    QString Name;      ///< what a project stores as ConnectionType ("MySQL"); any case reads
    QString Caption;   ///< what people read ("MS Access")
    /// nullptr while the kind is not built: its projects load and save, runs refuse them.
    TSourceDatabaseFactory Factory = nullptr;
    /// Whether the kind can run on this machine now (e.g. its client is installed); nullptr
    /// when a factory is all it needs.
    bool (*Available)() = nullptr;
    /// True when the connection's DBName names a file (a file data source, an Access
    /// database): a project's relative name is then read against the project's folder.
    bool DBNameIsFile = false;
};

/// Adds \a kind, or replaces the record of its code. Raises ESourceDatabaseError for a
/// negative code, an empty name or caption, or a name another code has.
void RegisterSourceDatabaseKind(const TSourceDatabaseKind &kind);
/// The record of \a kind, or nullptr.
const TSourceDatabaseKind *FindSourceDatabaseKind(int kind);
/// Every registered kind, by code.
std::vector<const TSourceDatabaseKind *> SourceDatabaseKinds();
/// True when \a kind is registered with a factory and can run here.
bool IsSourceDatabaseKindAvailable(int kind);

/// A new source database for \a info's connection type; the caller owns and connects it.
/// Raises ESourceDatabaseError "Unknown connection type '<text>' in the project.", "The
/// connection type '<text>' (<caption>) is not available yet." (no factory) or "... is not
/// available on this computer." (Available() said no).
std::unique_ptr<TCoreDatabase> CreateSourceDatabase(const TDatabaseConnectionInfo &info);

/// \a key (a connection's SSH private key) names a key file: it is not empty, and it is not
/// the key text itself (several lines) standing in the file name's place.
bool IsKeyFileName(const QString &key);
/// A project's relative paths count from its project file's folder in every program (the
/// wizard, the console program, the automation library, the scheduler), never from the
/// process's current folder. This makes \a info's relative paths absolute under \a folder: a
/// DBName that names a file (DBNameIsFile) and the SSH key file. An empty folder changes
/// nothing.
void ResolveConnectionPaths(TDatabaseConnectionInfo &info, const QString &folder);
/// ResolveConnectionPaths for the project's connection, and ExportDir (an empty one becomes
/// \a folder), ExportFile and the objects' folders. An empty folder changes nothing.
void ResolveProjectPaths(TProjectInfo &project, const QString &folder);
/// The same project saved in \a toFolder instead of \a fromFolder: every relative path that
/// ResolveProjectPaths would resolve under \a fromFolder is written relative to \a toFolder so
/// that it names the same file or folder (absolute where no relative path leads there); an
/// empty ExportDir, which stood for \a fromFolder, names it. Absolute paths stay.
void RebaseProjectPaths(TProjectInfo &project, const QString &fromFolder,
                        const QString &toFolder);
/// RebaseProjectPaths for a connection's DBName (when it names a file) and SSH key file.
void RebaseConnectionPaths(TDatabaseConnectionInfo &info, const QString &fromFolder,
                           const QString &toFolder);
/// One path as RebaseProjectPaths writes it.
QString RebasedPath(const QString &path, const QString &fromFolder, const QString &toFolder);
/// CreateSourceDatabase on a copy of \a info whose relative paths count from \a folder, with
/// the database's FileFolder set to it (the database file a file data source names).
std::unique_ptr<TCoreDatabase> CreateSourceDatabaseIn(const TDatabaseConnectionInfo &info,
                                                      const QString &folder);
/// The same rule for a database filled otherwise (a connection frame's): its name when the
/// connection kind \a kind names a file, its SSH key file, and its FileFolder. An empty folder
/// changes nothing.
void ResolveDatabasePaths(TCoreDatabase &database, int kind, const QString &folder);
