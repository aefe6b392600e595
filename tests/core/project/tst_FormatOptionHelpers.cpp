#include "core/writers/AccessDataWriter.h"
#include "core/writers/OraExport.h"
#include "core/writers/RTFClasses.h"
#include "writers/dbf/DBFDataWriter.h"

#include <gtest/gtest.h>

TEST(FormatOptionHelpers, AccessTableNames)
{
    struct Case { const char *name; bool withList; const char *expected; };
    const Case cases[] = {
        {"dbo.Order [Details]", false, "dboOrder Details"},
        {"  \t!'`", false, "table"},
        {"  \t!'`", true, "table3"},
        {"Orders", true, "Orders_2"},   // "orders" and "Orders_1" are taken
        {"Items", true, "Items"},
    };
    for (const Case &c : cases) {
        QStringList used{QStringLiteral("orders"), QStringLiteral("Orders_1")};
        EXPECT_EQ(MakeAccessTableName(QString::fromLatin1(c.name), c.withList ? &used : nullptr,
                                      QStringLiteral("table")).toStdString(), c.expected);
    }
    QStringList used{QString(64, QLatin1Char('x'))};
    const QString unique = MakeAccessTableName(QString(70, QLatin1Char('X')), &used,
                                               QStringLiteral("table"));
    EXPECT_EQ(unique, QString(62, QLatin1Char('X')) + QStringLiteral("_1"));
}

TEST(FormatOptionHelpers, NamesOfChoices)
{
    EXPECT_EQ(GetRtfPageSizeFromName(QStringLiteral("letter")), TRTFPageProperties::psLetter);
    EXPECT_EQ(GetRtfPageSizeFromName(QStringLiteral("A6")), TRTFPageProperties::psCustom);
    EXPECT_EQ(GetRtfPageSizeName(TRTFPageProperties::psB5), QStringLiteral("B5"));
    QStringList sizes;
    GetRtfPageSizeList(sizes);
    EXPECT_EQ(sizes.size(), 7);
    TRTFPageProperties page;
    page.PageOrientation = TRTFPageProperties::poLandscape;
    EXPECT_EQ(page.EffectiveWidth(), 297);
    page.PageSize = TRTFPageProperties::psCustom;
    page.PageWidth = 100;
    page.PageHeight = 50;
    EXPECT_EQ(page.EffectiveWidth(), 50);
    EXPECT_EQ(page.EffectiveHeight(), 100);

    EXPECT_EQ(GetOraFileSizeDimText(TOraExportOptions::dimKB), QStringLiteral("KB"));
    EXPECT_EQ(GetOraFileSizeDimFromText(QStringLiteral("GB")), TOraExportOptions::dimGB);
    EXPECT_EQ(GetOraFileSizeDimFromText(QStringLiteral("mb")), TOraExportOptions::dimDefault);

    EXPECT_EQ(DBFFileVersionToStr(TDBFWriterProperties::fvxBase4), QStringLiteral("dBase IV"));
    EXPECT_EQ(DBFFileVersionToStr(9), QStringLiteral("dBase III+"));
    EXPECT_EQ(StrToDBFFileVersion(QStringLiteral("Clipper")), TDBFWriterProperties::fvxClipper);
    EXPECT_EQ(StrToDBFFileVersion(QStringLiteral("foxpro")), TDBFWriterProperties::fvxBase3);
    EXPECT_EQ(StrToDBFCharset(QStringLiteral("OEM")), TDBFWriterProperties::fccOem);
    EXPECT_EQ(StrToDBFCharset(QStringLiteral("oem")), TDBFWriterProperties::fccAnsi);
    EXPECT_EQ(DBFCharsetToStr(TDBFWriterProperties::fccOem), QStringLiteral("OEM"));
}
