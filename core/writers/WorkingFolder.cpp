#include "core/writers/WorkingFolder.h"

#include "core/system/SystemFunx.h"
#include "core/writers/CoreDataWriter.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

/// Names of scratch files in a working folder (never committed).
const QByteArray ScratchPrefix = "~tarnwick-";

[[noreturn]] void Fail(const QString &what, const QString &path, int error)
{
    throw EDataWriterError(QStringLiteral("%1 '%2'. %3").arg(what, path, SystemErrorText(error)));
}

/// mkdir -p with the reason of the first failure; 0 when the folder exists.
int MakeFolders(const QString &folder)
{
    const QByteArray path = Native(folder);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const QString parent = QFileInfo(folder).path();
    if (parent != folder) {
        if (const int error = MakeFolders(parent))
            return error;
    }
    if (::mkdir(path.constData(), 0777) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

/// Names of the entries of \a folder (without "." and ".."); empty when it cannot be read.
std::vector<QByteArray> Entries(const QByteArray &folder)
{
    std::vector<QByteArray> names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

/// Removes \a folder (a working folder: files, and folders of files a writer built there).
void RemoveTree(const QByteArray &folder)
{
    for (const QByteArray &name : Entries(folder)) {
        const QByteArray path = folder + '/' + name;
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            RemoveTree(path);
        else
            ::unlink(path.constData());
    }
    ::rmdir(folder.constData());
}

/// Removes what \a folder (an open folder) holds, wherever the folder now is.
void RemoveContentsAt(int folder)
{
    const int fd = ::dup(folder);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::pair<QByteArray, bool>> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        const bool isDir = ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                           && S_ISDIR(st.st_mode);
        names.emplace_back(name, isDir);
    }
    ::closedir(dir);
    for (const auto &[name, isDir] : names) {
        if (isDir) {
            const int sub = ::openat(folder, name.constData(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                RemoveContentsAt(sub);
                ::close(sub);
            }
            ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.constData(), 0);
        }
    }
}

void SyncFile(const QByteArray &path, const QString &target)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail(QStringLiteral("Unable to save the file"), target, errno);
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        Fail(QStringLiteral("Unable to save the file"), target, error);
    }
    ::close(fd);
}

void SyncFolder(const QString &folder)
{
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);   // the renames themselves reach the disk
        ::close(fd);
    }
}

} // namespace

TWorkingFolder::TWorkingFolder() = default;

TWorkingFolder::~TWorkingFolder() { Discard(); }

QString TWorkingFolder::Prefix(const QString &name)
{
    // A name too long to take a prefix and a suffix within a file name's 255 bytes is
    // represented by its hash.
    QString shown = name;
    if (Native(name).size() > 200)
        shown = QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
    return QLatin1Char('.') + shown + QStringLiteral(".tarnwick-");
}

int TWorkingFolder::RemoveStale(const QString &folder, const QString &name)
{
    const QByteArray prefix = Native(Prefix(name));
    const QByteArray dir = Native(folder);
    int removed = 0;
    for (const QByteArray &entry : Entries(dir)) {
        if (!entry.startsWith(prefix) || entry.size() != prefix.size() + 6)
            continue;
        const QByteArray path = dir + '/' + entry;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A live run holds its folder's lock for as long as the folder is in use.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            RemoveTree(path);
            ++removed;
        }
        ::close(fd);
    }
    return removed;
}

void TWorkingFolder::Open(const QString &target)
{
    Discard();
    for (const QChar c : target)
        if (c.unicode() < 32 || c.unicode() == 127)
            throw EDataWriterError(
                QStringLiteral("The file name '%1' holds a control character (code %2).")
                    .arg(QString(target).replace(c, u'?'))
                    .arg(c.unicode()));
    QFileInfo info(target);
    // Through a link the file it points to is replaced, not the link.
    if (info.isSymLink() && info.exists())
        info.setFile(info.canonicalFilePath());
    const QString absolute = info.absoluteFilePath();
    if (info.isDir())
        Fail(QStringLiteral("Cannot create file"), absolute, EISDIR);
    const QString folder = info.absolutePath();
    if (info.exists() && !info.isFile()) {
        m_target = absolute;
        m_folder = folder;
        m_direct = true;
        return;
    }
    if (const int error = MakeFolders(folder))
        Fail(QStringLiteral("Cannot create the folder"), folder, error);
    RemoveStale(folder, info.fileName());

    QByteArray pattern = Native(folder + QLatin1Char('/') + Prefix(info.fileName())) + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        Fail(QStringLiteral("Cannot create file"), absolute, errno);
    const int fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        ::rmdir(pattern.constData());
        Fail(QStringLiteral("Cannot create file"), absolute, error);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        ::rmdir(pattern.constData());
        Fail(QStringLiteral("Cannot create file"), absolute, error);
    }
    m_lockFd = fd;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_target = absolute;
    m_folder = QFile::decodeName(pattern);
}

QString TWorkingFolder::GoneText() const
{
    return QStringLiteral("Unable to save the file '%1'. Its working folder '%2' was removed "
                          "while the file was written.")
        .arg(m_target, m_folder);
}

