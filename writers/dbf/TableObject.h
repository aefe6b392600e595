#pragma once

// A small table object for programs that fill or browse a table without a data set: open an
// existing table, then per record Append, the field setters and Post; Close flushes, and
// freeing the object writes the header and closes the table and memo files.
// Threads: one object per thread. Failures: EHalcyonError.

#include "writers/dbf/gs6_dbsy.h"

#include <functional>

namespace Dbf {

/// The concrete table class: a handler whose record filter and status report go to
/// replaceable callbacks.
class DBFObject : public GSO_dBHandler
{
public:
    using TFilterCallback = std::function<bool(int recordNumber, DBFObject *table)>;
    using TStatusCallback = std::function<void(int code, int value, int total)>;

    DBFObject(const QString &fileName, bool shared, bool readWrite, const QByteArray &key);

    TFilterCallback OnFilter;   ///< none: every record passes
    TStatusCallback OnStatus;   ///< none: reports go nowhere

    void StatusUpdate(int code, int value, int total) override;
    bool RecordPassesFilter() override;
};

class TgsDBFTable
{
public:
    enum TState { dsBrowse, dsInsert };
    enum TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };

    /// Opens the table (".DBF" added when the name has no extension) and goes to its first
    /// record.
    TgsDBFTable(const QString &fileName, const QByteArray &key, bool readWrite, bool shared);
    virtual ~TgsDBFTable();

    DBFObject *Table() const { return m_table.get(); }
    TState State() const { return m_state; }

    virtual void SetFiltered(bool value);
    virtual void SetFilterOptions(int options);
    virtual void SetFilter(const QString &text);

    void Append();
    void Post();
    /// Leaves insert state without appending (a record whose value failed).
    void Cancel() { m_state = dsBrowse; }
    void Close();
    void First();
    void SetReadCacheAllowed(bool value);
    void SetReadCache(bool value);
    void SetAutoFlush(bool value);
    /// Writes of the table and its memo file held back and written in large blocks (a table
    /// this program alone writes).
    void SetWriteBehind(bool value);
    void SetFieldString(int n, const QByteArray &text);
    void SetFieldFloat(int n, double value);
    void SetFieldInteger(int n, qint64 value);
    void SetFieldBoolean(int n, bool value);
    void SetFieldBlob(int n, const char *buffer, qint64 size);
    void Unlock();

private:
    void CheckInsert() const;
    void CheckBrowse() const;
    void ApplyFilter();

    TState m_state = dsBrowse;
    QString m_fileName;
    bool m_readWrite;
    bool m_shared;
    bool m_useDeleted = false;
    bool m_autoFlush = false;
    std::unique_ptr<DBFObject> m_table;
    QString m_filterText;
    int m_filterOptions = 0;
    bool m_filtered = false;
};

} // namespace Dbf
