#include <QCoreApplication>

#include <gtest/gtest.h>

// Shared entry of the test programs: a Qt application object exists for the whole run, as in
// the programs themselves (settings, event loops, queued signals).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
