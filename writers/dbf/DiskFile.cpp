/*
 * Gives the DBF code positioned reads and writes on one file, region locks, and conversion between
 * UTF-8 and code page 850. With write-behind on and the file not shared, writes collect in memory
 * as separate ranges, and reads lay those ranges over what the disk holds. WriteBack sends them
 * out when they grow too large or too many, and before a flush, a truncation or the close. A
 * helper on the same descriptor is told about appended bytes, so it must finish before that
 * descriptor closes. Only the process-wide list of open files is guarded by a mutex.
 */
#include "writers/dbf/DiskFile.h"

#include "core/writers/WriteBehind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Dbf {

namespace {

/// The system's text of an error number, for messages that must say why.
QString ReasonText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

namespace {

/// The open-file list of the process.
std::mutex &FileListLock()
{
    static std::mutex lock;
    return lock;
}

// Touch the list only while holding FileListLock(). An object stands in it from a successful Open
// until its Close.
std::vector<GSO_DiskFile *> &FileList()
{
    static std::vector<GSO_DiskFile *> list;
    return list;
}

QByteArray Native(const QString &name) { return QFile::encodeName(name); }

// Follows symbolic links, and a directory does not count as a file. A path that stat cannot reach,
// for example for lack of rights, also gives false.
bool PathExists(const QString &name)
{
    struct stat st;
    return ::stat(Native(name).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(GSO_DiskFile::WaitStep)); }

} // namespace

int OpenDiskFileCount()
{
    std::lock_guard<std::mutex> guard(FileListLock());
    return int(FileList().size());
}

// A relative name is tied to the current directory at the time of the call, so a later change of
// directory does not move the file.
QString GSO_DiskFile::FullPath(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(name);
    return QDir::cleanPath(QDir::current().absoluteFilePath(name));
}

// Existence is sampled here and not looked up again by Open, which refuses a file that was missing
// at this point until Create or Rename sets the flag.
GSO_DiskFile::GSO_DiskFile(const QString &fileName, bool readWrite, bool shared)
    : m_fileName(FullPath(fileName)), m_shared(shared), m_readWrite(readWrite)
{
    m_exists = PathExists(m_fileName);
}

// A destructor must not throw, so a failure of the last held writes is lost here. A caller that
// needs to know calls Close or Flush first.
GSO_DiskFile::~GSO_DiskFile()
{
    try {
        Close();
    } catch (...) {
    }
}

void GSO_DiskFile::Open()
{
    if (!m_closed)
        return;
    if (!m_exists)
        throw EHalcyonError(QStringLiteral("File %1 could not be found").arg(m_fileName));
    const int flags = (m_readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    const int fd = ::open(Native(m_fileName).constData(), flags);
    if (fd < 0) {
        if (errno == ENOENT)
            throw EHalcyonError(QStringLiteral("File %1 could not be found").arg(m_fileName));
        throw EHalcyonError(QStringLiteral("Access denied to file %1. %2")
                                .arg(m_fileName, ReasonText(errno)));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw EHalcyonError(QStringLiteral("Access denied to file %1").arg(m_fileName));
    }
    m_handle = fd;
    m_closed = false;
    // -1 stands for "size not known". A shared file keeps it, since others may change the length
    // at any time.
    m_size = m_shared ? -1 : qint64(st.st_size);
    m_pending.clear();
    m_pendingBytes = 0;
    std::lock_guard<std::mutex> guard(FileListLock());
    FileList().push_back(this);
}

// The file is created with one descriptor and reopened through Open, which sets the handle, the
// size and the list entry in one place. Closing first sends held writes out before the old
// contents are cut.
void GSO_DiskFile::Create()
{
    Close();
    const int fd = ::open(Native(m_fileName).constData(),
                          O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EHalcyonError(QStringLiteral("Could not create file %1. %2")
                                .arg(m_fileName, ReasonText(errno)));
    ::close(fd);
    m_exists = true;
    Open();
}

// Held writes go first, while the descriptor and the locks still exist. A failure there is kept
// and thrown only at the end, so the object is closed and off the list whatever happens.
bool GSO_DiskFile::Close()
{
    if (m_closed)
        return true;
    std::exception_ptr failed;
    try {
        WriteBack();
    } catch (...) {
        failed = std::current_exception();   // the file is closed all the same
    }
    if (m_lockCount > 0) {
        try {
            UnlockAll();
        } catch (...) {
            m_lockCount = 0;   // closing the descriptor releases its locks anyway
        }
    }
    {
        std::lock_guard<std::mutex> guard(FileListLock());
        auto &list = FileList();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    const int early = FinishAhead();   // its helper uses the descriptor
    const int rc = ::close(m_handle);
    m_handle = -1;
    m_closed = true;
    if (failed)
        std::rethrow_exception(failed);
    if ((rc != 0 && errno != EINTR) || (early != 0 && early != EINVAL))
        throw EHalcyonError(QStringLiteral("Error in Close of file %1").arg(m_fileName));
    return true;
}

// Moves count bytes in as many system calls as it takes: 100 bytes may come as 60 and then 40. The
// out value done stays right even when this throws, and a read that ends with done below count has
// met the end of the file. An interrupted call is repeated without using up a try; other errors
// get RetryCount pauses over the whole transfer before it fails.
void GSO_DiskFile::Transfer(bool write, void *buffer, qint64 count, qint64 position,
                            qint64 &done)
{
    done = 0;
    int tries = 0;
    auto *bytes = static_cast<char *>(buffer);
    while (done < count) {
        if (m_closed) {
            errno = EBADF;
        } else {
            const ssize_t n = write ? ::pwrite(m_handle, bytes + done, size_t(count - done),
                                               off_t(position + done))
                                    : ::pread(m_handle, bytes + done, size_t(count - done),
                                              off_t(position + done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n == 0 && !write)
                return;   // end of the file
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                errno = EIO;
        }
        // Saved before the pause and the message, since either may change errno.
        const int error = errno;
        if (tries++ < RetryCount) {
            Pause();
            continue;
        }
        throw EHalcyonError(QStringLiteral("Error %1 in %2 of file %3 at block %4: %5")
                                .arg(error)
                                .arg(write ? QStringLiteral("Write") : QStringLiteral("Read"),
                                     m_fileName)
                                .arg(position)
                                .arg(ReasonText(error)));
    }
}

// Returns the number of bytes read, less than count at the end of the file. Without held ranges
// the file alone answers; otherwise the result is put together from file and memory without
// forcing a write.
qint64 GSO_DiskFile::ReadAt(void *buffer, qint64 count, qint64 position)
{
    if (count <= 0)
        return 0;
    if (m_pending.empty() || m_size < 0) {
        WriteBack();
        qint64 done = 0;
        Transfer(false, buffer, count, position, done);
        return done;
    }
    // What the file holds, then the writes held back over it; the file as it will be is
    // m_size long, and a gap before a held range reads as the zeros it will be.
    auto *bytes = static_cast<char *>(buffer);
    // With m_size 100, a read of 32 at 90 is cut to 10, and a read at 120 to 0.
    const qint64 wanted = std::clamp<qint64>(m_size - position, 0, count);
    for (const TPending &p : m_pending) {
        if (p.Position <= position && position + wanted <= p.End()) {   // all held here
            std::memcpy(bytes, p.Bytes.data() + (position - p.Position), size_t(wanted));
            return wanted;
        }
    }
    qint64 done = 0;
    Transfer(false, bytes, wanted, position, done);
    // Example: 100 bytes on disk, a held range from 150 to 200, and a read of 70 at 90. The disk
    // gives 10 bytes, the other 60 are zeroed, and the last 10 of those are then filled from the
    // held range.
    if (done < wanted)
        std::memset(bytes + done, 0, size_t(wanted - done));
    for (const TPending &p : m_pending) {
        const qint64 from = std::max(p.Position, position);
        const qint64 to = std::min(p.End(), position + wanted);
        if (from < to)
            std::memcpy(bytes + (from - position), p.Bytes.data() + (from - p.Position),
                        size_t(to - from));
    }
    return wanted;
}

// A short read is an error here, though the buffer may already be partly filled by then.
void GSO_DiskFile::ReadExact(void *buffer, qint64 count, qint64 position)
{
    if (ReadAt(buffer, count, position) != count)
        throw EHalcyonError(QStringLiteral("Error on Read of file %1").arg(m_fileName));
}

void GSO_DiskFile::WriteAt(const void *buffer, qint64 count, qint64 position)
{
    if (count <= 0)
        return;
    // Holding back needs a known size, because m_size must count the held bytes too: ReadAt and
    // FileSize answer from it before anything reaches the disk.
    if (m_writeBehind && !m_shared && !m_closed && m_size >= 0) {
        Hold(static_cast<const char *>(buffer), count, position);
        m_size = std::max(m_size, position + count);
        if (m_pendingBytes >= PendingLimit)
            WriteBack();
        return;
    }
    qint64 done = 0;
    try {
        Transfer(true, const_cast<void *>(buffer), count, position, done);
    } catch (...) {
        // How far the file grew is uncertain after a failure, so the size is dropped and the next
        // FileSize asks the system.
        m_size = -1;
        throw;
    }
    if (m_size >= 0)
        m_size = std::max(m_size, position + done);
}

// Keeps the held ranges apart: no two overlap or even touch. ReadAt can therefore overlay them in
// any order, and WriteBack can write them in any order.
void GSO_DiskFile::Hold(const char *buffer, qint64 count, qint64 position)
{
    const qint64 end = position + count;
    // Mostly the write lands in or right after one range: it grows in place.
    TPending *touched = nullptr;
    int touching = 0;
    for (TPending &p : m_pending) {
        // Equality counts as touching, so a write that begins exactly where a range ends extends
        // it instead of opening a new one.
        if (p.Position <= end && position <= p.End()) {
            touched = &p;
            ++touching;
        }
    }
    if (touching == 1 && touched->Position <= position) {
        // For a range of 50 bytes at 100, 20 bytes at 150 give size 70, while 20 bytes at 110
        // leave it at 50 and only overwrite.
        const qint64 size = std::max(touched->End(), end) - touched->Position;
        if (size > qint64(touched->Bytes.capacity())) {
            // A range that grows takes the room of one written out before, or as much
            // room at once as a range holds before it is written.
            std::vector<char> room = std::move(m_spare);
            m_spare = std::vector<char>();
            if (qint64(room.capacity()) < size)
                room.reserve(size_t(std::max(size, PendingLimit + 4096)));
            room.assign(touched->Bytes.begin(), touched->Bytes.end());
            touched->Bytes = std::move(room);
        }
        m_pendingBytes += size - qint64(touched->Bytes.size());
        if (position == touched->End()) {   // appended: copied once, not zeroed first
            touched->Bytes.insert(touched->Bytes.end(), buffer, buffer + count);
            return;
        }
        touched->Bytes.resize(size_t(size));
        std::memcpy(touched->Bytes.data() + (position - touched->Position), buffer,
                    size_t(count));
        return;
    }
    if (touching == 0) {
        // Writing back empties the whole list, so the new range becomes its first entry.
        if (int(m_pending.size()) >= MaxPending)
            WriteBack();
        m_pending.push_back({position, std::vector<char>(buffer, buffer + count)});
        m_pendingBytes += count;
        return;
    }
    // Ranges joined by this write become one: the older bytes first, this write over them.
    qint64 from = position, to = end;
    for (const TPending &p : m_pending) {
        if (p.Position <= end && position <= p.End()) {
            from = std::min(from, p.Position);
            to = std::max(to, p.End());
        }
    }
    // Ranges 0 to 10 and 20 to 30 with a write from 8 to 22 give one range of 30 bytes: 8 old, 14
    // new, 8 old. No gap can stay inside, since each joined range touches the write itself.
    TPending joined{from, std::vector<char>(size_t(to - from))};
    std::vector<TPending> rest;
    for (TPending &p : m_pending) {
        if (p.Position <= end && position <= p.End())
            std::memcpy(joined.Bytes.data() + (p.Position - from), p.Bytes.data(),
                        size_t(p.Bytes.size()));
        else
            rest.push_back(std::move(p));
    }
    std::memcpy(joined.Bytes.data() + (position - from), buffer, size_t(count));
    rest.push_back(std::move(joined));
    m_pending = std::move(rest);
    // Counted afresh, because bytes overwritten by the join must not count twice.
    m_pendingBytes = 0;
    for (const TPending &p : m_pending)
        m_pendingBytes += qint64(p.Bytes.size());
}

// Switching off writes out what is held, but a running helper stays until the next Flush or Close.
// Switching on starts the helper only if the file is open for writing and not shared.
void GSO_DiskFile::SetWriteBehind(bool on)
{
    m_writeBehind = on;
    if (!on)
        WriteBack();
    if (on)
        StartAhead();
}

void GSO_DiskFile::StartAhead()
{
    if (m_writeBehind && !m_shared && !m_closed && m_readWrite && !m_ahead) {
        m_ahead = std::make_unique<TWriteBehind>(m_handle);
        // Bytes below this mark were there before the helper started; only growth beyond it is
        // reported to the helper.
        m_aheadEnd = m_size;
    }
}

// Returns the helper's error number, or 0 when there is none. Dropping the object lets StartAhead
// make a new one later.
int GSO_DiskFile::FinishAhead()
{
    if (!m_ahead)
        return 0;
    const int error = m_ahead->Finish();
    m_ahead.reset();
    return error;
}

void GSO_DiskFile::WriteBack()
{
    if (m_pending.empty())
        return;
    // The list is emptied before the first write, so after a failure neither Close nor the
    // destructor tries the same ranges again.
    std::vector<TPending> pending = std::move(m_pending);
    m_pending.clear();
    m_pendingBytes = 0;
    for (TPending &p : pending) {
        qint64 done = 0;
        try {
            Transfer(true, p.Bytes.data(), qint64(p.Bytes.size()), p.Position, done);
        } catch (...) {
            m_size = -1;
            throw;
        }
        if (m_ahead && p.End() > m_aheadEnd) {   // appended: a header rewritten is not
            // With the mark at 1000, a range from 900 to 1300 reports 300 new bytes ending at
            // 1300.
            m_ahead->WrittenTo(p.End() - std::max(p.Position, m_aheadEnd), p.End());
            m_aheadEnd = p.End();
        }
        // Hold takes this buffer for the next growing range, which saves an allocation per round.
        if (p.Bytes.capacity() > m_spare.capacity()) {   // the largest room is kept
            m_spare = std::move(p.Bytes);
            m_spare.clear();
        }
    }
}

qint64 GSO_DiskFile::FileSize()
{
    // A file this object alone writes changes size only through it: the size is kept
    // (a stat per record and memo was a fifth of an export's time).
    if (!m_shared && !m_closed && m_size >= 0)
        return m_size;
    WriteBack();
    struct stat st;
    if (m_closed || ::fstat(m_handle, &st) != 0)
        throw EHalcyonError(QStringLiteral("Error getting FileSize for file %1").arg(m_fileName));
    if (!m_shared)
        m_size = qint64(st.st_size);
    return qint64(st.st_size);
}

// The order matters: held bytes must reach the file before fsync can cover them, and the helper is
// finished so that its error is known. EINVAL is let through because fsync gives it for
// descriptors that cannot be synced.
void GSO_DiskFile::Flush()
{
    if (m_closed)
        return;
    WriteBack();
    // A flush of the helper that failed is this flush's failure too.
    const int early = FinishAhead();
    if ((::fsync(m_handle) != 0 && errno != EINVAL) || (early != 0 && early != EINVAL))
        throw EHalcyonError(QStringLiteral("Error on Flush for file %1").arg(m_fileName));
    StartAhead();   // what follows is handed to the disk again
}

// Does not wait: a conflicting lock gives false at once. Open-file-description locks belong to
// this open, so closing another descriptor of the same file does not drop them, and two opens
// within one process do conflict.
bool GSO_DiskFile::SetLock(short type, qint64 offset, qint64 length)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    fl.l_pid = 0;   // required for open-file-description locks
    while (::fcntl(m_handle, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Locks nest by count, and one region at a time can be held on a shared file: the same region
// again only counts up, another one throws. False means the system refused the lock. A file that
// is not shared only keeps the books.
bool GSO_DiskFile::LockRegion(qint64 offset, qint64 length)
{
    if (!m_shared) {
        ++m_lockCount;
        m_lockOffset = offset;
        m_lockLength = length;
        return true;
    }
    if (m_lockCount > 0) {
        if (offset != m_lockOffset || length != m_lockLength)
            throw EHalcyonError(QStringLiteral("Another lock active on file %1").arg(m_fileName));
    } else {
        // The system grants a write lock only on a descriptor open for writing, hence the read
        // lock for read-only files.
        if (m_closed || !SetLock(m_readWrite ? F_WRLCK : F_RDLCK, offset, length))
            return false;
        m_lockOffset = offset;
        m_lockLength = length;
    }
    ++m_lockCount;
    return true;
}

bool GSO_DiskFile::LockFile()
{
    if (!m_shared)
        return true;
    // HasFullAccess recognises a whole-file lock by exactly this offset and length, so the values
    // must stay the same in both places.
    return LockRegion(0, 2147483647);
}

bool GSO_DiskFile::Unlock()
{
    if (m_lockCount == 0)
        return true;
    // Only the last of the nested locks releases the region. The count falls after the release, so
    // a failure here leaves the lock recorded as held.
    if (m_shared && m_lockCount == 1 && !m_closed
        && !SetLock(F_UNLCK, m_lockOffset, m_lockLength))
        throw EHalcyonError(QStringLiteral("Error in Unlock of file %1").arg(m_fileName));
    --m_lockCount;
    return true;
}

bool GSO_DiskFile::UnlockAll()
{
    if (m_lockCount == 0)
        return true;
    // Folds all nested locks into one, so that a single Unlock releases the region.
    m_lockCount = 1;
    return Unlock();
}

bool GSO_DiskFile::HasFullAccess() const
{
    return !m_shared
           || (m_lockCount > 0 && m_lockOffset == 0 && m_lockLength == 2147483647);
}

void GSO_DiskFile::Truncate(qint64 size)
{
    if (!m_readWrite || !HasFullAccess())
        throw EHalcyonError(QStringLiteral("%1 requires full access to file %2")
                                .arg(QStringLiteral("Truncate"), m_fileName));
    // Held ranges go out before the cut; written later, they could make the file longer again.
    WriteBack();
    m_size = -1;
    if (m_closed || ::ftruncate(m_handle, off_t(size)) != 0)
        throw EHalcyonError(QStringLiteral("Error in Truncate of file %1").arg(m_fileName));
    if (!m_shared)
        m_size = size;
    // Bytes appended after the cut count as new again: with the mark lowered from 1000 to 400, a
    // range from 400 to 700 reports 300 bytes.
    m_aheadEnd = std::min(m_aheadEnd, size);
}

// The file is closed for the move and opened again under the new name, even if it was closed
// before. Locks end with the close and are not taken again, and an existing target is replaced. If
// the move fails, the object stays closed under its old name.
bool GSO_DiskFile::Rename(const QString &newName)
{
    try {
        Close();
    } catch (const EHalcyonError &) {
        throw EHalcyonError(QStringLiteral("Error in Close of file %1").arg(m_fileName));
    }
    const QString target = FullPath(newName);
    if (::rename(Native(m_fileName).constData(), Native(target).constData()) != 0)
        throw EHalcyonError(QStringLiteral("Error on Rename of file %1").arg(m_fileName));
    m_fileName = target;
    m_exists = true;
    Open();
    return true;
}

void GSO_DiskFile::StatusUpdate(int, int, int) {}

// ---- Code pages ----

/// \a text from code page \a from in \a to; a byte without a counterpart becomes "?" and
/// clears \a whole.
static QByteArray Convert(const char *to, const char *from, const QByteArray &text,
                          bool *whole = nullptr)
{
    if (whole)
        *whole = true;
    if (text.isEmpty())
        return text;
    iconv_t cd = ::iconv_open(to, from);
    if (cd == iconv_t(-1))
        return text;
    QByteArray out;
    out.resize(text.size() * 4 + 4);
    char *in = const_cast<char *>(text.constData());
    size_t inLeft = size_t(text.size());
    char *dst = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        // On failure iconv has moved the pointers past everything it converted, so in stands at
        // the rejected byte and the loop can resume from there.
        if (::iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG)
            break;   // cannot happen: four bytes per byte cover both directions
        // A byte without a counterpart: one "?" for it, then go on.
        if (whole)
            *whole = false;
        // The step is one byte, not one character: a three-byte UTF-8 character that iconv rejects
        // becomes three "?", since its remaining bytes are invalid on their own.
        ++in;
        --inLeft;
        if (outLeft > 0) {
            *dst++ = '?';
            --outLeft;
        }
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(cd);
    // Cuts the generously sized buffer down to the bytes really written.
    out.resize(out.size() - qsizetype(outLeft));
    return out;
}

// "Ansi" means UTF-8 in these functions, and "Oem" means code page 850.
QByteArray OemToAnsi(const QByteArray &text) { return Convert("UTF-8", "CP850", text); }
QByteArray AnsiToOem(const QByteArray &text) { return Convert("CP850", "UTF-8", text); }

// Fills out in either case; false tells that at least one byte became "?".
bool AnsiToOemExact(const QByteArray &text, QByteArray &out)
{
    bool whole = true;
    out = Convert("CP850", "UTF-8", text, &whole);
    return whole;
}

} // namespace Dbf
