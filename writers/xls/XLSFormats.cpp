/*
 * Turns workbook formatting into bytes and back, in two separate forms. ToBytes and FromBytes give
 * a font or cell format a fixed-size internal image, which TVirtualDataTable compares so that
 * equal records can share one position; EncodeFont, EncodeXF and their decoders handle the BIFF8
 * record bodies. Colours are held as palette positions and pass through ColorToBiffIndex and
 * BiffIndexToColor on the way to and from a record. Number formats sit in a list searched by
 * number or by text, and the unit functions convert widths and heights by fixed factors.
 */
#include "writers/xls/XLSFormats.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Xls {

// ---- Records ----

QString TFontRecord::FontName() const
{
    int n = 0;
    // A name of the full 100 characters has no closing zero, so the length limit must be tested
    // before the character is read.
    while (n < kNameLength && Name[n] != 0)
        ++n;
    return QString(reinterpret_cast<const QChar *>(Name), n);
}

void TFontRecord::SetFontName(QStringView name)
{
    // The unused tail must be zero: ToBytes stores all 100 characters, so leftovers of a longer
    // earlier name would make two equal fonts differ in the table.
    std::memset(Name, 0, sizeof Name);
    const qsizetype n = std::min<qsizetype>(name.size(), kNameLength);
    for (qsizetype i = 0; i < n; ++i)
        Name[i] = name[i].unicode();
}

// The image is the font's identity in the table: a field left out here would let fonts that differ
// only in it share one entry. Nine bytes of fields and 100 two-byte characters make up the 209.
// Any change of layout must be made in FromBytes as well.
QByteArray TFontRecord::ToBytes() const
{
    QByteArray b(kSize, '\0');
    char *p = b.data();
    p[0] = Bold;
    p[1] = Italic;
    p[2] = Underline;
    p[3] = StrikeOut;
    p[4] = char(UnderlineStyle);
    p[5] = char(Escapement);
    p[6] = char(Color);
    // The offset is odd; the Qt endian helpers copy byte by byte where needed, so no alignment is
    // required.
    qToLittleEndian<quint16>(Size, p + 7);
    for (int i = 0; i < kNameLength; ++i)
        qToLittleEndian<quint16>(Name[i], p + 9 + 2 * i);
    return b;
}

TFontRecord TFontRecord::FromBytes(QByteArrayView bytes)
{
    TFontRecord r;
    // A short buffer gives the default font rather than a partly filled one.
    if (bytes.size() < kSize)
        return r;
    const char *p = bytes.data();
    r.Bold = p[0];
    r.Italic = p[1];
    r.Underline = p[2];
    r.StrikeOut = p[3];
    r.UnderlineStyle = quint8(p[4]);
    r.Escapement = quint8(p[5]);
    r.Color = quint8(p[6]);
    r.Size = qFromLittleEndian<quint16>(p + 7);
    for (int i = 0; i < kNameLength; ++i)
        r.Name[i] = qFromLittleEndian<quint16>(p + 9 + 2 * i);
    return r;
}

// As with fonts, equal images mean equal formats, so every field takes part. The numbers are
// stored as the record holds them, without the colour mapping that EncodeXF applies.
QByteArray TXFRecord::ToBytes() const
{
    QByteArray b(kSize, '\0');
    char *p = b.data();
    qToLittleEndian<quint16>(FontIndex, p);
    qToLittleEndian<quint16>(FormatIndex, p + 2);
    p[4] = char(HorzAlignment);
    p[5] = char(VertAlignment);
    p[6] = char(Rotation);
    p[7] = Wrap;
    p[8] = char(FillPattern);
    p[9] = char(PatternColor);
    p[10] = char(BackgroundColor);
    p[11] = Merged;
    p[12] = char(Indent);
    // Colours take bytes 13 to 16 and styles 17 to 20, both in the side order left, right, top,
    // bottom.
    for (int i = 0; i < 4; ++i) {
        p[13 + i] = char(BorderColor[i]);
        p[17 + i] = char(BorderStyle[i]);
    }
    p[21] = Style;
    return b;
}

TXFRecord TXFRecord::FromBytes(QByteArrayView bytes)
{
    TXFRecord r;
    if (bytes.size() < kSize)
        return r;
    const char *p = bytes.data();
    r.FontIndex = qFromLittleEndian<quint16>(p);
    r.FormatIndex = qFromLittleEndian<quint16>(p + 2);
    r.HorzAlignment = quint8(p[4]);
    r.VertAlignment = quint8(p[5]);
    r.Rotation = quint8(p[6]);
    r.Wrap = p[7];
    r.FillPattern = quint8(p[8]);
    r.PatternColor = quint8(p[9]);
    r.BackgroundColor = quint8(p[10]);
    r.Merged = p[11];
    r.Indent = quint8(p[12]);
    for (int i = 0; i < 4; ++i) {
        r.BorderColor[i] = quint8(p[13 + i]);
        r.BorderStyle[i] = quint8(p[17 + i]);
    }
    r.Style = p[21];
    return r;
}

