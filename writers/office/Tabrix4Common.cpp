/*
 * Turns one record source after another kind into cells for an export: a source struct names its
 * kind, and each source function switches on that kind to reach the data set, grid, list or custom
 * object behind it. The current position lives in those objects, so SourceFirst and SourceNext
 * move it and ReadCellValue reads whatever record is current. PrepareCellFormat compiles a
 * column's number or date pattern beforehand, and ReadCellValue uses it to give a display text
 * together with a typed value. Number patterns are parsed into sections once and then applied to
 * digit strings, so rounding and layout work on decimal text and not on binary fractions.
 * User-visible texts come from a shared locale object whose provider can override the built-in
 * wording.
 */
#include "writers/office/Tabrix4Common.h"

#include "core/meta/DataSet.h"
#include "core/writers/CoreDataWriter.h"
#include "writers/office/Tabrix4CustomSource.h"
#include "writers/office/Tabrix4GridSources.h"

#include <QDateTime>
#include <QHash>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace Office {

// ---- Texts ----

TTabrixLocale &TTabrixLocale::Instance()
{
    // Created on the first call and shared by the whole process, so a TextProvider set on it
    // affects each later GetText call. The language guarantees that simultaneous first calls
    // construct it once.
    static TTabrixLocale locale;
    return locale;
}

namespace {

// The fallback wording. An unknown id gives a null string, and a "%s" in a text marks the place
// that FormatText fills.
QString BuiltInText(int id)
{
    switch (id) {
    case sSourceNotAssigned: return QStringLiteral("Export source (%s) is not assigned");
    case sSourceClosed: return QStringLiteral("Export source (%s) is closed");
    case sSourceEmpty: return QStringLiteral("Export source (%s) is empty");
    case sDirectoryNotCreated:
        return QStringLiteral("Directory \"%s\" not found and cannot be created");
    case sDefaultSheetName: return QStringLiteral("Sheet1");
    case sDefaultTableName: return QStringLiteral("Table1");
    default: return QString();
    }
}

} // namespace

// Asks the provider first. A provider that leaves the text empty falls through to the built-in
// wording, so it can translate just some of the ids.
QString GetText(int id)
{
    const TTabrixLocale &locale = TTabrixLocale::Instance();
    if (locale.TextProvider) {
        QString text;
        locale.TextProvider(id, text);
        if (!text.isEmpty())
            return text;
    }
    return BuiltInText(id);
}

// Puts the argument in place of the first "%s" only. The replacement is by position, so percent
// signs inside the argument are not read as placeholders, and a translated text without "%s" is
// returned as it stands.
QString FormatText(int id, const QString &argument)
{
    QString text = GetText(id);
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, argument);
    return text;
}

QString SourceKindName(int kind)
{
    // The mask drops bit 7 and everything above it, so a kind that carries such a bit gets the
    // same name as the plain kind.
    switch (kind & 0x7F) {
    case esDataSet: return QStringLiteral("DataSet");
    case esListView: return QStringLiteral("ListView");
    case esDBGrid: return QStringLiteral("DBGrid");
    case esStringGrid: return QStringLiteral("StringGrid");
    case esCustom: return QStringLiteral("CustomSource");
    default: return QString();
    }
}

// ---- Text helpers ----

int WidePosFrom(const QString &sub, const QString &text, int start)
{
    // Positions count from 1, and 0 means not found; an empty string or a start outside the text
    // also gives 0. Searching "b" in "abcb" from 3 starts at index 2, finds index 3 and returns 4.
    if (sub.isEmpty() || text.isEmpty() || start < 1 || start > text.size())
        return 0;
    const qsizetype at = text.indexOf(sub, start - 1, Qt::CaseSensitive);
    return at < 0 ? 0 : int(at + 1);
}

int WidePos(const QString &sub, const QString &text) { return WidePosFrom(sub, text, 1); }

QString ReplaceText(const QString &text, const QString &oldText, const QString &newText,
                    int flags)
{
    // An empty search text matches everywhere without moving forward, so with rfReplaceAll the
    // loop below would never end.
    if (oldText.isEmpty())
        return text;
    const Qt::CaseSensitivity cs = (flags & rfIgnoreCase) ? Qt::CaseInsensitive
                                                          : Qt::CaseSensitive;
    QString result;
    qsizetype from = 0;
    while (true) {
        // The search runs over the source text and continues behind the last match, so inserted
        // text is not searched again: replacing "a" by "aa" ends normally.
        const qsizetype at = text.indexOf(oldText, from, cs);
        if (at < 0)
            break;
        result += QStringView(text).mid(from, at - from);
        result += newText;
        from = at + oldText.size();
        if (!(flags & rfReplaceAll))
            break;
    }
    result += QStringView(text).mid(from);
    return result;
}

// Brings a number written with the given separators to ',' for thousands and '.' for the decimals.
// With '.' as thousand and ',' as decimal separator, "1.234,56" first becomes "1,234,56" and then
// "1,234.56".
QString NormalizeNumberText(const QString &text, const TTabrixFormats &formats)
{
    QString result = text;
    const QChar dec = formats.DecimalSeparator;
    const QChar thousand = formats.ThousandSeparator;
    // Must be read before the thousand separators are replaced. Otherwise "1.234" would become
    // "1,234", its new comma would pass for a decimal separator, and the result would be "1.234".
    const bool hadDecimal = result.contains(dec);
    if (thousand != u',')
        result.replace(thousand, QLatin1Char(','));
    if (hadDecimal && dec != u'.') {
        const qsizetype last = result.lastIndexOf(dec);
        if (last >= 0)
            result[last] = QLatin1Char('.');
    }
    return result;
}

