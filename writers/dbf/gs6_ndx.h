#pragma once

// The NDX index file: one tag, named after the file, in 512-byte pages (page 0 the header,
// nodes after it). Keys are blank-padded texts or IEEE doubles (numbers, and dates as day
// numbers with the empty date as 1e100, so it sorts last); no FOR condition, no descending
// order. Interior nodes end with an extra entry that carries only the child of the highest
// keys. Addresses are page numbers.

#include "writers/dbf/gs6_indx.h"

namespace Dbf {

class GSobjNDXTag : public GSobjIndexTag
{
public:
    GSobjNDXTag(GSobjIndexFile *file, const QString &name, quint32 headerPage);

    void NormalizeKey(GSobjIndexKeyData &key, bool trim) override;
    int DefineTag(const QString &name, const QString &keyExpression, bool unique,
                  bool ascending, const QString &forExpression) override;
    quint32 ReadRootAddress() override;
    void ReadNode(quint32 address, GSobjIndexKey &node) override;
    void WriteNode(GSobjIndexKey &node) override;
    bool ReadHeader() override;
    void WriteHeader() override;
    /// The last entry of an interior node leads to the keys above every separator.
    bool OpenSeparator(const GSobjIndexKey &parent, int position) const override
    {
        return position == parent.Count() - 1;
    }

    /// Writes the whole tree from the table's keys, pages from the next free one.
    void Build();

private:
    QByteArray KeyBytes(const TgsVariant &key) const;
};

class GSobjNDXFile : public GSobjIndexFile
{
public:
    GSobjNDXFile(GSO_dBHandler *owner, bool overwrite, bool create, bool shared, bool readWrite,
                 const QString &name);

    int AddTag(const QString &name, const QString &keyExpression, bool unique, bool ascending,
               const QString &forExpression) override;
    qint64 NewPage() override;
    void ResetFreePage() override;
    void Reindex() override;
    /// Empties the tag: header and an empty root, 1,024 bytes.
    void Zap();
};

} // namespace Dbf
