/*
 * Keeps a dBASE table, its open index files, the selected tag, a record filter and a read cache in
 * step with one another. Moves run through GotoRecord, which takes record numbers from the
 * selected tag or from physical order and passes over records hidden by the filter or the
 * deleted-record setting. Appends and record writes hold the index locks, and Notify then brings
 * keys, filter set and tag position up to date. Find and Locate search through a tag where one
 * serves, and Locate otherwise scans. These paths share the flags m_eof, m_bof, m_positioned and
 * m_outOfView, so a method that moves has to leave them right for the next one.
 */
#include "writers/dbf/gs6_dbsy.h"

#include "writers/dbf/MemoFile.h"
#include "writers/dbf/expr/ExpHandler.h"
#include "writers/dbf/gs6_cdx.h"
#include "writers/dbf/gs6_indx.h"
#include "writers/dbf/gs6_mdx.h"
#include "writers/dbf/gs6_ndx.h"
#include "writers/dbf/gs6_ntx.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace Dbf {

namespace {

/// The node kind of a table field in a compiled expression.
constexpr int FieldVarKind = 17;

/// The index file object for \a full by its extension; none for an unknown one.
std::unique_ptr<GSobjIndexFile> OpenIndexFileObject(GSO_dBHandler *owner, const QString &full,
                                                    bool shared, bool readWrite)
{
    // The upper-cased suffix is compared, so "orders.cdx" and "ORDERS.CDX" give the same kind of
    // object. OpenIndexFile turns a null result into an error.
    const QString extension = QFileInfo(full).suffix().toUpper();
    if (extension == QLatin1String("NDX"))
        return std::make_unique<GSobjNDXFile>(owner, false, false, shared, readWrite, full);
    if (extension == QLatin1String("CDX"))
        return std::make_unique<GSobjCDXFile>(owner, false, false, shared, readWrite, full);
    if (extension == QLatin1String("NTX"))
        return std::make_unique<GSobjNTXFile>(owner, false, false, shared, readWrite, full);
    if (extension == QLatin1String("MDX"))
        return std::make_unique<GSobjMDXFile>(owner, false, false, shared, readWrite, full);
    return nullptr;
}

/// Holds the locks of every open index file for its scope (when asked).
class IndexLockScope
{
public:
    // With on false the stored table is null and the scope does nothing, so callers can declare it
    // unconditionally and pass a setting such as AutoIndexLock.
    IndexLockScope(GSO_dBHandler *table, bool on) : m_table(on ? table : nullptr)
    {
        // If this throws, the object was never constructed and its destructor does not run. That
        // is right, because LockIndexFiles has by then released whatever it had locked.
        if (m_table)
            m_table->LockIndexFiles();   // raises before anything else happens
    }
    ~IndexLockScope()
    {
        if (m_table)
            m_table->UnlockIndexFiles();
    }
    // A copy would release the same locks a second time.
    IndexLockScope(const IndexLockScope &) = delete;
    IndexLockScope &operator=(const IndexLockScope &) = delete;

private:
    GSO_dBHandler *m_table;
};

} // namespace

GSO_dBHandler::GSO_dBHandler(const QString &fileName, bool shared, bool readWrite,
                             const QByteArray &key)
    : GSO_dBaseFld(fileName, key, readWrite, shared)
{
}

GSO_dBHandler::~GSO_dBHandler()
{
    // The tag belongs to one of the index files, so the pointer is dropped before those objects
    // are destroyed.
    SelectedTag = nullptr;
    for (auto &file : m_indexFiles)
        file.reset();
}

// The first slot answers for the rest: AddIndexFile fills the lowest free slot and CloseIndexFiles
// empties them together.
bool GSO_dBHandler::HasIndexFiles() { return m_indexFiles[0] != nullptr; }

// Takes the locks in slot order, all or none. Callers need not clean up after an exception.
bool GSO_dBHandler::LockIndexFiles()
{
    int locked = 0;
    try {
        for (; locked < m_indexSlots; ++locked)
            if (m_indexFiles[size_t(locked)])
                m_indexFiles[size_t(locked)]->Lock();
    } catch (...) {
        // The slot that failed holds no lock, so the release starts one below it. If slot 2
        // throws, slots 1 and 0 are unlocked, in that order.
        while (locked-- > 0)
            if (m_indexFiles[size_t(locked)])
                m_indexFiles[size_t(locked)]->Unlock();
        throw;
    }
    return true;
}

void GSO_dBHandler::UnlockIndexFiles()
{
    for (int slot = 0; slot < m_indexSlots; ++slot)
        if (m_indexFiles[size_t(slot)])
            m_indexFiles[size_t(slot)]->Unlock();
}

// An inactive filter lets every record pass. An active one without a set lets none pass, so the
// set has to be built before the filter is switched on, as SetFilterExpression does.
bool GSO_dBHandler::RecordPassesFilter()
{
    return !m_filterActive || (m_filterSet && m_filterSet->Test(RecNumber()));
}

void GSO_dBHandler::SetLockProtocol(TgsLokProtocol protocol)
{
    // Index files opened later get the protocol in OpenIndexFile, so just those already open are
    // handled here.
    GSO_dBaseDBF::SetLockProtocol(protocol);
    for (auto &file : m_indexFiles)
        if (file)
            file->SetLockProtocol(protocol);
}

// ---- Record writes ----

void GSO_dBHandler::Append()
{
    // The locks are taken before the base class starts on the table and are held until it returns.
    // A lock that cannot be had therefore raises while the table is still untouched.
    IndexLockScope lock(this, true);
    GSO_dBaseFld::Append();
}

void GSO_dBHandler::WriteRecord(int n)
{
    // As in Append, the locks span the whole base call.
    IndexLockScope lock(this, true);
    GSO_dBaseFld::WriteRecord(n);
}

void GSO_dBHandler::Notify(int code, int recordNumber)
{
    // This does not ask whether the filter is active. A set that exists is kept current even while
    // the filter is off.
    if (code == gsnAfterWrite && m_filter && m_filterSet && RecNumber() >= 1) {
        // The written record joins or leaves the set by its new values.
        QVariant passes;
        m_filter->Evaluate(passes);
        m_filterSet->SetBit(RecNumber(), passes.toBool() ? 1 : 0);
    }
    if (code == gsnAfterWrite) {
        m_keyChanged = false;
        // A recordNumber of 0 marks an append. The number the record really has comes from
        // RecNumber().
        const bool append = recordNumber == 0;
        for (int slot = 0; slot < m_indexSlots; ++slot)
            if (m_indexFiles[size_t(slot)])
                m_indexFiles[size_t(slot)]->UpdateKeys(RecNumber(), append);
        m_outOfView = false;
        if (SelectedTag) {
            // KeyChanged is copied after UpdateKeys has run and before the tag is moved to the
            // written record. If the tag then stands on another record, the written one has no
            // place in the current order and is out of view.
            m_keyChanged = SelectedTag->KeyChanged;
            SelectedTag->SyncToRecord(1);
            m_outOfView = SelectedTag->RecordNumber() != RecNumber();
        }
        // The filter needs asking just when the tag has not already put the record out of view.
        if (m_filterActive && !m_outOfView)
            m_outOfView = !RecordPassesFilter();
    } else if (code == gsnAfterFlush) {
        // The tag lets go of its nodes before the files are flushed, and so has to find the
        // current record again afterwards.
        if (SelectedTag)
            SelectedTag->ReleaseNodes();
        for (auto &file : m_indexFiles)
            if (file && file->Disk())
                file->Disk()->Flush();
        if (SelectedTag) {
            SelectedTag->SyncToRecord(1);
            m_outOfView = SelectedTag->RecordNumber() != RecNumber();
        }
    }
    // The base class is told last, when the keys, the filter set and m_outOfView already describe
    // the record as written.
    GSO_dBaseFld::Notify(code, recordNumber);
}

