#include "core/storage/CommonStorage.h"

#include "core/system/Collections.h"

#include <QDateTime>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const QString TrueText = QStringLiteral("True");
const QString FalseText = QStringLiteral("False");

QString ItemKey(int index)
{
    return QStringLiteral("item") + QString::number(index);
}

/// The single-bit values of a flag enum, lowest first: bit k of a stored mask stands for the
/// k-th of them.
QList<qint64> SetElementValues(const QMetaEnum &enumerator)
{
    QList<qint64> values;
    for (int i = 0; i < enumerator.keyCount(); ++i) {
        const qint64 v = quint32(enumerator.value(i));
        if (v > 0 && (v & (v - 1)) == 0 && !values.contains(v))
            values.append(v);
    }
    std::sort(values.begin(), values.end());
    return values;
}

qint64 FlagsToMask(const QMetaEnum &enumerator, qint64 flags)
{
    const QList<qint64> values = SetElementValues(enumerator);
    qint64 mask = 0;
    for (int k = 0; k < values.size() && k < 63; ++k) {
        if (flags & values[k])
            mask |= qint64(1) << k;
    }
    return mask;
}

qint64 MaskToFlags(const QMetaEnum &enumerator, qint64 mask)
{
    const QList<qint64> values = SetElementValues(enumerator);
    qint64 flags = 0;
    for (int k = 0; k < values.size() && k < 63; ++k) {
        if (mask & (qint64(1) << k))
            flags |= values[k];
    }
    return flags;
}

/// An enum or flags value of the property's own type (Qt does not convert int to every enum).
QVariant EnumVariant(QMetaType type, qint64 value)
{
    const qsizetype size = type.sizeOf();
    if (size == 1) { const qint8 v = qint8(value); return QVariant(type, &v); }
    if (size == 2) { const qint16 v = qint16(value); return QVariant(type, &v); }
    if (size == 8) { return QVariant(type, &value); }
    const qint32 v = qint32(value);
    return QVariant(type, &v);
}

qint64 EnumValue(const QVariant &value)
{
    const QMetaType type = value.metaType();
    const void *data = value.constData();
    switch (type.sizeOf()) {
    case 1: return *static_cast<const qint8 *>(data);
    case 2: return *static_cast<const qint16 *>(data);
    case 8: return *static_cast<const qint64 *>(data);
    default: return *static_cast<const qint32 *>(data);
    }
}

bool IntegerFits(int typeId, qint64 v)
{
    auto in = [v](auto lo, auto hi) { return v >= qint64(lo) && v <= qint64(hi); };
    switch (typeId) {
    case QMetaType::Int: return in(INT_MIN, INT_MAX);
    case QMetaType::UInt: return in(0, UINT_MAX);
    case QMetaType::Short: return in(SHRT_MIN, SHRT_MAX);
    case QMetaType::UShort: return in(0, USHRT_MAX);
    case QMetaType::SChar: return in(SCHAR_MIN, SCHAR_MAX);
    case QMetaType::UChar: return in(0, UCHAR_MAX);
    case QMetaType::Char: return in(CHAR_MIN, CHAR_MAX);
    case QMetaType::Long: return in(LONG_MIN, LONG_MAX);
    case QMetaType::ULong:
    case QMetaType::ULongLong: return v >= 0;
    default: return true;
    }
}

// Date-time values are kept as the system's day numbers: whole days since 1899-12-30 plus the
// fraction of the day.
const QDate DayZero(1899, 12, 30);

double DateTimeToDays(const QDateTime &dt)
{
    if (!dt.isValid())
        return 0.0;
    const double days = double(DayZero.daysTo(dt.date()));
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? days + frac : days - frac;
}

