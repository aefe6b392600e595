#pragma once

// The CDX compound index file: any number of tags, listed in a tag directory that is itself an
// index (tag names as keys, header addresses as record numbers). 512-byte nodes addressed by
// byte offset, tag headers of 1,024 bytes. Leaves store keys compressed: the leading bytes a
// key shares with the key before it and its trailing filler (blanks, or zero bytes) are not
// stored, and each entry is a bit field of record number, shared count and filler count, as
// wide as the table's record count needs. Nodes of one level are linked to their neighbours.
// Equal keys stand in record-number order. A descending tag is stored ascending and read
// backwards. Number and date keys are 8-byte doubles, big-endian, with the sign bit flipped
// (every bit for negative values) so their bytes sort like the numbers.
//
// A CDX file named like its table is the table's production index: opening it sets the
// table's header flag.
//
// Character tags in the "GENERAL" collation (header signature 2) order their keys by weight
// strings of the single-byte text (Western code page): the primary weights of the characters
// (letters without regard to case or accent; ligatures and sharp s as two letters), then the
// accents' secondary codes. Their key length is twice the expression's; keys are raw bytes.

#include "writers/dbf/gs6_indx.h"

#include <atomic>

namespace Dbf {

/// The key form of a number or date (day number) in a CDX tag, and back.
QByteArray EncodeCdxNumber(double value);
double DecodeCdxNumber(const QByteArray &raw);
/// The "GENERAL" weight string of a text (trailing 0xF0 codes dropped).
QByteArray CdxGeneralKey(const QByteArray &text);

class GSobjCDXTag : public GSobjIndexTag
{
public:
    GSobjCDXTag(GSobjIndexFile *file, const QString &name, quint32 headerAddress,
                bool directory = false);

    void NormalizeKey(GSobjIndexKeyData &key, bool trim) override;
    int DefineTag(const QString &name, const QString &keyExpression, bool unique,
                  bool ascending, const QString &forExpression) override;
    quint32 ReadRootAddress() override;
    void ReadNode(quint32 address, GSobjIndexKey &node) override;
    void WriteNode(GSobjIndexKey &node) override;
    bool ReadHeader() override;
    void WriteHeader() override;
    bool Overflows(const GSobjIndexKey &node) const override;
    void NodeDropped(GSobjIndexKey &node) override;
    bool LinksSiblings() const override { return true; }

    /// The leaf layout for \a keyLength with entries of at least \a bytes bytes and record
    /// numbers up to \a highest.
    static TgsLeafParams LeafLayout(int keyLength, int bytes, quint32 highest);

    quint8 Options = 0x60;
    /// 2 "GENERAL"; 1 "MACHINE" and 0 (no name) are both byte order.
    quint8 CollationMode = 1;
    qint32 ChangeCounter = 0;
    const bool IsDirectory;

private:
    void Build();
    void WriteEmptyRoot();
    /// The key's bytes padded with its filler to the key length, and how many of them are
    /// filler.
    QByteArray FullKey(const TgsVariant &key, int &trailing) const;
    /// Bytes the entries [from, to) take packed in a leaf with \a params.
    int PackedSize(const GSobjIndexKey &node, int from, int to, const TgsLeafParams &params) const;
    /// Entries of at least \a startBytes bytes (3 for builds, 2 for rewritten nodes).
    void WriteLeaf(const GSobjIndexKey &node, int from, int to, quint32 address, quint32 left,
                   quint32 right, bool root, int startBytes);
    void WriteInterior(const GSobjIndexKey &node, int from, int to, quint32 address,
                       quint32 left, quint32 right, bool root);
    void SetNeighbour(quint32 address, int offset, quint32 value);
    quint32 HighestRecord() const;
    char Filler() const { return KeyType == 'C' ? ' ' : '\0'; }
    bool General() const { return CollationMode == 2 && !IsDirectory && KeyType == 'C'; }

    /// Nodes written after a change store a "GENERAL" key's trailing codes as low nibbles.
    bool m_changeForm = false;
};

class GSobjCDXFile : public GSobjIndexFile
{
public:
    GSobjCDXFile(GSO_dBHandler *owner, bool overwrite, bool create, bool shared, bool readWrite,
                 const QString &name);
    ~GSobjCDXFile() override;

    int AddTag(const QString &name, const QString &keyExpression, bool unique, bool ascending,
               const QString &forExpression) override;
    bool DeleteTag(const QString &name) override;
    qint64 NewPage() override;
    void ResetFreePage() override;
    void Reindex() override;
    bool UpdateKeys(int recordNumber, bool append) override;
    bool ChangedByOthers() override;

    GSobjCDXTag *Directory() const { return m_directory.get(); }

    /// The collation new tags take (2 "GENERAL", 1 byte order); opening any CDX file sets it
    /// back to 1.
    static std::atomic<int> DefaultCollation;

private:
    void NewDirectory();
    int AddTagIn(const QString &name, const QString &keyExpression, bool unique,
                 bool ascending, const QString &forExpression, int collation);

    std::unique_ptr<GSobjCDXTag> m_directory;
    qint32 m_counter = 0;
};

} // namespace Dbf
