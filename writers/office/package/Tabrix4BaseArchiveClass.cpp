/*
 * Collects the files of one office package in a private temporary folder and turns them into a
 * single ZIP file. The constructor makes and locks the folder; part files are then laid out there,
 * plain ones or ones deflated while written, and ComposeEntry may join several into one entry.
 * ZipFolder lists the tree, settles the order of the entries and has WriteArchive hand them to
 * TPackageZip, which copies finished deflate data and compresses plain files itself. Part streams
 * must be closed before ZipFolder, and a completed ZipFolder removes the folder, so it works once
 * per object.
 */
#include "writers/office/package/Tabrix4BaseArchiveClass.h"

#include "core/writers/WorkingFolder.h"
#include "writers/office/Tabrix4Common.h"
#include "writers/office/package/PackagePartStream.h"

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
    // Only ZIP_ERRNO points to the system error; for the other codes the errno value passed in is
    // ignored.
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
        // The random number is padded to eight hex digits, so "book.xlsx" may give
        // "book.xlsx.00c0ffee.part".
        const QString name = QStringLiteral("%1.%2.part")
                                 .arg(target)
                                 .arg(QRandomGenerator::global()->generate(), 8, 16,
                                      QLatin1Char('0'));
        // O_EXCL makes the check for an existing name and the creation one step, so two writers
        // can't end up with the same file.
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Only a name already taken is worth another try; a missing folder or a denied permission
        // would fail the same way each time.
        if (errno != EEXIST)
            throw ETabrixError(QStringLiteral("Cannot create the file '%1': %2")
                                   .arg(name, ErrnoText(errno)));
    }
    throw ETabrixError(QStringLiteral("Cannot create a temporary file beside '%1'").arg(target));
}

void Unlink(const QString &name) { ::unlink(QFile::encodeName(name).constData()); }

constexpr int DeflateLevel = Z_DEFAULT_COMPRESSION;
/// The level minizip is told of, for the entry's flags: zlib's default is 6.
constexpr int DeclaredLevel = 6;
// Size in bytes (1 MiB) of both the read buffer and the deflate output buffer, so memory use
// doesn't grow with the parts.
constexpr qsizetype ChunkSize = 1 << 20;

} // namespace

