#include "tests/wizard/WizardFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace testsupport;

// The real program on a real X server: it shows the go-to dialog for the demo project,
// answers the keyboard, asks before quitting and ends with exit code 0.
TEST_F(WizardTest, RealProgramUnderAVirtualXServer)
{
    for (const char *tool : {"xvfb-run", "xdotool", "import"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            if (::testsupport::UnderCI())
                FAIL() << tool << " is missing (packages xvfb, xdotool, imagemagick)";
            GTEST_SKIP() << tool << " is missing (packages xvfb, xdotool, imagemagick)";
        }
    }
    const QString run = Home("real");
    Demo().CopyTo(run, true);
    const QString shot = QStringLiteral(TARNWICK_BINARY_DIR)
                         + QStringLiteral("/tests/screenshots/xvfb-tarnwick.png");
    QDir().mkpath(QFileInfo(shot).absolutePath());
    QFile::remove(shot);
    CurrentDir here(run);
    // The child gets its own display: no offscreen platform from this test program.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("QT_QPA_PLATFORM");
    const ProcessResult result = testsupport::Run(
        QStringLiteral("xvfb-run"),
        {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
         SourceDir() + QStringLiteral("/tests/wizard/real-window.sh"),
         QStringLiteral(TARNWICK_PROGRAM), QStringLiteral("demo-project.xml"), shot},
        120000);
    qputenv("QT_QPA_PLATFORM", platform);
    EXPECT_EQ(result.ExitCode, 0) << result.Out.toStdString() << result.Err.toStdString();
    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(DistinctColours(picture), 20);
}

// A logout while the real program exports: SIGTERM stops the run as Stop does, the older file
// stays as it was, the run's working folder goes, and the program ends (128 + 15).
TEST_F(WizardTest, RealProgramEndsOnSigtermDuringARunLeavingTheOlderFile)
{
    for (const char *tool : {"xvfb-run", "xdotool", "import"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            if (::testsupport::UnderCI())
                FAIL() << tool << " is missing (packages xvfb, xdotool, imagemagick)";
            GTEST_SKIP() << tool << " is missing (packages xvfb, xdotool, imagemagick)";
        }
    }
    const QString run = Home("signal");
    Demo().CopyTo(run, true);
    // One long query, so that the run is still going when the signal comes.
    const QString projectFile = run + QStringLiteral("/demo-project.xml");
    QString project = QString::fromUtf8(FileContents(projectFile));
    project.replace(
        QRegularExpression(QStringLiteral("<ExportTables>.*</ExportTables>"),
                           QRegularExpression::DotMatchesEverythingOption),
        QStringLiteral("<ExportTables><item0><ObjType>eotQuery</ObjType><TableName>slow"
                       "</TableName><FileName>slow.csv</FileName><DropExistingFile>True"
                       "</DropExistingFile><QuerySQL><item0>WITH RECURSIVE n(x) AS (SELECT 1 "
                       "UNION ALL SELECT x + 1 FROM n WHERE x &lt; 3000000) SELECT x, 'row ' "
                       "|| x AS label FROM n</item0></QuerySQL></item0></ExportTables>"));
    QFile out(projectFile);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(project.toUtf8());
    out.close();
    const QString folder = run + QStringLiteral("/out");
    QDir().mkpath(folder);
    QFile older(folder + QStringLiteral("/slow.csv"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older\n");
    older.close();
    const QString shot = QStringLiteral(TARNWICK_BINARY_DIR)
                         + QStringLiteral("/tests/screenshots/xvfb-tarnwick-signal.png");
    QDir().mkpath(QFileInfo(shot).absolutePath());
    QFile::remove(shot);
    CurrentDir here(run);
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("QT_QPA_PLATFORM");
    const ProcessResult result = testsupport::Run(
        QStringLiteral("xvfb-run"),
        {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
         SourceDir() + QStringLiteral("/tests/wizard/real-signal.sh"),
         QStringLiteral(TARNWICK_PROGRAM), QStringLiteral("demo-project.xml"), folder, shot},
        180000);
    qputenv("QT_QPA_PLATFORM", platform);
    EXPECT_EQ(result.ExitCode, 128 + 15) << result.Out.toStdString() << result.Err.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("slow.csv")});
    EXPECT_EQ(FileContents(folder + QStringLiteral("/slow.csv")), QByteArray("older\n"));
    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(DistinctColours(picture), 20);
}

// A user's journey with the keyboard alone through the real program under a window manager:
// the demo project started at once, its parameter asked once, the files those of the console
// program, and the project saved through the save dialog at the path typed into it.
TEST_F(WizardTest, RealProgramKeyboardJourneyUnderAWindowManager)
{
    for (const char *tool : {"xvfb-run", "xdotool", "import", "openbox"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            if (::testsupport::UnderCI())
                FAIL() << tool << " is missing (packages xvfb, xdotool, imagemagick, openbox)";
            GTEST_SKIP() << tool << " is missing (packages xvfb, xdotool, imagemagick, openbox)";
        }
    }
    const QString run = Home("journey");
    const QString console = Home("console");
    Demo().CopyTo(run, true);
    Demo().CopyTo(console, true);
    const QString saved = Home("saved by keys/journey.xml");
    const QString shots =
        QStringLiteral(TARNWICK_BINARY_DIR) + QStringLiteral("/tests/screenshots/xvfb-journey");
    QDir(shots).removeRecursively();
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("QT_QPA_PLATFORM");
    ProcessResult result;
    {
        // Started from another folder: the project's relative paths count from its own.
        CurrentDir elsewhere(Home());
        result = testsupport::Run(
            QStringLiteral("xvfb-run"),
            {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
             SourceDir() + QStringLiteral("/tests/wizard/keyboard-journey.sh"),
             QStringLiteral(TARNWICK_PROGRAM), QStringLiteral("journey/demo-project.xml"),
             QStringLiteral("2024-06-01"), saved, shots},
            180000);
    }
    qputenv("QT_QPA_PLATFORM", platform);
    ASSERT_EQ(result.ExitCode, 0) << result.Out.toStdString() << result.Err.toStdString();
    for (const char *picture : {"1-goto", "3-parameters", "4-report", "6-save-typed"})
        EXPECT_GT(DistinctColours(QImage(shots + '/' + picture + ".png")), 20) << picture;

    // The saved project: the value typed for the run, the keys no page shows as they were.
    const QByteArray project = FileContents(saved);
    EXPECT_TRUE(project.contains("<Value>2024-06-01</Value>")) << project.toStdString();
    EXPECT_TRUE(project.contains("<CommandTimeout>30</CommandTimeout>"));

    const ProcessResult capp = testsupport::Run(
        QStringLiteral(TARNWICK_CAPP),
        {console + QStringLiteral("/demo-project.xml"), QStringLiteral("-since=2024-06-01")});
    ASSERT_EQ(capp.ExitCode, 0) << capp.Out.toStdString();
    const QStringList files = QDir(console + "/out").entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 5);
    EXPECT_EQ(QDir(run + "/out").entryList(QDir::Files, QDir::Name), files);
    for (const QString &file : files)
        EXPECT_EQ(FileContents(run + "/out/" + file), FileContents(console + "/out/" + file))
            << file.toStdString();
}
