#include "core/writers/WorkingFolder.h"

#include "core/system/SystemFunx.h"
#include "core/writers/CoreDataWriter.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <atomic>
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

/// Names of the entries of \a dir (without "." and ".."), which it closes; empty for none.
std::vector<QByteArray> ReadNames(DIR *dir)
{
    std::vector<QByteArray> names;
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

/// Names of the entries of \a folder; empty when it cannot be read.
std::vector<QByteArray> Entries(const QByteArray &folder)
{
    return ReadNames(::opendir(folder.constData()));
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

/// Names of the entries of the open folder \a folder; empty when it cannot be read.
std::vector<QByteArray> EntriesAt(int folder)
{
    const int fd = ::dup(folder);
    if (fd < 0)
        return {};
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return {};
    }
    ::rewinddir(dir);   // the duplicate shares its position with the held descriptor
    return ReadNames(dir);
}

/// Removes what \a folder (an open folder) holds, wherever the folder now is.
void RemoveContentsAt(int folder)
{
    for (const QByteArray &name : EntriesAt(folder)) {
        struct stat st {};
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(st.st_mode)) {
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

/// Syncs the file \a name of the open folder \a folder to the disk.
void SyncFileAt(int folder, const QByteArray &name, const QString &target)
{
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        Fail(QStringLiteral("Unable to save the file"), target, errno);
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        Fail(QStringLiteral("Unable to save the file"), target, error);
    }
    ::close(fd);
}

bool SameFile(const struct stat &st, unsigned long long device, unsigned long long inode)
{
    return st.st_dev == device && st.st_ino == inode;
}

/// Six letters or digits, as mkdtemp uses them.
QByteArray RandomSuffix()
{
    static const char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(6, '0');
    for (char &c : suffix)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return suffix;
}

std::atomic<TWorkingFolder::TMovedHook> MovedHook{nullptr};
std::atomic<bool> NoExchange{false};

} // namespace

bool HeldFolderIsAt(int fd, const QString &path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && held.st_nlink > 0
           && ::stat(Native(path).constData(), &named) == 0
           && SameFile(named, held.st_dev, held.st_ino);
}

struct TWorkingFolder::TPlaced
{
    QByteArray Name;
    /// Added: it replaced no file (undone by removing it, when it is still the same file).
    /// Exchanged: the earlier file is in the working folder under the same name. Aside: the
    /// earlier file is in the working folder as Kept.
    enum { Added, Exchanged, Aside } How;
    QByteArray Kept;
    bool InPlace;                ///< the new file has the name (Aside: it may not)
    unsigned long long Device;   ///< of the file put in place (Added)
    unsigned long long Inode;
};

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

void TWorkingFolder::SetMovedHook(TMovedHook hook)
{
    MovedHook = hook;
}

void TWorkingFolder::SetNoExchange(bool noExchange)
{
    NoExchange = noExchange;
}

void TWorkingFolder::Open(const QString &target)
{
    Discard();
    if (const QString problem = OutputFileNameProblemText(target); !problem.isEmpty())
        throw EDataWriterError(problem);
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

    // The working folder is made in the target's folder as held from now on, so that the
    // commit puts the files into that very folder.
    const int folderFd =
        ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        Fail(QStringLiteral("Cannot create file"), absolute, errno);
    const QByteArray prefix = Native(Prefix(info.fileName()));
    QByteArray name;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        name = prefix + RandomSuffix();
        error = ::mkdirat(folderFd, name.constData(), 0700) == 0 ? 0 : errno;
    }
    if (error != 0) {
        ::close(folderFd);
        Fail(QStringLiteral("Cannot create file"), absolute, error);
    }
    const int fd =
        ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0) {
        const int failure = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR);
        ::close(folderFd);
        Fail(QStringLiteral("Cannot create file"), absolute, failure);
    }
    m_lockFd = fd;
    m_folderFd = folderFd;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_target = absolute;
    m_folder = folder + QLatin1Char('/') + QFile::decodeName(name);
}

QString TWorkingFolder::GoneText() const
{
    return QStringLiteral("Unable to save the file '%1'. Its working folder '%2' was removed "
                          "while the file was written.")
        .arg(m_target, m_folder);
}

bool TWorkingFolder::FolderInPlace() const
{
    return m_folderFd >= 0 && HeldFolderIsAt(m_folderFd, QFileInfo(m_target).path());
}

