/*
 * Builds, writes and reads compound files, the containers that hold named storages and streams.
 * Streams gather their bytes in memory or, after UseScratchFile, in a temporary file.
 * WriteCompoundFile settles all sector numbers before the first byte goes out, so the target is
 * written in one forward pass without seeking. A created file is written into a QSaveFile by
 * CommitFile, a memory one by SaveToStream. Reading goes the other way: TCFileReader takes the
 * container's bytes, checks header, FAT, directory and mini stream in that order, and fills the
 * root storage with copies of the streams.
 */
#include "writers/xls/cfb/CFile.h"

#include "core/system/SystemFunx.h"
#include "core/writers/QuickFileStream.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace Xls {

// ---- Format constants (compound file binary format, version 3) ----

namespace {

// These markers share the 32-bit places of the tables with real sector numbers, which have to stay
// below them. kNoStream has the value of kFreeSect but belongs to directory links, which hold
// entry indexes and not sectors.
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kSectorSize = 512;
constexpr int kMiniSectorSize = 64;
constexpr qint64 kMiniStreamCutoff = 4096;
constexpr int kEntriesPerSector = kSectorSize / 4;      // FAT, MiniFAT
// With 127 usable places, the header and one DIFAT sector together list 109 + 127 = 236 FAT
// sectors.
constexpr int kDifatPerSector = kEntriesPerSector - 1;  // the last place links the next one
constexpr int kHeaderDifat = 109;
constexpr int kDirEntrySize = 128;
constexpr int kDirPerSector = kSectorSize / kDirEntrySize;
constexpr int kScratchBuffer = 1 << 20;

enum TEntryType : quint8 { etEmpty = 0, etStorage = 1, etStream = 2, etRoot = 5 };
enum TEntryColor : quint8 { ecRed = 0, ecBlack = 1 };

// Rounds up for a >= 0 and b > 0: 513 bytes need 2 sectors of 512, 512 need 1, and 0 need none.
qint64 CeilDiv(qint64 a, qint64 b) { return (a + b - 1) / b; }

// The format orders siblings by name length first, then by the upper-cased names.
bool NameLess(const QString &a, const QString &b)
{
    // "Zoo" sorts before "Book" because 3 is less than 4; letters count only between names of
    // equal length. Readers search the sibling tree by this order, so a tree built with another
    // one would hide entries from them.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

bool ValidName(const QString &name)
{
    // 31 characters and the closing zero fill the 64 bytes a directory entry has for its name; a
    // longer name would run into the fields behind it.
    if (name.isEmpty() || name.size() > 31)
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c.unicode() == 0)
            return false;
    return true;
}

} // namespace

// ---- ECFileError ----

QString ECFileError::CodeText(int code)
{
    // The code is the index into this table, so the order is fixed by the numbers thrown
    // elsewhere, such as 3 for a container that cannot be read and 7 for a failed commit.
    static const char *const texts[] = {
        "Can not create a docfile", "Can not create a stream", "Can not create a storage",
        "Can not open a docfile",   "Can not open a stream",   "Can not open a storage",
        "Can not set stream position", "Can not commit a storage"};
    if (code < 0 || code > 7)
        return QStringLiteral("Compound file error %1").arg(code);
    return QString::fromLatin1(texts[code]);
}

ECFileError::ECFileError(int code, const QString &detail)
    : Exception(detail.isEmpty() ? CodeText(code)
                                 : CodeText(code) + QStringLiteral(": ") + detail),
      m_code(code)
{
}

// ---- TCFileItem, TCFileStream ----

TCFileItem::~TCFileItem() = default;

TCFileStream::TCFileStream() = default;

TCFileStream::~TCFileStream() = default;

// Turns the write error being handled into one that gives the system's reason and names the
// target, or the scratch file if the target is empty. It must be called from inside a catch block,
// since it may rethrow the current exception.
void RaiseScratchError(const TQuickFileStream &scratch, const QString &target)
{
    // Without a system error code there is no better reason to give, so the caught exception goes
    // on as it is.
    if (scratch.WriteErrorCode() == 0)
        throw;
    throw EWriteError(QStringLiteral("Cannot write to '%1': %2")
                          .arg(target.isEmpty() ? scratch.FileName() : target,
                               SystemErrorText(scratch.WriteErrorCode())));
}

// Moves the stream's bytes from memory into a temporary file in the given folder; from then on
// Read, Write, Seek and CopyTo work on that file. A second call does nothing, so the first folder
// and target stay in force. The stream's own position is not changed.
void TCFileStream::UseScratchFile(const QString &folder, const QString &target)
{
    if (m_scratch)
        return;
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/~tarnwick-cfb-XXXXXX"));
    if (!file->open())
        throw EFCreateError(QStringLiteral("Unable to create a temporary file in '%1'. %2")
                                .arg(folder, file->errorString()));
    // The stream names the system's reason when a write fails (a full disk).
    m_scratch = std::make_unique<TQuickFileStream>(file->fileName(), kScratchBuffer,
                                                   TQuickFileStream::fmOpenReadWrite);
    // The temporary file object has to live as long as the stream: QTemporaryFile removes its file
    // when destroyed, while the reads and writes go through m_scratch, opened on the same name.
    m_scratchFile = std::move(file);
    m_scratchTarget = target;
    try {
        m_scratch->Write(m_data.constData(), m_data.size());
    } catch (const EWriteError &) {
        RaiseScratchError(*m_scratch, m_scratchTarget);
    }
    // The file now stands behind the copied bytes, which may differ from m_position; ScratchSeek
    // settles the difference before the next access. The memory is released only after the copy
    // has succeeded.
    m_scratchSize = m_scratchPosition = m_data.size();
    m_data = QByteArray();
}

// Brings the scratch file to m_position before a read or write. Whoever moves the file must keep
// m_scratchPosition true, or the test below would skip a seek that is needed and the bytes would
// land in the wrong place.
void TCFileStream::ScratchSeek() const
{
    // The file's position is known here: asking the file costs a system call per write.
    if (m_scratchPosition == m_position)
        return;
    try {   // a seek writes out what is pending
        m_scratchPosition = m_scratch->Seek(m_position, TQuickFileStream::soBeginning);
    } catch (const EWriteError &) {
        RaiseScratchError(*m_scratch, m_scratchTarget);
    }
}

