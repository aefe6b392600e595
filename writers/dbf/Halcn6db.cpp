/*
 * Turns a dBASE or Visual FoxPro table into a data set that programs can walk, edit, filter,
 * search, order by index files and tie to a master. Opening creates the engine table, maps its
 * fields to columns and sets filter, index and master range in that order. The engine's cursor may
 * wander during counts and searches, so m_activeRecord holds the record shown, with two flags for
 * the places before the first and after the last. Edits go into the engine's record buffer and
 * reach the file on posting, unless a refused text blocks it. Blob streams, master links and table
 * creation build on this.
 */
#include "writers/dbf/Halcn6db.h"

#include "core/system/SystemFunx.h"
#include "writers/dbf/DiskFile.h"
#include "writers/dbf/TableObject.h"
#include "writers/dbf/gs6_indx.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace Dbf {

// ---- Aliases ----

namespace {

// One table for the whole process, shared by the data sets. Lock guards both Loaded and Folders,
// so take it before touching either one.
struct TAliasTable
{
    std::mutex Lock;
    bool Loaded = false;
    std::map<QString, QString> Folders;   ///< upper-case name -> folder
};

TAliasTable &Aliases()
{
    // Built on the first call, and C++ makes that first call safe between threads, so the lock
    // inside exists before two threads can compete for it.
    static TAliasTable table;
    return table;
}

/// Reads section [Alias] of "halcyon.cfg" in the user's config folder (caller holds the lock).
void LoadAliases(TAliasTable &t)
{
    if (t.Loaded)
        return;
    // Set before the file is opened: a missing or unreadable file then counts as loaded and is not
    // tried again until ReloadAliases.
    t.Loaded = true;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QFile file(dir + QStringLiteral("/halcyon.cfg"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    bool inAlias = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Every section header switches the flag, so entries after another section's header are
        // skipped until [Alias] comes again.
        if (line.startsWith(QLatin1Char('['))) {
            inAlias = line.compare(QLatin1String("[Alias]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        // The first "=" splits the line, so a folder may contain "=" itself. A line without one,
        // or with nothing before it, is ignored: "Data = /srv/x" gives DATA with folder /srv/x.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inAlias && eq > 0)
            t.Folders[line.left(eq).trimmed().toUpper()] = line.mid(eq + 1).trimmed();
    }
}

// Removes blanks and zero bytes from the end and leaves leading ones, since these may belong to
// the value.
QByteArray TrimPadding(QByteArray text)
{
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\0'))
        text.chop(1);
    return text;
}

} // namespace

// Loads the file first. Otherwise a later first load could overwrite the folder given here with
// the one from the file.
void THalcyonDataSet::SetAlias(const QString &name, const QString &folder)
{
    TAliasTable &t = Aliases();
    std::lock_guard<std::mutex> guard(t.Lock);
    LoadAliases(t);
    t.Folders[name.toUpper()] = folder;
}

// An unknown name answers an empty string, which Folder takes as the sign that the name is itself
// a path.
QString THalcyonDataSet::AliasFolder(const QString &name)
{
    TAliasTable &t = Aliases();
    std::lock_guard<std::mutex> guard(t.Lock);
    LoadAliases(t);
    const auto it = t.Folders.find(name.toUpper());
    return it == t.Folders.end() ? QString() : it->second;
}

// Also forgets the aliases made by SetAlias. The file is read again at the next lookup or
// SetAlias, not here.
void THalcyonDataSet::ReloadAliases()
{
    TAliasTable &t = Aliases();
    std::lock_guard<std::mutex> guard(t.Lock);
    t.Folders.clear();
    t.Loaded = false;
}

// ---- The data set ----

struct THalcyonDataSet::TColumn
{
    // The 1-based field number in the table. It can differ from the column's index, because fields
    // of unknown type get no column.
    int Number;
    char Type;
    TFieldType FieldType;
};

namespace {

/// The table fields a key expression names (upper case), in the order they appear.
QStringList KeyFieldNames(const QString &expression, const DBFObject &table)
{
    // Cuts the expression into words of letters, digits and underscores and keeps those that name
    // a field: UPPER(NAME)+CITY gives NAME and CITY when the table has no field called UPPER. A
    // field named twice is listed once, at its first place.
    QStringList names;
    QString word;
    auto take = [&] {
        if (!word.isEmpty() && table.FindField(word.toUpper().toUtf8()) > 0
            && !names.contains(word.toUpper()))
            names << word.toUpper();
        word.clear();
    };
    for (const QChar c : expression) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_'))
            word += c;
        else
            take();
    }
    // The last word has no separator behind it; without this call "A+B" would lose B.
    take();
    return names;
}

} // namespace

THalcyonDataSet::THalcyonDataSet() = default;

// Cuts the links to the master and to the details before closing, so that no other data set keeps
// a pointer to this one. Exceptions end here because one leaving a destructor would end the
// program.
THalcyonDataSet::~THalcyonDataSet()
{
    try {
        SetMasterSource(nullptr);
        // Walks a copy of the list, because SetMasterSource removes the detail from m_details
        // while the loop runs.
        for (THalcyonDataSet *detail : std::vector<THalcyonDataSet *>(m_details))
            detail->SetMasterSource(nullptr);
        Close();
    } catch (...) {
    }
}

// Answers the folder with a closing slash, or an empty string when DatabaseName is empty, so that
// the table name's own path counts. A name that is no alias is taken as a path and registered as
// its own alias, so this const method can change the shared alias table. Example: "/data/" is
// stored as "/data" and answered as "/data/".
QString THalcyonDataSet::Folder() const
{
    QString folder;
    if (DatabaseName.compare(QLatin1String("Default Directory"), Qt::CaseInsensitive) == 0) {
        folder = GetProgramFolder();
    } else if (!DatabaseName.isEmpty()) {
        folder = AliasFolder(DatabaseName);
        if (folder.isEmpty()) {
            QString name = DatabaseName;
            // The size test keeps the root folder "/" from being cut to an empty string.
            while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
                name.chop(1);
            SetAlias(DatabaseName, name);
            folder = name;
        }
    }
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void THalcyonDataSet::SetTableName(const QString &name)
{
    if (m_table)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    // Setting the same name again must not reach the clearing of the index list below.
    if (name == m_tableName)
        return;
    m_tableName = name;
    // Index files belong to the table they were made for: kept over another table they
    // would order its records by keys that are not theirs.
    m_indexFiles.clear();
}

QString THalcyonDataSet::TableFileName() const
{
    return Folder() + ForceExtension(m_tableName, QStringLiteral(".DBF"));
}

// The bounds check of at() raises std::out_of_range for a column that does not exist.
const THalcyonDataSet::TColumn &THalcyonDataSet::Column(int col) const
{
    return m_columns.at(size_t(col));
}

// Checks the name and the file before creating the engine table, then sets up options, columns,
// filter, indexes and range. A failure in the last group closes the table again.
void THalcyonDataSet::DoOpen()
{
    if (m_tableName.isEmpty())
        throw EDatabaseError(QStringLiteral("Table name missing"));
    const QString file = TableFileName();
    if (!QFileInfo(file).isFile())
        throw EDatabaseError(QStringLiteral("Cannot find file %1").arg(file));
    m_table = std::make_unique<DBFObject>(file, !Exclusive, !ReadOnly, EncryptionKey);
    // The table may come up read-only although writing was asked for; the data set takes that
    // over, so CanModify and the table agree.
    if (!m_table->ReadWrite())
        ReadOnly = true;
    m_table->AutoFlush = AutoFlush;
    m_table->ShowDeleted = UseDeleted;
    m_table->SetReadCache(false);
    m_table->SetLockProtocol(LockProtocol);
    m_table->SetUserValue(quint32(UserID));
    // The handler is looked up at each call, so one that is assigned after opening is used too.
    m_table->OnStatus = [this](int code, int value, int total) {
        if (OnStatus)
            OnStatus(code, value, total);
    };
    // Lets a record pass unless the data set is active, filtered and has a handler. The handler
    // reads the fields of the record being tested.
    m_table->OnFilter = [this](int, DBFObject *) {
        if (!Active() || !Filtered() || !OnFilterRecord)
            return true;
        // While the handler runs the state is dsFilter, in which SetFieldValue refuses to write.
        // The former state comes back on both ways out, also when the handler throws.
        const TDataSetState was = State();
        SetState(dsFilter);
        try {
            const bool passes = OnFilterRecord(*this);
            SetState(was);
            return passes;
        } catch (...) {
            SetState(was);
            throw;
        }
    };

    m_columns.clear();
    // Type B depends on this: a binary double in Visual FoxPro, a memo block number in other
    // tables.
    const bool fox = m_table->IsVisualFoxPro();
    for (int n = 1; n <= m_table->FieldCount(); ++n) {
        const TDBFFieldDesc &d = m_table->Descriptor(n);
        TFieldType type = ftUnknown;
        int size = 0, precision = 0, scale = 0;
        switch (d.Type) {
        case 'B':
            type = fox ? ftFloat : ftBlob;
            break;
        case 'G': type = ftBlob; break;
        case 'C': type = ftString; size = d.Length; break;
        case 'D': type = ftDate; break;
        case 'F': case 'N':
            precision = d.Length;
            scale = d.Decimals;
            // Without decimals the width picks the smallest type that holds every value: four
            // digits reach 9,999 and fit 16 bits, nine reach 999,999,999 and fit 32 bits. Ten
            // digits can exceed 32 bits, so from there on LargeIntegerAs decides.
            if (d.Decimals > 0)
                type = ftFloat;
            else if (d.Length < 5)
                type = ftSmallint;
            else if (d.Length < 10)
                type = ftInteger;
            else
                type = LargeIntegerAs == asInteger ? ftInteger
                       : LargeIntegerAs == asLargeInt ? ftLargeint : ftFloat;
            break;
        case 'I': type = ftInteger; break;
        case 'L': type = ftBoolean; break;
        case 'M': type = ftMemo; break;
        case 'T': type = ftDateTime; break;
        case 'Y': type = ftCurrency; break;
        default: break;
        }
        // The field number n still counts on past a skipped field. That is why each column stores
        // its own number.
        if (type == ftUnknown)
            continue;
        AddField(QString::fromUtf8(d.Name), type, size, precision, scale);
        // Must go together with AddField, one entry for each field added, since a field's index is
        // also used as the index into m_columns.
        m_columns.push_back({n, d.Type, type});
    }
    m_activeRecord = 0;
    m_recordLocked = false;
    // From here on the table exists, so an error has to pass through DoClose or a half-opened
    // table would remain.
    try {
        if (Filtered())
            ApplyFilterToTable();
        InternalFirst();
        // Index files come before the master range, because MasterKey needs the selected tag and
        // raises an error without one.
        OpenIndexList(false);
        ApplyMasterRange();
    } catch (...) {
        DoClose();
        throw;
    }
    // Leaves the data set before the first record, so that the first fetch reads the first one of
    // the order and range set above.
    InternalFirst();
}

void THalcyonDataSet::DoClose()
{
    if (m_table && m_recordLocked) {
        // An unlock that fails must not stop the rest of the closing.
        try {
            m_table->Unlock();
        } catch (...) {
        }
    }
    m_recordLocked = false;
    m_columns.clear();
    m_indexDefs.clear();
    m_activeRecord = 0;
    m_table.reset();
    // Comes after the table is gone and lets browsing details work out their range again.
    MasterChanged();
}

// Details are told even when no further record was found.
bool THalcyonDataSet::DoFetch()
{
    const bool found = GetRecord(gmNext) == grOK;
    MasterChanged();
    return found;
}

int THalcyonDataSet::RecordCount()
{
    if (!m_table)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // Without ExactCount the table's quick count is answered and neither position nor buffer needs
    // saving.
    if (!ExactCount)
        return m_table->RecordCount(false);
    // Counting walks the table: the record being edited is kept as it stands.
    const QByteArray held(m_table->RecordBuffer(), m_table->RecordLength());
    const int count = m_table->RecordCount(true);
    // The order matters: going back to the active record reads it from the table, so the saved
    // bytes of an edit must be copied in after that, or the reading would wipe them out.
    if (m_activeRecord > 0)
        SetToActiveRecord();
    if (State() == dsEdit || State() == dsInsert)
        std::memcpy(m_table->RecordBuffer(), held.constData(), size_t(held.size()));
    return count;
}

// A record being inserted has no number until Append gives it one, hence 0.
qint64 THalcyonDataSet::RecNo() const
{
    if (!m_table)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    return State() == dsInsert ? 0 : m_activeRecord;
}

bool THalcyonDataSet::CanModify() const
{
    return m_table && !ReadOnly && m_table->ReadWrite();
}

// ---- Movement ----

void THalcyonDataSet::InternalFirst()
{
    // The table does not move yet; GetRecord acts on the flag at the next request. At most one of
    // the two flags is set, and with both clear m_activeRecord is the position.
    m_firstRequested = true;
    m_lastRequested = false;
}

void THalcyonDataSet::InternalLast()
{
    m_lastRequested = true;
    m_firstRequested = false;
}

// Brings the engine's cursor back to the record shown, and leaves it and its buffer alone when it
// is already there. The number alone does not settle it, as the table may stand at one of its
// ends.
void THalcyonDataSet::SetToActiveRecord()
{
    if (m_activeRecord > 0
        && (m_table->RecNumber() != m_activeRecord || m_table->Eof() || m_table->Bof()))
        m_table->GotoRecord(m_activeRecord);
}

// Judges the record the table stands on, so go to that record first. The checks cover range,
// deletion mark and filter.
bool THalcyonDataSet::InView()
{
    if (m_table->Eof() || m_table->Bof() || m_table->OutOfView())
        return false;
    if (m_table->IsDeleted() && !UseDeleted)
        return false;
    return m_table->RecordPassesFilter();
}

// Moves the table and adopts its record number on success. Otherwise m_activeRecord stays and the
// table is put back on it. Example with records 1 to 3 and 3 active: gmNext runs into the end,
// answers grEOF, and both cursors stand on 3 again. An engine error leaves as EDatabaseError with
// its cause added.
THalcyonDataSet::TGetResult THalcyonDataSet::GetRecord(TGetMode mode)
{
    TGetResult result = grOK;
    QString cause;   // the engine's error, which names the file
    try {
        switch (mode) {
        case gmCurrent:
            if (m_firstRequested)
                return grBOF;
            if (m_lastRequested || m_activeRecord < 1)
                return grEOF;
            // Goes there even when the table already stands on the record, unlike
            // SetToActiveRecord, before the view is judged.
            m_table->GotoRecord(m_activeRecord);
            if (!InView())
                result = grEOF;
            break;
        case gmNext:
            // Before the first record, or with no record active, "next" means the first one. Both
            // flags are cleared because the position is now a real record.
            if (m_firstRequested || m_activeRecord < 1) {
                m_firstRequested = false;
                m_lastRequested = false;
                m_table->GotoRecord(gsmFirst);
            } else if (m_lastRequested) {
                return grEOF;
            } else {
                // A count or search may have left the table elsewhere; the step must start from
                // the record shown.
                SetToActiveRecord();
                m_table->GotoRecord(gsmNext);
            }
            break;
        case gmPrior:
            if (m_firstRequested) {
                return grBOF;
            } else if (m_lastRequested || m_activeRecord < 1) {
                // The mirror of gmNext: from behind the last record, or without an active one,
                // "prior" means the last record.
                m_lastRequested = false;
                m_table->GotoRecord(gsmLast);
            } else {
                SetToActiveRecord();
                m_table->GotoRecord(gsmPrevious);
            }
            break;
        }
        // A result set above, such as a current record that is out of view, is kept; the table's
        // ends are asked about only when nothing went wrong so far.
        if (result == grOK && m_table->Eof())
            result = grEOF;
        else if (result == grOK && m_table->Bof())
            result = grBOF;
    } catch (const EHalcyonError &e) {
        result = grError;
        cause = e.Message();
    }
    if (result == grOK) {
        m_activeRecord = m_table->RecNumber();
        return result;
    }
    // The record the data set shows stays current in the table (a record that left the
    // view stays the place the next move starts from).
    if (m_activeRecord > 0 && mode != gmCurrent) {
        // Going back can fail as well. The first error's text is kept, since it is nearer to the
        // cause.
        try {
            m_table->GotoRecord(m_activeRecord);
        } catch (const EHalcyonError &e) {
            result = grError;
            if (cause.isEmpty())
                cause = e.Message();
        }
    } else if (m_activeRecord < 1) {
        // With no record to show, the fields read from a blank record and not from whatever was
        // read last.
        m_table->BlankRecord();
    }
    if (result == grError)
        throw EDatabaseError(QStringLiteral("Record request beyond range of table")
                             + (cause.isEmpty() ? QString() : QStringLiteral(": ") + cause));
    return result;
}

void THalcyonDataSet::SetRecNo(int recordNumber)
{
    CheckBrowseMode();
    DoBeforeScroll();
    // Must be cleared before GetRecord: with a flag still set, gmCurrent would answer grBOF or
    // grEOF without looking at the record.
    m_firstRequested = m_lastRequested = false;
    const int was = m_activeRecord;
    m_activeRecord = recordNumber;
    if (GetRecord(gmCurrent) != grOK) {
        // The number was not in view, so the data set returns to the record it showed before.
        m_activeRecord = was;
        Resync();
        throw EDatabaseError(QStringLiteral("Bookmark is invalid for table %1").arg(m_tableName));
    }
    SetBofEof(false, false);
    MasterChanged();
    DoAfterScroll();
}

// ---- Bookmarks ----

TBookmark THalcyonDataSet::GetBookmarkData()
{
    // The record number as four bytes, lowest first, whatever the machine's byte order: record 300
    // (0x012C) gives 2C 01 00 00.
    const quint32 n = quint32(m_activeRecord);
    const char bytes[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    return TBookmark(bytes, 4);
}

namespace {

int BookmarkRecord(const TBookmark &bookmark)
{
    // Zero is no record number, so callers can treat a bookmark of another size like one out of
    // range.
    if (bookmark.size() != 4)
        return 0;
    // Read as unsigned bytes; a signed char of 0x80 or more would spread its sign over the higher
    // bytes.
    const auto *b = reinterpret_cast<const quint8 *>(bookmark.constData());
    return int(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24);
}

} // namespace

int THalcyonDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    // An empty bookmark sorts before a filled one, and two empty ones are equal.
    if (a.isEmpty() || b.isEmpty())
        return int(!a.isEmpty()) - int(!b.isEmpty());
    // Compares record numbers, which need not follow the order of the selected index.
    const int x = BookmarkRecord(a), y = BookmarkRecord(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

bool THalcyonDataSet::BookmarkValid(const TBookmark &bookmark)
{
    // Tests the number's range alone; a deleted or filtered record still counts as valid.
    const int n = BookmarkRecord(bookmark);
    return m_table && n >= 1 && n <= m_table->RecordCount(false);
}

void THalcyonDataSet::InternalGotoBookmark(const TBookmark &bookmark)
{
    const int n = BookmarkRecord(bookmark);
    try {
        // Thrown into the handler just below, so that a bad number and a failed read end in the
        // same message. Position and flags change only after the read succeeded.
        if (n < 1 || n > m_table->RecordCount(false))
            throw EHalcyonError(QString());
        m_table->GotoRecord(n);
    } catch (const EHalcyonError &) {
        throw EDatabaseError(QStringLiteral("Bookmark is invalid for table ") + m_tableName);
    }
    m_firstRequested = m_lastRequested = false;
    m_activeRecord = n;
}

// ---- Editing ----

void THalcyonDataSet::LockActiveRecord()
{
    // LockRecord takes no record number, so the table has to stand on the right record first.
    SetToActiveRecord();
    if (!m_table->LockRecord())
        throw EDatabaseError(QStringLiteral("Record is locked by another user"));
    // Noted before the record is read again: if that reading fails, cancelling or closing still
    // knows there is a lock to release.
    m_recordLocked = true;
    // Another user may have changed the record before the lock was granted.
    m_table->GotoRecord(m_activeRecord);
}

void THalcyonDataSet::InternalEdit()
{
    LockActiveRecord();
    m_table->SetRecordModified(false);
    // Refusals belong to one edit; leftovers from an earlier one would block the posting of this
    // one.
    m_refused.clear();
}

void THalcyonDataSet::InternalInitRecord()
{
    m_table->BlankRecord();
    m_table->SetRecordModified(false);
    m_refused.clear();
}

void THalcyonDataSet::InternalPost()
{
    // A text the code page could not hold was not stored: posting the record without it
    // would keep the old value (or none) in silence.
    if (!m_refused.empty())
        throw EDatabaseError(m_refused.begin()->second);
    // An edit writes over its own record and gives up the lock after that. An insert appends and
    // learns its record number afterwards.
    if (State() == dsEdit) {
        // A failed write leaves the record locked and in edit state: posting again or
        // cancelling are both still possible.
        m_table->WriteRecord(m_activeRecord);
        if (m_recordLocked) {
            m_table->Unlock();
            m_recordLocked = false;
        }
    } else {
        m_table->Append();
        m_activeRecord = m_table->RecNumber();
        m_firstRequested = m_lastRequested = false;
    }
}

void THalcyonDataSet::InternalCancel()
{
    m_refused.clear();
    if (m_recordLocked) {
        // Cleared before the call, so that a failing unlock is not tried a second time when the
        // data set closes.
        m_recordLocked = false;
        m_table->Unlock();
    }
}

// Locks the active record, sets or removes its deletion mark, unlocks it and then looks for a
// record to show. With 1, 2 and 3 in view and deleted ones hidden, deleting 2 shows 3; deleting 3
// as well falls back to 1, with the end flag set.
void THalcyonDataSet::ChangeDeletion(bool deleted)
{
    LockActiveRecord();
    try {
        // While the mark changes the table shows deleted records, whatever UseDeleted says. Both
        // ways out put the setting back.
        m_table->ShowDeleted = true;
        if (deleted)
            m_table->DeleteRecord();
        else
            m_table->UndeleteRecord();
    } catch (const EHalcyonError &) {
        m_table->ShowDeleted = UseDeleted;
        m_recordLocked = false;
        m_table->Unlock();
        throw EDatabaseError(deleted ? QStringLiteral("Cannot delete the record")
                                     : QStringLiteral("Cannot recall the record"));
    }
    m_table->ShowDeleted = UseDeleted;
    m_recordLocked = false;
    m_table->Unlock();
    // The record may have left the view: the next one, or at the end the one before.
    if (GetRecord(gmCurrent) == grOK) {
        SetBofEof(false, false);
    } else if (GetRecord(gmNext) == grOK) {
        // m_activeRecord still holds the record that left the view, so the search for a neighbour
        // starts from its place.
        SetBofEof(false, false);
    } else if (GetRecord(gmPrior) == grOK) {
        SetBofEof(false, true);
    } else {
        // No record is left in view: the data set counts as empty, being at its beginning and its
        // end at once.
        m_activeRecord = 0;
        SetBofEof(true, true);
    }
    MasterChanged();
}

void THalcyonDataSet::InternalDelete()
{
    ChangeDeletion(true);
}

void THalcyonDataSet::Recall()
{
    CheckBrowseMode();
    if (IsEmpty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    ChangeDeletion(false);
}

void THalcyonDataSet::SetFieldValue(int col, const QVariant &value)
{
    CheckEditing();
    TField *field = Field(col);
    // While a search key is being filled in, just the fields of the selected index's key take
    // values.
    if (State() == dsSetKey && !IsIndexField(field))
        throw EDatabaseError(QStringLiteral("Field '%1' is not indexed and cannot be modified")
                                 .arg(field->FieldName));
    if (field->ReadOnly && State() != dsSetKey && State() != dsFilter)
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->FieldName));
    if (State() == dsFilter || State() == dsCalcFields)
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->FieldName));
    // The data set's type picks the branch and the table's own type letter the way of storing
    // within it. Null is stored as the blank or zero form that ValueIsNull recognises for types
    // that have one.
    const TColumn &c = Column(col);
    const bool null = value.isNull();
    switch (c.FieldType) {
    case ftString:
        // StoredText throws for a text the code page cannot hold before the store is called, so
        // the buffer keeps the old text.
        m_table->PutFieldStringNo(c.Number, null ? QByteArray() : StoredText(col, value.toString()));
        break;
    case ftSmallint: case ftInteger: case ftLargeint:
        // N and F take the integer's digits directly. Through a double, 9,007,199,254,740,993
        // would become ...992, as doubles stop being exact for integers beyond 2^53.
        if (null)
            m_table->PutFieldRawNo(c.Number, QByteArray());
        else if (c.Type == 'N' || c.Type == 'F')
            m_table->PutFieldInt64No(c.Number, value.toLongLong());
        else
            m_table->PutFieldNumberNo(c.Number, value.toDouble());
        break;
    case ftFloat: case ftCurrency:
        if (null)
            m_table->PutFieldRawNo(c.Number, QByteArray());
        else
            m_table->PutFieldNumberNo(c.Number, value.toDouble());
        break;
    case ftBoolean:
        // A blank is the logical field's null; an F would read back as false.
        if (null)
            m_table->PutFieldRawNo(c.Number, QByteArray(" "));
        else
            m_table->PutFieldLogicNo(c.Number, value.toBool());
        break;
    case ftDate: {
        // Of a date with time, the day is kept and the time dropped. An invalid date is stored as
        // eight blanks, like null; 5 March 2024 becomes 20240305.
        const QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date()
                                                               : value.toDate();
        m_table->PutFieldRawNo(c.Number, null || !d.isValid()
                                             ? QByteArray(8, ' ')
                                             : d.toString(QStringLiteral("yyyyMMdd")).toLatin1());
        break;
    }
    case ftDateTime: {
        const QDateTime t = value.toDateTime();
        if (null || !t.isValid()) {
            // Zero is the null mark of this type, for ValueIsNull as well as for ValueAsDateTime.
            m_table->PutFieldNumberNo(c.Number, 0);
            break;
        }
        // Milliseconds counted from Julian day 1,721,425, as they are read.
        const QDateTime utc(t.date(), t.time(), Qt::UTC);
        // The clock time is taken as it stands, without a zone shift. Example: 1 January 2000 is
        // Julian day 2,451,545, so 730,120 days and, at midnight, 63,082,368,000,000 ms, which a
        // double holds exactly.
        const qint64 days = utc.date().toJulianDay() - 1721425;
        m_table->PutFieldNumberNo(c.Number,
                                  double(days * 86400000 + utc.time().msecsSinceStartOfDay()));
        break;
    }
    case ftMemo: case ftBlob: {
        const QByteArray bytes = null ? QByteArray()
                                 : c.FieldType == ftMemo ? StoredText(col, value.toString())
                                                         : value.toByteArray();
        // The memo is written now, not at posting; the record buffer receives its block number, or
        // 0 for an empty memo.
        m_table->WriteMemo(c.Number, bytes.constData(), bytes.size());
        break;
    }
    default:
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->FieldName));
    }
}

// For reading and for range limits. It does not report characters that have no counterpart; use
// TranslateWhole where that matters.
QByteArray THalcyonDataSet::Translate(const QByteArray &text, bool toOem) const
{
    if (!TranslateASCII)
        return text;
    return toOem ? AnsiToOem(text) : OemToAnsi(text);
}

// Answers false when the code page cannot hold the whole text, so that the caller can refuse it
// and no substitute character gets stored.
bool THalcyonDataSet::TranslateWhole(const QByteArray &text, QByteArray &out) const
{
    if (!TranslateASCII) {
        out = text;
        return true;
    }
    return AnsiToOemExact(text, out);
}

QByteArray THalcyonDataSet::StoredText(int col, const QString &text)
{
    QByteArray out;
    if (TranslateWhole(text.toUtf8(), out)) {
        // A storable text lifts an earlier refusal of the same column, so the record can be posted
        // after the user corrects it.
        m_refused.erase(col);
        return out;
    }
    RefuseText(col, text);
    // The message also stays in m_refused: if the caller ignores this exception, InternalPost
    // raises it again.
    throw EDatabaseError(m_refused[col]);
}

void THalcyonDataSet::RefuseText(int col, const QString &text)
{
    // The first character without a place in the code page names what is wrong.
    QString shown;
    for (int i = 0; i < text.size() && shown.isEmpty(); ++i) {
        // A character beyond U+FFFF takes two UTF-16 units. Testing half of it would report the
        // wrong character, and the step at the loop's end skips its second half.
        const int length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QByteArray ignored;
        if (!AnsiToOemExact(text.mid(i, length).toUtf8(), ignored))
            shown = text.mid(i, length);
        i += length - 1;
    }
    // Shown with at least four hex digits: 0x416 appears as U+0416. If no single character failed
    // by itself, the code is 0.
    const char32_t code = shown.isEmpty() ? 0 : shown.toUcs4().value(0);
    m_refused[col] =
        QStringLiteral("Field '%1' cannot store the character '%2' (U+%3): the table's code "
                       "page (CP850) has no place for it")
            .arg(Field(col)->FieldName, shown,
                 QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

// ---- Filters ----

void THalcyonDataSet::ApplyFilterToTable()
{
    // The last argument is turned round: the option forbids partial matches, while the table wants
    // to know whether they are allowed.
    const int options = FilterOptions();
    m_table->SetFilterActive(true);
    m_table->SetFilterExpression(Filter(), options & foCaseInsensitive, false,
                                 !(options & foNoPartialCompare));
}

void THalcyonDataSet::SetFilterText(const QString &text)
{
    // The base class must hold the new text first, because ApplyFilterToTable reads it back
    // through Filter().
    TDataSet::SetFilterText(text);
    if (m_table && Filtered()) {
        CheckBrowseMode();
        ApplyFilterToTable();
        First();
    }
}

void THalcyonDataSet::SetFilterOptions(int options)
{
    TDataSet::SetFilterOptions(options);
    // A closed or unfiltered data set just keeps the options; DoOpen or SetFiltered applies them
    // later.
    if (m_table && Filtered()) {
        CheckBrowseMode();
        ApplyFilterToTable();
        First();
    }
}

void THalcyonDataSet::SetFiltered(bool value)
{
    if (!m_table) {
        TDataSet::SetFiltered(value);
        return;
    }
    CheckBrowseMode();
    if (value != Filtered()) {
        TDataSet::SetFiltered(value);
        m_table->SetFilterActive(value);
        if (value)
            ApplyFilterToTable();
    }
    // The record shown may not pass the changed filter, so the view starts over at the first
    // record that does.
    First();
}

// ---- Index files ----

void THalcyonDataSet::SetIndexFiles(const QStringList &files)
{
    // On a closed data set the list is merely kept, and DoOpen opens the files.
    m_indexFiles = files;
    if (!m_table)
        return;
    CheckBrowseMode();
    m_table->CloseIndexFiles();
    m_indexDefs.clear();
    // Without index files the records follow in their own order, so the current one can stay.
    if (files.isEmpty()) {
        m_indexName.clear();
        Resync();
        MasterChanged();
        return;
    }
    OpenIndexList(true);
    SelectIndex(m_indexName, true);
}

// Opens the listed files, stopping with an error at the first one that fails. whileOpen separates
// a call on an open data set from one during opening: it changes the messages and leaves selecting
// the index to SelectIndex.
void THalcyonDataSet::OpenIndexList(bool whileOpen)
{
    for (const QString &entry : std::as_const(m_indexFiles)) {
        const QString name = entry.trimmed();
        if (name.isEmpty())
            continue;
        QString path = ForceExtension(name, whileOpen ? QStringLiteral(".NDX")
                                                      : QStringLiteral(".ndx"));
        // Without a folder of the data set (a table named with its path) the table's own
        // folder holds its index files.
        if (!path.contains(QLatin1Char('/')))
            path = (Folder().isEmpty() ? QFileInfo(TableFileName()).path() + QLatin1Char('/')
                                       : Folder())
                   + path;
        if (!QFileInfo(path).isFile())
            throw EDatabaseError(QStringLiteral("Cannot find file %1").arg(path));
        int result = -1;
        try {
            result = m_table->OpenIndexFile(path);
        } catch (const EHalcyonError &) {
            throw EDatabaseError(QStringLiteral("Error getting %1").arg(path));
        }
        if (result != 0)
            throw EDatabaseError(whileOpen
                                     ? QStringLiteral("Index file %1 already open").arg(path)
                                     : QStringLiteral("Error getting %1").arg(path));
    }
    UpdateIndexDefs();
    // During opening no record is active yet, so the tag is selected without keeping a position.
    if (!whileOpen && !m_indexName.isEmpty())
        m_table->SelectTag(m_indexName, false);
}

void THalcyonDataSet::UpdateIndexDefs()
{
    m_indexDefs.clear();
    // Tags are numbered from 1, and the null answer for the first unused number ends the loop.
    for (int n = 1; GSobjIndexTag *tag = m_table->TagByNumber(n); ++n) {
        TIndexDef def;
        def.Name = tag->Name;
        // A bracket means a function call, so the key is no plain field list and is kept whole.
        // Otherwise LAST + FIRST becomes LAST;FIRST.
        if (tag->KeyExpression.contains(QLatin1Char('('))) {
            def.Fields = tag->KeyExpression;
            def.IsExpression = true;
        } else {
            QString fields = tag->KeyExpression;
            fields.replace(QLatin1Char('+'), QLatin1Char(';'));
            fields.replace(QLatin1Char('-'), QLatin1Char(';'));
            fields.remove(QLatin1Char(' '));
            def.Fields = fields;
        }
        m_indexDefs.push_back(def);
    }
}

int THalcyonDataSet::TagCount() const
{
    int n = 0;
    while (m_table && m_table->TagByNumber(n + 1))
        ++n;
    return n;
}

QString THalcyonDataSet::TagKeyExpression(int n) const
{
    const GSobjIndexTag *tag = m_table ? m_table->TagByNumber(n) : nullptr;
    return tag ? tag->KeyExpression : QString();
}

QString THalcyonDataSet::TagNameByNumber(int n) const
{
    const GSobjIndexTag *tag = m_table ? m_table->TagByNumber(n) : nullptr;
    return tag ? tag->Name : QString();
}

// Without a selected index the answer is false for every field, so no field takes a value in
// dsSetKey.
bool THalcyonDataSet::IsIndexField(const TField *field) const
{
    if (!m_table || !m_table->SelectedTag || !field)
        return false;
    return KeyFieldNames(m_table->SelectedTag->KeyExpression, *m_table)
        .contains(field->FieldName.toUpper());
}

void THalcyonDataSet::SetIndexName(const QString &name)
{
    // Kept while the table is closed too; OpenIndexList selects it during opening.
    m_indexName = name;
    if (m_table)
        SelectIndex(name, true);
}

void THalcyonDataSet::SelectIndex(const QString &tagName, bool keepPosition)
{
    if (!m_table) {
        m_indexName = tagName;
        return;
    }
    CheckBrowseMode();
    // SelectTag keeps the record the table stands on, which must therefore be the one shown.
    SetToActiveRecord();
    m_table->SelectTag(tagName, keepPosition);
    m_indexName = tagName;
    // The range depends on the new index's key, so it has to be set after the tag.
    ApplyMasterRange();
    // The record stays current when it is still in view; else the first record.
    try {
        // The new master range may have excluded the record or moved the table, hence both checks.
        // An error while moving is swallowed here, and the index stays selected.
        if (!keepPosition || m_activeRecord < 1 || !InView()
            || m_table->RecNumber() != m_activeRecord) {
            First();
        } else {
            m_firstRequested = m_lastRequested = false;
            Resync();
        }
    } catch (const EDatabaseError &) {
    } catch (const EHalcyonError &) {
    }
}

// ---- Ranges ----

void THalcyonDataSet::SetRange(const QString &low, const QString &high)
{
    CheckBrowseMode();
    // Keys hold the table's own bytes, so the limits are translated first. The data set moves to
    // the first record when the table answers true.
    if (m_table->SetRange(Translate(low.toUtf8(), true), Translate(high.toUtf8(), true), false,
                          true, true))
        First();
}

void THalcyonDataSet::SetRangeFull(const QString &low, const QString &high, bool prefix,
                                   bool lowInclusive, bool highInclusive)
{
    CheckBrowseMode();
    // The table takes the high limit's inclusive flag before the low one's, the reverse of this
    // method's parameters.
    m_table->SetRange(Translate(low.toUtf8(), true), Translate(high.toUtf8(), true), prefix,
                      highInclusive, lowInclusive);
    First();
}

// ---- Locate and Lookup ----

QVariantList THalcyonDataSet::SearchValues(const QVariantList &values, bool &storable) const
{
    // Texts go in as the table holds them (the OEM code page while TranslateASCII), as bytes
    // that the search record takes unchanged. A text the code page cannot hold is in no
    // record: its "?" would match texts that hold question marks.
    QVariantList out;
    storable = true;
    for (const QVariant &v : values) {
        QByteArray bytes;
        if (v.typeId() == QMetaType::QString) {
            // The translation stands first in the condition so that it runs for each text; one
            // failure keeps storable false to the end. Dates become yyyymmdd and logicals T or F,
            // as their fields store them.
            storable = TranslateWhole(v.toString().toUtf8(), bytes) && storable;
            out << QVariant(bytes);
        } else if (v.typeId() == QMetaType::QDate)
            out << v.toDate().toString(QStringLiteral("yyyyMMdd"));
        else if (v.typeId() == QMetaType::QDateTime)
            out << v.toDateTime().date().toString(QStringLiteral("yyyyMMdd"));
        else if (v.typeId() == QMetaType::Bool)
            out << QString(v.toBool() ? QLatin1Char('T') : QLatin1Char('F'));
        else
            out << v;
    }
    return out;
}

// Called before each search, since TranslateASCII may have changed since the last one.
void THalcyonDataSet::PrepareSearch()
{
    // Case is folded on the texts as the program reads them, not on the file's bytes.
    if (TranslateASCII)
        m_table->UpperCase = [](const QByteArray &t) { return AnsiToOem(UpperText(OemToAnsi(t))); };
    else
        m_table->UpperCase = nullptr;
}

bool THalcyonDataSet::Locate(const QString &keyFields, const QVariantList &keyValues,
                             int options)
{
    CheckBrowseMode();
    const int was = m_activeRecord;
    bool found = false;
    bool storable = true;
    const QVariantList values = SearchValues(keyValues, storable);
    // Left before the table has moved, so there is no position to restore.
    if (!storable)
        return false;
    PrepareSearch();
    try {
        found = m_table->Locate(keyFields, values, 0, options & loPartialKey,
                                options & loCaseInsensitive);
    } catch (...) {
        // The search moves the table. Unless it succeeds, the table must return to the record the
        // data set still shows.
        if (was > 0)
            m_table->GotoRecord(was);
        throw;
    }
    if (!found) {
        if (was > 0)
            m_table->GotoRecord(was);
        return false;
    }
    // Read before DoBeforeScroll, whose handler could move the table.
    const int at = m_table->RecNumber();
    DoBeforeScroll();
    m_firstRequested = m_lastRequested = false;
    m_activeRecord = at;
    Resync();
    MasterChanged();
    DoAfterScroll();
    return true;
}

// Reads fields of a matching record without moving the data set: m_activeRecord stays and no
// scroll events are raised.
QVariantList THalcyonDataSet::Lookup(const QString &keyFields, const QVariantList &keyValues,
                                     const QString &resultFields)
{
    CheckBrowseMode();
    const QStringList names = resultFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVariantList result;
    // One null for each name asked for, so the result has the same length whether or not a record
    // is found.
    for (int i = 0; i < names.size(); ++i)
        result << QVariant();
    const int was = m_activeRecord;
    PrepareSearch();
    bool storable = true;
    const QVariantList values = SearchValues(keyValues, storable);
    const bool found = storable && m_table->Locate(keyFields, values, 0, false, false);
    if (found) {
        // The fields read the record the table stands on, so this must happen before the table
        // goes back.
        for (int i = 0; i < names.size(); ++i)
            result[i] = FieldByName(names[i].trimmed())->AsVariant();
    }
    if (was > 0)
        m_table->GotoRecord(was);
    else
        m_table->BlankRecord();
    return result;
}

// ---- Master-detail ----

void THalcyonDataSet::SetMasterSource(THalcyonDataSet *master)
{
    // Follows the chain of masters upwards; meeting this data set again would make changes run in
    // a circle. It is checked before a link changes, so a refusal leaves the old master in place.
    for (THalcyonDataSet *m = master; m; m = m->m_master)
        if (m == this)
            throw EDatabaseError(QStringLiteral("Circular datalinks are not allowed"));
    if (m_master) {
        auto &list = m_master->m_details;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    m_master = master;
    if (master)
        master->m_details.push_back(this);
    // While the data set is being edited the range is not touched, as moving to the first record
    // would leave the edit.
    if (m_table && State() == dsBrowse) {
        ApplyMasterRange();
        First();
    }
}

void THalcyonDataSet::SetMasterFields(const QString &fields)
{
    m_masterFields = fields;
    if (m_table && m_master && State() == dsBrowse) {
        ApplyMasterRange();
        First();
    }
}

// Builds the key that a detail record with the master's values would have: fill a scratch record,
// put it in place of the record buffer, let the index evaluate its expression, and put the buffer
// back.
QByteArray THalcyonDataSet::MasterKey()
{
    GSobjIndexTag *tag = m_table->SelectedTag;
    if (!tag)
        throw EDatabaseError(QStringLiteral("Master/Detail relation failed, no index open for %1")
                                 .arg(m_tableName));
    if (m_master->State() == dsInsert)
        return QByteArray(1, '\x01');
    const QStringList masterFields = m_masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList keyFields = KeyFieldNames(tag->KeyExpression, *m_table);
    // Fields are paired by position: the first master field fills the first field named in the
    // key, whatever the names are. The key may name more fields than the master gives, but not
    // fewer.
    if (keyFields.size() < masterFields.size())
        throw EDatabaseError(QStringLiteral("Master/Detail relation failed, field missmatch for %1")
                                 .arg(m_tableName));
    QVariantList values;
    QStringList used;
    for (int i = 0; i < masterFields.size(); ++i) {
        const TField *f = m_master->FieldByName(masterFields[i].trimmed());
        values << f->AsVariant();
        used << keyFields[i];
    }
    QByteArray scratch;
    bool storable = true;   // a master's value is the master table's own text
    m_table->FillSearchRecord(scratch, used.join(QLatin1Char(';')), SearchValues(values, storable));
    // The key of the scratch record: the values in the key's form, the other fields blank.
    const QByteArray held(m_table->RecordBuffer(), m_table->RecordLength());
    // The tag evaluates the record buffer, so the scratch record has to stand there for the
    // moment. The held bytes return on both ways out, or the current record would be lost.
    std::memcpy(m_table->RecordBuffer(), scratch.constData(), size_t(held.size()));
    GSobjIndexKeyData key;
    try {
        tag->EvaluateKey(key);
    } catch (...) {
        std::memcpy(m_table->RecordBuffer(), held.constData(), size_t(held.size()));
        throw;
    }
    std::memcpy(m_table->RecordBuffer(), held.constData(), size_t(held.size()));
    QByteArray text;
    switch (key.Type()) {
    // Seventeen significant digits are enough to get the same double back from the text.
    case TgsVariant::gsvNumber: text = QByteArray::number(key.AsNumber(), 'g', 17); break;
    case TgsVariant::gsvDate: text = QByteArray::number(key.AsDate()); break;
    default: text = key.AsString(); break;
    }
    // Only the master's fields lead the key: the blank rest of it does not take part.
    while (text.size() > 1 && text.endsWith(' '))
        text.chop(1);
    return text;
}

void THalcyonDataSet::ApplyMasterRange()
{
    if (!m_master || !m_table)
        return;
    // Two empty limits lift the range while the master is closed. This is why MasterKey leaves at
    // least one character of a blank key: cut to nothing, it would lift the range as well.
    if (!m_master->Active()) {
        m_table->SetRange(QByteArray(), QByteArray(), false, true, true);
        return;
    }
    // A master that inserts has no details yet: its key (0x01) matches none.
    const QByteArray key = MasterKey();
    // The same key as both limits, compared as a prefix, selects the keys that begin with the
    // master's values.
    m_table->SetRange(key, key, true, true, true);
}

void THalcyonDataSet::MasterChanged()
{
    for (THalcyonDataSet *detail : m_details) {
        // Details that are closed or being edited are left alone, since moving them would disturb
        // the edit.
        if (!detail->m_table || detail->State() != dsBrowse)
            continue;
        detail->ApplyMasterRange();
        detail->First();
    }
}

// ---- Blob streams ----

std::unique_ptr<THCBlobStream> THalcyonDataSet::CreateBlobStream(TField *field,
                                                                  TBlobStreamMode mode)
{
    CheckActive();
    if (!field || field->DataSet() != this)
        throw EDatabaseError(QStringLiteral("Field is not of this dataset"));
    // Reading needs just an active data set. Writing needs an edit or insert under way, because
    // the stream stores its data in the current record when it is destroyed.
    if (mode != bmRead) {
        if (field->ReadOnly || !CanModify())
            throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified")
                                     .arg(field->FieldName));
        if (State() != dsEdit && State() != dsInsert)
            throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    }
    return std::make_unique<THCBlobStream>(this, field->Index(), mode);
}

THCBlobStream::THCBlobStream(THalcyonDataSet *dataSet, int col,
                             THalcyonDataSet::TBlobStreamMode mode)
    : m_dataSet(dataSet), m_col(col)
{
    // Starts empty and already counts as modified, so a write stream destroyed without any writing
    // empties the memo.
    if (mode == THalcyonDataSet::bmWrite) {
        m_modified = true;
        return;
    }
    const int n = dataSet->Column(col).Number;
    DBFObject *table = dataSet->m_table.get();
    // Outside Visual FoxPro a block number below 1 means no memo, and the data stays empty.
    if (table->GetFieldNumberNo(n) >= 1 || table->IsVisualFoxPro())
        table->ReadMemo(n, m_data, table->MemoSize(n));
    // Type M is text and gets translated; the other types are handed over byte for byte.
    if (dataSet->Column(col).Type == 'M')
        m_data = dataSet->Translate(m_data, false);
}

THCBlobStream::~THCBlobStream()
{
    if (!m_modified)
        return;
    // Changes are stored here and not in Write, so the stream must be destroyed before the record
    // is posted or cancelled; after that its data is dropped.
    const TDataSetState state = m_dataSet->State();
    if (state != dsEdit && state != dsInsert)
        return;
    try {
        DBFObject *table = m_dataSet->m_table.get();
        const THalcyonDataSet::TColumn &c = m_dataSet->Column(m_col);
        QByteArray bytes = m_data;
        if (c.Type == 'M' && !m_dataSet->TranslateWhole(m_data, bytes)) {
            // The memo stays as it was, and Post refuses the record.
            m_dataSet->RefuseText(m_col, QString::fromUtf8(m_data));
            return;
        }
        // The text fits now, so an earlier refusal of this memo no longer blocks posting.
        m_dataSet->m_refused.erase(m_col);
        table->WriteMemo(c.Number, bytes.constData(), bytes.size());
    } catch (...) {
        // A destructor cannot raise: the memo stays as it was.
    }
}

qint64 THCBlobStream::Read(char *buffer, qint64 count)
{
    // Seek can leave the position beyond the end, which makes the remainder negative; that reads
    // as 0 bytes. With 10 bytes, position 8 and a count of 5, two bytes are read.
    const qint64 n = std::max<qint64>(0, std::min(count, qint64(m_data.size()) - m_position));
    if (n > 0)
        std::memcpy(buffer, m_data.constData() + m_position, size_t(n));
    m_position += n;
    return n;
}

qint64 THCBlobStream::Write(const char *buffer, qint64 count)
{
    if (count < 0)
        return 0;
    // After a seek beyond the end, the gap is filled with zero bytes.
    if (m_position > m_data.size())
        m_data.append(QByteArray(m_position - m_data.size(), '\0'));
    // A write drops what lay behind the position: 10 bytes, position 4 and 3 bytes written leave
    // 7.
    m_data.truncate(m_position);
    m_data.append(buffer, count);
    m_position += count;
    m_modified = true;
    return count;
}

qint64 THCBlobStream::Seek(qint64 offset, TSeekOrigin origin)
{
    const qint64 base = origin == soBeginning ? 0 : origin == soCurrent ? m_position
                                                                        : m_data.size();
    // Limited at the start but not at the end; Read and Write deal with a position beyond the
    // data.
    m_position = std::max<qint64>(0, base + offset);
    return m_position;
}

// ---- Values ----

QByteArray THalcyonDataSet::Raw(int col) const
{
    return m_table->GetFieldRawNo(Column(col).Number);
}

// Memo types are read from the memo file and other fields from the record without their padding. B
// and G come back untranslated, as they are not text.
QByteArray THalcyonDataSet::Text(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    QByteArray bytes;
    if (c.Type == 'M' || c.Type == 'B' || c.Type == 'G') {
        m_table->ReadMemo(c.Number, bytes, m_table->MemoSize(c.Number));
        if (c.Type != 'M')
            return bytes;
    } else {
        bytes = TrimPadding(Raw(col));
    }
    return Translate(bytes, false);
}

bool THalcyonDataSet::ValueIsNull(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    const bool fox = m_table->IsVisualFoxPro();
    const QByteArray raw = Raw(col);
    switch (c.Type) {
    case 'C':
        return TrimPadding(raw).isEmpty();
    case 'D': {
        const QByteArray t = TrimPadding(raw);
        // Eight zeros count as an empty date, and so does a day outside the calendar, such as
        // 20230230.
        if (t.isEmpty() || t == "00000000")
            return true;
        // A day that does not exist reads as NULL, as blanks do.
        if (t.size() == 8)
            return !QDate(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt()).isValid();
        // A text that is not eight characters long is left to the table to read; if that fails it
        // counts as null too.
        try {
            return m_table->GetFieldDateNo(c.Number) <= 0;
        } catch (const EHalcyonError &) {
            return true;
        }
    }
    case 'L':
        return raw.isEmpty() || raw[0] == ' ' || raw[0] == '?';
    case 'T':
        return fox && m_table->GetFieldNumberNo(c.Number) == 0;
    case 'I': case 'Y':
        return false;
    case 'B':
        if (fox)
            return false;
        [[fallthrough]];
    case 'M': case 'G':
        return m_table->GetFieldNumberNo(c.Number) < 1;   // no memo block
    default:
        // A blank number is null, but a written 0 is a value.
        return raw.trimmed().isEmpty();
    }
}

QString THalcyonDataSet::ValueAsString(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    switch (c.Type) {
    case 'C': case 'M':
        return QString::fromUtf8(Text(col));
    case 'D': {
        const QDate d = TgsDBFDate::ToDate(m_table->GetFieldDateNo(c.Number));
        return d.isValid() ? d.toString(Qt::ISODate) : QString();
    }
    case 'L':
        return ValueAsBoolean(col) ? QStringLiteral("True") : QStringLiteral("False");
    case 'T':
        // A null time is an invalid QDateTime, whose text is empty.
        return ValueAsDateTime(col).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case 'N': case 'F':
        return QString::fromUtf8(m_table->GetFieldStringNo(c.Number));
    case 'B': case 'G':
        if (!m_table->IsVisualFoxPro() || c.Type == 'G')
            return QString::fromUtf8(Text(col));
        [[fallthrough]];
    default:
        return QString::number(m_table->GetFieldNumberNo(c.Number), 'g', 17);
    }
}

qint64 THalcyonDataSet::ValueAsLargeInt(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    if (c.Type == 'N' || c.Type == 'F') {
        // Integers are read from their digits, so values beyond 2^53 stay exact.
        const QByteArray t = Raw(col).trimmed();
        // Blank text answers 0. Text with decimals fails the conversion and goes on to the
        // rounding below: 12.50 gives 13, as halves round away from zero.
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (ok || t.isEmpty())
            return v;
    }
    if (c.Type == 'L')
        return ValueAsBoolean(col) ? 1 : 0;
    return qint64(std::llround(m_table->GetFieldNumberNo(c.Number)));
}

double THalcyonDataSet::ValueAsFloat(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    if (c.Type == 'L')
        return ValueAsBoolean(col) ? 1 : 0;
    // A date as a number is its Julian day.
    if (c.Type == 'D')
        return m_table->GetFieldDateNo(c.Number);
    return m_table->GetFieldNumberNo(c.Number);
}

bool THalcyonDataSet::ValueAsBoolean(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    if (c.Type == 'L')
        return m_table->GetFieldLogicNo(c.Number);
    return ValueAsFloat(col) != 0;
}

QDateTime THalcyonDataSet::ValueAsDateTime(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    if (c.Type == 'T') {
        const double ms = m_table->GetFieldNumberNo(c.Number);
        // Zero is the null mark that SetFieldValue stores.
        if (ms == 0)
            return QDateTime();
        // Milliseconds counted from Julian day 1,721,425.
        const qint64 whole = qint64(ms);
        // Reverses the sum in SetFieldValue: 63,082,411,200,000 gives 730,120 days, Julian day
        // 2,451,545, and a rest of 43,200,000 ms, so 1 January 2000 at 12:00.
        const qint64 days = whole / 86400000;
        const QDate date = QDate::fromJulianDay(days + 1721425);
        return QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(whole % 86400000);
    }
    if (c.Type == 'D') {
        const QDate d = TgsDBFDate::ToDate(m_table->GetFieldDateNo(c.Number));
        return d.isValid() ? QDateTime(d, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    throw EDatabaseError(QStringLiteral("Field '%1' holds no date")
                             .arg(Field(col)->FieldName));
}

QByteArray THalcyonDataSet::ValueAsBytes(int col)
{
    const TColumn &c = m_columns.at(size_t(col));
    if (c.Type == 'C' || c.Type == 'M' || c.Type == 'B' || c.Type == 'G')
        return Text(col);
    return ValueAsString(col).toUtf8();
}

// ---- Table creation ----

namespace {

struct TFieldLine
{
    QByteArray Name;
    char Type;
    int Length;
    int Decimals;
};

// Allows blanks around the number; an empty text is not a number and answers false.
bool ParseInt(const QString &text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

/// One field line; false when it is not of the form NAME;T;length;decimals.
bool ParseFieldLine(QString line, TFieldLine &out)
{
    // Closing semicolons and blanks are dropped first, so NAME;C;20;0; is read like NAME;C;20;0.
    while (!line.isEmpty() && (line.back() == QLatin1Char(' ') || line.back() == QLatin1Char(';')))
        line.chop(1);
    const QStringList parts = line.split(QLatin1Char(';'));
    if (parts.size() < 4)
        return false;
    if (parts[1].size() != 1)
        return false;
    int length = 0, decimals = 0;
    if (!ParseInt(parts[2], length))
        return false;
    // Only the first three characters after the third ";" are read.
    const QString dec = line.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3, 3);
    // The 3 in the start position counts the semicolons passed: in PRICE;N;10;2 it is 5 + 1 + 2 +
    // 3 = 11, where the "2" stands.
    if (!ParseInt(dec, decimals))
        return false;
    out.Name = parts[0].toUtf8();
    out.Type = parts[1][0].toUpper().toLatin1();
    out.Length = length;
    out.Decimals = decimals;
    return true;
}

} // namespace

// Checks the target, reads the whole field list, builds the file and leaves DBFTable open on it.
// Errors are raised as exceptions, so a return means success.
bool TCreateHalcyonDataSet::Execute()
{
    if (!DBFTable)
        throw EDatabaseError(QStringLiteral("A table is not assigned to this object"));
    if (DBFTable->Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open table"));
    const QString fileName = DBFTable->TableFileName();
    // Never a question: an existing table is only replaced when the caller said so.
    if (QFileInfo::exists(fileName) && !AutoOverwrite)
        throw EDatabaseError(QStringLiteral("File '%1' already exists!").arg(fileName));
    if (CreateFields.isEmpty())
        throw EDatabaseError(QStringLiteral("Field list is invalid"));

    // The full list is parsed before a builder exists, so a bad line is found before an existing
    // table is touched.
    std::vector<TFieldLine> lines;
    QStringList names;
    for (const QString &raw : CreateFields) {
        QString line = raw;
        while (!line.isEmpty() && (line.back() == QLatin1Char(' ') || line.back() == QLatin1Char(';')))
            line.chop(1);
        if (line.isEmpty()) {
            // An empty first line adds nothing; a later one repeats the line before it.
            if (lines.empty())
                continue;
            throw EDatabaseError(QStringLiteral("Field list is invalid"));
        }
        TFieldLine f;
        if (!ParseFieldLine(line, f))
            throw EDatabaseError(QStringLiteral("Field list is invalid"));
        // Names are compared in upper case, so Name and NAME count as the same field and the list
        // is refused.
        const QString upper = QString::fromUtf8(f.Name).toUpper();
        if (names.contains(upper))
            throw EDatabaseError(QStringLiteral("Field list is invalid"));
        names << upper;
        lines.push_back(f);
    }
    if (lines.empty())
        throw EDatabaseError(QStringLiteral("Field list is invalid"));

    std::unique_ptr<GSO_DBFBuild> builder;
    switch (DBFType) {
    case DBaseIV: builder = std::make_unique<GSO_DB4Build>(fileName); break;
    case FoxPro2: builder = std::make_unique<GSO_DBFoxBuild>(fileName); break;
    default: builder = std::make_unique<GSO_DBFBuild>(fileName); break;
    }
    for (const TFieldLine &f : lines)
        builder->AddField(f.Name, f.Type, f.Length, f.Decimals);
    builder->Complete();
    // The builder is destroyed before the data set opens the file, so that it cannot hold on to
    // the file any longer.
    builder.reset();
    DBFTable->Open();
    return true;
}

} // namespace Dbf
