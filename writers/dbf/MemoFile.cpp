#include "writers/dbf/MemoFile.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cstring>
#include <thread>

namespace Dbf {

namespace {

quint32 Be32(const quint8 *p) { return quint32(p[3]) | quint32(p[2]) << 8 | quint32(p[1]) << 16 | quint32(p[0]) << 24; }
void PutLe32(char *p, quint32 v) { for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * i)); }
void PutBe32(char *p, quint32 v) { for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * (3 - i))); }

qint64 CeilDiv(qint64 a, qint64 b) { return (a + b - 1) / b; }

/// The extension \a ext in the letter case of \a model, letter by letter.
QString CaseLike(const QString &ext, const QString &model)
{
    QString out = ext;
    for (int i = 0; i < out.size(); ++i) {
        const QChar m = model.isEmpty() ? QLatin1Char('a') : model[std::min<int>(i, model.size() - 1)];
        out[i] = m.isUpper() ? out[i].toUpper() : out[i].toLower();
    }
    return out;
}

void CheckBlockNumber(qint64 block, const QString &fileName)
{
    if (block > qint64(0xFFFFFFFFu))
        throw EHalcyonError(QStringLiteral("Memo file %1 is full").arg(fileName));
}

} // namespace

// ---- naming and creation ----

QString GSobjMemo::MemoFileName(const QString &tableFileName, quint8 tableVersion)
{
    const QString ext = (tableVersion == 0x30 || tableVersion == 0xF5) ? QStringLiteral("fpt")
                                                                      : QStringLiteral("dbt");
    const QFileInfo info(tableFileName.trimmed());
    const QString suffix = info.suffix();
    QString base = info.filePath();
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    return base + QLatin1Char('.') + CaseLike(ext, suffix.isEmpty() ? QStringLiteral("DBF") : suffix);
}

QString GSobjMemo::FindMemoFile(const QString &memoFileName)
{
    const QFileInfo info(memoFileName);
    if (info.exists())
        return memoFileName;
    const QDir dir = info.absoluteDir();
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return memoFileName;
}

void GSobjMemo::CreateMemoFile(const QString &memoFileName, quint8 version,
                               const QString &tableBaseName)
{
    GSO_DiskFile file(memoFileName, true, false);
    file.Create();
    QByteArray head;
    if (version == 0xF5 || version == 0x30) {
        head = QByteArray(512, '\0');
        PutBe32(head.data(), 512 / 64);
        head[6] = 0;
        head[7] = 64;
    } else if (version == 0x8B) {
        // The whole first block: readers expect block 1 to start at 512.
        head = QByteArray(512, '\0');
        PutLe32(head.data(), 1);
        const QByteArray name = tableBaseName.toUtf8().left(8);
        std::memcpy(head.data() + 8, name.constData(), size_t(name.size()));
        head[18] = 2;
        head[19] = 1;
        PutLe32(head.data() + 20, 512);
    } else {
        head = QByteArray(512, '\0');
        PutLe32(head.data(), 1);
        const QByteArray name = tableBaseName.toUtf8().left(512 - 8);
        std::memcpy(head.data() + 8, name.constData(), size_t(name.size()));
        head.append('\x1A');
    }
    file.WriteAt(head.constData(), head.size(), 0);
    file.Close();
}

// ---- dBase III (and the shared part) ----

GSobjMemo::GSobjMemo(quint8 tableVersion, bool shared, bool readWrite, const QByteArray &key,
                     const QString &tableFileName)
    : GSO_DiskFile(FindMemoFile(MemoFileName(tableFileName, tableVersion)), readWrite, shared),
      m_version(tableVersion)
{
    Open();
    SetKeys(!key.isEmpty(), key, key);
}

GSobjMemo::~GSobjMemo() = default;

void GSobjMemo::SetKeys(bool hasKey, const QByteArray &readKey, const QByteArray &writeKey)
{
    m_hasKey = hasKey;
    m_readKey = readKey;
    m_writeKey = writeKey;
}