namespace {

/// Removes the package folders of this user in the temporary folder that no live package
/// holds (a run killed outright leaves its folder; each live one is locked).
void RemoveStalePackageFolders()
{
    const QDir temp(QDir::tempPath());
    // The six question marks match the six random characters of a package folder; the
    // "tarnwick-making-" names of the constructor don't fit the pattern.
    const QStringList names = temp.entryList({QStringLiteral("tarnwick-package-??????")},
                                             QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QString path = temp.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // A live builder holds an exclusive lock through its own descriptor, so the non-blocking
        // attempt fails here even within the same process. When it succeeds, the lock is kept
        // until the removal is done and the descriptor closed.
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
    // The folder is made under a name the sweep passes over, locked, and only then given the
    // package name: a sweep running meanwhile (another table's writer on the next thread,
    // another run) would otherwise find it unlocked and remove it under its owner.
    const QString temp = QDir::tempPath();
    QString lastError;
    for (int attempt = 0; attempt < 8 && m_tempFolder.isEmpty(); ++attempt) {
        // If this attempt doesn't reach the rename, the object deletes its folder when it goes out
        // of scope, so failed tries leave nothing behind.
        QTemporaryDir made(temp + QStringLiteral("/tarnwick-making-XXXXXX"));
        if (!made.isValid())
            throw ETabrixError(QStringLiteral("Cannot create a temporary folder in '%1': %2")
                                   .arg(temp, made.errorString()));
        const int fd = ::open(QFile::encodeName(made.path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The lock belongs to the open descriptor, not to the path, so it stays in force across
        // the rename below.
        if (fd >= 0)
            ::flock(fd, LOCK_EX);
        // The random suffix is carried over: "tarnwick-making-a1B2c3" becomes
        // "tarnwick-package-a1B2c3", which the sweep's pattern recognises.
        const QString named = temp + QStringLiteral("/tarnwick-package-") + made.path().right(6);
        // RENAME_NOREPLACE makes the call fail when the name exists; a plain rename would replace
        // an empty folder of that name. A failure leads to another attempt with a new suffix.
        if (::renameat2(AT_FDCWD, QFile::encodeName(made.path()).constData(), AT_FDCWD,
                        QFile::encodeName(named).constData(), RENAME_NOREPLACE)
            == 0) {
            // From here on the builder owns the folder and DeleteTempFolder removes it.
            made.setAutoRemove(false);
            m_tempFolder = named;
            m_lockFd = fd;
        } else {
            lastError = QString::fromLocal8Bit(std::strerror(errno));
            if (fd >= 0)
                ::close(fd);
        }
    }
    if (m_tempFolder.isEmpty())
        throw ETabrixError(QStringLiteral("Cannot create a temporary folder in '%1': %2")
                               .arg(temp, lastError));
}

TBaseArchiveClass::~TBaseArchiveClass()
{
    // The tree goes before the lock is released, so that a sweep elsewhere doesn't start removing
    // the same folder at the same time.
    DeleteTempFolder();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}


void TBaseArchiveClass::SetFileName(const QString &name)
{
    m_fileName = name;
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    // Held open, the folder keeps its identity: one made again under its name is another.
    const QString folder = QFileInfo(QFileInfo(name).absoluteFilePath()).absolutePath();
    // Stays -1 when the folder can't be opened, for instance because it doesn't exist yet;
    // ZipFolder then creates it instead of comparing identities.
    m_folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

QString TBaseArchiveClass::TempPath(const QString &relative) const
{
    return m_tempFolder + QLatin1Char('/') + relative;
}

void TBaseArchiveClass::DeleteTempFolder()
{
    // The guard matters: QDir takes an empty path as the current directory, which would then be
    // removed. It also makes repeated calls harmless, as when the destructor follows ZipFolder.
    if (!m_tempFolder.isEmpty())
        QDir(m_tempFolder).removeRecursively();
    m_tempFolder.clear();
}

std::unique_ptr<TQuickFileStream> TBaseArchiveClass::CreatePartStream(const QString &relative,
                                                                      int bufferSize)
{
    return CreatePartStream(relative, bufferSize, TDeflateEffort::Default);
}

std::unique_ptr<TQuickFileStream> TBaseArchiveClass::CreatePartStream(const QString &relative,
                                                                      int bufferSize,
                                                                      TDeflateEffort effort)
{
    // Shared between the stream, which fills it on Close, and m_deflated, so size and CRC outlive
    // the stream and can be read when the archive is written.
    auto result = std::make_shared<TDeflatedPart>();
    auto stream = std::make_unique<TPackagePartStream>(TempPath(relative), bufferSize, effort,
                                                       result);
    // Registered after the stream was constructed, so a constructor that throws leaves no record.
    // A second stream for the same relative path replaces the earlier record.
    m_deflated.insert(relative, std::move(result));
    return stream;
}

void TBaseArchiveClass::ComposeEntry(const QString &entry, const QStringList &segments)
{
    // A second call for the same entry replaces its segment list. The files aren't looked at until
    // ZipFolder, so they may be written after this call.
    m_composed.insert(entry, segments);
}

void TBaseArchiveClass::ZipFolder(const QStringList &leading, const QStringList &stored)
{
    if (m_tempFolder.isEmpty())
        throw ETabrixError(QStringLiteral("The package folder was already deleted"));
    const QString target = QFileInfo(m_fileName).absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    if (m_folderFd >= 0) {
        // The folder the package was meant for is gone or another one: it is not made again
        // (nor written into) for a package that nobody will take.
        if (!HeldFolderIsAt(m_folderFd, folder))
            throw ETabrixError(QStringLiteral("Cannot write the file '%1': its folder was "
                                              "removed or replaced while the package was built")
                                   .arg(target));
    } else if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        throw ETabrixError(FormatText(sDirectoryNotCreated, folder));
    }

    // Entries: the leading ones that exist, in their order, then every other file by name;
    // the segments of a composed entry stand in for it.
    QStringList files;
    // Hidden files must be included, since names starting with a dot, such as "_rels/.rels", are
    // regular package parts.
    QDirIterator it(m_tempFolder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(m_tempFolder).relativeFilePath(it.next()));
    for (auto c = m_composed.cbegin(); c != m_composed.cend(); ++c) {
        // With "sheet.xml" composed of "head" and "body", both segment files leave the list and
        // "sheet.xml" joins it, although no file of that name need exist. A segment that bears the
        // entry's own name is taken out and then added back as the entry.
        for (const QString &segment : c.value())
            files.removeAll(segment);
        if (!files.contains(c.key()))
            files.append(c.key());
    }
    // Directory iteration and the hash have no fixed order; sorting makes the order of the entries
    // depend on the names alone.
    files.sort();
    QStringList entries;
    for (const QString &name : leading)
        if (files.removeOne(name))
            entries.append(name);
    entries += files;

    // Being in the target's folder keeps the later rename within one file system, where it
    // replaces the target in a single step. An exception up to this point leaves the temporary
    // tree to the destructor.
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

namespace {

/// Writes the entries of one package, one at a time; every failure closes the archive and
/// raises ETabrixError naming the entry.
class TPackageZip
{
public:
    TPackageZip(const QString &archive, const QString &packageName)
        : m_packageName(packageName), m_buffer(ChunkSize, Qt::Uninitialized)
    {
        const QByteArray archiveName = QFile::encodeName(archive);
        // Cleared so that an old error isn't reported as the reason; if the library fails without
        // setting errno, EIO stands in.
        errno = 0;
        m_zip = zipOpen64(archiveName.constData(), APPEND_STATUS_CREATE);
        if (!m_zip)
            throw ETabrixError(QStringLiteral("Cannot create the package '%1': %2")
                                   .arg(archive, ErrnoText(errno ? errno : EIO)));
        m_out.resize(size_t(ChunkSize));
    }

    ~TPackageZip()
    {
        // Needed when an exception interrupts the compression of a plain file, because the zlib
        // state owns memory of its own.
        if (m_zReady)
            deflateEnd(&m_z);
        // Close and Fail set m_zip to null, so this closes only an archive abandoned by some other
        // exception, such as the one for an unclosed part.
        if (m_zip)
            zipClose(m_zip, nullptr);
    }

    /// A stored entry of one plain file.
    void AddStored(const QString &entry, const QString &path)
    {
        m_entry = entry;
        QFile file(path);
        OpenPart(file);
        // ZIP's ordinary size fields have 32 bits and the value 0xFFFFFFFF marks the ZIP64 form,
        // so the larger form starts at exactly that size. It must be chosen here, before any data
        // is written.
        Open(entry, QFileInfo(file).lastModified(), false, file.size() >= 0xFFFFFFFFLL);
        while (const qint64 n = ReadPart(file))
            Check(zipWriteInFileInZip(m_zip, m_buffer.constData(), unsigned(n)));
        Check(zipCloseFileInZip(m_zip));
    }

    /// A deflated entry of \a segments (path and, for a part stream, its deflate result).
    void AddDeflated(const QString &entry,
                     const QList<QPair<QString, const TDeflatedPart *>> &segments)
    {
        m_entry = entry;
        qint64 total = 0;
        QDateTime modified;
        for (const auto &segment : segments) {
            const QFileInfo info(segment.first);
            // The total counts uncompressed bytes. A plain file of 1,000 bytes followed by a part
            // that took in 5,000,000 bytes and occupies 400,000 on disk gives 5,001,000.
            total += segment.second ? segment.second->Size : info.size();
            modified = qMax(modified, info.lastModified());
        }
        Open(entry, modified, true, total >= 0xFFFFFFFFLL);
        quint32 crc = 0;
        bool plain = false;   // the plain deflate stream holds data not ended yet
        for (const auto &segment : segments) {
            QFile file(segment.first);
            OpenPart(file);
            if (const TDeflatedPart *part = segment.second) {
                // Ends the run of plain files on a byte boundary without a final block, so the
                // part's own deflate data can follow directly. A final block here would make
                // readers stop before the part.
                if (plain) {
                    DeflatePlain(nullptr, 0, Z_SYNC_FLUSH);
                    EndPlain();
                    plain = false;
                }
                // The file already holds deflate data, so its bytes are copied without being
                // inflated or compressed again.
                while (const qint64 n = ReadPart(file))
                    Check(zipWriteInFileInZip(m_zip, m_buffer.constData(), unsigned(n)));
                // Derives the CRC of the joined data from the two CRCs and the uncompressed length
                // of the second piece, so the part's original bytes aren't needed. For a first
                // segment, the starting value 0 simply yields the part's own CRC.
                crc = quint32(crc32_combine(crc, part->Crc, z_off_t(part->Size)));
            } else {
                // Does nothing while a run is under way, so neighbouring plain files share one
                // deflate stream.
                StartPlain();
                plain = true;
                while (const qint64 n = ReadPart(file)) {
                    // Taken from the bytes before compression, since the entry's CRC covers the
                    // uncompressed content.
                    crc = quint32(crc32_z(crc, reinterpret_cast<const Bytef *>(
                                                   m_buffer.constData()), size_t(n)));
                    DeflatePlain(m_buffer.constData(), n, Z_NO_FLUSH);
                }
            }
        }
        if (plain) {
            DeflatePlain(nullptr, 0, Z_FINISH);
            EndPlain();
        } else {
            // The part streams end in a sync flush: an empty final block ends the data.
            static const char end[] = {0x03, 0x00};
            Check(zipWriteInFileInZip(m_zip, end, 2));
        }
        // In raw mode the library sees just compressed bytes, so the uncompressed size and CRC
        // have to be supplied.
        Check(zipCloseFileInZipRaw64(m_zip, ZPOS64_T(total), uLong(crc)));
    }

    void Close()
    {
        m_entry.clear();
        errno = 0;
        const int rc = zipClose(m_zip, nullptr);
        // Cleared before the result is examined, so the destructor doesn't close the handle again
        // if this throws.
        m_zip = nullptr;
        if (rc != ZIP_OK) {
            const int error = errno ? errno : EIO;
            throw ETabrixError(QStringLiteral("Cannot write the package '%1': %2")
                                   .arg(m_packageName, ZipErrorText(rc, error)));
        }
    }

private:
    void Open(const QString &entry, const QDateTime &modifiedAt, bool raw, bool zip64)
    {
        zip_fileinfo info;
        std::memset(&info, 0, sizeof info);
        const QDateTime modified = modifiedAt.toLocalTime();
        info.tmz_date.tm_sec = uInt(modified.time().second());
        info.tmz_date.tm_min = uInt(modified.time().minute());
        info.tmz_date.tm_hour = uInt(modified.time().hour());
        info.tmz_date.tm_mday = uInt(modified.date().day());
        // Qt counts months from 1 and tm_mon from 0, so March, 3 in Qt, is passed as 2.
        info.tmz_date.tm_mon = uInt(modified.date().month() - 1);
        info.tmz_date.tm_year = uInt(modified.date().year());
        const QByteArray name = entry.toUtf8();
        bool ascii = true;
        for (char c : name)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        errno = 0;
        // Raw entries are declared as deflated and receive data compressed beforehand; others use
        // method 0, stored, and the library computes their CRC and sizes. Flag bit 11 declares the
        // name to be UTF-8 and is set only when it has non-ASCII characters.
        Check(zipOpenNewFileInZip4_64(m_zip, name.constData(), &info, nullptr, 0, nullptr, 0,
                                      nullptr, raw ? Z_DEFLATED : 0, raw ? DeclaredLevel : 0,
                                      raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                      Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                      ascii ? 0 : (1 << 11), zip64 ? 1 : 0));
    }

    void OpenPart(QFile &file)
    {
        if (!file.open(QIODevice::ReadOnly))
            Fail(QStringLiteral("Cannot read the package part '%1': %2")
                     .arg(file.fileName(), file.errorString()));
    }

    qint64 ReadPart(QFile &file)
    {
        // Returns 0 at the end of the file, which ends the callers' loops; a read error raises
        // instead of passing for an early end.
        const qint64 n = file.read(m_buffer.data(), m_buffer.size());
        if (n < 0)
            Fail(QStringLiteral("Cannot read the package part '%1': %2")
                     .arg(file.fileName(), file.errorString()));
        return n;
    }

    void StartPlain()
    {
        if (m_zReady)
            return;
        // The negative window size selects raw deflate without zlib header and trailer, the form a
        // ZIP entry holds and the one the part streams produce.
        if (deflateInit2(&m_z, DeflateLevel, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL,
                         Z_DEFAULT_STRATEGY)
            != Z_OK)
            Fail(QStringLiteral("Cannot compress '%1'").arg(m_entry));
        m_zReady = true;
    }

    /// Each run of plain files gets a fresh state: a used one would make the output depend
    /// on what it compressed before.
    void EndPlain()
    {
        deflateEnd(&m_z);
        m_z = z_stream{};
        m_zReady = false;
    }

    void DeflatePlain(const char *data, qint64 size, int flush)
    {
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        // Callers pass at most one ChunkSize buffer, or null with size 0 just to flush, so the
        // narrowing to uInt loses nothing.
        m_z.avail_in = uInt(size);
        for (;;) {
            m_z.next_out = m_out.data();
            m_z.avail_out = uInt(m_out.size());
            const int rc = deflate(&m_z, flush);
            // Z_BUF_ERROR only means that no progress was possible, which happens when the
            // previous round filled the output exactly and nothing was left; it isn't a failure.
            if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END)
                Fail(QStringLiteral("Cannot compress '%1'").arg(m_entry));
            const size_t n = m_out.size() - m_z.avail_out;
            if (n > 0)
                Check(zipWriteInFileInZip(m_zip, m_out.data(), unsigned(n)));
            // A full output buffer may hide more pending data, so the loop goes on until there is
            // room left. If a flush yields 1.5 MiB, the first round fills 1 MiB and the second
            // writes the rest and stops.
            if (m_z.avail_in == 0 && m_z.avail_out != 0)
                break;
        }
    }

    void Check(int rc)
    {
        if (rc == ZIP_OK)
            return;
        // errno is read before Fail closes the archive, since that call could change it.
        const QString reason = ZipErrorText(rc, errno ? errno : EIO);
        Fail(m_entry.isEmpty()
                 ? QStringLiteral("Cannot write the package '%1': %2").arg(m_packageName, reason)
                 : QStringLiteral("Cannot write '%1' into the package '%2': %3")
                       .arg(m_entry, m_packageName, reason));
    }

    [[noreturn]] void Fail(const QString &message)
    {
        zipClose(m_zip, nullptr);
        // Tells the destructor that the archive is already closed while the exception unwinds.
        m_zip = nullptr;
        throw ETabrixError(message);
    }

    QString m_packageName;
    QString m_entry;
    zipFile m_zip = nullptr;
    QByteArray m_buffer;
    std::vector<unsigned char> m_out;
    z_stream m_z{};
    bool m_zReady = false;
};

} // namespace

void TBaseArchiveClass::WriteArchive(const QString &archive, const QStringList &entries,
                                     const QStringList &stored)
{
    TPackageZip zip(archive, m_fileName);
    for (const QString &entry : entries) {
        // Storing applies to plain files alone: a part stream's file holds deflate data and a
        // composed entry may contain such files, so both take the deflated path even when listed
        // in stored.
        if (stored.contains(entry) && !m_composed.contains(entry)
            && !m_deflated.contains(entry)) {
            zip.AddStored(entry, TempPath(entry));
            continue;
        }
        QList<QPair<QString, const TDeflatedPart *>> segments;
        // An entry that wasn't composed becomes a list of one segment, the file of the same name.
        for (const QString &segment : m_composed.value(entry, {entry})) {
            // Null for a plain file. The raw pointer stays valid because m_deflated keeps its
            // shared reference and isn't changed during the loop.
            const TDeflatedPart *part = m_deflated.value(segment).get();
            // Before Close the record doesn't hold the part's final size and CRC, and the file may
            // lack its last bytes, so the entry would be corrupt.
            if (part && !part->Closed)
                throw ETabrixError(QStringLiteral("The package part '%1' was not closed")
                                       .arg(segment));
            segments.append({TempPath(segment), part});
        }
        zip.AddDeflated(entry, segments);
    }
    // Called explicitly so that a failure to write the central directory raises and ZipFolder
    // doesn't rename the archive over the target; the destructor ignores the result.
    zip.Close();
}

} // namespace Office