// ---- Movement ----

void GSO_dBHandler::GotoRecord(int n)
{
    // Record 0 stands for no record: the buffer is blanked and the end flag set, without touching
    // tag or filter.
    if (n == 0) {
        BlankRecord();
        m_eof = true;
        return;
    }
    m_outOfView = false;
    IndexLockScope lock(this, AutoIndexLock);
    // In any state but 1, such as the 5 that SetPassword sets, the move goes straight to the base
    // class and ignores tag, filter and deleted marks.
    if (m_state != 1)
        GSO_dBaseFld::GotoRecord(n);
    else
        MoveInView(n);
}

// n is a record number or one of the negative gsm codes. Codes look for the next visible record,
// whereas a record number is taken even if that record is deleted or filtered out.
void GSO_dBHandler::MoveInView(int n)
{
    m_positioned = false;
    m_eof = m_bof = false;
    // The step to repeat after landing on a hidden record: first and current go on forwards, last
    // goes on backwards, next and previous repeat themselves. If gsmLast lands on deleted record
    // 10 in physical order, the loop goes on with gsmPrevious to record 9. A record number stays
    // positive, which is how the tests below tell it from a code.
    const int fallback = (n == gsmCurrent || n == gsmFirst) ? gsmNext
                         : n == gsmLast ? gsmPrevious : n;
    int code = n;
    int walked = 0;   // the record the tag walk produced
    while (true) {
        int target = code;
        if (SelectedTag && fallback < 0) {
            target = SelectedTag->MoveTag(code);
            // The set is asked by record number alone, so filtered records are passed over without
            // being read from the table.
            while (m_filterActive && target > 0 && !(m_filterSet && m_filterSet->Test(target)))
                target = SelectedTag->MoveTag(fallback);
            if (target <= 0) {
                // The walk has run out of keys, which is the moment to compare their number with
                // the number of records.
                CheckWholeWalk(SelectedTag);
                m_eof = SelectedTag->Eof;
                m_bof = SelectedTag->Bof;
                // The loops over records stop on these two flags, so one of them must be set even
                // if the tag reports neither.
                if (!m_eof && !m_bof)
                    m_eof = true;
                break;
            }
            // Remembered so that the tag, already standing on this record, is not made to look for
            // it again below.
            walked = target;
            ReadTagRecord(SelectedTag, target);
            if (m_eof || m_bof)
                break;
        } else {
            GSO_dBaseFld::GotoRecord(target);
        }
        if (m_eof || m_bof)
            break;
        if (fallback > 0)
            break;   // by record number: taken as it is
        // The deleted mark is known just after the record is read, so this test cannot be made on
        // the tag walk above.
        if ((!IsDeleted() || ShowDeleted) && RecordPassesFilter())
            break;
        code = fallback;
    }
    m_positioned = !m_eof && !m_bof;
    // walked is still 0 after a move by number or in physical order. With a tag selected,
    // GotoRecord(7) has to bring the tag to record 7, and if the tag ends elsewhere the record is
    // out of view. Without a tag the filter alone decides that.
    if (m_positioned && RecNumber() != walked) {
        if (SelectedTag) {
            SelectedTag->SyncToRecord(1);
            m_outOfView = SelectedTag->RecordNumber() != RecNumber();
        } else if (m_filterActive) {
            m_outOfView = !RecordPassesFilter();
        }
    }
}

// Reads the record a tag walk produced and holds its values against the tag's current key. A
// mismatch is looked at again under the index locks before the tag is reported, so that a write
// still under way in another process does not pass for damage.
void GSO_dBHandler::ReadTagRecord(GSobjIndexTag *tag, int record)
{
    // A key that leads past the table (another program removed records and left the index
    // as it was) or to a record whose values give another key is a stale or damaged index:
    // passing it by would end the walk early, or show records out of order, without a word.
    if (record > HeaderRecordCount()) {
        // The count held in memory may be behind the file when another process has appended, so it
        // is read afresh before the key is judged.
        RefreshHeader();
        if (record > HeaderRecordCount())
            tag->Corrupted();
    }
    GSO_dBaseFld::GotoRecord(record);
    if (m_eof || m_bof || tag->CurrentKeyMatchesRecord())
        return;
    // Another process may be changing the record: under the lock its writes hold, the record
    // and its key once more as they stand now.
    IndexLockScope lock(this, true);
    RefreshHeader();
    GSO_dBaseFld::GotoRecord(record);
    if (tag->CurrentKeyMatchesRecord())
        return;
    // Only a tag that changed since it was read may have moved the record's key elsewhere.
    if (!tag->File()->ChangedByOthers())
        tag->Corrupted();
    // The tag did change, so it looks the record up again. Ending on this very record with a
    // matching key settles the matter.
    tag->SyncToRecord(1);
    if (tag->RecordNumber() != record || !tag->CurrentKeyMatchesRecord())
        tag->Corrupted();
}

void GSO_dBHandler::CheckWholeWalk(GSobjIndexTag *tag)
{
    // A record that another program added to the table without adding its key is on no
    // walk: it would be left out without a word. Every record has one key in a tag without
    // a FOR condition that takes equal keys, deleted records included.
    if (tag->HasFor || tag->Unique)
        return;
    // A negative number means there is no count to compare, and the check is left out.
    const int keys = tag->WholeWalkKeys();
    if (keys < 0 || keys == HeaderRecordCount())
        return;
    // With the table opened for this process alone there is no other writer to wait for, so the
    // count from the walk is final.
    if (!Shared())
        tag->OutOfDate(keys, HeaderRecordCount());
    // Another process may have added a record and its key meanwhile, or be between the two:
    // under the lock its writes hold, the keys and the records as they stand.
    IndexLockScope lock(this, true);
    RefreshHeader();
    // The walk's count dates from before the lock, so the keys are counted anew. If the walk saw
    // 99 keys for 100 records and the missing key has since been added, both sides now give 100.
    const int now = tag->CountKeys();
    if (now != HeaderRecordCount())
        tag->OutOfDate(now, HeaderRecordCount());
}

