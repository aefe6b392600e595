#pragma once

// Memo files: texts and byte values of memo fields live beside the table, the record holding
// only the number of the memo's first block. Three layouts, one class each:
//   GSobjMemo      dBase III ".dbt": 512-byte blocks, a text ends with two 0x1A bytes (so it
//                  cannot hold 0x1A itself); block 0 holds the next free block.
//   GSobjMemo4     dBase IV ".dbt": block header FF FF 08 00 + length; freed runs are kept in
//                  a chain and reused first fit.
//   GSobjFXMemo20  FoxPro ".fpt": big-endian header with the block size (64 for new files);
//                  block header type + length; new texts always go to the end.
// The memo file's extension takes the case of the table's (".dbf" gives ".dbt"); an existing
// memo file is found by exact name first, then ignoring case.
// Files read are untrusted: block numbers and lengths are checked against the file before
// anything is read or allocated, and a block that does not read as a memo of its kind (a
// dBase III text the file ends before, a dBase IV block without its used mark, FoxPro zeros
// or a start inside the header) is "Memo record is bad in %s". New texts go past the end of
// the file whatever the header's next free block says (a value left too low by another
// program would hand out the blocks of earlier memos); dBase IV takes a free run only when
// it is one. A file shorter than it says (cut short), or a dBase III file whose last text has
// lost its end mark, is refused for writing, naming it, and still read.
// Memory: one memo text at a time. Failures: EHalcyonError.

#include "writers/dbf/DiskFile.h"

#include <QByteArray>

namespace Dbf {

class GSobjMemo : public GSO_DiskFile
{
public:
    /// Opens the memo file of the table \a tableFileName (version \a tableVersion).
    GSobjMemo(quint8 tableVersion, bool shared, bool readWrite, const QByteArray &key,
              const QString &tableFileName);
    ~GSobjMemo() override;

    /// The memo file name of a table: its extension for the version, in the case of the
    /// table's extension.
    static QString MemoFileName(const QString &tableFileName, quint8 tableVersion);
    /// An existing memo file of that name, matched ignoring case when the exact name is
    /// missing; the exact name when none exists.
    static QString FindMemoFile(const QString &memoFileName);
    /// A new, empty memo file for \a version (0x83, 0x8B or 0xF5), replacing any file there.
    static void CreateMemoFile(const QString &memoFileName, quint8 version,
                               const QString &tableBaseName);

    int BlockSize() const { return m_blockSize; }
    int BlockHeaderSize() const { return m_blockHeaderSize; }

    virtual qint64 AllocateBlocks(qint64 size);
    virtual void FreeBlocks(qint64 block);
    /// Appends the end marks after a text to \a buffer at \a position.
    virtual void WriteEndMarks(QByteArray &buffer, qint64 position);
    /// The stored length of the memo at \a block from its first bytes (0: not stored).
    virtual qint64 ReadBlockLength(const quint8 *header, qint64 block);
    virtual void SetLockProtocol(TgsLokProtocol protocol);
    virtual bool RenameWithTable(const QString &newTableName);

    /// Length of the memo including its block header; the header size for block 0.
    qint64 MemoLength(qint64 block);
    qint64 MemoTextLength(qint64 block) { return MemoLength(block) - m_blockHeaderSize; }
    /// Reads at most \a size bytes of the memo at \a block; \a size becomes the count read.
    void ReadMemoText(QByteArray &buffer, qint64 block, qint64 &size);
    /// Writes a memo; \a block in: the old memo (0 for none), out: where the text went.
    void WriteMemoText(const char *buffer, qint64 &block, qint64 size);
    void LockMemoFile();

    /// Keys of an encrypted table (both empty for a plain one).
    void SetKeys(bool hasKey, const QByteArray &readKey, const QByteArray &writeKey);

    /// Largest text a dBase III memo gives back when no end mark follows it.
    static constexpr qint64 MaxDb3MemoLength = 65519;

protected:
    /// Refuses, before anything is written, a file that ends before a block it gives as
    /// free, and a dBase III file whose last text has no end mark.
    virtual void CheckWritable();
    /// The next free block (dBase IV: the head of the free chain) of the header.
    virtual qint64 HeaderNextFree();
    [[noreturn]] void ShorterThanItSays(qint64 block);
    void CheckBlock(qint64 block, qint64 bytes);
    /// The first block past everything the file holds (its size in blocks, rounded up).
    qint64 EndBlock();
    [[noreturn]] void BadMemo();
    bool Db3Encrypted() const { return m_version == 0x83 && m_hasKey; }

    quint8 m_version;
    qint64 m_blockInHand = 0;
    qint64 m_blocksInHand = 0;
    int m_blockSize = 512;
    int m_blockHeaderSize = 0;
    TgsLokProtocol m_protocol = TgsLokProtocol::Default;
    qint64 m_lockOffset = 0x40000000;
    qint64 m_lockLength = 1;
    bool m_hasKey = false;
    QByteArray m_readKey;
    QByteArray m_writeKey;
    QByteArray m_blocks;   ///< the blocks of one memo as WriteMemoText writes them
};

class GSobjMemo4 : public GSobjMemo
{
public:
    GSobjMemo4(quint8 tableVersion, bool shared, bool readWrite, const QByteArray &key,
               const QString &tableFileName);

    qint64 AllocateBlocks(qint64 size) override;
    void FreeBlocks(qint64 block) override;
    void WriteEndMarks(QByteArray &buffer, qint64 position) override;
    qint64 ReadBlockLength(const quint8 *header, qint64 block) override;

protected:
    void CheckWritable() override;

private:
    /// Whether \a block (its first 8 bytes in \a info) starts a free run inside the file.
    static bool IsFreeRun(qint64 block, const quint8 *info, qint64 fileBlocks);
};

class GSobjFXMemo20 : public GSobjMemo
{
public:
    GSobjFXMemo20(quint8 tableVersion, bool shared, bool readWrite, const QByteArray &key,
                  const QString &tableFileName);

    qint64 AllocateBlocks(qint64 size) override;
    void WriteEndMarks(QByteArray &buffer, qint64 position) override;
    qint64 ReadBlockLength(const quint8 *header, qint64 block) override;
    bool RenameWithTable(const QString &newTableName) override;

protected:
    qint64 HeaderNextFree() override;
};

} // namespace Dbf