QDateTime DaysToDateTime(double value)
{
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    qint64 dayShift = 0;
    if (ms >= 86400000) {
        ms -= 86400000;
        dayShift = whole >= 0 ? 1 : -1;
    }
    return QDateTime(DayZero.addDays(qint64(whole) + dayShift),
                     QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace

TTypeKind PropertyTypeKind(const QMetaProperty &property)
{
    if (property.isFlagType())
        return tkSet;
    if (property.isEnumType())
        return tkEnumeration;
    const QMetaType type = property.metaType();
    switch (type.id()) {
    case QMetaType::Bool: return tkEnumeration;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::SChar: case QMetaType::UChar:
        return tkInteger;
    case QMetaType::Char: return tkChar;
    case QMetaType::LongLong: case QMetaType::ULongLong: return tkInt64;
    case QMetaType::QChar: case QMetaType::Char16: return tkWChar;
    case QMetaType::Double: case QMetaType::Float:
    case QMetaType::QDate: case QMetaType::QTime: case QMetaType::QDateTime:
        return tkFloat;
    case QMetaType::QString: return tkLString;
    case QMetaType::QStringList: return tkClass;
    case QMetaType::QVariant: return tkVariant;
    default: break;
    }
    if (type.flags().testFlag(QMetaType::PointerToQObject))
        return tkClass;
    return TTypeKind(0);
}

QString FloatToStorageText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(u'e');
    if (e < 0)
        return text;
    // "1e+20" -> "1E20", "1.5e-07" -> "1.5E-7"
    const int exponent = text.mid(e + 1).toInt();
    return text.left(e) + QLatin1Char('E') + QString::number(exponent);
}

bool StorageTextToFloat(const QString &text, double &value)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("NAN"), Qt::CaseInsensitive) == 0) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (t.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0
        || t.compare(QLatin1String("-INF"), Qt::CaseInsensitive) == 0) {
        value = t.startsWith(u'-') ? -std::numeric_limits<double>::infinity()
                                   : std::numeric_limits<double>::infinity();
        return true;
    }
    bool ok = false;
    const double v = t.toDouble(&ok); // QString::toDouble is locale-independent ("." only)
    if (ok)
        value = v;
    return ok;
}

// ---------------------------------------------------------------------------------------------

TBaseStorage::TBaseStorage(QObject *parent) : TPersistent(parent) {}

TBaseStorage::~TBaseStorage() = default;

void TBaseStorage::BeginWriteKey(const QString &) {}
void TBaseStorage::EndWriteKey(const QString &) {}
bool TBaseStorage::BeginReadKey(const QString &) { return true; }
void TBaseStorage::EndReadKey() {}
void TBaseStorage::BeforeLoad() {}
void TBaseStorage::BeforeSave() {}

QObject *TBaseStorage::StoredObject()
{
    QObject *object = StoreSelf ? static_cast<QObject *>(this) : Target;
    if (!object)
        throw EStorageError(QStringLiteral("The storage has no object to load or save."));
    return object;
}

void TBaseStorage::Load()
{
    BeforeLoad();
    LoadObject(StoredObject());
}

void TBaseStorage::Save()
{
    BeforeSave();
    SaveObject(StoredObject());
}

bool TBaseStorage::LoadObjectKey(const QString &name, QObject *object)
{
    if (!BeginReadKey(name))
        return false;
    try {
        LoadObject(object);
    } catch (...) {
        EndReadKey();
        throw;
    }
    EndReadKey();
    return true;
}

void TBaseStorage::SaveObjectKey(const QString &name, QObject *object)
{
    BeginWriteKey(name);
    try {
        SaveObject(object);
    } catch (...) {
        EndWriteKey(name);
        throw;
    }
    EndWriteKey(name);
}

void TBaseStorage::ForEachStoredProperty(
    QObject *object, const TFilterEvent &filter,
    const std::function<void(const QMetaProperty &, TTypeKind)> &action)
{
    // Published values start after QObject's own objectName.
    const QMetaObject *meta = object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const TTypeKind kind = PropertyTypeKind(property);
        if (!kind || !(TypeKinds & kind) || !property.isReadable())
            continue;
        if (filter) {
            bool use = true;
            filter(object, QString::fromLatin1(property.name()), use);
            if (!use)
                continue;
        }
        action(property, kind);
    }
}

// --- saving ----------------------------------------------------------------------------------

