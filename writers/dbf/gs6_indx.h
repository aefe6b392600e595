#pragma once

// What the four index formats share: the key value, one B-tree node in memory, one index order
// (tag) with its key and FOR expressions, and one index file holding tags. The formats
// (gs6_ndx, gs6_ntx, gs6_mdx, gs6_cdx) add only their file and node layouts and their builds.
//
// Trees are never held whole in memory: a tag keeps its root node and one loaded node per
// level along the current path. Every interior entry carries the last key of its child as its
// separator (the NTX reader presents its plain B-tree that way), so searching, moving,
// inserting and deleting are written once here; a node with more entries than fit is split by
// the format's WriteNode, which hands the separators of the new nodes up to the parent. After
// every change the path is written back and released, so a later search reads the tree as
// it stands in the file.
//
// Files read are untrusted: node counts, page addresses, key lengths and the tree depth are
// checked, and so is every node read below another (not empty, keys in order, each record
// once, its last key the parent's separator, CDX neighbour links leading back); the table
// handler holds each key it walks to against its record. Every failure is "Index file %s is
// corrupted", so that a damaged or stale index never ends a walk early without a word. A tag
// with a key for every record (no FOR condition, equal keys kept) that holds fewer keys than
// the table has records, which another program leaves when it adds records without their keys,
// is "Index file %s is out of date": an empty tree when its root is read, any other count at
// the end of a walk over the whole tag (the handler counts, see WholeWalkKeys).
// Threads: one owner table per index file object, one thread. Other processes are kept in
// step by the lock of LockIndexFiles around every record write and by ChangedByOthers.

#include "writers/dbf/SupportTypes.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace Dbf {

