// Format tables, encodings, colours and units of the workbook library, and its name bodies.

#include "core/system/CoreExceptions.h"
#include "writers/xls/XLSFormats.h"
#include "writers/xls/XLSRanges.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace Xls;

// Pins down the low-level encodings of the workbook library. Cell format, font and name records
// are compared with raw little-endian bytes, read back through their decoders, or both, while
// formats, colours and units are checked as fixed pairs of input and result. Palette colours count
// from 1 in memory and sit seven lower than their index in the file, which explains many of the
// expected numbers. The tests share no state, so each builds its own records and tables.
TEST(XLSFormats, FillColoursAndBordersEncodeAsTheFileKeepsThem)
{
    TXFRecord xf;
    xf.FillPattern = 1;
    xf.BackgroundColor = 3;
    xf.PatternColor = kColorWindowText;
    xf.BorderColor[bsLeft] = 5;        // a colour without a line is not written
    xf.BorderColor[bsRight] = 5;
    xf.BorderStyle[bsRight] = 1;
    const QByteArray body = EncodeXF(xf);
    ASSERT_EQ(body.size(), 20);
    // This word packs two 7-bit colours. With fill pattern 1 the background colour goes into the
    // low field, 3 + 7 = 10, and the window text colour takes index 64 in the field above it.
    const quint16 fill = qFromLittleEndian<quint16>(body.constData() + 18);
    EXPECT_EQ(fill & 0x7F, 10);
    EXPECT_EQ((fill >> 7) & 0x7F, 64);
    const quint16 sides = qFromLittleEndian<quint16>(body.constData() + 12);
    EXPECT_EQ(sides & 0x7F, 0) << "left: no line, no colour";
    EXPECT_EQ((sides >> 7) & 0x7F, 12) << "right: palette 5 is index 12";
    const TXFRecord back = DecodeXF(body);
    EXPECT_EQ(back.BackgroundColor, 3);
    EXPECT_EQ(back.PatternColor, kColorWindowText);
    EXPECT_EQ(back.FillPattern, 1);
    EXPECT_EQ(back.BorderStyle[bsRight], 1);

    TXFRecord pattern;
    pattern.FillPattern = 2;
    pattern.BackgroundColor = 4;
    pattern.PatternColor = 6;
    // Two different colours are needed here: if encoder and decoder disagreed on the order of the
    // fields for this pattern, equal colours would hide the swap.
    const TXFRecord round = DecodeXF(EncodeXF(pattern));
    EXPECT_EQ(round.BackgroundColor, 4);
    EXPECT_EQ(round.PatternColor, 6);
}

