#pragma once

#include "core/meta/Bcd.h"
#include "core/system/CoreExceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

/// The system's field types. Drivers map their own column types onto these once, when a data
/// set opens; writers only ever see these.
enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
    ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
    ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
    ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo,
    ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended
};

/// Name of a field type as the system writes it ("ftString").
QString FieldTypeName(TFieldType type);
/// True for the types whose values are large objects read whole (BLOB and memo kinds).
bool IsBlobFieldType(TFieldType type);

TW_DECLARE_EXCEPTION(EDataSetError, EDatabaseError)

class TDataSet;

/// What a data set is doing: closed, browsing, or one of the states in which its fields take
/// values (editing a record, a new record, a search key, or a record offered to a filter).
enum TDataSetState {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue
};

/// Options of a filter text (flags).
enum TFilterOption { foCaseInsensitive = 0x1, foNoPartialCompare = 0x2 };
/// Options of Locate (flags).
enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };

/// A place in a data set that can be gone back to (bytes only the data set reads); empty: none.
using TBookmark = QByteArray;

/// A date, time or date-time value to the microsecond, in its parts as drivers give them
/// (QDateTime keeps only milliseconds). A time of day alone carries the system's zero date,
/// 1899-12-30. Naive: no time zone.
struct TTimeStamp
{
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0;
    int Microsecond = 0;   ///< 0 .. 999,999

    QDate Date() const { return QDate(Year, Month, Day); }
    /// As QDateTime (Qt::UTC, so no daylight-saving rule can move it), the microseconds cut
    /// to milliseconds.
    QDateTime ToDateTime() const;
    static TTimeStamp FromDateTime(const QDateTime &value);
};

/// One column of an open data set. Values are read from the data set's current row; a field
/// object lives as long as its data set stays open.
class TField
{
public:
    TField(TDataSet *dataSet, int index);

    QString FieldName;
    QString DisplayLabel;     ///< caption shown for the column; the field name unless set
    TFieldType DataType = ftUnknown;
    int Size = 0;             ///< characters or bytes for text and binary, digits for BCD
    int Precision = 0;
    int Scale = 0;
    int DisplayWidth = 0;     ///< characters needed to show any value
    bool Required = false;    ///< declared NOT NULL

    TDataSet *DataSet() const { return m_dataSet; }
    int Index() const { return m_index; }
    int FieldNo() const { return m_index + 1; }
    bool IsBlob() const { return IsBlobFieldType(DataType); }

    bool IsNull() const;
    QString AsString() const;
    QString AsWideString() const { return AsString(); }
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    TBcd AsBCD() const;
    /// Date, time or date-time value; naive (no time zone), carried as Qt::UTC so that
    /// no daylight-saving rule can move it. Milliseconds: AsTimeStamp keeps microseconds.
    QDateTime AsDateTime() const;
    /// Date, time or date-time value with its microseconds.
    TTimeStamp AsTimeStamp() const;
    /// The text of a string or memo value as UTF-8 bytes held by the data set, without a copy:
    /// valid until the row changes. False when the data set holds the value in another form
    /// (AsString gives its text then). Test IsNull first: NULL gives no bytes.
    bool AsUtf8View(QByteArrayView &out) const;
    /// Raw bytes of a binary or BLOB value; UTF-8 of a text value.
    QByteArray AsBytes() const;
    /// The value by the field's type (a null QVariant for NULL): text, integer, double,
    /// boolean, QDate, QDateTime or bytes.
    QVariant AsVariant() const;

    // Values given to the current record of a data set in edit or insert state.
    void SetAsString(const QString &value);
    void SetAsInteger(qint64 value);
    void SetAsFloat(double value);
    void SetAsBoolean(bool value);
    void SetAsDateTime(const QDateTime &value);
    /// Any of the kinds AsVariant answers; a null QVariant clears the value.
    void SetValue(const QVariant &value);
    void Clear();

    bool ReadOnly = false;    ///< values cannot be given

private:
    TDataSet *m_dataSet;
    int m_index;
};

/// A named parameter of a data set's SQL text.
struct TParam
{
    QString Name;
    TFieldType DataType = ftUnknown;   ///< ftUnknown: bound by the value's own kind
    QVariant Value;                    ///< null QVariant: SQL NULL
    bool Bound = false;                ///< a value (NULL included) was given
};