// Hands the whole content to the callback in order: in one call from memory, or in pieces of at
// most 1 MiB from the scratch file. m_position is untouched; only m_scratchPosition follows the
// file, so a later Read or Write seeks back by itself.
void TCFileStream::CopyTo(const std::function<void(const char *, qint64)> &write) const
{
    if (!m_scratch) {
        write(m_data.constData(), m_data.size());
        return;
    }
    QByteArray buffer(kScratchBuffer, Qt::Uninitialized);
    try {
        m_scratchPosition = m_scratch->Seek(0, TQuickFileStream::soBeginning);
    } catch (const EWriteError &) {
        RaiseScratchError(*m_scratch, m_scratchTarget);
    }
    for (qint64 done = 0; done < m_scratchSize;) {
        const qint64 got = m_scratch->Read(buffer.data(),
                                           std::min<qint64>(buffer.size(), m_scratchSize - done));
        // A read that yields nothing before m_scratchSize bytes are done would repeat this loop
        // for ever, so it ends as an error.
        if (got <= 0)
            throw EWriteError(QStringLiteral("Cannot read back the scratch file '%1'")
                                  .arg(m_scratchFile->fileName()));
        m_scratchPosition += got;
        write(buffer.constData(), got);
        done += got;
    }
}

qint64 TCFileStream::Read(void *buffer, qint64 count)
{
    if (count <= 0 || m_position >= Size())
        return 0;
    // The request is cut to what is left: at position 90 of 100 bytes, asking for 20 gives 10.
    const qint64 n = std::min(count, Size() - m_position);
    if (m_scratch) {
        ScratchSeek();
        // A negative result counts as nothing read, so the position cannot run backwards.
        const qint64 got = std::max<qint64>(m_scratch->Read(buffer, n), 0);
        m_position += got;
        m_scratchPosition = m_position;
        return got;
    }
    std::memcpy(buffer, m_data.constData() + m_position, size_t(n));
    m_position += n;
    return n;
}

qint64 TCFileStream::Write(const void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    // The stream takes a block whole or not at all: one that would pass MaxSize is refused with 0
    // and leaves content and position alone. Callers see this limit in the returned count, whereas
    // a failing scratch file throws.
    if (m_position + count > MaxSize)
        return 0;
    const qint64 end = m_position + count;
    if (m_scratch) {
        ScratchSeek();
        try {
            m_scratch->Write(buffer, count);
        } catch (const EWriteError &) {
            RaiseScratchError(*m_scratch, m_scratchTarget);
        }
        m_position = m_scratchPosition = end;
        // Overwriting earlier bytes, as when a length is patched afterwards, must not shorten the
        // stream, hence the larger of the two ends.
        m_scratchSize = std::max(m_scratchSize, end);
        return count;
    }
    // Only a write past the end changes the size. With a capacity of 64 and an end of 100 the
    // reserve is max(100, 128) = 128 bytes, capped at MaxSize; doubling keeps the cost of many
    // small appends linear overall.
    if (end > m_data.size()) {
        // Grow geometrically: the writer appends many small records.
        if (end > m_data.capacity())
            m_data.reserve(
                qsizetype(std::min<qint64>(MaxSize, std::max(end, 2 * m_data.capacity()))));
        m_data.resize(qsizetype(end));   // every new byte is written just below
    }
    std::memcpy(m_data.data() + m_position, buffer, size_t(count));
    m_position = end;
    return count;
}

// Moves the position and answers it, or -1 with nothing changed if the target is negative or above
// MaxSize. An origin other than soCurrent and soEnd counts from the start.
qint64 TCFileStream::Seek(qint64 offset, TSeekOrigin origin)
{
    qint64 base = 0;
    if (origin == soCurrent)
        base = m_position;
    else if (origin == soEnd)
        base = Size();
    const qint64 target = base + offset;
    if (target < 0 || target > MaxSize)
        return -1;
    // Seeking past the end grows the stream at once, without waiting for a write: from size 10 to
    // position 16 adds six zero bytes. Bytes exposed by growing the memory buffer are undefined
    // until they are cleared here.
    if (target > Size()) {
        if (m_scratch) {
            const QByteArray zeros(qsizetype(target - m_scratchSize), '\0');
            // Write works at m_position, so it is set to the end first to append the zeros there.
            m_position = m_scratchSize;
            Write(zeros.constData(), zeros.size());
        } else {
            const qsizetype old = m_data.size();
            m_data.resize(qsizetype(target));
            std::memset(m_data.data() + old, 0, size_t(target - old));
        }
    }
    m_position = target;
    return m_position;
}

void TCFileStream::SetPosition(qint64 position)
{
    // The sign is tested apart because Seek answers -1 for a refusal, which would look like
    // success for a requested position of -1.
    if (position < 0 || Seek(position, soBeginning) != position)
        throw ECFileError(6, QStringLiteral("position %1 of stream '%2'").arg(position).arg(Name));
}

// The stream's numbers are little-endian whatever the machine. False means that the bytes would
// have passed MaxSize.
bool TCFileStream::WriteWord(quint16 value)
{
    const quint16 le = qToLittleEndian(value);
    return Write(&le, 2) == 2;
}

bool TCFileStream::WriteDWord(quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    return Write(&le, 4) == 4;
}

bool TCFileStream::WriteBuffer(const void *buffer, qint64 count)
{
    // A null buffer fails even for a count of 0, while a valid buffer with a count of 0 succeeds
    // without writing.
    return buffer && Write(buffer, count) == count;
}

bool TCFileStream::ReadWord(quint16 *value)
{
    if (!value)
        return false;
    quint16 le = 0;
    // With a single byte left this fails but still consumes that byte; *value is then unchanged.
    if (Read(&le, 2) != 2)
        return false;
    *value = qFromLittleEndian(le);
    return true;
}

bool TCFileStream::ReadBuffer(void *buffer, qint64 count)
{
    // A short read answers false, yet the bytes that were there have been copied and the position
    // has moved on.
    return buffer && Read(buffer, count) == count;
}

// ---- TCFileStorage ----

TCFileStorage::~TCFileStorage() = default;

