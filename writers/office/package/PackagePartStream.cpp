#include "writers/office/package/PackagePartStream.h"

#include <algorithm>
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

/// Bytes deflated as one piece. Each piece after the first starts from the last 32 KiB of
/// the one before as its dictionary, so the pieces compress nearly as well as one stream
/// while several threads work on them.
constexpr size_t PieceSize = 1 << 19;
constexpr size_t DictionarySize = 1 << 15;

/// Threads one part may use: more than one start only while pieces wait.
int MaxThreads()
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return int(std::clamp(cores / 2, 1u, 4u));
}

/// zlib's settings for an effort: the level and, unless zero, deflateTune's good length,
/// lazy length (for the fast levels: the longest match whose strings are all hashed), nice
/// length and chain. A nice length of 258 takes a match as long as the format allows at once,
/// which is what long repeated runs of tags make cheap; a chain of 32 stops the search of
/// alternatives early.
struct TDeflateSetting
{
    int Level = Z_DEFAULT_COMPRESSION;
    int Good = 0, Lazy = 0, Nice = 0, Chain = 0;
};

TDeflateSetting SettingOf(TDeflateEffort effort)
{
    switch (effort) {
    case TDeflateEffort::Default:
        break;
    case TDeflateEffort::Markup:
        return {6, 8, 16, 258, 32};
    case TDeflateEffort::Bulk:
        return {3, 4, 6, 258, 32};
    }
    return {};
}

/// The memory of one thread's deflate states, handed out again for every piece: a fresh state
/// per piece keeps the output the same whichever thread compresses it, and reusing the memory
/// keeps that from costing an allocation and page faults per piece.
class TDeflateArena
{
public:
    static voidpf Alloc(voidpf opaque, uInt items, uInt size)
    {
        auto *arena = static_cast<TDeflateArena *>(opaque);
        const size_t bytes = size_t(items) * size;
        if (arena->m_next == arena->m_blocks.size())
            arena->m_blocks.push_back({std::make_unique_for_overwrite<char[]>(bytes), bytes});
        TBlock &block = arena->m_blocks[arena->m_next++];
        if (block.Size < bytes)
            block = {std::make_unique_for_overwrite<char[]>(bytes), bytes};
        return block.Data.get();
    }
    static void Free(voidpf, voidpf) {}
    /// Every block is free again (after deflateEnd).
    void Reset() { m_next = 0; }

private:
    struct TBlock
    {
        std::unique_ptr<char[]> Data;
        size_t Size;
    };
    std::vector<TBlock> m_blocks;
    size_t m_next = 0;
};

} // namespace

struct TPackagePartStream::TWorker
{
    struct TJob
    {
        // Buffers left unfilled until written: the memory of a page is only taken when the
        // bytes reach it, and a deflated piece fills a small part of its room.
        std::unique_ptr<unsigned char[]> In;    // PieceSize bytes of room
        size_t Size = 0;
        std::vector<unsigned char> Dictionary;
        std::unique_ptr<unsigned char[]> Out;
        size_t OutRoom = 0;
        size_t OutSize = 0;
        quint32 Crc = 0;
        qint64 Seq = 0;
        bool Done = false;
    };

    std::mutex Lock;
    // Two conditions, so that a piece handed over wakes one idle thread and a piece written
    // wakes only the writer thread: waking every thread for each piece costs more processor
    // time than the hand-over itself once pieces deflate quickly.
    std::condition_variable WorkReady;   // the threads wait for pieces (or Stop, Error)
    std::condition_variable Progress;    // the writer thread waits for a free job, the end
    std::vector<std::unique_ptr<TJob>> Storage;
    std::vector<TJob *> Free;
    std::deque<TJob *> Waiting;       // submitted, not yet taken
    std::vector<TJob *> Finished;     // compressed, not yet written
    std::vector<std::thread> Threads;
    int Idle = 0;
    TDeflateSetting Setting;
    int MaxThreads = 1;
    bool Stop = false;
    bool Writing = false;
    int Error = 0;                    // errno of a failed write, EIO for a compression fault
    int Fd = -1;
    qint64 NextSeq = 0;               // of the next job submitted
    qint64 NextWrite = 0;             // of the next job to write
    TJob *Current = nullptr;          // being filled by the writer thread
    std::vector<unsigned char> Tail;  // the last bytes of the piece submitted last
    quint32 Crc = 0;
    qint64 Size = 0;

