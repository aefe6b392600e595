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
// The process keeps a list of open disk files under a mutex (the export runs workers that open
// and close tables at once). Ownership: one object per thread at a time.
// Failures: EHalcyonError with the file name (and errno and position for transfers).

#include "writers/dbf/SupportTypes.h"

#include <QString>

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

    void AddLockLevel() { ++m_lockCount; }
    bool HasFullAccess() const;

    /// The absolute form of \a name (relative names against the current folder).
    static QString FullPath(const QString &name);

protected:
    /// Reads exactly \a count bytes or raises "Error on Read of file %s".
    void ReadExact(void *buffer, qint64 count, qint64 position);

private:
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
};

/// Number of disk files open in this process (the open-file list).
int OpenDiskFileCount();

/// Text conversion between the OEM code page of old tables (CP850) and the program's
/// (UTF-8), through iconv. Bytes that do not convert become "?".
QByteArray OemToAnsi(const QByteArray &text);
QByteArray AnsiToOem(const QByteArray &text);

} // namespace Dbf