// The storage owns the new stream; the returned pointer is for filling it and stays good as long
// as the storage keeps the child.
TCFileStream *TCFileStorage::CreateStream(const QString &name)
{
    if (!ValidName(name))
        throw ECFileError(1, QStringLiteral("invalid stream name '%1'").arg(name));
    // Siblings are ordered by their upper-cased names, so two names differing only in case would
    // be equal in the tree and could not be told apart by a search.
    for (const auto &child : m_children)
        if (child->Name.compare(name, Qt::CaseInsensitive) == 0)
            throw ECFileError(1, QStringLiteral("the name '%1' is already used").arg(name));
    auto stream = std::make_unique<TCFileStream>();
    stream->Name = name;
    TCFileStream *result = stream.get();
    m_children.push_back(std::move(stream));
    return result;
}

// Unlike the check for duplicates in CreateStream, this match is case-sensitive and looks at
// direct children only. The storage keeps ownership of the result, which is null if no name fits.
TCFileItem *TCFileStorage::FindChild(const QString &name) const
{
    for (const auto &child : m_children)
        if (child->Name == name)
            return child.get();
    return nullptr;
}

void TCFileStorage::Commit()
{
    // The constructor sets m_file on the root storage of a created file; a storage without it has
    // nothing to commit.
    if (m_file)
        m_file->CommitFile();
}

// ---- TCFile ----

TCFile::TCFile(TCFileMode mode, const QString &fileName) : m_mode(mode), m_fileName(fileName)
{
    m_root.Name = QStringLiteral("Root Entry");
    switch (mode) {
    case cfmCreate:
        m_root.m_file = this;
        // QSaveFile collects the bytes in a temporary file and replaces the target on commit, so
        // opening here finds an unwritable folder early without touching an existing file.
        m_saveFile = std::make_unique<QSaveFile>(fileName);
        if (!m_saveFile->open(QIODevice::WriteOnly))
            throw ECFileError(0,
                              QStringLiteral("%1: %2").arg(fileName, m_saveFile->errorString()));
        break;
    case cfmMemory:
        break;
    case cfmOpenRead: {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw ECFileError(3, QStringLiteral("%1: %2").arg(fileName, file.errorString()));
        // The container is read whole and its streams are copied out of these bytes, so the file
        // need not stay open. readAll does not report failure itself, hence the look at error()
        // afterwards.
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw ECFileError(3, QStringLiteral("%1: %2").arg(fileName, file.errorString()));
        ReadContainer(bytes);
        break;
    }
    }
}

// Reads a container from a device. One that can seek is rewound first, while a sequential one is
// read from where it stands to its end.
std::unique_ptr<TCFile> TCFile::CreateFromStream(QIODevice &stream)
{
    auto file = std::unique_ptr<TCFile>(new TCFile(cfmMemory));
    // The object is built in memory mode so that the constructor opens no file, and then marked as
    // read; SaveToStream therefore does nothing on it.
    file->m_mode = cfmOpenRead;
    if (stream.isSequential() || stream.seek(0)) {
        const QByteArray bytes = stream.readAll();
        file->ReadContainer(bytes);
    } else {
        throw ECFileError(3, QStringLiteral("the stream cannot be read from its start"));
    }
    return file;
}

TCFile::~TCFile() = default;   // an uncommitted save file is discarded, the target untouched

void TCFile::SaveToStream(QIODevice &stream)
{
    // Other modes return without writing or reporting anything.
    if (m_mode == cfmMemory)
        WriteCompoundFile(m_root, stream);
}

// Lays out the tree and replaces the target file. The save file is given up on success and on
// failure alike, so one object commits at most once and later calls return at once.
void TCFile::CommitFile()
{
    if (!m_saveFile)
        return;
    try {
        // Both a refusal by the target and a failure to read back a stream's scratch file arrive
        // as EWriteError and leave as code 7.
        WriteCompoundFile(m_root, *m_saveFile);
    } catch (const EWriteError &e) {
        m_saveFile.reset();
        throw ECFileError(7, e.Message());
    }
    if (!m_saveFile->commit()) {
        const QString reason = m_saveFile->errorString();
        m_saveFile.reset();
        throw ECFileError(7, QStringLiteral("%1: %2").arg(m_fileName, reason));
    }
    m_saveFile.reset();
}

// ---- Laying out and writing a container ----

namespace {

// One directory entry while the container is laid out. Left, Right and Child are indexes into the
// entry list; Start counts mini sectors for a stream below the cutoff and sectors otherwise.
// Stream is borrowed from the storage tree, which must outlive the writing.
struct TDirEntry
{
    QString Name;
    TEntryType Type = etEmpty;
    TEntryColor Color = ecBlack;
    quint32 Left = kNoStream;
    quint32 Right = kNoStream;
    quint32 Child = kNoStream;
    quint32 Start = kEndOfChain;
    quint64 Size = 0;
    const TCFileStream *Stream = nullptr;
};

/// Builds the red-black tree of the siblings \a ids (sorted) between \a from and \a to:
/// a balanced tree, black but for the nodes of an unfilled last level. Answers its root.
quint32 BuildSiblingTree(std::vector<TDirEntry> &entries, const std::vector<quint32> &ids,
                         int from, int to, int depth, int redDepth)
{
    if (from > to)
        return kNoStream;
    // Taking the upper middle keeps the halves within one node of each other. Five siblings 0 to 4
    // give root 2 with children 1 and 4, whose left children 0 and 3 are on depth 2. That level is
    // not full, so redDepth is 2 and just these two are red; every path then has the same number
    // of black nodes.
    const int mid = (from + to + 1) / 2;
    TDirEntry &e = entries[ids[size_t(mid)]];
    e.Color = depth == redDepth ? ecRed : ecBlack;
    const quint32 left = BuildSiblingTree(entries, ids, from, mid - 1, depth + 1, redDepth);
    const quint32 right = BuildSiblingTree(entries, ids, mid + 1, to, depth + 1, redDepth);
    entries[ids[size_t(mid)]].Left = left;
    entries[ids[size_t(mid)]].Right = right;
    return ids[size_t(mid)];
}

// Appends the children of a storage to the entries and links them as its sibling tree. All
// children are numbered before any substorage is entered: a root holding storage A and stream B
// gives A number 1, B number 2, and A's own children numbers from 3 on.
void CollectEntries(const TCFileStorage &storage, quint32 storageId,
                    std::vector<TDirEntry> &entries)
{
    std::vector<quint32> ids;
    std::vector<const TCFileStorage *> substorages;
    for (int i = 0; i < storage.Count(); ++i) {
        const TCFileItem *item = storage.Child(i);
        TDirEntry e;
        e.Name = item->Name;
        if (const auto *s = dynamic_cast<const TCFileStream *>(item)) {
            e.Type = etStream;
            e.Stream = s;
            e.Size = quint64(s->Size());
        } else {
            e.Type = etStorage;
        }
        // Entries are remembered by index, since the vector may move its elements whenever it
        // grows, also in the recursive calls below.
        ids.push_back(quint32(entries.size()));
        substorages.push_back(dynamic_cast<const TCFileStorage *>(item));
        entries.push_back(e);
    }
    for (size_t i = 0; i < ids.size(); ++i)
        if (substorages[i])
            CollectEntries(*substorages[i], ids[i], entries);
    std::vector<quint32> sorted = ids;
    std::sort(sorted.begin(), sorted.end(), [&entries](quint32 a, quint32 b) {
        return NameLess(entries[a].Name, entries[b].Name);
    });
    const int n = int(sorted.size());
    int height = 0;   // levels of a balanced tree of n nodes
    // For n = 5 the height becomes 3, as 2^2 - 1 = 3 is too few and 2^3 - 1 = 7 is enough; the
    // last level, depth 2, is then red. For 7 nodes the tree is perfect and -1 matches no depth.
    // An empty storage gets height 0 and the child kNoStream.
    while ((1 << height) - 1 < n)
        ++height;
    const bool perfect = (1 << height) - 1 == n;
    entries[storageId].Child =
        BuildSiblingTree(entries, sorted, 0, n - 1, 0, perfect ? -1 : height - 1);
}

// Sends bytes strictly forward to a device and turns a short write into EWriteError. It keeps no
// count of sectors: WriteCompoundFile has to pad each part so that the next one starts on a sector
// boundary.
class TSectorWriter
{
public:
    explicit TSectorWriter(QIODevice &device) : m_device(device) {}

