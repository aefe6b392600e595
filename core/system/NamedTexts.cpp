#include "core/system/NamedTexts.h"

#include <cmath>

QString GetNamedText(const QString &name, const QString &defaultText)
{
    Q_UNUSED(name);
    return defaultText;
}

QString FormatNamedText(const QString &name, const QString &defaultFormat,
                        const QVariantList &args)
{
    return FormatText(GetNamedText(name, defaultFormat), args);
}

namespace {

// A specifier that cannot be filled is written as it stands: texts are user interface, and a
// faulty wording (a translation, say) must not stop the work that wanted to show it.
struct TFormatMismatch
{
};

[[noreturn]] void FormatError(const QString &)
{
    throw TFormatMismatch();
}

bool IsIntegral(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsNumber(const QVariant &v)
{
    return IsIntegral(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Scientific form as the system writes it: "1.2345E+003" with at least three exponent digits.
QString Scientific(double value, int precision)
{
    QString text = QString::number(value, 'e', qMax(precision, 1) - 1);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    const QString mantissa = text.left(e);
    const int exponent = text.mid(e + 1).toInt();
    return mantissa + (exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+"))
         + QString::number(std::abs(exponent)).rightJustified(3, QLatin1Char('0'));
}

QString General(double value, int precision)
{
    QString text = QString::number(value, 'g', precision);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0)
        text = text.left(e) + QLatin1Char('E') + QString::number(text.mid(e + 1).toInt());
    return text;
}

QString Grouped(const QString &fixed)
{
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    QString intPart = point < 0 ? fixed : fixed.left(point);
    const QString rest = point < 0 ? QString() : fixed.mid(point);
    const bool negative = intPart.startsWith(QLatin1Char('-'));
    if (negative)
        intPart.remove(0, 1);
    for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
        intPart.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + intPart + rest;
}

} // namespace

namespace {

// Formats the specifier that starts at format[i] (the '%') and returns the index of its last
// character. Raises TFormatMismatch when the specifier or its argument does not fit.
int FormatOne(const QString &format, int i, const QVariantList &args, int &next, QString &out)
{
    const int n = int(format.size());
    auto takeArg = [&]() -> const QVariant & {
        if (next >= args.size())
            FormatError(format);
        return args.at(next++);
    };
    auto readNumber = [&](int &at, int &value, bool star = true) -> bool {
        if (star && at < n && format[at] == u'*') {
            const QVariant &v = takeArg();
            if (!IsIntegral(v))
                FormatError(format);
            value = v.toInt();
            ++at;
            return true;
        }
        const int start = at;
        value = 0;
        while (at < n && format[at].isDigit())
            value = value * 10 + format[at++].digitValue();
        return at > start;
    };
    if (++i >= n)
        FormatError(format);
    if (format[i] == u'%') {
        out += QLatin1Char('%');
        return i;
    }
    int number = 0;
    const int mark = i;
    if (readNumber(i, number, false) && i < n && format[i] == u':') {
        next = number;
        ++i;
    } else {
        i = mark;
    }
    bool left = false;
    if (i < n && format[i] == u'-') {
        left = true;
        ++i;
    }
    int width = 0;
    readNumber(i, width);
    int precision = -1;
    if (i < n && format[i] == u'.') {
        ++i;
        readNumber(i, precision);
    }
    if (i >= n)
        FormatError(format);
    const QChar type = format[i].toLower();
    const QVariant &arg = takeArg();
    const bool integral = IsIntegral(arg);
    const bool number_ = IsNumber(arg);
    QString text;
    switch (type.unicode()) {
    case 'd': {
        if (!integral)
            FormatError(format);
        const qint64 v = arg.toLongLong();
        QString digits = QString::number(v < 0 ? -quint64(v) : quint64(v));
        if (precision > digits.size())
            digits = digits.rightJustified(precision, QLatin1Char('0'));
        text = (v < 0 ? QStringLiteral("-") : QString()) + digits;
        break;
    }
    case 'u':
    case 'x':
        if (!integral)
            FormatError(format);
        text = QString::number(arg.toULongLong(), type == u'x' ? 16 : 10).toUpper();
        if (precision > text.size())
            text = text.rightJustified(precision, QLatin1Char('0'));
        break;
    case 'f':
    case 'n':
        if (!number_)
            FormatError(format);
        text = QString::number(arg.toDouble(), 'f', precision < 0 ? 2 : precision);
        if (type == u'n')
            text = Grouped(text);
        break;
    case 'e':
        if (!number_)
            FormatError(format);
        text = Scientific(arg.toDouble(), precision < 0 ? 15 : precision);
        break;
    case 'g':
        if (!number_)
            FormatError(format);
        text = General(arg.toDouble(), precision < 0 ? 15 : qMax(precision, 1));
        break;
    case 's':
        if (number_ || !arg.canConvert<QString>())
            FormatError(format);
        text = arg.toString();
        if (precision >= 0 && precision < text.size())
            text.truncate(precision);
        break;
    default:
        FormatError(format);
    }
    if (text.size() < width)
        text = left ? text.leftJustified(width) : text.rightJustified(width);
    out += text;
    return i;
}

} // namespace

QString FormatText(const QString &format, const QVariantList &args)
{
    QString out;
    int next = 0;
    const int n = int(format.size());
    for (int i = 0; i < n; ++i) {
        if (format[i] != u'%') {
            out += format[i];
            continue;
        }
        QString piece;
        try {
            const int end = FormatOne(format, i, args, next, piece);
            out += piece;
            i = end;
        } catch (const TFormatMismatch &) {
            out += QLatin1Char('%');   // the rest of the specifier follows as plain text
        }
    }
    return out;
}