void GSobjMemo::BadMemo()
{
    throw EHalcyonError(QStringLiteral("Memo record is bad in %1").arg(FileName()));
}

void GSobjMemo::ShorterThanItSays(qint64 block)
{
    throw EHalcyonError(QStringLiteral("Memo file %1 is damaged: it ends before block %2, which "
                                       "it gives as free; nothing is written into it")
                            .arg(FileName())
                            .arg(block));
}

qint64 GSobjMemo::HeaderNextFree()
{
    quint8 head[4];
    ReadExact(head, 4, 0);
    return Le32(head);
}

void GSobjMemo::CheckWritable()
{
    // A file cut short: new texts would go where the records of the lost ones point.
    const qint64 size = FileSize();
    if (const qint64 next = HeaderNextFree(); next > CeilDiv(size, m_blockSize))
        ShorterThanItSays(next);
    if (m_blockHeaderSize > 0 || size <= m_blockSize)
        return;
    // The last text must end before the file does: one whose end mark is lost (or zeros
    // where texts were) would read on into the next text written at the end. Every text
    // ends in its last block, so that block holds an end mark.
    const qint64 last = (CeilDiv(size, m_blockSize) - 1) * m_blockSize;
    QByteArray tail(size - last, '\0');
    ReadExact(tail.data(), tail.size(), last);
    if (!std::memchr(tail.constData(), 0x1A, size_t(tail.size())))
        throw EHalcyonError(QStringLiteral("Memo file %1 is damaged: its last text has no end "
                                           "mark; nothing is written into it")
                                .arg(FileName()));
}

void GSobjMemo::CheckBlock(qint64 block, qint64 bytes)
{
    if (block < 0 || block > qint64(0xFFFFFFFFu) || (block + 1) * m_blockSize > FileSize() + m_blockSize
        || block * m_blockSize + bytes > FileSize())
        BadMemo();
}

qint64 GSobjMemo::EndBlock()
{
    const qint64 size = FileSize();
    const qint64 end = CeilDiv(size, m_blockSize);
    if (m_blockHeaderSize == 0 && size % m_blockSize == 1 && end >= 2) {
        // A new file: block 0 and one end mark in block 1, which its header gives as free.
        quint8 head[4];
        quint8 mark = 0;
        ReadExact(head, 4, 0);
        ReadExact(&mark, 1, size - 1);
        if (mark == 0x1A && Le32(head) == quint32(end - 1))
            return end - 1;
    }
    return end;
}

qint64 GSobjMemo::AllocateBlocks(qint64 size)
{
    const qint64 needed = CeilDiv(size + 2 + (Db3Encrypted() ? 4 : 0), 512);
    if (m_blockInHand >= 1 && needed <= m_blocksInHand)
        return m_blockInHand;   // rewritten in place
    // A new text goes past everything the file holds. The header's next free block is only
    // written: one that another program left lower (or higher) than the file's end would
    // hand out blocks of earlier memos again (or leave a hole).
    const qint64 block = std::max<qint64>(EndBlock(), 1);
    CheckBlockNumber(block + needed, FileName());
    char out[4];
    PutLe32(out, quint32(block + needed));
    WriteAt(out, 4, 0);
    return block;
}

void GSobjMemo::FreeBlocks(qint64) {}

void GSobjMemo::WriteEndMarks(QByteArray &buffer, qint64 position)
{
    buffer[position] = '\x1A';
    buffer[position + 1] = '\x1A';
}

qint64 GSobjMemo::ReadBlockLength(const quint8 *, qint64) { return 0; }

void GSobjMemo::SetLockProtocol(TgsLokProtocol protocol)
{
    m_protocol = protocol;
    switch (protocol) {
    case TgsLokProtocol::DB4Lock: m_lockOffset = 0xEFFFFFFEll; m_lockLength = 2; break;
    case TgsLokProtocol::ClipLock: m_lockOffset = 1000000000; m_lockLength = 1; break;
    default: m_lockOffset = 0x40000000; m_lockLength = 1; break;
    }
}