// ---- TVirtualDataTable ----

TVirtualDataTable::TVirtualDataTable() : m_entries(1024, hkCrc) {}

int TVirtualDataTable::Intern(const QByteArray &bytes)
{
    const qsizetype p = m_entries.IndexOf(bytes);
    return p >= 0 ? int(p) : int(m_entries.Add(bytes));
}

int TVirtualDataTable::Append(const QByteArray &bytes)
{
    return int(m_entries.Add(bytes));
}

// The old entry is neither changed nor removed, because other cells may still refer to its
// position. After a reset the old key is empty and so never equals a full record image, which
// leads to Intern.
int TVirtualDataTable::Replace(const QByteArray &oldBytes, const QByteArray &newBytes)
{
    if (newBytes == oldBytes)
        return Find(oldBytes);
    return Intern(newBytes);
}

// ---- TFormatStrings ----

namespace {

struct TBuiltinFormat
{
    quint16 Number;
    const char *Text;
};

// The order here is the list position, not the format number: position 4 holds number 5, and
// number 4 comes only at position 26. A number must therefore be looked up with FindNumber, not
// used as an index. The escaped question mark in format 13 keeps the characters from being read as
// a trigraph.
const TBuiltinFormat kBuiltinFormats[TFormatStrings::kBuiltinCount] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {5, "($#,##0_);($#,##0)"},
    {6, "($#,##0_);[Red]($#,##0)"},
    {7, "($#,##0.00_);($#,##0.00)"},
    {8, "($#,##0.00_);[Red]($#,##0.00)"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/??"},
    {14, "mm/dd/yy"},
    {15, "dd-mmm-yy"},
    {16, "dd-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "mm/dd/yy h:mm"},
    {42, "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
    {41, "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
    {44, "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)"},
    {43, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)"},
    {4, "#,##0.00"},
    {37, "(#,##0_);(#,##0)"},
    {38, "(#,##0_);[Red](#,##0)"},
    {39, "(#,##0.00_);(#,##0.00)"},
    {40, "(#,##0.00_);[Red](#,##0.00)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mm:ss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
};

} // namespace

QString BuiltinFormatText(int position)
{
    if (position < 0 || position >= TFormatStrings::kBuiltinCount)
        return QString();
    return QString::fromLatin1(kBuiltinFormats[position].Text);
}

TFormatStrings::TFormatStrings()
{
    m_formats.reserve(kBuiltinCount);
    for (const TBuiltinFormat &f : kBuiltinFormats)
        m_formats.push_back(TNumberFormat{f.Number, QString::fromLatin1(f.Text)});
}

int TFormatStrings::Add(const QString &text)
{
    // The first custom format gets max(49 + 1, 164) = 164, the next 165. If AddOrReplace has
    // brought in number 170, the next one here is 171.
    m_next = std::max(m_next + 1, 164);
    m_formats.push_back(TNumberFormat{quint16(m_next), text});
    return Count() - 1;
}

int TFormatStrings::AddOrReplace(const QString &text, quint16 number)
{
    // A known number keeps its position and only its text changes, so cell formats that hold the
    // position stay valid. This applies to the built-in formats too.
    const int p = FindNumber(number);
    if (p >= 0) {
        m_formats[size_t(p)].Text = text;
        return p;
    }
    m_formats.push_back(TNumberFormat{number, text});
    // Raising the mark keeps Add from giving out a number that was brought in here; a lower number
    // leaves it as it was.
    m_next = std::max<int>(m_next, number);
    return Count() - 1;
}

int TFormatStrings::FindNumber(quint16 number) const
{
    for (size_t i = 0; i < m_formats.size(); ++i)
        if (m_formats[i].Number == number)
            return int(i);
    return -1;
}

int TFormatStrings::FindText(const QString &text) const
{
    for (size_t i = 0; i < m_formats.size(); ++i)
        if (m_formats[i].Text == text)
            return int(i);
    return -1;
}

// ---- Encodings ----

namespace {

const quint8 kUnderlineCodes[5] = {0x00, 0x01, 0x02, 0x21, 0x22};

} // namespace

QByteArray EncodeFont(const TFontRecord &font)
{
    const QString name = font.FontName();
    // Sixteen fixed bytes, then two per character; the copy at the end relies on WideToBytes
    // giving no more than that.
    QByteArray b(16 + 2 * name.size(), '\0');
    char *p = b.data();
    // The record counts in twentieths of a point: 10 points are stored as 200.
    qToLittleEndian<quint16>(quint16(font.Size * 20), p);
    qToLittleEndian<quint16>(quint16((font.Italic ? 0x0002 : 0) | (font.StrikeOut ? 0x0008 : 0)),
                             p + 2);
    qToLittleEndian<quint16>(ColorToBiffIndex(font.Color), p + 4);
    qToLittleEndian<quint16>(font.Bold ? 700 : 400, p + 6);
    qToLittleEndian<quint16>(font.Escapement, p + 8);
    // A style outside the table counts as none. The plain Underline flag then selects style 1, so
    // a font with only the flag set is still underlined, while a specific style takes precedence
    // over the flag.
    int style = font.UnderlineStyle < 5 ? font.UnderlineStyle : 0;
    if (style == 0 && font.Underline)
        style = 1;
    p[10] = char(kUnderlineCodes[style]);
    p[11] = 0;   // family
    p[12] = 1;   // character set
    p[13] = 0;
    p[14] = char(name.size());
    p[15] = 0x01;
    const QByteArray characters = WideToBytes(name);
    std::memcpy(p + 16, characters.constData(), size_t(characters.size()));
    return b;
}

TFontRecord DecodeFont(QByteArrayView body)
{
    TFontRecord r;
    if (body.size() < 16)
        return r;
    const char *p = body.data();
    r.Size = quint16(qFromLittleEndian<quint16>(p) / 20);
    const quint16 options = qFromLittleEndian<quint16>(p + 2);
    r.Italic = options & 0x0002;
    r.StrikeOut = options & 0x0008;
    r.Color = BiffIndexToColor(qFromLittleEndian<quint16>(p + 4));
    r.Bold = qFromLittleEndian<quint16>(p + 6) == 700;
    r.Escapement = quint8(p[8]);
    const quint8 underline = quint8(p[10]);
    // A code not in the table leaves the style at 0, but the flag below is still set, so encoding
    // the font again writes a single underline.
    for (quint8 i = 0; i < 5; ++i)
        if (kUnderlineCodes[i] == underline)
            r.UnderlineStyle = i;
    r.Underline = underline != 0;
    // The name's characters, as many as the body holds.
    const int unit = (p[15] & 0x01) ? 2 : 1;
    // The stored count is limited by the bytes present. With 10 bytes after the header and
    // two-byte characters, a count of 8 is cut to 5.
    const qsizetype characters = std::min<qsizetype>(quint8(p[14]), (body.size() - 16) / unit);
    // The slice starts at byte 15 because FlaggedBytesToWide takes the width flag together with
    // the characters.
    r.SetFontName(FlaggedBytesToWide(body.sliced(15, 1 + characters * unit)));
    return r;
}

QByteArray EncodeXF(const TXFRecord &xf)
{
    QByteArray b(20, '\0');
    char *p = b.data();
    qToLittleEndian<quint16>(xf.FontIndex, p);
    qToLittleEndian<quint16>(xf.FormatIndex, p + 2);
    // Bit 2 marks a style record: it is set in 0xFFF5 and clear in 0x0001, and DecodeXF tests just
    // that bit.
    qToLittleEndian<quint16>(xf.Style ? 0xFFF5 : 0x0001, p + 4);
    // Horizontal alignment takes bits 0 to 2, wrap bit 3, vertical alignment bits 4 to 6 and
    // rotation the high byte. Centred both ways with wrap is 2 + 8 + 16 = 0x1A.
    qToLittleEndian<quint16>(quint16((xf.HorzAlignment & 0x07) | (xf.Wrap ? 0x08 : 0)
                                     | ((xf.VertAlignment & 0x07) << 4) | (xf.Rotation << 8)),
                             p + 6);
    qToLittleEndian<quint16>(quint16((xf.Indent & 0x0F) | (xf.Merged ? 0x20 : 0) | 0x0400),
                             p + 8);
    quint16 styles = 0;
    // Four bits for each side, left lowest: left 1 and bottom 2 give 0x2001.
    for (int side = 0; side < 4; ++side)
        styles |= quint16((xf.BorderStyle[side] & 0x7F & 0x0F) << (4 * side));
    qToLittleEndian<quint16>(styles, p + 10);
    // A side's colour is written only when the side has a line.
    auto colorOf = [&xf](int side) -> quint32 {
        return xf.BorderStyle[side] ? ColorToBiffIndex(xf.BorderColor[side]) & 0x7F : 0;
    };
    qToLittleEndian<quint16>(quint16(colorOf(bsLeft) | (colorOf(bsRight) << 7)), p + 12);
    // Top colour in bits 0 to 6, bottom colour in bits 7 to 13, fill pattern in the top six bits.
    // The casts to 32 bits matter, as the shift by 26 would not fit a 16-bit value.
    qToLittleEndian<quint32>(colorOf(bsTop) | (colorOf(bsBottom) << 7)
                                 | (quint32(xf.FillPattern & 0x3F) << 26),
                             p + 14);
    const quint32 background = ColorToBiffIndex(xf.BackgroundColor) & 0x7F;
    const quint32 pattern = ColorToBiffIndex(xf.PatternColor) & 0x7F;
    // For pattern 1 the two colours change places, so the background colour goes in the low seven
    // bits. DecodeXF makes the same exchange; the two must change together. The default colours 57
    // and 58 become 64 and 65, which without a pattern give 64 + 65 * 128 = 0x20C0.
    const quint32 fill = xf.FillPattern == 1 ? background | (pattern << 7)
                                             : pattern | (background << 7);
    qToLittleEndian<quint16>(quint16(fill), p + 18);
    return b;
}

TXFRecord DecodeXF(QByteArrayView body)
{
    TXFRecord r;
    if (body.size() < 20)
        return r;
    const char *p = body.data();
    r.FontIndex = qFromLittleEndian<quint16>(p);
    r.FormatIndex = qFromLittleEndian<quint16>(p + 2);
    r.Style = qFromLittleEndian<quint16>(p + 4) & 0x0004;
    const quint16 align = qFromLittleEndian<quint16>(p + 6);
    r.HorzAlignment = quint8(align & 0x07);
    r.Wrap = align & 0x08;
    r.VertAlignment = quint8((align >> 4) & 0x07);
    r.Rotation = quint8(align >> 8);
    r.Indent = quint8(p[8] & 0x0F);
    const quint16 styles = qFromLittleEndian<quint16>(p + 10);
    for (int side = 0; side < 4; ++side)
        r.BorderStyle[side] = quint8((styles >> (4 * side)) & 0x0F);
    const quint16 leftRight = qFromLittleEndian<quint16>(p + 12);
    const quint32 topBottom = qFromLittleEndian<quint32>(p + 14);
    r.BorderColor[bsLeft] = BiffIndexToColor(leftRight & 0x7F);
    r.BorderColor[bsRight] = BiffIndexToColor((leftRight >> 7) & 0x7F);
    r.BorderColor[bsTop] = BiffIndexToColor(topBottom & 0x7F);
    r.BorderColor[bsBottom] = BiffIndexToColor((topBottom >> 7) & 0x7F);
    r.FillPattern = quint8((topBottom >> 26) & 0x3F);
    const quint16 fill = qFromLittleEndian<quint16>(p + 18);
    const quint8 low = BiffIndexToColor(fill & 0x7F);
    const quint8 high = BiffIndexToColor((fill >> 7) & 0x7F);
    // The pattern must already be decoded, since it decides which half is the background.
    if (r.FillPattern == 1) {
        r.BackgroundColor = low;
        r.PatternColor = high;
    } else {
        r.PatternColor = low;
        r.BackgroundColor = high;
    }
    return r;
}

// Font, alignment, rotation, colours and the style flag are not looked at, so a format that
// differs from the default only in these still counts as plain.
bool IsPlainXF(const TXFRecord &xf)
{
    return xf.FormatIndex == 0 && !xf.Wrap && xf.FillPattern == 0 && !xf.Merged
           && xf.Indent == 0 && xf.BorderStyle[0] == 0 && xf.BorderStyle[1] == 0
           && xf.BorderStyle[2] == 0 && xf.BorderStyle[3] == 0;
}

// ---- Colours ----

namespace {

// The file format's default palette, indexes 8 to 63, as 0xRRGGBB.
const quint32 kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Swaps the red and blue bytes and leaves green in place: 0x0078D7 becomes 0xD77800.
TColor FromRgb(quint32 rgb)
{
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// System colours by number, as a desktop shows them by default (0xRRGGBB).
TColor SystemColor(quint32 number)
{
    switch (number) {
    case 5:  // window background
    case 15: // button face highlight
        return FromRgb(number == 5 ? 0xFFFFFF : 0xF0F0F0);
    case 13: // highlight
        return FromRgb(0x0078D7);
    case 14: // highlighted text
        return FromRgb(0xFFFFFF);
    default: // window text and the rest
        return FromRgb(0x000000);
    }
}

} // namespace

TColor PaletteColor(quint8 position)
{
    if (position >= 1 && position <= 56)
        return FromRgb(kPalette[position - 1]);
    return 0;   // 57, 58 and out of range: black
}

quint8 NearestColor(TColor color)
{
    // Resolved first, because the low byte of such a value is a colour number and would otherwise
    // be measured as red.
    if (color & 0x80000000u)
        color = SystemColor(color & 0xFF);
    const int r = int(color & 0xFF), g = int((color >> 8) & 0xFF), b = int((color >> 16) & 0xFF);
    // Larger than any possible distance, which is at most about 442, so the first position is
    // always taken as a start.
    int best = 16777215;
    quint8 result = 1;
    for (quint8 p = 1; p <= kPaletteCount; ++p) {
        const TColor c = PaletteColor(p);
        const int dr = r - int(c & 0xFF), dg = g - int((c >> 8) & 0xFF),
                  db = b - int((c >> 16) & 0xFF);
        // Distances are compared as whole numbers, so candidates less than one unit apart can tie.
        const int distance = RoundHalfEven(std::sqrt(double(dr * dr + dg * dg + db * db)));
        // Strictly less, so the earliest position wins a tie. Dark blue is at positions 11 and 25
        // and gives 11; black gives 1, never 57 or 58, which PaletteColor also answers as black.
        if (distance < best) {
            best = distance;
            result = p;
        }
    }
    return result;
}

// Position 1 becomes index 8 and position 58 becomes 65. The mask keeps the result within 7 to
// 134; callers that pack it into seven bits mask it again.
quint16 ColorToBiffIndex(quint8 position)
{
    return quint16((position & 0x7F) + 7);
}

// The inverse for indexes 8 to 65. Others, such as the 0 that EncodeXF writes for a side without a
// line, become position 1, black.
quint8 BiffIndexToColor(quint16 index)
{
    return index >= 8 && index <= 65 ? quint8(index - 7) : 1;
}

// ---- Format kinds ----

QString BuiltinFormatKind(int number)
{
    if (number == 0)
        return QStringLiteral("general");
    if ((number >= 1 && number <= 13) || (number >= 37 && number <= 44) || number == 48)
        return QStringLiteral("double");
    if ((number >= 14 && number <= 22) || (number >= 45 && number <= 47))
        return QStringLiteral("date");
    return QString();
}

// The order of the tests matters. "General" and "@" hold neither # nor 0 and would otherwise be
// taken for dates, and "mm:ss.0" is named because its 0 would make it a number. So "dd-mmm" is a
// date, "0.00" a double and "0" an Integer.
QString FormatTextKind(const QString &text)
{
    if (text == u"General")
        return QStringLiteral("general");
    if (text == u"@")
        return QStringLiteral("text");
    if (text == u"mm:ss.0" || (!text.contains(u'#') && !text.contains(u'0')))
        return QStringLiteral("date");
    if (text.contains(u',') || text.contains(u'.'))
        return QStringLiteral("double");
    return QStringLiteral("Integer");
}

// ---- Units ----

namespace {

constexpr int kDefaultColumnWidthPixels = 64;
constexpr int kDefaultRowHeightPixels = 17;
constexpr double kDigitWidth = 7;
constexpr double kPointsPerPixel = 0.75;

} // namespace

int RoundHalfEven(double value)
{
    return int(std::nearbyint(value));   // the default rounding mode sends halves to even
}

int DefaultColumnWidthPixels() { return kDefaultColumnWidthPixels; }
int DefaultRowHeightPixels() { return kDefaultRowHeightPixels; }

double PixelsToColumnWidth(double pixels) { return (pixels - 5) / kDigitWidth; }
double ColumnWidthToPixels(double width) { return kDigitWidth * width + 5; }

// Unlike the width in characters, the stored unit includes the padding: a 64-pixel column gives 64
// / 7 * 256, rounded to 2341.
int ColumnWidthToBiff(double width)
{
    return RoundHalfEven((kDigitWidth * width + 5) / kDigitWidth * 256);
}

// Takes the padding off again. Rounding to whole units means the result can differ slightly from
// the original width: 2341 gives about 8.430 instead of 8.429.
double BiffToColumnWidth(int units)
{
    return (units / 256.0 * kDigitWidth - 5) / kDigitWidth;
}

double PixelsToPoints(double pixels) { return pixels * kPointsPerPixel; }
double PointsToPixels(double points) { return points / kPointsPerPixel; }

} // namespace Xls