// Moves by count records, negative meaning backwards. If records may be hidden it goes one visible
// record at a time through GotoRecord. Otherwise it steps along the tag's keys or works out the
// target number, and reads just the record it ends on.
void GSO_dBHandler::Skip(int count)
{
    // A skip of zero reads the current record again, and goes forward if that record is now
    // hidden.
    if (count == 0) {
        GotoRecord(gsmCurrent);
        return;
    }
    if (m_filterRequested || !ShowDeleted) {
        for (int i = 0; i < std::abs(count) && !m_eof && !m_bof; ++i)
            GotoRecord(count > 0 ? gsmNext : gsmPrevious);
        return;
    }
    bool incomplete = false;
    if (SelectedTag) {
        int record = 0;
        for (int i = 0; i < std::abs(count); ++i) {
            record = SelectedTag->MoveTag(count > 0 ? gsmNext : gsmPrevious);
            // The keys ran out early, so the last one in that direction is taken. With two keys
            // left, Skip(5) gets 0 on its third step, goes to the last key and ends with m_eof
            // set.
            if (record == 0) {
                record = SelectedTag->MoveTag(count > 0 ? gsmLast : gsmFirst);
                incomplete = true;
                break;
            }
        }
        if (record > 0) {
            m_outOfView = false;
            IndexLockScope lock(this, AutoIndexLock);
            ReadTagRecord(SelectedTag, record);
            m_positioned = !m_eof && !m_bof;
        }
    } else {
        const int total = HeaderRecordCount();
        // The sum is made in 64 bits because record number plus count could overflow an int. From
        // record 8 of 10, a skip of 5 gives 13, which is cut to 10 and marked incomplete.
        qint64 target = qint64(RecNumber()) + count;
        if (target > total) {
            target = total;
            incomplete = true;
        } else if (target < 1) {
            target = 1;
            incomplete = true;
        }
        // In an empty table a forward skip is cut to 0, and then there is no record to go to.
        if (target >= 1)
            GotoRecord(int(target));
    }
    // Set after the move, since MoveInView clears both flags when it starts.
    if (incomplete) {
        if (count > 0)
            m_eof = true;
        else
            m_bof = true;
    }
}

// The inexact count is the header's and includes deleted records. The exact one walks the table as
// it is now seen, with tag, range, filter and deleted setting, and so costs a full pass over it.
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
        // The walk has moved the table, so the caller's record is restored before the error goes
        // on.
        if (current > 0)
            GotoRecord(current);
        throw;
    }
    if (current > 0)
        GotoRecord(current);
    return count;
}

// ---- Index files ----

QString GSO_dBHandler::IndexFileName(const QString &name) const
{
    QString path = ForceExtension(name.trimmed(), QStringLiteral(".ndx"));
    // A name without a slash is looked for beside the table. With the table in /data, "b.ndx"
    // becomes "/data/b.ndx".
    if (!path.contains(QLatin1Char('/')))
        path = QFileInfo(FileName()).absolutePath() + QLatin1Char('/') + path;
    return GSO_DiskFile::FullPath(path);
}

int GSO_dBHandler::FindIndexFile(const QString &fileName) const
{
    // The directory is dropped and case ignored, so a file of the same name from another directory
    // counts as already open. Slots are numbered from 1 here, which leaves 0 free to mean none.
    const QString wanted = QFileInfo(fileName).fileName();
    for (int slot = MaxIndexFiles; slot >= 1; --slot)
        if (const GSobjIndexFile *file = IndexFile(slot))
            if (file->FileName().compare(wanted, Qt::CaseInsensitive) == 0)
                return slot;
    return 0;
}

// Takes ownership of the file and returns its slot number from 1, one more than its array index.
// With all slots in use it returns -1, and the file object is destroyed with the parameter.
int GSO_dBHandler::AddIndexFile(std::unique_ptr<GSobjIndexFile> file)
{
    for (int slot = 1; slot <= MaxIndexFiles; ++slot)
        if (!m_indexFiles[size_t(slot - 1)]) {
            m_indexFiles[size_t(slot - 1)] = std::move(file);
            // m_indexSlots is the highest slot ever filled since the last close, and it bounds the
            // loops that lock, unlock and update keys.
            m_indexSlots = std::max(m_indexSlots, slot);
            return slot;
        }
    return -1;
}

// Returns 0 when the file was opened and -1 when it is already open or no slot is free. A file
// that is unusable or has an unknown extension raises an error instead.
int GSO_dBHandler::OpenIndexFile(const QString &name)
{
    const QString full = IndexFileName(name);
    if (FindIndexFile(full) > 0)
        return -1;
    std::unique_ptr<GSobjIndexFile> file = OpenIndexFileObject(this, full, Shared(), ReadWrite());
    if (!file || !file->Valid) {
        if (file && file->Corrupt)
            IndexCorrupted(full);
        throw EHalcyonError(QStringLiteral("File %1 could not be found").arg(full));
    }
    // The protocol is set before the file joins the table, so it already holds when LockIndexFiles
    // first reaches the file.
    file->SetLockProtocol(LockProtocol());
    return AddIndexFile(std::move(file)) > 0 ? 0 : -1;
}

// Replaces the open index files by those in the list and selects tagName. The result is 0 on
// success, 1 if the list names nothing, and otherwise what OpenIndexFile returned for the name
// that stopped it.
int GSO_dBHandler::OpenIndexFiles(const QString &list, const QString &tagName)
{
    // This comes before the list is looked at, so an empty list simply closes the index files.
    CloseIndexFiles();
    QString text = list.left(259);
    while (!text.isEmpty()
           && (text.endsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(','))
               || text.endsWith(QLatin1Char(';'))))
        text.chop(1);
    if (text.isEmpty())
        return 1;
    QStringList names;
    QString name;
    bool quoted = false;
    // Commas and semicolons inside quotes belong to the name, and the quotes themselves are
    // dropped. The list "a,b.cdx";c.ndx, with its first name quoted, gives a,b.cdx and c.ndx.
    for (const QChar c : std::as_const(text)) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char(',') || c == QLatin1Char(';')))
            names << std::exchange(name, QString());
        else
            name += c;
    }
    names << name;
    int result = 1;
    for (const QString &n : std::as_const(names)) {
        if (n.trimmed().isEmpty())
            continue;
        result = OpenIndexFile(n.trimmed());
        // Files opened before the failing name stay open, but no tag is selected.
        if (result != 0)
            break;
    }
    if (result == 0)
        SelectTag(tagName, true);
    return result;
}

void GSO_dBHandler::CloseIndexFiles()
{
    // The selected tag lives in one of the files about to be destroyed, so it is let go first.
    SelectedTag = nullptr;
    m_selectedTagName.clear();
    for (auto &file : m_indexFiles)
        file.reset();
    m_indexSlots = 0;
}

