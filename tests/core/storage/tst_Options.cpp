// Product descriptors, "config.xml" and its location rule.

#include "UserFolders.h"
#include "core/system/SystemFunx.h"
#include "writers/BaseExportEngine.h"
#include "core/storage/BaseOptions.h"
#include "core/writers/WriterFont.h"
#include "writers/xls/ExcelDataWriter.h"
#include "core/storage/XMLReaderWriter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

using Descriptors = UserFolders;
using Options = UserFolders;

namespace {

// Creates the parent folders first, because QFile::open does not. The file is closed when the
// local object goes out of scope, so the bytes are on disk before the caller loads them. A failed
// ASSERT leaves only this helper; the calling test goes on.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST_F(Descriptors, ExportDescriptorAnswers)
{
    // Works because the fixture's SetUp registered the descriptor and made it current before the
    // test body runs.
    const TAppConstsClass d = GetAppConsts();
    ASSERT_EQ(d, &TZavErozerAppConsts::Instance());
    EXPECT_EQ(GetAppRegistryKey(d), QStringLiteral("\\Software\\Orrivane\\Tarnwick"));
    EXPECT_EQ(GetAppTitle(d), QStringLiteral("Norvalis Tarnwick"));
    EXPECT_EQ(d->GetProductId(), 4);
    EXPECT_EQ(TAppEnumerator::FindById(4), d);
    EXPECT_EQ(TAppEnumerator::GetTitleById(4), QStringLiteral("Norvalis Tarnwick"));
    EXPECT_EQ(TAppEnumerator::FindById(99), nullptr);
    // Both paths lie under the temporary folder because SetUp redirected the XDG config folder.
    // The XML file sits in a folder named after the title, while the ini file takes the last part
    // of the registry key as its name.
    EXPECT_EQ(GetConfigFileName(d),
              Path(QStringLiteral("home/.config/Orrivane/Norvalis Tarnwick/config.xml")));
    EXPECT_EQ(GetAppSettingsFileName(d),
              Path(QStringLiteral("home/.config/Orrivane/Tarnwick.ini")));

    // The arguments are what the console program receives; the text is what a POSIX shell
    // splits back into them (checked by the shell itself).
    struct Case { QString Project; bool UseLog; bool OpenLog; QString Log; QStringList Args;
                  QString Line; };
    const Case cases[] = {
        {QStringLiteral("/p/a.xml"), true, true, QStringLiteral("/l/a.log"),
         {"/p/a.xml", "-log=/l/a.log", "/O"}, QStringLiteral("\"/p/a.xml\" -log=\"/l/a.log\" /O")},
        {QStringLiteral("/p/a b.xml"), false, false, QString(), {"/p/a b.xml"},
         QStringLiteral("\"/p/a b.xml\"")},
        {QStringLiteral("/p/\"q\".xml"), true, false, QStringLiteral("x.log"),
         {"/p/\"q\".xml", "-log=x.log"}, QStringLiteral("\"/p/\\\"q\\\".xml\" -log=\"x.log\"")},
        // Without a log there is nothing to open: no stray "/O".
        {QStringLiteral("/p/a.xml"), false, true, QStringLiteral("/l/a.log"), {"/p/a.xml"},
         QStringLiteral("\"/p/a.xml\"")},
        {QStringLiteral("/p/$HOME `x` \\ %u.xml"), true, true, QStringLiteral("/l/$x.log"),
         {"/p/$HOME `x` \\ %u.xml", "-log=/l/$x.log", "/O"},
         QStringLiteral("\"/p/\\$HOME \\`x\\` \\\\ %u.xml\" -log=\"/l/\\$x.log\" /O")},
    };
    // Every case is checked three ways: the quoted text, the separate arguments, and what a real
    // shell makes of the text. The last check ties the first two together, so a change to the
    // quoting must keep both in step.
    for (const Case &c : cases) {
        QString line;
        d->BuildConsoleCommandLine(c.Project, c.UseLog, line, c.OpenLog, c.Log);
        EXPECT_EQ(line, c.Line);
        EXPECT_EQ(d->BuildConsoleArguments(c.Project, c.UseLog, c.OpenLog, c.Log), c.Args);
        // The loop prints one argument per line, so the first case must give "/p/a.xml",
        // "-log=/l/a.log" and "/O" on three lines. A dollar sign or backtick left unescaped would
        // be expanded here and change the output.
        const testsupport::ProcessResult split = testsupport::Run(QStringLiteral("sh"),
                                        {"-c", "for a in " + line + "; do printf '%s\\n' \"$a\"; done"});
        EXPECT_EQ(QString::fromUtf8(split.Out), c.Args.join('\n') + '\n') << line.toStdString();
    }
}

TEST_F(Descriptors, VersionTexts)
{
    // The date is formatted with the same default locale as the code under test, so the
    // expectation holds whatever locale the machine uses.
    const QDate date(2024, 3, 1);
    const QString shown = QLocale().toString(date, QLocale::ShortFormat);
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("2.3.1.5"), QStringLiteral("2.3  (build 2315 from ")},
        {QStringLiteral("3.1"), QStringLiteral("3.1  (build 3100 from ")},
        {QString(), QStringLiteral("0.0  (build 0 from ")},
        {QStringLiteral("x.2.y.9"), QStringLiteral("0.2  (build 209 from ")},
    };
    for (const auto &[version, start] : cases)
        EXPECT_EQ(FormatAppVersionText(version, date), start + shown + QLatin1Char(')'));
}