// Converts through UTF-8 with iconv and throws ETabrixError when the code page is unknown to the
// system or the conversion fails for a reason other than an unmappable or incomplete character.
QByteArray WideToCodePage(const QString &text, TTabrixCodePage codePage)
{
    if (text.isEmpty())
        return QByteArray();
    // The name for cpAnsi comes from the C locale of the process, so the same text can give
    // different bytes after a locale change. A value that is neither cpAnsi nor cpOem selects
    // MACINTOSH.
    const char *name = codePage == cpAnsi ? nl_langinfo(CODESET)
                       : codePage == cpOem ? "CP437" : "MACINTOSH";
    iconv_t cd = iconv_open(name, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw ETabrixError(QStringLiteral("The code page %1 is not available on this system")
                               .arg(QLatin1String(name)));
    // Composing first lets a letter with a separate combining accent match the single accented
    // character that a one-byte code page has; uncomposed, the accent would be converted on its
    // own and could end up as '?'.
    QByteArray in = text.normalized(QString::NormalizationForm_C).toUtf8();
    QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
    char *src = in.data();
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        // iconv advances src and dst itself, so after an error both stand at the character that
        // failed and everything before it is already in the output.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL) {
            // Saved before iconv_close, which may change errno and so spoil the message.
            const int error = errno;
            iconv_close(cd);
            throw ETabrixError(QStringLiteral("Text cannot be converted to %1: %2")
                                   .arg(QLatin1String(name), QString::fromLocal8Bit(
                                                                 std::strerror(error))));
        }
        // A character without a mapping: the code page's default character, then go on
        // after the character's UTF-8 bytes.
        const auto lead = static_cast<unsigned char>(*src);
        // The lead byte tells how long the character is: 0xC3 gives 2 bytes, 0xE2 gives 3.
        // Skipping the whole sequence yields a single '?' per character; skipping one byte would
        // leave iconv in the middle of it and add another '?' for each remaining byte.
        size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Keeps srcLeft from wrapping below zero when the last sequence is shorter than its lead
        // byte says.
        len = qMin(len, srcLeft);
        src += len;
        srcLeft -= len;
        *dst++ = '?';
        --dstLeft;
    }
    iconv_close(cd);
    // The buffer was allocated larger than needed and uninitialised, so it is cut to the bytes
    // really written.
    out.truncate(dst - out.data());
    return out;
}

// Measures with the control's Canvas callback when one is set. Without it the width is an estimate
// of 8 per UTF-16 unit, so "Total" gives 40; no control or no text gives 0.
int TextWidthInControl(const TTabrixControl *control, const QString &text)
{
    if (!control || text.isEmpty())
        return 0;
    if (control->Canvas)
        return control->Canvas(text);
    return 8 * int(text.size());
}

// ---- Number patterns ----

namespace {

// Thousand commas and exponent digits have no token of their own: they are kept as a flag and a
// count in the section, because their position does not matter when the number is written.
enum TPatternTokenKind : quint8 { ptLiteral, ptDigit0, ptDigitHash, ptPoint, ptExponent };

// One element of a parsed section, in pattern order. Text stays empty for digits and the point.
struct TPatternToken
{
    TPatternTokenKind Kind = ptLiteral;
    QString Text;   ///< literal text; "+" or "-" of an exponent
};

/// Rounds the plain decimal \a intDigits.\a fracDigits (no sign) half away from zero to
/// \a places fraction digits.
void RoundDigits(QString &intDigits, QString &fracDigits, int places)
{
    if (fracDigits.size() <= places) {
        return;
    }
    // The first digit that falls away decides alone. The digits carry no sign, so rounding up here
    // means away from zero for negative values too.
    const bool up = fracDigits.at(places) >= u'5';
    fracDigits.truncate(places);
    if (!up)
        return;
    // Both parts are joined so that a carry can cross the decimal point. For 9.996 with 2 places,
    // "9" and "99" become "999", the carry turns them into "000", a "1" is put in front, and the
    // split gives "10" and "00".
    QString all = intDigits + fracDigits;
    int i = int(all.size()) - 1;
    for (; i >= 0; --i) {
        if (all[i] == u'9') {
            all[i] = u'0';
        } else {
            all[i] = QChar(all[i].unicode() + 1);
            break;
        }
    }
    // The index runs below zero only when every digit was a 9; the carry then needs a new leading
    // digit.
    if (i < 0)
        all.prepend(QLatin1Char('1'));
    // Splitting from the right leaves the fraction at exactly the wanted length and gives any new
    // leading digit to the integer part.
    intDigits = all.left(all.size() - places);
    fracDigits = all.right(places);
}

/// Splits a plain decimal text ("-12.50") into sign, integer and fraction digits.
void SplitDecimal(const QString &text, bool &negative, QString &intDigits, QString &fracDigits)
{
    QStringView t(text);
    t = t.trimmed();
    negative = t.startsWith(u'-');
    if (negative || t.startsWith(u'+'))
        t = t.mid(1);
    // The point must be '.', whatever the locale. Without one, the whole text is the integer part
    // and the fraction is empty.
    const qsizetype dot = t.indexOf(u'.');
    intDigits = (dot < 0 ? t : t.left(dot)).toString();
    fracDigits = dot < 0 ? QString() : t.mid(dot + 1).toString();
    // Surplus leading zeros go, but one digit stays, and a missing integer part becomes "0":
    // "-007.50" gives negative, "7" and "50", while ".5" gives "0" and "5".
    while (intDigits.size() > 1 && intDigits.startsWith(u'0'))
        intDigits.remove(0, 1);
    if (intDigits.isEmpty())
        intDigits = QStringLiteral("0");
}

// Empty strings count as zero, which Apply relies on after it has stripped the leading zeros from
// the integer digits.
bool AllZero(const QString &a, const QString &b)
{
    for (QChar c : a)
        if (c != u'0')
            return false;
    for (QChar c : b)
        if (c != u'0')
            return false;
    return true;
}

// Fixed notation with '.' and no exponent, the form SplitDecimal expects. The number of places is
// held between 0 and 300.
QString DoubleDecimalText(double value, int places)
{
    return QString::number(value, 'f', qBound(0, places, 300));
}

} // namespace

// One of the parts of a pattern that ';' separates. For "#,##0.0#" it holds 4 integer places with
// at least 1 digit, 2 fraction places of which the first is a '0', and Thousands set.
struct TNumberPattern::TSection
{
    std::vector<TPatternToken> Tokens;
    int IntPlaceholders = 0;
    int MinIntDigits = 0;
    int FracPlaceholders = 0;
    int MinFracDigits = 0;
    int ExpDigits = 0;
    bool Thousands = false;
    bool Scientific = false;
    // Stays true only when nothing stands between the semicolons. A pair of empty quotes clears
    // it, so such a section is chosen and writes nothing, while a truly empty one makes Apply fall
    // back to the first section.
    bool Empty = true;
};

// These members are defined here and not in the header because TSection is complete only from this
// point on, and copying or destroying the sections needs its definition.
TNumberPattern::TNumberPattern() = default;
TNumberPattern::~TNumberPattern() = default;
TNumberPattern::TNumberPattern(const TNumberPattern &) = default;
TNumberPattern &TNumberPattern::operator=(const TNumberPattern &) = default;

