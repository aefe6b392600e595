/*
 * Buffers reads and writes of one file descriptor through a single block of memory. Small writes
 * collect in the buffer until one does not fit, then go out through the virtual WriteRaw(); reads
 * fill the same buffer ahead of the caller. Each change of direction therefore has to settle the
 * other side first: reading, seeking and resizing flush pending bytes, and writing moves the file
 * position back over bytes read ahead but not delivered. Closing flushes, ends the write-behind
 * work and releases the descriptor even when one of these fails.
 */
#include "core/writers/QuickFileStream.h"

#include "core/system/SystemFunx.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

TQuickFileStream::TQuickFileStream(const QString &fileName, int bufferSize, int mode)
    : m_fileName(QFileInfo(fileName).absoluteFilePath()), m_bufferSize(qMax(bufferSize, 1))
{
    const QByteArray path = QFile::encodeName(m_fileName);
    if (mode == fmCreate) {
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                    .arg(m_fileName, SystemErrorText(errno)));
    } else {
        // The low two bits hold the access mode and the others are ignored. fmCreate has to be
        // tested before this, as its low bits would select read-only here.
        const int access = mode & 3;
        const int flags = access == fmOpenWrite ? O_WRONLY
                        : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
        m_fd = ::open(path.constData(), flags | O_CLOEXEC);
        if (m_fd < 0)
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                                  .arg(m_fileName, SystemErrorText(errno)));
    }
    // Allocated after the open succeeded: a constructor that throws runs no destructor, so a
    // buffer made earlier would leak.
    m_buffer = new char[size_t(m_bufferSize)];
}

TQuickFileStream::~TQuickFileStream()
{
    try {
        // During destruction virtual calls stay in this class, so this Close() and WriteRaw() run,
        // not a subclass's. A subclass that transforms the bytes has to close in its own
        // destructor.
        Close();
    } catch (...) {
        // Close() already released the descriptor; the caller did not ask for the result.
    }
    delete[] m_buffer;
}

void TQuickFileStream::Close()
{
    if (m_fd < 0)
        return;
    try {
        FlushBuffer();
    } catch (...) {
        // The result of Finish() is dropped here because the flush error being rethrown is the one
        // to report.
        m_behind.Finish();
        ::close(m_fd);
        m_fd = -1;
        m_writeCount = 0;
        throw;
    }
    CloseHandle();
}

void TQuickFileStream::CloseHandle()
{
    if (m_fd < 0)
        return;
    // A flush on the way that failed is reported here: the final one would not hear of it.
    const int behind = m_behind.Finish();
    const int error = ::close(m_fd) != 0 ? errno : behind;
    // Cleared before raising, so that a second Close() finds the stream closed and does not close
    // a descriptor number that may by then belong to another file.
    m_fd = -1;
    m_writeCount = 0;
    if (error != 0)
        RaiseWriteError(error);
}

void TQuickFileStream::RaiseWriteError(int error) const
{
    m_writeError = error;
    throw EWriteError(QStringLiteral("Unable to write to \"%1\". %2")
                          .arg(m_fileName, SystemErrorText(error)));
}

void TQuickFileStream::WriteRaw(const char *data, qint64 count)
{
    if (m_fd < 0)
        RaiseWriteError(EBADF);
    while (count > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(count));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseWriteError(errno);
        }
        // Taken as a full disk; without this a write that accepts nothing would keep the loop
        // running forever.
        if (n == 0)
            RaiseWriteError(ENOSPC);
        // The system may take part of a block: if 3000 of 8192 bytes are accepted, the next round
        // offers the remaining 5192.
        data += n;
        count -= n;
        m_behind.Written(n);
    }
}

void TQuickFileStream::DropReadAhead()
{
    m_readFill = 0;
    m_readPos = 0;
}

qint64 TQuickFileStream::Write(const void *data, qint64 count)
{
    if (m_readFill > 0) {
        // The file position stands at the end of the read-ahead; writing continues from the
        // last byte the caller saw.
        Seek(0, soCurrent);
    }
    if (count <= 0)
        return 0;
    // A block that does not fit is written directly after the pending bytes, which keeps the
    // order. With a buffer of 100 and 60 pending, a write of 50 sends out both and leaves the
    // buffer empty.
    if (m_bufferSize - m_writeCount < count) {
        FlushBuffer();
        WriteRaw(static_cast<const char *>(data), count);
        return count;
    }
    std::memcpy(m_buffer + m_writeCount, data, size_t(count));
    m_writeCount += count;
    return count;
}

