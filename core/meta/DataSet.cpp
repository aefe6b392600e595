/*
 * Runs the life cycle of a data set: opening, walking its records, editing them and giving access
 * to columns and parameters. Public calls check the state, then hand the real work to steps that
 * descendants supply, such as DoFetch, GetRecord and InternalPost. TField objects hold no values
 * and pass reads and writes back to their data set by column index. The methods share m_state,
 * m_bof and m_eof: Open sets them and fetches the first record, and later moves update them. On
 * data sets that move both ways, a pending edit is posted before the cursor moves.
 */
#include "core/meta/DataSet.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Indexed by the numeric value of TFieldType, so the order here must follow the enumeration; a
// name added in the middle would shift all those after it.
const char *const kFieldTypeNames[] = {
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
    "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes",
    "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle",
    "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint", "ftADT",
    "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
    "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar",
    "ftWideMemo", "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint", "ftByte",
    "ftExtended"};

} // namespace

QString FieldTypeName(TFieldType type)
{
    const int i = int(type);
    if (i < 0 || i >= int(std::size(kFieldTypeNames)))
        return QStringLiteral("ftUnknown");
    return QString::fromLatin1(kFieldTypeNames[i]);
}

// Plain binary types such as ftBytes and ftVarBytes do not count as blobs here.
bool IsBlobFieldType(TFieldType type)
{
    switch (type) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo:
        return true;
    default:
        return false;
    }
}

// ---- TTimeStamp ----

QDateTime TTimeStamp::ToDateTime() const
{
    // Qt keeps milliseconds, so 123456 microseconds become 123 ms and come back from FromDateTime
    // as 123000. Marking the result as UTC keeps local daylight saving gaps from affecting the
    // clock time.
    return QDateTime(Date(), QTime(Hour, Minute, Second, Microsecond / 1000), Qt::UTC);
}

TTimeStamp TTimeStamp::FromDateTime(const QDateTime &value)
{
    TTimeStamp t;
    // An invalid value gives a default TTimeStamp. A valid one is copied as its own date and clock
    // time, with no time zone conversion.
    if (!value.isValid())
        return t;
    value.date().getDate(&t.Year, &t.Month, &t.Day);
    const QTime time = value.time();
    t.Hour = time.hour();
    t.Minute = time.minute();
    t.Second = time.second();
    t.Microsecond = time.msec() * 1000;
    return t;
}

// ---- TField ----

TField::TField(TDataSet *dataSet, int index) : m_dataSet(dataSet), m_index(index) {}

bool TField::IsNull() const { return m_dataSet->ValueIsNull(m_index); }
QString TField::AsString() const { return m_dataSet->ValueAsString(m_index); }
int TField::AsInteger() const { return int(m_dataSet->ValueAsLargeInt(m_index)); }
qint64 TField::AsLargeInt() const { return m_dataSet->ValueAsLargeInt(m_index); }
double TField::AsFloat() const { return m_dataSet->ValueAsFloat(m_index); }
bool TField::AsBoolean() const { return m_dataSet->ValueAsBoolean(m_index); }
TBcd TField::AsBCD() const { return m_dataSet->ValueAsBcd(m_index); }
QDateTime TField::AsDateTime() const { return m_dataSet->ValueAsDateTime(m_index); }
QByteArray TField::AsBytes() const { return m_dataSet->ValueAsBytes(m_index); }
TTimeStamp TField::AsTimeStamp() const { return m_dataSet->ValueAsTimeStamp(m_index); }

// False means there is no UTF-8 view and the caller has to read the value another way, for example
// with AsString; the base data set answers false for every column.
bool TField::AsUtf8View(QByteArrayView &out) const
{
    return m_dataSet->ValueAsUtf8(m_index, out);
}

