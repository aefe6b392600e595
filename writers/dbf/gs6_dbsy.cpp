#include "writers/dbf/gs6_dbsy.h"

#include "writers/dbf/expr/ExpHandler.h"

#include <QElapsedTimer>

#include <cstring>

namespace Dbf {

GSO_dBHandler::GSO_dBHandler(const QString &fileName, bool shared, bool readWrite,
                             const QByteArray &key)
    : GSO_dBaseFld(fileName, key, readWrite, shared)
{
}

GSO_dBHandler::~GSO_dBHandler() = default;

bool GSO_dBHandler::HasIndexFiles() { return IndexFileSlots[0] != nullptr; }

bool GSO_dBHandler::LockIndexFiles() { return true; }   // no index file can be open yet
void GSO_dBHandler::UnlockIndexFiles() {}

bool GSO_dBHandler::RecordPassesFilter()
{
    return !m_filterActive || (m_filterSet && m_filterSet->Test(RecNumber()));
}

void GSO_dBHandler::SetLockProtocol(TgsLokProtocol protocol)
{
    GSO_dBaseDBF::SetLockProtocol(protocol);
}

// ---- Record writes ----

void GSO_dBHandler::Append()
{
    LockIndexFiles();
    try {
        GSO_dBaseFld::Append();
    } catch (...) {
        UnlockIndexFiles();
        throw;
    }
    UnlockIndexFiles();
}

void GSO_dBHandler::WriteRecord(int n)
{
    LockIndexFiles();
    try {
        GSO_dBaseFld::WriteRecord(n);
    } catch (...) {
        UnlockIndexFiles();
        throw;
    }
    UnlockIndexFiles();
}

void GSO_dBHandler::Notify(int code, int recordNumber)
{
    if (code == gsnAfterWrite && m_filter && m_filterSet && RecNumber() >= 1) {
        // The written record joins or leaves the set by its new values.
        QVariant passes;
        m_filter->Evaluate(passes);
        m_filterSet->SetBit(RecNumber(), passes.toBool() ? 1 : 0);
    }
    if (code == gsnAfterWrite && m_filterActive && !m_outOfView)
        m_outOfView = !RecordPassesFilter();
    GSO_dBaseFld::Notify(code, recordNumber);
}

// ---- Movement ----

void GSO_dBHandler::GotoRecord(int n)
{
    if (n == 0) {
        BlankRecord();
        m_eof = true;
        return;
    }
    m_outOfView = false;
    if (AutoIndexLock && !LockIndexFiles())
        return;
    try {
        if (m_state != 1) {
            GSO_dBaseFld::GotoRecord(n);
        } else {
            m_positioned = false;
            m_eof = m_bof = false;
            const int fallback = (n == gsmCurrent || n == gsmFirst) ? gsmNext
                                 : n == gsmLast ? gsmPrevious : n;
            int code = n;
            while (true) {
                GSO_dBaseFld::GotoRecord(code);
                if (m_eof || m_bof)
                    break;
                if (fallback > 0)
                    break;   // by record number: taken as it is
                if ((!IsDeleted() || ShowDeleted) && RecordPassesFilter())
                    break;
                code = fallback;
            }
            m_positioned = !m_eof && !m_bof;
        }
    } catch (...) {
        if (AutoIndexLock)
            UnlockIndexFiles();
        throw;
    }
    if (AutoIndexLock)
        UnlockIndexFiles();
}

void GSO_dBHandler::Skip(int count)
{
    if (count == 0) {
        GotoRecord(gsmCurrent);
        return;
    }
    if (m_filterRequested || !ShowDeleted) {
        for (int i = 0; i < std::abs(count) && !m_eof && !m_bof; ++i)
            GotoRecord(count > 0 ? gsmNext : gsmPrevious);
        return;
    }
    const int total = HeaderRecordCount();
    qint64 target = qint64(RecNumber()) + count;
    bool incomplete = false;
    if (target > total) {
        target = total;
        incomplete = true;
    } else if (target < 1) {
        target = 1;
        incomplete = true;
    }
    if (target >= 1)
        GotoRecord(int(target));
    if (incomplete) {
        if (count > 0)
            m_eof = true;
        else
            m_bof = true;
    }
}

int GSO_dBHandler::RecordCount(bool exact)
{
    if (!exact)
        return HeaderRecordCount();
    const int current = RecNumber();
    int count = 0;
    try {
        for (GotoRecord(gsmFirst); !m_eof && !m_bof; GotoRecord(gsmNext))
            ++count;
    } catch (...) {
        if (current > 0)
            GotoRecord(current);
        throw;
    }
    if (current > 0)
        GotoRecord(current);
    return count;
}

// ---- Read cache ----

void GSO_dBHandler::SetReadCacheAllowed(bool allowed)
{
    m_cacheAllowed = allowed;
    if (!allowed)
        SetReadCache(false);
}

void GSO_dBHandler::SetReadCache(bool on)
{
    if (on && !m_cacheAllowed)
        on = false;
    if (on == m_cacheOn)
        return;
    if (on) {
        const int recordLength = RecordLength();
        m_cacheSize = std::max(recordLength, ReadCacheBytes / recordLength * recordLength);
        m_cacheRecords = m_cacheSize / recordLength;
        m_cache.reset(new char[size_t(m_cacheSize)]);
        m_cacheStart = -1;
        m_cacheEnd = 0;
    } else {
        m_cache.reset();
        m_cacheStart = -1;
    }
    m_cacheOn = on;
}

qint64 GSO_dBHandler::ReadAt(void *buffer, qint64 count, qint64 position)
{
    if (!m_cacheOn || position < HeaderLength() || count > m_cacheSize)
        return GSO_dBaseFld::ReadAt(buffer, count, position);
    if (m_cacheStart < 0 || position < m_cacheStart || position + count > m_cacheEnd) {
        const qint64 got = GSO_dBaseFld::ReadAt(m_cache.get(), m_cacheSize, position);
        m_cacheStart = position;
        m_cacheEnd = position + got;
    }
    if (position >= m_cacheEnd)
        return 0;
    const qint64 n = std::min(count, m_cacheEnd - position);
    std::memcpy(buffer, m_cache.get() + (position - m_cacheStart), size_t(n));
    return n;
}

void GSO_dBHandler::WriteAt(const void *buffer, qint64 count, qint64 position)
{
    GSO_dBaseFld::WriteAt(buffer, count, position);
    if (m_cacheOn && m_cacheStart >= 0 && position != 0 && position >= m_cacheStart
        && position < m_cacheEnd) {
        const qint64 n = std::min(count, m_cacheEnd - position);
        std::memcpy(m_cache.get() + (position - m_cacheStart), buffer, size_t(n));
    }
}

// ---- Filter ----

void GSO_dBHandler::SetFilterExpression(const QString &text, bool caseInsensitive, bool rebuild,
                                        bool wildcards)
{
    m_filterSet.reset();
    m_filterBuildTime = 0;
    m_filterActive = false;
    if (text.trimmed().isEmpty()) {
        m_filter.reset();
        m_filterText.clear();
        return;
    }
    if (!rebuild || !m_filter) {
        if (!m_filter)
            m_filter = std::make_unique<TgsExpHandler>(UserLink(), QString(), Alias());
        if (text != m_filterText || caseInsensitive != m_filter->CaseInsensitive
            || wildcards != m_filter->Wildcards || !m_filter->HasTree()) {
            m_filterText.clear();
            m_filter->CaseInsensitive = caseInsensitive;
            m_filter->Wildcards = wildcards;
            m_filter->SetExpression(text);
            QVariant probe;
            m_filter->Evaluate(probe);
            if (m_filter->ResultType() != etBoolean) {
                m_filter->SetExpression(QString());
                throw EHalcyonError(QStringLiteral("Filter expression must return boolean "
                                                   "result"));
            }
            m_filterText = text;
        }
    }
    BuildFilterSet();
    SetFilterActive(m_filterRequested);
}

void GSO_dBHandler::BuildFilterSet()
{
    QElapsedTimer timer;
    timer.start();
    auto set = std::make_unique<TgsHugeSet>();
    const int current = RecNumber();
    const bool cacheWas = m_cacheOn;
    SetReadCache(true);
    try {
        // Every record by its number, deleted ones too: whether those show is decided when
        // moving, so the set stays right when that setting changes.
        const int count = HeaderRecordCount();
        set->Extend(count);
        for (int n = 1; n <= count; ++n) {
            GSO_dBaseFld::GotoRecord(n);
            QVariant passes;
            m_filter->Evaluate(passes);
            if (passes.toBool())
                set->SetBit(n, 1);
        }
    } catch (...) {
        SetReadCache(cacheWas);
        throw;
    }
    SetReadCache(cacheWas);
    m_filterSet = std::move(set);
    m_filterBuildTime = int(timer.elapsed());
    if (current >= 1)
        GSO_dBaseFld::GotoRecord(current);
    else
        GotoRecord(gsmFirst);
}

void GSO_dBHandler::SetFilterActive(bool on)
{
    m_filterRequested = on;
    m_filterActive = on && m_filter && m_filter->HasTree() && m_filter->OperandCount() > 0;
}

void GSO_dBHandler::RefreshFilter()
{
    if (m_filterActive && m_filter)
        SetFilterExpression(m_filterText, m_filter->CaseInsensitive, true, m_filter->Wildcards);
}

} // namespace Dbf
