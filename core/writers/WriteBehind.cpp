#include "core/writers/WriteBehind.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <utility>
#include <unistd.h>

class TWriteBehind::TFlusher
{
public:
    explicit TFlusher(int fd) : m_fd(fd), m_thread([this] { Run(); }) {}
    ~TFlusher() { Stop(); }

    /// Asks for a flush; one asked while another runs follows it (requests fold together).
    void Request()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_asked = true;
        }
        m_wake.notify_one();
    }

    /// Waits for the flush under way (a pending one is dropped: the owner's final flush
    /// follows) and returns the first error seen.
    int Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        return m_error;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_asked || m_stop; });
            if (m_stop)
                return;
            m_asked = false;
            lock.unlock();
            const int error = ::fdatasync(m_fd) == 0 ? 0 : errno;
            lock.lock();
            // EINVAL: this kind of file takes no flush; the final flush says the same.
            if (error != 0 && error != EINVAL && m_error == 0)
                m_error = error;
        }
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_asked = false;
    bool m_stop = false;
    int m_error = 0;
    std::thread m_thread;   // last: starts once the members above exist
};

TWriteBehind::TWriteBehind() = default;

TWriteBehind::TWriteBehind(int fd) : m_fd(fd) {}

TWriteBehind::~TWriteBehind() = default;

TWriteBehind::TWriteBehind(TWriteBehind &&other) noexcept = default;

TWriteBehind &TWriteBehind::operator=(TWriteBehind &&other) noexcept
{
    if (this != &other) {
        m_flusher = std::move(other.m_flusher);   // the old helper (if any) is joined here
        m_fd = std::exchange(other.m_fd, -1);
        m_pending = other.m_pending;
        m_done = other.m_done;
        m_flushed = other.m_flushed;
    }
    return *this;
}

int TWriteBehind::Finish()
{
    m_fd = -1;
    if (!m_flusher)
        return 0;
    const int error = m_flusher->Stop();
    m_flusher.reset();
    return error;
}

void TWriteBehind::Start(qint64 at)
{
    m_pending = 0;
    const off_t position = at >= 0 ? off_t(at) : ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0) {
        m_fd = -1;   // not a seekable file: nothing to write behind
        return;
    }
    // Whole MiB behind the position only: the page being filled is left alone, so the writer
    // never waits on a page the disk is still taking.
    constexpr qint64 Granule = qint64(1) << 20;
    const qint64 end = qint64(position) & ~(Granule - 1);
    if (end <= m_done) {
        if (qint64(position) < m_done)
            m_done = m_flushed = end;   // the writer went back (a rewritten header): follow
        return;
    }
    if (::sync_file_range(m_fd, off_t(m_done), off_t(end - m_done), SYNC_FILE_RANGE_WRITE)
        != 0) {
        m_fd = -1;   // not for this file (system): the final flush does it all
        return;
    }
    m_done = end;
    if (m_done - m_flushed >= FlushStretch) {
        // Only the start of the writing was asked for above; the flush lets the disk take
        // what it was given (its own cache included) while the writer goes on.
        if (!m_flusher)
            m_flusher = std::make_unique<TFlusher>(m_fd);
        m_flusher->Request();
        m_flushed = m_done;
    }
}