// Parses the pattern once, one character at a time, into sections. Pattern syntax is fixed, with
// '.' for the point and ',' for grouping; the two separators passed in are used only when a number
// is written.
TNumberPattern::TNumberPattern(const QString &pattern, QChar decimalSeparator,
                               QChar thousandSeparator)
    : m_pattern(pattern), m_decimalSeparator(decimalSeparator),
      m_thousandSeparator(thousandSeparator)
{
    TSection section;
    bool afterPoint = false;
    bool inExponent = false;
    int firstZero = -1;
    // Neighbouring literal characters are merged into one token, so the text "kg" costs one token
    // and not two.
    auto literal = [&section](const QString &text) {
        if (!section.Tokens.empty() && section.Tokens.back().Kind == ptLiteral)
            section.Tokens.back().Text += text;
        else
            section.Tokens.push_back({ptLiteral, text});
    };
    // Closes the current section and resets all the per-section state, so that a point or exponent
    // in one section does not affect the next.
    auto finish = [&]() {
        // Counts every integer place from the first '0' onwards, also a '#' behind it: "#0##" has
        // 4 places with the first '0' at index 1, so at least 3 digits are written.
        section.MinIntDigits = firstZero < 0 ? 0 : section.IntPlaceholders - firstZero;
        m_sections.push_back(std::move(section));
        section = TSection();
        afterPoint = inExponent = false;
        firstZero = -1;
    };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A quoted part is taken literally up to the same kind of quote, so one kind may contain
        // the other. Without a closing quote it runs to the end of the pattern.
        if (c == u'"' || c == u'\'') {
            const qsizetype close = pattern.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            literal(pattern.mid(i + 1, end - i - 1));
            section.Empty = false;
            i = end;
            continue;
        }
        // Tested after the quotes, so a quoted ';' does not split, and before Empty is cleared, so
        // "0;;" yields two sections that still count as empty.
        if (c == u';') {
            finish();
            continue;
        }
        section.Empty = false;
        if (c == u'0' || c == u'#') {
            // Digits behind the exponent sign only set its minimum width: "E+00" gives 2. They
            // make no token, since the exponent is written as a whole.
            if (inExponent) {
                ++section.ExpDigits;
                continue;
            }
            const TPatternTokenKind kind = c == u'0' ? ptDigit0 : ptDigitHash;
            section.Tokens.push_back({kind, QString()});
            if (afterPoint) {
                ++section.FracPlaceholders;
                // Holds the position of the last '0' behind the point, so "0.0#0" gives 3: a '#'
                // in front of a '0' counts as well.
                if (kind == ptDigit0)
                    section.MinFracDigits = section.FracPlaceholders;
            } else {
                if (kind == ptDigit0 && firstZero < 0)
                    firstZero = section.IntPlaceholders;
                ++section.IntPlaceholders;
            }
        } else if (c == u'.' && !afterPoint && !inExponent) {
            // Only the first point of a section gets here; a further one becomes literal text.
            afterPoint = true;
            section.Tokens.push_back({ptPoint, QString()});
        } else if (c == u',' && !inExponent) {
            // Just the presence of a comma counts. Groups are always three digits wide, wherever
            // the comma stands among the places.
            section.Thousands = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < pattern.size()
                   && (pattern.at(i + 1) == u'+' || pattern.at(i + 1) == u'-') && !inExponent) {
            // An 'E' starts an exponent only when a sign follows it; any other 'E' is literal
            // text.
            section.Scientific = true;
            inExponent = true;
            section.Tokens.push_back({ptExponent, pattern.mid(i + 1, 1)});
            // Skips the sign, which the exponent token already holds and which would otherwise
            // become a literal.
            ++i;
        } else {
            literal(QString(c));
        }
    }
    // Closes the last section. It runs even for an empty pattern, so the parsed pattern has at
    // least one section and front() below is valid.
    finish();
    const TSection &first = m_sections.front();
    // Marks patterns such as "0" or "##0", whose result is just the digits of the integer, so that
    // Format(qint64) can skip the digit work. "00" does not qualify, as it may need padding.
    m_plainInteger = m_sections.size() == 1 && !first.Tokens.empty() && !first.Thousands
                     && !first.Scientific && first.FracPlaceholders == 0
                     && first.MinIntDigits <= 1;
    for (const TPatternToken &t : first.Tokens)
        m_plainInteger = m_plainInteger && (t.Kind == ptDigit0 || t.Kind == ptDigitHash);
}

