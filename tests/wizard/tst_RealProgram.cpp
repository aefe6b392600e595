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
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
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
