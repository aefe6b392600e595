// The ODF style classes: defaults, the border width's range, the effective border of a
// stripe, copying, and their sections of the settings file.

#include "tests/writers/office/OfficeTestSupport.h"

#include "core/writers/WriterFont.h"
#include "writers/office/TabrixIniFile.h"
#include "writers/office/odf/Tabrix4ODS.h"
#include "writers/office/odf/Tabrix4ODFStyles.h"

#include <gtest/gtest.h>

using namespace Office;
using namespace officetest;

TEST(OdfStyles, DefaultsAndTheBorderWidthRange)
{
    TODSCellParagraphStyle cell;
    EXPECT_TRUE(cell.IsDefault());
    EXPECT_EQ(cell.Font()->Name, QStringLiteral("Arial"));
    EXPECT_EQ(cell.Font()->Size, 10);
    // The font is an object of its own inside the style, so this shows that IsDefault looks into
    // it and that SetDefault resets it as well.
    cell.Font()->Style = TFont::fsBold;
    EXPECT_FALSE(cell.IsDefault());
    cell.SetDefault();
    EXPECT_TRUE(cell.IsDefault());

    // A width is limited to 0 through 10 without an error: -3 is stored as 0 and 25 as 10.
    const struct
    {
        int set, read;
    } widths[] = {{-3, 0}, {0, 0}, {1, 1}, {10, 10}, {25, 10}};
    for (const auto &w : widths) {
        cell.Border()->SetBorderWidth(w.set);
        EXPECT_EQ(cell.Border()->BorderWidth(), w.read) << w.set;
    }
    // The width is multiplied by the size of one unit in centimetres and cut, not rounded, to
    // three decimals: 3 times 0.0352 is 0.1056 and gives 0.105, and 0.0176 gives 0.017. A width of
    // 0 is written without decimals.
    EXPECT_EQ(ODFBorderWidth(1, 0.0352), QStringLiteral("0.035cm"));
    EXPECT_EQ(ODFBorderWidth(3, 0.0352), QStringLiteral("0.105cm"));
    EXPECT_EQ(ODFBorderWidth(10, 0.0352), QStringLiteral("0.352cm"));
    EXPECT_EQ(ODFBorderWidth(1, 0.0176), QStringLiteral("0.017cm"));
    EXPECT_EQ(ODFBorderWidth(0, 0.0352), QStringLiteral("0cm"));

    // Copying between unrelated styles is refused, between related ones it copies.
    TODTParagraphStyle text;
    TODFBorder border;
    EXPECT_ANY_THROW(text.Assign(&border));
    text.AllowHighlight = true;
    // The cell style accepts a plain paragraph style as its source, so the highlight set on that
    // one must arrive here.
    TODTCellParagraphStyle textCell;
    textCell.Assign(&text);
    EXPECT_TRUE(textCell.AllowHighlight);
}

TEST(OdfStyles, StripesDrawTheDataStylesBorderOrTheirOwn)
{
    TTabrixODSOptions options;
    options.DataStyle()->Border()->BorderStyle = bsODFSolid;
    TODSStripCellParagraphStyle *strip = options.StripStylesList()->Add();
    // Compares pointers, not contents: a stripe refers to the data style's border itself, so later
    // changes to that border show in the stripe without copying.
    EXPECT_EQ(strip->GetEffectiveBorder(), options.DataStyle()->Border());
    strip->UseDataStyleBorder = false;
    EXPECT_EQ(strip->GetEffectiveBorder(), strip->Border());
    TODSStripCellParagraphStyle loose;   // in no options' list: no border
    EXPECT_EQ(loose.GetEffectiveBorder(), nullptr);

    // Copied options keep their own data style for their stripes.
    TTabrixODSOptions copy;
    copy.Assign(&options);
    ASSERT_EQ(copy.StripStylesList()->Count(), 1);
    // The flag was turned off in the source above, so it is turned on again here. The border must
    // then be the one of the copy's own data style; a stripe still tied to the source options
    // would point into an object it doesn't belong to.
    copy.StripStylesList()->Items(0)->UseDataStyleBorder = true;
    EXPECT_EQ(copy.StripStylesList()->Items(0)->GetEffectiveBorder(), copy.DataStyle()->Border());
}

TEST(OdfStyles, SettingsSectionsRoundTripAndDefaultWhenMissing)
{
    TTestFolder folder;
    const QString file = folder.Path(QStringLiteral("styles.ini"));
    TODSStripCellParagraphStyle saved;
    saved.Font()->Name = QStringLiteral("Liberation Serif");
    saved.Font()->Size = 14;
    saved.Font()->Color = 0x0000FF;
    saved.Font()->Style = TFont::fsItalic | TFont::fsStrikeOut;
    saved.AllowBackground = false;
    saved.BackgroundColor = 0x00FF00;
    saved.Alignment = taODFJustify;
    saved.VerticalAligment = taODFMiddle;
    saved.Border()->BorderStyle = bsODFSolid;
    // Lies within the range of 0 to 10, so the value read back isn't changed by the limit.
    saved.Border()->SetBorderWidth(4);
    saved.Border()->BorderColor = 0x123456;
    saved.UseDataStyleBorder = false;
    TODTCellParagraphStyle savedText;
    savedText.AllowHighlight = true;
    savedText.HighlightColor = 0x00FFFF;
    savedText.VerticalAligment = taODFTop;
    {
        // The block ends this object's life before the file is opened again, so the values below
        // come from the disk and not from an object still in memory. Two sections in one file show
        // that the styles don't mix.
        TTabrixIniFile ini(file);
        saved.SaveToIni(ini, QStringLiteral("Strip1"));
        savedText.SaveToIni(ini, QStringLiteral("Text"));
        ini.UpdateFile();
    }
    const TTabrixIniFile ini(file);
    TODSStripCellParagraphStyle loaded;
    loaded.LoadFromIni(ini, QStringLiteral("Strip1"));
    EXPECT_EQ(*loaded.Font(), *saved.Font());
    EXPECT_EQ(loaded.AllowBackground, false);
    EXPECT_EQ(loaded.BackgroundColor, 0x00FF00);
    EXPECT_EQ(loaded.Alignment, taODFJustify);
    EXPECT_EQ(loaded.VerticalAligment, taODFMiddle);
    EXPECT_EQ(loaded.Border()->BorderStyle, bsODFSolid);
    EXPECT_EQ(loaded.Border()->BorderWidth(), 4);
    EXPECT_EQ(loaded.Border()->BorderColor, 0x123456);
    EXPECT_EQ(loaded.UseDataStyleBorder, false);
    TODTCellParagraphStyle loadedText;
    loadedText.LoadFromIni(ini, QStringLiteral("Text"));
    EXPECT_TRUE(loadedText.AllowHighlight);
    EXPECT_EQ(loadedText.HighlightColor, 0x00FFFF);
    EXPECT_EQ(loadedText.VerticalAligment, taODFTop);

    // A section without keys gives the defaults.
    loaded.LoadFromIni(ini, QStringLiteral("Nothing"));
    // The object still held the values of "Strip1", so loading a missing section must reset each
    // field rather than leave the former value in place.
    EXPECT_TRUE(loaded.IsDefault());
    loadedText.LoadFromIni(ini, QStringLiteral("Nothing"));
    EXPECT_TRUE(loadedText.IsDefault());
}