// Numbers the tags from 1 across the files in slot order. With files of 3 and 2 tags, number 4
// passes the first file as 4 - 3 = 1 and gives the first tag of the second. The null past the last
// tag is what ends the loops that count upwards.
GSobjIndexTag *GSO_dBHandler::TagByNumber(int n) const
{
    if (n < 1)
        return nullptr;
    for (const auto &file : m_indexFiles) {
        if (!file)
            continue;
        if (n <= file->TagCount())
            return file->TagAt(n - 1);
        n -= file->TagCount();
    }
    return nullptr;
}

GSobjIndexTag *GSO_dBHandler::TagByName(const QString &name) const
{
    // If several files have a tag of this name, the one in the lowest slot wins.
    for (const auto &file : m_indexFiles)
        if (file)
            if (GSobjIndexTag *tag = file->TagByName(name))
                return tag;
    return nullptr;
}

GSobjIndexTag *GSO_dBHandler::TagByExpression(const QString &expression, bool allowPrefix,
                                              bool includeConditional) const
{
    auto matches = [&](GSobjIndexTag *tag) {
        if (!tag || !tag->KeyHandler || (tag->HasFor && !includeConditional))
            return false;
        // The texts must agree exactly, letter case included. With allowPrefix the key text is cut
        // to the length asked for, so "NAME" finds a tag on "NAME+CITY".
        QString text = tag->KeyHandler->ExpressionText();
        if (allowPrefix && expression.size() < text.size())
            text.truncate(expression.size());
        return text == expression;
    };
    // The selected tag is preferred, even if a lower-numbered one matches as well.
    if (matches(SelectedTag))
        return SelectedTag;
    for (int n = 1; GSobjIndexTag *tag = TagByNumber(n); ++n)
        if (matches(tag))
            return tag;
    return nullptr;
}

// Makes the named tag the table's order and returns the slot of its file, or 0 when a blank name
// brings back physical order. With keepPosition the current record is kept if it can be seen in
// the new order.
int GSO_dBHandler::SelectTag(const QString &name, bool keepPosition)
{
    if (name.trimmed().isEmpty()) {
        if (SelectedTag) {
            // A range lasts just as long as its tag is selected, so coming back to the tag later
            // starts without it.
            SelectedTag->ClearRange();
            SelectedTag->ReleaseNodes();
        }
        SelectedTag = nullptr;
        m_selectedTagName.clear();
        SetReadCache(true);
        if (!keepPosition)
            GotoRecord(gsmFirst);
        return 0;
    }
    const QString upper = name.trimmed().toUpper();
    GSobjIndexTag *tag = nullptr;
    int slot = 0;
    for (int s = 1; s <= MaxIndexFiles && !tag; ++s)
        if (GSobjIndexFile *file = IndexFile(s))
            if ((tag = file->TagByName(upper)))
                slot = s;
    // Raised before the old tag is touched, so a wrong name leaves the current order and its range
    // in place.
    if (!tag)
        throw EHalcyonError(QStringLiteral("Cannot find index tag %1").arg(name));
    if (SelectedTag) {
        SelectedTag->ClearRange();
        SelectedTag->ReleaseNodes();
    }
    // The cache fills forwards from the position asked for, which suits physical order. A tag
    // jumps about the table, so the cache is turned off.
    SetReadCache(false);
    // The search above used the full name; just the remembered copy is cut to 15 characters.
    m_selectedTagName = upper.left(15);
    SelectedTag = tag;
    tag->SyncToRecord(1);
    if (keepPosition && RecNumber() >= 1 && RecNumber() <= HeaderRecordCount()) {
        // Moving by number brings the new tag to the current record. If the tag or the filter
        // leaves it out, m_outOfView is set and the move to the first record below takes over.
        GotoRecord(RecNumber());
        if (!m_outOfView)
            return slot;
    }
    GotoRecord(gsmFirst);
    return slot;
}

bool GSO_dBHandler::SetRange(const QByteArray &low, const QByteArray &high, bool prefix,
                             bool highInclusive, bool lowInclusive)
{
    if (!SelectedTag)
        return false;
    // An empty bound leaves its key object as constructed, with no text put into it.
    GSobjIndexKeyData lowKey, highKey;
    if (!low.isEmpty())
        lowKey.SetString(low);
    if (!high.isEmpty())
        highKey.SetString(high);
    // SetTagRange takes the low flag before the high one, the reverse of this method's own
    // parameters. Both are bool, so the compiler would not notice a mix-up.
    SelectedTag->SetTagRange(&lowKey, &highKey, prefix, lowInclusive, highInclusive);
    GotoRecord(gsmFirst);
    // The buffer is blanked so that it does not go on showing a record from before the range was
    // set.
    if (Bof())
        BlankRecord();
    return true;
}

void GSO_dBHandler::ClearRange()
{
    // The current record stays where it is; the wider view shows from the next move on.
    if (SelectedTag)
        SelectedTag->ClearRange();
}

// ---- Search ----

bool GSO_dBHandler::Find(const QByteArray &text)
{
    m_found = false;
    // A count of zero may just be an old one, so the header is read again before the search gives
    // up.
    if (HeaderRecordCount() == 0) {
        RefreshHeader();
        if (HeaderRecordCount() == 0)
            return false;
    }
    IndexLockScope lock(this, AutoIndexLock);
    // Without a tag there are no keys to search, so the result is the same as for a failed search:
    // the last record with m_eof set.
    if (!SelectedTag) {
        GotoRecord(gsmLast);
        m_eof = true;
    } else {
        GSobjIndexKeyData key;
        key.SetString(text);
        FindWithTag(key);
    }
    return m_found;
}

// Searches the selected tag and leaves the table on the match. Failing that, SoftSeek decides
// between the record where the search stopped and the end of the table. The outcome goes to
// m_found, which the caller has to clear first.
void GSO_dBHandler::FindWithTag(const GSobjIndexKeyData &value)
{
    GSobjIndexTag *tag = SelectedTag;
    GSobjIndexKeyData key = value;
    key.RecordNumber = -1;
    const int record = tag->FindKey(key);
    // The flag is set after the move, since MoveInView clears it.
    auto toEnd = [this] {
        GotoRecord(gsmLast);
        m_eof = true;
    };
    if (record == 0) {
        // SoftSeek can stay near the wanted value just when the tag stopped on a key that points
        // to a record.
        if (tag->Eof || !SoftSeek || tag->CurrentKey.Pointer == 0) {
            toEnd();
            return;
        }
        ReadTagRecord(tag, int(tag->CurrentKey.Pointer));
        m_positioned = !m_eof && !m_bof;
        if (m_eof)
            toEnd();
        return;
    }
    ReadTagRecord(tag, record);
    m_positioned = !m_eof && !m_bof;
    // The record found may be deleted or filtered out, so the search goes on to the next one in
    // view.
    while (!m_eof && ((IsDeleted() && !ShowDeleted) || !RecordPassesFilter()))
        Skip(1);
    if (!m_eof) {
        // The skipping may have gone beyond the wanted key, so the key now current is compared
        // afresh. If the only SMITH is deleted and the next visible key is SMYTHE, nothing was
        // found.
        GSobjIndexKeyData search = value;
        tag->NormalizeKey(search, false);
        m_found = tag->MatchesCurrent(search, ExactMatch);
    }
    if (!m_found && !SoftSeek)
        toEnd();
}