// Writes one number from its sign, its digits and its pattern. The digits come from the three
// Format functions; magnitude is read only for scientific sections, and plainDecimal only when
// there is no pattern.
QString TNumberPattern::Apply(bool negative, bool zero, QString intDigits, QString fracDigits,
                              const QString &plainDecimal, double magnitude) const
{
    if (m_pattern.isEmpty() || m_sections.empty()) {
        QString text = plainDecimal;
        if (m_decimalSeparator != u'.')
            text.replace(QLatin1Char('.'), m_decimalSeparator);
        return text;
    }
    // The first section serves whatever has no section of its own. The second takes negatives and
    // the third takes zero.
    const TSection *section = &m_sections[0];
    bool sign = negative;
    if (zero && m_sections.size() > 2 && !m_sections[2].Empty) {
        section = &m_sections[2];
        sign = false;
    } else if (negative && m_sections.size() > 1 && !m_sections[1].Empty) {
        // A negative section writes its own marks, so the minus is dropped: -2.5 with "0.0;(0.0)"
        // gives "(2.5)".
        section = &m_sections[1];
        sign = false;
    }
    const TSection &s = *section;
    int exponent = 0;
    if (s.Scientific) {
        // Mantissa with the pattern's integer digits (at least one), exponent adjusted.
        const int intPlaces = qMax(1, s.IntPlaceholders);
        if (magnitude != 0) {
            const QString e = QString::number(magnitude, 'e', intPlaces - 1 + s.FracPlaceholders);
            const qsizetype ePos = e.indexOf(QLatin1Char('e'));
            QString mantissa = e.left(ePos);
            mantissa.remove(QLatin1Char('.'));
            // QString::number puts one digit before the point, so the exponent shrinks by the
            // extra integer digits shown. 12300 with "##0.0E+0" comes as "1.230e+04"; the mantissa
            // splits into "123" and "0", the exponent is 4 - 2 = 2, and the result is "123.0E+2".
            exponent = e.mid(ePos + 1).toInt() - (intPlaces - 1);
            intDigits = mantissa.left(intPlaces);
            fracDigits = mantissa.mid(intPlaces);
        } else {
            // A zero keeps the exponent 0 and only needs its mantissa filled with zeros.
            intDigits = QString(intPlaces, QLatin1Char('0'));
            fracDigits = QString(s.FracPlaceholders, QLatin1Char('0'));
        }
    } else {
        RoundDigits(intDigits, fracDigits, s.FracPlaceholders);
    }
    // Removes the zeros that stand only for '#' places: 2.5 with "0.0#" is first "50" behind the
    // point and then "5".
    while (fracDigits.size() > s.MinFracDigits && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);
    // Even a lone "0" is removed here, so 0.5 with "#.##" gives ".5". The zeros that the '0'
    // places ask for are put back just below, so 7 with "000" gives "007".
    while (intDigits.size() > 0 && intDigits.startsWith(u'0'))
        intDigits.remove(0, 1);
    if (intDigits.size() < s.MinIntDigits)
        intDigits = QString(s.MinIntDigits - intDigits.size(), QLatin1Char('0')) + intDigits;
    // Decided after rounding, so that -0.001 with "0.00" is written as "0.00" and not with a minus
    // in front of zeros.
    if (sign && AllZero(intDigits, fracDigits))
        sign = false;

    // Separators go in from the right, so earlier inserts do not shift the later positions:
    // 1234567 becomes "1234,567" and then "1,234,567". The loop stops before position 0, so
    // "123456" gets no leading separator.
    QString grouped = intDigits;
    if (s.Thousands)
        for (qsizetype at = grouped.size() - 3; at > 0; at -= 3)
            grouped.insert(at, m_thousandSeparator);

    QString out;
    if (sign)
        out += QLatin1Char('-');
    int intSeen = 0;
    int fracSeen = 0;
    bool afterPoint = false;
    bool intWritten = false;
    const int total = s.IntPlaceholders;
    const int len = int(intDigits.size());
    // Replays the tokens in pattern order, so literals appear where the pattern has them and each
    // digit place asks for its own digit.
    for (const TPatternToken &t : s.Tokens) {
        switch (t.Kind) {
        case ptLiteral:
            out += t.Text;
            break;
        case ptDigit0:
        case ptDigitHash:
            if (afterPoint) {
                // Fraction places are filled from the left; a place behind the last remaining
                // digit writes nothing.
                if (fracSeen < fracDigits.size())
                    out += fracDigits.at(fracSeen);
                ++fracSeen;
            } else if (s.Thousands) {
                // A grouped number is written whole at the first integer place and the other
                // places stay silent, because the separators no longer match places one to one.
                if (!intWritten)
                    out += grouped;
                intWritten = true;
            } else {
                // Digits align with the rightmost placeholders; the first one also takes
                // every digit the pattern has no place for.
                const int at = len - (total - intSeen);
                if (intSeen == 0 && at >= 0)
                    out += QStringView(intDigits).left(at + 1);
                else if (at >= 0)
                    out += intDigits.at(at);
                intWritten = true;
                ++intSeen;
            }
            break;
        case ptPoint:
            // A pattern without integer places still has to show the integer part, so it is
            // written just before the point: 12.5 with ".00" gives "12.50".
            if (!intWritten) {
                out += grouped;
                intWritten = true;
            }
            afterPoint = true;
            // No separator without fraction digits: 3 with "0.##" gives "3" and not "3.".
            if (!fracDigits.isEmpty())
                out += m_decimalSeparator;
            break;
        case ptExponent:
            if (!intWritten) {
                out += grouped;
                intWritten = true;
            }
            out += QLatin1Char('E');
            // A negative exponent shows its minus in either form, while a plus appears only for
            // "E+".
            if (exponent < 0)
                out += QLatin1Char('-');
            else if (t.Text == u"+")
                out += QLatin1Char('+');
            out += QString::number(std::abs(exponent))
                       .rightJustified(qMax(1, s.ExpDigits), QLatin1Char('0'));
            afterPoint = true;   // digits after the exponent were counted already
            break;
        }
    }
    if (!intWritten && total == 0 && s.FracPlaceholders == 0 && !s.Scientific)
        return out;   // a pattern of literals only
    if (!intWritten)
        out += grouped;
    return out;
}

// Infinities and NaN have no digits to lay out and get fixed words, whatever the pattern.
QString TNumberPattern::Format(double value) const
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN")
                                 : value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (m_pattern.isEmpty())   // the general form: 15 significant digits
        return FloatToText(value, m_decimalSeparator.isNull() ? QChar(u'.')
                                                              : m_decimalSeparator);
    const int places = m_sections.empty() ? 0 : m_sections[0].FracPlaceholders;
    // Apply picks the section later, so the digits must suffice for the section with the most
    // fraction places.
    int maxPlaces = places;
    for (const TSection &s : m_sections)
        maxPlaces = qMax(maxPlaces, s.FracPlaceholders);
    // Two more digits than any section shows, so the decimal rounding sees the true tie.
    const QString text = DoubleDecimalText(std::fabs(value), maxPlaces + 2);
    bool negative = false;
    QString intDigits, fracDigits;
    SplitDecimal(text, negative, intDigits, fracDigits);
    // Sign and zero come from the value and not from the text, which was made from the absolute
    // value. A negative zero is not below zero and so shows no minus.
    return Apply(value < 0, value == 0, intDigits, fracDigits, text, std::fabs(value));
}

QString TNumberPattern::Format(qint64 value) const
{
    // Without a pattern the integer keeps all its digits; it does not go through the general form,
    // which shows 15.
    if (m_pattern.isEmpty())
        return QString::number(value);
    // Most integer columns: the digits as they stand (zero shows only with a '0' place).
    if (m_plainInteger)
        return value != 0 || m_sections.front().MinIntDigits == 1 ? QString::number(value)
                                                                  : QString();
    const bool negative = value < 0;
    // The magnitude as unsigned digits: also right for the smallest 64-bit value.
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    return Apply(negative, value == 0, QString::number(magnitude), QString(),
                 QString::number(value), double(magnitude));
}

// Takes the digits straight from the text, so decimals longer than a double can hold keep them
// all. The text must use '.' and no exponent; the double passed on matters only for scientific
// sections.
QString TNumberPattern::FormatDecimal(const QString &decimalText) const
{
    bool negative = false;
    QString intDigits, fracDigits;
    SplitDecimal(decimalText, negative, intDigits, fracDigits);
    return Apply(negative, AllZero(intDigits, fracDigits), intDigits, fracDigits, decimalText,
                 std::fabs(decimalText.toDouble()));
}

// Gives a plain colour of three bytes. A high byte of 0x80 or 0xFF marks an index into the
// palette; with any other value the high byte is just cut off, so 0x02123456 gives 0x123456.
int ResolveColor(int color)
{
    const auto v = quint32(color);
    const quint32 high = v >> 24;
    if (high != 0x80 && high != 0xFF)
        return int(v & 0xFFFFFF);
    // The classic desktop palette, by system colour index (red in the lowest byte).
    static const quint32 palette[] = {
        0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
        0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
        0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
        0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};
    const quint32 index = v & 0xFF;
    // Only the lowest byte may be set besides the marker. 0x80000005 gives entry 5, 0xFFFFFF,
    // while an index beyond the table or a set middle byte gives 0.
    return index < std::size(palette) && (v & 0xFFFF00) == 0 ? int(palette[index]) : 0;
}