    void Write(const char *data, qint64 count)
    {
        if (count <= 0)
            return;
        // Cleared so that a value found after the failure comes from this write and not from an
        // earlier call; if it is still 0, the device's own message is used.
        errno = 0;
        if (m_device.write(data, count) != count) {
            // The system's reason (a full disk, a file-size limit) says more than the device.
            const int error = errno;
            const auto *file = qobject_cast<const QFileDevice *>(&m_device);
            const QString name = file ? file->fileName() : QStringLiteral("stream");
            const QString reason = error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                              : m_device.errorString();
            throw EWriteError(QStringLiteral("Cannot write to '%1': %2").arg(name, reason));
        }
    }
    void Pad(qint64 count)
    {
        static const char zeros[kSectorSize] = {};
        while (count > 0) {
            const qint64 n = std::min<qint64>(count, kSectorSize);
            Write(zeros, n);
            count -= n;
        }
    }
    /// Writes \a bytes and pads them to whole units of \a unit bytes.
    void WritePadded(const char *data, qint64 count, qint64 unit)
    {
        Write(data, count);
        // A stream of 100 bytes in units of 64 gets 2 * 64 - 100 = 28 zeros; an exact multiple
        // gets none.
        Pad(CeilDiv(count, unit) * unit - count);
    }
    /// Writes the bytes of \a stream and pads them to whole units of \a unit bytes.
    void WritePadded(const TCFileStream &stream, qint64 unit)
    {
        stream.CopyTo([this](const char *data, qint64 count) { Write(data, count); });
        Pad(CeilDiv(stream.Size(), unit) * unit - stream.Size());
    }
    void WriteWords(const std::vector<quint32> &values)
    {
        QByteArray bytes(qsizetype(values.size() * 4), Qt::Uninitialized);
        for (size_t i = 0; i < values.size(); ++i)
            qToLittleEndian(values[i], bytes.data() + i * 4);
        Write(bytes.constData(), bytes.size());
    }

private:
    QIODevice &m_device;
};

// Links count consecutive sectors from first: first 5 and count 3 store 6, 7 and the end marker in
// places 5, 6 and 7. A count of 0 leaves the table alone. The table must already reach to first +
// count.
void Chain(std::vector<quint32> &table, quint32 first, quint32 count)
{
    for (quint32 i = 0; i < count; ++i)
        table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
}

} // namespace

