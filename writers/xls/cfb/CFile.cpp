#include "writers/xls/cfb/CFile.h"

#include "core/writers/QuickFileStream.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace Xls {

// ---- Format constants (compound file binary format, version 3) ----

namespace {

constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kSectorSize = 512;
constexpr int kMiniSectorSize = 64;
constexpr qint64 kMiniStreamCutoff = 4096;
constexpr int kEntriesPerSector = kSectorSize / 4;      // FAT, MiniFAT
constexpr int kDifatPerSector = kEntriesPerSector - 1;  // the last place links the next one
constexpr int kHeaderDifat = 109;
constexpr int kDirEntrySize = 128;
constexpr int kDirPerSector = kSectorSize / kDirEntrySize;

enum TEntryType : quint8 { etEmpty = 0, etStorage = 1, etStream = 2, etRoot = 5 };
enum TEntryColor : quint8 { ecRed = 0, ecBlack = 1 };

qint64 CeilDiv(qint64 a, qint64 b) { return (a + b - 1) / b; }

// The format orders siblings by name length first, then by the upper-cased names.
bool NameLess(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

bool ValidName(const QString &name)
{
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

qint64 TCFileStream::Read(void *buffer, qint64 count)
{
    if (count <= 0 || m_position >= m_data.size())
        return 0;
    const qint64 n = std::min(count, qint64(m_data.size()) - m_position);
    std::memcpy(buffer, m_data.constData() + m_position, size_t(n));
    m_position += n;
    return n;
}

qint64 TCFileStream::Write(const void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    if (m_position + count > MaxSize)
        return 0;
    const qint64 end = m_position + count;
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

qint64 TCFileStream::Seek(qint64 offset, TSeekOrigin origin)
{
    qint64 base = 0;
    if (origin == soCurrent)
        base = m_position;
    else if (origin == soEnd)
        base = m_data.size();
    const qint64 target = base + offset;
    if (target < 0 || target > MaxSize)
        return -1;
    if (target > m_data.size()) {
        const qsizetype old = m_data.size();
        m_data.resize(qsizetype(target));
        std::memset(m_data.data() + old, 0, size_t(target - old));
    }
    m_position = target;
    return m_position;
}

void TCFileStream::SetPosition(qint64 position)
{
    if (position < 0 || Seek(position, soBeginning) != position)
        throw ECFileError(6, QStringLiteral("position %1 of stream '%2'").arg(position).arg(Name));
}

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
    return buffer && Write(buffer, count) == count;
}

bool TCFileStream::ReadWord(quint16 *value)
{
    if (!value)
        return false;
    quint16 le = 0;
    if (Read(&le, 2) != 2)
        return false;
    *value = qFromLittleEndian(le);
    return true;
}

bool TCFileStream::ReadBuffer(void *buffer, qint64 count)
{
    return buffer && Read(buffer, count) == count;
}

// ---- TCFileStorage ----

TCFileStorage::~TCFileStorage() = default;

TCFileStream *TCFileStorage::CreateStream(const QString &name)
{
    if (!ValidName(name))
        throw ECFileError(1, QStringLiteral("invalid stream name '%1'").arg(name));
    for (const auto &child : m_children)
        if (child->Name.compare(name, Qt::CaseInsensitive) == 0)
            throw ECFileError(1, QStringLiteral("the name '%1' is already used").arg(name));
    auto stream = std::make_unique<TCFileStream>();
    stream->Name = name;
    TCFileStream *result = stream.get();
    m_children.push_back(std::move(stream));
    return result;
}

TCFileItem *TCFileStorage::FindChild(const QString &name) const
{
    for (const auto &child : m_children)
        if (child->Name == name)
            return child.get();
    return nullptr;
}

void TCFileStorage::Commit()
{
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
        m_saveFile = std::make_unique<QSaveFile>(fileName);
        if (!m_saveFile->open(QIODevice::WriteOnly))
            throw ECFileError(0,
                              QStringLiteral("%1: %2").arg(fileName, m_saveFile->errorString()));
        break;
    case cfmMemory:
        break;
    case cfmOpenRead:
        throw ECFileError(3, QStringLiteral("%1: reading workbooks is not available yet")
                                 .arg(fileName));
    }
}

TCFile::~TCFile() = default;   // an uncommitted save file is discarded, the target untouched

void TCFile::SaveToStream(QIODevice &stream)
{
    if (m_mode == cfmMemory)
        WriteCompoundFile(m_root, stream);
}

void TCFile::CommitFile()
{
    if (!m_saveFile)
        return;
    try {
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
    const int mid = (from + to + 1) / 2;
    TDirEntry &e = entries[ids[size_t(mid)]];
    e.Color = depth == redDepth ? ecRed : ecBlack;
    const quint32 left = BuildSiblingTree(entries, ids, from, mid - 1, depth + 1, redDepth);
    const quint32 right = BuildSiblingTree(entries, ids, mid + 1, to, depth + 1, redDepth);
    entries[ids[size_t(mid)]].Left = left;
    entries[ids[size_t(mid)]].Right = right;
    return ids[size_t(mid)];
}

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
    while ((1 << height) - 1 < n)
        ++height;
    const bool perfect = (1 << height) - 1 == n;
    entries[storageId].Child =
        BuildSiblingTree(entries, sorted, 0, n - 1, 0, perfect ? -1 : height - 1);
}

class TSectorWriter
{
public:
    explicit TSectorWriter(QIODevice &device) : m_device(device) {}

    void Write(const char *data, qint64 count)
    {
        if (count <= 0)
            return;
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
        Pad(CeilDiv(count, unit) * unit - count);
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

void Chain(std::vector<quint32> &table, quint32 first, quint32 count)
{
    for (quint32 i = 0; i < count; ++i)
        table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
}

} // namespace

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
            e.Start = miniSectors;
            miniSectors += quint32(CeilDiv(qint64(e.Size), kMiniSectorSize));
        } else {
            e.Start = bigSectors;
            bigSectors += quint32(CeilDiv(qint64(e.Size), kSectorSize));
        }
    }
    const quint32 miniStreamSectors = quint32(CeilDiv(qint64(miniSectors) * kMiniSectorSize,
                                                      kSectorSize));
    const quint32 miniFatSectors = quint32(CeilDiv(miniSectors, kEntriesPerSector));
    const quint32 dirSectors = quint32(CeilDiv(qint64(entries.size()), kDirPerSector));
    const quint32 dataSectors = bigSectors + miniStreamSectors + miniFatSectors + dirSectors;

