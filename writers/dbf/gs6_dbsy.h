#pragma once

// The table as the rest of the engine sees it: movement in physical order honouring the
// visibility of deleted records, record writes wrapped in the locks of the open index files,
// write notifications, and a read cache for records read one after another.
//
// A filter is an expression (expr/ExpHandler) compiled once and held as the set of passing
// record numbers, rebuilt when the filter changes and kept current on every record write.
// Up to 63 index files (gs6_indx) are open at once; one of their tags may be the order of
// movement, with a key range, and every tag is kept current on each record write, under the
// lock of every open index file.
// Threads: one handler per thread. Failures: EHalcyonError.

#include "writers/dbf/FieldAccess.h"

#include <array>
#include <functional>

namespace Dbf {

class GSobjIndexFile;
class GSobjIndexKeyData;
class GSobjIndexTag;
class TgsExpHandler;
class TgsHugeSet;

class GSO_dBHandler : public GSO_dBaseFld
{
public:
    static constexpr int MaxIndexFiles = 63;
    static constexpr int ReadCacheBytes = 32768;

    GSO_dBHandler(const QString &fileName, bool shared, bool readWrite, const QByteArray &key);
    ~GSO_dBHandler() override;

    qint64 ReadAt(void *buffer, qint64 count, qint64 position) override;
    void WriteAt(const void *buffer, qint64 count, qint64 position) override;
    void Append() override;
    void Notify(int code, int recordNumber) override;
    void GotoRecord(int n) override;
    void WriteRecord(int n) override;
    void SetLockProtocol(TgsLokProtocol protocol) override;
    bool HasIndexFiles() override;

    bool Rename(const QString &newName) override;
    /// Re-encrypts the table, its memos and every open index file under \a newKey (empty:
    /// plain). Needs the table opened exclusively ("%s requires full access to file %s").
    void SetPassword(const QByteArray &newKey);
    virtual bool Find(const QByteArray &key);
    /// The record of the first key equal to \a key in the tag \a tagName; 0 when none, -1
    /// when there is no such tag. Order and position stay.
    virtual int FindInTag(const QString &tagName, const QByteArray &key);
    virtual void Skip(int count);
    virtual bool RecordPassesFilter();
    /// Locks every open index file, all or none ("Can not Lock file %s").
    virtual bool LockIndexFiles();
    virtual void UnlockIndexFiles();

    /// Goes to the first record (from \a start + 1 when \a start > 0) whose \a fields
    /// (";"-separated) hold \a values; \a partial compares the last field's leading part.
    /// With a tag whose key is made of those fields (and no start, no folding of case, no
    /// range on the selected tag) the first match in that tag's key order, found through
    /// the tag; otherwise the first in the order of a tag with a range, or in physical order.
    bool Locate(const QString &fields, const QVariantList &values, int start, bool partial,
                bool caseInsensitive);

    // ---- Index files ----
    /// 1 for an empty list, 0 when every file opened, -1 when one was open already. Names
    /// are separated by "," or ";" outside double quotes.
    int OpenIndexFiles(const QString &list, const QString &tagName = QString());
    /// 0 opened, -1 already open or no slot free; raises "File %s could not be found" or
    /// "Index file %s is corrupted".
    int OpenIndexFile(const QString &name);
    /// Attaches an open file object (owned from here on); its slot, or -1 when all 63 are
    /// taken (the object is then freed).
    int AddIndexFile(std::unique_ptr<GSobjIndexFile> file);
    void CloseIndexFiles();
    /// The slot of the tag's file, 0 for physical order; "Cannot find index tag %s".
    int SelectTag(const QString &name, bool keepPosition = false);
    GSobjIndexTag *TagByNumber(int n) const;
    GSobjIndexTag *TagByExpression(const QString &expression, bool allowPrefix,
                                   bool includeConditional) const;
    GSobjIndexTag *TagByName(const QString &name) const;
    int FindIndexFile(const QString &fileName) const;
    QString IndexFileName(const QString &name) const;
    GSobjIndexFile *IndexFile(int slot) const
    {
        return slot >= 1 && slot <= MaxIndexFiles ? m_indexFiles[size_t(slot - 1)].get()
                                                  : nullptr;
    }
    const QString &SelectedTagName() const { return m_selectedTagName; }
    bool Found() const { return m_found; }
    bool KeyChanged() const { return m_keyChanged; }

    /// A key range on the selected tag (texts in the tag's key form; empty: no bound).
    bool SetRange(const QByteArray &low, const QByteArray &high, bool prefix,
                  bool highInclusive = true, bool lowInclusive = true);
    void ClearRange();

