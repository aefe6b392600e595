#include "writers/office/package/PackagePartStream.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <unistd.h>
#include <zlib.h>

namespace Office {

namespace {

/// Blocks in flight between the writer and the deflate thread: enough that neither waits on
/// the other while both keep pace, few enough that memory stays small.
constexpr int BlockCount = 4;
constexpr size_t OutputSize = 1 << 18;

} // namespace

struct TPackagePartStream::TWorker
{
    struct TBlock
    {
        char *Data;
        qint64 Size;   // a null Data ends the stream
    };

    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::unique_ptr<char[]>> Storage;
    std::vector<char *> Free;
    std::deque<TBlock> Queue;
    bool Abort = false;
    int Error = 0;         // errno of a failed write, EIO for a compression fault
    size_t BlockSize = 0;
    int Fd = -1;
    z_stream Z{};
    bool ZReady = false;
    quint32 Crc = 0;
    qint64 Size = 0;
    std::vector<unsigned char> Out;
    std::thread Thread;

    ~TWorker()
    {
        if (ZReady)
            deflateEnd(&Z);
    }

    /// Writes the deflate output of Z gathered so far; false (and Error set) when it fails.
    bool Drain()
    {
        const size_t n = Out.size() - Z.avail_out;
        const unsigned char *p = Out.data();
        size_t left = n;
        while (left > 0) {
            const ssize_t w = ::write(Fd, p, left);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                Error = w < 0 ? errno : ENOSPC;
                return false;
            }
            p += w;
            left -= size_t(w);
        }
        Z.next_out = Out.data();
        Z.avail_out = uInt(Out.size());
        return true;
    }

    /// Deflates \a size bytes at \a data with \a flush; false when it fails.
    bool Deflate(const char *data, qint64 size, int flush)
    {
        Z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        Z.avail_in = uInt(size);
        for (;;) {
            const int rc = deflate(&Z, flush);
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                Error = EIO;
                return false;
            }
            const bool full = Z.avail_out == 0;
            if ((full || flush != Z_NO_FLUSH) && !Drain())
                return false;
            if (Z.avail_in == 0 && !full)
                break;
        }
        return true;
    }

    void Run()
    {
        for (;;) {
            TBlock block;
            {
                std::unique_lock<std::mutex> guard(Lock);
                Changed.wait(guard, [this] { return !Queue.empty() || Abort; });
                if (Abort)
                    return;
                block = Queue.front();
                Queue.pop_front();
            }
            bool ok;
            if (!block.Data) {
                ok = Deflate(nullptr, 0, Z_SYNC_FLUSH);
            } else {
                Crc = quint32(crc32_z(Crc, reinterpret_cast<const Bytef *>(block.Data),
                                      size_t(block.Size)));
                Size += block.Size;
                ok = Deflate(block.Data, block.Size, Z_NO_FLUSH);
            }
            {
                std::lock_guard<std::mutex> guard(Lock);
                if (block.Data)
                    Free.push_back(block.Data);
                if (!ok)
                    Abort = true;
            }
            Changed.notify_all();
            if (!ok || !block.Data)
                return;
        }
    }
};

TPackagePartStream::TPackagePartStream(const QString &fileName, int bufferSize, int level,
                                       std::shared_ptr<TDeflatedPart> result)
    : TQuickFileStream(fileName, bufferSize), m_worker(std::make_unique<TWorker>()),
      m_result(std::move(result))
{
    TWorker &w = *m_worker;
    w.BlockSize = size_t(BufferSize());
    w.Fd = Handle();
    if (deflateInit2(&w.Z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EWriteError(QStringLiteral("Cannot start compressing \"%1\"").arg(FileName()));
    w.ZReady = true;
    w.Out.resize(OutputSize);
    w.Z.next_out = w.Out.data();
    w.Z.avail_out = uInt(w.Out.size());
    for (int i = 0; i < BlockCount; ++i) {
        w.Storage.push_back(std::make_unique_for_overwrite<char[]>(w.BlockSize));
        w.Free.push_back(w.Storage.back().get());
    }
    w.Thread = std::thread([&w] { w.Run(); });
}

TPackagePartStream::~TPackagePartStream()
{
    StopWorker();
    try {
        CloseHandle();   // the base's Close finds nothing left to write
    } catch (...) {
    }
}

void TPackagePartStream::StopWorker() noexcept
{
    if (!m_worker || !m_worker->Thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(m_worker->Lock);
        m_worker->Abort = true;
    }
    m_worker->Changed.notify_all();
    m_worker->Thread.join();
}

void TPackagePartStream::WriteRaw(const char *data, qint64 count)
{
    TWorker &w = *m_worker;
    while (count > 0) {
        char *block;
        {
            std::unique_lock<std::mutex> guard(w.Lock);
            w.Changed.wait(guard, [&w] { return !w.Free.empty() || w.Abort; });
            if (w.Abort)
                RaiseWriteError(w.Error ? w.Error : EBADF);
            block = w.Free.back();
            w.Free.pop_back();
        }
        const qint64 n = qMin<qint64>(count, qint64(w.BlockSize));
        std::memcpy(block, data, size_t(n));
        {
            std::lock_guard<std::mutex> guard(w.Lock);
            w.Queue.push_back({block, n});
        }
        w.Changed.notify_all();
        data += n;
        count -= n;
    }
}

void TPackagePartStream::Close()
{
    if (!IsOpen())
        return;
    TWorker &w = *m_worker;
    try {
        FlushBuffer();
        {
            std::lock_guard<std::mutex> guard(w.Lock);
            w.Queue.push_back({nullptr, 0});
        }
        w.Changed.notify_all();
        w.Thread.join();
        if (w.Error != 0)
            RaiseWriteError(w.Error);
    } catch (...) {
        StopWorker();
        try {
            CloseHandle();
        } catch (...) {
        }
        throw;
    }
    CloseHandle();
    if (m_result) {
        m_result->Crc = w.Crc;
        m_result->Size = w.Size;
        m_result->Closed = true;
    }
}

} // namespace Office
