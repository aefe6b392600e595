/*
 * Turns an export component's settings and record source into the columns, formats and row cells
 * that a writer works with. TTabrixColumns::Build decides which source columns take part and fills
 * in their properties; CalcWidths then widens those columns by reading records. Both take a fresh
 * TOwnerSettings from the owner and look up its name=value lists by column name. TTabrixFormats
 * supplies the pattern for a column's type, with defaults made from the process's format settings.
 * A TTabrixRow holds the cells of a record; SortIndex must run after the last Add and before
 * SetValue, which finds cells by binary search.
 */
#include "writers/office/Tabrix4Types.h"

#include "core/meta/DataSet.h"
#include "writers/office/Tabrix4.h"
#include "writers/office/Tabrix4Common.h"
#include "writers/office/Tabrix4CustomSource.h"
#include "writers/office/Tabrix4GridSources.h"

#include <algorithm>

namespace Office {

// ---- Name=value lists ----

QString ListName(const QString &line)
{
    // Only the first '=' splits, so "A=B=C" has the name "A". A line without one is all name here,
    // though ListIndexOfName passes over such a line.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

namespace {

// The first match wins when a name occurs twice. Case is ignored but spaces count: "Total =5" is
// not found under "Total".
int ListIndexOfName(const QStringList &list, const QString &name)
{
    for (int i = 0; i < list.size(); ++i) {
        const QString &line = list.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

// A missing name gives a null string, while "Total=" gives an empty one that is not null. Build
// tests isNull() to tell "not set" from "set to nothing", so the two results must stay distinct.
QString ListValue(const QStringList &list, const QString &name)
{
    const int i = ListIndexOfName(list, name);
    if (i < 0)
        return QString();
    const QString &line = list.at(i);
    // Everything after the first '=' belongs to the value: "A=B=C" yields "B=C".
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

bool ListHasName(const QStringList &list, const QString &name)
{
    return ListIndexOfName(list, name) >= 0;
}

// ---- TTabrixFormats ----

const TTabrixFormats::TDefaults &TTabrixFormats::Defaults()
{
    // Built once, on first use. Later changes of the process's settings do not reach these
    // patterns, whereas the constructor and FormatSettings() read the settings again on each call.
    static const TDefaults defaults = [] {
        const TFormatSettings &fs = TFormatSettings::Default();
        const QString t = fs.ThousandSeparator;
        TDefaults d;
        // arg() replaces both marks: with "," between thousands this gives "#,###,##0", and with
        // "." as decimal separator the float format becomes "#,###,##0.00".
        d.IntegerFormat = QStringLiteral("#%1###%1##0").arg(t);
        d.FloatFormat = d.IntegerFormat + fs.DecimalSeparator + QStringLiteral("00");
        d.DateFormat = fs.ShortDateFormat;
        d.TimeFormat = fs.ShortTimeFormat;
        d.DateTimeFormat = fs.ShortDateFormat + QLatin1Char(' ') + fs.ShortTimeFormat;
        // The symbol goes in front, quoted so that no letter of it reads as a pattern
        // character; the process's settings place currency symbols before the number.
        d.CurrencyFormat = fs.CurrencyString.isEmpty()
                               ? d.FloatFormat
                               : QLatin1Char('"') + fs.CurrencyString + QLatin1Char('"')
                                     + d.FloatFormat;
        return d;
    }();
    return defaults;
}

TTabrixFormats::TTabrixFormats(QObject *parent) : TPersistent(parent)
{
    const TFormatSettings &fs = TFormatSettings::Default();
    DecimalSeparator = fs.DecimalSeparator;
    ThousandSeparator = fs.ThousandSeparator;
    DateSeparator = fs.DateSeparator;
    TimeSeparator = fs.TimeSeparator;
    const TDefaults &d = Defaults();
    m_integerFormat = d.IntegerFormat;
    m_floatFormat = d.FloatFormat;
    m_dateFormat = d.DateFormat;
    m_timeFormat = d.TimeFormat;
    m_dateTimeFormat = d.DateTimeFormat;
    m_currencyFormat = d.CurrencyFormat;
    m_booleanTrue = QStringLiteral("true");
    m_booleanFalse = QStringLiteral("false");
}

TTabrixFormats::~TTabrixFormats() = default;

// An empty value means "back to the default", as in the date, time and currency setters; the two
// boolean texts likewise return to "true" and "false".
void TTabrixFormats::SetIntegerFormat(const QString &value)
{
    m_integerFormat = value.isEmpty() ? Defaults().IntegerFormat : value;
}

// Stored as given: an empty float format stays empty and is not replaced by the default.
void TTabrixFormats::SetFloatFormat(const QString &value) { m_floatFormat = value; }

void TTabrixFormats::SetDateFormat(const QString &value)
{
    m_dateFormat = value.isEmpty() ? Defaults().DateFormat : value;
}

void TTabrixFormats::SetTimeFormat(const QString &value)
{
    m_timeFormat = value.isEmpty() ? Defaults().TimeFormat : value;
}

void TTabrixFormats::SetDateTimeFormat(const QString &value)
{
    m_dateTimeFormat = value.isEmpty() ? Defaults().DateTimeFormat : value;
}

void TTabrixFormats::SetCurrencyFormat(const QString &value)
{
    m_currencyFormat = value.isEmpty() ? Defaults().CurrencyFormat : value;
}

void TTabrixFormats::SetBooleanTrue(const QString &value)
{
    m_booleanTrue = value.isEmpty() ? QStringLiteral("true") : value;
}

void TTabrixFormats::SetBooleanFalse(const QString &value)
{
    m_booleanFalse = value.isEmpty() ? QStringLiteral("false") : value;
}

// Trimmed, so a text made of spaces alone ends up empty.
void TTabrixFormats::SetNULLString(const QString &value) { m_nullString = value.trimmed(); }

TFormatSettings TTabrixFormats::FormatSettings() const
{
    // A copy, so the four separators set here leave the process's shared settings untouched.
    TFormatSettings fs = TFormatSettings::Default();
    fs.DecimalSeparator = DecimalSeparator;
    fs.ThousandSeparator = ThousandSeparator;
    fs.DateSeparator = DateSeparator;
    fs.TimeSeparator = TimeSeparator;
    return fs;
}

void TTabrixFormats::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TTabrixFormats *>(source);
    // qobject_cast gives null for a null source as well as for another class, so both cases go to
    // the base class.
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    // Going through the setters applies their rules, the fallback to defaults and the trimming, to
    // the copied values too.
    SetIntegerFormat(s->m_integerFormat);
    SetFloatFormat(s->m_floatFormat);
    SetDateFormat(s->m_dateFormat);
    SetTimeFormat(s->m_timeFormat);
    SetDateTimeFormat(s->m_dateTimeFormat);
    SetCurrencyFormat(s->m_currencyFormat);
    SetBooleanTrue(s->m_booleanTrue);
    SetBooleanFalse(s->m_booleanFalse);
    SetNULLString(s->m_nullString);
    DecimalSeparator = s->DecimalSeparator;
    ThousandSeparator = s->ThousandSeparator;
    DateSeparator = s->DateSeparator;
    TimeSeparator = s->TimeSeparator;
    KeepOriginalFormat = s->KeepOriginalFormat;
}

// ---- TTabrixColumn ----

TTabrixColumn::TTabrixColumn() = default;
TTabrixColumn::~TTabrixColumn() = default;

TTabrixColumns *TTabrixColumn::Columns() const
{
    // The cast is unchecked, so a TTabrixColumn may only be placed in a TTabrixColumns.
    return static_cast<TTabrixColumns *>(Collection());
}

void TTabrixColumn::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TTabrixColumn *>(source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    Index = s->Index;
    ColType = s->ColType;
    FieldType = s->FieldType;
    Name = s->Name;
    Caption = s->Caption;
    Width = s->Width;
    Align = s->Align;
    Format = s->Format;
    SQLType = s->SQLType;
    Length = s->Length;
    IsBlob = s->IsBlob;
    IsMemo = s->IsMemo;
    Visible = s->Visible;
}

// ---- TTabrixColumns ----

namespace {

/// The owner's settings as the column model sees them. Settings that a component may or may
/// not publish are read by their published names; an unpublished one counts as absent.
struct TOwnerSettings
{
    QStringList ExportedFields;
    TTabrixSourceRefs Source;
    bool OnlyVisibleFields = false;
    // Points at the owner's own object, not at a copy; null when the component publishes none.
    const TTabrixFormats *Formats = nullptr;
    QStringList UserFormats;
    QStringList ColumnsWidth;
    QStringList Captions;
    // Tells a component without a ColumnsAlign property from one whose list is empty. Only when
    // the property exists does Build align by column type.
    bool HasColumnsAlign = false;
    QStringList ColumnsAlign;
    QStringList ColumnsLength;
    bool AutoCalcColWidth = false;
    int SkipRecCount = 0;
    int ExportRecCount = 0;
};

TOwnerSettings ReadOwnerSettings(QObject *owner)
{
    TOwnerSettings s;
    // For any other owner the struct keeps its initial values: no exported fields, no formats and
    // no record limit.
    const auto *component = qobject_cast<const TTabrix4 *>(owner);
    if (!component)
        return s;
    s.ExportedFields = component->ExportedFields();
    s.Source = component->SourceRefs();
    s.OnlyVisibleFields = component->OnlyVisibleFields;
    s.SkipRecCount = component->SkipRecCount;
    s.ExportRecCount = component->ExportRecCount;
    // property() returns an invalid QVariant for a name the component does not have. That converts
    // to a null pointer, an empty list or false, so a missing setting needs no case of its own.
    s.Formats = qobject_cast<const TTabrixFormats *>(
        owner->property("Formats").value<QObject *>());
    s.UserFormats = owner->property("UserFormats").toStringList();
    s.ColumnsWidth = owner->property("ColumnsWidth").toStringList();
    s.Captions = owner->property("Captions").toStringList();
    const QVariant align = owner->property("ColumnsAlign");
    s.HasColumnsAlign = align.isValid();
    s.ColumnsAlign = align.toStringList();
    s.ColumnsLength = owner->property("ColumnsLength").toStringList();
    s.AutoCalcColWidth = owner->property("AutoCalcColWidth").toBool();
    return s;
}

/// Decimal digits of 2^(8 * size), plus a third for thousands separators when the format has
/// ",", plus the point and the characters after it that are not ",".
int DigitWidth(int size, const QString &format)
{
    // Decimal digits of 2^(8*size): size * 8 * log10(2), rounded up.
    static const int digits[] = {1, 3, 5, 8, 10, 13, 15, 17, 20};
    int width = digits[qBound(0, size, 8)];
    // Four bytes with "#,###,##0" need 10 + 10 / 3 = 13 characters. Eight bytes with
    // "#,###,##0.00" need 20 + 6, then 1 for the point and 2 for the decimals, 29 in all.
    if (format.contains(QLatin1Char(',')))
        width += width / 3;
    const qsizetype dot = format.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        ++width;
        for (qsizetype i = dot + 1; i < format.size(); ++i)
            if (format.at(i) != u',')
                ++width;
    }
    return width;
}

// A result of 0 means that digits do not decide the width; Build then keeps the field's display
// width or size.
int FieldDataSize(TFieldType type)
{
    switch (type) {
    case ftSmallint: return 2;
    case ftInteger: return 4;
    case ftFloat: case ftLargeint: return 8;
    default: return 0;
    }
}

QString FieldSQLType(const TField *field)
{
    switch (field->DataType) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar:
        return QStringLiteral("CHAR(%1)").arg(field->Size);
    case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftLargeint:
        return QStringLiteral("INTEGER");
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
        return QStringLiteral("DOUBLE PRECISION");
    case ftDate: case ftTime: case ftDateTime:
        return QStringLiteral("DATE");
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftOraBlob:
        return QStringLiteral("BLOB");
    case ftOraClob:
        return QStringLiteral("CLOB");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

// Serves columns with no TField behind them, so the column width takes the place of a field size
// in CHAR.
QString ColTypeSQLType(TTabrixColType type, int width)
{
    switch (type) {
    case ectFloat: case ectCurrency: return QStringLiteral("DOUBLE PRECISION");
    case ectDate: case ectTime: case ectDateTime: return QStringLiteral("DATE");
    case ectString: return QStringLiteral("CHAR(%1)").arg(width);
    case ectInteger: case ectBigint: case ectBoolean: return QStringLiteral("INTEGER");
    default: return QString();
    }
}

// The formats pointer must not be null; Build tests it before calling. Types without a pattern,
// strings and booleans among them, get an empty format.
QString TypeFormat(const TTabrixFormats *formats, TTabrixColType type)
{
    switch (type) {
    case ectFloat: return formats->FloatFormat();
    case ectCurrency: return formats->CurrencyFormat();
    case ectDate: return formats->DateFormat();
    case ectTime: return formats->TimeFormat();
    case ectDateTime: return formats->DateTimeFormat();
    case ectInteger: case ectBigint: return formats->IntegerFormat();
    default: return QString();
    }
}

// The whole trimmed text has to be a number: " 12 " gives 12, but "12px" gives the fallback.
int ToNumber(const QString &text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

/// The name of column \a i of a list or a string grid: its caption (the string grid's
/// first fixed row), else "Column<i>".
QString TextSourceColumnName(const TTabrixSourceRefs &source, int i)
{
    QString name;
    if (source.Kind == esListView && source.ListView)
        name = source.ListView->ColumnCaption(i);
    else if (source.Kind == esStringGrid && source.StringGrid
             && source.StringGrid->FixedRows() > 0)
        name = source.StringGrid->Cell(i, 0);
    // FindSourceColumn compares against this name as well, so a third column without a caption can
    // be exported by listing "Column2".
    return name.isEmpty() ? QStringLiteral("Column%1").arg(i) : name;
}

/// The width in characters of column \a i of a list or a grid: its pixel width over the
/// width of "X" on the control's canvas (integer division). A canvas that measures "X" as
/// nothing counts 8 pixels, as a control without a canvas does.
int ControlColumnWidth(const TTabrixSourceRefs &source, int i)
{
    const TTabrixControl *control = nullptr;
    int pixels = 0;
    if (source.Kind == esListView && source.ListView) {
        control = source.ListView;
        pixels = source.ListView->ColumnWidth(i);
    } else if (source.Kind == esDBGrid && source.DBGrid) {
        control = source.DBGrid;
        // Column() uses at(), which throws outside the range, so the index is tested first. The
        // list and the string grid answer 0 by themselves.
        pixels = i >= 0 && i < source.DBGrid->ColumnCount() ? source.DBGrid->Column(i).Width : 0;
    } else if (source.Kind == esStringGrid && source.StringGrid) {
        control = source.StringGrid;
        pixels = source.StringGrid->ColWidth(i);
    }
    // A 64-pixel column is 64 / 7 = 9 characters wide when "X" measures 7 pixels, and 8 wide when
    // it measures 8. The test on x also keeps the division away from zero.
    const int x = TextWidthInControl(control, QStringLiteral("X"));
    return pixels / (x > 0 ? x : 8);
}

/// Position of the source column named by line \a i of ExportedFields (or the i-th column
/// without such lines); -1 when there is none. \a alias receives the alias of a name=alias
/// line.
int FindSourceColumn(const TOwnerSettings &s, int i, bool includeBlobs, QString &alias)
{
    alias.clear();
    if (s.ExportedFields.isEmpty()) {
        // Blob fields are dropped in this branch unless asked for. A blob named in ExportedFields
        // is taken whatever includeBlobs says.
        if (s.Source.Kind == esDataSet || s.Source.Kind == esDBGrid) {
            const TField *f = SourceField(s.Source, i);
            if (!f || (f->IsBlob() && !includeBlobs))
                return -1;
        }
        return i;
    }
    const QString &line = s.ExportedFields.at(i);
    switch (s.Source.Kind) {
    case esDataSet: {
        if (!s.Source.DataSet)
            return -1;
        // "CUSTNO=Customer" looks up CUSTNO and hands back "Customer" as the alias. "CUSTNO="
        // leaves the alias empty, and Build then uses the field's name.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        if (eq >= 0)
            alias = line.mid(eq + 1);
        const TField *f = s.Source.DataSet->FindField(name);
        // The field's own index and not i: columns are later read by their position in the source,
        // while i only counts lines of ExportedFields.
        return f ? f->Index() : -1;
    }
    case esDBGrid: {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        if (eq >= 0)
            alias = line.mid(eq + 1);
        // The first grid column showing the named field decides. It is accepted only if the field
        // can be found in the data set, since a grid column may name one that is not there.
        for (int c = 0; s.Source.DBGrid && c < s.Source.DBGrid->ColumnCount(); ++c)
            if (s.Source.DBGrid->Column(c).FieldName.compare(name, Qt::CaseInsensitive) == 0)
                return SourceField(s.Source, c) ? c : -1;
        return -1;
    }
    case esListView: case esStringGrid:
        // Lines are not split here: the whole line, any '=' included, is compared with the column
        // name, and no alias is returned. The custom source below is searched the same way.
        for (int c = 0; c < SourceColumnCount(s.Source); ++c)
            if (TextSourceColumnName(s.Source, c).compare(line, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    case esCustom:
        return s.Source.CustomSource ? s.Source.CustomSource->Columns()->IndexOfName(line) : -1;
    default:
        return -1;
    }
}

} // namespace

TTabrixColumns::TTabrixColumns(QObject *owner, TTextFilter textFilter)
    : TCollection(TCollection::ItemClass<TTabrixColumn>(), owner),
      m_owner(owner),
      m_textFilter(std::move(textFilter))
{
}

TTabrixColumns::~TTabrixColumns() = default;

// Rebuilds the collection in two passes: the first settles which source columns take part, the
// second fills in their properties. Within the second the order counts, because Name is the key
// into every settings list and the SQL type may need the finished width.
void TTabrixColumns::Build(bool includeBlobs)
{
    const TOwnerSettings s = ReadOwnerSettings(m_owner);
    Clear();
    const int n = s.ExportedFields.isEmpty() ? SourceColumnCount(s.Source)
                                             : int(s.ExportedFields.size());
    std::vector<QString> aliases;
    for (int i = 0; i < n; ++i) {
        QString alias;
        const int index = FindSourceColumn(s, i, includeBlobs, alias);
        if (index < 0)
            continue;
        // Index is the position in the source, which parts from the place in this collection once
        // a column is skipped: with source columns 0, 1 and 2 and a blob left out at 1, the Index
        // values are 0 and 2. The aliases grow in step with the collection, so they are read by
        // place and not by Index.
        Add()->Index = index;
        aliases.push_back(alias);
    }
    for (int c = 0; c < Count(); ++c) {
        TTabrixColumn *col = Items(c);
        const TField *field = nullptr;
        const TtbCustomColumn *custom = nullptr;
        field = SourceField(s.Source, col->Index);
        if (s.Source.Kind == esCustom && s.Source.CustomSource)
            custom = s.Source.CustomSource->Columns()->Items(col->Index);
        const bool textSource = s.Source.Kind == esListView || s.Source.Kind == esStringGrid;

        // Name, type
        if (field) {
            // An alias replaces the field name for good: with "CUSTNO=Customer" the lines of
            // Captions, ColumnsWidth and the other lists must start with "Customer=" to apply.
            col->Name = aliases[size_t(c)].isEmpty() ? field->FieldName : aliases[size_t(c)];
            col->ColType = FieldTypeToColType(field);
            col->FieldType = field->DataType;
        } else if (custom) {
            col->Name = custom->ColumnName();
            col->ColType = custom->ColumnType;
        } else if (textSource) {
            col->Name = TextSourceColumnName(s.Source, col->Index);
            col->ColType = ectString;
        }
        // Caption
        const QString caption = ListValue(s.Captions, col->Name);
        // A line "Total=" is not null and therefore sets an empty caption; only a missing line
        // lets the source's own caption through.
        if (!caption.isNull())
            col->Caption = caption;
        else if (s.Source.Kind == esDBGrid && s.Source.DBGrid)
            col->Caption = s.Source.DBGrid->ColumnTitle(col->Index);
        else if (field)
            col->Caption = field->DisplayLabel.isEmpty() ? field->FieldName : field->DisplayLabel;
        else if (textSource)
            col->Caption = col->Name;
        else if (custom)
            col->Caption = custom->Caption;
        // Width
        const QString width = ListValue(s.ColumnsWidth, col->Name);
        // A listed width wins over the other rules, even when it is no number, which gives 0.
        // CalcWidths leaves such a column alone.
        if (!width.isNull()) {
            col->Width = ToNumber(width, 0);
        } else if (s.AutoCalcColWidth) {
            // Starts from nothing, since CalcWidths only ever widens a column.
            col->Width = 0;
        } else if (textSource || s.Source.Kind == esDBGrid) {
            // A grid column is as wide as the grid shows it, whatever its field's width.
            col->Width = ControlColumnWidth(s.Source, col->Index);
        } else if (field) {
            col->Width = field->DisplayWidth > 0 ? field->DisplayWidth : field->Size;
            // For the types FieldDataSize knows, the digits and the format replace the display
            // width: an ftInteger with "#,###,##0" becomes 13 wide, whatever its DisplayWidth.
            const int size = FieldDataSize(field->DataType);
            if (s.Formats && size > 0)
                col->Width = DigitWidth(size, field->DataType == ftFloat
                                                  ? s.Formats->FloatFormat()
                                                  : s.Formats->IntegerFormat());
            // The limit holds for widths taken from a field: a text field of size 250 without a
            // display width gets 100. Listed, grid and custom widths are not cut.
            col->Width = qMin(col->Width, 100);
        } else if (custom) {
            col->Width = custom->Width;
        }
        // Format
        if (s.Formats)
            col->Format = TypeFormat(s.Formats, col->ColType);
        // A user format beats the pattern of the type and applies even when the component has no
        // Formats. A line "Total=" clears the pattern.
        const QString userFormat = ListValue(s.UserFormats, col->Name);
        if (!userFormat.isNull())
            col->Format = userFormat;
        // Alignment
        col->Align = 0;
        if (s.HasColumnsAlign) {
            const QString align = ListValue(s.ColumnsAlign, col->Name);
            if (!align.isNull()) {
                const QChar first = align.isEmpty() ? QChar() : align.at(0).toUpper();
                // Only the first letter counts, in either case: C gives 1, R gives 2, and anything
                // else, an empty value included, gives 0.
                col->Align = first == u'C' ? 1 : first == u'R' ? 2 : 0;
            } else if (col->ColType <= ectCurrency) {
                // Compares enumerators by order, so adding or moving one before ectCurrency in
                // TTabrixColType changes which columns are aligned this way.
                col->Align = 2;
            } else if (col->ColType == ectBoolean) {
                col->Align = 1;
            }
        }
        // SQL type, length, kinds
        col->SQLType = field ? FieldSQLType(field) : ColTypeSQLType(col->ColType, col->Width);
        if (col->IsString()) {
            if (field)
                col->Length = field->Size;
            else if (custom)
                col->Length = qMin(custom->Size, 255);
            else if (textSource)
                col->Length = 255;
        }
        if (field) {
            col->IsBlob = field->IsBlob();
            col->IsMemo = field->DataType == ftMemo || field->DataType == ftWideMemo
                          || field->DataType == ftFmtMemo;
        }
        col->Visible = true;
    }
}

// Needs the columns Build has made and only widens them, first to their captions if asked, then to
// the longest text found in the records that would be exported.
void TTabrixColumns::CalcWidths(bool withCaptions)
{
    const TOwnerSettings s = ReadOwnerSettings(m_owner);
    // Presence of the name is enough: a column with a line in ColumnsWidth keeps the width Build
    // gave it, whatever the value.
    auto fixed = [&s](const TTabrixColumn *col) { return ListHasName(s.ColumnsWidth, col->Name); };
    if (withCaptions)
        for (int c = 0; c < Count(); ++c)
            if (!fixed(Items(c)))
                Items(c)->Width = qMax(Items(c)->Width, int(Items(c)->Caption.size()));
    // Measuring moves the source through its records, so one that cannot go back is not read and
    // its columns keep the widths reached so far.
    if (!SourceCanReturn(s.Source))
        return;
    // Must be taken before SourceFirst moves the source, or the starting record would be lost.
    const int position = SourceRememberPosition(s.Source);
    SourceFirst(s.Source);
    if (IsSourceEmpty(s.Source))
        return;
    // Skipped records are not measured and do not count towards the limit: with SkipRecCount 2 and
    // ExportRecCount 3, records 3, 4 and 5 are read.
    for (int i = 0; i < s.SkipRecCount && !SourceAtEnd(s.Source, 0); ++i)
        SourceNext(s.Source);
    // Default formats for a component that publishes none. It is declared outside the loop because
    // formats may point at it until the last record is read.
    TTabrixFormats neutral;
    const TTabrixFormats *formats = s.Formats ? s.Formats : &neutral;
    // Prepared once per column, in collection order, so that the record loop does not repeat the
    // work for each cell.
    std::vector<TTabrixCellFormat> prepared;
    for (int c = 0; c < Count(); ++c)
        prepared.push_back(PrepareCellFormat(Items(c), formats));
    int counter = 0;
    QString text;
    QVariant value;
    // An ExportRecCount of 0 means no limit.
    while (!SourceAtEnd(s.Source, counter)
           && (s.ExportRecCount == 0 || counter < s.ExportRecCount)) {
        for (int c = 0; c < Count(); ++c) {
            TTabrixColumn *col = Items(c);
            if (fixed(col))
                continue;
            ReadCellValue(s.Source, col, formats, prepared[size_t(c)], text, value);
            // The filter can change the length of a text, so the width is taken from its result.
            const QString shown = m_textFilter ? m_textFilter(text) : text;
            col->Width = qMax(col->Width, int(shown.size()));
        }
        SourceNext(s.Source);
        ++counter;
    }
    SourceReturnToPosition(s.Source, position);
}

// ---- TTabrixRow ----

TTabrixRow::TTabrixRow(TTabrixColumns *columns, TTabrixFormats *formats)
    : m_columns(columns), m_formats(formats)
{
}

TTabrixRow::~TTabrixRow() = default;

// The new cell is not yet in m_index, so SetValue cannot find it until SortIndex has run.
TTabrixCol *TTabrixRow::Add(const QString &name, int columnIndex)
{
    auto item = std::make_unique<TTabrixCol>();
    item->Name = name.trimmed();
    item->Index = columnIndex;
    // A back pointer only; the row owns the cell through m_items.
    item->Row = this;
    m_items.push_back(std::move(item));
    // Cells are allocated one by one, so this pointer stays valid while m_items grows, until the
    // cell is deleted or the row cleared.
    return m_items.back().get();
}

void TTabrixRow::Clear()
{
    m_items.clear();
    // The index holds positions in m_items and must be emptied along with it.
    m_index.clear();
}

void TTabrixRow::Delete(int index)
{
    // The index must be an existing position; the cell is destroyed with its entry.
    m_items.erase(m_items.begin() + index);
    // Cells behind the deleted one have moved down by one, so the positions in m_index have to be
    // rebuilt.
    SortIndex();
}

void TTabrixRow::SortIndex()
{
    m_index.clear();
    for (int i = 0; i < Count(); ++i)
        m_index.emplace_back(m_items[size_t(i)]->Name.toCaseFolded(), i);
    // Stable, so that cells with equal names keep the order in which they were added. Adding "Id",
    // "Name" and "ID" gives the entries (id, 0), (id, 2) and (name, 1).
    std::stable_sort(m_index.begin(), m_index.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

void TTabrixRow::SetValue(const QString &name, const QString &text, const QVariant &value)
{
    // Must be normalised just as Add and SortIndex do it, trimmed and case-folded, or the binary
    // search would miss its entry.
    const QString key = name.trimmed().toCaseFolded();
    auto it = std::lower_bound(
        m_index.begin(), m_index.end(), key,
        [](const auto &entry, const QString &k) { return entry.first < k; });
    // lower_bound stops at the first entry not below the key, which may be another name, hence the
    // second test. A name the row does not have is ignored.
    if (it == m_index.end() || it->first != key)
        return;
    // With duplicate names only the cell added first is filled; the others keep what they hold.
    TTabrixCol *item = m_items[size_t(it->second)].get();
    item->Text = text;
    item->Value = value;
}

} // namespace Office