// Writes the tree under root to the device from its current position. Sizes come first, then
// sector numbers, then the tables, and only then the bytes; the streams must not change in
// between, since their sizes are taken once.
void WriteCompoundFile(const TCFileStorage &root, QIODevice &stream)
{
    std::vector<TDirEntry> entries(1);
    entries[0].Name = QStringLiteral("Root Entry");
    entries[0].Type = etRoot;
    CollectEntries(root, 0, entries);

    // Streams under the cutoff live in the mini stream (readers choose by size), the others
    // in whole sectors. Empty streams own no sector at all.
    quint32 miniSectors = 0;
    quint32 bigSectors = 0;
    for (TDirEntry &e : entries) {
        if (e.Type != etStream || e.Size == 0)
            continue;
        if (qint64(e.Size) < kMiniStreamCutoff) {
            // Starts are handed out in entry order. The writing loops below must go through the
            // entries in the same order, or the starts would point at other streams' bytes.
            e.Start = miniSectors;
            miniSectors += quint32(CeilDiv(qint64(e.Size), kMiniSectorSize));
        } else {
            e.Start = bigSectors;
            bigSectors += quint32(CeilDiv(qint64(e.Size), kSectorSize));
        }
    }
    // Eight mini sectors fit in one sector: 9 of them are 576 bytes and take 2 sectors.
    const quint32 miniStreamSectors = quint32(CeilDiv(qint64(miniSectors) * kMiniSectorSize,
                                                      kSectorSize));
    const quint32 miniFatSectors = quint32(CeilDiv(miniSectors, kEntriesPerSector));
    const quint32 dirSectors = quint32(CeilDiv(qint64(entries.size()), kDirPerSector));
    const quint32 dataSectors = bigSectors + miniStreamSectors + miniFatSectors + dirSectors;

    // The FAT covers itself and the DIFAT sectors that list it.
    quint32 fatSectors = 0;
    quint32 difatSectors = 0;
    // Adding FAT sectors raises the number of sectors the FAT must cover, so the counts are
    // repeated until they settle. With 128 data sectors the first round gives 1 FAT sector, the
    // next sees 129 sectors and gives 2, and the third sees 130 and confirms 2. The DIFAT joins in
    // from 110 FAT sectors on.
    for (;;) {
        const quint32 total = dataSectors + fatSectors + difatSectors;
        const quint32 fat = quint32(CeilDiv(total, kEntriesPerSector));
        const quint32 difat = fat > quint32(kHeaderDifat)
                                  ? quint32(CeilDiv(fat - kHeaderDifat, kDifatPerSector)) : 0;
        if (fat == fatSectors && difat == difatSectors)
            break;
        fatSectors = fat;
        difatSectors = difat;
    }

    // Sector order: big streams, mini stream, MiniFAT, directory, FAT, DIFAT.
    const quint32 miniStreamStart = bigSectors;
    // Each part starts where the one before ends. With 10 big sectors and one each of mini stream,
    // MiniFAT and directory, these start at 10, 11 and 12, and the FAT follows at 13.
    const quint32 miniFatStart = miniStreamStart + miniStreamSectors;
    const quint32 dirStart = miniFatStart + miniFatSectors;
    const quint32 fatStart = dirStart + dirSectors;
    const quint32 difatStart = fatStart + fatSectors;

    std::vector<quint32> fat(size_t(fatSectors) * kEntriesPerSector, kFreeSect);
    std::vector<quint32> miniFat(size_t(miniFatSectors) * kEntriesPerSector, kFreeSect);
    for (const TDirEntry &e : entries) {
        if (e.Type != etStream || e.Size == 0)
            continue;
        // The same cutoff test as for the starts decides which table gets the chain; a stream
        // numbered in one table and chained in the other would be unreadable.
        if (qint64(e.Size) < kMiniStreamCutoff)
            Chain(miniFat, e.Start, quint32(CeilDiv(qint64(e.Size), kMiniSectorSize)));
        else
            Chain(fat, e.Start, quint32(CeilDiv(qint64(e.Size), kSectorSize)));
    }
    // The mini stream, the MiniFAT and the directory are ordinary chains in the FAT. The FAT's and
    // DIFAT's own sectors are not chained there but carry a marker, so that they do not count as
    // free.
    Chain(fat, miniStreamStart, miniStreamSectors);
    Chain(fat, miniFatStart, miniFatSectors);
    Chain(fat, dirStart, dirSectors);
    for (quint32 i = 0; i < fatSectors; ++i)
        fat[fatStart + i] = kFatSect;
    for (quint32 i = 0; i < difatSectors; ++i)
        fat[difatStart + i] = kDifSect;

    // The root entry describes the mini stream: its start is a sector, and its size counts whole
    // mini sectors including their padding.
    entries[0].Start = miniSectors ? miniStreamStart : kEndOfChain;
    entries[0].Size = quint64(miniSectors) * kMiniSectorSize;

    // Header.
    QByteArray header(kSectorSize, '\0');
    char *h = header.data();
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, signature, 8);
    qToLittleEndian<quint16>(0x003E, h + 24);   // minor version
    qToLittleEndian<quint16>(0x0003, h + 26);   // major version 3
    qToLittleEndian<quint16>(0xFFFE, h + 28);   // little-endian
    qToLittleEndian<quint16>(9, h + 30);        // 512-byte sectors
    qToLittleEndian<quint16>(6, h + 32);        // 64-byte mini sectors
    qToLittleEndian<quint32>(fatSectors, h + 44);
    qToLittleEndian<quint32>(dirStart, h + 48);
    qToLittleEndian<quint32>(quint32(kMiniStreamCutoff), h + 56);
    qToLittleEndian<quint32>(miniFatSectors ? miniFatStart : kEndOfChain, h + 60);
    qToLittleEndian<quint32>(miniFatSectors, h + 64);
    qToLittleEndian<quint32>(difatSectors ? difatStart : kEndOfChain, h + 68);
    qToLittleEndian<quint32>(difatSectors, h + 72);
    // Places beyond the last FAT sector are marked free; from 110 FAT sectors on, the rest is
    // listed by the DIFAT sectors written last.
    for (int i = 0; i < kHeaderDifat; ++i)
        qToLittleEndian<quint32>(quint32(i) < fatSectors ? fatStart + quint32(i) : kFreeSect,
                                 h + 76 + 4 * i);

    // From here on the parts must go out in exactly the order in which their sector numbers were
    // given.
    TSectorWriter out(stream);
    out.Write(header.constData(), header.size());
    for (const TDirEntry &e : entries)
        if (e.Type == etStream && qint64(e.Size) >= kMiniStreamCutoff)
            out.WritePadded(*e.Stream, kSectorSize);
    qint64 miniBytes = 0;
    for (const TDirEntry &e : entries) {
        if (e.Type == etStream && e.Size > 0 && qint64(e.Size) < kMiniStreamCutoff) {
            out.WritePadded(*e.Stream, kMiniSectorSize);
            miniBytes += CeilDiv(qint64(e.Size), kMiniSectorSize) * kMiniSectorSize;
        }
    }
    // Fills the last sector of the mini stream: 9 mini sectors in 2 sectors leave 1024 - 576 = 448
    // bytes.
    out.Pad(qint64(miniStreamSectors) * kSectorSize - miniBytes);
    out.WriteWords(miniFat);

    QByteArray dir(qsizetype(dirSectors) * kSectorSize, '\0');
    // Whole sectors hold four entries each, so up to three places at the end stay unused. They
    // keep type 0, but their links must say "none", as 0 would point at the root.
    for (size_t i = 0; i < size_t(dirSectors) * kDirPerSector; ++i) {
        char *d = dir.data() + i * kDirEntrySize;
        if (i >= entries.size()) {
            qToLittleEndian<quint32>(kNoStream, d + 68);
            qToLittleEndian<quint32>(kNoStream, d + 72);
            qToLittleEndian<quint32>(kNoStream, d + 76);
            continue;
        }
        const TDirEntry &e = entries[i];
        for (qsizetype c = 0; c < e.Name.size(); ++c)
            qToLittleEndian<quint16>(e.Name.at(c).unicode(), d + 2 * c);
        // The length is in bytes and includes the closing zero, which is already there from the
        // zeroed buffer: "Workbook" has 8 characters and gives 18.
        qToLittleEndian<quint16>(quint16((e.Name.size() + 1) * 2), d + 64);
        d[66] = char(e.Type);
        d[67] = char(e.Color);
        qToLittleEndian<quint32>(e.Left, d + 68);
        qToLittleEndian<quint32>(e.Right, d + 72);
        qToLittleEndian<quint32>(e.Child, d + 76);
        qToLittleEndian<quint32>(e.Start, d + 116);
        qToLittleEndian<quint64>(e.Size, d + 120);
    }
    out.Write(dir.constData(), dir.size());
    out.WriteWords(fat);

    for (quint32 s = 0; s < difatSectors; ++s) {
        std::vector<quint32> sector(kEntriesPerSector, kFreeSect);
        for (int i = 0; i < kDifatPerSector; ++i) {
            // The header lists FAT sectors 0 to 108, DIFAT sector 0 lists 109 to 235, and DIFAT
            // sector 1 starts at 236.
            const quint32 fatIndex = kHeaderDifat + s * kDifatPerSector + quint32(i);
            if (fatIndex < fatSectors)
                sector[size_t(i)] = fatStart + fatIndex;
        }
        sector[kDifatPerSector] = s + 1 < difatSectors ? difatStart + s + 1 : kEndOfChain;
        out.WriteWords(sector);
    }
}


