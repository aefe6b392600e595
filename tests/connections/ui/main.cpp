#include "tests/support/TestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <QApplication>

int ShowRealWindow();   // tst_RealWindow.cpp

int main(int argc, char **argv)
{
    // Started again by the test program inside a virtual X server: show a real window only.
    if (qEnvironmentVariable("TARNWICK_REAL_WINDOW") == QLatin1String("1")) {
        QApplication app(argc, argv);
        testsupport::RunRegistrations();
        return ShowRealWindow();
    }
    return testsupport::RunUiTests(argc, argv);
}