TEST(XLSFormats, FontsDecodeFromTheirRecords)
{
    TFontRecord font;
    font.Bold = true;
    font.Italic = true;
    font.UnderlineStyle = 2;
    font.Color = 10;
    font.Size = 11;
    font.SetFontName(QStringLiteral("Ünïcode"));
    const TFontRecord back = DecodeFont(EncodeFont(font));
    TFontRecord underlined = font;   // a style sets the underline mark when read back
    underlined.Underline = true;
    EXPECT_EQ(back.ToBytes(), underlined.ToBytes());

    // Height 230 twips is 11 points (whole points); an 8-bit name reads as its characters.
    QByteArray record(16, '\0');
    qToLittleEndian<quint16>(230, record.data());
    qToLittleEndian<quint16>(8, record.data() + 4);
    // Byte 14 is the name's length in characters; a zero in byte 15 marks one byte per character.
    record[14] = 5;
    record[15] = 0;
    record += "Arial";
    const TFontRecord decoded = DecodeFont(record);
    // 230 / 20 is 11.5, and the half point is dropped rather than rounded up to 12.
    EXPECT_EQ(decoded.Size, 11);
    EXPECT_EQ(decoded.FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(decoded.Color, 1);
    EXPECT_FALSE(decoded.Underline);
}

TEST(XLSFormats, FormatKinds)
{
    struct Case
    {
        const char *text;
        const char *kind;
    };
    // "mm:ss.0" contains a digit placeholder but still counts as a date, so date letters outrank
    // digits. Without them, a decimal part separates "double" from "Integer".
    for (const Case &c : {Case{"General", "general"}, Case{"@", "text"}, Case{"mmm-yy", "date"},
                          Case{"mm:ss.0", "date"}, Case{"#,##0.00", "double"},
                          Case{"0", "Integer"}, Case{"0%", "Integer"}})
        EXPECT_EQ(FormatTextKind(QString::fromLatin1(c.text)), QString::fromLatin1(c.kind))
            << c.text;
    struct NumberCase
    {
        int number;
        const char *kind;
    };
    // Format 49 is the built-in "@", yet looked up by number it has no kind, just like the custom
    // number 164.
    for (const NumberCase &c : {NumberCase{0, "general"}, NumberCase{13, "double"},
                                NumberCase{14, "date"}, NumberCase{47, "date"},
                                NumberCase{48, "double"}, NumberCase{49, ""},
                                NumberCase{164, ""}})
        EXPECT_EQ(BuiltinFormatKind(c.number), QString::fromLatin1(c.kind)) << c.number;
}

TEST(XLSFormats, FormatListNumbersCustomFormats)
{
    TFormatStrings formats;
    ASSERT_EQ(formats.Count(), 36);
    EXPECT_EQ(formats.Get(13).Number, 14);
    EXPECT_EQ(formats.Get(12).Text, QStringLiteral("# ?\?/?\?"));
    EXPECT_EQ(formats.Get(35).Text, QStringLiteral("@"));
    EXPECT_EQ(formats.Get(formats.Add(QStringLiteral("0.0"))).Number, 164);
    TFormatStrings replaced;
    replaced.AddOrReplace(QStringLiteral("0.0"), 200);
    // A new format takes the number after the highest in use, so 200 is followed by 201.
    EXPECT_EQ(replaced.Get(replaced.Add(QStringLiteral("0.000"))).Number, 201);
    EXPECT_EQ(replaced.AddOrReplace(QStringLiteral("x"), 2), 2);
    EXPECT_EQ(replaced.Get(2).Text, QStringLiteral("x"));
    // Position 37 also proves that replacing number 2 added no entry: 36 built-ins, then 200 at 36
    // and 201 at 37.
    EXPECT_EQ(replaced.FindNumber(201), 37);
    EXPECT_EQ(replaced.FindNumber(300), -1);
}

TEST(XLSFormats, NearestPaletteColours)
{
    struct Case
    {
        TColor color;   // red in the lowest byte
        quint8 position;
    };
    // The last value has its top bit set, which marks a system colour instead of an RGB value; it
    // resolves to the same position as white.
    for (const Case &c : {Case{0x000000, 1}, Case{0xFFFFFF, 2}, Case{0x0000FF, 3},
                          Case{0x00FE00, 4}, Case{0x333333, 56}, Case{0x80000005u, 2}})
        EXPECT_EQ(NearestColor(c.color), c.position) << std::hex << c.color;
    EXPECT_EQ(ColorToBiffIndex(4), 11);
    EXPECT_EQ(BiffIndexToColor(11), 4);
    EXPECT_EQ(BiffIndexToColor(64), kColorWindowText);
    // Index 3 lies below the palette's first index, 8, so subtracting seven would give -4; the
    // answer is colour 1 instead.
    EXPECT_EQ(BiffIndexToColor(3), 1);
}

TEST(XLSFormats, UnitsAtNinetySixDpi)
{
    // A character is 7 pixels wide and a column has 5 pixels of padding: (8.43 + 5/7) * 256 rounds
    // to 2341. The widest column, 255, still fits 16 bits.
    EXPECT_EQ(ColumnWidthToBiff(8.43), 2341);
    EXPECT_EQ(ColumnWidthToBiff(255), 65463);
    EXPECT_NEAR(PixelsToColumnWidth(64), 59.0 / 7, 1e-12);
    EXPECT_EQ(ColumnWidthToPixels(1), 12);
    EXPECT_EQ(PixelsToPoints(17), 12.75);
    EXPECT_EQ(PointsToPixels(30), 40);
    EXPECT_NEAR(BiffToColumnWidth(2341), 8.43, 0.01);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
}

TEST(XLSFormats, DataTableKeepsEachRecordOnce)
{
    TVirtualDataTable table;
    EXPECT_EQ(table.Intern("a"), 0);
    EXPECT_EQ(table.Intern("b"), 1);
    EXPECT_EQ(table.Intern("a"), 0);
    EXPECT_EQ(table.Append("a"), 2) << "Append keeps a copy";
    EXPECT_EQ(table.Find("a"), 0);
    EXPECT_EQ(table.Replace("a", "a"), 0);
    EXPECT_EQ(table.Replace("missing", "missing"), -1);
    // The new record is appended and the old "a" stays at 0, so indexes already handed out keep
    // their meaning.
    EXPECT_EQ(table.Replace("a", "c"), 3);
    EXPECT_EQ(table.Count(), 4);
}

TEST(XLSRanges, NameBodyOfOneArea)
{
    TRangeRects areas;
    areas.Add(0, 9, 0, 2);
    const QByteArray body = BuildNameBody(areas, QString(QChar(kNamePrintArea)), 1, true);
    // The formula length 0b00 is 11: one token byte, a two-byte sheet reference and four two-byte
    // bounds, rows before columns. Sheet index 1 is stored as 2, counting from one.
    const QByteArray expected = QByteArray::fromHex(
        "2000" "00" "01" "0b00" "0000" "0200" "00000000" "00" "06"
        "3b" "0100" "0000" "0900" "0000" "0200");
    EXPECT_EQ(body.toHex(), expected.toHex());
    EXPECT_TRUE(BuildNameBody(TRangeRects(), QStringLiteral("n"), 0, false).isEmpty());
}