qint64 EncodeBmpUtf8(QStringView text, char *out)
{
    char *p = out;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x80) {
            *p++ = char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Units already encoded stay in the output, so the caller must disregard them on -1.
            return -1;
        } else {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    return p - out;
}

void TQuickFileStream::WriteText(QStringView text)
{
    // Encoded straight into the buffer when it has room: no copy per text.
    const qint64 worst = qint64(text.size()) * 3;
    if (worst <= m_bufferSize) {
        if (m_readFill > 0)
            Seek(0, soCurrent);
        if (m_bufferSize - m_writeCount < worst)
            FlushBuffer();
        const qint64 n = EncodeBmpUtf8(text, m_buffer + m_writeCount);
        // On -1 the write count has not moved, so the partial bytes are simply overwritten and the
        // whole text is encoded again below.
        if (n >= 0) {
            m_writeCount += n;
            return;
        }
    }
    const QByteArray utf8 = text.toUtf8();
    Write(utf8.constData(), utf8.size());
}

void TQuickFileStream::FlushBuffer()
{
    if (m_writeCount <= 0)
        return;
    const qint64 pending = m_writeCount;
    m_writeCount = 0;   // a failed write does not leave the same bytes to fail again
    WriteRaw(m_buffer, pending);
}

qint64 TQuickFileStream::Read(void *data, qint64 count)
{
    FlushBuffer();
    if (count <= 0 || m_fd < 0)
        return 0;
    char *out = static_cast<char *>(data);
    qint64 done = 0;
    const qint64 held = m_readFill - m_readPos;
    if (held >= count) {
        std::memcpy(out, m_buffer + m_readPos, size_t(count));
        m_readPos += count;
        return count;
    }
    if (held > 0) {
        std::memcpy(out, m_buffer + m_readPos, size_t(held));
        done = held;
    }
    DropReadAhead();
    const qint64 rest = count - done;
    // A small remainder refills the buffer with one read. With 4 bytes held and 10 wanted, the 4
    // are copied, up to a full buffer is read and 6 of it delivered, leaving m_readPos at 6. A
    // short read can deliver less than count.
    if (rest < m_bufferSize) {
        ssize_t n;
        do {
            n = ::read(m_fd, m_buffer, size_t(m_bufferSize));
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return done;
        m_readFill = n;
        const qint64 take = qMin<qint64>(rest, n);
        std::memcpy(out + done, m_buffer, size_t(take));
        m_readPos = take;
        return done + take;
    }
    // A remainder of at least a buffer's size goes straight into the caller's memory and leaves no
    // read-ahead.
    while (done < count) {
        const ssize_t n = ::read(m_fd, out + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

qint64 TQuickFileStream::Seek(qint64 offset, TSeekOrigin origin)
{
    FlushBuffer();
    // Must precede DropReadAhead(), which clears both counters. With 4096 bytes read ahead and 100
    // delivered, a relative move of 0 becomes -3996 and lands on byte 100.
    if (origin == soCurrent)
        offset -= m_readFill - m_readPos;   // bytes read ahead but not delivered
    DropReadAhead();
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR
                                                                              : SEEK_END;
    const off_t pos = ::lseek(m_fd, off_t(offset), whence);
    if (pos < 0)
        throw EStreamError(QStringLiteral("Cannot seek in \"%1\". %2")
                               .arg(m_fileName, SystemErrorText(errno)));
    return pos;
}

void TQuickFileStream::SetSize(qint64 size)
{
    // Pending bytes belong to the old position, so they go out before the size changes; afterwards
    // the position stands at the new end.
    FlushBuffer();
    DropReadAhead();
    if (::lseek(m_fd, off_t(size), SEEK_SET) < 0 || ::ftruncate(m_fd, off_t(size)) != 0)
        throw EStreamError(QStringLiteral("Cannot set the size of \"%1\". %2")
                               .arg(m_fileName, SystemErrorText(errno)));
}
