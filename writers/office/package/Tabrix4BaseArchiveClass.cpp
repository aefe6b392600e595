#include "writers/office/package/Tabrix4BaseArchiveClass.h"

#include "writers/office/Tabrix4Common.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace Office {

namespace {

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString ZipErrorText(int code, int error)
{
    if (code == ZIP_ERRNO)
        return ErrnoText(error);
    switch (code) {
    case ZIP_PARAMERROR: return QStringLiteral("invalid parameter");
    case ZIP_BADZIPFILE: return QStringLiteral("bad zip file");
    case ZIP_INTERNALERROR: return QStringLiteral("internal error of the zip writer");
    default: return QStringLiteral("zip error %1").arg(code);
    }
}

/// Creates a new, empty file of a unique name beside \a target (with the permissions a newly
/// created file gets) and returns its name.
QString CreateSiblingFile(const QString &target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral("%1.%2.part")
                                 .arg(target)
                                 .arg(QRandomGenerator::global()->generate(), 8, 16,
                                      QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            throw ETabrixError(QStringLiteral("Cannot create the file '%1': %2")
                                   .arg(name, ErrnoText(errno)));
    }
    throw ETabrixError(QStringLiteral("Cannot create a temporary file beside '%1'").arg(target));
}

void Unlink(const QString &name) { ::unlink(QFile::encodeName(name).constData()); }

} // namespace

namespace {

/// Removes the package folders of this user in the temporary folder that no live package
/// holds (a run killed outright leaves its folder; each live one is locked).
void RemoveStalePackageFolders()
{
    const QDir temp(QDir::tempPath());
    const QStringList names = temp.entryList({QStringLiteral("tarnwick-package-??????")},
                                             QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QString path = temp.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::getuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            QDir(path).removeRecursively();
        ::close(fd);
    }
}

} // namespace

TBaseArchiveClass::TBaseArchiveClass()
{
    RemoveStalePackageFolders();
    m_tempDir = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                + QStringLiteral("/tarnwick-package-XXXXXX"));
    if (!m_tempDir->isValid())
        throw ETabrixError(QStringLiteral("Cannot create a temporary folder in '%1': %2")
                               .arg(QDir::tempPath(), m_tempDir->errorString()));
    m_tempFolder = m_tempDir->path();
    // Held while the package lives: the next package's sweep leaves this folder alone.
    m_lockFd = ::open(QFile::encodeName(m_tempFolder).constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_lockFd >= 0)
        ::flock(m_lockFd, LOCK_EX);
}

TBaseArchiveClass::~TBaseArchiveClass()
{
    m_tempDir.reset();   // removes the tree
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}


QString TBaseArchiveClass::TempPath(const QString &relative) const
{
    return m_tempFolder + QLatin1Char('/') + relative;
}

void TBaseArchiveClass::DeleteTempFolder()
{
    if (m_tempDir) {
        m_tempDir->remove();
        m_tempDir.reset();
    }
    m_tempFolder.clear();
}

void TBaseArchiveClass::ZipFolder(const QStringList &leading, const QStringList &stored)
{
    if (m_tempFolder.isEmpty())
        throw ETabrixError(QStringLiteral("The package folder was already deleted"));
    const QString target = QFileInfo(m_fileName).absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw ETabrixError(FormatText(sDirectoryNotCreated, folder));

    // Entries: the leading ones that exist, in their order, then every other file by name.
    QStringList files;
    QDirIterator it(m_tempFolder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(m_tempFolder).relativeFilePath(it.next()));
    files.sort();
    QStringList entries;
    for (const QString &name : leading)
        if (files.removeOne(name))
            entries.append(name);
    entries += files;

    const QString archive = CreateSiblingFile(target);
    try {
        WriteArchive(archive, entries, stored);
        if (::rename(QFile::encodeName(archive).constData(),
                     QFile::encodeName(target).constData())
            != 0)
            throw ETabrixError(QStringLiteral("Cannot write the file '%1': %2")
                                   .arg(target, ErrnoText(errno)));
    } catch (...) {
        Unlink(archive);
        DeleteTempFolder();
        throw;
    }
    DeleteTempFolder();
}

void TBaseArchiveClass::WriteArchive(const QString &archive, const QStringList &entries,
                                     const QStringList &stored)
{
    const QByteArray archiveName = QFile::encodeName(archive);
    errno = 0;
    zipFile zip = zipOpen64(archiveName.constData(), APPEND_STATUS_CREATE);
    if (!zip)
        throw ETabrixError(QStringLiteral("Cannot create the package '%1': %2")
                               .arg(archive, ErrnoText(errno ? errno : EIO)));
    auto fail = [&](const QString &entry, int code) {
        const int error = errno ? errno : EIO;
        const QString reason = ZipErrorText(code, error);
        zipClose(zip, nullptr);
        throw ETabrixError(entry.isEmpty()
                               ? QStringLiteral("Cannot write the package '%1': %2")
                                     .arg(m_fileName, reason)
                               : QStringLiteral("Cannot write '%1' into the package '%2': %3")
                                     .arg(entry, m_fileName, reason));
    };
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (const QString &entry : entries) {
        const QString path = TempPath(entry);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            const QString reason = file.errorString();
            zipClose(zip, nullptr);
            throw ETabrixError(QStringLiteral("Cannot read the package part '%1': %2")
                                   .arg(path, reason));
        }
        zip_fileinfo info;
        std::memset(&info, 0, sizeof info);
        const QDateTime modified = QFileInfo(file).lastModified().toLocalTime();
        info.tmz_date.tm_sec = uInt(modified.time().second());
        info.tmz_date.tm_min = uInt(modified.time().minute());
        info.tmz_date.tm_hour = uInt(modified.time().hour());
        info.tmz_date.tm_mday = uInt(modified.date().day());
        info.tmz_date.tm_mon = uInt(modified.date().month() - 1);
        info.tmz_date.tm_year = uInt(modified.date().year());
        const bool store = stored.contains(entry);
        const QByteArray name = entry.toUtf8();
        bool ascii = true;
        for (char c : name)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        const int zip64 = file.size() >= 0xFFFFFFFFLL ? 1 : 0;
        errno = 0;
        int rc = zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0,
                                         nullptr, store ? 0 : Z_DEFLATED, store ? 0 : 9, 0,
                                         -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                         0, 0, ascii ? 0 : (1 << 11), zip64);
        if (rc != ZIP_OK)
            fail(entry, rc);
        while (true) {
            const qint64 n = file.read(buffer.data(), buffer.size());
            if (n < 0) {
                const QString reason = file.errorString();
                zipCloseFileInZip(zip);
                zipClose(zip, nullptr);
                throw ETabrixError(QStringLiteral("Cannot read the package part '%1': %2")
                                       .arg(path, reason));
            }
            if (n == 0)
                break;
            errno = 0;
            rc = zipWriteInFileInZip(zip, buffer.constData(), unsigned(n));
            if (rc != ZIP_OK)
                fail(entry, rc);
        }
        errno = 0;
        rc = zipCloseFileInZip(zip);
        if (rc != ZIP_OK)
            fail(entry, rc);
    }
    errno = 0;
    const int rc = zipClose(zip, nullptr);
    if (rc != ZIP_OK) {
        const int error = errno ? errno : EIO;
        throw ETabrixError(QStringLiteral("Cannot write the package '%1': %2")
                               .arg(m_fileName, ZipErrorText(rc, error)));
    }
}

} // namespace Office