    // The FAT covers itself and the DIFAT sectors that list it.
    quint32 fatSectors = 0;
    quint32 difatSectors = 0;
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
    const quint32 miniFatStart = miniStreamStart + miniStreamSectors;
    const quint32 dirStart = miniFatStart + miniFatSectors;
    const quint32 fatStart = dirStart + dirSectors;
    const quint32 difatStart = fatStart + fatSectors;

    std::vector<quint32> fat(size_t(fatSectors) * kEntriesPerSector, kFreeSect);
    std::vector<quint32> miniFat(size_t(miniFatSectors) * kEntriesPerSector, kFreeSect);
    for (const TDirEntry &e : entries) {
        if (e.Type != etStream || e.Size == 0)
            continue;
        if (qint64(e.Size) < kMiniStreamCutoff)
            Chain(miniFat, e.Start, quint32(CeilDiv(qint64(e.Size), kMiniSectorSize)));
        else
            Chain(fat, e.Start, quint32(CeilDiv(qint64(e.Size), kSectorSize)));
    }
    Chain(fat, miniStreamStart, miniStreamSectors);
    Chain(fat, miniFatStart, miniFatSectors);
    Chain(fat, dirStart, dirSectors);
    for (quint32 i = 0; i < fatSectors; ++i)
        fat[fatStart + i] = kFatSect;
    for (quint32 i = 0; i < difatSectors; ++i)
        fat[difatStart + i] = kDifSect;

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
    for (int i = 0; i < kHeaderDifat; ++i)
        qToLittleEndian<quint32>(quint32(i) < fatSectors ? fatStart + quint32(i) : kFreeSect,
                                 h + 76 + 4 * i);

    TSectorWriter out(stream);
    out.Write(header.constData(), header.size());
    for (const TDirEntry &e : entries)
        if (e.Type == etStream && qint64(e.Size) >= kMiniStreamCutoff)
            out.WritePadded(e.Stream->Data().constData(), qint64(e.Size), kSectorSize);
    qint64 miniBytes = 0;
    for (const TDirEntry &e : entries) {
        if (e.Type == etStream && e.Size > 0 && qint64(e.Size) < kMiniStreamCutoff) {
            out.WritePadded(e.Stream->Data().constData(), qint64(e.Size), kMiniSectorSize);
            miniBytes += CeilDiv(qint64(e.Size), kMiniSectorSize) * kMiniSectorSize;
        }
    }
    out.Pad(qint64(miniStreamSectors) * kSectorSize - miniBytes);
    out.WriteWords(miniFat);

    QByteArray dir(qsizetype(dirSectors) * kSectorSize, '\0');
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
            const quint32 fatIndex = kHeaderDifat + s * kDifatPerSector + quint32(i);
            if (fatIndex < fatSectors)
                sector[size_t(i)] = fatStart + fatIndex;
        }
        sector[kDifatPerSector] = s + 1 < difatSectors ? difatStart + s + 1 : kEndOfChain;
        out.WriteWords(sector);
    }
}

} // namespace Xls