/// Forward-only cursor over the rows of one statement: the only door from a driver to the
/// writers. A data set is created closed by a source database, gets its SQL text and
/// parameters, is opened, walked with Eof()/Next() and closed. It belongs to one thread.
/// Failures raise EDataSetError (or a subclass) with the driver's diagnostic text.
///
/// A data set over a table the program holds itself (IsBidirectional) also moves back and to
/// either end, goes to bookmarks, edits, appends and deletes records, filters them and finds
/// them by value; the operations below marked "both ways" raise on a forward-only one.
class TDataSet
{
public:
    using TNotifyEvent = std::function<void(TDataSet &)>;
    using TFilterRecordEvent = std::function<bool(TDataSet &)>;

    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet &) = delete;
    TDataSet &operator=(const TDataSet &) = delete;

    QString Name;

    const QString &SQL() const { return m_sql; }
    void SetSQL(const QString &sql);

    std::vector<TParam> &Params() { return m_params; }
    TParam *FindParam(const QString &name);
    /// Sets (adds when missing) the parameter of that name and marks it bound.
    void SetParam(const QString &name, const QVariant &value, TFieldType type = ftUnknown);

    /// Runs the statement and positions on the first row (Eof() when there is none).
    void Open();
    void Close();
    bool Active() const { return m_active; }

    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    /// Number of the current row, counted from 1 (0 when closed or empty); errors about a
    /// value name it.
    virtual qint64 RecNo() const { return m_eof ? 0 : m_recNo; }
    bool IsEmpty() const { return m_active && m_bof && m_eof; }
    void Next();

    TDataSetState State() const { return m_state; }
    virtual bool IsBidirectional() const { return false; }

    // ---- Both ways ----
    /// The first record; Bof() is then true.
    void First();
    /// The last record; Eof() is then true.
    void Last();
    /// The record before; Bof() when there is none (the current record stays).
    void Prior();
    /// Moves \a distance records forward (back when negative); answers the records moved.
    int MoveBy(int distance);
    /// The current record's bookmark (empty on an empty data set).
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark &bookmark);
    /// Below 0, 0 or above 0 as \a a lies before, at or after \b; an empty bookmark lies
    /// before any other.
    virtual int CompareBookmarks(const TBookmark &a, const TBookmark &b);
    virtual bool BookmarkValid(const TBookmark &bookmark);
    /// Goes to the first record whose \a keyFields (";"-separated) hold \a keyValues
    /// (TLocateOption flags); false (and the position kept) when none.
    virtual bool Locate(const QString &keyFields, const QVariantList &keyValues, int options);
    /// The \a resultFields (";"-separated) of the first record whose \a keyFields hold
    /// \a keyValues, nulls when none; the position stays.
    virtual QVariantList Lookup(const QString &keyFields, const QVariantList &keyValues,
                                const QString &resultFields);

    /// Editing: Edit the current record or Insert/Append a new one, give values through the
    /// fields, then Post (write) or CancelEdit (drop). Moving posts a pending edit first.
    void Edit();
    void Insert();
    void Append();
    void Post();
    void CancelEdit();
    void Delete();
    /// Whether records can be edited, appended and deleted.
    virtual bool CanModify() const { return false; }

    /// The filter: a text of the data set's own expression language and/or OnFilterRecord,
    /// both applied while Filtered.
    const QString &Filter() const { return m_filterText; }
    bool Filtered() const { return m_filtered; }
    int FilterOptions() const { return m_filterOptions; }
    virtual void SetFilterText(const QString &text);
    virtual void SetFiltered(bool value);
    virtual void SetFilterOptions(int options);
    /// Asked for each record while Filtered (state dsFilter, the record current); false
    /// hides it.
    TFilterRecordEvent OnFilterRecord;

    TNotifyEvent BeforeScroll;
    TNotifyEvent AfterScroll;
    TNotifyEvent AfterInsert;
    TNotifyEvent AfterPost;
    TNotifyEvent AfterDelete;

    /// Asks the driver to stop the statement this data set runs (Open, a count, a fetch).
    /// The one operation callable from another thread (an abort) while the data set's own
    /// thread waits in the driver; the waiting call then fails with the driver's error.
    /// Nothing happens when the driver cannot cancel or no call is under way (between
    /// fetches the reader stops by itself); this base does nothing.
    virtual void Cancel();

    /// Bound-control notifications of the platform this design comes from; kept as counters so
    /// callers can pair them.
    void DisableControls() { ++m_disableCount; }
    void EnableControls() { if (m_disableCount > 0) --m_disableCount; }

    int FieldCount() const { return int(m_fields.size()); }
    TField *Field(int index) const { return m_fields.at(size_t(index)).get(); }
    TField *FindField(const QString &name) const;
    TField *FieldByName(const QString &name) const;   ///< raises when missing

    // Per-value access for TField, on the current row. Column index is 0-based.
    virtual bool ValueIsNull(int col) = 0;
    virtual QString ValueAsString(int col) = 0;
    virtual qint64 ValueAsLargeInt(int col) = 0;
    virtual double ValueAsFloat(int col) = 0;
    virtual bool ValueAsBoolean(int col);
    virtual TBcd ValueAsBcd(int col);
    virtual QDateTime ValueAsDateTime(int col) = 0;
    /// Microseconds where the data set keeps them; this base gives ValueAsDateTime's.
    virtual TTimeStamp ValueAsTimeStamp(int col);
    virtual QByteArray ValueAsBytes(int col) = 0;
    /// See TField::AsUtf8View; this base holds no bytes.
    virtual bool ValueAsUtf8(int col, QByteArrayView &out);
    /// Gives a value to the current record (edit or insert state); this base refuses.
    virtual void SetFieldValue(int col, const QVariant &value);

