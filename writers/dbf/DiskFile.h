#pragma once

// The disk file under every file of the DBF engine (tables, memo files, index files): one
// POSIX descriptor with positioned reads and writes that loop over short transfers and retry
// failures, byte-range locks with a nesting count, flushing, truncating and renaming.
//
// Locks are open-file-description locks (F_OFD_SETLK): they belong to this object's
// descriptor, so closing another descriptor of the same file in this process does not drop
// them, and two objects (threads) of one process contend like two processes. They are
// advisory: they coordinate the programs that ask for them and keep nobody else out. Only
// shared files take real locks; for the others a lock only counts.
//
// An unshared file may keep its writes for a while (SetWriteBehind, for a program that writes a
// file of its own from start to end): writes that touch or overlap one another gather into a
// few ranges held in memory (the record appended after the last, the header rewritten at its
// start), written out once they hold a megabyte and when the file is flushed, truncated or
// closed. Reads through this object see them; nobody else does until then. A file shared with
// others is written at once, as they may read it at any moment. What such a file appends is
// handed to the disk as it grows (TWriteBehind), so that its flush finds little left.
//
// The process keeps a list of open disk files under a mutex (the export runs workers that open
// and close tables at once). Ownership: one object per thread at a time.
// Failures: EHalcyonError with the file name (and errno and position for transfers).

#include "writers/dbf/SupportTypes.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TWriteBehind;

namespace Dbf {

/// The little-endian 32-bit number at \a p (table headers, memo blocks).
inline quint32 Le32(const quint8 *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

class GSO_DiskFile
{
public:
    static constexpr int LockWait = 5000;   ///< ms a refused lock is retried by callers
    static constexpr int WaitStep = 50;     ///< ms between two tries
    static constexpr int RetryCount = 3;    ///< further tries of a failed transfer

    /// Keeps the full path and both flags; the file is not opened.
    GSO_DiskFile(const QString &fileName, bool readWrite, bool shared);
    virtual ~GSO_DiskFile();
    GSO_DiskFile(const GSO_DiskFile &) = delete;
    GSO_DiskFile &operator=(const GSO_DiskFile &) = delete;

    const QString &FileName() const { return m_fileName; }
    bool Shared() const { return m_shared; }
    bool ReadWrite() const { return m_readWrite; }
    bool Exists() const { return m_exists; }
    bool IsClosed() const { return m_closed; }
    int LockCount() const { return m_lockCount; }

    virtual bool Close();
    virtual qint64 FileSize();
    virtual void Flush();
    virtual bool UnlockAll();
    virtual bool LockFile();
    /// Tried once; a refusal answers false. A shared file holding a lock accepts only the
    /// same region again ("Another lock active on file %s").
    virtual bool LockRegion(qint64 offset, qint64 length);
    /// Bytes read; fewer at the end of the file is no error.
    virtual qint64 ReadAt(void *buffer, qint64 count, qint64 position);
    virtual bool Rename(const QString &newName);
    virtual void Open();
    /// Creates or empties the file, then opens it.
    virtual void Create();
    virtual void StatusUpdate(int code, int value, int total);
    virtual void Truncate(qint64 size);
    virtual bool Unlock();
    virtual void WriteAt(const void *buffer, qint64 count, qint64 position);
    /// Writes out the writes held back; raises when the system refuses.
    void WriteBack();
    /// Whether writes may be held back (an unshared file only); turning it off writes out
    /// what is held.
    virtual void SetWriteBehind(bool on);
    bool WriteBehind() const { return m_writeBehind; }

    void AddLockLevel() { ++m_lockCount; }
    bool HasFullAccess() const;

    /// The absolute form of \a name (relative names against the current folder).
    static QString FullPath(const QString &name);

protected:
    /// Reads exactly \a count bytes or raises "Error on Read of file %s".
    void ReadExact(void *buffer, qint64 count, qint64 position);


private:
    /// Writes held back: bytes from a position of the file.
    struct TPending
    {
        qint64 Position = 0;
        std::vector<char> Bytes;   ///< grows in place, record after record
        qint64 End() const { return Position + qint64(Bytes.size()); }
    };
    /// Ranges held at most, and bytes held before they are written out.
    static constexpr int MaxPending = 4;
    static constexpr qint64 PendingLimit = 1 << 20;

    void Hold(const char *buffer, qint64 count, qint64 position);
    /// Starts m_ahead for a held-back file this object alone writes.
    void StartAhead();
    /// Stops m_ahead; the system's error number of a flush of its own that failed (0: none).
    int FinishAhead();
    void Transfer(bool write, void *buffer, qint64 count, qint64 position, qint64 &done);
    bool SetLock(short type, qint64 offset, qint64 length);

    int m_handle = -1;
    bool m_exists = false;
    QString m_fileName;
    bool m_shared;
    bool m_readWrite;
    int m_lockCount = 0;
    qint64 m_lockOffset = 0;
    qint64 m_lockLength = 0;
    bool m_closed = true;
    qint64 m_size = -1;   ///< known size of an unshared open file, -1 when unknown
    bool m_writeBehind = false;
    std::vector<TPending> m_pending;
    qint64 m_pendingBytes = 0;
    /// Starts the disk's writing of what a file written from start to end has appended, so
    /// that its flush finds little left (with SetWriteBehind).
    std::unique_ptr<TWriteBehind> m_ahead;
    qint64 m_aheadEnd = 0;   ///< the end of the appended bytes handed to m_ahead
    std::vector<char> m_spare;   ///< the room of a range written out, for the next
};

/// Number of disk files open in this process (the open-file list).
int OpenDiskFileCount();

/// Text conversion between the OEM code page of old tables (CP850) and the program's
/// (UTF-8), through iconv. Bytes that do not convert become "?".
QByteArray OemToAnsi(const QByteArray &text);
QByteArray AnsiToOem(const QByteArray &text);
/// AnsiToOem into \a out; false when a character of \a text has no place in the code page.
bool AnsiToOemExact(const QByteArray &text, QByteArray &out);

} // namespace Dbf
