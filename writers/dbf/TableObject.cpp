/*
 * Opens a table for filling and browsing through an object with two states, browse and insert, and
 * hands the record filter and status reports of its handler to callbacks. Append posts a pending
 * record, blanks the buffer and enters insert state; the field setters work only there; Post
 * writes the record and returns to browse. The filter settings are kept in the object, and
 * ApplyFilter passes them on once filtering is switched on. First posts before it moves, so a
 * pending record is written and not lost.
 */
#include "writers/dbf/TableObject.h"

namespace Dbf {

DBFObject::DBFObject(const QString &fileName, bool shared, bool readWrite,
                     const QByteArray &key)
    : GSO_dBHandler(fileName, shared, readWrite, key)
{
}

void DBFObject::StatusUpdate(int code, int value, int total)
{
    if (OnStatus)
        OnStatus(code, value, total);
}

bool DBFObject::RecordPassesFilter()
{
    // The callback runs first and can only reject: a record it accepts must still pass the
    // handler's own filter.
    if (OnFilter && !OnFilter(RecNumber(), this))
        return false;
    return GSO_dBHandler::RecordPassesFilter();
}

// ---- TgsDBFTable ----

TgsDBFTable::TgsDBFTable(const QString &fileName, const QByteArray &key, bool readWrite,
                         bool shared)
    : m_fileName(fileName), m_readWrite(readWrite), m_shared(shared)
{
    m_table = std::make_unique<DBFObject>(fileName, shared, readWrite, key);
    // The handler starts with ShowDeleted true, so the setting must be in place before First picks
    // a record.
    m_table->ShowDeleted = m_useDeleted;
    m_table->AutoFlush = m_autoFlush;
    m_state = dsBrowse;
    First();
}

TgsDBFTable::~TgsDBFTable() = default;

void TgsDBFTable::CheckInsert() const
{
    if (!m_table)
        throw EHalcyonError(QStringLiteral("A table is not assigned to this object"));
    if (m_state != dsInsert)
        throw EHalcyonError(QStringLiteral("Dataset not in edit or insert mode"));
}

void TgsDBFTable::CheckBrowse() const
{
    if (m_state != dsBrowse)
        throw EHalcyonError(QStringLiteral("Dataset is not in browse mode"));
}

void TgsDBFTable::Append()
{
    // A pending record must go out first, because BlankRecord would wipe its values.
    Post();
    if (!m_readWrite)
        throw EHalcyonError(QStringLiteral("Cannot modify a read-only dataset"));
    m_state = dsInsert;
    m_table->BlankRecord();
    m_table->SetRecordModified(false);
}

void TgsDBFTable::Post()
{
    if (m_table && m_state == dsInsert) {
        // The state changes only after the append returns; if it throws, the object stays in
        // insert state until a later Post succeeds or Cancel is called.
        m_table->Append();
        m_state = dsBrowse;
    }
}

void TgsDBFTable::Close()
{
    if (!m_table)
        return;
    m_table->m_headerDirty = true;
    m_table->Flush();
}

void TgsDBFTable::First()
{
    Post();
    if (m_table)
        m_table->GotoRecord(gsmFirst);
}

void TgsDBFTable::SetReadCacheAllowed(bool value)
{
    if (m_table)
        m_table->SetReadCacheAllowed(value);
}

void TgsDBFTable::SetReadCache(bool value)
{
    // Switching the cache on is ignored while a tag is selected; switching it off is passed on
    // regardless.
    if (m_table && !(value && m_table->SelectedTag))
        m_table->SetReadCache(value);
}

void TgsDBFTable::SetWriteBehind(bool value)
{
    if (m_table)
        m_table->SetWriteBehind(value);
}

void TgsDBFTable::SetAutoFlush(bool value)
{
    m_autoFlush = value;
    if (m_table)
        m_table->AutoFlush = value;
}

void TgsDBFTable::SetFieldString(int n, const QByteArray &text)
{
    CheckInsert();
    m_table->PutFieldRawNo(n, text);
}

void TgsDBFTable::SetFieldFloat(int n, double value)
{
    CheckInsert();
    m_table->PutFieldNumberNo(n, value);
}

void TgsDBFTable::SetFieldInteger(int n, qint64 value)
{
    CheckInsert();
    m_table->PutFieldInt64No(n, value);
}

void TgsDBFTable::SetFieldBoolean(int n, bool value)
{
    CheckInsert();
    m_table->PutFieldLogicNo(n, value);
}

void TgsDBFTable::SetFieldBlob(int n, const char *buffer, qint64 size)
{
    CheckInsert();
    m_table->WriteMemo(n, buffer, size);
}

void TgsDBFTable::Unlock()
{
    if (m_table)
        m_table->UnlockTable();
}

// ---- Filter ----

void TgsDBFTable::ApplyFilter()
{
    if (!m_table || !m_filtered)
        return;
    CheckBrowse();
    m_table->SetFilterActive(true);
    // The partial compare flag is inverted: options 0 mean case-sensitive with partial compare on.
    m_table->SetFilterExpression(m_filterText, m_filterOptions & foCaseInsensitive, false,
                                 !(m_filterOptions & foNoPartialCompare));
    m_table->GotoRecord(gsmFirst);
}

void TgsDBFTable::SetFilter(const QString &text)
{
    m_filterText = text;
    ApplyFilter();
}

void TgsDBFTable::SetFilterOptions(int options)
{
    m_filterOptions = options;
    ApplyFilter();
}

void TgsDBFTable::SetFiltered(bool value)
{
    if (!m_table) {
        m_filtered = value;
        return;
    }
    CheckBrowse();
    if (value != m_filtered) {
        // Set before ApplyFilter, which returns at once while m_filtered is false.
        m_filtered = value;
        m_table->SetFilterActive(value);
        if (value)
            ApplyFilter();
    }
    m_table->GotoRecord(gsmFirst);
}

} // namespace Dbf
