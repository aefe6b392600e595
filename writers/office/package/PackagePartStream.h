#pragma once

// A package part deflated while it is written: the bytes a writer streams in are compressed on
// a thread of their own, so formatting the next rows and compressing the last ones overlap,
// and the file holds the raw deflate data (no zlib header) that the packager copies into the
// archive as it stands. The data ends with a sync flush, never with a final block, so that
// further deflate data may follow it in one entry; the packager ends the entry.
//
// Memory: a few blocks of the buffer size, whatever the size of the part.
// Ownership: the stream owns its thread and file. Threads: one writer thread calls it.
// Failures: EWriteError (a full disk, a compression fault), raised by the write or the Close
// after it; the destructor stops the thread and swallows.

#include "core/writers/QuickFileStream.h"

#include <memory>

namespace Office {

/// How hard a part's deflate looks for repeats. Every setting yields valid deflate data any
/// reader inflates to the same bytes; they trade the archive's size against time.
enum class TDeflateEffort
{
    Default,   ///< zlib's default level as it stands
    /// zlib's default level, every match followed to its full length and fewer candidates
    /// tried: markup whose tags repeat (a row of cells after another) deflates 2-3 times
    /// faster into an archive about as small.
    Markup,
    /// A fast level with every match followed to its full length: for markup that repeats
    /// the same long run of tags at every cell, about 4 times faster than the default level
    /// for an archive some 15% larger.
    Bulk,
};

/// What the packager needs of a deflated part once it is closed.
struct TDeflatedPart
{
    bool Closed = false;
    quint32 Crc = 0;      ///< CRC-32 of the bytes written in
    qint64 Size = 0;      ///< bytes written in
};

class TPackagePartStream : public TQuickFileStream
{
public:
    /// Creates \a fileName for the deflate data, deflated with \a effort.
    TPackagePartStream(const QString &fileName, int bufferSize, TDeflateEffort effort,
                       std::shared_ptr<TDeflatedPart> result);
    ~TPackagePartStream() override;

    /// Writes the pending bytes, ends the deflate data with a sync flush, waits for the
    /// thread and closes the file; fills the result. Raises when any of it fails.
    void Close() override;

protected:
    void WriteRaw(const char *data, qint64 count) override;

private:
    struct TWorker;
    void StopWorker() noexcept;

    std::unique_ptr<TWorker> m_worker;
    std::shared_ptr<TDeflatedPart> m_result;
};

} // namespace Office