TEST_F(Options, DefaultsAndNoFile)
{
    TBaseOptions options;
    const QString work = Path(QStringLiteral("home/Documents/Norvalis Tarnwick"));
    EXPECT_EQ(options.WorkDirectory, work);
    EXPECT_EQ(options.ProjectDirectory, work + QStringLiteral("/Projects"));
    EXPECT_EQ(options.LogDirectory, work + QStringLiteral("/Logs"));
    // Constructing the options is enough for the log folder to exist; no Load or Save has run yet.
    EXPECT_TRUE(QFileInfo(options.LogDirectory).isDir());
    EXPECT_EQ(options.ProjectCounter, 1);
    EXPECT_TRUE(options.ConfirmExit && options.AskLoadProject);

    options.SetProgramFolder(Path(QStringLiteral("bin")));
    // False means that no config file was loaded. It is not an error, and the defaults stay in
    // place.
    EXPECT_FALSE(options.Load());
    EXPECT_TRUE(options.AppId.isEmpty());

    // AppId still comes from the settings, but never over a value already set.
    QSettings(GetAppSettingsFileName(GetAppConsts()), QSettings::IniFormat)
        .setValue(QStringLiteral("APPID"), QStringLiteral("from-settings"));
    // The temporary QSettings is destroyed at the end of its statement, which writes the value to
    // disk before this Load looks for it. The result is still false because the ini file does not
    // count as a config file.
    EXPECT_FALSE(options.Load());
    EXPECT_EQ(options.AppId, QStringLiteral("from-settings"));
    options.AppId = QStringLiteral("mine");
    EXPECT_FALSE(options.Load());
    EXPECT_EQ(options.AppId, QStringLiteral("mine"));
}