// Counts digits without leading zeros and, when there is a point, without trailing zeros:
// "0.01200" gives 2, "1200" gives 4 and "0" gives 0. Expects plain notation, since the digits of
// an exponent would be counted too.
int DecimalSignificantDigits(const QString &text)
{
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits += c;
    qsizetype first = 0;
    while (first < digits.size() && digits.at(first) == u'0')
        ++first;
    qsizetype last = digits.size();
    if (text.contains(u'.'))
        while (last > first && digits.at(last - 1) == u'0')
            --last;
    return int(qMax<qsizetype>(0, last - first));
}

// True when each UTF-16 unit passes IsPlainMarkupChar, and so also for an empty text.
bool IsPlainMarkupText(QStringView text)
{
    for (const QChar c : text)
        if (!IsPlainMarkupChar(c.unicode()))
            return false;
    return true;
}

// Writes the shortest text that reads back as the same double and returns its length. The buffer
// needs GeneralNumberRoom characters and gets no terminating null; 0 is returned for infinities
// and NaN.
int GeneralNumberChars(double value, char *out)
{
    if (!std::isfinite(value))
        return 0;
    if (value == 0) {
        // A negative zero keeps its sign: the shortest text that reads back as the same bits.
        if (std::signbit(value)) {
            out[0] = '-';
            out[1] = '0';
            return 2;
        }
        *out = '0';
        return 1;
    }
    const double magnitude = std::fabs(value);
    // Very large and very small values use an exponent, as fixed notation would fill the buffer
    // with zeros. The exponent is rewritten without plus and padding: 1e15 comes as "1e+15" and
    // leaves as "1E15", and 2.5e-07 becomes "2.5E-7".
    if (magnitude >= 1e15 || magnitude < 1e-5) {
        char buf[GeneralNumberRoom];
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        char *e = std::find(buf, r.ptr, 'e');
        char *p = std::copy(buf, e, out);
        *p++ = 'E';
        int exponent = 0;
        // std::from_chars accepts a leading minus but no plus, so the plus has to be stepped over.
        std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), r.ptr, exponent);
        p = std::to_chars(p, out + GeneralNumberRoom, exponent).ptr;
        return int(p - out);
    }
    const auto r = std::to_chars(out, out + GeneralNumberRoom, value, std::chars_format::fixed);
    return int(r.ptr - out);
}

// Infinities and NaN give an empty string, because the length returned for them is 0.
QString GeneralNumberText(double value)
{
    char buf[GeneralNumberRoom];
    return QString::fromLatin1(buf, GeneralNumberChars(value, buf));
}

// ---- Record sources ----

namespace {

/// The records the list or the string grid gives: its items (rows below the fixed rows),
/// less the skipped ones, at most ExportRecCount when that is set.
int TextSourceRecords(const TTabrixSourceRefs &source, int items)
{
    // With 10 items, 3 skipped and a limit of 5, the 7 remaining are cut to 5. Skipping more than
    // there are gives 0, not a negative count.
    int n = items - source.SkipRecCount;
    if (source.ExportRecCount >= 1)
        n = qMin(n, source.ExportRecCount);
    return qMax(n, 0);
}

TDataSet *GridDataSet(const TTabrixSourceRefs &source)
{
    return source.DBGrid ? source.DBGrid->DataSet : nullptr;
}

} // namespace

// Null means both "this kind has no data set" and "none is assigned"; callers treat the two alike.
TDataSet *SourceDataSet(const TTabrixSourceRefs &source)
{
    switch (source.Kind) {
    case esDataSet: return source.DataSet;
    case esDBGrid: return GridDataSet(source);
    default: return nullptr;
    }
}

// The index counts the fields of a data set but the columns of a grid, whose order and number may
// differ from the fields. For a data set an index outside the range gives null.
TField *SourceField(const TTabrixSourceRefs &source, int index)
{
    switch (source.Kind) {
    case esDataSet:
        return source.DataSet && index >= 0 && index < source.DataSet->FieldCount()
                   ? source.DataSet->Field(index)
                   : nullptr;
    case esDBGrid: return source.DBGrid ? source.DBGrid->ColumnField(index) : nullptr;
    default: return nullptr;
    }
}

// A database grid counts as assigned only when it also has a data set, since its records come from
// there.
bool IsSourceAssigned(const TTabrixSourceRefs &source)
{
    switch (source.Kind) {
    case esDataSet: return source.DataSet != nullptr;
    case esListView: return source.ListView != nullptr;
    case esDBGrid: return GridDataSet(source) != nullptr;
    case esStringGrid: return source.StringGrid != nullptr;
    case esCustom: return source.CustomSource != nullptr;
    default: return false;
    }
}

// Only data sets can be closed. For the other kinds this is true even without an object, so it
// does not replace IsSourceAssigned.
bool IsSourceActive(const TTabrixSourceRefs &source)
{
    switch (source.Kind) {
    case esDataSet: case esDBGrid: {
        const TDataSet *ds = SourceDataSet(source);
        return ds && ds->Active();
    }
    case esListView: case esStringGrid: case esCustom: return true;
    default: return false;
    }
}

// A missing object counts as empty, and so does a string grid with nothing below its fixed rows. A
// custom source is reported as not empty; whether it has records shows only in SourceAtEnd.
bool IsSourceEmpty(const TTabrixSourceRefs &source)
{
    switch (source.Kind) {
    case esDataSet: case esDBGrid: {
        const TDataSet *ds = SourceDataSet(source);
        return !ds || ds->IsEmpty();
    }
    case esListView: return !source.ListView || source.ListView->ItemCount() == 0;
    case esStringGrid:
        return !source.StringGrid
               || source.StringGrid->RowCount() <= source.StringGrid->FixedRows();
    case esCustom: return false;
    default: return true;
    }
}

// Stops the visible controls from following each record step. EnableSourceControls undoes it and
// must get the same source, also when the export ends with an exception.
void DisableSourceControls(const TTabrixSourceRefs &source)
{
    if (TDataSet *ds = SourceDataSet(source))
        ds->DisableControls();
    else if (source.Kind == esListView && source.ListView)
        source.ListView->BeginUpdate();
}

void EnableSourceControls(const TTabrixSourceRefs &source)
{
    if (TDataSet *ds = SourceDataSet(source))
        ds->EnableControls();
    else if (source.Kind == esListView && source.ListView)
        source.ListView->EndUpdate();
}

