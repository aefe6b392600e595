// The settings file of the office components (our own INI code) and the plain-stream run of
// the text layer: every layer's keys survive a save and a load, missing keys keep the present
// values, numbered lists are replaced whole, wide texts follow the file's format version, and
// a text run writes its file whole or not at all.

#include "tests/writers/office/OfficeTestSupport.h"

#include "core/writers/QuickFileStream.h"
#include "writers/office/Tabrix4.h"
#include "writers/office/TabrixIniFile.h"
#include "writers/office/ooxml/Tabrix4Xlsx.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Office;
using namespace officetest;

namespace {

// Gives the same empty array for a file that can't be opened as for an empty one. A check that
// some text is absent therefore also passes when the file is missing, so pair it with a check for
// text that must be there.
QByteArray FileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// A text component that writes each row as one line through the low-level writer.
class TLineText : public TTabrix4AdvancedText
{
public:
    // Number of data rows still to be written before WriteDataRow throws. The test for zero comes
    // before the countdown, so 1 lets one row through and fails on the second. The starting value
    // -1 only moves further from zero, so such a run doesn't fail.
    int FailAfterRows = -1;

protected:
    void WriteCaptionRow() override { Writer()->Write(GetCaptionRowText() + u'\n'); }
    void WriteDataRow() override
    {
        if (FailAfterRows == 0)
            throw ETabrixError(QStringLiteral("disk gone"));
        --FailAfterRows;
        Writer()->Write(GetRowText() + u'\n');
    }
};

} // namespace

