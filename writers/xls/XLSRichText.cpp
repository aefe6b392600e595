/*
 * Turns a rich text description into run bytes in two passes. The first cuts the description into
 * ranges, has the attributes of each made into a font position and paints that position over the
 * characters covered; the second walks the characters and writes an entry at each change. Both
 * work on the caller's font table, and fonts committed before a later range throws are not taken
 * back here.
 */
#include "writers/xls/XLSRichText.h"

#include "writers/xls/XLSFormats.h"
#include "writers/xls/formula/XLSErrors.h"

#include <vector>

namespace Xls {

namespace {

[[noreturn]] void NotANumber(const QString &what, const QString &text)
{
    throw EXLSError(4, QStringLiteral("(rich text %1 \"%2\" is no number)").arg(what, text));
}

// Blanks around the number are accepted; an empty text throws.
int ToInt(const QString &text, const QString &what)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        NotANumber(what, text);
    return value;
}

// The value after \a key in \a text, up to the next ";".
bool ValueOf(const QString &text, const QString &key, QString &value)
{
    const qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return false;
    const qsizetype from = at + key.size();
    const qsizetype end = text.indexOf(QLatin1Char(';'), from);
    value = text.mid(from, end < 0 ? -1 : end - from);
    return true;
}

// The file format leaves out font number 4, so position 3 stays 3 and position 4 becomes 5.
quint16 FileFontNumber(int position)
{
    return quint16(position > 3 ? position + 1 : position);
}

} // namespace

int ParseRunFont(const QString &attributes, int fontPosition, TVirtualFontTable &fonts)
{
    QString text = attributes;
    // BuildRichRuns passes the tail of a range with its closing ");", so the brackets go first.
    text.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    text = text.trimmed() + QLatin1Char(';');
    // Working must hold the cell's font before the changes below; attributes not named keep its
    // values.
    fonts.Load(fontPosition);
    TFontRecord &font = fonts.Working;
    bool known = false;
    QString value;
    if (ValueOf(text, QStringLiteral("style:"), value)) {
        known = true;
        value = value.trimmed().toLower();
        // Letters only switch a flag on: a cell font that is already bold stays bold under
        // "style:i".
        if (value.contains(QLatin1Char('b')))
            font.Bold = true;
        if (value.contains(QLatin1Char('i')))
            font.Italic = true;
        if (value.contains(QLatin1Char('u')))
            font.Underline = true;
    }
    if (ValueOf(text, QStringLiteral("script:"), value)) {
        known = true;
        value = value.trimmed().toLower();
        if (value.contains(QLatin1String("sub")))
            font.Escapement = 2;
        else if (value.contains(QLatin1String("super")))
            font.Escapement = 1;
    }
    if (ValueOf(text, QStringLiteral("color:"), value)) {
        known = true;
        QString hex = value.trimmed().toLower();
        if (hex.startsWith(QLatin1Char('$')))
            hex.remove(0, 1);
        bool ok = false;
        const uint color = hex.toUInt(&ok, 16);
        if (!ok || color > 0xFFFFFF)
            NotANumber(QStringLiteral("colour"), value);
        font.Color = NearestColor(color);
    }
    if (ValueOf(text, QStringLiteral("size:"), value)) {
        known = true;
        const int size = ToInt(value, QStringLiteral("size"));
        if (size < 1 || size > 409)
            NotANumber(QStringLiteral("size"), value);
        font.Size = quint16(size);
    }
    if (ValueOf(text, QStringLiteral("font:"), value)) {
        known = true;
        font.SetFontName(value.trimmed());
    }
    // Without a known key nothing is committed.
    return known ? fonts.Commit() : fontPosition;
}

QByteArray BuildRichRuns(const QString &description, int fontPosition, TVirtualFontTable &fonts,
                         int length)
{
    // The font of every character, then a run wherever it changes.
    std::vector<int> fontOf(size_t(std::max(length, 0)), fontPosition);
    // The added ";" lets a last range end in ")" alone.
    QString text = description.trimmed() + QLatin1Char(';');
    for (qsizetype end = text.indexOf(QLatin1String(");")); end >= 0;
         end = text.indexOf(QLatin1String(");"))) {
        const QString part = text.left(end + 2);
        text.remove(0, end + 2);
        const qsizetype open = part.indexOf(QLatin1Char('('));
        const QString range = part.left(open);
        const qsizetype dash = range.indexOf(QLatin1Char('-'));
        const int first = ToInt(range.left(dash), QStringLiteral("position"));
        // A range without a dash throws here, so one character is written "5-5".
        const int last = ToInt(dash < 0 ? QString() : range.mid(dash + 1),
                               QStringLiteral("position"));
        // Each range starts from the cell's font, not from an earlier range: after
        // "1-5(style:b);3-7(style:i);" characters 3 to 7 gain italic but not bold.
        const int font = ParseRunFont(part.mid(open + 1), fontPosition, fonts);
        for (int i = std::max(first, 1); i <= std::min(last, length); ++i)
            fontOf[size_t(i - 1)] = font;
    }
    QByteArray runs;
    // Starting with the cell's font means unchanged leading characters need no run. For
    // "3-5(style:b);" and length 10 the runs start at 2 (bold) and 5 (back to the cell's font).
    int current = fontPosition;
    for (int i = 0; i < length; ++i) {
        if (fontOf[size_t(i)] == current)
            continue;
        current = fontOf[size_t(i)];
        const quint16 number = FileFontNumber(current);
        runs.append(char(i & 0xFF)).append(char(i >> 8));
        runs.append(char(number & 0xFF)).append(char(number >> 8));
    }
    return runs;
}

} // namespace Xls
