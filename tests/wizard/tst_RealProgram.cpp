#include "tests/wizard/WizardFixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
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
