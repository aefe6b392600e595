/*
 * Turns the shared style enums, texts and colours into the strings that go into the markup. The
 * word functions are plain lookups that answer an empty string for a value outside their enum.
 * EscapeXmlText replaces just the markup characters, while EscapeXmlString also encodes what XML
 * cannot hold, using the helpers between them. Nothing here keeps state between calls.
 */
#include "writers/office/ooxml/Tabrix4MSOfficeCommon.h"

#include "writers/office/Tabrix4Common.h"

namespace Office {

QString HorizontalAlignmentWord(TMSCellAlignment value)
{
    switch (value) {
    case caLeft: return QStringLiteral("left");
    case caRight: return QStringLiteral("right");
    case caCenter: return QStringLiteral("center");
    case caJustify: return QStringLiteral("justify");
    }
    // Reached only by a value cast from outside the enum, since the switch covers each enumerator.
    return QString();
}

QString VerticalAlignmentWord(TMSCellVerticalAligment value)
{
    switch (value) {
    case cvaTop: return QStringLiteral("top");
    // The word differs from the enumerator: middle is written "center".
    case cvaMiddle: return QStringLiteral("center");
    case cvaBottom: return QStringLiteral("bottom");
    }
    return QString();
}

QString XlsxBorderWord(TXlsxBorderStyle value)
{
    // The words stand in enum order, because the value itself is the index: xbsHair is 5 and gives
    // "hair". A new enumerator needs its word at the same position.
    static const char *const words[] = {
        "thin", "dashed", "dashDot", "dashDotDot", "dotted", "hair", "double", "thick",
        "medium", "mediumDashed", "mediumDashDot", "slantDashDot", "mediumDashDotDot"};
    const int i = int(value);
    return i >= 0 && i < int(std::size(words)) ? QString::fromLatin1(words[i]) : QString();
}

QString DocxBorderWord(TDocxBorderStyle value)
{
    // Same rule as in XlsxBorderWord: dbsWave is 18 and must find "wave" at index 18.
    static const char *const words[] = {
        "single", "thick", "double", "hairline", "dot", "dashLargeGap", "dotDash",
        "dotDotDash", "triple", "thinThickSmallGap", "thickThinSmallGap",
        "thinThickThinSmallGap", "thinThickMediumGap", "thickThinMediumGap",
        "thinThickThinMediumGap", "thinThickLargeGap", "thickThinLargeGap",
        "thinThickThinLargeGap", "wave", "doubleWave", "dashSmallGap", "dashDotStroker",
        "emboss3D", "engrave3D"};
    const int i = int(value);
    return i >= 0 && i < int(std::size(words)) ? QString::fromLatin1(words[i]) : QString();
}

QString HighlightWord(TMSHighlightColor value)
{
    // The empty first entry keeps the indexes aligned with hcNone = 0, so "no highlight" and an
    // unknown value both come back empty.
    static const char *const words[] = {
        "", "yellow", "green", "cyan", "magenta", "blue", "red", "darkBlue", "darkCyan",
        "darkGreen", "darkMagenta", "darkRed", "darkYellow", "darkGray", "lightGray", "black"};
    const int i = int(value);
    return i >= 0 && i < int(std::size(words)) ? QString::fromLatin1(words[i]) : QString();
}

QString EscapeXmlText(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Look for the first character that needs escaping; a text without one is returned as it is,
    // with no new buffer.
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'&' || c == u'<' || c == u'>' || c == u'"')
            break;
        ++i;
    }
    if (i == n)
        return text;
    QString out;
    out.reserve(n + 16);
    // The part already scanned is copied in one go. For "a<b" i is 1: "a" is copied, then the loop
    // adds "&lt;" and "b". Each source character is handled once, so the "&" of an inserted entity
    // is not escaped again.
    out += QStringView(text).left(i);
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c; break;
        }
    }
    return out;
}

bool IsXmlChar(char32_t c)
{
    // The gaps are deliberate: control characters other than tab, line feed and carriage return,
    // the surrogates D800 to DFFF, and FFFE and FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

namespace {

// Writes four digits from the highest down, with leading zeros: 0x1F gives 0, 0, 1, F and so
// "_x001F_".
void AppendEscapedCode(QString &out, char16_t code)
{
    static const char hex[] = "0123456789ABCDEF";
    out += QLatin1String("_x");
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QLatin1Char(hex[(code >> shift) & 0xF]);
    out += QLatin1Char('_');
}

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

/// Whether \a text holds "_xHHHH_" at \a i.
bool IsEscapeAt(const QString &text, qsizetype i)
{
    // The length test comes first because the form takes 7 characters and the checks after it read
    // up to i + 6.
    if (i + 7 > text.size() || text.at(i) != u'_' || text.at(i + 1) != u'x'
        || text.at(i + 6) != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!IsHexDigit(text.at(k)))
            return false;
    return true;
}

} // namespace

QString EscapeXmlString(const QString &text, bool allControls)
{
    // Most texts need nothing escaped: they are shared as they stand.
    if (IsPlainMarkupText(text) && !text.contains(u'_'))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A valid pair is copied whole before the checks below, which judge single units and would
        // encode both halves.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        switch (u) {
        case '&': out += QLatin1String("&amp;"); continue;
        case '<': out += QLatin1String("&lt;"); continue;
        case '>': out += QLatin1String("&gt;"); continue;
        case '"': out += QLatin1String("&quot;"); continue;
        case '_':
            // Only the underscore is replaced: "_x0041_" becomes "_x005F_x0041_", which reads back
            // as "_x0041_" instead of "A". Other underscores stay as they are.
            if (IsEscapeAt(text, i))
                out += QLatin1String("_x005F_");   // the "_" itself, escaped
            else
                out += c;
            continue;
        default:
            break;
        }
        // The order of the branches matters: with allControls a carriage return is taken here and
        // becomes "_x000D_"; otherwise it falls to the next branch, while tab and line feed pass
        // through unchanged.
        if (u < 0x20 && (allControls || (u != 0x9 && u != 0xA && u != 0xD))) {
            AppendEscapedCode(out, u);
        } else if (u == 0xD) {
            out += QLatin1String("&#13;");
        } else if (c.isSurrogate() || !IsXmlChar(u)) {
            AppendEscapedCode(out, u);   // an unpaired surrogate, U+FFFE, U+FFFF
        } else {
            out += c;
        }
    }
    return out;
}

QString ColorToHex(int color)
{
    // Unsigned, so the shifts are well defined for negative values too; the top byte is ignored.
    // 0x336699 gives 99, 66, 33 and so "996633", each part padded to two digits.
    const auto v = quint32(color);
    return QStringLiteral("%1%2%3")
        .arg(v & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((v >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((v >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace Office
