#pragma once

// The package builder of the office documents (DOCX, XLSX, ODS, ODT are ZIP packages of XML
// parts). A builder owns a private temporary folder (0700, made when the builder is created);
// the writer lays the package's part files out in it and ZipFolder zips the tree into the
// target file and deletes the tree.
//
// The large parts, those that grow with the rows, are deflated while they are written
// (CreatePartStream: on a thread of their own), and ZipFolder copies their deflate data as it
// stands instead of reading them again. An entry may be made of several files in order
// (ComposeEntry): a head known only at the end (counts, column widths) goes in front of a
// body streamed long before, without copying the body.
//
// The target is written whole or not at all: the archive is built under a unique name beside
// the target and renamed over it only when every entry and the central directory were
// written; on any failure the partial archive is removed and an existing target stays as it
// was. The temporary tree is deleted on every path, at the latest when the builder goes.
//
// Ownership: the builder owns its temporary folder. Threads: one builder, one thread.
// Failures: ETabrixError naming the folder, file or entry and the reason.

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class TQuickFileStream;

namespace Office {

struct TDeflatedPart;
enum class TDeflateEffort;   // PackagePartStream.h

class TBaseArchiveClass
{
public:
    /// Makes the private temporary folder (locked while the object lives; folders of killed
    /// runs that nobody holds are removed first); ETabrixError when it cannot be made.
    TBaseArchiveClass();
    virtual ~TBaseArchiveClass();
    TBaseArchiveClass(const TBaseArchiveClass &) = delete;
    TBaseArchiveClass &operator=(const TBaseArchiveClass &) = delete;

    const QString &FileName() const { return m_fileName; }
    /// Names the package file; when its folder exists now, that folder is the one the
    /// package goes into (see ZipFolder).
    void SetFileName(const QString &name);
    /// The folder the parts are laid out in (absolute, no trailing separator); empty once
    /// deleted.
    const QString &TempFolder() const { return m_tempFolder; }
    /// TempFolder + "/" + \a relative.
    QString TempPath(const QString &relative) const;

    /// A stream writing the file \a relative below TempFolder deflated as it goes (its
    /// folder must exist), at zlib's default level. It must be closed before ZipFolder.
    std::unique_ptr<TQuickFileStream> CreatePartStream(const QString &relative,
                                                       int bufferSize);
    /// The same, deflated with \a effort.
    std::unique_ptr<TQuickFileStream> CreatePartStream(const QString &relative, int bufferSize,
                                                       TDeflateEffort effort);
    /// The entry \a entry is made of the files \a segments (relative paths: plain files or
    /// part streams) in their order; they get no entry of their own.
    void ComposeEntry(const QString &entry, const QStringList &segments);

    /// Zips every file below TempFolder into FileName (a name without a folder is taken from
    /// the current directory; a missing target folder is created with its parents, unless the
    /// folder existed when the file was named: a folder removed or replaced since was taken
    /// away while the package was built, and the package is not written), each
    /// entry named by its relative path with "/" separators and compressed with deflate at
    /// zlib's default level; \a leading entries come first in their order, the rest sorted
    /// by name; \a stored entries (plain files) are stored uncompressed. Folders get no
    /// entry. Then deletes the tree.
    void ZipFolder(const QStringList &leading = {}, const QStringList &stored = {});
    /// Deletes TempFolder with everything in it.
    void DeleteTempFolder();

private:
    void WriteArchive(const QString &archive, const QStringList &entries,
                      const QStringList &stored);

    QString m_fileName;
    QString m_tempFolder;
    QHash<QString, std::shared_ptr<TDeflatedPart>> m_deflated;   // by relative path
    QHash<QString, QStringList> m_composed;                      // entry -> segments
    int m_lockFd = -1;   ///< holds the folder's lock while the package lives
    int m_folderFd = -1;   ///< FileName's folder, held when it existed as the file was named
};

} // namespace Office