void TBaseStorage::SaveObject(QObject *object)
{
    ForEachStoredProperty(object, OnFilterWrite,
                          [&](const QMetaProperty &p, TTypeKind k) { SaveProperty(object, p, k); });
    if (auto *collection = qobject_cast<TCollection *>(object)) {
        for (int i = 0; i < collection->Count(); ++i)
            SaveObjectKey(ItemKey(i), collection->Items(i));
    }
}

void TBaseStorage::SaveStringList(const QString &name, const QStringList &list)
{
    BeginWriteKey(name);
    try {
        for (int i = 0; i < list.size(); ++i)
            WriteString(ItemKey(i), list[i]);
    } catch (...) {
        EndWriteKey(name);
        throw;
    }
    EndWriteKey(name);
}

void TBaseStorage::SaveProperty(QObject *object, const QMetaProperty &property, TTypeKind kind)
{
    const QString name = QString::fromLatin1(property.name());
    const QVariant value = property.read(object);
    const int typeId = property.metaType().id();
    switch (kind) {
    case tkEnumeration:
        if (typeId == QMetaType::Bool) {
            WriteString(name, value.toBool() ? TrueText : FalseText);
        } else {
            const qint64 v = EnumValue(value);
            const char *key = property.enumerator().valueToKey(int(v));
            WriteString(name, key ? QString::fromLatin1(key) : QString::number(v));
        }
        break;
    case tkFloat:
        if (typeId == QMetaType::QDateTime)
            WriteFloat(name, DateTimeToDays(value.toDateTime()));
        else if (typeId == QMetaType::QDate)
            WriteFloat(name, value.toDate().isValid()
                                 ? double(DayZero.daysTo(value.toDate())) : 0.0);
        else if (typeId == QMetaType::QTime)
            WriteFloat(name, value.toTime().msecsSinceStartOfDay() / 86400000.0);
        else
            WriteFloat(name, value.toDouble());
        break;
    case tkString: case tkLString: case tkWString: {
        QString text = value.toString();
        if (OnWriteString)
            OnWriteString(object, name, text);
        if (!text.isEmpty() || StoreEmptyValues)
            WriteString(name, text);
        break;
    }
    case tkSet: {
        const qint64 mask = FlagsToMask(property.enumerator(), EnumValue(value));
        if (mask != 0 || StoreEmptyValues)
            WriteInteger(name, mask);
        break;
    }
    case tkClass:
        if (typeId == QMetaType::QStringList) {
            SaveStringList(name, value.toStringList());
        } else if (auto *child = qobject_cast<TPersistent *>(value.value<QObject *>())) {
            SaveObjectKey(name, child);
        }
        break;
    case tkVariant:
        WriteString(name, value.toString());
        break;
    case tkChar:
        WriteInteger(name, quint8(value.value<char>()));
        break;
    case tkWChar:
        WriteInteger(name, typeId == QMetaType::QChar ? value.value<QChar>().unicode()
                                                      : value.value<char16_t>());
        break;
    case tkInteger: case tkInt64:
        WriteInteger(name, typeId == QMetaType::ULongLong ? qint64(value.toULongLong())
                                                          : value.toLongLong());
        break;
    case tkMethod: // Qt has no method properties
        break;
    }
}

// --- loading ---------------------------------------------------------------------------------

void TBaseStorage::LoadObject(QObject *object)
{
    ForEachStoredProperty(object, OnFilterRead,
                          [&](const QMetaProperty &p, TTypeKind k) { LoadProperty(object, p, k); });
    if (auto *collection = qobject_cast<TCollection *>(object)) {
        collection->BeginUpdate();
        try {
            collection->Clear();
            for (int i = 0;; ++i) {
                TCollectionItem *item = collection->Add();
                if (!LoadObjectKey(ItemKey(i), item)) {
                    delete item;
                    break;
                }
            }
        } catch (...) {
            collection->EndUpdate();
            throw;
        }
        collection->EndUpdate();
    }
}