TEST(TabrixSettings, EveryLayerSurvivesASaveAndALoad)
{
    TTestFolder folder;
    const QString file = folder.Path(QStringLiteral("settings/export.ini"));
    TTabrix4Xlsx saved;
    // A missing key keeps the present value, so a setting here proves something only if it differs
    // from what a new TTabrix4Xlsx already holds. Keep that in mind when adding one.
    saved.GoToFirstRecord = false;
    saved.ExportEmpty = false;
    saved.CurrentRecordOnly = true;
    saved.ExportRecCount = 50;
    saved.SkipRecCount = 3;
    saved.OnlyVisibleFields = true;
    saved.AutoCalcStrType = true;
    saved.CaptionRow = 2;
    // The "=" inside the last name checks that a stored line is split at its first "=" only.
    saved.SetExportedFields({"id", "name", "a=b"});
    saved.FileName = QStringLiteral("/tmp/out put.xlsx");
    saved.ShowFile = true;
    // These lines carry an "=", outer spaces and characters beyond ASCII, so trimming, wrong
    // splitting or a narrowing code page would each show up in the comparison below.
    saved.Header = QStringList{QStringLiteral("Report = 1"), QStringLiteral(" Grüße 日本 ")};
    saved.Footer = QStringList{QStringLiteral("end")};
    saved.AllowCaptions = false;
    saved.Captions = QStringList{QStringLiteral("NAME=The name"), QStringLiteral("ID=#")};
    saved.UserFormats = QStringList{QStringLiteral("price=0.000")};
    TTabrixFormats *f = saved.Formats();
    f->SetIntegerFormat(QStringLiteral("0"));
    f->SetFloatFormat(QStringLiteral("0.0###"));
    f->SetDateFormat(QStringLiteral("dd/mm/yyyy"));
    f->SetBooleanTrue(QStringLiteral("ja"));
    f->SetNULLString(QStringLiteral("(null)"));
    f->DecimalSeparator = u',';
    f->ThousandSeparator = u'.';
    f->KeepOriginalFormat = true;
    saved.AutoTruncateValue = true;
    saved.RightToLeft = true;
    {
        TTabrixIniFile ini(file);
        saved.SaveToIni(ini);
        // SaveToIni only fills the ini object. UpdateFile puts it on disk, which has to happen
        // before the second object below reads the file.
        ini.UpdateFile();
    }

    TTabrix4Xlsx loaded;
    // Five names are set against three saved ones: if loading merged instead of replacing, "4" and
    // "5" would remain at the end.
    loaded.SetExportedFields({"1", "2", "3", "4", "5"});
    loaded.LoadFromIni(TTabrixIniFile(file));
    EXPECT_EQ(loaded.GoToFirstRecord, false);
    EXPECT_EQ(loaded.ExportEmpty, false);
    EXPECT_EQ(loaded.CurrentRecordOnly, true);
    EXPECT_EQ(loaded.ExportRecCount, 50);
    EXPECT_EQ(loaded.SkipRecCount, 3);
    EXPECT_EQ(loaded.OnlyVisibleFields, true);
    EXPECT_EQ(loaded.AutoCalcStrType, true);
    EXPECT_EQ(loaded.CaptionRow, 2);
    EXPECT_EQ(loaded.ExportedFields(), QStringList({"id", "name", "a=b"}));
    EXPECT_EQ(loaded.FileName, saved.FileName);
    EXPECT_EQ(loaded.ShowFile, true);
    EXPECT_EQ(loaded.Header, saved.Header);
    EXPECT_EQ(loaded.Footer, saved.Footer);
    EXPECT_EQ(loaded.AllowCaptions, false);
    EXPECT_EQ(loaded.Captions, saved.Captions);
    EXPECT_EQ(loaded.UserFormats, saved.UserFormats);
    const TTabrixFormats *g = loaded.Formats();
    EXPECT_EQ(g->IntegerFormat(), QStringLiteral("0"));
    EXPECT_EQ(g->FloatFormat(), QStringLiteral("0.0###"));
    EXPECT_EQ(g->DateFormat(), QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(g->BooleanTrue(), QStringLiteral("ja"));
    EXPECT_EQ(g->NULLString(), QStringLiteral("(null)"));
    EXPECT_EQ(g->DecimalSeparator, u',');
    EXPECT_EQ(g->ThousandSeparator, u'.');
    EXPECT_TRUE(g->KeepOriginalFormat);
    EXPECT_TRUE(loaded.AutoTruncateValue);
    EXPECT_TRUE(loaded.RightToLeft);

    // Saving fewer lines leaves no old numbered key behind.
    saved.SetExportedFields({"only"});
    saved.Header.clear();
    // Opened on the existing file on purpose, so the object starts with the keys of the first save
    // and SaveToIni has to remove the surplus ones itself.
    TTabrixIniFile again(file);
    saved.SaveToIni(again);
    again.UpdateFile();
    const QByteArray text = FileBytes(file);
    // Numbering starts at 0, so the single remaining name is stored under field0 and field1 must
    // be gone.
    EXPECT_FALSE(text.contains("field1=")) << text.toStdString();
    // The section name is part of the searched text because FOOTER and CAPTIONS have a line0 of
    // their own.
    EXPECT_FALSE(text.contains("[HEADER]\nline0")) << text.toStdString();
    EXPECT_TRUE(text.contains("FormatVersion=400")) << text.toStdString();
}

TEST(TabrixSettings, MissingKeysKeepThePresentValues)
{
    TTestFolder folder;
    const QString file = folder.Path(QStringLiteral("partial.ini"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Covers a valid number, a value that isn't a number, keys that are present but empty, and,
    // for the float format, a key that is absent.
    out.write("[FILE]\nFormatVersion=400\n[GENERAL]\nSkipRecCount=7\nExportRecCount=x\n"
              "[FORMATS]\nInteger=\nDecimalSeparator=\n[CAPTIONS]\nline0=ID=Number\n"
              "line1=plain\n");
    out.close();
    TTabrix4Xlsx x;
    x.ExportRecCount = 9;
    x.Header = QStringList{QStringLiteral("kept?")};
    x.Formats()->SetIntegerFormat(QStringLiteral("000"));
    x.Formats()->SetFloatFormat(QStringLiteral("0.0"));
    x.Formats()->DecimalSeparator = u';';
    x.LoadFromIni(TTabrixIniFile(file));
    EXPECT_EQ(x.SkipRecCount, 7);
    EXPECT_EQ(x.ExportRecCount, 9);   // not a number: the present value
    // An empty format text is not the same as a missing key: "Integer=" resets "000" to the
    // default, while the absent float key leaves "0.0" alone.
    EXPECT_EQ(x.Formats()->IntegerFormat(), TTabrixFormats::Defaults().IntegerFormat);
    EXPECT_EQ(x.Formats()->FloatFormat(), QStringLiteral("0.0"));
    // An empty separator has no character to take, so unlike the empty integer format it keeps the
    // present one.
    EXPECT_EQ(x.Formats()->DecimalSeparator, u';');
    // The numbered key is removed only if the rest still holds an "=": "line0=ID=Number" becomes
    // "ID=Number", but "line1=plain" stays whole.
    EXPECT_EQ(x.Captions, QStringList({"ID=Number", "line1=plain"}));
    // The numbered sections are read as they are: an absent HEADER gives no lines.
    EXPECT_EQ(x.Header, QStringList());
}

TEST(TabrixSettings, WideTextsFollowTheFormatVersion)
{
    TTestFolder folder;
    const QString line = QStringLiteral("Grüße 日本 😀");
    // The two versions on either side of the switch: 399 stores code page bytes, 400 stores UTF-8.
    for (int version : {399, 400}) {
        SCOPED_TRACE(version);
        const QString file = folder.Path(QStringLiteral("v%1.ini").arg(version));
        TTabrixIniFile ini(file);
        ini.SetFormatVersion(version);
        TTabrix4AdvancedText text;
        text.Header = QStringList{line};
        text.SaveToIni(ini);
        ini.UpdateFile();
        // A code page need not hold all of these characters, so for 399 the expected text is
        // decoded from the stored bytes instead of being compared with the original line.
        const QByteArray stored = version >= 400 ? line.toUtf8() : WideToCodePage(line, cpAnsi);
        EXPECT_TRUE(FileBytes(file).contains("line0=" + stored));
        TTabrix4AdvancedText loaded;
        loaded.LoadFromIni(TTabrixIniFile(file));
        EXPECT_EQ(loaded.Header,
                  QStringList{version >= 400 ? line : QString::fromLocal8Bit(stored)});
    }
    // A file without the version key is an old one.
    const QString old = folder.Path(QStringLiteral("old.ini"));
    QFile out(old);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[GENERAL]\nShowFile=1\n");
    out.close();
    EXPECT_EQ(TTabrixIniFile(old).FormatVersion(), 399);
}

TEST(TabrixSettings, IniFileRules)
{
    TTestFolder folder;
    const QString file = folder.Path(QStringLiteral("rules.ini"));
    TTabrixIniFile ini(file);
    // Read back before UpdateFile, so the answer comes from the object itself. Section and key are
    // found regardless of case, and the outer spaces belong to the value.
    ini.WriteString(QStringLiteral("A"), QStringLiteral("Key"), QStringLiteral("  x = y  "));
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("KEY"), QString()),
              QStringLiteral("  x = y  "));
    // A line break would end the entry early and leave "lines" as a separate line in the file.
    EXPECT_THROW(ini.WriteString(QStringLiteral("A"), QStringLiteral("K2"),
                                 QStringLiteral("two\nlines")),
                 ETabrixError);
    // Since reading splits at the first "=", this key would come back as "k" with the value "2=v".
    EXPECT_THROW(ini.WriteString(QStringLiteral("A"), QStringLiteral("k=2"), QStringLiteral("v")),
                 ETabrixError);
    ini.UpdateFile();
    EXPECT_EQ(TTabrixIniFile(file).ReadString(QStringLiteral("A"), QStringLiteral("key"), {}),
              QStringLiteral("  x = y  "));
    // A folder in the way: the old file stays and the error names the file.
    TTabrixIniFile blocked(folder.Path(QStringLiteral("rules.ini/sub.ini")));
    // The path uses rules.ini, a plain file, as a folder, so there is nowhere to write. The error
    // is expected even though no key was set.
    EXPECT_THROW(blocked.UpdateFile(), ETabrixError);
    EXPECT_EQ(TTabrixIniFile(file).ReadString(QStringLiteral("A"), QStringLiteral("key"), {}),
              QStringLiteral("  x = y  "));
}

TEST(TabrixText, PlainRunWritesTheWholeFileOrNone)
{
    TTestFolder folder;
    auto ds = OpenDataSet({{"a", ftInteger}, {"b", ftString}}, {{1, "x"}, {2, "y"}});
    TLineText text;
    text.DataSet = ds.get();
    text.FileName = folder.Path(QStringLiteral("new/deeper/out.txt"));
    // Fixed so that the expected bytes below don't depend on the default integer format.
    text.Formats()->SetIntegerFormat(QStringLiteral("0"));
    text.Execute();
    // Captions and values are joined without a separator here: "a" and "b" give "ab", 1 and "x"
    // give "1x".
    EXPECT_EQ(FileBytes(text.FileName), QByteArray("ab\n1x\n2y\n"));

    // A failing run leaves the earlier file as it was and nothing beside it.
    auto again = OpenDataSet({{"a", ftInteger}, {"b", ftString}}, {{3, "z"}, {4, "w"}});
    TLineText failing;
    failing.DataSet = again.get();
    failing.FileName = text.FileName;
    // The row "3z" goes through and the second one throws, so the run breaks off after output has
    // begun, not before it.
    failing.FailAfterRows = 1;
    EXPECT_THROW(failing.Execute(), ETabrixError);
    EXPECT_EQ(FileBytes(text.FileName), QByteArray("ab\n1x\n2y\n"));
    // A leftover work file in the target folder would appear as a second name in this list.
    EXPECT_EQ(QDir(folder.Path(QStringLiteral("new/deeper"))).entryList(QDir::Files),
              QStringList{QStringLiteral("out.txt")});

    // A folder that cannot be made.
    TLineText blocked;
    blocked.DataSet = ds.get();
    // Relies on out.txt from the first run: being a file, it can't take the folder "inner".
    blocked.FileName = folder.Path(QStringLiteral("new/deeper/out.txt/inner/x.txt"));
    // Caught by hand because the message is checked too. ADD_FAILURE reports a run that ends
    // without an exception.
    try {
        blocked.Execute();
        ADD_FAILURE() << "an impossible folder accepted";
    } catch (const ETabrixError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Directory \"")))
            << e.Message().toStdString();
    }
}
