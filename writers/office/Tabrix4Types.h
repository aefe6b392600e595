#pragma once

// The data model of the office export components: value types of columns, the kinds of record
// source, the value formats of a component (TTabrixFormats), the column model rebuilt from the
// source at the start of every run (TTabrixColumns) and the current row refilled for every
// record (TTabrixRow).
//
// Ownership: a component owns its formats, columns and row; columns and row never own the
// source. Threads: one component, one thread; formatting uses the component's own settings,
// never process-wide ones. Failures: ETabrixError for the family's own faults; a field that
// cannot be read raises the data set's error.

#include "core/system/Collections.h"
#include "core/writers/CoreDataWriter.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class TDataSet;
class TField;

namespace Office {

TW_DECLARE_EXCEPTION(ETabrixError, Exception)

/// Value type of a column; the order is the one the settings of the family store.
enum TTabrixColType {
    ectInteger, ectBigint, ectFloat, ectCurrency, ectDate, ectTime, ectDateTime, ectString,
    ectBoolean, ectUnknown
};

/// Where a component reads its records from.
enum TTabrixSource { esDataSet, esListView, esDBGrid, esStringGrid, esCustom };

/// Number and date patterns, boolean and NULL texts and the separators with which a component
/// formats values. The defaults are made once from the process's format settings (the
/// system's texts do not follow the host's locale, see TFormatSettings).
class TTabrixFormats : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(QChar DecimalSeparator MEMBER DecimalSeparator)
    Q_PROPERTY(QChar ThousandSeparator MEMBER ThousandSeparator)
    Q_PROPERTY(QChar DateSeparator MEMBER DateSeparator)
    Q_PROPERTY(QChar TimeSeparator MEMBER TimeSeparator)
    Q_PROPERTY(QString IntegerFormat READ IntegerFormat WRITE SetIntegerFormat)
    Q_PROPERTY(QString FloatFormat READ FloatFormat WRITE SetFloatFormat)
    Q_PROPERTY(QString DateFormat READ DateFormat WRITE SetDateFormat)
    Q_PROPERTY(QString TimeFormat READ TimeFormat WRITE SetTimeFormat)
    Q_PROPERTY(QString DateTimeFormat READ DateTimeFormat WRITE SetDateTimeFormat)
    Q_PROPERTY(QString CurrencyFormat READ CurrencyFormat WRITE SetCurrencyFormat)
    Q_PROPERTY(QString BooleanTrue READ BooleanTrue WRITE SetBooleanTrue)
    Q_PROPERTY(QString BooleanFalse READ BooleanFalse WRITE SetBooleanFalse)
    Q_PROPERTY(QString NULLString READ NULLString WRITE SetNULLString)
public:
    Q_INVOKABLE explicit TTabrixFormats(QObject *parent = nullptr);
    ~TTabrixFormats() override;

    /// The six default patterns, made once from the process's format settings.
    struct TDefaults
    {
        QString IntegerFormat, FloatFormat, DateFormat, TimeFormat, DateTimeFormat,
            CurrencyFormat;
    };
    static const TDefaults &Defaults();

    QChar DecimalSeparator;
    QChar ThousandSeparator;
    QChar DateSeparator;
    QChar TimeSeparator;
    /// Values are written in their source form, unformatted.
    bool KeepOriginalFormat = false;

    const QString &IntegerFormat() const { return m_integerFormat; }
    const QString &FloatFormat() const { return m_floatFormat; }
    const QString &DateFormat() const { return m_dateFormat; }
    const QString &TimeFormat() const { return m_timeFormat; }
    const QString &DateTimeFormat() const { return m_dateTimeFormat; }
    const QString &CurrencyFormat() const { return m_currencyFormat; }
    const QString &BooleanTrue() const { return m_booleanTrue; }
    const QString &BooleanFalse() const { return m_booleanFalse; }
    const QString &NULLString() const { return m_nullString; }

    /// An empty text selects the default (FloatFormat takes any text as it is).
    void SetIntegerFormat(const QString &value);
    void SetFloatFormat(const QString &value);
    void SetDateFormat(const QString &value);
    void SetTimeFormat(const QString &value);
    void SetDateTimeFormat(const QString &value);
    void SetCurrencyFormat(const QString &value);
    /// An empty text selects "true" / "false".
    void SetBooleanTrue(const QString &value);
    void SetBooleanFalse(const QString &value);
    /// Stored without leading and trailing blanks.
    void SetNULLString(const QString &value);

    /// The process's settings with this object's four separators: every number and date text
    /// of the component is made with these.
    TFormatSettings FormatSettings() const;