    ~TWorker() { Shutdown(); }

    void Shutdown()
    {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Stop = true;
        }
        WorkReady.notify_all();
        Progress.notify_all();
        for (std::thread &t : Threads)
            if (t.joinable())
                t.join();
        Threads.clear();
    }

    /// A free job, waiting for one when all are in flight; null after an error.
    TJob *TakeFree(std::unique_lock<std::mutex> &guard)
    {
        Progress.wait(guard, [this] { return !Free.empty() || Error != 0 || Stop; });
        if (Error != 0 || Stop)
            return nullptr;
        TJob *job = Free.back();
        Free.pop_back();
        job->Size = 0;
        job->Done = false;
        job->Dictionary.clear();
        return job;
    }

    /// Hands the current job to the threads and starts the next one with its dictionary.
    /// False after an error.
    bool Submit(std::unique_lock<std::mutex> &guard)
    {
        TJob *job = Current;
        Current = nullptr;
        // The next piece's dictionary, taken before the piece goes: once handed over, it
        // may be compressed, written and reused while this thread waits for a free one.
        const size_t keep = std::min(job->Size, DictionarySize);
        Tail.assign(job->In.get() + (job->Size - keep), job->In.get() + job->Size);
        job->Seq = NextSeq++;
        Waiting.push_back(job);
        if (Idle == 0 && int(Threads.size()) < MaxThreads
            && (Threads.empty() || Waiting.size() > 1)) {
            Threads.emplace_back([this] { Run(); });
        } else if (Idle > 0) {
            // The woken thread finds the lock free.
            guard.unlock();
            WorkReady.notify_one();
            guard.lock();
        }
        TJob *next = TakeFree(guard);
        if (!next)
            return false;
        next->Dictionary.swap(Tail);
        Current = next;
        return true;
    }

    /// Writes the finished jobs that are next in order; called with the lock held by one
    /// thread at a time (Writing), which it releases around the writes.
    void WriteInOrder(std::unique_lock<std::mutex> &guard)
    {
        if (Writing)
            return;
        Writing = true;
        for (;;) {
            auto it = std::find_if(Finished.begin(), Finished.end(),
                                   [this](TJob *j) { return j->Seq == NextWrite; });
            if (it == Finished.end() || Error != 0)
                break;
            TJob *job = *it;
            Finished.erase(it);
            guard.unlock();
            const int error = WriteAll(job->Out.get(), job->OutSize);
            guard.lock();
            Crc = quint32(crc32_combine(Crc, job->Crc, z_off_t(job->Size)));
            Size += qint64(job->Size);
            ++NextWrite;
            Free.push_back(job);
            if (error != 0 && Error == 0)
                Error = error;
        }
        Writing = false;
        Progress.notify_all();
        if (Error != 0)
            WorkReady.notify_all();
    }

    int WriteAll(const unsigned char *p, size_t left)
    {
        while (left > 0) {
            const ssize_t w = ::write(Fd, p, left);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return w < 0 ? errno : ENOSPC;
            p += w;
            left -= size_t(w);
        }
        return 0;
    }

    void Run()
    {
        TDeflateArena arena;
        std::unique_lock<std::mutex> guard(Lock);
        for (;;) {
            ++Idle;
            WorkReady.wait(guard, [this] { return !Waiting.empty() || Stop || Error != 0; });
            --Idle;
            if (Stop || Error != 0)
                break;
            TJob *job = Waiting.front();
            Waiting.pop_front();
            guard.unlock();
            const bool ok = Compress(*job, Setting, arena);
            guard.lock();
            if (!ok) {
                Error = EIO;
                WorkReady.notify_all();
                Progress.notify_all();
                break;
            }
            job->Done = true;
            Finished.push_back(job);
            WriteInOrder(guard);
        }
    }

    /// Deflates one piece with a state of its own: a state used before would let bytes of
    /// the pieces it saw steer the choices of matches, and the output would depend on which
    /// thread took the piece.
    static bool Compress(TJob &job, const TDeflateSetting &setting, TDeflateArena &arena)
    {
        z_stream z{};
        z.zalloc = &TDeflateArena::Alloc;
        z.zfree = &TDeflateArena::Free;
        z.opaque = &arena;
        arena.Reset();
        if (deflateInit2(&z, setting.Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
            != Z_OK)
            return false;
        if (setting.Nice != 0
            && deflateTune(&z, setting.Good, setting.Lazy, setting.Nice, setting.Chain)
                   != Z_OK) {
            deflateEnd(&z);
            return false;
        }
        const bool ok = CompressWith(z, job);
        deflateEnd(&z);
        return ok;
    }

    static bool CompressWith(z_stream &z, TJob &job)
    {
        if (!job.Dictionary.empty()
            && deflateSetDictionary(&z, job.Dictionary.data(), uInt(job.Dictionary.size()))
                   != Z_OK)
            return false;
        job.Crc = quint32(crc32_z(0, job.In.get(), job.Size));
        // Room for the whole piece at once: stored blocks at worst, and the flush marker.
        const size_t bound = deflateBound(&z, uLong(job.Size)) + 16;
        if (job.OutRoom < bound) {
            job.Out = std::make_unique_for_overwrite<unsigned char[]>(bound);
            job.OutRoom = bound;
        }
        z.next_in = job.In.get();
        z.avail_in = uInt(job.Size);
        z.next_out = job.Out.get();
        z.avail_out = uInt(job.OutRoom);
        const int rc = deflate(&z, Z_SYNC_FLUSH);
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || z.avail_in != 0 || z.avail_out == 0)
            return false;
        job.OutSize = job.OutRoom - z.avail_out;
        return true;
    }
};