// ---- Reading a container ----

/// Reads a container from its bytes into a root storage, checking everything it uses.
class TCFileReader
{
public:
    TCFileReader(const QByteArray &bytes, const QString &fileName)
        : m_bytes(bytes), m_fileName(fileName)
    {
    }

    void Read(TCFileStorage &root);

private:
    // A directory entry as found in the file. An unused one keeps these defaults apart from its
    // type, because ReadDirectory skips the rest of it.
    struct TEntry
    {
        QString Name;
        quint8 Type = etEmpty;
        quint32 Left = kNoStream;
        quint32 Right = kNoStream;
        quint32 Child = kNoStream;
        quint32 Start = kEndOfChain;
        quint64 Size = 0;
    };

    [[noreturn]] void Fail(int code, const QString &why) const
    {
        const QString where = m_fileName.isEmpty() ? QString() : m_fileName + QStringLiteral(": ");
        throw ECFileError(code, where + why);
    }
    // Offsets are not checked here; the caller must know that four bytes are there. The uses so
    // far stay within the header, whose length ReadHeader tests first.
    quint32 U32(qint64 at) const { return qFromLittleEndian<quint32>(m_bytes.constData() + at); }
    const char *Sector(quint32 sector) const
    {
        // The header takes up one whole sector size, so sector 0 starts at byte 512 in version 3
        // and at 4096 in version 4. The number must be below m_sectorCount.
        return m_bytes.constData() + (qint64(sector) + 1) * m_sectorSize;
    }
    void ReadHeader();
    void ReadFat();
    /// The sectors of the chain from \a start in \a table; each must be below \a limit and
    /// not yet claimed in \a used (which it is then).
    std::vector<quint32> Chain(quint32 start, const std::vector<quint32> &table, quint32 limit,
                               std::vector<bool> &used, int code, const QString &what) const;
    QByteArray ChainBytes(const std::vector<quint32> &chain) const;
    void ReadDirectory();
    void ReadMiniStream();
    void List(quint32 childRoot, TCFileStorage &storage, int depth);
    void ReadStream(const TEntry &entry, TCFileStream &stream);

    QByteArray m_bytes;
    QString m_fileName;
    qint64 m_sectorSize = kSectorSize;
    quint32 m_sectorCount = 0;
    bool m_version4 = false;
    quint32 m_fatCount = 0;
    quint32 m_firstDir = 0;
    quint32 m_firstMiniFat = 0;
    quint32 m_miniFatCount = 0;
    quint32 m_firstDifat = 0;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<bool> m_used;       ///< sectors claimed by a chain or a table
    std::vector<bool> m_miniUsed;   ///< mini sectors claimed by a stream
    std::vector<TEntry> m_entries;
    std::vector<bool> m_listed;     ///< directory entries met in a tree
    QByteArray m_miniStream;
};

void TCFileReader::Read(TCFileStorage &root)
{
    // The order matters: the FAT is needed to follow the directory's chain, the directory's root
    // entry locates the mini stream, and List needs both for the contents of the streams.
    ReadHeader();
    ReadFat();
    ReadDirectory();
    ReadMiniStream();
    m_listed.assign(m_entries.size(), false);
    // The root entry counts as met, so a link back to it is reported and not followed.
    m_listed[0] = true;
    List(m_entries[0].Child, root, 0);
}

void TCFileReader::ReadHeader()
{
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (m_bytes.size() < kSectorSize || std::memcmp(m_bytes.constData(), signature, 8) != 0)
        Fail(3, QStringLiteral("not a compound file"));
    const char *h = m_bytes.constData();
    const quint16 major = qFromLittleEndian<quint16>(h + 26);
    const quint16 byteOrder = qFromLittleEndian<quint16>(h + 28);
    const quint16 sectorShift = qFromLittleEndian<quint16>(h + 30);
    const quint16 miniShift = qFromLittleEndian<quint16>(h + 32);
    // Version and sector size must fit together: 3 with 2^9 = 512 bytes or 4 with 2^12 = 4096
    // bytes. Mini sectors have 2^6 = 64 bytes in both.
    if (byteOrder != 0xFFFE || miniShift != 6 || !((major == 3 && sectorShift == 9)
                                                   || (major == 4 && sectorShift == 12)))
        Fail(3, QStringLiteral("unsupported compound file header (version %1, sector shift %2)")
                    .arg(major).arg(sectorShift));
    m_version4 = major == 4;
    m_sectorSize = qint64(1) << sectorShift;
    if (U32(56) != quint32(kMiniStreamCutoff))
        Fail(3, QStringLiteral("unsupported mini stream cutoff %1").arg(U32(56)));
    if (m_bytes.size() < m_sectorSize)
        Fail(3, QStringLiteral("the file ends inside its header"));
    // Sectors follow the header; a last sector cut short reads as zeros.
    const qint64 sectors = CeilDiv(m_bytes.size() - m_sectorSize, m_sectorSize);
    // Keeps the sector count below the marker values, so that a marker taken for a sector number
    // fails the range checks.
    if (sectors > qint64(0xFFFFFFF0))
        Fail(3, QStringLiteral("too many sectors"));
    m_sectorCount = quint32(sectors);
    // Rounds the bytes up to whole sectors, so that Sector gives a full sector for each number
    // below m_sectorCount: 1212 bytes in version 3 are a header and 2 sectors, and grow to 1536.
    m_bytes.resize(qsizetype((qint64(m_sectorCount) + 1) * m_sectorSize), '\0');
    m_fatCount = U32(44);
    m_firstDir = U32(48);
    m_firstMiniFat = U32(60);
    m_miniFatCount = U32(64);
    m_firstDifat = U32(68);
    // The count comes from the file and sizes the tables in ReadFat; with this limit they cannot
    // need more memory than the file itself has bytes.
    if (m_fatCount == 0 || m_fatCount > m_sectorCount)
        Fail(3, QStringLiteral("%1 FAT sectors in a file of %2 sectors")
                    .arg(m_fatCount).arg(m_sectorCount));
    m_used.assign(m_sectorCount, false);
}