    // ---- For the index files ----
    /// Reads record \a n by number, ignoring order, filter and deleted flags.
    void ReadRecordPlain(int n) { GSO_dBaseFld::GotoRecord(n); }
    /// Runs \a f with the record buffer holding the record as it was last read.
    void WithRecordAsRead(const std::function<void()> &f);
    const QByteArray &ReadKey() const { return m_readKey; }
    const QByteArray &WriteKey() const { return m_writeKey; }
    /// Sets the production-index flag of the table header and writes the header.
    void MarkProductionIndex();

    int RecordCount(bool exact);
    int HeaderRecordCount() const { return GSO_dBaseDBF::RecordCount(); }

    void SetReadCacheAllowed(bool allowed);
    void SetReadCache(bool on);
    bool ReadCacheOn() const { return m_cacheOn; }

    /// Compiles a filter (a logical expression) and builds its set of passing records by
    /// evaluating it on every record; an empty text removes it. A text that is not logical
    /// raises "Filter expression must return boolean result"; a failed compile leaves the
    /// filter off.
    void SetFilterExpression(const QString &text, bool caseInsensitive, bool rebuild,
                             bool wildcards);
    void SetFilterActive(bool on);
    /// Builds the set again with the stored text and options.
    void RefreshFilter();
    bool FilterActive() const { return m_filterActive; }
    int FilterBuildTime() const { return m_filterBuildTime; }

    bool Positioned() const { return m_positioned; }
    bool OutOfView() const { return m_outOfView; }

    /// Upper case of a text as the table holds it, for searches that fold case; unset: the
    /// text read as UTF-8.
    std::function<QByteArray(const QByteArray &)> UpperCase;
    GSobjIndexTag *SelectedTag = nullptr;
    bool SoftSeek = false;
    /// Builds a filter's set of records from the open tags where the filter's comparisons
    /// have a tag of their own (the same records as the scan, fewer records read); any
    /// filter the tags cannot answer whole is scanned.
    bool OptimizeFilter = false;

private:
    void MoveInView(int n);
    /// Reads \a record, reached through \a tag; "Index file %s is corrupted" when the tag's
    /// key cannot be that record's.
    void ReadTagRecord(GSobjIndexTag *tag, int record);
    /// After a tag walk ran off its end: one that went over the whole tag must have passed
    /// a key for every record of the table ("Index file %s is out of date" otherwise).
    void CheckWholeWalk(GSobjIndexTag *tag);
    void FindWithTag(const GSobjIndexKeyData &value);
    /// The tag Locate searches for \a fields: the selected tag, else the first whose key
    /// names those fields first; none when no tag does.
    GSobjIndexTag *LocateTag(const QString &fields) const;
    int TagLocate(GSobjIndexTag *tag, const QByteArray &scratch, const std::vector<int> &fields,
                  const std::vector<QByteArray> &wanted, bool partial);
    bool FieldsMatch(const std::vector<int> &fields, const std::vector<QByteArray> &wanted,
                     bool partial, bool caseInsensitive);
    QByteArray FoldCase(const QByteArray &text) const;
    void WithRecordBytes(const QByteArray &bytes, const std::function<void()> &f);
    int ScanLocate(const std::vector<int> &fields, const std::vector<QByteArray> &wanted,
                   int start, bool partial, bool caseInsensitive);

    /// The open index files by slot (1..63 at index 0..62).
    std::array<std::unique_ptr<GSobjIndexFile>, MaxIndexFiles> m_indexFiles;
    /// Slots 1..m_indexSlots may hold a file, the rest are empty: the loops of every record
    /// written look at those alone.
    int m_indexSlots = 0;
    QString m_selectedTagName;
    bool m_found = false;
    bool m_keyChanged = false;
    std::unique_ptr<char[]> m_cache;
    qint64 m_cacheStart = -1;
    qint64 m_cacheEnd = 0;
    int m_cacheRecords = 0;
    int m_cacheSize = 0;
    bool m_cacheOn = false;
    bool m_cacheAllowed = true;
    bool m_positioned = false;
    bool m_outOfView = false;
    void BuildFilterSet();
    std::unique_ptr<TgsHugeSet> BuildOptimizedFilter();

    bool m_filterRequested = false;
    bool m_filterActive = false;
    std::unique_ptr<TgsExpHandler> m_filter;
    std::unique_ptr<TgsHugeSet> m_filterSet;
    QString m_filterText;
    int m_filterBuildTime = 0;
};

} // namespace Dbf