QVariant TField::AsVariant() const
{
    // The null test comes first so that a null column gives an invalid QVariant instead of a zero
    // or an empty text.
    if (IsNull())
        return QVariant();
    switch (DataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftLongWord: case ftShortint: case ftByte:
        return AsLargeInt();
    case ftBoolean:
        return AsBoolean();
    case ftFloat: case ftCurrency: case ftExtended:
        return AsFloat();
    case ftDate:
        return AsDateTime().date();
    case ftDateTime: case ftTime: case ftTimeStamp:
        return AsDateTime();
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary:
        return AsBytes();
    // Text, memo and decimal types end up here. Passing ftBCD and ftFMTBcd as text avoids the
    // rounding that a double would bring.
    default:
        return AsString();
    }
}

void TField::SetAsString(const QString &value) { m_dataSet->SetFieldValue(m_index, value); }
void TField::SetAsInteger(qint64 value) { m_dataSet->SetFieldValue(m_index, value); }
void TField::SetAsFloat(double value) { m_dataSet->SetFieldValue(m_index, value); }
void TField::SetAsBoolean(bool value) { m_dataSet->SetFieldValue(m_index, value); }
void TField::SetAsDateTime(const QDateTime &value) { m_dataSet->SetFieldValue(m_index, value); }
void TField::SetValue(const QVariant &value) { m_dataSet->SetFieldValue(m_index, value); }
// An invalid QVariant stands for null on the way to SetFieldValue, matching what AsVariant returns
// for a null column.
void TField::Clear() { m_dataSet->SetFieldValue(m_index, QVariant()); }

// ---- TDataSet ----

TDataSet::TDataSet() = default;
TDataSet::~TDataSet() = default;

void TDataSet::SetSQL(const QString &sql)
{
    if (m_active)
        throw EDataSetError(QStringLiteral("Cannot change the SQL text of an open data set"));
    // The text is stored before SQLChanged runs, so that step already sees the new statement.
    m_sql = sql;
    SQLChanged();
}