// Moves to the first record without applying SkipRecCount, so skipping is left to the caller.
void SourceFirst(const TTabrixSourceRefs &source)
{
    switch (source.Kind) {
    case esDataSet: case esDBGrid: {
        const TDataSet *ds = SourceDataSet(source);
        // Data sets cannot be rewound here, so one that has already moved on raises an error
        // instead of silently exporting from the middle.
        if (ds && ds->Active() && !ds->Bof())
            throw ETabrixError(
                QStringLiteral("The data set '%1' cannot return to its first record: it is "
                               "read forward only")
                    .arg(ds->Name));
        break;
    }
    case esListView:
        if (source.ListView && source.ListView->ItemCount() > 0)
            source.ListView->SetSelected(0);
        break;
    case esStringGrid:
        // Rows above this one are the fixed rows and hold no records.
        if (source.StringGrid)
            source.StringGrid->SetRow(source.StringGrid->FixedRows());
        break;
    case esCustom:
        if (source.CustomSource)
            source.CustomSource->First();
        break;
    default:
        break;
    }
}

// Moves one record on; for data sets it does nothing at the end.
void SourceNext(const TTabrixSourceRefs &source)
{
    switch (source.Kind) {
    case esDataSet: case esDBGrid:
        if (TDataSet *ds = SourceDataSet(source); ds && !ds->Eof())
            ds->Next();
        break;
    case esListView:
        // The selected item is the current record; past the last item none is selected.
        if (source.ListView)
            source.ListView->SetSelected(source.ListView->Selected() + 1);
        break;
    case esStringGrid:
        // The row stays on the last one, so the end of a string grid cannot be read from its
        // position; SourceAtEnd needs the counter for that.
        if (TTabrixStringGrid *grid = source.StringGrid; grid && grid->Row() < grid->RowCount() - 1)
            grid->SetRow(grid->Row() + 1);
        break;
    case esCustom:
        if (source.CustomSource)
            source.CustomSource->Next();
        break;
    default:
        break;
    }
}

// The counter is the number of records already taken, without the skipped ones. With 8 items, 2
// skipped and no limit, a list or string grid ends at 6. Data sets and custom sources ignore it,
// so ExportRecCount is not applied to them here.
bool SourceAtEnd(const TTabrixSourceRefs &source, int counter)
{
    switch (source.Kind) {
    case esDataSet: case esDBGrid: {
        const TDataSet *ds = SourceDataSet(source);
        return !ds || ds->Eof();
    }
    case esListView:
        return !source.ListView || source.ListView->Selected() < 0
               || counter >= TextSourceRecords(source, source.ListView->ItemCount());
    case esStringGrid:
        return !source.StringGrid
               || counter >= TextSourceRecords(source, source.StringGrid->RowCount()
                                                           - source.StringGrid->FixedRows());
    case esCustom:
        // Without an OnGetNextRecord handler nothing supplies records, so the source counts as
        // finished from the start.
        return !source.CustomSource || source.CustomSource->Eof()
               || !source.CustomSource->OnGetNextRecord;
    default: return true;
    }
}

// Data sets and database grids give false because they are read forward only.
bool SourceCanReturn(const TTabrixSourceRefs &source)
{
    switch (source.Kind) {
    case esListView: return source.ListView != nullptr;
    case esStringGrid: return source.StringGrid != nullptr;
    case esCustom: return source.CustomSource != nullptr;
    default: return false;
    }
}

// The number is an item index, a row or a record number, depending on the kind, so it means
// something only to SourceReturnToPosition with the same source. A list without a selection gives
// 0 and therefore returns to its first item.
int SourceRememberPosition(const TTabrixSourceRefs &source)
{
    switch (source.Kind) {
    case esListView: return source.ListView ? qMax(source.ListView->Selected(), 0) : 0;
    case esStringGrid: return source.StringGrid ? source.StringGrid->Row() : 0;
    case esCustom: return source.CustomSource ? source.CustomSource->RecNo() : 0;
    default: return 0;
    }
}

void SourceReturnToPosition(const TTabrixSourceRefs &source, int position)
{
    switch (source.Kind) {
    case esListView:
        if (source.ListView)
            source.ListView->SetSelected(position);
        break;
    case esStringGrid:
        if (source.StringGrid)
            source.StringGrid->SetRow(position);
        break;
    case esCustom:
        if (source.CustomSource)
            source.CustomSource->GoTo(position);
        break;
    default:
        break;
    }
}

// A missing object has 0 columns, so a range check against this count also covers a null pointer;
// ReadCellValue relies on that for lists and string grids.
int SourceColumnCount(const TTabrixSourceRefs &source)
{
    switch (source.Kind) {
    case esDataSet: return source.DataSet ? source.DataSet->FieldCount() : 0;
    case esListView: return source.ListView ? source.ListView->ColumnCount() : 0;
    case esDBGrid: return source.DBGrid ? source.DBGrid->ColumnCount() : 0;
    case esStringGrid: return source.StringGrid ? source.StringGrid->ColCount() : 0;
    case esCustom: return source.CustomSource ? source.CustomSource->Columns()->Count() : 0;
    default: return 0;
    }
}

// ---- Values ----

TTabrixColType FieldTypeToColType(const TField *field)
{
    if (!field)
        return ectUnknown;
    switch (field->DataType) {
    // Blobs, memos and GUIDs share the string type, because their content reaches the export as
    // text.
    case ftString: case ftBlob: case ftMemo: case ftWideString: case ftOraBlob: case ftOraClob:
    case ftGuid: case ftFixedChar: case ftFixedWideChar: case ftWideMemo: case ftFmtMemo:
        return ectString;
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftShortint: case ftByte:
        return ectInteger;
    case ftBoolean:
        return ectBoolean;
    case ftFloat: case ftBCD: case ftFMTBcd: case ftExtended:
        return ectFloat;
    case ftCurrency:
        return ectCurrency;
    case ftDate:
        return ectDate;
    case ftTime:
        return ectTime;
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
        return ectDateTime;
    // An unsigned 32-bit value can exceed the signed 32-bit range, so it is grouped with the
    // 64-bit integers.
    case ftLargeint: case ftLongWord:
        return ectBigint;
    default:
        return ectUnknown;
    }
}