// Byte order helpers of the index layouts.
inline quint16 GetLe16(const char *p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}
inline quint32 GetLe32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
           | quint32(quint8(p[3])) << 24;
}
inline quint32 GetBe32(const char *p)
{
    return quint32(quint8(p[3])) | quint32(quint8(p[2])) << 8 | quint32(quint8(p[1])) << 16
           | quint32(quint8(p[0])) << 24;
}
inline double GetDouble(const char *p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void SetLe16(char *p, quint32 v)
{
    p[0] = char(v);
    p[1] = char(v >> 8);
}
inline void SetLe32(char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char(v >> (8 * i));
}
inline void SetBe32(char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[3 - i] = char(v >> (8 * i));
}

class GSO_DiskFile;
class GSO_dBHandler;
class GSobjIndexFile;
class GSobjIndexTag;
class TgsExpHandler;
class TgsSort;

/// A key with where it leads: in a leaf Pointer is the record number, in an interior entry
/// the child's address; RecordNumber is the record an interior entry's key belongs to, where
/// the format stores one (CDX, NTX).
class GSobjIndexKeyData : public TgsVariant
{
public:
    int RecordNumber = 0;
    quint32 Pointer = 0;
};

/// The CDX leaf layout values of one node.
struct TgsLeafParams
{
    quint32 RecordMask = 0;
    quint8 DuplicateMask = 0;
    quint8 TrailMask = 0;
    quint8 RecordBits = 0;
    quint8 DuplicateBits = 0;
    quint8 TrailBits = 0;
    quint8 BytesPerEntry = 0;
};

/// One node of a tree, with its entries in key order.
class GSobjIndexKey
{
public:
    static constexpr quint32 NoNeighbour = 0xFFFFFFFF;

    GSobjIndexKey(GSobjIndexTag *tag, GSobjIndexKey *parent, quint32 address);

    int Count() const { return int(Items.size()); }
    bool IsLeaf() const { return Kind == 3; }
    GSobjIndexKeyData &Current() { return Items[size_t(Position)]; }
    int Depth() const;
    /// Every level above stands on its last entry (the node is the rightmost of its level).
    bool LastAlongPath() const;

    std::vector<GSobjIndexKeyData> Items;
    quint32 Address;
    quint32 Left = NoNeighbour;
    quint32 Right = NoNeighbour;
    GSobjIndexKey *Parent;
    std::unique_ptr<GSobjIndexKey> Child;
    GSobjIndexTag *Tag;
    quint8 Kind = 3;   ///< 3 leaf, 2 interior
    int Position = -9;
    bool Changed = false;
    bool IsRoot = false;
    TgsLeafParams Leaf;
};

class GSobjIndexTag
{
public:
    static constexpr int MaxDepth = 32;
    static constexpr int PastEqualKeys = 0x7fffffff;   ///< search record: after equal keys
    static constexpr int FirstEqualKey = -1;           ///< search record: first equal key

    GSobjIndexTag(GSobjIndexFile *file, const QString &name, quint32 headerAddress);
    virtual ~GSobjIndexTag();
    GSobjIndexTag(const GSobjIndexTag &) = delete;
    GSobjIndexTag &operator=(const GSobjIndexTag &) = delete;

    // ---- What each format provides ----
    /// Brings \a key into the tag's key form (a text becomes the tag's type); \a trim drops
    /// trailing blanks of text keys.
    virtual void NormalizeKey(GSobjIndexKeyData &key, bool trim);
    /// Stores the expressions and flags and compiles them; the formats then write the tag.
    virtual int DefineTag(const QString &name, const QString &keyExpression, bool unique,
                          bool ascending, const QString &forExpression);
    virtual int AddKey(GSobjIndexKeyData &key);
    virtual quint32 ReadRootAddress();
    virtual void ReadNode(quint32 address, GSobjIndexKey &node);
    virtual void WriteNode(GSobjIndexKey &node);
    virtual bool ReadHeader();
    virtual void WriteHeader();
    /// Whether \a node holds more than one node of the file can.
    virtual bool Overflows(const GSobjIndexKey &node) const;
    /// Called when an emptied node leaves the tree (CDX relinks its neighbours).
    virtual void NodeDropped(GSobjIndexKey &) {}
    /// Rereads what other processes may change in the tag header (shared files).
    virtual void RefreshHeader() {}
    /// Whether a node that lost its last entry leaves the tree (NTX keeps the rightmost
    /// ones: its interior keys are real keys that would otherwise be lost).
    virtual bool DropsEmptyNode(const GSobjIndexKey &) const { return true; }
    /// Whether the entry at \a position of interior node \a parent stands for no key (the
    /// open right end some layouts give every interior node): no child's last key is held
    /// against it.
    virtual bool OpenSeparator(const GSobjIndexKey &parent, int position) const
    {
        (void)parent;
        (void)position;
        return false;
    }
    /// Whether nodes carry links to their left and right neighbours (CDX).
    virtual bool LinksSiblings() const { return false; }

    void CompileKeyExpression();
    void CompileForExpression();
    /// The key of the owner table's current record; false without a key expression.
    bool EvaluateKey(GSobjIndexKeyData &key);
    bool EvaluateFor();

    // ---- Used by the table handler ----
    /// -1 next, -2 previous, -3 first, -4 last, -5 current: the record of the new current
    /// key, 0 at either end.
    int MoveTag(int code);
    int FindKey(GSobjIndexKeyData &key);
    /// FindKey with the exact flag, leaving the tag where it was.
    int LookupKey(GSobjIndexKeyData &key);
    /// 0 first key, 1 the key of the owner table's current record, 2 the root only.
    void SyncToRecord(int mode);
    void ReleaseNodes();
    void SetTagRange(const TgsVariant *low, const TgsVariant *high, bool prefix,
                     bool lowInclusive, bool highInclusive);
    void ClearRange();
    bool HasRange() const
    {
        return RangeLow.Type() != TgsVariant::gsvEmpty || RangeHigh.Type() != TgsVariant::gsvEmpty;
    }
    int RangeCheck();
    bool UpdateRecordKeys(int recordNumber, bool append);
    /// Removes the entry of \a key (in key form) for record \a key.Pointer; false when
    /// there is none.
    bool DeleteKey(const GSobjIndexKeyData &key);
    /// Every key with its record number, first to last in stored order (checks and tests).
    std::vector<GSobjIndexKeyData> AllKeys();
    /// Puts into \a set the record of every key that stands in relation \a op to \a key
    /// (129 "=", 131 ">", 132 "<", 133 ">=", 134 "<="; \a key is a value, brought into the
    /// tag's key form here). The tag's position is lost: the caller synchronises it again.
    void CollectMatches(int op, const GSobjIndexKeyData &key, TgsHugeSet &set);

    /// Whether \a search (in the tag's key form) is the current key: equal, or a leading
    /// part of it unless \a exact.
    bool MatchesCurrent(const TgsVariant &search, bool exact) const
    {
        return Compare(search, CurrentKey, exact ? -1 : 0) == 0;
    }

    GSobjIndexFile *File() const { return m_file; }
    GSO_dBHandler *Owner() const;
    int RecordNumber() const { return int(CurrentKey.Pointer); }
    /// "Index file %s is corrupted" naming the file and this tag.
    [[noreturn]] void Corrupted() const;
    /// "Index file %s is out of date" naming the file and this tag, with the keys it holds
    /// for the table's records.
    [[noreturn]] void OutOfDate(int keys, int records) const;
    /// The keys a walk passed from one end of the tag (MoveTag first or last, then only
    /// next or only previous) when it has just run off the other end with the tree as it
    /// was; -1 for any other move (a search, a range, a change of the tree, a reload).
    int WholeWalkKeys() const { return m_walk.Direction != 0 && m_walk.Ended ? m_walk.Keys : -1; }
    /// Every key counted, first to last, leaving the tag where it was.
    int CountKeys();
    /// Whether the owner table's current record gives the current key (and passes the FOR
    /// condition): false for a key another program left stale, or a damaged one.
    bool CurrentKeyMatchesRecord();

    QString KindLabel = QStringLiteral("UNK");
    QString Name;
    QString KeyExpression;
    QString ForExpression;
    int KeyLength = 0;
    int TextWidth = 10;
    int EntryLength = 0;
    int MaxKeys = 0;
    int HalfNodes = 0;
    TgsVariant RangeLow;
    TgsVariant RangeHigh;
    int RangePrefix = -1;
    bool LowInclusive = true;
    bool HighInclusive = true;
    quint32 HeaderAddress;
    quint32 RootAddress = 0;
    std::unique_ptr<GSobjIndexKey> Root;
    bool HeaderChanged = false;
    bool Ascending = true;
    bool Unique = false;
    bool HasFor = false;
    char KeyType = 'C';
    GSobjIndexKeyData CurrentKey;
    quint32 CurrentNode = 0;
    bool Bof = false;
    bool Eof = false;
    bool KeyChanged = false;
    bool StoredDescending = false;
    bool Reversed = false;
    bool Building = false;
    std::unique_ptr<TgsExpHandler> KeyHandler;
    std::unique_ptr<TgsExpHandler> ForHandler;

protected:
    /// Key order of the tag (negated for stored-descending tags); \a prefix is the result
    /// when \a a is a leading part of \a b.
    int Compare(const TgsVariant &a, const TgsVariant &b, int prefix) const;
    /// Inserts \a key (with \a address as its child) into \a node's parent before the entry
    /// that leads to \a node; a split uses it for every chunk written to a new node.
    void InsertSeparator(GSobjIndexKey &node, const GSobjIndexKeyData &key, quint32 address);
    /// Writes \a node in chunks when it holds more than \a maximum entries (first entries -
    /// entries/2, then at most \a maximum each): \a write(from, to, address) writes entries
    /// [from, to) at \a address; every chunk but the last goes to a new page and hands its
    /// last key up to the parent; the last stays at the node's own address and the node
    /// keeps only its entries.
    template <class F> void WriteInChunks(GSobjIndexKey &node, int maximum, F write);
    /// Feeds every record of the owner table (FOR condition holding) into \a sort, with
    /// status reports; returns the keys added.
    int FeedSort(TgsSort &sort);
    /// Hands every sorted key with its record number to \a write (a unique sort skips
    /// repeats), with the status reports of the second build phase.
    void WriteSortedKeys(TgsSort &sort,
                         const std::function<void(const TgsVariant &, int)> &write);
    qint64 NewNodeAddress();

private:
    bool LoadRoot();
    GSobjIndexKey *LoadChild(GSobjIndexKey &node);
    GSobjIndexKey *Deepest() const;
    bool DescendFirst(GSobjIndexKey *node);
    bool DescendLast(GSobjIndexKey *node);
    bool StepNext();
    bool StepPrevious();
    /// Refuses a node read below \a parent that cannot belong there: empty, a second root, a
    /// link to itself, keys outside the parent's separators.
    void CheckChild(const GSobjIndexKey &parent, const GSobjIndexKey &child) const;
    /// Refuses a node whose keys are out of order.
    void CheckOrder(const GSobjIndexKey &node) const;
    bool IsOpen(const GSobjIndexKey &node, int position) const;
    /// Refuses two neighbouring leaves whose links do not lead to each other.
    void CheckNeighbours(quint32 from, quint32 link, const GSobjIndexKey &to, bool forward) const;
    void TakeCurrent(GSobjIndexKey &leaf);
    int Search(const TgsVariant &key, int recordNumber, int prefix);
    int CompareEntry(const TgsVariant &key, int recordNumber, const GSobjIndexKey &node,
                     const GSobjIndexKeyData &entry, int prefix) const;
    void InsertAtCurrent(const GSobjIndexKeyData &key, bool after);
    void DeleteCurrent();
    void PropagateLast(GSobjIndexKey *node);
    void WriteBack();
    bool FindRecord(int recordNumber);
    void RangeStep();
    void EvaluateWidth(bool begin);

    /// Refuses an empty tree over a table with records in a tag that has a key for every
    /// record (no FOR condition); a shared file is looked at again under the write lock.
    void CheckNotEmpty();
    void StopWalk() { m_walk.Direction = 0; }
    /// Another writer changed the file: the walk ends, and the tree is read again at the key
    /// of the owner table's current record.
    void ResyncWithOthers();
    /// Runs \a work on a tree of its own (the held one written back and set aside), then
    /// \a settle, and gives back the held tree, current key, Bof and Eof; a throw from
    /// \a work gives back the tree and current key.
    template <typename Work, typename Settle>
    auto WithPositionAside(Work work, Settle settle);
    /// After a move to the first (1) or last (-1) key: a walk starts there.
    void StartWalk(int direction);

    GSobjIndexFile *m_file;
    int m_savedWidth = 10;
    /// A walk over the whole tree, counted to be held against the table's record count.
    struct TWalk
    {
        int Direction = 0;   ///< 1 from the first key onward, -1 from the last back, 0 none
        int Keys = 0;
        bool Ended = false;
    } m_walk;
    bool m_rechecking = false;
};

template <class F> void GSobjIndexTag::WriteInChunks(GSobjIndexKey &node, int maximum, F write)
{
    const int entries = node.Count();
    if (entries <= maximum) {
        write(0, entries, node.Address);
        return;
    }
    int from = 0;
    int size = entries - entries / 2;
    while (true) {
        const quint32 address = quint32(NewNodeAddress());
        write(from, from + size, address);
        InsertSeparator(node, node.Items[size_t(from + size - 1)], address);
        from += size;
        if (entries - from <= maximum)
            break;
        size = maximum;
    }
    write(from, entries, node.Address);
    node.Items.erase(node.Items.begin(), node.Items.begin() + from);
    node.Position = std::max(0, node.Position - from);
}

class GSobjIndexFile
{
public:
    /// Opens (or with \a create makes) the file: \a name gets \a defaultExtension when it has
    /// none and the owner table's folder when it has no folder. In create mode an existing
    /// file is kept unless \a overwrite. A missing file leaves Disk empty.
    GSobjIndexFile(GSO_dBHandler *owner, bool overwrite, bool create, bool shared,
                   bool readWrite, const QString &name, const QString &defaultExtension);
    virtual ~GSobjIndexFile();
    GSobjIndexFile(const GSobjIndexFile &) = delete;
    GSobjIndexFile &operator=(const GSobjIndexFile &) = delete;

    virtual int AddTag(const QString &name, const QString &keyExpression, bool unique,
                       bool ascending, const QString &forExpression);
    virtual bool DeleteTag(const QString &name);
    virtual qint64 NewPage();
    virtual void ResetFreePage();
    /// \a address in the format's unit; false when not all \a count bytes were read.
    virtual bool ReadPage(qint64 address, void *buffer, int count);
    virtual void WritePage(qint64 address, const void *buffer, int count);
    virtual void Reindex();
    virtual bool Rename(const QString &newTableName);
    virtual bool UpdateKeys(int recordNumber, bool append);
    virtual bool ChangedByOthers();
    virtual void SetLockProtocol(TgsLokProtocol protocol);
    virtual void Reencrypt();

    /// The lock of record writes (shared files only); retried for the disk layer's lock wait,
    /// then "Can not Lock file %s".
    void Lock();
    void Unlock();

    int TagCount() const { return int(Tags.size()); }
    GSobjIndexTag *TagAt(int index) const;
    GSobjIndexTag *TagByName(const QString &name) const;
    GSO_dBHandler *Owner() const { return m_owner; }
    GSO_DiskFile *Disk() const { return m_disk.get(); }
    const QString &FileName() const { return m_fileName; }
    QString FullName() const;
    /// Bytes per unit of ReadPage addresses (512 for page-addressed files, 1 otherwise).
    int AddressUnit = 1;

    std::vector<std::unique_ptr<GSobjIndexTag>> Tags;
    bool EqualKeysByRecord = false;
    bool InteriorRecordNumbers = false;
    qint64 NextFree = -1;
    bool Exact = false;
    bool Valid = false;
    bool Corrupt = false;
    TgsLokProtocol Protocol = TgsLokProtocol::Default;
    qint64 LockValues[3] = {0x40000000, 0x7ffffffe, 0x3fffffff};

protected:
    void CreateDisk(bool overwrite, bool create, bool shared, bool readWrite);
    /// The end of opening a file of one tag: a new file starts empty, an existing one takes
    /// the tag that \a makeTag gives when its header reads (else the file is corrupt).
    void OpenSingleTag(bool create,
                       const std::function<std::unique_ptr<GSobjIndexTag>()> &makeTag);
    /// A file named like its table (folder and base name) is the table's production index:
    /// sets the table's header flag.
    void MarkProductionWhenNamedLikeTable();
    /// Runs \a change with the whole disk file locked.
    void WithFileLocked(const std::function<void()> &change);
    /// Scrambles \a bytes in 512-byte blocks with the owner table's key (\a encode: the
    /// write key), when the table is encrypted.
    void Scramble(char *bytes, int count, bool encode) const;

    GSO_dBHandler *m_owner;
    std::unique_ptr<GSO_DiskFile> m_disk;
    QString m_fileName;   ///< the name part
    QString m_path;       ///< full name
    int m_locks = 0;
};

/// A key of a number or date tag ('N', 'D') as a number: texts are read as numbers or dates
/// ("yyyymmdd"), dates become day numbers and the empty date 1e100, so it sorts last.
void NormalizeNumberKey(GSobjIndexKeyData &key, char type);

/// "Index file %s is corrupted" for \a name.
[[noreturn]] void IndexCorrupted(const QString &name);

} // namespace Dbf