TEST_F(Options, SaveAndLoadUnderTheUserFolder)
{
    // The saved values must differ from the defaults, or the second object could pass without
    // reading anything: the counter, for example, starts at 1 and is saved as 7. The ampersand in
    // a recent path makes the file depend on correct escaping.
    TBaseOptions options;
    options.SetProgramFolder(Path(QStringLiteral("bin")));
    options.AppId = QStringLiteral("id-1");
    options.ProjectCounter = 7;
    options.AskSaveProject = false;
    options.SetRecentProjects({QStringLiteral("/p/b.xml"), QStringLiteral("/p/a & b.xml")});
    options.Save();

    const QString file = GetConfigFileName(GetAppConsts());
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(options.ConfigFileName(), file);
    // An independent parser confirms that the file is well formed, which reading it back with the
    // project's own reader would not prove. The xmllint program must be on the path.
    const auto lint = testsupport::Run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
    EXPECT_EQ(lint.ExitCode, 0) << lint.Err.constData();
    EXPECT_EQ(QSettings(GetAppSettingsFileName(GetAppConsts()), QSettings::IniFormat)
                  .value(QStringLiteral("APPID")).toString(),
              QStringLiteral("id-1"));
    // Whoever reads the product's settings key finds the value the options wrote.
    QVariant appId;
    // The registry call and the ini file must lead to the same stored value, so the mapping from
    // key to file name has to agree in both.
    ASSERT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, GetAppRegistryKey(GetAppConsts()),
                                  QStringLiteral("APPID"), appId));
    EXPECT_EQ(appId.toString(), QStringLiteral("id-1"));

    TBaseOptions loaded;
    loaded.SetProgramFolder(Path(QStringLiteral("bin")));
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.ProjectCounter, 7);
    EXPECT_FALSE(loaded.AskSaveProject);
    EXPECT_EQ(loaded.GetRecentProjects(), options.GetRecentProjects());
    EXPECT_EQ(loaded.AppId, QStringLiteral("id-1"));
}

TEST_F(Options, ConfigBesideTheProgramWins)
{
    const QString bin = Path(QStringLiteral("bin"));
    const QString beside = bin + QStringLiteral("/config.xml");
    // Uses CRLF line ends and the header spacing that the storage itself writes, so the file looks
    // like a saved one.
    WriteFile(beside, "<?xml version=\"1.0\" standalone =\"yes\"?>\r\n<Root>\r\n"
                      "  <ProjectCounter>42</ProjectCounter>\r\n  <RecentProjects>\r\n"
                      "    <item0>/x.xml</item0>\r\n  </RecentProjects>\r\n</Root>\r\n");
    // A different counter in the user's file shows which of the two was read: 42 comes from beside
    // the program, 5 from the user folder.
    WriteFile(GetConfigFileName(GetAppConsts()),
              "<Root><ProjectCounter>5</ProjectCounter></Root>");
    EXPECT_EQ(TBaseOptions::FindConfigFile(bin, Path(QStringLiteral("data"))), beside);
    // Neither folder holds a config file here, so the path in the second folder is returned
    // although nothing exists there.
    EXPECT_EQ(TBaseOptions::FindConfigFile(Path(QStringLiteral("nothing")),
                                           Path(QStringLiteral("data"))),
              Path(QStringLiteral("data/config.xml")));

    TBaseOptions options;
    options.SetProgramFolder(bin);
    ASSERT_TRUE(options.Load());
    EXPECT_EQ(options.ProjectCounter, 42);
    EXPECT_EQ(options.GetRecentProjects(), QStringList{QStringLiteral("/x.xml")});

    options.ProjectCounter = 43;
    // Save goes back to the file that was loaded. Reading 43 beside the program and still 5 for
    // another program folder proves that the user's file was not touched.
    options.Save();
    TBaseOptions again;
    again.SetProgramFolder(bin);
    again.Load();
    EXPECT_EQ(again.ProjectCounter, 43);
    TBaseOptions userOnly;
    userOnly.SetProgramFolder(Path(QStringLiteral("elsewhere")));
    userOnly.Load();
    EXPECT_EQ(userOnly.ProjectCounter, 5);

    // A damaged file (cut off, nested a million levels deep) does not stop the program: it is
    // kept aside, the defaults stand, and the warning names the file and the fault.
    QByteArray deep = "<Root>";
    // Builds 6 + 3 x 1,000,000 = 3,000,006 bytes of opening tags. The reader has to stop at its
    // limit of 256 levels instead of following the nesting down.
    for (int i = 0; i < 1000000; ++i)
        deep += "<k>";
    const struct
    {
        QByteArray Text;
        QString Fault;
    } damaged[] = {
        {"<Root><ProjectCounter>1</ProjectCounter>", QStringLiteral("ends before its root")},
        {deep, QStringLiteral("nests elements deeper than 256 levels")},
    };
    for (const auto &d : damaged) {
        // Written anew in each round, because the failed Load of the round before moved the file
        // away.
        WriteFile(beside, d.Text);
        TBaseOptions fresh;
        fresh.SetProgramFolder(bin);
        EXPECT_FALSE(fresh.Load());
        // The user's file still holds 5, so getting the default shows that a damaged file does not
        // make Load fall back to the next location.
        EXPECT_EQ(fresh.ProjectCounter, TBaseOptions().ProjectCounter);
        EXPECT_TRUE(fresh.LoadWarning().startsWith(
            QStringLiteral("The options file '%1' is damaged and was kept as '%1.damaged-")
                .arg(beside)))
            << fresh.LoadWarning().toStdString();
        EXPECT_TRUE(fresh.LoadWarning().contains(d.Fault)) << fresh.LoadWarning().toStdString();
        EXPECT_FALSE(QFile::exists(beside));
        const QStringList aside = QDir(bin).entryList({QStringLiteral("config.xml.damaged-*")});
        // Exactly one file must be set aside, and its bytes must be unchanged so that the user can
        // still recover it. The ASSERT also protects the index below, and removing the file lets
        // the next round count from zero again.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(testsupport::FileContents(bin + u'/' + aside[0]), d.Text);
        QFile::remove(bin + u'/' + aside[0]);
    }
}

