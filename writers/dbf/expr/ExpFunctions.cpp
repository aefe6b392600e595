/*
 * Provides the built-in functions and constants of the expression language and the two registries
 * that hold them. A function is a name with a body; Execute runs the body, which asks the node's
 * handler for its arguments by index, computes, and sets both the value and its result type. Small
 * helpers fetch arguments as numbers, bytes or text and store results, with text held as UTF-8
 * bytes. Arguments a function cannot use raise EHalcyonExpression. Arguments are fetched on
 * demand, so a body decides which ones it asks for and in what order. The registries are built on
 * first use and stay for the life of the program.
 */
#include "writers/dbf/expr/ExpFunctions.h"

#include "writers/dbf/expr/ExpHandler.h"

#include <QLocale>

#include <charconv>
#include <cstring>
#include <cmath>
#include <functional>

namespace Dbf {

namespace {

using TBody = std::function<void(TgsExpFunction *, TgsExpHandler &, QVariant &,
                                 TgsExpResultType &)>;

/// One built-in function: its name and a body that asks for its arguments. Bodies keep no
/// state, so one registry serves every thread.
class TgsBuiltinFunction : public TgsUserDefFunction
{
public:
    TgsBuiltinFunction(const char *name, TBody body)
        : m_name(QString::fromLatin1(name)), m_body(std::move(body))
    {
    }
    QString FunctionName() const override { return m_name; }
    void Execute(TgsExpFunction *node, QVariant &value, TgsExpResultType &type) override
    {
        m_body(node, *node->Handler(), value, type);
    }

private:
    QString m_name;
    TBody m_body;
};

// A named value that needs no table: GetValue hands out the stored value with its stored type. The
// width passed to the base is 1 for a logical constant and 10 for the others.
class TgsConstant : public TgsUserDefFieldVar
{
public:
    TgsConstant(const char *name, QVariant value, TgsExpResultType type)
        : TgsUserDefFieldVar(QString::fromLatin1(name), type == etBoolean ? 1 : 10),
          m_value(std::move(value)), m_type(type)
    {
    }
    void GetValue(QVariant &value, TgsExpResultType &type) override
    {
        value = m_value;
        type = m_type;
    }

private:
    QVariant m_value;
    TgsExpResultType m_type;
};

constexpr double Pi = 3.1415926535897932385;
constexpr int MaxTextWidth = 65535;

[[noreturn]] void FnFail(const QString &message) { throw EHalcyonExpression(message); }

// Puts the function name and its allowed range into one message: "LOG" and "> 0" give "Argument
// for LOG must be > 0".
[[noreturn]] void ArgumentMust(const QString &what, const QString &range)
{
    FnFail(QStringLiteral("Argument for %1 must be %2").arg(what, range));
}

[[noreturn]] void Invalid(const char *what)
{
    FnFail(QStringLiteral("A %1 value is required but invalid").arg(QLatin1String(what)));
}

// Argument access.
double Num(TgsExpFunction *n, TgsExpHandler &h, int i)
{
    QVariant v;
    h.Argument(n, i, v, etNumber);
    return v.toDouble();
}

QByteArray Bytes(TgsExpFunction *n, TgsExpHandler &h, int i)
{
    QVariant v;
    h.Argument(n, i, v, etText);
    return v.toByteArray();
}

// Decodes the UTF-8 bytes, so positions and lengths in the text functions count UTF-16 units, not
// bytes: "é" takes two bytes but has length 1.
QString Str(TgsExpFunction *n, TgsExpHandler &h, int i)
{
    return QString::fromUtf8(Bytes(n, h, i));
}

/// An optional argument (asked as any type): its type, 1 when absent.
TgsExpResultType Opt(TgsExpFunction *n, TgsExpHandler &h, int i, QVariant &v)
{
    return h.Argument(n, i, v, etAny);
}

void SetNumber(QVariant &value, TgsExpResultType &type, double v)
{
    value = v;
    type = etNumber;
}

void SetText(QVariant &value, TgsExpResultType &type, const QString &v)
{
    value = v.toUtf8();
    type = etText;
}

void SetBytes(QVariant &value, TgsExpResultType &type, const QByteArray &v)
{
    value = v;
    type = etText;
}

/// A width argument: its integer part, at most 65,535.
int Width(double n, const char *function)
{
    // Tested while still a double, since a huge value would not fit the int below and would ask
    // for a huge fill. Anything below 1, negatives included, gives 0; 12.9 gives 12.
    if (n > MaxTextWidth)
        ArgumentMust(QLatin1String(function), QStringLiteral("0 to 65535"));
    return n < 1 ? 0 : int(n);
}

// Takes in tabs, line breaks and other control characters as well as the space; a no-break space
// (U+00A0) is above the limit and stays.
bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

QString TrimStart(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && IsBlankOrControl(s[i]))
        ++i;
    return s.mid(i);
}

QString TrimEnd(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && IsBlankOrControl(s[n - 1]))
        --n;
    return s.left(n);
}