// Looks a text up in a named tag, whether or not that tag is the selected one, without moving the
// table itself. It returns -1 if there is no such tag or the index files cannot be locked.
int GSO_dBHandler::FindInTag(const QString &tagName, const QByteArray &text)
{
    GSobjIndexTag *tag = TagByName(tagName);
    if (!tag)
        return -1;
    // Held by pointer so that a failed lock can be caught on its own, while the lock lasts to the
    // end of the method.
    std::unique_ptr<IndexLockScope> lock;
    try {
        lock = std::make_unique<IndexLockScope>(this, true);
    } catch (const EHalcyonError &) {
        return -1;
    }
    // The lookup wants whole keys, so the caller's setting is put aside and restored on both ways
    // out.
    const bool exact = std::exchange(ExactMatch, true);
    GSobjIndexKeyData key;
    key.SetString(text);
    key.RecordNumber = -1;
    try {
        const int record = tag->LookupKey(key);
        ExactMatch = exact;
        return record;
    } catch (...) {
        ExactMatch = exact;
        throw;
    }
}

QByteArray GSO_dBHandler::FoldCase(const QByteArray &text) const
{
    // UpperCase is used if one has been set, and UpperText otherwise.
    return UpperCase ? UpperCase(text) : UpperText(text);
}

GSobjIndexTag *GSO_dBHandler::LocateTag(const QString &fields) const
{
    // The locate fields as a list "A;B;", held against each tag's fields in the order its
    // key names them, cut to the locate list's length.
    QString wanted = fields.toUpper();
    // "Name; City" becomes "NAME;CITY;". The closing semicolon keeps a search for NAME from taking
    // a key that begins with the field NAMES.
    wanted.remove(QLatin1Char(' '));
    if (!wanted.endsWith(QLatin1Char(';')))
        wanted += QLatin1Char(';');
    auto matches = [&](GSobjIndexTag *tag, bool selected) {
        // A tag that leaves records out (a FOR condition, a unique key) would miss them,
        // unless it is the order the records are seen in.
        if (!tag || !tag->KeyHandler || (!selected && (tag->HasFor || tag->Unique)))
            return false;
        QString names = tag->KeyHandler->CollectNames(FieldVarKind).toUpper();
        names.replace(QLatin1Char('+'), QLatin1Char(';'));
        names.replace(QLatin1Char('-'), QLatin1Char(';'));
        return names.left(wanted.size()) == wanted;
    };
    // The selected tag comes first and is allowed a FOR condition or unique keys. The loop below
    // leaves it out, as it has been tested already.
    if (matches(SelectedTag, true))
        return SelectedTag;
    for (int n = 1; GSobjIndexTag *tag = TagByNumber(n); ++n)
        if (tag != SelectedTag && matches(tag, false))
            return tag;
    return nullptr;
}

// Looks for a record whose fields hold the given values, by a tag where LocateTag finds a usable
// one and by scanning otherwise. The caller's order is put back before the final move. A start
// above 0 looks just at the records after that one.
bool GSO_dBHandler::Locate(const QString &fields, const QVariantList &values, int start,
                           bool partial, bool caseInsensitive)
{
    GotoRecord(gsmFirst);
    if (Bof())
        return false;
    QByteArray scratch;
    // The values are written into a record image and read back as field strings, so they have the
    // same form as those FieldsMatch reads from the table.
    FillSearchRecord(scratch, fields, values);
    std::vector<int> numbers;
    for (const QString &f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int n = FieldNo(f.trimmed().toUtf8());
        // An unknown field raises here, before the order or the cache has been changed.
        if (n == 0)
            throw EHalcyonError(QStringLiteral("Field %1 not found in %2").arg(f, FileName()));
        numbers.push_back(n);
    }
    std::vector<QByteArray> wanted;
    WithRecordBytes(scratch, [&] {
        for (const int n : numbers) {
            QByteArray v = GetFieldStringNo(n);
            wanted.push_back(caseInsensitive ? FoldCase(v) : v);
        }
    });
    GSobjIndexTag *order = SelectedTag;
    const bool ranged = order && order->HasRange();
    // A tag of the locate fields finds the first match in key order without reading the
    // table; its keys are case-sensitive, so a search that folds case reads every record.
    GSobjIndexTag *tag = !ranged && start <= 0 && !caseInsensitive ? LocateTag(fields) : nullptr;
    // Without such a tag the scan runs in the order of a tag with a range (the range limits
    // it), otherwise in physical order with the read cache.
    const bool physical = !tag && !ranged;
    const bool cacheWas = m_cacheOn;
    // The pointer is swapped directly instead of through SelectTag, which would clear the range of
    // the caller's tag and move the table.
    if (tag)
        SelectedTag = tag;
    else if (physical) {
        SelectedTag = nullptr;
        SetReadCache(true);
    }
    int found = 0;
    try {
        found = tag ? TagLocate(tag, scratch, numbers, wanted, partial)
                    : ScanLocate(numbers, wanted, start, partial, caseInsensitive);
    } catch (...) {
        SelectedTag = order;
        SetReadCache(cacheWas);
        throw;
    }
    // The caller's order has to be back before GotoRecord, because that move brings the selected
    // tag to the record found.
    SelectedTag = order;
    SetReadCache(cacheWas);
    if (found > 0)
        GotoRecord(found);
    return found > 0;
}

bool GSO_dBHandler::FieldsMatch(const std::vector<int> &fields,
                                const std::vector<QByteArray> &wanted, bool partial,
                                bool caseInsensitive)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        QByteArray v = GetFieldStringNo(fields[i]);
        if (caseInsensitive)
            v = FoldCase(v);
        // Just the last field may match in part. For a wanted "SMI" the value "SMITH" is cut to
        // three bytes and agrees, while the fields before it must be equal in full.
        if (partial && i + 1 == fields.size())
            v.truncate(wanted[i].size());
        if (v != wanted[i])
            return false;
    }
    return true;
}