bool TBaseStorage::LoadStringList(const QString &name, QStringList &list)
{
    if (!BeginReadKey(name))
        return false;
    try {
        list.clear();
        QString text;
        for (int i = 0; ReadString(ItemKey(i), text); ++i)
            list.append(text);
    } catch (...) {
        EndReadKey();
        throw;
    }
    EndReadKey();
    return true;
}

void TBaseStorage::LoadProperty(QObject *object, const QMetaProperty &property, TTypeKind kind)
{
    const QString name = QString::fromLatin1(property.name());
    const int typeId = property.metaType().id();
    if (kind == tkClass) {
        const QVariant value = property.read(object);
        if (typeId == QMetaType::QStringList) {
            QStringList list;
            if (property.isWritable() && LoadStringList(name, list))
                property.write(object, list);
        } else if (auto *child = qobject_cast<TPersistent *>(value.value<QObject *>())) {
            LoadObjectKey(name, child); // filled in place, never replaced
        }
        return;
    }
    if (!property.isWritable())
        return;
    // A value that is there but not one of the property's: kept as it was, or refused.
    const auto rejected = [&] {
        QString text;
        if (!StrictValues || !ReadString(name, text))
            return;
        const QString shown = text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
        throw EStorageError(QStringLiteral("The value '%1' is not valid for %2.")
                                .arg(shown, name));
    };

    switch (kind) {
    case tkEnumeration: {
        QString text;
        if (!ReadString(name, text))
            return;
        text = text.trimmed();
        if (typeId == QMetaType::Bool) {
            if (text.compare(TrueText, Qt::CaseInsensitive) == 0)
                property.write(object, true);
            else if (text.compare(FalseText, Qt::CaseInsensitive) == 0)
                property.write(object, false);
            else
                rejected();
            return;
        }
        const QMetaEnum enumerator = property.enumerator();
        for (int i = 0; i < enumerator.keyCount(); ++i) {
            if (text.compare(QLatin1String(enumerator.key(i)), Qt::CaseInsensitive) == 0) {
                property.write(object, EnumVariant(property.metaType(), enumerator.value(i)));
                return;
            }
        }
        rejected();
        return; // a name the type does not have leaves the value as it was
    }
    case tkFloat: {
        double value = 0;
        if (!ReadFloat(name, value))
            return rejected();
        if (typeId == QMetaType::QDateTime)
            property.write(object, DaysToDateTime(value));
        else if (typeId == QMetaType::QDate)
            property.write(object, DaysToDateTime(value).date());
        else if (typeId == QMetaType::QTime)
            property.write(object, DaysToDateTime(value).time());
        else
            property.write(object, value);
        return;
    }
    case tkString: case tkLString: case tkWString: {
        QString text;
        if (!ReadString(name, text))
            return;
        if (OnReadString)
            OnReadString(object, name, text);
        property.write(object, text);
        return;
    }
    case tkSet: {
        qint64 mask = 0;
        if (ReadInteger(name, mask))
            property.write(object, EnumVariant(property.metaType(),
                                               MaskToFlags(property.enumerator(), mask)));
        else
            rejected();
        return;
    }
    case tkVariant: {
        QString text;
        if (ReadString(name, text))
            property.write(object, QVariant(text));
        return;
    }
    case tkChar: case tkWChar: {
        qint64 code = 0;
        if (!ReadInteger(name, code))
            return rejected();
        if (kind == tkChar && code >= 0 && code <= 255)
            property.write(object, QVariant::fromValue(char(code)));
        else if (kind == tkWChar && code >= 0 && code <= 0xFFFF)
            property.write(object, typeId == QMetaType::QChar
                                       ? QVariant::fromValue(QChar(char16_t(code)))
                                       : QVariant::fromValue(char16_t(code)));
        else
            rejected();
        return;
    }
    case tkInteger: case tkInt64: {
        qint64 value = 0;
        if (ReadInteger(name, value) && IntegerFits(typeId, value)) {
            QVariant v(value);
            if (v.convert(property.metaType()))
                property.write(object, v);
        } else {
            rejected();
        }
        return;
    }
    default:
        return;
    }
}
