#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Shared entry of the test programs: as in the programs themselves, a Qt application object
// exists for the whole run (settings, event loops, queued signals) and the export formats and
// connection kinds the program tests are registered before any test (tw_test's REGISTER).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testsupport::RunRegistrations();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