bool TWorkingFolder::StillInPlace() const
{
    if (m_lockFd < 0)
        return false;
    struct stat held {};
    struct stat named {};
    // A removed folder has no links left; one made again under the name is another folder.
    return ::fstat(m_lockFd, &held) == 0 && held.st_nlink > 0
           && ::lstat(Native(m_folder).constData(), &named) == 0 && S_ISDIR(named.st_mode)
           && named.st_dev == m_device && named.st_ino == m_inode;
}

QString TWorkingFolder::FilePath(const QString &name) const
{
    if (m_direct && name.isEmpty())
        return m_target;
    return m_folder + QLatin1Char('/') + (name.isEmpty() ? QFileInfo(m_target).fileName() : name);
}

void TWorkingFolder::Commit()
{
    if (m_direct) {
        Discard();
        return;
    }
    if (!IsOpen())
        return;
    const QString ownName = QFileInfo(m_target).fileName();
    const QString targetFolder = QFileInfo(m_target).path();
    // What was written went with a folder removed (or moved away) during the run: the run
    // must fail, not end as if the file were saved.
    if (!StillInPlace())
        throw EDataWriterError(GoneText());
    std::vector<QByteArray> names = Entries(Native(m_folder));
    {
        struct stat own {};
        const QByteArray ownPath = Native(m_folder) + '/' + Native(ownName);
        if (::lstat(ownPath.constData(), &own) != 0 || !S_ISREG(own.st_mode))
            throw EDataWriterError(QStringLiteral("Unable to save the file '%1'. It is missing "
                                                  "from its working folder '%2'.")
                                       .arg(m_target, m_folder));
    }
    // The target itself goes last: it is replaced only when what belongs to it is in place.
    std::stable_partition(names.begin(), names.end(),
                          [&](const QByteArray &n) { return QFile::decodeName(n) != ownName; });
    for (const QByteArray &name : names) {
        const QString file = targetFolder + QLatin1Char('/') + QFile::decodeName(name);
        const QByteArray from = Native(m_folder) + '/' + name;
        struct stat st {};
        // A writer's scratch files and folders stay behind and go with the folder.
        if (name.startsWith(ScratchPrefix) || ::lstat(from.constData(), &st) != 0
            || !S_ISREG(st.st_mode))
            continue;
        SyncFile(from, file);
        struct stat old {};
        if (::stat(Native(file).constData(), &old) == 0) {
            // Only a regular file is ever replaced (never a device, a pipe or a folder that
            // took the name while the file was written).
            if (!S_ISREG(old.st_mode))
                Fail(QStringLiteral("Unable to save the file"), file, EEXIST);
            ::chmod(from.constData(), old.st_mode & 07777);
        }
        if (::rename(from.constData(), Native(file).constData()) != 0)
            Fail(QStringLiteral("Unable to save the file"), file, errno);
    }
    SyncFolder(targetFolder);
    struct stat saved {};
    if (::stat(Native(m_target).constData(), &saved) != 0)
        Fail(QStringLiteral("Unable to save the file"), m_target, errno);
    Discard();
}

void TWorkingFolder::CommitFile(const QString &name, const QString &target, bool replace)
{
    const QByteArray from = Native(FilePath(name));
    const QByteArray to = Native(target);
    if (replace) {
        struct stat old {};
        if (::stat(to.constData(), &old) == 0 && !S_ISREG(old.st_mode))
            Fail(QStringLiteral("Unable to save the file"), target, EEXIST);
        if (::rename(from.constData(), to.constData()) != 0)
            Fail(QStringLiteral("Unable to save the file"), target, errno);
        return;
    }
    // A new name only: an existing file (or link) in the way is never replaced.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE)
        == 0)
        return;
    const int error = errno;
    if (error == EEXIST)
        throw EDataWriterError(QStringLiteral("File '%1' already exists!").arg(target));
    if (error != EINVAL && error != ENOSYS)
        Fail(QStringLiteral("Unable to save the file"), target, error);
    // File systems without the flag: a hard link fails on an existing name just the same.
    if (::link(from.constData(), to.constData()) != 0) {
        if (errno == EEXIST)
            throw EDataWriterError(QStringLiteral("File '%1' already exists!").arg(target));
        Fail(QStringLiteral("Unable to save the file"), target, errno);
    }
    ::unlink(from.constData());
}

void TWorkingFolder::SyncTargetFileSystem() const
{
    // (Nothing to sync for a target written in place.)
    if (m_lockFd >= 0)
        ::syncfs(m_lockFd);
}

void TWorkingFolder::Discard()
{
    if (m_direct) {
        m_direct = false;
        m_folder.clear();
        return;
    }
    if (m_lockFd < 0)
        return;
    // A folder made again under the name is someone else's: only ours is emptied, wherever
    // it went.
    if (StillInPlace())
        RemoveTree(Native(m_folder));
    else
        RemoveContentsAt(m_lockFd);
    ::close(m_lockFd);   // releases the lock
    m_lockFd = -1;
    m_folder.clear();
}

QString TWorkingFolder::TargetText(const QString &text) const
{
    if (m_folder.isEmpty() || m_direct)
        return text;
    QString result = text;
    return result.replace(m_folder + QLatin1Char('/'),
                          QFileInfo(m_target).path() + QLatin1Char('/'));
}