int GSO_dBHandler::TagLocate(GSobjIndexTag *tag, const QByteArray &scratch,
                             const std::vector<int> &fields,
                             const std::vector<QByteArray> &wanted, bool partial)
{
    GSobjIndexKeyData key;
    // The tag's own expression is evaluated over the image of the wanted values, so the key is
    // built just as a record's key would be.
    WithRecordBytes(scratch, [&] { tag->EvaluateKey(key); });
    // Blanks that pad a short value would keep the key from being the beginning of longer keys.
    if (key.Type() == TgsVariant::gsvText)
        key.TrimTrailingBlanks();
    ExactMatch = !partial;
    // With SoftSeek off, a search that finds no such key leaves m_found false, and the loop below
    // does not start.
    SoftSeek = false;
    // The key of the wanted values leads the keys of every record that holds them (a tag
    // of more fields than the locate gives, a partial value): the search takes it as a
    // leading part, and the records from there on are held against the values themselves
    // while their keys still start with it.
    GSobjIndexKeyData search = key;
    tag->NormalizeKey(search, false);
    const bool exact = std::exchange(ExactMatch, false);
    // Puts ExactMatch back on every way out: a match, no match or an exception.
    struct Restore
    {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{ExactMatch, exact};
    m_found = false;
    FindWithTag(key);
    for (bool more = m_found; more && !m_eof && !m_bof;) {
        if (FieldsMatch(fields, wanted, partial, false))
            return RecNumber();
        // Locate has made this tag the selected one, so gsmNext follows its keys. Equal leading
        // parts lie together in key order, and the first key that no longer starts with the search
        // ends the loop.
        GotoRecord(gsmNext);
        more = !m_eof && tag->MatchesCurrent(search, false);
    }
    return 0;
}

int GSO_dBHandler::ScanLocate(const std::vector<int> &fields, const std::vector<QByteArray> &wanted,
                              int start, bool partial, bool caseInsensitive)
{
    // The start record itself is not tested. Passing the last hit as start therefore finds the
    // following one.
    if (start > 0) {
        GotoRecord(start);
        GotoRecord(gsmNext);
    } else {
        GotoRecord(gsmFirst);
    }
    for (; !m_eof && !m_bof; GotoRecord(gsmNext))
        if (FieldsMatch(fields, wanted, partial, caseInsensitive))
            return RecNumber();
    return 0;
}

// Runs f with other bytes in the record buffer, so that field and key functions see them as the
// current record, and puts the old bytes back even if f throws. f must not move to another record,
// because the restored bytes would overwrite the one it read.
void GSO_dBHandler::WithRecordBytes(const QByteArray &bytes, const std::function<void()> &f)
{
    const QByteArray current(RecordBuffer(), RecordLength());
    // Bytes shorter than a record replace just its beginning, and longer ones are cut at the
    // record length.
    std::memcpy(RecordBuffer(), bytes.constData(), size_t(std::min(bytes.size(),
                                                                   qsizetype(RecordLength()))));
    try {
        f();
    } catch (...) {
        std::memcpy(RecordBuffer(), current.constData(), size_t(RecordLength()));
        throw;
    }
    std::memcpy(RecordBuffer(), current.constData(), size_t(RecordLength()));
}

void GSO_dBHandler::WithRecordAsRead(const std::function<void()> &f)
{
    WithRecordBytes(m_lastRead, f);
}

void GSO_dBHandler::MarkProductionIndex()
{
    if (m_tableFlags & 0x01)
        return;
    // The flag is set in memory for a read-only table too; just a writable one has it saved in its
    // header.
    m_tableFlags |= 0x01;
    if (ReadWrite()) {
        m_headerDirty = true;
        WriteHeader(true);
    }
}

bool GSO_dBHandler::Rename(const QString &newName)
{
    // Taken before the rename, as FileName() gives the new name afterwards.
    const QString oldBase = QFileInfo(FileName()).completeBaseName();
    if (!GSO_dBaseFld::Rename(newName))
        return false;
    // Just index files that share the table's base name follow it: orders.mdx goes along with
    // orders.dbf, while an index called city.ndx keeps its name.
    for (auto &file : m_indexFiles)
        if (file && QFileInfo(file->FileName()).completeBaseName().compare(
                        oldBase, Qt::CaseInsensitive) == 0)
            file->Rename(FileName());
    return true;
}

// Changes the table from one key to another, an empty key meaning plain. Records and memos go
// first, then the field descriptors, the index files and the header. The file is rewritten in
// place, which is why the table must not be shared.
void GSO_dBHandler::SetPassword(const QByteArray &newKey)
{
    if (Shared())
        throw EHalcyonError(QStringLiteral("%1 requires full access to file %2")
                                .arg(QStringLiteral("SetPassword"), FileName()));
    // There is nothing to do if the key stays the same or a plain table is to stay plain.
    if ((Encrypted() && m_readKey == newKey) || (!Encrypted() && newKey.isEmpty()))
        return;
    const QByteArray oldKey = Encrypted() ? m_readKey : QByteArray();
    const int current = RecNumber();
    const bool cacheWas = m_cacheOn;
    GSobjIndexTag *order = SelectedTag;
    GSobjMemo *memo = HasMemo() ? MemoObject() : nullptr;
    // Records are read under the old key and written under the new one; the table counts as
    // encrypted meanwhile (an empty key leaves bytes as they are).
    struct Restore
    {
        GSO_dBHandler *table;
        GSobjIndexTag *order;
        bool cache;
        // Runs after an exception as well, so the table does not stay in the state used for
        // rewriting.
        ~Restore()
        {
            table->m_state = 1;
            table->SelectedTag = order;
            table->SetReadCache(cache);
        }
    } restore{this, order, cacheWas};
    m_state = 5;
    m_writeKey = newKey;
    m_encrypted = true;
    SelectedTag = nullptr;
    SetReadCache(false);
    const int count = HeaderRecordCount();
    for (int n = 1; n <= count; ++n) {
        // The base class move reaches each record by its number, including deleted and filtered
        // ones, which have to be rewritten too.
        GSO_dBaseFld::GotoRecord(n);
        for (int f = 1; memo && f <= FieldCount(); ++f) {
            // A block number below 1 means the field has no memo to carry over.
            if (!MemoFor(f) || GetFieldNumberNo(f) < 1)
                continue;
            // The memo goes to new blocks: the layout of a memo's first block differs
            // between plain and encrypted tables, so it is never rewritten in place.
            memo->SetKeys(!oldKey.isEmpty(), oldKey, oldKey);
            QByteArray text;
            ReadMemo(f, text, MemoSize(f));
            // The memo file has one set of keys at a time. The text must be read in full before
            // the switch, and the old key is set again for the next memo field.
            memo->SetKeys(!newKey.isEmpty(), newKey, newKey);
            PutFieldNumberNo(f, 0);
            WriteMemo(f, text.constData(), text.size());
        }
        WriteRecordBytes(n, false);
    }
    SetRecordModified(false);
    // The field descriptors.
    const int area = HeaderLength() - (IsVisualFoxPro() ? 296 : 33);
    // The descriptors lie between the 32-byte start of the header and its closing bytes. In a
    // plain table with a header of 129 bytes that is 129 - 33 = 96, three descriptors of 32 bytes
    // each.
    QByteArray descriptors(area, '\0');
    ReadExact(descriptors.data(), area, 32);
    // First the old key is taken off, then the new one put on, both in the same buffer. The order
    // cannot be changed, and an empty key makes its step leave the bytes alone.
    ScrambleBytes(oldKey, descriptors.constData(), descriptors.data(), area, false);
    ScrambleBytes(newKey, descriptors.constData(), descriptors.data(), area, true);
    WriteAt(descriptors.constData(), area, 32);
    // While this runs, m_readKey still holds the old key and m_writeKey already the new one. The
    // read key follows just after the last file.
    for (auto &file : m_indexFiles)
        if (file)
            file->Reencrypt();
    m_readKey = newKey;
    m_encrypted = !newKey.isEmpty();
    if (memo)
        memo->SetKeys(m_encrypted, newKey, newKey);
    m_headerDirty = true;
    WriteHeader(true);
    // Read again, so that the buffer holds the caller's record and not the last one rewritten.
    if (current >= 1 && current <= count)
        GSO_dBaseFld::GotoRecord(current);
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
    // A request that is not allowed counts as a request for off, so callers may ask for the cache
    // without checking.
    if (on && !m_cacheAllowed)
        on = false;
    // Asking for the present state keeps the buffer and what it holds.
    if (on == m_cacheOn)
        return;
    if (on) {
        const int recordLength = RecordLength();
        // Rounded down to whole records, but never less than one. If ReadCacheBytes were 1000,
        // records of 300 bytes would give 900 and records of 1200 would give 1200.
        m_cacheSize = std::max(recordLength, ReadCacheBytes / recordLength * recordLength);
        m_cacheRecords = m_cacheSize / recordLength;
        m_cache.reset(new char[size_t(m_cacheSize)]);
        // A start of -1 marks the cache as empty, which makes the next read fill it.
        m_cacheStart = -1;
        m_cacheEnd = 0;
    } else {
        m_cache.reset();
        m_cacheStart = -1;
    }
    m_cacheOn = on;
}

// Serves record reads from the cache. Header reads, and reads larger than the cache, go straight
// to the file.
qint64 GSO_dBHandler::ReadAt(void *buffer, qint64 count, qint64 position)
{
    if (!m_cacheOn || position < HeaderLength() || count > m_cacheSize)
        return GSO_dBaseFld::ReadAt(buffer, count, position);
    // Any part missing refills the whole cache from the position asked for, so a pass in record
    // order reads the file once per cache length.
    if (m_cacheStart < 0 || position < m_cacheStart || position + count > m_cacheEnd) {
        const qint64 got = GSO_dBaseFld::ReadAt(m_cache.get(), m_cacheSize, position);
        m_cacheStart = position;
        m_cacheEnd = position + got;
    }
    if (position >= m_cacheEnd)
        return 0;
    // Near the end of the file fewer bytes may be there than were asked for, and the caller gets
    // the number copied.
    const qint64 n = std::min(count, m_cacheEnd - position);
    std::memcpy(buffer, m_cache.get() + (position - m_cacheStart), size_t(n));
    return n;
}

void GSO_dBHandler::WriteAt(const void *buffer, qint64 count, qint64 position)
{
    GSO_dBaseFld::WriteAt(buffer, count, position);
    // A write that starts within the cached span is copied into it as well, cut at the span's end.
    // Without this, the next read there would give the old bytes.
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
    // The old set goes first and the filter is off until the new set is complete. If the
    // expression or the scan raises an error, the table is left unfiltered.
    m_filterSet.reset();
    m_filterBuildTime = 0;
    m_filterActive = false;
    // A blank text removes the filter. m_filterRequested keeps its value, so an expression set
    // later is switched on if that was asked for before.
    if (text.trimmed().isEmpty()) {
        m_filter.reset();
        m_filterText.clear();
        return;
    }
    // With rebuild, a filter that is already there keeps its compiled expression, and just the set
    // is made anew.
    if (!rebuild || !m_filter) {
        if (!m_filter)
            m_filter = std::make_unique<TgsExpHandler>(UserLink(), QString(), Alias());
        if (text != m_filterText || caseInsensitive != m_filter->CaseInsensitive
            || wildcards != m_filter->Wildcards || !m_filter->HasTree()) {
            // The text is forgotten before compiling and remembered again once the expression has
            // proved good. The same text is thus compiled again after a failure instead of being
            // taken as unchanged.
            m_filterText.clear();
            m_filter->CaseInsensitive = caseInsensitive;
            m_filter->Wildcards = wildcards;
            m_filter->SetExpression(text);
            QVariant probe;
            // The result type is checked after evaluating the expression once on the current
            // record.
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

namespace {

/// One step of a filter plan in postfix order: a comparison of a tag's key expression with a
/// constant, or AND, OR, NOT of the sets before it.
struct TFilterStep
{
    int Op = 0;                                ///< 129, 131-134, 144 AND, 145 OR, 146 NOT
    const TgsExpBaseObject *Key = nullptr;     ///< the side a tag may answer
    const TgsExpBaseObject *Value = nullptr;   ///< the constant side
};

constexpr int kOpEqual = 129, kOpNotEqual = 130, kOpGreater = 131, kOpLess = 132,
              kOpGreaterEqual = 133, kOpLessEqual = 134, kOpExact = 136, kOpAnd = 144,
              kOpOr = 145, kOpNot = 146;

/// A field or a function call: what a tag's key expression can be.
bool IsKeyTerm(const TgsExpBaseObject *node)
{
    return node && (node->NodeKind() >= 0 || dynamic_cast<const TgsExpFunction *>(node));
}

/// The filter tree as a postfix plan; false when a part of it has no plan (the filter is then
/// scanned).
bool BuildFilterPlan(const TgsExpBaseObject *node, std::vector<TFilterStep> &plan)
{
    // Operands are added before their operator, so BuildOptimizedFilter can work from a stack. "A
    // = 1 AND NOT B = 2" becomes A = 1, B = 2, NOT, AND. On false the plan may be partly filled
    // and must not be used.
    if (!node)
        return false;
    if (node->IsGroup())
        return BuildFilterPlan(node->Right.get(), plan);
    const int op = node->OperatorCode();
    switch (op) {
    case kOpAnd: case kOpOr:
        if (!BuildFilterPlan(node->Left.get(), plan) || !BuildFilterPlan(node->Right.get(), plan))
            return false;
        plan.push_back({op, nullptr, nullptr});
        return true;
    case kOpNot:
        if (!BuildFilterPlan(node->Right.get(), plan))
            return false;
        plan.push_back({op, nullptr, nullptr});
        return true;
    case kOpEqual: case kOpNotEqual: case kOpGreater: case kOpLess: case kOpGreaterEqual:
    case kOpLessEqual: case kOpExact: {
        const TgsExpBaseObject *left = node->Left.get(), *right = node->Right.get();
        // Not-equal is planned as equal with a NOT after it, so "AGE <> 5" becomes AGE = 5, NOT.
        // The exact comparison is planned as plain equality.
        int compare = op == kOpNotEqual || op == kOpExact ? kOpEqual : op;
        if (IsKeyTerm(right) && right && left && left->IsConstant()) {
            // "value < FIELD" is "FIELD > value".
            std::swap(left, right);
            // Turning the sides round mirrors the four order comparisons, while equality reads the
            // same both ways.
            compare = compare == kOpGreater ? kOpLess : compare == kOpLess ? kOpGreater
                      : compare == kOpGreaterEqual ? kOpLessEqual
                      : compare == kOpLessEqual ? kOpGreaterEqual : compare;
        }
        if (!IsKeyTerm(left) || !right || !right->IsConstant())
            return false;
        plan.push_back({compare, left, right});
        if (op == kOpNotEqual)
            plan.push_back({kOpNot, nullptr, nullptr});
        return true;
    }
    default:
        return false;   // a bare logical term, "$", or anything else: scanned
    }
}

} // namespace

// Works the filter out from index tags, without reading the table's records one by one. Each
// comparison pushes a set of record numbers, and AND, OR and NOT combine the sets on the stack. A
// null result means some part has no fitting tag, and the caller then scans.
std::unique_ptr<TgsHugeSet> GSO_dBHandler::BuildOptimizedFilter()
{
    std::vector<TFilterStep> plan;
    if (!m_filter || !BuildFilterPlan(m_filter->Root(), plan))
        return nullptr;
    const int count = HeaderRecordCount();
    std::vector<std::unique_ptr<TgsHugeSet>> stack;
    std::vector<GSobjIndexTag *> used;
    IndexLockScope lock(this, AutoIndexLock);
    for (const TFilterStep &step : plan) {
        if (step.Op == kOpAnd || step.Op == kOpOr) {
            if (stack.size() < 2)
                return nullptr;
            // The second operand is taken off the stack and the result stays in the first one's
            // place.
            std::unique_ptr<TgsHugeSet> b = std::move(stack.back());
            stack.pop_back();
            if (step.Op == kOpAnd)
                stack.back()->IntersectWith(*b);
            else
                stack.back()->UnionWith(*b);
            continue;
        }
        if (step.Op == kOpNot) {
            if (stack.empty())
                return nullptr;
            // The set is stretched to the record count first, so that inverting covers each
            // record. Of 5 records, a set of 2 alone becomes 1, 3, 4 and 5.
            stack.back()->Extend(count);
            stack.back()->Invert();
            continue;
        }
        // A tag whose key is the expression, holding every record (no FOR condition, not
        // unique), and a comparison it orders as the filter does.
        GSobjIndexTag *tag = TagByExpression(step.Key->ExpressionText(), false, false);
        if (!tag || tag->Unique || tag->HasFor)
            return nullptr;
        QVariant value;
        TgsExpResultType type = etUnknown;
        // The constant side does not depend on the current record, so evaluating it once serves
        // for the whole table.
        const_cast<TgsExpBaseObject *>(step.Value)->Evaluate(value, type);
        GSobjIndexKeyData key;
        const TgsExpResultType keyType = step.Key->ResultType;
        if (keyType == etText && type == etText && tag->KeyType == 'C') {
            // Texts compare as the filter does only for equality (their order is the locale's),
            // exactly (no case folding, no pattern) and not empty.
            const QByteArray text = value.toByteArray();
            const QByteArray trimmed = text.trimmed();
            if (step.Op != kOpEqual || m_filter->CaseInsensitive || trimmed.isEmpty()
                || (m_filter->Wildcards && (text.contains('*') || text.contains('?'))))
                return nullptr;
            key.SetString(text);
        } else if ((keyType == etNumber || keyType == etInteger) && type >= etNumber
                   && type <= etInteger && (tag->KeyType == 'N' || tag->KeyType == 'F')) {
            key.SetNumber(value.toDouble());
        } else if (keyType == etDate && type == etDate && tag->KeyType == 'D') {
            // Empty dates order differently in the files: only equality with a date.
            const double d = value.toDouble();
            if (step.Op != kOpEqual || d >= EmptyExpDate || d <= 0)
                return nullptr;
            key.SetDate(int(d));
        } else {
            return nullptr;
        }
        auto set = std::make_unique<TgsHugeSet>();
        set->Extend(count);
        tag->CollectMatches(step.Op, key, *set);
        used.push_back(tag);
        stack.push_back(std::move(set));
    }
    // One set must be left, the answer for the whole expression.
    if (stack.size() != 1)
        return nullptr;
    // The tags walked lost their place: the order's tag finds the current record again.
    if (SelectedTag && std::find(used.begin(), used.end(), SelectedTag) != used.end()
        && RecNumber() >= 1)
        SelectedTag->SyncToRecord(1);
    return std::move(stack.back());
}

// Makes the set of record numbers that pass the filter, from the tags if OptimizeFilter is on and
// they can answer it, otherwise by evaluating the expression on each record.
void GSO_dBHandler::BuildFilterSet()
{
    QElapsedTimer timer;
    timer.start();
    if (OptimizeFilter) {
        if (std::unique_ptr<TgsHugeSet> set = BuildOptimizedFilter()) {
            m_filterSet = std::move(set);
            m_filterBuildTime = int(timer.elapsed());
            return;
        }
    }
    auto set = std::make_unique<TgsHugeSet>();
    const int current = RecNumber();
    const bool cacheWas = m_cacheOn;
    // The scan goes by record number, the order the cache serves best.
    SetReadCache(true);
    try {
        // Every record by its number, deleted ones too: whether those show is decided when
        // moving, so the set stays right when that setting changes.
        const int count = HeaderRecordCount();
        set->Extend(count);
        for (int n = 1; n <= count; ++n) {
            // Moving through the base class leaves tag, filter and deleted marks out of it, so no
            // record is missed.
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
    // Stored just when the scan is complete, so an error on the way never leaves a partial set in
    // use.
    m_filterSet = std::move(set);
    m_filterBuildTime = int(timer.elapsed());
    // The scan has moved the table, so it goes back to the record it stood on, or to the first
    // visible one if there was none.
    if (current >= 1)
        GSO_dBaseFld::GotoRecord(current);
    else
        GotoRecord(gsmFirst);
}

void GSO_dBHandler::SetFilterActive(bool on)
{
    // The wish is kept apart from the effect. Switched on before there is an expression, the
    // filter stays inactive, and SetFilterExpression applies the wish once the set is built.
    m_filterRequested = on;
    m_filterActive = on && m_filter && m_filter->HasTree() && m_filter->OperandCount() > 0;
}

void GSO_dBHandler::RefreshFilter()
{
    // m_filterText is passed by reference to a method that may clear it. With rebuild true and a
    // filter present, the step that clears it before compiling is not entered.
    if (m_filterActive && m_filter)
        SetFilterExpression(m_filterText, m_filter->CaseInsensitive, true, m_filter->Wildcards);
}

} // namespace Dbf