void TCFileReader::ReadFat()
{
    // The FAT's sectors: 109 places in the header, then a chain of DIFAT sectors whose last
    // place links the next one.
    std::vector<quint32> fatSectors;
    fatSectors.reserve(m_fatCount);
    for (int i = 0; i < kHeaderDifat && fatSectors.size() < m_fatCount; ++i)
        fatSectors.push_back(U32(76 + 4 * i));
    const int perDifat = int(m_sectorSize / 4) - 1;
    quint32 difat = m_firstDifat;
    while (fatSectors.size() < m_fatCount) {
        if (difat >= m_sectorCount)
            Fail(3, QStringLiteral("the DIFAT ends before it lists all %1 FAT sectors")
                        .arg(m_fatCount));
        // Claiming each DIFAT sector also ends a chain that runs in a circle, which would
        // otherwise go on as long as entries are wanted.
        if (m_used[difat])
            Fail(3, QStringLiteral("the DIFAT chain meets sector %1 twice").arg(difat));
        m_used[difat] = true;
        const char *d = Sector(difat);
        for (int i = 0; i < perDifat && fatSectors.size() < m_fatCount; ++i)
            fatSectors.push_back(qFromLittleEndian<quint32>(d + 4 * i));
        difat = qFromLittleEndian<quint32>(d + 4 * perDifat);
    }
    const qint64 perSector = m_sectorSize / 4;
    m_fat.resize(size_t(qint64(m_fatCount) * perSector));
    for (size_t i = 0; i < fatSectors.size(); ++i) {
        const quint32 s = fatSectors[i];
        // The numbers listed in the header and the DIFAT are first checked here. A repeated one,
        // or one that is also a DIFAT sector, would let two tables share the same bytes.
        if (s >= m_sectorCount || m_used[s])
            Fail(3, QStringLiteral("FAT sector %1 is out of place").arg(s));
        m_used[s] = true;
        const char *d = Sector(s);
        for (qint64 k = 0; k < perSector; ++k)
            m_fat[size_t(qint64(i) * perSector + k)] = qFromLittleEndian<quint32>(d + 4 * k);
    }
}

// Follows one chain and claims its sectors. Since a claimed sector is refused, two streams cannot
// share one and a circular chain ends in an error. A start equal to the end marker gives an empty
// chain; callers compare the chain's length with the claimed size.
std::vector<quint32> TCFileReader::Chain(quint32 start, const std::vector<quint32> &table,
                                         quint32 limit, std::vector<bool> &used, int code,
                                         const QString &what) const
{
    std::vector<quint32> chain;
    quint32 s = start;
    while (s != kEndOfChain) {
        // The table can be shorter than the file, as nothing forces the FAT to cover all sectors,
        // so both ends are tested before used and table are indexed. The markers other than the
        // end marker fail here too.
        if (s >= limit || s >= table.size())
            Fail(code, QStringLiteral("%1 leads to sector %2, which is not in the file")
                           .arg(what).arg(qint64(s)));
        if (used[s])
            Fail(code, QStringLiteral("%1 meets sector %2, which is already in use")
                           .arg(what).arg(s));
        used[s] = true;
        chain.push_back(s);
        s = table[s];
    }
    return chain;
}

// Joins whole sectors, so the result may carry padding behind the real end; callers cut it to the
// size they know.
QByteArray TCFileReader::ChainBytes(const std::vector<quint32> &chain) const
{
    QByteArray bytes;
    bytes.reserve(qsizetype(qint64(chain.size()) * m_sectorSize));
    for (quint32 s : chain)
        bytes.append(Sector(s), qsizetype(m_sectorSize));
    return bytes;
}

void TCFileReader::ReadDirectory()
{
    const QByteArray dir = ChainBytes(Chain(m_firstDir, m_fat, m_sectorCount, m_used, 3,
                                            QStringLiteral("the directory chain")));
    // A start equal to the end marker gives no bytes and thus no entries; the check below protects
    // the later use of entry 0.
    const qsizetype count = dir.size() / kDirEntrySize;
    if (count == 0)
        Fail(3, QStringLiteral("the directory is empty"));
    m_entries.resize(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const char *d = dir.constData() + i * kDirEntrySize;
        TEntry &e = m_entries[size_t(i)];
        e.Type = quint8(d[66]);
        if (e.Type == etEmpty)
            continue;
        const quint16 nameBytes = qFromLittleEndian<quint16>(d + 64);
        // The name field has 64 bytes in two-byte units; a greater length would read the following
        // fields as part of the name.
        if (nameBytes > 64 || nameBytes % 2 != 0)
            Fail(3, QStringLiteral("directory entry %1 has a name of %2 bytes")
                        .arg(i).arg(nameBytes));
        // The stored length includes the closing zero, so 18 bytes give 8 characters; a length of
        // 0 gives an empty name instead of -1 characters.
        const int chars = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
        e.Name.resize(chars);
        for (int c = 0; c < chars; ++c)
            e.Name[c] = QChar(qFromLittleEndian<quint16>(d + 2 * c));
        e.Left = qFromLittleEndian<quint32>(d + 68);
        e.Right = qFromLittleEndian<quint32>(d + 72);
        e.Child = qFromLittleEndian<quint32>(d + 76);
        e.Start = qFromLittleEndian<quint32>(d + 116);
        // Version 3 files may leave garbage in the size's upper half.
        e.Size = m_version4 ? qFromLittleEndian<quint64>(d + 120)
                            : qFromLittleEndian<quint32>(d + 120);
    }
    if (m_entries[0].Type != etRoot)
        Fail(3, QStringLiteral("the first directory entry is not the root"));
}