bool GSobjMemo::RenameWithTable(const QString &newTableName)
{
    Rename(MemoFileName(newTableName, m_version));
    QByteArray block0(512, '\0');
    ReadExact(block0.data(), 512, 0);
    std::memset(block0.data() + 8, 0, 9);
    const QByteArray name = BaseFileName(newTableName).toUtf8().left(8);
    std::memcpy(block0.data() + 8, name.constData(), size_t(name.size()));
    WriteAt(block0.constData(), 512, 0);
    return true;
}

void GSobjMemo::LockMemoFile()
{
    for (int i = 0; i < LockWait / WaitStep; ++i) {
        if (LockRegion(m_lockOffset, m_lockLength))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(WaitStep));
    }
    throw EHalcyonError(QStringLiteral("Can not Lock file %1").arg(FileName()));
}

qint64 GSobjMemo::MemoLength(qint64 block)
{
    if (block <= 0)
        return m_blockHeaderSize;
    const qint64 size = FileSize();
    if (block > qint64(0xFFFFFFFFu) || block * m_blockSize >= size)
        BadMemo();
    quint8 head[32] = {};
    ReadAt(head, 32, block * m_blockSize);
    if (m_blockHeaderSize > 0) {
        const qint64 length = ReadBlockLength(head, block);
        if (length < m_blockHeaderSize || block * m_blockSize + length > size)
            BadMemo();
        return length;
    }
    if (Db3Encrypted()) {
        const qint64 length = Le32(head);
        if (block * m_blockSize + 4 + length > size)
            BadMemo();
        return length;
    }
    // The text runs to the first end mark, and gives at most MaxDb3MemoLength bytes. One
    // that the file ends before is no text (its end mark lost, or zeros where texts were):
    // so the mark is looked for past that length too, in growing steps.
    qint64 length = 0;
    qint64 step = m_blockSize;
    QByteArray chunk;
    for (qint64 at = block * m_blockSize; at < size;
         at += step, step = std::min<qint64>(2 * step, 1 << 16)) {
        const qint64 count = std::min(step, size - at);
        chunk.resize(count);
        ReadExact(chunk.data(), count, at);
        if (const void *mark = std::memchr(chunk.constData(), 0x1A, size_t(count)))
            return std::min(length + (static_cast<const char *>(mark) - chunk.constData()),
                            MaxDb3MemoLength);
        length += count;
    }
    BadMemo();
}

void GSobjMemo::ReadMemoText(QByteArray &buffer, qint64 block, qint64 &size)
{
    if (size <= 0) {
        buffer.clear();
        size = 0;
        return;
    }
    if (block <= 0) {
        buffer.clear();
        size = 0;
        return;
    }
    const qint64 count = std::min(size, MemoTextLength(block));
    const qint64 start = block * m_blockSize + m_blockHeaderSize + (Db3Encrypted() ? 4 : 0);
    buffer.resize(count);
    ReadExact(buffer.data(), count, start);
    if (m_hasKey)
        ScrambleBytes(m_readKey, buffer.constData(), buffer.data(), count, false);
    size = count;
}