bool TWorkingFolder::WorkingFolderInHeldFolder() const
{
    if (m_lockFd < 0 || m_folderFd < 0)
        return false;
    struct stat held {};
    struct stat named {};
    // A removed folder has no links left; one made again under the name is another folder.
    return ::fstat(m_lockFd, &held) == 0 && held.st_nlink > 0
           && ::fstatat(m_folderFd, Native(QFileInfo(m_folder).fileName()).constData(), &named,
                        AT_SYMLINK_NOFOLLOW)
                  == 0
           && S_ISDIR(named.st_mode) && SameFile(named, m_device, m_inode);
}

bool TWorkingFolder::StillInPlace() const
{
    return WorkingFolderInHeldFolder() && FolderInPlace();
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
    std::vector<QByteArray> names;
    {
        struct stat own {};
        if (::fstatat(m_lockFd, Native(ownName).constData(), &own, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(own.st_mode))
            throw EDataWriterError(QStringLiteral("Unable to save the file '%1'. It is missing "
                                                  "from its working folder '%2'.")
                                       .arg(m_target, m_folder));
    }
    // Every file is on the disk, and every name it takes is free or a file it may replace,
    // before the first one moves: what can be known to fail fails with nothing moved.
    for (const QByteArray &name : EntriesAt(m_lockFd)) {
        struct stat st {};
        // A writer's scratch files and folders stay behind and go with the folder.
        if (name.startsWith(ScratchPrefix)
            || ::fstatat(m_lockFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(st.st_mode))
            continue;
        const QString file = targetFolder + QLatin1Char('/') + QFile::decodeName(name);
        SyncFileAt(m_lockFd, name, file);
        struct stat old {};
        if (::fstatat(m_folderFd, name.constData(), &old, 0) == 0) {
            // Only a regular file is ever replaced (never a device, a pipe or a folder that
            // took the name while the file was written).
            if (!S_ISREG(old.st_mode))
                Fail(QStringLiteral("Unable to save the file"), file, EEXIST);
            ::fchmodat(m_lockFd, name.constData(), old.st_mode & 07777, 0);
        }
        names.push_back(name);
    }
    // The target itself goes last: it is replaced only when what belongs to it is in place.
    // The earlier files it replaces stay in the working folder until it is, and go back
    // should it fail: the folder then holds the earlier files, all of them, never an earlier
    // table with a new memo or an earlier document with a new schema.
    std::stable_partition(names.begin(), names.end(),
                          [&](const QByteArray &n) { return QFile::decodeName(n) != ownName; });
    // Every move goes from the held working folder into the held target folder, whatever
    // their paths lead to meanwhile: a folder swapped between two moves gets all the files.
    std::vector<TPlaced> placed;
    for (const QByteArray &name : names) {
        const QString file = targetFolder + QLatin1Char('/') + QFile::decodeName(name);
        const bool own = QFile::decodeName(name) == ownName;
        const int error = own ? (::renameat(m_lockFd, name.constData(), m_folderFd,
                                            name.constData()) == 0 ? 0 : errno)
                              : Place(name, placed);
        if (error != 0) {
            const QString text = QStringLiteral("Unable to save the file '%1'. %2")
                                     .arg(file, SystemErrorText(error));
            const QString undone = PutBack(placed);
            throw EDataWriterError(undone.isEmpty() ? text : text + QLatin1Char('.') + undone);
        }
        if (const TMovedHook hook = MovedHook)
            hook(file);
    }
    ::fsync(m_folderFd);   // the renames themselves reach the disk
    // The files are whole in the folder that was the target's; under the target's path only
    // when that folder is still there. (The earlier files they replaced go with the working
    // folder.)
    if (!FolderInPlace())
        throw EDataWriterError(
            QStringLiteral("Unable to save the file '%1'. Its folder '%2' was moved away or "
                           "replaced while the file was put in place.")
                .arg(m_target, targetFolder));
    struct stat saved {};
    if (::fstatat(m_folderFd, Native(ownName).constData(), &saved, 0) != 0)
        Fail(QStringLiteral("Unable to save the file"), m_target, errno);
    Discard();
}

int TWorkingFolder::Place(const QByteArray &name, std::vector<TPlaced> &placed)
{
    TPlaced done{name, TPlaced::Added, QByteArray(), true, 0, 0};
    // Twice at most: a file that takes the free name between the look and the move is
    // replaced as an earlier file, not overwritten.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // (A link under the name is replaced itself, as a rename over it does.)
        struct stat old {};
        if (::fstatat(m_folderFd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return errno;
            int rc = ::renameat2(m_lockFd, name.constData(), m_folderFd, name.constData(),
                                 RENAME_NOREPLACE);
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS))
                rc = ::renameat(m_lockFd, name.constData(), m_folderFd, name.constData());
            if (rc != 0 && errno == EEXIST)
                continue;
            if (rc != 0)
                return errno;
            struct stat now {};
            if (::fstatat(m_folderFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
                done.Device = now.st_dev;
                done.Inode = now.st_ino;
            }
            placed.push_back(done);
            return 0;
        }
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
            return EEXIST;
        // The new file and the earlier one change places in one step: the earlier one is
        // then in the working folder under its name.
        if (!NoExchange) {
            if (::renameat2(m_lockFd, name.constData(), m_folderFd, name.constData(),
                            RENAME_EXCHANGE)
                == 0) {
                done.How = TPlaced::Exchanged;
                placed.push_back(done);
                return 0;
            }
            if (errno != EINVAL && errno != ENOSYS)
                return errno;
        }
        // A file system that cannot exchange two names: the earlier file goes aside into the
        // working folder first, then the new one takes its name.
        done.How = TPlaced::Aside;
        done.Kept = ScratchPrefix + "earlier-" + QByteArray::number(qulonglong(placed.size()));
        if (::renameat(m_folderFd, name.constData(), m_lockFd, done.Kept.constData()) != 0)
            return errno;
        if (::renameat(m_lockFd, name.constData(), m_folderFd, name.constData()) != 0) {
            const int error = errno;
            done.InPlace = false;
            placed.push_back(done);   // the earlier file goes back with the others
            return error;
        }
        placed.push_back(done);
        return 0;
    }
    return EEXIST;
}

QString TWorkingFolder::PutBack(std::vector<TPlaced> &placed)
{
    const QString targetFolder = QFileInfo(m_target).path();
    QStringList failures;
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        const QString file = targetFolder + QLatin1Char('/') + QFile::decodeName(it->Name);
        int rc = 0;
        switch (it->How) {
        case TPlaced::Added: {
            // Only the file this commit put there goes.
            struct stat now {};
            if (::fstatat(m_folderFd, it->Name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
                && SameFile(now, it->Device, it->Inode))
                rc = ::unlinkat(m_folderFd, it->Name.constData(), 0);
            if (rc != 0)
                failures << QStringLiteral("The new file '%1' could not be removed (%2).")
                                .arg(file, SystemErrorText(errno));
            break;
        }
        case TPlaced::Exchanged:
        case TPlaced::Aside: {
            const QByteArray &from = it->How == TPlaced::Aside ? it->Kept : it->Name;
            if (::renameat(m_lockFd, from.constData(), m_folderFd, it->Name.constData()) == 0)
                break;
            const QString error = SystemErrorText(errno);
            const QString kept = m_folder + QLatin1Char('/') + QFile::decodeName(from);
            failures << (it->InPlace
                             ? QStringLiteral("The earlier file '%1' could not be put back "
                                              "(%2): '%1' is the new one, and the earlier one "
                                              "is kept as '%3'.")
                                   .arg(file, error, kept)
                             : QStringLiteral("The earlier file '%1' could not be put back "
                                              "(%2): it is kept as '%3'.")
                                   .arg(file, error, kept));
            break;
        }
        }
    }
    placed.clear();
    if (failures.isEmpty())
        return QString();
    // What could not be put back stays where the message says: the working folder is left as
    // it is (a run that writes the file again removes it).
    ::fsync(m_folderFd);
    ::close(m_lockFd);
    m_lockFd = -1;
    ::close(m_folderFd);
    m_folderFd = -1;
    m_folder.clear();
    return QLatin1Char(' ') + failures.join(QLatin1Char(' '));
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
    // Only our folder is emptied, wherever it went (one made again under its name is someone
    // else's); it is removed from the target's folder wherever that went.
    RemoveContentsAt(m_lockFd);
    if (WorkingFolderInHeldFolder())
        ::unlinkat(m_folderFd, Native(QFileInfo(m_folder).fileName()).constData(),
                   AT_REMOVEDIR);
    ::close(m_lockFd);   // releases the lock
    m_lockFd = -1;
    ::close(m_folderFd);
    m_folderFd = -1;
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
