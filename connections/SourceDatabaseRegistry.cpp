/*
 * Keeps the table of connection kinds, creates database objects through it, and converts the file
 * paths of projects and connections. A kind has to be registered before CreateSourceDatabase can
 * find its record and call its factory. The path functions read the same table, because the record
 * tells whether a database name is a file. The Resolve functions make relative paths absolute
 * against a folder; the Rebase functions rewrite them for a project that moves to another folder,
 * so that they still name the same files.
 */
#include "connections/SourceDatabaseRegistry.h"

#include "core/meta/CoreMeta.h"
#include "core/meta/CoreSSH.h"
#include "core/project/ProjectClasses.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace {

// An empty path stays empty and an absolute one is left alone; "../db/a.mdb" under "/work/p"
// becomes "/work/db/a.mdb".
void ResolveUnder(const QDir &base, QString &path)
{
    if (!path.isEmpty() && QFileInfo(path).isRelative())
        path = QDir::cleanPath(base.filePath(path));
}

std::map<int, TSourceDatabaseKind> &Kinds()
{
    // Built on the first call, so registration works even from a static initialiser. Map nodes do
    // not move when others are added, which keeps the pointers handed out by the lookups valid. No
    // lock guards the map: register the kinds before other threads look them up.
    static std::map<int, TSourceDatabaseKind> kinds;
    return kinds;
}

} // namespace

void RegisterSourceDatabaseKind(const TSourceDatabaseKind &kind)
{
    if (kind.Kind < 0)
        throw ESourceDatabaseError(
            QStringLiteral("Connection kind %1: the code is negative.").arg(kind.Kind));
    if (kind.Name.trimmed().isEmpty() || kind.Caption.trimmed().isEmpty())
        throw ESourceDatabaseError(
            QStringLiteral("Connection kind %1: the name or caption is empty.").arg(kind.Kind));
    // All checks come before the first write, so a refused record leaves the table as it was. A
    // name already held by the same code passes, which lets a kind be registered again to replace
    // its record.
    const int named = FindConnectionKindByName(kind.Name);
    if (named >= 0 && named != kind.Kind)
        throw ESourceDatabaseError(
            QStringLiteral("Connection kind %1: the name '%2' is that of kind %3.")
                .arg(kind.Kind)
                .arg(kind.Name)
                .arg(named));
    Kinds()[kind.Kind] = kind;
    SetConnectionKindText(kind.Kind, kind.Name, kind.Caption);
}

const TSourceDatabaseKind *FindSourceDatabaseKind(int kind)
{
    const auto it = Kinds().find(kind);
    return it != Kinds().end() ? &it->second : nullptr;
}

std::vector<const TSourceDatabaseKind *> SourceDatabaseKinds()
{
    std::vector<const TSourceDatabaseKind *> kinds;
    for (const auto &entry : Kinds())
        kinds.push_back(&entry.second);
    return kinds;
}

bool IsSourceDatabaseKindAvailable(int kind)
{
    const TSourceDatabaseKind *record = FindSourceDatabaseKind(kind);
    return record && record->Factory && (!record->Available || record->Available());
}

std::unique_ptr<TCoreDatabase> CreateSourceDatabase(const TDatabaseConnectionInfo &info)
{
    const int kind = info.FindConnectionKind();
    if (kind < 0)
        throw ESourceDatabaseError(QStringLiteral("Unknown connection type '%1' in the project.")
                                       .arg(info.ConnectionType));
    const TSourceDatabaseKind *record = FindSourceDatabaseKind(kind);
    // A type with a known code can still lack a record or a factory. The caption is asked by code
    // here because the record may be null.
    if (!record || !record->Factory)
        throw ESourceDatabaseError(
            QStringLiteral("The connection type '%1' (%2) is not available yet.")
                .arg(info.ConnectionType, GetConnectionKindCaption(kind)));
    if (record->Available && !record->Available())
        throw ESourceDatabaseError(
            QStringLiteral("The connection type '%1' (%2) is not available on this computer.")
                .arg(info.ConnectionType, record->Caption));
    return record->Factory(info);
}

bool IsKeyFileName(const QString &key)
{
    // The field can hold the key text itself in place of a file name; key text spans several
    // lines, so a line break tells the two apart.
    return !key.isEmpty() && !key.contains(QLatin1Char('\n'));
}