    /// From another TTabrixFormats: the nine texts through the setters, the separators and
    /// KeepOriginalFormat; anything else fails as the generic assignment does.
    void Assign(const TPersistent *source) override;

private:
    QString m_integerFormat, m_floatFormat, m_dateFormat, m_timeFormat, m_dateTimeFormat,
        m_currencyFormat, m_booleanTrue, m_booleanFalse, m_nullString;
};

class TTabrixColumns;

/// One exported column: where it sits in the source, its value type, name, caption, width
/// and format.
class TTabrixColumn : public TCollectionItem
{
    Q_OBJECT
public:
    TTabrixColumn();
    ~TTabrixColumn() override;

    TTabrixColumns *Columns() const;

    int Index = -1;                  ///< position of the column in its source
    TTabrixColType ColType = ectString;
    int FieldType = 0;               ///< the source field's TFieldType (data set sources)
    QString Name;                    ///< key of the column in name=value lists and the row
    QString Caption;
    int Width = 0;                   ///< in characters
    int Align = 0;                   ///< 0 left, 1 center, 2 right
    QString Format;                  ///< the column's own pattern, empty for none
    QString SQLType;
    int Length = 0;                  ///< text length of string columns
    bool IsBlob = false;
    bool IsMemo = false;
    bool Visible = true;

    bool IsNumericOrTime() const { return ColType < ectString; }
    bool IsNumber() const { return ColType < ectDate; }
    bool IsString() const { return ColType == ectString; }

    void Assign(const TPersistent *source) override;
};

/// The columns of one run, rebuilt from the source by Build. The owner is the component;
/// the settings that differ between components (Formats, Captions, UserFormats, ColumnsWidth,
/// ColumnsAlign, ColumnsLength, AutoCalcColWidth) are read by their published names, so a
/// component that does not publish Formats builds its columns without type formats.
class TTabrixColumns : public TCollection
{
    Q_OBJECT
public:
    using TTextFilter = std::function<QString(const QString &)>;

    TTabrixColumns(QObject *owner, TTextFilter textFilter);
    ~TTabrixColumns() override;

    TTabrixColumn *Add() { return static_cast<TTabrixColumn *>(TCollection::Add()); }
    TTabrixColumn *Items(int index) const { return ItemAs<TTabrixColumn>(index); }
    QObject *Owner() const { return m_owner; }

    /// Clears and builds the columns anew from the owner's source.
    void Build(bool includeBlobs);
    /// Raises the widths of columns not fixed by ColumnsWidth to the longest text of the
    /// data (and of the captions when \a withCaptions). Sources that cannot return to a
    /// remembered position (a forward-only data set) are not read ahead: their widths come
    /// from the captions and from what the writer measures while it writes.
    void CalcWidths(bool withCaptions);

private:
    QObject *m_owner;
    TTextFilter m_textFilter;
};

class TTabrixRow;

/// One cell of the current record: the formatted text and the typed value.
struct TTabrixCol
{
    QString Name;
    QString Text;
    int Index = -1;        ///< position of the column
    QVariant Value;        ///< null: no value (a NULL, or a text that did not convert)
    TTabrixRow *Row = nullptr;
    /// Text was not made when the row was filled (the component asked for values only);
    /// TTabrix4::CellText makes it.
    bool TextPending = false;
};

/// The current record: one item per column, refilled for every record; after the run the
/// items keep the last record's values.
class TTabrixRow
{
public:
    TTabrixRow(TTabrixColumns *columns, TTabrixFormats *formats);
    ~TTabrixRow();
    TTabrixRow(const TTabrixRow &) = delete;
    TTabrixRow &operator=(const TTabrixRow &) = delete;

    TTabrixCol *Add(const QString &name, int columnIndex);
    void Clear();
    void Delete(int index);
    int Count() const { return int(m_items.size()); }
    TTabrixCol *Items(int index) const { return m_items.at(size_t(index)).get(); }
    /// Sets text and value of the item named \a name (ignoring case; the first such item);
    /// a name that is not in the row stores nothing.
    void SetValue(const QString &name, const QString &text, const QVariant &value);
    /// Rebuilds the name index after items were added.
    void SortIndex();

    TTabrixColumns *Columns() const { return m_columns; }
    TTabrixFormats *Formats() const { return m_formats; }

private:
    TTabrixColumns *m_columns;
    TTabrixFormats *m_formats;
    std::vector<std::unique_ptr<TTabrixCol>> m_items;
    std::vector<std::pair<QString, int>> m_index;   ///< folded name, item position; sorted
};

/// The value of the line named \a name in a name=value list (names compared ignoring case),
/// or a null text when there is none.
QString ListValue(const QStringList &list, const QString &name);
/// Whether the list has a line named \a name.
bool ListHasName(const QStringList &list, const QString &name);
/// The name part of a name=value line (the whole line when it has no "=").
QString ListName(const QString &line);

} // namespace Office