// A date counts as empty at or above the EmptyExpDate marker and also at zero or below, so callers
// must test this before they convert to a day number.
bool IsEmptyDate(double d) { return d >= EmptyExpDate || d <= 0; }

/// The 1-based position of the n-th occurrence of \a what in \a in (occurrences may
/// overlap); 0 when there are fewer.
double At(const QString &what, const QString &in, double nth)
{
    // An empty search text would match at every position, so it is answered with 0 like a missing
    // one.
    if (nth < 1 || what.isEmpty())
        return 0;
    // The cap keeps the conversion to an integer in range; the loop still ends at the first miss.
    const qint64 n = qint64(std::min(nth, 1e9));
    qsizetype from = 0, found = -1;
    for (qint64 k = 0; k < n; ++k) {
        found = in.indexOf(what, from);
        if (found < 0)
            return 0;
        // Moving on by one character, not by the length of the match, lets occurrences overlap:
        // the second "aa" in "aaaa" is found at index 1, so the result is 2.
        from = found + 1;
    }
    return double(found + 1);
}

// Changes ASCII letters only and never the length, so a position ATC finds in the changed text is
// valid in the original too. A full upper-casing could lengthen the text, as "ß" becomes "SS".
QString UpperAToZ(QString s)
{
    for (QChar &c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return s;
}

/// The shortest decimal text of \a v rounded to \a decimals, halves away from zero.
double RoundHalfAway(double v, int decimals)
{
    if (!std::isfinite(v))
        return v;
    // Negative decimals round to the left of the point: 1250 with -2 gives p = 100, 12.5 rounds to
    // 13, and the result is 1300.
    if (decimals < 0) {
        const double p = std::pow(10.0, -decimals);
        return std::round(v / p) * p;
    }
    // The shortest text that reads back as v is what the user wrote: 2.675 rounds up.
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double. A
    // number such as 1e70 does not fit the buffer in fixed form and is returned as it is.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        return v;
    QByteArray text(buf, int(r.ptr - buf));
    // The sign is set aside so that the carry works on the magnitude; this is what moves -2.5 to
    // -3 and not to -2.
    const bool negative = text.startsWith('-');
    if (negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf('.');
    // With no digits beyond the wanted ones there is nothing to round, and v goes back without a
    // second conversion.
    if (point < 0 || text.size() - point - 1 <= decimals)
        return v;
    // The digits are kept without the point, and the first one dropped decides the carry. For
    // 2.675 with 2 decimals, digits is "267" and the next digit is 5, so the carry makes "268" and
    // the point goes back in to give 2.68. The double itself lies slightly below 2.675, which is
    // why the text is rounded and not the binary value.
    QByteArray digits = text.left(point) + text.mid(point + 1, decimals);
    bool carry = text[point + 1 + decimals] >= '5';
    for (qsizetype k = digits.size() - 1; carry && k >= 0; --k) {
        if (digits[k] == '9') {
            digits[k] = '0';
        } else {
            ++digits[k];
            carry = false;
        }
    }
    // A carry left after the loop means that all digits were nines: 9.995 with 2 decimals turns
    // "999" into "000", then "1000", which reads as 10.00.
    if (carry)
        digits.prepend('1');
    QByteArray out = digits.left(digits.size() - decimals);
    if (decimals > 0)
        out += '.' + digits.right(decimals);
    const double result = out.toDouble();
    return negative ? -result : result;
}

/// STR's text of \a v: right-aligned in \a width with \a decimals, "*" when it does not fit.
QString NumberText(double v, int width, int decimals)
{
    // Rounded here first, because formatting alone works from the binary value and may print 2.67
    // for 2.675. The rounded 123.456 with 1 decimal in width 6 becomes " 123.5"; 12345 in width 4
    // becomes "****".
    QString text = QString::number(RoundHalfAway(v, decimals), 'f', std::clamp(decimals, 0, 30));
    if (text.size() > width)
        return QString(width, u'*');
    return text.rightJustified(width, u' ');
}

void StrFunction(TgsExpFunction *n, TgsExpHandler &h, QVariant &value, TgsExpResultType &type)
{
    const double v = Num(n, h, 0);
    QVariant a1, a2;
    int width = 10, decimals = 0;
    // The decimals are looked at only when a numeric width is given. Otherwise the width comes
    // from the user link: its DefaultNumberWidth, or the width of the first argument when that is
    // negative. Without a link the width stays 10. In both of these cases the decimals stay 0.
    if (Opt(n, h, 1, a1) == etNumber) {
        width = Width(a1.toDouble(), "STR");
        if (Opt(n, h, 2, a2) == etNumber)
            decimals = std::clamp(int(a2.toDouble()), 0, 30);
    } else if (TgsExpUserLink *link = h.ArgumentLink(n)) {
        width = link->DefaultNumberWidth < 0 ? h.ArgumentWidth(n, 0) : link->DefaultNumberWidth;
        width = Width(width, "STR");
    }
    SetText(value, type, NumberText(v, width, decimals));
}

/// PADC, PADL and PADR: \a where gives the value's 1-based position in the filler.
void Pad(TgsExpFunction *n, TgsExpHandler &h, QVariant &value, TgsExpResultType &type,
         const char *name, int (*where)(int width, int length))
{
    QVariant first;
    const TgsExpResultType t = Opt(n, h, 0, first);
    if (t == etEmpty)
        FnFail(QStringLiteral("%1 needed for Argument %2 of %3")
                 .arg(QStringLiteral("Value")).arg(1).arg(QStringLiteral("Pad")));
    QString text = t == etText ? QString::fromUtf8(first.toByteArray()) : first.toString();
    // Only trailing spaces go, so that a padded field value is placed by its real length; tabs and
    // control characters stay, unlike in TrimEnd.
    while (text.endsWith(u' '))
        text.chop(1);
    const int width = Width(Num(n, h, 1), name);
    // Padding never shortens: a text already as wide as asked comes back whole, and the filler
    // argument is then not asked for.
    if (text.size() >= width) {
        SetText(value, type, text);
        return;
    }
    QVariant padArg;
    QString pad = QStringLiteral(" ");
    const TgsExpResultType pt = Opt(n, h, 2, padArg);
    if (pt != etEmpty) {
        // An empty filler must be refused, since the loop below would never reach the width with
        // it.
        if (pt != etText || padArg.toByteArray().isEmpty())
            Invalid("Char");
        pad = QString::fromUtf8(padArg.toByteArray());
    }
    // The filler is built to the full width, the text is inserted at its place, and the excess is
    // cut from the right. For "ab" in width 5 with "*", PADC gets position (5 - 2) / 2 + 1 = 2, so
    // "*ab****" is cut to "*ab**"; an odd spare character thus goes to the right. PADL gets
    // position 4 and gives "***ab".
    QString filler;
    while (filler.size() < width)
        filler += pad;
    filler.truncate(width);
    filler.insert(where(width, int(text.size())) - 1, text);
    filler.truncate(width);
    SetText(value, type, filler);
}

/// A value of MAX and MIN against the best so far: texts by the comparison of the language.
int CompareValues(const QVariant &a, const QVariant &b, TgsExpResultType type)
{
    // Gives a negative, zero or positive order. Both values must already be of the given type;
    // false sorts below true, and all types other than text and logical are compared as numbers.
    if (type == etText)
        return CompareExpText(a.toByteArray(), b.toByteArray(), false, false);
    if (type == etBoolean)
        return int(a.toBool()) - int(b.toBool());
    const double d = a.toDouble() - b.toDouble();
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

void MaxMin(TgsExpFunction *n, TgsExpHandler &h, QVariant &value, TgsExpResultType &type,
            bool max)
{
    const QString name = max ? QStringLiteral("Max()") : QStringLiteral("Min()");
    QVariant best;
    const TgsExpResultType first = Opt(n, h, 0, best);
    if (first == etEmpty)
        FnFail(QStringLiteral("A value is required for %1").arg(name));
    // The number of arguments is open: the loop runs until one is absent. Each must have exactly
    // the type of the first, because CompareValues reads both sides by that one type.
    for (int i = 1;; ++i) {
        QVariant v;
        const TgsExpResultType t = Opt(n, h, i, v);
        if (t == etEmpty)
            break;
        if (t != first)
            FnFail(QStringLiteral("All arguments for %1 must be of the same type").arg(name));
        // The comparison is strict, so among equal values the earliest one is kept.
        const int order = CompareValues(v, best, first);
        if (max ? order > 0 : order < 0)
            best = v;
    }
    value = best;
    type = first;
}

/// Future (or, with \a present, present) value of an annuity.
void Annuity(TgsExpFunction *n, TgsExpHandler &h, QVariant &value, TgsExpResultType &type,
             bool present)
{
    const double payment = Num(n, h, 0), rate = Num(n, h, 1);
    const double periods = std::trunc(Num(n, h, 2));
    QVariant a3, a4;
    const double other = Opt(n, h, 3, a3) == etEmpty ? 0 : a3.toDouble();
    double when = 0;
    if (Opt(n, h, 4, a4) != etEmpty) {
        when = std::trunc(a4.toDouble());
        if (when < -1 || when > 1)
            ArgumentMust(present ? QStringLiteral("PV PaymentTime")
                                 : QStringLiteral("FV PaymentTime"),
                         QStringLiteral("0 or 1"));
    }
    // A payment at the start of a period earns interest for one period more, which the factor 1 +
    // rate * start adds below.
    const double start = when == 1 ? 1 : 0;
    double result;
    // The general formula divides by the rate, so a zero rate needs its own sum: 12 payments of
    // 100 give 1200, the same for present and future value.
    if (rate == 0) {
        result = other + payment * periods;
    } else {
        // For payments of 100 at rate 0.1 over 2 periods, growth is 1.21 and annuity is 100 * 0.21
        // / 0.1 = 210. That is the future value; the present value is 210 / 1.21, about 173.55.
        // With payment at the start of the period the annuity becomes 231.
        const double growth = std::pow(1 + rate, periods);
        const double annuity = payment * (1 + rate * start) * (growth - 1) / rate;
        result = present ? (other + annuity) / growth : other * growth + annuity;
    }
    // The sign is dropped, so a payment entered as a negative amount gives the same result as a
    // positive one when no other amount is given.
    SetNumber(value, type, std::fabs(result));
}

// Builds a fresh set of function objects with new; the caller takes the raw pointers and passes
// them to a registry. The three lambdas at the top wrap plain functions into bodies, so that the
// simple entries need only the computation itself.
std::vector<TgsUserDefFunction *> MakeFunctions()
{
    using F = TgsExpFunction *;
    using H = TgsExpHandler &;
    using V = QVariant &;
    using T = TgsExpResultType &;
    auto math = [](double (*f)(double)) {
        return [f](F n, H h, V v, T t) { SetNumber(v, t, f(Num(n, h, 0))); };
    };
    // The flag picks one of two domains: above 0 for the logarithms, -1 to +1 for the inverse sine
    // and cosine. The test comes before the call, which outside its domain would give NaN or an
    // infinity and not an error.
    auto checked = [](const char *name, double (*f)(double), bool positive) {
        return [=](F n, H h, V v, T t) {
            const double x = Num(n, h, 0);
            if (positive ? x <= 0 : std::fabs(x) > 1)
                ArgumentMust(QLatin1String(name), positive ? QStringLiteral("> 0")
                                                           : QStringLiteral("-1 to +1"));
            SetNumber(v, t, f(x));
        };
    };
    auto text = [](QString (*f)(const QString &)) {
        return [f](F n, H h, V v, T t) { SetText(v, t, f(Str(n, h, 0))); };
    };
    const std::pair<const char *, TBody> table[] = {
        {"ABS", math([](double x) { return std::fabs(x); })},
        {"ALLTRIM", text([](const QString &s) { return TrimEnd(TrimStart(s)); })},
        {"ACOS", checked("ACOS", [](double x) { return std::acos(x); }, false)},
        {"ASIN", checked("ASIN", [](double x) { return std::asin(x); }, false)},
        {"ATAN", math([](double x) { return std::atan(x); })},
        {"ATN2", [](F n, H h, V v, T t) { SetNumber(v, t, std::atan2(Num(n, h, 0), Num(n, h, 1))); }},
        {"ASC", [](F n, H h, V v, T t) {
             const QString s = Str(n, h, 0);
             // Converting to UCS-4 first joins a surrogate pair, so a character beyond U+FFFF
             // gives its full code point. An empty text gives 0.
             SetNumber(v, t, s.isEmpty() ? 0 : double(s.toUcs4().value(0)));
         }},
        {"AT", [](F n, H h, V v, T t) {
             const QString what = Str(n, h, 0), in = Str(n, h, 1);
             QVariant a;
             // Without a third argument the first occurrence is looked for.
             SetNumber(v, t, At(what, in, Opt(n, h, 2, a) == etEmpty ? 1 : a.toDouble()));
         }},
        {"ATC", [](F n, H h, V v, T t) {
             const QString what = UpperAToZ(Str(n, h, 0)), in = UpperAToZ(Str(n, h, 1));
             QVariant a;
             SetNumber(v, t, At(what, in, Opt(n, h, 2, a) == etEmpty ? 1 : a.toDouble()));
         }},
        {"BETWEEN", [](F n, H h, V v, T t) {
             QVariant x, lo, hi;
             // The type of the first argument is requested for both bounds, so that CompareValues
             // can read all three alike. Both ends belong to the range: 5 lies between 5 and 9,
             // and between 1 and 5.
             const TgsExpResultType type = h.Argument(n, 0, x, etAny);
             h.Argument(n, 1, lo, type);
             h.Argument(n, 2, hi, type);
             v = CompareValues(x, lo, type) >= 0 && CompareValues(x, hi, type) <= 0;
             t = etBoolean;
         }},
        {"CEILING", math([](double x) { return std::ceil(x); })},
        {"CHR", [](F n, H h, V v, T t) {
             const double code = Num(n, h, 0);
             if (code < 0 || code > 255)
                 Invalid("Byte");
             // The code is taken as a Unicode character, not as a raw byte: 200 becomes U+00C8,
             // which is stored as two UTF-8 bytes but still has LEN 1.
             SetText(v, t, QString(QChar(int(code))));
         }},
        {"COS", math([](double x) { return std::cos(x); })},
        {"CTOD", [](F n, H h, V v, T t) {
             const QByteArray s = Bytes(n, h, 0).trimmed();
             t = etDate;
             // A blank text is a valid empty date and must not reach the parser.
             if (s.isEmpty()) {
                 v = EmptyExpDate;
                 return;
             }
             // The parser's error is raised again with the same message as an expression error,
             // the type the other checks here use.
             try {
                 v = double(TgsDBFDate::Instance().TextToJulian(s));
             } catch (const EHalcyonError &e) {
                 FnFail(e.Message());
             }
         }},
        {"DATE", [](F, H, V v, T t) {
             v = double(TgsDBFDate::Instance().Today());
             t = etDate;
         }},
        {"DESCEND", [](F n, H h, V v, T t) {
             // Turns a value into one whose ascending order is the descending order of the
             // original, with the method depending on the type. The result keeps the type of the
             // argument.
             t = h.Argument(n, 0, v, etAny);
             if (t == etDate) {
                 // Subtracting from a constant makes later dates smaller; an empty date is left as
                 // it is and keeps its marker value.
                 if (!IsEmptyDate(v.toDouble()))
                     v = 5231808.0 - v.toDouble();
             } else if (t == etNumber || t == etInteger || t == etDateTime) {
                 // Zero is left alone, since negating it would produce a negative zero.
                 if (v.toDouble() != 0)
                     v = -v.toDouble();
             } else if (t == etText) {
                 QByteArray b = v.toByteArray();
                 // Each byte b becomes 256 - b: "A" (65) gives 191 and "B" (66) gives 190, so B
                 // now sorts before A. The modulo keeps byte 0 at 0, as 256 would not fit. This
                 // works on bytes, so the result need not be valid UTF-8.
                 for (char &c : b)
                     c = char((256 - quint8(c)) % 256);
                 v = b;
             } else if (t == etBoolean) {
                 v = !v.toBool();
             } else {
                 v = false;
             }
         }},
        {"DOW", [](F n, H h, V v, T t) {
             QVariant d;
             h.Argument(n, 0, d, etDate);
             const double j = d.toDouble();
             // An empty date has no weekday and gives 0, without a call to the calendar.
             SetNumber(v, t, IsEmptyDate(j) || j < 1
                                 ? 0 : TgsDBFDate::Instance().JulianDayOfWeek(int(j)));
         }},
        {"DTOC", [](F n, H h, V v, T t) {
             QVariant d, mode;
             h.Argument(n, 0, d, etDate);
             const double j = d.toDouble();
             const auto &dates = TgsDBFDate::Instance();
             // Mode 1 gives the DTOS form, otherwise the short date form is used. An empty date
             // becomes blanks, 8 of them or as many as the date mask has characters, so that
             // columns and keys keep their width.
             if (Opt(n, h, 1, mode) != etEmpty && mode.toDouble() == 1) {
                 SetBytes(v, t, IsEmptyDate(j) ? QByteArray(8, ' ')
                                               : dates.JulianToDTOS(int(j)));
                 return;
             }
             SetText(v, t, IsEmptyDate(j) ? QString(dates.ShortDateMask().size(), u' ')
                                          : dates.JulianToText(int(j)));
         }},
        {"DTOR", math([](double x) { return x * 0.017453292519943295769; })},
        {"DTOS", [](F n, H h, V v, T t) {
             QVariant d;
             h.Argument(n, 0, d, etDate);
             const double j = d.toDouble();
             SetBytes(v, t, IsEmptyDate(j) ? QByteArray(8, ' ')
                                           : TgsDBFDate::Instance().JulianToDTOS(int(j)));
         }},
        {"EMPTY", [](F n, H h, V v, T t) {
             QVariant a;
             const TgsExpResultType type = h.Argument(n, 0, a, etAny);
             // A type not tested below counts as not empty. For texts, only spaces are ignored: ""
             // passes because 0 equals 0, while a tab makes the text not empty.
             bool empty = false;
             if (type == etDate)
                 empty = a.toDouble() >= EmptyExpDate || a.toDouble() == 0;
             else if (type == etNumber || type == etInteger || type == etDateTime)
                 empty = a.toDouble() == 0;
             else if (type == etText)
                 empty = a.toByteArray().count(' ') == a.toByteArray().size();
             else if (type == etBoolean)
                 empty = !a.toBool();
             v = empty;
             t = etBoolean;
         }},
        {"FLOOR", math([](double x) { return std::floor(x); })},
        {"FV", [](F n, H h, V v, T t) { Annuity(n, h, v, t, false); }},
        {"IIF", [](F n, H h, V v, T t) {
             QVariant c;
             h.Argument(n, 0, c, etBoolean);
             // Only the chosen branch is asked for, and it alone decides the result type, so the
             // two branches may differ in type.
             t = h.Argument(n, c.toBool() ? 1 : 2, v, etAny);
         }},
        {"INLIST", [](F n, H h, V v, T t) {
             QVariant first;
             t = etBoolean;
             const TgsExpResultType type = Opt(n, h, 0, first);
             bool found = false;
             // The value looked for loses its trailing spaces, so a field value padded to "AB  "
             // matches the entry "AB".
             if (type == etText) {
                 QByteArray b = first.toByteArray();
                 while (b.endsWith(' '))
                     b.chop(1);
                 first = b;
             }
             // Stops at the first match or the first absent argument; arguments after a match are
             // not asked for.
             for (int i = 1; type != etEmpty && !found; ++i) {
                 QVariant other;
                 const TgsExpResultType ot = Opt(n, h, i, other);
                 if (ot == etEmpty)
                     break;
                 // An entry of another kind simply does not match, where MAX and MIN would raise
                 // an error. Numbers and dates are compared with each other by value.
                 if (type == etText)
                     found = ot == etText && other.toByteArray() == first.toByteArray();
                 else if (type == etBoolean)
                     found = ot == etBoolean && other.toBool() == first.toBool();
                 else
                     found = ot != etText && ot != etBoolean
                             && other.toDouble() == first.toDouble();
             }
             v = found;
         }},
        {"INT", math([](double x) { return std::trunc(x); })},
        {"LEFT", [](F n, H h, V v, T t) {
             const QString s = Str(n, h, 0);
             const double count = Num(n, h, 1);
             const int width = count <= 0.01 ? 0 : Width(count, "LEFT");
             // The last argument also cuts longer texts, so the result has exactly the asked
             // width: with 4, "abcdef" gives "abcd" and "ab" gives "ab" with two spaces.
             SetText(v, t, s.leftJustified(width, u' ', true));
         }},
        {"LEN", [](F n, H h, V v, T t) { SetNumber(v, t, double(Str(n, h, 0).size())); }},
        {"LOG", checked("LOG", [](double x) { return std::log(x); }, true)},
        {"LOG10", checked("LOG10", [](double x) { return std::log10(x); }, true)},
        {"LOWER", text([](const QString &s) { return QLocale().toLower(s); })},
        {"LTRIM", text(&TrimStart)},
        {"MAX", [](F n, H h, V v, T t) { MaxMin(n, h, v, t, true); }},
        {"MIN", [](F n, H h, V v, T t) { MaxMin(n, h, v, t, false); }},
        {"MOD", [](F n, H h, V v, T t) {
             // Both operands lose their fraction before the division, so 7.9 and 3.2 give fmod(7,
             // 3) = 1, and a divisor of 0.5 becomes 0 and fails. The result has the sign of the
             // first operand: -7 and 3 give -1.
             const double a = std::trunc(Num(n, h, 0)), b = std::trunc(Num(n, h, 1));
             if (b == 0 || !std::isfinite(b))
                 FnFail(QStringLiteral("Division by zero"));
             SetNumber(v, t, std::fmod(a, b));
         }},
        {"PADC", [](F n, H h, V v, T t) {
             Pad(n, h, v, t, "PADC", [](int w, int l) { return (w - l) / 2 + 1; });
         }},
        {"PADL", [](F n, H h, V v, T t) {
             Pad(n, h, v, t, "PADL", [](int w, int l) { return w - l + 1; });
         }},
        {"PADR", [](F n, H h, V v, T t) {
             Pad(n, h, v, t, "PADR", [](int, int) { return 1; });
         }},
        {"PI", [](F, H, V v, T t) { SetNumber(v, t, Pi); }},
        {"PV", [](F n, H h, V v, T t) { Annuity(n, h, v, t, true); }},
        {"PROPER", text([](const QString &s) {
             // Blanks and most ASCII punctuation start a new word. The apostrophe (39) and the
             // digits (48 to 57) are left out, so "o'neil" becomes "O'neil" and "3rd" stays "3rd",
             // while "anna-maria" becomes "Anna-Maria".
             auto separator = [](QChar c) {
                 const ushort u = c.unicode();
                 return u == 0 || (u >= 32 && u <= 38) || (u >= 40 && u <= 47)
                        || (u >= 58 && u <= 64) || (u >= 91 && u <= 95)
                        || (u >= 123 && u <= 127);
             };
             QString out;
             // The case change is made character by character, so out and s stay equally long and
             // index i - 1 means the same place in both.
             for (qsizetype i = 0; i < s.size(); ++i)
                 out += (i == 0 || separator(out[i - 1])) ? s[i].toUpper() : s[i].toLower();
             return out;
         })},
        {"RIGHT", [](F n, H h, V v, T t) {
             const QString s = Str(n, h, 0);
             const double count = Num(n, h, 1);
             // Unlike LEFT, this does not pad: a count at or beyond the length gives the text as
             // it is.
             SetText(v, t, count <= 0 || count >= s.size() ? s : s.right(qsizetype(count)));
         }},
        {"RTRIM", text(&TrimEnd)},
        {"RTOD", math([](double x) { return x * 57.295779513082320877; })},
        {"Round", [](F n, H h, V v, T t) {
             const double x = Num(n, h, 0);
             QVariant d;
             int decimals = 0;
             const TgsExpResultType dt = Opt(n, h, 1, d);
             // The range test relies on the order of the type constants. With any other type, or
             // with no second argument, the value is rounded to a whole number.
             if (dt >= etNumber && dt <= etDateTime)
                 decimals = int(std::clamp(std::trunc(d.toDouble()), -15.0, 15.0));
             SetNumber(v, t, RoundHalfAway(x, decimals));
         }},
        {"SIN", math([](double x) { return std::sin(x); })},
        {"SOUNDEX", text(&SoundexCode)},
        {"SPACE", [](F n, H h, V v, T t) {
             SetBytes(v, t, QByteArray(Width(Num(n, h, 0), "SPACE"), ' '));
         }},
        {"STR", [](F n, H h, V v, T t) { StrFunction(n, h, v, t); }},
        {"STRTRAN", [](F n, H h, V v, T t) {
             const QString s = Str(n, h, 0), search = Str(n, h, 1);
             // An empty search text must leave here: the loop below moves on by its length and
             // would never advance.
             if (s.isEmpty() || search.isEmpty()) {
                 SetText(v, t, s);
                 return;
             }
             QVariant a2, a3, a4;
             const QString with = Opt(n, h, 2, a2) == etText
                                      ? QString::fromUtf8(a2.toByteArray()) : QString();
             const double first = Opt(n, h, 3, a3) == etNumber ? a3.toDouble() : 1;
             // Without a count the limit is so large that every occurrence from the first wanted
             // one on is replaced.
             const double count = Opt(n, h, 4, a4) == etNumber ? a4.toDouble() : 1e18;
             QString out;
             qsizetype from = 0;
             double seen = 0, replaced = 0;
             // Goes from match to match and copies the text between them. Replacing "X" by "-" in
             // "aXbXcX" from the 2nd occurrence, once, keeps the first (seen 1), replaces the
             // second and keeps the third (replaced 1), which gives "aXb-cX". Matches do not
             // overlap, as they may in AT.
             for (qsizetype at; (at = s.indexOf(search, from)) >= 0;) {
                 out += s.mid(from, at - from);
                 ++seen;
                 if (seen >= first && replaced < count) {
                     out += with;
                     ++replaced;
                 } else {
                     out += search;
                 }
                 from = at + search.size();
             }
             SetText(v, t, out + s.mid(from));
         }},
        {"STRZERO", [](F n, H h, V v, T t) {
             // Formats as STR does and then turns leading spaces into zeros: 42 in width 5 is "
             // 42" and becomes "00042". The asterisks of a number that does not fit have no
             // leading space and stay.
             StrFunction(n, h, v, t);
             QByteArray b = v.toByteArray();
             for (char &c : b) {
                 if (c != ' ')
                     break;
                 c = '0';
             }
             v = b;
         }},
        {"SUBSTR", [](F n, H h, V v, T t) {
             const QString s = Str(n, h, 0);
             double start = std::trunc(Num(n, h, 1));
             QVariant c;
             // Positions are 1-based, so 0 and any start beyond the end give an empty text.
             if (start == 0 || start > s.size()) {
                 SetText(v, t, QString());
                 return;
             }
             if (start < 0)
                 start = 1;
             const qsizetype from = qsizetype(start) - 1;
             qsizetype count = s.size() - from;
             if (Opt(n, h, 2, c) != etEmpty)
                 count = qsizetype(std::clamp(std::trunc(c.toDouble()), 0.0, double(count)));
             SetText(v, t, s.mid(from, count));
         }},
        {"TAN", math([](double x) { return std::tan(x); })},
        {"TRIM", text(&TrimEnd)},
        {"UPPER", text([](const QString &s) { return QLocale().toUpper(s); })},
        {"VAL", [](F n, H h, V v, T t) {
             bool ok = false;
             // The whole trimmed text must be a number in the default locale, whose decimal
             // separator applies; "12abc" is not read in part but gives 0.
             const double d = QLocale().toDouble(Str(n, h, 0).trimmed(), &ok);
             SetNumber(v, t, ok ? d : 0);
         }},
    };
    std::vector<TgsUserDefFunction *> out;
    for (const auto &[name, body] : table)
        out.push_back(new TgsBuiltinFunction(name, body));
    return out;
}

} // namespace

// Gives the first character followed by the group digits of the later letters, cut or filled with
// zeros to four characters; a blank text gives an empty code. "Robert" collects the digits 6, 1,
// 6, 3, and its R replaces the leading 6: "R163". "Otto" starts with a letter of group 0, which
// leaves no digit, so the O is put in front of "30000": "O300".
QString SoundexCode(const QString &source)
{
    const QString text = source.trimmed().toUpper();
    if (text.isEmpty())
        return QString();
    auto digit = [](QChar c) -> int {
        static const char *const groups[] = {"AEHIOUWY", "BFPV", "CGJKQSXZ", "DT", "L",
                                             "MN", "R"};
        // The test for the null character is needed because strchr also finds the terminator of
        // each group string.
        for (int g = 0; g < 7; ++g)
            if (c.unicode() < 128 && std::strchr(groups[g], c.toLatin1()) && c != u'\0')
                return g;
        return -1;
    };
    QString kept;
    if (text.size() > 1) {
        int previous = -2;
        // The first letter is coded as well, so a following letter of its group is dropped as a
        // repeat: in "Pfister" the F shares digit 1 with the P, and the code is "P236".
        for (const QChar c : text) {
            const int d = digit(c);
            // Characters outside the groups are skipped without changing previous, so equal digits
            // on both sides of a hyphen count as one. A letter of group 0 does set previous, and
            // the same digit may then appear again.
            if (d < 0)
                continue;
            if (d != previous && d != 0)
                kept += QChar(u'0' + d);
            previous = d;
        }
    }
    kept += QStringLiteral("0000");
    const QChar first = text[0];
    const int d = digit(first);
    // A positive digit means that kept[0] stands for the first letter itself, or is a filler zero
    // for a one-letter text, and can be overwritten: "L" gives "L000".
    if (d > 0)
        kept[0] = first;
    else
        kept.prepend(first);
    return kept.left(4);
}

// The static is initialised once, even when threads call at the same time. The registry is never
// deleted, so references to it stay valid while other static objects are destroyed at exit.
TgsFunctionReg &GlobalFunctionReg()
{
    static TgsFunctionReg *registry = [] {
        auto *reg = new TgsFunctionReg;
        for (TgsUserDefFunction *f : MakeFunctions())
            reg->Add(f);
        return reg;
    }();
    return *registry;
}

// Built once and kept in the same way as the function registry. It holds the names that are used
// without parentheses; PI is present in both registries with the same value.
TgsFieldVarReg &GlobalFieldVarReg()
{
    static TgsFieldVarReg *registry = [] {
        auto *reg = new TgsFieldVarReg;
        reg->Add(new TgsConstant("TRUE", true, etBoolean));
        reg->Add(new TgsConstant("FALSE", false, etBoolean));
        reg->Add(new TgsConstant("PI", Pi, etNumber));
        return reg;
    }();
    return *registry;
}

} // namespace Dbf
