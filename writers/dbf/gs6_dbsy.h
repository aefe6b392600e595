#pragma once

// The table as the rest of the engine sees it: movement in physical order honouring the
// visibility of deleted records, record writes wrapped in the locks of the open index files,
// write notifications, and a read cache for records read one after another.
//
// A filter is an expression (expr/ExpHandler) compiled once and held as the set of passing
// record numbers, rebuilt when the filter changes and kept current on every record write.
// Index files (up to 63 slots) are not built yet: the slots stay empty, so HasIndexFiles is
// false and locking them succeeds at once.
// Threads: one handler per thread. Failures: EHalcyonError.

#include "writers/dbf/FieldAccess.h"

#include <array>

namespace Dbf {

class GSobjIndexFile;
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

    virtual void Skip(int count);
    virtual bool RecordPassesFilter();
    virtual bool LockIndexFiles();
    virtual void UnlockIndexFiles();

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

    /// The open index files by slot (1..63 at index 0..62); none are open yet.
    std::array<GSobjIndexFile *, MaxIndexFiles> IndexFileSlots{};
    GSobjIndexTag *SelectedTag = nullptr;
    bool SoftSeek = false;

private:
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

    bool m_filterRequested = false;
    bool m_filterActive = false;
    std::unique_ptr<TgsExpHandler> m_filter;
    std::unique_ptr<TgsHugeSet> m_filterSet;
    QString m_filterText;
    int m_filterBuildTime = 0;
};

} // namespace Dbf
