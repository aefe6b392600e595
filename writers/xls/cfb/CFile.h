#pragma once

// The compound file (the structured-storage container that holds the "Workbook" stream of an
// .xls file), written by our own code in the published compound file binary format, version 3:
// 512-byte sectors, a mini stream of 64-byte sectors for streams under 4096 bytes, DIFAT
// sectors once the FAT outgrows the 109 places of the header.
//
// TCFile holds the container, TCFileStorage its storages and TCFileStream one stream. Streams
// are kept in memory while they are written; the container's bytes are laid out and written in
// one pass when the file is committed (file mode) or copied out with SaveToStream (memory mode).
// A committed file is written under a temporary name and renamed over the target, so a failed
// save never leaves half a file in place of an existing one.
//
// Reading (cfmOpenRead, CreateFromStream) takes versions 3 and 4 and treats the file as
// untrusted: every sector number, chain, size and directory link is checked before use. Each
// sector and mini sector may belong to one chain only, which ends cycles and keeps what is
// read within the size of the file; storages nest at most 64 deep. A container that breaks
// these rules is ECFileError 3 (its header, tables or directory) or 4 (a stream's chain or
// size); nothing is read past the file's end.
//
// Ownership: a TCFile owns its root storage, a storage owns its children. One thread at a time.
// Failures: ECFileError with the code of the failing operation and, where known, the file and
// the reason; SaveToStream raises EWriteError when the destination refuses bytes.

#include "core/system/CoreExceptions.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QSaveFile;
class QTemporaryFile;
class TQuickFileStream;

namespace Xls {

/// Failure of the compound file layer. Codes: 0 create a container, 1 create a stream,
/// 2 create a storage, 3 open a container, 4 open a stream, 5 open a storage, 6 set a stream
/// position, 7 commit a storage.
class ECFileError : public Exception
{
public:
    /// The message is the code's fixed text, followed by ": " and \a detail when given.
    explicit ECFileError(int code, const QString &detail = QString());
    int Code() const { return m_code; }
    /// The fixed text of \a code ("Can not create a docfile", ...).
    static QString CodeText(int code);

private:
    int m_code;
};

class TCFile;

/// A named element of a container.
class TCFileItem
{
public:
    virtual ~TCFileItem();
    QString Name;
};

/// One stream of a container, readable and writable at any position. Streams of the
/// version-3 format hold at most 4 GiB; here a stream grows to at most MaxSize bytes.
class TCFileStream : public TCFileItem
{
public:
    TCFileStream();
    ~TCFileStream() override;

    enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

    /// Largest size a stream can reach.
    static constexpr qint64 MaxSize = 0x7FFF0000;

    /// Reads up to \a count bytes from the position; answers the bytes read.
    qint64 Read(void *buffer, qint64 count);
    /// Writes \a count bytes at the position, growing the stream; answers the bytes written
    /// (0 when the stream would pass MaxSize).
    qint64 Write(const void *buffer, qint64 count);
    /// Moves the position; answers the new position, or -1 (position unchanged) for a place
    /// before the start or beyond MaxSize. Positions past the end read as the end; a write
    /// there fills the gap with zero bytes.
    qint64 Seek(qint64 offset, TSeekOrigin origin);
    qint64 Size() const { return m_scratch ? m_scratchSize : m_data.size(); }
    qint64 Position() const { return m_position; }
    /// Seeks to \a position from the start; ECFileError 6 when that place cannot be reached.
    void SetPosition(qint64 position);

    bool WriteWord(quint16 value);
    bool WriteDWord(quint32 value);
    /// False for no buffer, else whether all bytes were written.
    bool WriteBuffer(const void *buffer, qint64 count);
    bool ReadWord(quint16 *value);
    /// False for no buffer, else whether all bytes were read.
    bool ReadBuffer(void *buffer, qint64 count);

    /// The stream's bytes (empty for a stream kept in a scratch file).
    const QByteArray &Data() const { return m_data; }

