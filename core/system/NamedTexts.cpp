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

/// One parsed format specifier: "%" [index ":"] ["-"] [width] ["." precision] type.
struct TFormatDirective
{
    bool Left = false;
    int Width = 0;
    int Precision = -1;
    QChar Type;   ///< lower case
};

/// Reads the text of one specifier; the character at \a i follows the '%'. "*" takes the
/// width or precision from the arguments. Leaves \a i on the type character.
class TSpecReader
{
public:
    TSpecReader(const QString &format, const QVariantList &args, int &next)
        : m_format(format), m_args(args), m_next(next), m_n(int(format.size()))
    {
    }

    const QVariant &TakeArg()
    {
        if (m_next >= m_args.size())
            FormatError(m_format);
        return m_args.at(m_next++);
    }

    TFormatDirective Read(int &i)
    {
        TFormatDirective directive;
        int number = 0;
        const int mark = i;
        if (ReadNumber(i, number, false) && i < m_n && m_format[i] == u':') {
            m_next = number;
            ++i;
        } else {
            i = mark;
        }
        if (i < m_n && m_format[i] == u'-') {
            directive.Left = true;
            ++i;
        }
        ReadNumber(i, directive.Width, true);
        if (i < m_n && m_format[i] == u'.') {
            ++i;
            ReadNumber(i, directive.Precision, true);
        }
        if (i >= m_n)
            FormatError(m_format);
        directive.Type = m_format[i].toLower();
        return directive;
    }

private:
    bool ReadNumber(int &at, int &value, bool star)
    {
        if (star && at < m_n && m_format[at] == u'*') {
            const QVariant &v = TakeArg();
            if (!IsIntegral(v))
                FormatError(m_format);
            value = v.toInt();
            ++at;
            return true;
        }
        const int start = at;
        value = 0;
        while (at < m_n && m_format[at].isDigit())
            value = value * 10 + m_format[at++].digitValue();
        return at > start;
    }

    const QString &m_format;
    const QVariantList &m_args;
    int &m_next;
    const int m_n;
};

/// The text of \a arg under \a directive, before width padding. Raises TFormatMismatch when the
/// argument does not suit the type.
QString FormatArg(const TFormatDirective &directive, const QVariant &arg, const QString &format)
{
    const bool integral = IsIntegral(arg);
    const bool number = IsNumber(arg);
    const int precision = directive.Precision;
    QString text;
    switch (directive.Type.unicode()) {
    case 'd': {
        if (!integral)
            FormatError(format);
        const qint64 v = arg.toLongLong();
        QString digits = QString::number(v < 0 ? -quint64(v) : quint64(v));
        if (precision > digits.size())
            digits = digits.rightJustified(precision, QLatin1Char('0'));
        return (v < 0 ? QStringLiteral("-") : QString()) + digits;
    }
    case 'u':
    case 'x':
        if (!integral)
            FormatError(format);
        text = QString::number(arg.toULongLong(), directive.Type == u'x' ? 16 : 10).toUpper();
        if (precision > text.size())
            text = text.rightJustified(precision, QLatin1Char('0'));
        return text;
    case 'f':
    case 'n':
        if (!number)
            FormatError(format);
        text = QString::number(arg.toDouble(), 'f', precision < 0 ? 2 : precision);
        return directive.Type == u'n' ? Grouped(text) : text;
    case 'e':
        if (!number)
            FormatError(format);
        return Scientific(arg.toDouble(), precision < 0 ? 15 : precision);
    case 'g':
        if (!number)
            FormatError(format);
        return General(arg.toDouble(), precision < 0 ? 15 : qMax(precision, 1));
    case 's':
        if (number || !arg.canConvert<QString>())
            FormatError(format);
        text = arg.toString();
        if (precision >= 0 && precision < text.size())
            text.truncate(precision);
        return text;
    default:
        FormatError(format);
    }
}

// Formats the specifier that starts at format[i] (the '%') and returns the index of its last
// character. Raises TFormatMismatch when the specifier or its argument does not fit.
int FormatOne(const QString &format, int i, const QVariantList &args, int &next, QString &out)
{
    if (++i >= format.size())
        FormatError(format);
    if (format[i] == u'%') {
        out += QLatin1Char('%');
        return i;
    }
    TSpecReader reader(format, args, next);
    const TFormatDirective directive = reader.Read(i);
    QString text = FormatArg(directive, reader.TakeArg(), format);
    if (text.size() < directive.Width)
        text = directive.Left ? text.leftJustified(directive.Width)
                              : text.rightJustified(directive.Width);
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