void GSobjMemo::WriteMemoText(const char *buffer, qint64 &block, qint64 size)
{
    if (size <= 0 && block <= 0) {
        block = 0;
        return;
    }
    const bool locked = Shared();
    if (locked)
        LockMemoFile();
    try {
        CheckWritable();
        const qint64 old = block > 0 ? MemoLength(block) + (Db3Encrypted() ? 4 : 0) : 0;
        m_blockInHand = block;
        m_blocksInHand = block > 0 ? CeilDiv(old, m_blockSize) : 0;
        const qint64 target = AllocateBlocks(size);
        const qint64 lead = m_blockHeaderSize + (Db3Encrypted() ? 4 : 0);
        const qint64 tail = m_blockHeaderSize == 0 ? 2 : 0;
        // The blocks are made in a buffer kept for them.
        QByteArray &out = m_blocks;
        out.resize(CeilDiv(lead + size + tail, m_blockSize) * m_blockSize);
        std::memset(out.data(), 0, size_t(out.size()));
        if (m_version == 0x8B) {
            out[0] = char(0xFF);
            out[1] = char(0xFF);
            out[2] = 8;
            out[3] = 0;
            PutLe32(out.data() + 4, quint32(size + 8));
        } else if (m_blockHeaderSize == 8) {
            PutBe32(out.data(), 1);
            PutBe32(out.data() + 4, quint32(size));
        } else if (Db3Encrypted()) {
            PutLe32(out.data(), quint32(size));
        }
        if (m_hasKey)
            ScrambleBytes(m_writeKey, buffer, out.data() + lead, size, true);
        else if (size > 0)
            std::memcpy(out.data() + lead, buffer, size_t(size));
        if (tail)
            WriteEndMarks(out, lead + size);
        WriteAt(out.constData(), out.size(), target * m_blockSize);
        block = target;
    } catch (...) {
        if (locked)
            UnlockAll();
        throw;
    }
    if (locked)
        UnlockAll();
}

// ---- dBase IV ----

GSobjMemo4::GSobjMemo4(quint8 tableVersion, bool shared, bool readWrite, const QByteArray &key,
                       const QString &tableFileName)
    : GSobjMemo(tableVersion, shared, readWrite, key, tableFileName)
{
    quint8 head[32] = {};
    const qint64 got = ReadAt(head, 32, 0);
    if (got < 24)
        throw EHalcyonError(QStringLiteral("Error on Read of file %1").arg(FileName()));
    const quint32 blockLength = Le32(head + 20);
    if (blockLength < 32 || blockLength > 65536 || blockLength % 32 != 0)
        BadMemo();
    m_blockSize = int(blockLength);
    m_blockHeaderSize = 8;
    if (ReadWrite() && FileSize() < m_blockSize) {
        QByteArray block0(m_blockSize, '\0');
        std::memcpy(block0.data(), head, size_t(got));
        WriteAt(block0.constData(), block0.size(), 0);
    }
}

qint64 GSobjMemo4::ReadBlockLength(const quint8 *header, qint64)
{
    if (header[0] != 0xFF || header[1] != 0xFF)
        BadMemo();
    return Le32(header + 4);
}

void GSobjMemo4::WriteEndMarks(QByteArray &, qint64) {}

void GSobjMemo4::FreeBlocks(qint64 block)
{
    if (block <= 0)
        return;
    const qint64 blocks = CeilDiv(MemoLength(block), m_blockSize);
    quint8 head[4];
    ReadExact(head, 4, 0);
    char run[8];
    PutLe32(run, Le32(head));
    PutLe32(run + 4, quint32(blocks));
    WriteAt(run, 8, block * m_blockSize);
    char link[4];
    PutLe32(link, quint32(block));
    WriteAt(link, 4, 0);
}

bool GSobjMemo4::IsFreeRun(qint64 block, const quint8 *info, qint64 fileBlocks)
{
    // A memo in use starts with its used mark and its byte length, which would read as a run
    // long enough for anything.
    const qint64 length = Le32(info + 4);
    return block >= 1 && block < fileBlocks && !(info[0] == 0xFF && info[1] == 0xFF)
           && length >= 1 && block + length <= fileBlocks;
}

void GSobjMemo4::CheckWritable()
{
    // The chain's links (the header's head, then each run's next) may say the file's block
    // count but no more: one beyond it tells of a file cut short.
    const qint64 fileBlocks = std::max<qint64>(1, CeilDiv(FileSize(), m_blockSize));
    qint64 link = HeaderNextFree();
    for (qint64 steps = 0; steps <= fileBlocks; ++steps) {
        if (link > fileBlocks)
            ShorterThanItSays(link);
        if (link < 1 || link == fileBlocks)
            return;
        quint8 info[8];
        ReadExact(info, 8, link * m_blockSize);
        if (!IsFreeRun(link, info, fileBlocks))
            return;   // the walk of AllocateBlocks stops there too
        link = Le32(info);
    }
}

