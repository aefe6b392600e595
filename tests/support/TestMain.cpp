#include "connections/SourceDatabases.h"
#include "writers/ExportFormats.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Shared entry of the test programs: as in the programs themselves, a Qt application object
// exists for the whole run (settings, event loops, queued signals) and the export formats and
// connection kinds are registered before any test.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RegisterAllExportFormats();
    RegisterAllSourceDatabases();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