protected:
    enum TGetMode { gmCurrent, gmNext, gmPrior };
    enum TGetResult { grOK, grBOF, grEOF, grError };

    // ---- What a data set that moves both ways provides ----
    /// Places the cursor before the first record / after the last one.
    virtual void InternalFirst();
    virtual void InternalLast();
    /// Makes the record current that lies in \a mode's direction from the cursor; an
    /// answer other than grOK leaves the current record as it was.
    virtual TGetResult GetRecord(TGetMode mode);
    virtual TBookmark GetBookmarkData();
    virtual void InternalGotoBookmark(const TBookmark &bookmark);
    virtual void InternalEdit();
    /// A blank new record in the current record's place.
    virtual void InternalInitRecord();
    virtual void InternalPost();
    virtual void InternalCancel();
    virtual void InternalDelete();
    virtual void DoAfterInsert();
    /// Called when the current record changed (a move, a post, a new record, a cancel),
    /// before the after-scroll event: data sets that follow this one catch up here.
    virtual void CursorChanged() {}

    void SetState(TDataSetState state) { m_state = state; }
    void SetBofEof(bool bof, bool eof) { m_bof = bof; m_eof = eof; }
    /// Raises "Dataset not in edit or insert mode" outside those states.
    void CheckEditing() const;
    /// Raises outside browse state, after posting a pending edit.
    void CheckBrowseMode();
    void CheckActive() const;
    void DoBeforeScroll();
    void DoAfterScroll();
    /// Re-reads the current record (after a post or a change of order).
    void Resync();

    /// Called after the SQL text changed (a data set that finds its parameters in the text
    /// lists them here, before it is opened).
    virtual void SQLChanged() {}
    /// Executes the statement and describes the columns with AddField.
    virtual void DoOpen() = 0;
    virtual void DoClose() = 0;
    /// Moves to the next row; false at the end of the data.
    virtual bool DoFetch() = 0;

    TField *AddField(const QString &name, TFieldType type, int size = 0, int precision = 0,
                     int scale = 0);
    /// Makes Params() the parameters \a names in their order, each name once (without regard
    /// to case); a parameter that stays keeps its value and type.
    void ListParams(const QStringList &names);
    void ClearFields();

private:
    QString m_sql;
    std::vector<TParam> m_params;
    std::vector<std::unique_ptr<TField>> m_fields;
    bool m_active = false;
    bool m_eof = true;
    bool m_bof = true;
    qint64 m_recNo = 0;
    int m_disableCount = 0;
    TDataSetState m_state = dsInactive;
    QString m_filterText;
    bool m_filtered = false;
    int m_filterOptions = 0;

    void CheckBidirectional() const;
};