qint64 GSobjMemo4::AllocateBlocks(qint64 size)
{
    const qint64 needed = CeilDiv(size + 8, m_blockSize);
    if (m_blockInHand >= 1)
        FreeBlocks(m_blockInHand);
    const qint64 fileBlocks = std::max<qint64>(1, CeilDiv(FileSize(), m_blockSize));
    qint64 linkAt = 0;
    qint64 run = HeaderNextFree();
    // Walk the chain of free runs while each is one; the step limit guards against a loop.
    for (qint64 steps = 0; run >= 1 && run < fileBlocks && steps <= fileBlocks; ++steps) {
        quint8 info[8];
        ReadExact(info, 8, run * m_blockSize);
        if (!IsFreeRun(run, info, fileBlocks))
            break;   // a link of another program into blocks in use, or into nothing
        const qint64 next = Le32(info);
        const qint64 length = Le32(info + 4);
        if (length >= needed) {
            qint64 after = next;
            if (length > needed) {
                after = run + needed;
                char rest[8];
                PutLe32(rest, quint32(next));
                PutLe32(rest + 4, quint32(length - needed));
                WriteAt(rest, 8, after * m_blockSize);
            }
            char link[4];
            PutLe32(link, quint32(after));
            WriteAt(link, 4, linkAt);
            return run;
        }
        linkAt = run * m_blockSize;
        run = next;
    }
    // No run fits: the text goes to the end, and the link that ended the chain (or led out of
    // it) now points past it (the file's new block count).
    CheckBlockNumber(fileBlocks + needed, FileName());
    char link[4];
    PutLe32(link, quint32(fileBlocks + needed));
    WriteAt(link, 4, linkAt);
    return fileBlocks;
}

// ---- FoxPro ----

GSobjFXMemo20::GSobjFXMemo20(quint8 tableVersion, bool shared, bool readWrite,
                             const QByteArray &key, const QString &tableFileName)
    : GSobjMemo(tableVersion, shared, readWrite, key, tableFileName)
{
    quint8 head[32] = {};
    if (ReadAt(head, 32, 0) < 8)
        throw EHalcyonError(QStringLiteral("Error on Read of file %1").arg(FileName()));
    const int blockSize = (int(head[6]) << 8) | head[7];
    if (blockSize < 1)
        BadMemo();
    m_blockSize = blockSize;
    m_blockHeaderSize = 8;
}

qint64 GSobjFXMemo20::ReadBlockLength(const quint8 *header, qint64 block)
{
    const quint32 type = Be32(header);
    const quint32 length = Be32(header + 4);
    // Texts start past the 512-byte header, and eight zero bytes start none: what a zeroed
    // block holds, and what a block size that does not fit the file mostly lands on (an
    // empty text is stored as block 0, or with type 1).
    if ((type != 1 && type != 0) || block * m_blockSize < 512 || (type == 0 && length == 0))
        BadMemo();
    return qint64(length) + 8;
}

qint64 GSobjFXMemo20::HeaderNextFree()
{
    quint8 head[4];
    ReadExact(head, 4, 0);
    return Be32(head);
}

void GSobjFXMemo20::WriteEndMarks(QByteArray &, qint64) {}

qint64 GSobjFXMemo20::AllocateBlocks(qint64 size)
{
    const qint64 needed = CeilDiv(size + 8, m_blockSize);
    // Past everything the file holds, as for dBase III; blocks inside the 512-byte header
    // are never handed out.
    const qint64 block = std::max<qint64>(EndBlock(), CeilDiv(512, m_blockSize));
    CheckBlockNumber(block + needed, FileName());
    char out[4];
    PutBe32(out, quint32(block + needed));
    WriteAt(out, 4, 0);
    return block;
}

bool GSobjFXMemo20::RenameWithTable(const QString &newTableName)
{
    return Rename(MemoFileName(newTableName, m_version));
}

} // namespace Dbf