void ResolveConnectionPaths(TDatabaseConnectionInfo &info, const QString &folder)
{
    // QDir takes an empty path for the current directory, so without this test paths would be
    // resolved against wherever the program runs.
    if (folder.isEmpty())
        return;
    const QDir base(folder);
    const TSourceDatabaseKind *kind = FindSourceDatabaseKind(info.FindConnectionKind());
    // For other kinds DBName is no path (the OLE DB kind keeps a connection string there), and
    // joining it with a folder would ruin it. The key file below is resolved whatever the kind.
    if (kind && kind->DBNameIsFile)
        ResolveUnder(base, info.DBName);
    if (IsKeyFileName(info.SSHPrivateKey))
        ResolveUnder(base, info.SSHPrivateKey);
}

void ResolveProjectPaths(TProjectInfo &project, const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QDir base(folder);
    ResolveConnectionPaths(*project.DatabaseConnection(), folder);
    if (project.ExportDir.isEmpty())
        project.ExportDir = folder;
    ResolveUnder(base, project.ExportDir);
    // The export file and the objects' folders are taken relative to the project folder, not to
    // ExportDir; empty ones stay empty.
    ResolveUnder(base, project.ExportFile);
    const TExportObjectList *objects = project.ExportTables();
    for (int i = 0; i < objects->Count(); ++i)
        ResolveUnder(base, objects->GetItem(i)->ExportDir);
}

QString RebasedPath(const QString &path, const QString &fromFolder, const QString &toFolder)
{
    if (!path.isEmpty() && !QFileInfo(path).isRelative())
        return path;
    const QString from = QDir(fromFolder).absolutePath();
    const QString to = QDir(toFolder).absolutePath();
    if (QDir::cleanPath(from) == QDir::cleanPath(to))
        return path;
    // Moving from "/p/old" to "/p/new", "out" gives the target "/p/old/out" and the result
    // "../old/out"; an empty path gives "../old".
    const QString target = QDir::cleanPath(QDir(from).filePath(path));
    const QString relative = QDir(to).relativeFilePath(target);
    if (relative.isEmpty())
        return QStringLiteral(".");
    // Between two Windows drives there is no relative path and relativeFilePath returns an
    // absolute one; the absolute target is used then.
    return QFileInfo(relative).isRelative() ? relative : target;
}

void RebaseConnectionPaths(TDatabaseConnectionInfo &info, const QString &fromFolder,
                           const QString &toFolder)
{
    const TSourceDatabaseKind *kind = FindSourceDatabaseKind(info.FindConnectionKind());
    if (kind && kind->DBNameIsFile && !info.DBName.isEmpty())
        info.DBName = RebasedPath(info.DBName, fromFolder, toFolder);
    if (IsKeyFileName(info.SSHPrivateKey))
        info.SSHPrivateKey = RebasedPath(info.SSHPrivateKey, fromFolder, toFolder);
}

void RebaseProjectPaths(TProjectInfo &project, const QString &fromFolder,
                        const QString &toFolder)
{
    RebaseConnectionPaths(*project.DatabaseConnection(), fromFolder, toFolder);
    // An empty folder is the project's own: after the move it must name the old one.
    project.ExportDir = RebasedPath(project.ExportDir, fromFolder, toFolder);
    // An empty value has to stay empty here and for the objects below; RebasedPath would turn it
    // into the old folder.
    if (!project.ExportFile.isEmpty())
        project.ExportFile = RebasedPath(project.ExportFile, fromFolder, toFolder);
    TExportObjectList *objects = project.ExportTables();
    for (int i = 0; i < objects->Count(); ++i) {
        TExportedObjectInfo *object = objects->GetItem(i);
        if (!object->ExportDir.isEmpty())
            object->ExportDir = RebasedPath(object->ExportDir, fromFolder, toFolder);
    }
}

std::unique_ptr<TCoreDatabase> CreateSourceDatabaseIn(const TDatabaseConnectionInfo &info,
                                                      const QString &folder)
{
    // Resolving works on a copy, so the caller's info keeps its relative paths.
    TDatabaseConnectionInfo resolved;
    resolved.Assign(&info);
    ResolveConnectionPaths(resolved, folder);
    std::unique_ptr<TCoreDatabase> database = CreateSourceDatabase(resolved);
    database->FileFolder = folder;
    return database;
}

void ResolveDatabasePaths(TCoreDatabase &database, int kind, const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QDir base(folder);
    const TSourceDatabaseKind *record = FindSourceDatabaseKind(kind);
    if (record && record->DBNameIsFile) {
        QString name = database.GetName();
        ResolveUnder(base, name);
        database.SetName(name);
    }
    if (auto *ssh = dynamic_cast<ISSHCore *>(&database)) {
        QString key = ssh->GetSSHPrivateKey();
        if (IsKeyFileName(key)) {
            ResolveUnder(base, key);
            ssh->SetSSHPrivateKey(key);
        }
    }
    database.FileFolder = folder;
}