TPackagePartStream::TPackagePartStream(const QString &fileName, int bufferSize,
                                       TDeflateEffort effort,
                                       std::shared_ptr<TDeflatedPart> result)
    : TQuickFileStream(fileName, bufferSize), m_worker(std::make_unique<TWorker>()),
      m_result(std::move(result))
{
    TWorker &w = *m_worker;
    w.Fd = Handle();
    w.Setting = SettingOf(effort);
    w.MaxThreads = MaxThreads();
    // Enough pieces in flight that every thread has one and the writer fills the next.
    const int jobs = w.MaxThreads + 2;
    for (int i = 0; i < jobs; ++i) {
        auto job = std::make_unique<TWorker::TJob>();
        job->In = std::make_unique_for_overwrite<unsigned char[]>(PieceSize);
        w.Free.push_back(job.get());
        w.Storage.push_back(std::move(job));
    }
    w.Current = w.Free.back();
    w.Free.pop_back();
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
    if (m_worker)
        m_worker->Shutdown();
}

void TPackagePartStream::WriteRaw(const char *data, qint64 count)
{
    TWorker &w = *m_worker;
    while (count > 0) {
        TWorker::TJob *job = w.Current;
        if (!job) {
            std::lock_guard<std::mutex> guard(w.Lock);
            RaiseWriteError(w.Error ? w.Error : EBADF);
        }
        const size_t n = std::min(size_t(count), PieceSize - job->Size);
        std::memcpy(job->In.get() + job->Size, data, n);
        job->Size += n;
        data += n;
        count -= qint64(n);
        if (job->Size == PieceSize) {
            std::unique_lock<std::mutex> guard(w.Lock);
            if (!w.Submit(guard))
                RaiseWriteError(w.Error ? w.Error : EBADF);
        }
    }
}

void TPackagePartStream::Close()
{
    if (!IsOpen())
        return;
    TWorker &w = *m_worker;
    try {
        FlushBuffer();
        std::unique_lock<std::mutex> guard(w.Lock);
        if (w.Current && w.Current->Size > 0 && !w.Submit(guard))
            RaiseWriteError(w.Error ? w.Error : EBADF);
        w.Progress.wait(guard, [&w] { return w.NextWrite == w.NextSeq || w.Error != 0; });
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
    StopWorker();
    CloseHandle();
    if (m_result) {
        m_result->Crc = w.Crc;
        m_result->Size = w.Size;
        m_result->Closed = true;
    }
}

} // namespace Office
