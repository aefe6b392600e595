/*
 * Turns the text values of query parameters into typed values and moves parameters between a
 * project's list and a data set. GetDataSetParameters fills a list from a data set with names and
 * types, and CopyQueryParameterValues can then bring values over from another list.
 * SetDataSetParameters writes the values into the data set, while CheckQueryParameterValue only
 * tests one. Both convert through ConvertValue, so they judge a text alike as long as the declared
 * type and the data set's type agree.
 */
#include "core/project/QueryParams.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

const QString kNullText = QStringLiteral("Null");

[[noreturn]] void ConversionError(const QString &text, const char *kind, const QString &name)
{
    // The three-argument arg fills all places in one pass, so a "%2" inside the user's text is
    // shown as typed.
    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value for parameter '%3'")
                            .arg(text, QLatin1String(kind), name));
}

QDate ParseDate(const QString &text)
{
    return QDate::fromString(text.trimmed(), Qt::ISODate);
}

QTime ParseTime(const QString &text)
{
    const QString t = text.trimmed();
    QTime time = QTime::fromString(t, Qt::ISODateWithMs);
    // The second format takes a one-digit hour: "9:05" gives 09:05.
    if (!time.isValid())
        time = QTime::fromString(t, QStringLiteral("H:mm"));
    return time;
}

// The first blank becomes "T" to suit the ISO parser: in "2024-03-01 13:45:00" it stands at index
// 10. Marking the result as UTC keeps the clock reading, so 13:45 stays 13:45.
QDateTime ParseDateTime(const QString &text)
{
    QString t = text.trimmed();
    const qsizetype sep = t.indexOf(QLatin1Char(' '));
    if (sep > 0)
        t[sep] = QLatin1Char('T');
    QDateTime value = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!value.isValid()) {
        const QDate date = ParseDate(t);
        if (date.isValid())
            value = QDateTime(date, QTime(0, 0));
    }
    // Naive value, as the data sets carry them: no time zone may shift it.
    if (value.isValid())
        value.setTimeSpec(Qt::UTC);
    return value;
}

/// The value of \a text for a parameter of type \a type; raises EConvertError.
QVariant ConvertValue(const QString &text, TFieldType type, const QString &name)
{
    bool ok = false;
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: {
        // The limit is that of a 32-bit int for these four types: "2147483648" fails here but
        // converts as ftLargeint.
        const int value = text.trimmed().toInt(&ok);
        if (!ok)
            ConversionError(text, "integer", name);
        return value;
    }
    case ftLargeint: {
        const qint64 value = text.trimmed().toLongLong(&ok);
        if (!ok)
            ConversionError(text, "integer", name);
        return value;
    }
    case ftFloat:
    case ftCurrency: {
        const double value = text.trimmed().toDouble(&ok);
        if (!ok)
            ConversionError(text, "floating point", name);
        return value;
    }
    case ftBCD:
    case ftFMTBcd: {
        TBcd bcd;
        if (!TryStrToBcd(text.trimmed(), bcd))
            ConversionError(text, "decimal", name);
        // The exact digits go to the driver as text; a binary float would round them.
        return BcdToPlainText(bcd);
    }
    case ftDate: {
        const QDate date = ParseDate(text);
        if (!date.isValid())
            ConversionError(text, "date", name);
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    }
    case ftTime: {
        const QTime time = ParseTime(text);
        if (!time.isValid())
            ConversionError(text, "time", name);
        // QDateTime needs a date as well; 1899-12-30 is day zero of OLE Automation dates.
        return QDateTime(QDate(1899, 12, 30), time, Qt::UTC);
    }
    case ftDateTime:
    case ftTimeStamp: {
        const QDateTime value = ParseDateTime(text);
        if (!value.isValid())
            ConversionError(text, "date and time", name);
        return value;
    }
    default:
        // Strings and the remaining types keep their text as it is, outer blanks included.
        return text;
    }
}

} // namespace

TQueryParameter::TQueryParameter() : Value(kNullText) {}

QString TQueryParameter::DataTypeName() const
{
    return FieldTypeName(DataType);
}

void TQueryParameter::SetDataTypeName(const QString &name)
{
    FieldTypeFromName(name, DataType);
}

// The text is compared untrimmed: "NULL" is null, but an empty text is not, and fails to convert
// for a number or date type.
bool TQueryParameter::IsNull() const
{
    return Value.compare(kNullText, Qt::CaseInsensitive) == 0;
}

TQueryParameters::TQueryParameters(QObject *parent)
    : TCollection(ItemClass<TQueryParameter>(), parent)
{
}

TQueryParameter *TQueryParameters::Add()
{
    // The cast relies on the item class that the constructor hands to TCollection.
    return static_cast<TQueryParameter *>(TCollection::Add());
}

TQueryParameter *TQueryParameters::FindParam(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->Name == name)
            return GetItem(i);
    }
    return nullptr;
}

// Leaves the type untouched when it returns false, which SetDataTypeName relies on because it
// ignores the result.
bool FieldTypeFromName(const QString &name, TFieldType &type)
{
    for (int i = ftUnknown; i <= ftExtended; ++i) {
        if (FieldTypeName(TFieldType(i)).compare(name, Qt::CaseInsensitive) == 0) {
            type = TFieldType(i);
            return true;
        }
    }
    return false;
}

void GetDataSetParameters(TDataSet *dataSet, TQueryParameters *parameters)
{
    parameters->BeginUpdate();
    // Earlier values are dropped here; to keep them, hold them in another list and copy them back
    // afterwards.
    parameters->Clear();
    for (const TParam &param : dataSet->Params()) {
        TQueryParameter *item = parameters->Add();
        item->Name = param.Name;
        item->DataType = param.DataType;
    }
    parameters->EndUpdate();
}

void SetDataSetParameters(const TQueryParameters *parameters, TDataSet *dataSet)
{
    for (int i = 0; i < parameters->Count(); ++i) {
        const TQueryParameter *item = parameters->GetItem(i);
        TParam *param = dataSet->FindParam(item->Name);
        if (!param)
            continue;
        // The data set's type decides, not the item's: "12" declared as ftString reaches an
        // ftInteger parameter as the number 12. A failing conversion leaves this parameter
        // unchanged, but those before it are already written.
        param->Value = item->IsNull() ? QVariant()
                                      : ConvertValue(item->Value, param->DataType, item->Name);
        param->Bound = true;
    }
}

void CheckQueryParameterValue(const TQueryParameter *parameter)
{
    if (!parameter->IsNull() && parameter->DataType != ftUnknown)
        (void)ConvertValue(parameter->Value, parameter->DataType, parameter->Name);
}

void CopyQueryParameterValues(const TQueryParameters *source, TQueryParameters *target)
{
    for (int i = 0; i < source->Count(); ++i) {
        const TQueryParameter *from = source->GetItem(i);
        TQueryParameter *to = target->FindParam(from->Name);
        // A parameter whose type has changed keeps the target's value, so "abc" from an ftString
        // never lands in an ftInteger.
        if (to && to->DataType == from->DataType)
            to->Value = from->Value;
    }
}