TEST_F(Options, ExportOptionsKeepDefaultFormatOptions)
{
    TExportOptions options;
    options.SetProgramFolder(Path(QStringLiteral("bin")));
    EXPECT_EQ(options.DefaultHtmlOptions()->BgColor, 16777215);
    EXPECT_EQ(options.DefaultHtmlOptions()->BgCaptionColor, 8421504);
    EXPECT_EQ(options.DefaultExcelOptions()->DataFormats()->CurrencyFormat,
              QStringLiteral("_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"));
    options.PathToMySQLDump = QStringLiteral("/usr/bin/mariadb-dump");
    options.SetExportDirMRUList({QStringLiteral("/out")});
    // Changes a value two objects deep and another one object deep, so the test covers nested
    // options as well as plain ones.
    options.DefaultExcelOptions()->Font()->FontSize = 14;
    options.DefaultOfficeOptions()->EnableCaptions = false;
    options.Save();

    const QString file = GetConfigFileName(GetAppConsts());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The keys follow the declared order, the inherited ones first.
    const char *order[] = {"<RegKey>", "<AskLoadProject>", "<AccessFileMRUList>",
                           "<ExportDirMRUList>", "<PathToMySQLDump>", "<PathToOraExport>",
                           "<DefaultExcelOptions>", "<DataFormats>", "<DefaultHtmlOptions>",
                           "<BgCaptionColor>8421504</BgCaptionColor>", "<DefaultOfficeOptions>",
                           "<DataStyle>", "<CaptionStyle>"};
    // Position of the last key found. Each search starts there, so a key that appears only earlier
    // in the text counts as missing.
    qsizetype at = 0;
    for (const char *key : order) {
        const qsizetype next = text.indexOf(key, at);
        // A missing key gives -1, which fails even at the start, where the bound is 0 - 1 = -1.
        // With at = 100, a key at 120 passes and moves the start to 120; a missing one fails and
        // max leaves the start at 100, so the later keys are still checked.
        EXPECT_GT(next, at - 1) << key;
        at = std::max(at, next);
    }
    const auto lint = testsupport::Run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
    EXPECT_EQ(lint.ExitCode, 0) << lint.Err.constData();

    TExportOptions loaded;
    loaded.SetProgramFolder(Path(QStringLiteral("bin")));
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.PathToMySQLDump, options.PathToMySQLDump);
    EXPECT_EQ(loaded.GetExportDirMRUList(), QStringList{QStringLiteral("/out")});
    EXPECT_EQ(loaded.DefaultExcelOptions()->Font()->FontSize, 14);
    // Never set by this test, so bold must be the default and must survive the save and load.
    EXPECT_EQ(loaded.DefaultExcelOptions()->CaptionFont()->FontStyle, TFont::fsBold);
    EXPECT_FALSE(loaded.DefaultOfficeOptions()->EnableCaptions);
    EXPECT_EQ(loaded.DefaultHtmlOptions()->CaptionFont()->Style, TFont::fsBold);
}