// Names match without regard to case. The pointer leads into m_params and is good only until a
// parameter is added or ListParams replaces the list.
TParam *TDataSet::FindParam(const QString &name)
{
    for (TParam &p : m_params)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

void TDataSet::SetParam(const QString &name, const QVariant &value, TFieldType type)
{
    TParam *p = FindParam(name);
    if (!p) {
        m_params.push_back(TParam{name, type, value, true});
        return;
    }
    p->Value = value;
    p->Bound = true;
    // ftUnknown leaves the earlier type in place, so a caller can change just the value of a
    // parameter that was typed before.
    if (type != ftUnknown)
        p->DataType = type;
}

void TDataSet::Open()
{
    if (m_active)
        return;
    // Fields of an earlier opening are destroyed here, so TField pointers must not be kept across
    // a reopening.
    ClearFields();
    DoOpen();
    // Must be set before the first fetch: if DoFetch throws, Close returns at once unless m_active
    // is true, and DoClose would not run. A throw from DoOpen itself leaves the data set inactive.
    m_active = true;
    m_state = dsBrowse;
    m_bof = true;
    m_recNo = 1;
    try {
        // The first record is read while opening, so an empty result has both m_bof and m_eof true
        // before any call to Next.
        m_eof = !DoFetch();
    } catch (...) {
        Close();
        throw;
    }
}

void TDataSet::Close()
{
    if (!m_active)
        return;
    if (m_state == dsEdit || m_state == dsInsert) {
        // An error while dropping the pending edit is swallowed so that closing still goes on to
        // DoClose.
        try {
            InternalCancel();
        } catch (...) {
        }
    }
    // The flags change before DoClose, so the data set already counts as closed if DoClose throws
    // or calls Close again.
    m_active = false;
    m_state = dsInactive;
    m_eof = true;
    m_bof = true;
    DoClose();
}

void TDataSet::Next()
{
    if (!m_active)
        throw EDataSetError(QStringLiteral("Cannot perform this operation on a closed data set"));
    // Forward-only data sets fetch directly, without scroll events or a posting step. The others
    // go through MoveBy, which does both.
    if (!IsBidirectional()) {
        if (m_eof)
            return;
        m_bof = false;
        ++m_recNo;
        m_eof = !DoFetch();
        return;
    }
    MoveBy(1);
}

// ---- Both ways ----

void TDataSet::CheckActive() const
{
    if (!m_active)
        throw EDataSetError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckBidirectional() const
{
    CheckActive();
    if (!IsBidirectional())
        throw EDataSetError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
}

// Brings the data set to dsBrowse before a move or a new edit. A pending edit is posted, not
// dropped, so an error from Post also stops the operation that called this.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        Post();
    else if (m_state != dsBrowse)
        throw EDataSetError(QStringLiteral("Dataset not in browse mode"));
}

void TDataSet::CheckEditing() const
{
    if (m_state != dsEdit && m_state != dsInsert && m_state != dsSetKey
        && m_state != dsCalcFields && m_state != dsFilter && m_state != dsNewValue)
        throw EDataSetError(QStringLiteral("Dataset not in edit or insert mode"));
}

void TDataSet::DoBeforeScroll()
{
    if (BeforeScroll)
        BeforeScroll(*this);
}

void TDataSet::DoAfterScroll()
{
    if (AfterScroll)
        AfterScroll(*this);
}

// Finds a valid current record after a post, a cancel or a bookmark jump. It tries the current
// record, then the next, then the prior one; if all three fail the view is empty and both end
// flags are set.
void TDataSet::Resync()
{
    if (GetRecord(gmCurrent) != grOK) {
        // The current record left the view: the nearest one that is still in it.
        if (GetRecord(gmNext) != grOK && GetRecord(gmPrior) != grOK) {
            m_bof = m_eof = true;
            return;
        }
    }
    m_bof = m_eof = false;
}

void TDataSet::First()
{
    CheckBidirectional();
    CheckBrowseMode();
    DoBeforeScroll();
    // InternalFirst has to leave the cursor before the first record, because the gmNext that
    // follows is what lands on it. Last mirrors this with InternalLast and gmPrior.
    InternalFirst();
    const bool found = GetRecord(gmNext) == grOK;
    m_bof = true;
    // With no record found, m_bof and m_eof are both true, as for an empty result after Open.
    m_eof = !found;
    CursorChanged();
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBidirectional();
    CheckBrowseMode();
    DoBeforeScroll();
    InternalLast();
    const bool found = GetRecord(gmPrior) == grOK;
    m_eof = true;
    m_bof = !found;
    CursorChanged();
    DoAfterScroll();
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

// Returns the number of records really passed. From record 3 of 5, a distance of 4 reaches records
// 4 and 5, fails on the third step, sets m_eof and returns 2. Arriving at the last record does not
// set m_eof; only the attempt to go beyond it does.
int TDataSet::MoveBy(int distance)
{
    CheckBidirectional();
    CheckBrowseMode();
    if ((distance > 0 && m_eof) || (distance < 0 && m_bof) || distance == 0)
        return 0;
    DoBeforeScroll();
    int moved = 0;
    const TGetMode mode = distance > 0 ? gmNext : gmPrior;
    for (int i = 0; i < std::abs(distance); ++i) {
        if (GetRecord(mode) != grOK) {
            if (distance > 0)
                m_eof = true;
            else
                m_bof = true;
            break;
        }
        m_bof = m_eof = false;
        ++moved;
    }
    CursorChanged();
    DoAfterScroll();
    return moved;
}

// An empty data set yields an empty bookmark, which GotoBookmark ignores, so saving and restoring
// a position needs no special case.
TBookmark TDataSet::GetBookmark()
{
    CheckBidirectional();
    if (IsEmpty())
        return TBookmark();
    return GetBookmarkData();
}

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    CheckBidirectional();
    if (bookmark.isEmpty())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark);
    // The bookmarked record may no longer be in the view; Resync then settles on a neighbour.
    Resync();
    CursorChanged();
    DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    // An empty bookmark sorts before a filled one: only a empty gives 0 - 1 = -1, only b empty
    // gives 1, and both empty give 0.
    if (a.isEmpty() || b.isEmpty())
        return int(!a.isEmpty()) - int(!b.isEmpty());
    return a < b ? -1 : b < a ? 1 : 0;
}

