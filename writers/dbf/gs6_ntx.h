#pragma once

// The NTX index file: one tag, named after the file, in 1,024-byte pages addressed by byte
// offset (the header at 0). Unlike the other formats its tree is a plain B-tree: every key is
// stored once, in a leaf or in an interior page, where it is a real key with its record
// number. A page holds a table of slot offsets and the entries they point to; an interior page
// with n keys uses n + 1 slots, the last carrying only the child of the keys above its last.
// Keys are always text: numbers as digits of the tag's width and decimals (negative values
// with every digit mirrored, so they sort below the positive ones and by falling magnitude),
// dates as "yyyymmdd". Descending tags store their keys in descending order.
//
// The framework walks trees whose interior entries end every child with a separator, so a
// page is read with one extra entry: a copy of the key that follows it in key order (from the
// parent), uncounted on disk; writing leaves that entry out again.

#include "writers/dbf/gs6_indx.h"

namespace Dbf {

/// The key text of \a value in a number tag of \a width and \a decimals, and back.
QByteArray EncodeNtxNumber(double value, int width, int decimals);
double DecodeNtxNumber(const QByteArray &key);

class GSobjNTXTag : public GSobjIndexTag
{
public:
    GSobjNTXTag(GSobjIndexFile *file, const QString &name);

    void NormalizeKey(GSobjIndexKeyData &key, bool trim) override;
    int DefineTag(const QString &name, const QString &keyExpression, bool unique,
                  bool ascending, const QString &forExpression) override;
    quint32 ReadRootAddress() override;
    void ReadNode(quint32 address, GSobjIndexKey &node) override;
    void WriteNode(GSobjIndexKey &node) override;
    bool ReadHeader() override;
    void WriteHeader() override;
    bool DropsEmptyNode(const GSobjIndexKey &node) const override;
    /// Along the right edge of the tree the last entries stand for no key.
    bool OpenSeparator(const GSobjIndexKey &parent, int position) const override
    {
        return position == parent.Count() - 1 && parent.LastAlongPath();
    }

    /// Writes the whole tree from the table's keys, pages from the next free one.
    void Build();
    void WriteEmptyRoot();

    int Decimals = 0;

private:
    /// A page with a fresh slot table and \a count keys.
    void NewPageImage(char *page, int count) const;
    char *SlotEntry(char *page, int slot) const;
};

class GSobjNTXFile : public GSobjIndexFile
{
public:
    GSobjNTXFile(GSO_dBHandler *owner, bool overwrite, bool create, bool shared, bool readWrite,
                 const QString &name);

    int AddTag(const QString &name, const QString &keyExpression, bool unique, bool ascending,
               const QString &forExpression) override;
    qint64 NewPage() override;
    void ResetFreePage() override;
    void Reindex() override;
    bool UpdateKeys(int recordNumber, bool append) override;
    bool ChangedByOthers() override;
    /// Empties the tag: header and an empty root, 2,048 bytes.
    void Zap();

    qint16 ChangeCounter = 1;
};

} // namespace Dbf
