#pragma once

// The MDX index file: the tags of one table, listed in a tag table in the file's header area
// (47 tags at the most). The file is addressed in 512-byte pages; nodes and tag headers are
// blocks of 1,024 bytes. Keys are stored whole in fixed-length entries: texts blank-padded,
// dates as 8-byte doubles (day numbers, the empty date 1e100 so it sorts last), numbers in a
// 12-byte decimal form. Interior nodes end with an extra entry that carries only the child of
// the highest keys; every node written for a tag is chained to the one written before it.
// Descending tags store their keys in descending order. An MDX file named like its table is
// the table's production index: opening it sets the table's header flag.

#include "writers/dbf/gs6_indx.h"

namespace Dbf {

/// The 12-byte decimal form of a number key, and back.
QByteArray EncodeBCDNumber(double value);
double DecodeBCDNumber(const char *bytes);

class GSobjMDXTag : public GSobjIndexTag
{
public:
    GSobjMDXTag(GSobjIndexFile *file, const QString &name, quint32 headerPage, int blockLength);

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
    /// Other processes chain nodes too: the chain's ends are read again before a change.
    void RefreshHeader() override;

    /// Writes the whole tree from the table's keys (or an empty root), pages from the next
    /// free one, and the header.
    void Build();

    int BlockLength;
    quint32 FirstNode = 0;
    quint32 LastNode = 0;

private:
    QByteArray KeyBytes(const TgsVariant &key) const;
    /// The page of a node written now for the first time: chained after the last one.
    quint32 ChainNewNode(quint32 page);
};

class GSobjMDXFile : public GSobjIndexFile
{
public:
    static constexpr int MaxTags = 47;

    GSobjMDXFile(GSO_dBHandler *owner, bool overwrite, bool create, bool shared, bool readWrite,
                 const QString &name);
    ~GSobjMDXFile() override;

    int AddTag(const QString &name, const QString &keyExpression, bool unique, bool ascending,
               const QString &forExpression) override;
    bool DeleteTag(const QString &name) override;
    qint64 NewPage() override;
    void ResetFreePage() override;
    void WritePage(qint64 address, const void *buffer, int count) override;
    void Reindex() override;
    bool Rename(const QString &newTableName) override;

    quint16 BlockLength = 1024;
    quint16 HeaderAreaLength = 2048;
    qint16 Capacity = 48;
    quint16 PagesPerBlock = 2;
    bool Changed = false;

private:
    void NewHeaderArea();
    bool ReadTags();
    /// Rewrites the tag table (tags in list order) and the number of tags.
    void WriteTagTable();
    void WriteClosingHeader();
};

} // namespace Dbf