    /// Keeps the stream's bytes in a scratch file in \a folder from now on, not in memory,
    /// for a stream too large to hold: the bytes written so far move there. EFCreateError
    /// when the file cannot be made; a write the file refuses raises EWriteError naming
    /// \a target (RaiseScratchError).
    void UseScratchFile(const QString &folder, const QString &target = QString());
    /// Hands the stream's bytes to \a write in order, in pieces.
    void CopyTo(const std::function<void(const char *, qint64)> &write) const;

private:
    friend class TCFileReader;
    /// Brings the scratch file's position to m_position.
    void ScratchSeek() const;

    QByteArray m_data;
    qint64 m_position = 0;
    std::unique_ptr<QTemporaryFile> m_scratchFile;
    std::unique_ptr<TQuickFileStream> m_scratch;
    qint64 m_scratchSize = 0;
    QString m_scratchTarget;
    mutable qint64 m_scratchPosition = 0;   ///< where the scratch file stands
};

/// A storage: an ordered list of streams and storages.
class TCFileStorage : public TCFileItem
{
public:
    ~TCFileStorage() override;

    /// Creates an empty stream named \a name (1 to 31 characters, none of / \ : !, not yet
    /// used in this storage, compared without case as the format does); ECFileError 1
    /// otherwise.
    TCFileStream *CreateStream(const QString &name);
    /// The first child whose name equals \a name exactly, or nullptr.
    TCFileItem *FindChild(const QString &name) const;
    int Count() const { return int(m_children.size()); }
    TCFileItem *Child(int index) const { return m_children.at(size_t(index)).get(); }
    /// Commits the changes. For the root storage of a file container this writes the file:
    /// ECFileError 7 (naming the file and the reason) when it cannot be written.
    void Commit();

private:
    friend class TCFile;
    friend class TCFileReader;
    TCFile *m_file = nullptr;   ///< set on the root only
    std::vector<std::unique_ptr<TCFileItem>> m_children;
};

/// A compound file, created on disk or in memory.
class TCFile
{
public:
    enum TCFileMode {
        cfmCreate = 0,    ///< a new container file of the given name, replacing an existing one
        cfmOpenRead = 1,  ///< an existing container file, read only
        cfmMemory = 2     ///< an empty container in memory
    };

    /// Creates the container. For cfmCreate the target folder must be writable (ECFileError 0
    /// otherwise); the file itself appears when the root storage is committed. cfmOpenRead
    /// reads the whole container: ECFileError 3 for a file that cannot be read or is no
    /// valid compound file, 4 for a stream whose sectors cannot be followed, 5 for storages
    /// nested too deep.
    TCFile(TCFileMode mode, const QString &fileName = QString());
    /// A container read from the whole content of \a stream, as cfmOpenRead reads a file.
    static std::unique_ptr<TCFile> CreateFromStream(QIODevice &stream);
    ~TCFile();
    TCFile(const TCFile &) = delete;
    TCFile &operator=(const TCFile &) = delete;

    TCFileStorage *Storage() { return &m_root; }
    const QString &FileName() const { return m_fileName; }

    /// Memory mode: appends the container's bytes to \a stream (nothing in file mode).
    void SaveToStream(QIODevice &stream);

private:
    friend class TCFileStorage;
    void CommitFile();
    void ReadContainer(const QByteArray &bytes);

    TCFileMode m_mode;
    QString m_fileName;
    TCFileStorage m_root;
    std::unique_ptr<QSaveFile> m_saveFile;
};

/// Called in a handler of EWriteError from the scratch file \a scratch: raises EWriteError
/// naming \a target, the file the scratch file serves (the scratch file itself when empty),
/// with the system's reason ("Cannot write to '...': File too large"); rethrows an error that
/// was no refused write.
[[noreturn]] void RaiseScratchError(const TQuickFileStream &scratch, const QString &target);

/// Writes the container holding \a root (its streams and storages, recursively) to
/// \a stream. Raises EWriteError when \a stream refuses bytes.
void WriteCompoundFile(const TCFileStorage &root, QIODevice &stream);

} // namespace Xls