namespace {

/// A date, a time or both from the usual ISO forms ("2024-01-31", "10:30", "10:30:15.250",
/// "2024-01-31 10:30:15", "2024-01-31T10:30"). \a hasDate and \a hasTime say which parts the
/// text held.
bool ParseDateTimeText(const QString &text, QDateTime &value, bool &hasDate, bool &hasTime)
{
    const QString t = text.trimmed();
    static const char *const dateForms[] = {"yyyy-MM-dd", "yyyy/MM/dd"};
    static const char *const timeForms[] = {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm", "H:mm:ss",
                                            "H:mm"};
    QString datePart = t, timePart;
    // A space is looked for first and a 'T' only when there is none. The part before it is the
    // date and the rest is the time.
    qsizetype sep = t.indexOf(QLatin1Char(' '));
    if (sep < 0)
        sep = t.indexOf(QLatin1Char('T'));
    if (sep > 0) {
        datePart = t.left(sep);
        timePart = t.mid(sep + 1).trimmed();
    }
    QDate date;
    for (const char *f : dateForms)
        if (!date.isValid())
            date = QDate::fromString(datePart, QLatin1String(f));
    QTime time;
    // Without a valid date the whole text is tried as a time and placed on 1899-12-30, the day
    // that stands for "no date"; ConvertTextCell and DetectValueType use the same day.
    if (!date.isValid()) {
        for (const char *f : timeForms)
            if (!time.isValid())
                time = QTime::fromString(t, QLatin1String(f));
        if (!time.isValid())
            return false;
        hasDate = false;
        hasTime = true;
        value = QDateTime(QDate(1899, 12, 30), time, Qt::UTC);
        return true;
    }
    hasDate = true;
    hasTime = !timePart.isEmpty();
    if (hasTime) {
        for (const char *f : timeForms)
            if (!time.isValid())
                time = QTime::fromString(timePart, QLatin1String(f));
        // A time part that cannot be read rejects the whole text, so "2024-01-31 abc" is not taken
        // as a bare date. The flags may already be set by then and count only when true is
        // returned.
        if (!time.isValid())
            return false;
    }
    value = QDateTime(date, hasTime ? time : QTime(0, 0), Qt::UTC);
    return true;
}

bool ParseFloatText(const QString &text, QChar decimalSeparator, double &value)
{
    QString t = text.trimmed();
    if (decimalSeparator != u'.')
        t.replace(decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    value = t.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

// Tries the types from the narrowest to the widest, and the order decides the ambiguous cases.
// Boolean comes first, so when trueText is "1" that text is a boolean and not an integer; "12" is
// an integer although it would also parse as a float.
TTabrixColType DetectValueType(const QString &text, const QString &trueText,
                               const QString &falseText)
{
    if (text.isEmpty())
        return ectString;
    if (text.compare(trueText, Qt::CaseInsensitive) == 0
        || text.compare(falseText, Qt::CaseInsensitive) == 0)
        return ectBoolean;
    // Whole numbers beyond 64 bits fail here and are then recognised as floats.
    bool ok = false;
    text.trimmed().toLongLong(&ok);
    if (ok)
        return ectInteger;
    double d;
    if (ParseFloatText(text, QLatin1Char('.'), d))
        return ectFloat;
    QDateTime dt;
    bool hasDate = false, hasTime = false;
    if (ParseDateTimeText(text, dt, hasDate, hasTime)) {
        if (!hasTime)
            return ectDate;
        // A date and time on 1899-12-30 counts as a time alone, so "1899-12-30 10:30" gives
        // ectTime.
        return hasDate && dt.date() != QDate(1899, 12, 30) ? ectDateTime : ectTime;
    }
    return ectString;
}

QString NormalizeFormatPattern(const QString &pattern, const TTabrixFormats &formats)
{
    QString result = pattern;
    // Each character is mapped once, in a single pass, so swapped separators do not overwrite each
    // other: with ',' as decimal and '.' as thousand separator, "#.##0,00" becomes "#,##0.00".
    for (QChar &c : result) {
        if (c == formats.DecimalSeparator)
            c = QLatin1Char('.');
        else if (c == formats.ThousandSeparator)
            c = QLatin1Char(',');
        else if (c == formats.TimeSeparator)
            c = QLatin1Char(':');
        else if (c == formats.DateSeparator)
            c = QLatin1Char('/');
    }
    return result;
}

// The column's own format wins over the one for its type; a null column or an empty format falls
// back to the type.
QString GetColumnFormat(const QString &typeFormat, const TTabrixColumn *column,
                        const TTabrixFormats &formats)
{
    return NormalizeFormatPattern(column && !column->Format.isEmpty() ? column->Format
                                                                     : typeFormat,
                                  formats);
}

// Parses the pattern once for a column so that ReadCellValue need not do so for every cell.
// Changes to the column or the formats afterwards take effect only when it is called again.
TTabrixCellFormat PrepareCellFormat(const TTabrixColumn *column, const TTabrixFormats *formats)
{
    TTabrixCellFormat prepared;
    QString typeFormat;
    switch (column->ColType) {
    case ectInteger: case ectBigint: typeFormat = formats->IntegerFormat(); break;
    case ectFloat: typeFormat = formats->FloatFormat(); break;
    case ectCurrency: typeFormat = formats->CurrencyFormat(); break;
    case ectDate: typeFormat = formats->DateFormat(); break;
    case ectTime: typeFormat = formats->TimeFormat(); break;
    case ectDateTime: typeFormat = formats->DateTimeFormat(); break;
    default: break;
    }
    // A data-set column formats by its field's type, which may differ from the column type
    // (a BCD field is a float column but is written as its exact text).
    if (column->ColType <= ectCurrency) {
        // The comparisons depend on the order of the column types in their enumeration, so a type
        // added there can land in the wrong branch. Only one of the two patterns is filled; an
        // unfilled number pattern writes the general form.
        prepared.Number = TNumberPattern(GetColumnFormat(typeFormat, column, *formats),
                                         formats->DecimalSeparator, formats->ThousandSeparator);
    } else if (column->ColType <= ectDateTime) {
        prepared.Date = TDateTimeFormat(GetColumnFormat(typeFormat, column, *formats),
                                        formats->FormatSettings());
    }
    return prepared;
}

namespace {

/// A decimal's text from its plain text ('.' as the point).
QString BcdText(const QString &plain, QChar separator)
{
    QString text = plain;
    if (separator != u'.')
        text.replace(QLatin1Char('.'), separator);
    return text;
}

/// Returns whether the text was left out (see ReadCellValue).
bool ReadFieldValue(TField *field, const TTabrixFormats *formats,
                    const TTabrixCellFormat &prepared, QString &text, QVariant &value,
                    bool withText)
{
    // A NULL has its own text and no value. It returns false even when no text was asked for,
    // because the NULL text cannot be derived from the value.
    if (field->IsNull()) {
        text = formats->NULLString();
        value = QVariant();
        return false;
    }
    const bool keep = formats->KeepOriginalFormat;
    switch (field->DataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftShortint: case ftByte: case ftLongWord: {
        const qint64 v = field->AsLargeInt();
        value = v;
        // A caller that needs only the value saves the formatting. True tells it that the empty
        // text means "left out" and not "empty cell".
        if (!withText) {
            text.clear();
            return true;
        }
        text = keep ? QString::number(v) : prepared.Number.Format(v);
        return false;
    }
    case ftBoolean: {
        const bool v = field->AsBoolean();
        value = v;
        // Booleans ignore withText: their text is picked, not computed, so there is nothing to
        // save.
        text = keep ? (v ? QStringLiteral("True") : QStringLiteral("False"))
                    : (v ? formats->BooleanTrue() : formats->BooleanFalse());
        return false;
    }
    case ftFloat: case ftCurrency: case ftExtended: {
        const double v = field->AsFloat();
        value = v;
        if (!withText) {
            text.clear();
            return true;
        }
        // The shortest digits that read back as the same double, with '.' as the point and no
        // column pattern.
        text = keep ? QString::number(v, 'g', QLocale::FloatingPointShortest)
                    : prepared.Number.Format(v);
        return false;
    }
    case ftBCD: case ftFMTBcd: {
        // Exact decimals keep every digit: the value is their plain text.
        const QString plain = BcdToPlainText(field->AsBCD());
        // Stored as a string and not as a double, which could not hold all the digits. The
        // column's pattern is not applied either; just the decimal separator changes in the text.
        value = plain;
        if (!withText) {
            text.clear();
            return true;
        }
        text = BcdText(plain, formats->DecimalSeparator);
        return false;
    }
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: {
        const QDateTime v = field->AsDateTime();
        value = v;
        if (!withText) {
            text.clear();
            return true;
        }
        text = keep ? field->AsString() : prepared.Date.Text(v);
        return false;
    }
    default:
        // Bytes are no characters: they are written as the text formats write them, in
        // hexadecimal digits.
        text = IsBinaryField(field) ? QString::fromLatin1(field->AsBytes().toHex())
                                    : field->AsString();
        value = text;
        return false;
    }
}

/// A text-source cell converted by the column's type. A text that is no number or date keeps
/// its text and has no value, so that it is never written as 0.
void ConvertTextCell(const TTabrixColumn *column, const TTabrixFormats *formats,
                     const TTabrixCellFormat &prepared, const QVariant &source, QString &text,
                     QVariant &value)
{
    // Cleared first, so each early return below leaves the cell with its original text and no
    // value.
    value = QVariant();
    const bool keep = formats->KeepOriginalFormat;
    switch (column->ColType) {
    case ectInteger: case ectBigint: {
        bool ok = false;
        qint64 v = 0;
        if (source.typeId() == QMetaType::Double) {
            const double d = source.toDouble();
            // Only whole numbers are accepted, so 2.5 in an integer column keeps its text. The
            // limit lies just below 2^63, about 9.22e18, beyond which the cast is undefined; NaN
            // and infinity fail the test as well.
            ok = std::trunc(d) == d && std::fabs(d) < 9.2e18;
            v = ok ? qint64(d) : 0;
        } else {
            v = text.trimmed().toLongLong(&ok);
        }
        if (!ok)
            return;
        value = v;
        if (!keep)
            text = prepared.Number.Format(v);
        return;
    }
    case ectFloat: case ectCurrency: {
        double v = 0;
        bool ok = false;
        // Values that are already numbers are taken directly instead of being parsed back from
        // their text.
        const int type = source.typeId();
        if (type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int
            || type == QMetaType::LongLong || type == QMetaType::UInt
            || type == QMetaType::ULongLong) {
            v = source.toDouble();
            ok = std::isfinite(v);
        } else {
            ok = ParseFloatText(text, formats->DecimalSeparator, v);
        }
        if (!ok)
            return;
        value = v;
        if (!keep)
            text = prepared.Number.Format(v);
        return;
    }
    case ectDate: case ectTime: case ectDateTime: {
        QDateTime v;
        if (source.typeId() == QMetaType::QDateTime) {
            v = source.toDateTime();
        } else if (source.typeId() == QMetaType::QDate) {
            // A bare date gets midnight, and a bare time below gets the same base day that
            // ParseDateTimeText uses, so typed and parsed cells agree.
            v = QDateTime(source.toDate(), QTime(0, 0), Qt::UTC);
        } else if (source.typeId() == QMetaType::QTime) {
            v = QDateTime(QDate(1899, 12, 30), source.toTime(), Qt::UTC);
        } else {
            bool hasDate = false, hasTime = false;
            if (!ParseDateTimeText(text, v, hasDate, hasTime))
                return;
        }
        if (!v.isValid())
            return;
        value = v;
        if (!keep)
            text = prepared.Date.Text(v);
        return;
    }
    // The remaining column types, strings and booleans among them, keep the text and get no value.
    default:
        return;
    }
}

} // namespace

// Reads the column from the current record. It returns true only when a field's text was left out
// on request; the other kinds always fill the text, whatever withText says.
bool ReadCellValue(const TTabrixSourceRefs &source, const TTabrixColumn *column,
                   const TTabrixFormats *formats, const TTabrixCellFormat &prepared,
                   QString &text, QVariant &value, bool withText)
{
    switch (source.Kind) {
    case esDataSet:
        if (source.DataSet && column->Index >= 0 && column->Index < source.DataSet->FieldCount())
            return ReadFieldValue(source.DataSet->Field(column->Index), formats, prepared, text,
                                  value, withText);
        break;
    case esDBGrid:
        if (TField *field = SourceField(source, column->Index))
            return ReadFieldValue(field, formats, prepared, text, value, withText);
        break;
    case esListView: case esStringGrid: {
        // Also covers a missing object, whose column count is 0, so the pointers below are used
        // only when they are set.
        if (column->Index < 0 || column->Index >= SourceColumnCount(source))
            break;
        // The current record is the selected item of a list or the current row of a string grid,
        // as SourceNext left it.
        text = source.Kind == esListView
                   ? source.ListView->ItemText(source.ListView->Selected(), column->Index)
                   : source.StringGrid->Cell(column->Index, source.StringGrid->Row());
        // The source argument becomes a temporary QVariant with its own string, so it keeps the
        // original when the formatted text is written to the same variable.
        ConvertTextCell(column, formats, prepared, text, text, value);
        return false;
    }
    case esCustom:
        if (source.CustomSource && column->Index >= 0
            && column->Index < source.CustomSource->Columns()->Count()) {
            const QVariant v = source.CustomSource->ColumnValue(
                source.CustomSource->Columns()->Items(column->Index));
            // Serves as the text when the conversion below fails or the original format is kept;
            // otherwise the formatted number or date replaces it.
            text = v.isNull() ? QString() : v.toString();
            ConvertTextCell(column, formats, prepared, v, text, value);
            return false;
        }
        break;
    default:
        break;
    }
    // Reached for a missing source or a column index outside its range: the cell is then written
    // as empty instead of stopping the export.
    text.clear();
    value = QVariant();
    return false;
}

} // namespace Office