bool TDataSet::BookmarkValid(const TBookmark &bookmark)
{
    return !bookmark.isEmpty();
}

// The base version searches nothing and reports no match; a data set that can search has to
// override it, and Lookup likewise.
bool TDataSet::Locate(const QString &, const QVariantList &, int)
{
    CheckBidirectional();
    return false;
}

QVariantList TDataSet::Lookup(const QString &, const QVariantList &, const QString &)
{
    CheckBidirectional();
    return {};
}

void TDataSet::Edit()
{
    CheckBidirectional();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    // With no record to edit, the call turns into an insert, so the state afterwards may be
    // dsInsert instead of dsEdit.
    if (IsEmpty()) {
        Append();
        return;
    }
    CheckBrowseMode();
    if (!CanModify())
        throw EDataSetError(QStringLiteral("Cannot modify a read-only dataset"));
    InternalEdit();
    m_state = dsEdit;
}

void TDataSet::Insert()
{
    CheckBidirectional();
    // A row still being edited or inserted is posted before the new one is started.
    CheckBrowseMode();
    if (!CanModify())
        throw EDataSetError(QStringLiteral("Cannot modify a read-only dataset"));
    // Runs before the state changes, so if it throws the data set stays in dsBrowse.
    InternalInitRecord();
    m_state = dsInsert;
    CursorChanged();
    DoAfterInsert();
}

void TDataSet::Append()
{
    // Records of these data sets are appended at the end whatever the order: a new record
    // has no place before it is posted.
    Insert();
}

void TDataSet::Post()
{
    CheckActive();
    // Nothing is pending in these two states, so the call only returns to dsBrowse, without
    // InternalPost or AfterPost.
    if (m_state == dsSetKey || m_state == dsBrowse) {
        m_state = dsBrowse;
        return;
    }
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDataSetError(QStringLiteral("Dataset not in edit or insert mode"));
    // If this throws, m_state keeps dsEdit or dsInsert, so the user's row can be corrected and
    // posted again or dropped with CancelEdit.
    InternalPost();
    m_state = dsBrowse;
    Resync();
    CursorChanged();
    if (AfterPost)
        AfterPost(*this);
}

void TDataSet::CancelEdit()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    InternalCancel();
    m_state = dsBrowse;
    Resync();
    CursorChanged();
}

void TDataSet::Delete()
{
    CheckBidirectional();
    // A row that was never posted is only cancelled: InternalDelete and AfterDelete are not
    // reached. In dsEdit, by contrast, CheckBrowseMode below posts the changes before the record
    // is deleted.
    if (m_state == dsInsert) {
        CancelEdit();
        return;
    }
    if (IsEmpty())
        throw EDataSetError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    CheckBrowseMode();
    if (!CanModify())
        throw EDataSetError(QStringLiteral("Cannot modify a read-only dataset"));
    InternalDelete();
    m_state = dsBrowse;
    if (AfterDelete)
        AfterDelete(*this);
}

// The three filter setters only store their values; no record is read again here.
void TDataSet::SetFilterText(const QString &text) { m_filterText = text; }
void TDataSet::SetFiltered(bool value) { m_filtered = value; }
void TDataSet::SetFilterOptions(int options) { m_filterOptions = options; }

// The end point of all TField setters, including Clear. It refuses every write, so a data set with
// editable fields must override it.
void TDataSet::SetFieldValue(int col, const QVariant &)
{
    throw EDataSetError(QStringLiteral("Field '%1' cannot be modified").arg(Field(col)->FieldName));
}