void TCFileReader::ReadMiniStream()
{
    const TEntry &root = m_entries[0];
    // Without a mini stream m_miniUsed stays empty, so a non-empty stream below the cutoff is
    // later refused by Chain or by the size check.
    if (root.Size == 0)
        return;
    const std::vector<quint32> chain = Chain(root.Start, m_fat, m_sectorCount, m_used, 3,
                                             QStringLiteral("the mini stream"));
    if (root.Size > quint64(chain.size()) * quint64(m_sectorSize))
        Fail(3, QStringLiteral("the mini stream claims %1 bytes in %2 sectors")
                    .arg(root.Size).arg(chain.size()));
    m_miniStream = ChainBytes(chain);
    m_miniStream.truncate(qsizetype(root.Size));
    const std::vector<quint32> miniFatChain =
        Chain(m_firstMiniFat, m_fat, m_sectorCount, m_used, 3,
              QStringLiteral("the mini FAT chain"));
    const QByteArray miniFat = ChainBytes(miniFatChain);
    m_miniFat.resize(size_t(miniFat.size() / 4));
    for (size_t i = 0; i < m_miniFat.size(); ++i)
        m_miniFat[i] = qFromLittleEndian<quint32>(miniFat.constData() + 4 * i);
    // Only whole mini sectors count, so copying 64 bytes at any number below this size stays
    // inside m_miniStream.
    m_miniUsed.assign(size_t(m_miniStream.size() / kMiniSectorSize), false);
}

// Fills a storage from the sibling tree that starts at childRoot, calling itself for substorages.
// Children are added in tree order, left part first, then the entry, then the right part. An empty
// storage has kNoStream as its root and adds nothing.
void TCFileReader::List(quint32 childRoot, TCFileStorage &storage, int depth)
{
    // Recursion happens once per nested storage, so this bounds the call depth whatever the
    // directory says.
    if (depth > 64)
        Fail(5, QStringLiteral("storages nested deeper than 64 levels"));
    // In-order walk of the siblings' tree, without recursion: each entry may be met once.
    std::vector<quint32> stack;
    quint32 current = childRoot;
    while (current != kNoStream || !stack.empty()) {
        while (current != kNoStream) {
            if (current >= m_entries.size() || m_listed[current])
                Fail(3, QStringLiteral("the directory tree leads to entry %1 %2")
                            .arg(qint64(current))
                            .arg(current >= m_entries.size() ? QStringLiteral("beyond its end")
                                                             : QStringLiteral("twice")));
            // Marked before its links are followed, across all storages, so neither a loop nor an
            // entry shared by two trees is walked twice.
            m_listed[current] = true;
            stack.push_back(current);
            current = m_entries[current].Left;
        }
        const quint32 id = stack.back();
        stack.pop_back();
        // This reference stays valid through the recursive call below, as m_entries is no longer
        // resized once the directory has been read.
        const TEntry &e = m_entries[id];
        if (e.Type == etStream) {
            auto stream = std::make_unique<TCFileStream>();
            stream->Name = e.Name;
            ReadStream(e, *stream);
            storage.m_children.push_back(std::move(stream));
        } else if (e.Type == etStorage) {
            auto child = std::make_unique<TCFileStorage>();
            child->Name = e.Name;
            List(e.Child, *child, depth + 1);
            storage.m_children.push_back(std::move(child));
        } else {
            Fail(3, QStringLiteral("directory entry %1 of type %2 inside a storage")
                        .arg(id).arg(e.Type));
        }
        // The right subtree comes next; if there is none, the outer loop goes on with the nearest
        // entry still waiting on the stack.
        current = e.Right;
    }
}

// Copies one stream's bytes out of the container, choosing the table by size just as the writer
// does: 4095 bytes come from the mini stream, 4096 from whole sectors. A stream of size 0 is left
// empty and its start is not looked at.
void TCFileReader::ReadStream(const TEntry &entry, TCFileStream &stream)
{
    if (entry.Size > quint64(TCFileStream::MaxSize))
        Fail(4, QStringLiteral("stream '%1' claims %2 bytes").arg(entry.Name).arg(entry.Size));
    const qint64 size = qint64(entry.Size);
    if (size == 0)
        return;
    QByteArray data;
    if (size < kMiniStreamCutoff) {
        const std::vector<quint32> chain =
            Chain(entry.Start, m_miniFat, quint32(m_miniUsed.size()), m_miniUsed, 4,
                  QStringLiteral("stream '%1'").arg(entry.Name));
        // A chain may be longer than the size needs, and the surplus is cut off below; a shorter
        // one means that bytes are missing and fails.
        if (size > qint64(chain.size()) * kMiniSectorSize)
            Fail(4, QStringLiteral("stream '%1' claims %2 bytes in %3 mini sectors")
                        .arg(entry.Name).arg(size).arg(chain.size()));
        data.reserve(qsizetype(chain.size()) * kMiniSectorSize);
        for (quint32 s : chain)
            data.append(m_miniStream.constData() + qint64(s) * kMiniSectorSize,
                        kMiniSectorSize);
    } else {
        const std::vector<quint32> chain = Chain(entry.Start, m_fat, m_sectorCount, m_used, 4,
                                                 QStringLiteral("stream '%1'").arg(entry.Name));
        if (size > qint64(chain.size()) * m_sectorSize)
            Fail(4, QStringLiteral("stream '%1' claims %2 bytes in %3 sectors")
                        .arg(entry.Name).arg(size).arg(chain.size()));
        data = ChainBytes(chain);
    }
    data.truncate(qsizetype(size));
    // Set directly and not through Write, so the position of the new stream does not move to its
    // end.
    stream.m_data = data;
}

void TCFile::ReadContainer(const QByteArray &bytes)
{
    // An error thrown on the way may leave m_root partly filled; both callers let it pass, so no
    // such TCFile reaches their user.
    TCFileReader(bytes, m_fileName).Read(m_root);
}

} // namespace Xls
