#pragma once

// The output stream of the text-family writers: one file, one memory buffer sized by the
// writer, so that the many small writes of a record line reach the file in large blocks.
// Reads are served with read-ahead through the same buffer; the buffer holds either pending
// writes or read-ahead, never both.
//
// Ownership: the stream owns its file descriptor and buffer. One thread at a time.
// Failures: EFCreateError / EFOpenError when the file cannot be made or opened, EWriteError when
// bytes cannot be written (disk full included), EStreamError for seek and size changes. Close()
// is the place where a failed final write is reported; the destructor only tries.

#include "core/system/CoreExceptions.h"
#include "core/writers/WriteBehind.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

TW_DECLARE_EXCEPTION(EStreamError, Exception)
TW_DECLARE_EXCEPTION(EFCreateError, EStreamError)
TW_DECLARE_EXCEPTION(EFOpenError, EStreamError)
TW_DECLARE_EXCEPTION(EWriteError, EStreamError)

class TQuickFileStream
{
public:
    /// Creates the file (replacing an existing one) for reading and writing.
    static constexpr int fmCreate = 0xFFFF;
    /// Access modes for opening an existing file.
    static constexpr int fmOpenRead = 0x0000;
    static constexpr int fmOpenWrite = 0x0001;
    static constexpr int fmOpenReadWrite = 0x0002;

    enum TSeekOrigin { soBeginning, soCurrent, soEnd };

    TQuickFileStream(const QString &fileName, int bufferSize, int mode = fmCreate);
    /// Writes out pending bytes when it can and closes the file; errors are swallowed here,
    /// so callers that must know whether everything reached the file call Close() first.
    virtual ~TQuickFileStream();
    TQuickFileStream(const TQuickFileStream &) = delete;
    TQuickFileStream &operator=(const TQuickFileStream &) = delete;

    /// The full (absolute) file name.
    const QString &FileName() const { return m_fileName; }
    int BufferSize() const { return m_bufferSize; }
    bool IsOpen() const { return m_fd >= 0; }
    /// For an output file that is flushed to the disk when complete: its finished stretches
    /// start on their way to the disk while it grows (TWriteBehind).
    void WriteBehind() { m_behind = TWriteBehind(m_fd); }

    /// Appends \a count bytes; returns count (0 for a count of 0 or less).
    qint64 Write(const void *data, qint64 count);
    qint64 Write(const QByteArray &bytes) { return Write(bytes.constData(), bytes.size()); }
    /// Writes \a text as UTF-8.
    void WriteText(QStringView text);

    /// Reads up to \a count bytes; returns the number delivered (0 on a failed read).
    qint64 Read(void *data, qint64 count);
    /// Moves the position and returns the new one. A relative move counts from the last byte
    /// delivered to the caller, not from the end of the read-ahead.
    qint64 Seek(qint64 offset, TSeekOrigin origin);
    qint64 Position() { return Seek(0, soCurrent); }
    void SetSize(qint64 size);
    /// Writes out the pending bytes.
    void FlushBuffer();
    /// The system's error number of the last write that failed (0: none), for an owner that
    /// reports the failure in its own words.
    int WriteErrorCode() const { return m_writeError; }
    /// Writes out the pending bytes and closes the file; raises when either fails. Does nothing
    /// when already closed.
    virtual void Close();

protected:
    /// Where the buffered bytes go: the file itself here; a subclass may transform them on
    /// their way (it then owns what reaches the file, and reads and seeks are not for it).
    virtual void WriteRaw(const char *data, qint64 count);
    int Handle() const { return m_fd; }
    /// Closes the descriptor; raises when the system refuses.
    void CloseHandle();
    /// EWriteError naming the file and the system's text for \a error.
    [[noreturn]] void RaiseWriteError(int error) const;

private:
    void DropReadAhead();

    QString m_fileName;
    int m_fd = -1;
    char *m_buffer = nullptr;
    int m_bufferSize = 0;
    qint64 m_writeCount = 0;
    mutable int m_writeError = 0;
    qint64 m_readFill = 0;
    qint64 m_readPos = 0;
    TWriteBehind m_behind;
};

/// UTF-8 of \a text into \a out (room for 3 bytes per unit); -1 at the first surrogate, which
/// is left to QString's own encoder so that unpaired ones come out as it writes them.
qint64 EncodeBmpUtf8(QStringView text, char *out);
