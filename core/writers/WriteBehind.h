#pragma once

// Write-behind for a file that is flushed to the disk when it is finished. As the file grows,
// the kernel is asked to start writing each finished stretch (every few MiB, behind the write
// position), and every few tens of MiB a helper thread flushes what is written so far; the
// final flush then finds little left to do, and the writer does not wait for the whole file
// at its end. The writer itself never waits for the disk here. A file that cannot take part
// (a pipe, a device, a file system without the calls) is simply left to the final flush.
//
// A flush that fails on the helper thread is kept and reported by Finish(): once the system
// has told one caller, it need not tell the final flush again.
//
// Ownership: borrows the descriptor, which must stay open until Finish() or destruction.
// Threads: one writer thread; the helper thread only flushes.

#include <QtGlobal>

#include <memory>

class TWriteBehind
{
public:
    /// How much is written between two requests to start writing.
    static constexpr qint64 Stretch = qint64(8) << 20;
    /// How much is written between two flushes on the helper thread.
    static constexpr qint64 FlushStretch = qint64(64) << 20;

    TWriteBehind();
    explicit TWriteBehind(int fd);
    /// Waits for a flush under way.
    ~TWriteBehind();
    TWriteBehind(TWriteBehind &&other) noexcept;
    TWriteBehind &operator=(TWriteBehind &&other) noexcept;

    /// Counts \a count bytes just written at the descriptor's position.
    void Written(qint64 count)
    {
        if (m_fd < 0)
            return;
        m_pending += count;
        if (m_pending >= Stretch)
            Start();
    }

    /// The same for a writer that writes at positions of its own (pwrite): \a end is where
    /// the \a count bytes written ended, the file's end while it grows.
    void WrittenTo(qint64 count, qint64 end)
    {
        if (m_fd < 0)
            return;
        m_pending += count;
        if (m_pending >= Stretch)
            Start(end);
    }

    /// Waits for a flush under way and stops; the system's error number of a flush that
    /// failed (0: none).
    int Finish();

private:
    class TFlusher;

    /// \a position: where the writing stands; the descriptor's offset when < 0.
    void Start(qint64 position = -1);

    int m_fd = -1;
    qint64 m_pending = 0;
    qint64 m_done = 0;      // the file's bytes before this offset were handed to the kernel
    qint64 m_flushed = 0;   // ... and were asked to be flushed up to this offset
    std::unique_ptr<TFlusher> m_flusher;
};