// These defaults throw on a closed or forward-only data set and otherwise do nothing, so a data
// set that moves both ways must supply its own versions.
void TDataSet::InternalFirst() { CheckBidirectional(); }
void TDataSet::InternalLast() { CheckBidirectional(); }
// Lets forward-only data sets serve gmNext through DoFetch. A data set that moves both ways must
// override it, since every mode that passes the check here ends in the same fetch.
TDataSet::TGetResult TDataSet::GetRecord(TGetMode mode)
{
    if (mode != gmNext)
        CheckBidirectional();
    return DoFetch() ? grOK : grEOF;
}
TBookmark TDataSet::GetBookmarkData() { CheckBidirectional(); return {}; }
void TDataSet::InternalGotoBookmark(const TBookmark &) { CheckBidirectional(); }
void TDataSet::InternalEdit() { CheckBidirectional(); }
void TDataSet::InternalInitRecord() { CheckBidirectional(); }
void TDataSet::InternalPost() { CheckBidirectional(); }
void TDataSet::InternalCancel() {}
void TDataSet::InternalDelete() { CheckBidirectional(); }
void TDataSet::DoAfterInsert()
{
    if (AfterInsert)
        AfterInsert(*this);
}

// Names match without regard to case, and with duplicate column names the first one wins.
// FieldByName throws where this returns null.
TField *TDataSet::FindField(const QString &name) const
{
    for (const auto &f : m_fields)
        if (f->FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return f;
    throw EDataSetError(QStringLiteral("Field '%1' not found").arg(name));
}

bool TDataSet::ValueAsBoolean(int col)
{
    return ValueAsLargeInt(col) != 0;
}

TTimeStamp TDataSet::ValueAsTimeStamp(int col)
{
    return TTimeStamp::FromDateTime(ValueAsDateTime(col));
}

bool TDataSet::ValueAsUtf8(int, QByteArrayView &)
{
    return false;
}

// Goes through the text form and not through a double, so the decimal digits are kept as
// ValueAsString gives them.
TBcd TDataSet::ValueAsBcd(int col)
{
    TBcd b;
    if (!TryStrToBcd(ValueAsString(col), b))
        throw EDataSetError(QStringLiteral("Value of field '%1' is not a decimal number")
                                .arg(Field(col)->FieldName));
    return b;
}

TField *TDataSet::AddField(const QString &name, TFieldType type, int size, int precision,
                           int scale)
{
    // The index is the field count before the push, so columns must be added in the order in which
    // the ValueAs methods number them.
    auto f = std::make_unique<TField>(this, int(m_fields.size()));
    f->FieldName = name;
    f->DisplayLabel = name;
    f->DataType = type;
    f->Size = size;
    f->Precision = precision;
    f->Scale = scale;
    m_fields.push_back(std::move(f));
    // The data set owns the field. The pointer survives later AddField calls, since only the
    // unique_ptr moves when the list grows, and ends with ClearFields.
    return m_fields.back().get();
}

// Rebuilds the parameter list in the order of names. Repeats differing only in case are merged,
// known parameters keep their value and type, and those not named are dropped. With "id" bound to
// 5, the names "ID", "name", "id" give "id" still bound to 5 and an unbound "name".
void TDataSet::ListParams(const QStringList &names)
{
    std::vector<TParam> listed;
    for (const QString &name : names) {
        const bool seen = std::any_of(listed.begin(), listed.end(), [&](const TParam &p) {
            return p.Name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (seen)
            continue;
        const TParam *old = FindParam(name);
        listed.push_back(old ? *old : TParam{name, ftUnknown, QVariant(), false});
    }
    // Replaced only at the end, because FindParam reads the old list during the loop.
    m_params = std::move(listed);
}

void TDataSet::ClearFields()
{
    m_fields.clear();
}

// Does nothing in the base class and leaves a pending edit alone; CancelEdit is the call that
// drops one.
void TDataSet::Cancel() {}
