/*
 * Starts the test program a second time inside a virtual X server and checks the picture of the
 * screen which that run saves. The test sets the environment for the child; ShowRealWindow is the
 * child's part and reports through its exit code. Both sides get the picture's path from
 * ScreenFile, so they have to agree on the build directory.
 */
#include "connections/ui/UniConnectFm.h"

#include "tests/support/TestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include <QDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {
const char ChildFlag[] = "TARNWICK_REAL_WINDOW";

QString ScreenFile()
{
    QDir().mkpath(QStringLiteral(TARNWICK_BINARY_DIR) + QStringLiteral("/tests/screenshots"));
    return QStringLiteral(TARNWICK_BINARY_DIR)
        + QStringLiteral("/tests/screenshots/xvfb-window.png");
}
} // namespace

// Run by the test below inside a virtual X server (the program's main starts it): a real
// window on a real display server, its screen saved. The exit code tells what went wrong.
int ShowRealWindow()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return 2;
    TUniConnectFrame uni;
    uni.setWindowTitle(QStringLiteral("Source Database"));
    uni.SetConnectionPage(3);
    uni.resize(520, 420);
    uni.show();
    if (!WaitFor([&] { return uni.windowHandle() && uni.windowHandle()->isExposed(); }, 10000))
        return 3;
    // The condition never holds, so this handles events for the full 300 ms.
    WaitFor([] { return false; }, 300);   // let the window paint
    // Window 0 means the whole screen, which is why the picture is 800x600 although the frame is
    // 520x420.
    const QImage screen = uni.screen()->grabWindow(0).toImage();
    if (screen.isNull() || !screen.save(ScreenFile()))
        return 4;
    return 0;
}

TEST(XvfbRun, ShowsARealWindow)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty()) {
        if (::testsupport::UnderCI())
            FAIL() << "xvfb-run missing under CI (package xvfb)";
        GTEST_SKIP() << "xvfb-run is not installed (package xvfb)";
    }
    // A picture left by an earlier run could otherwise pass the checks below.
    QFile::remove(ScreenFile());
    qputenv(ChildFlag, "1");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "xcb");
    const ProcessResult run = testsupport::Run(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"),
                                         QStringLiteral("-screen 0 800x600x24"),
                                         QCoreApplication::applicationFilePath()},
                                  120000);
    // The child has ended, so the environment is put back for the tests that follow in this
    // process.
    qunsetenv(ChildFlag);
    qputenv("QT_QPA_PLATFORM", platform);
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    const QImage screen(ScreenFile());
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(screen.size(), QSize(800, 600));
    // A blank screen would have the right size too; the number of colours shows that something was
    // painted.
    EXPECT_GT(DistinctColours(screen), 8);
}
