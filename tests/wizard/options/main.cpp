/*
 * Registers the program constants and the export options pages, then runs the UI tests.
 */
#include "core/system/ZavErozerAppConsts.h"
#include "tests/support/ui/UiTestSupport.h"
#include "wizard/ExportOptionsPages.h"


int main(int argc, char **argv)
{
    RegisterZavErozerAppConsts();
    RegisterAllExportOptionsPages();
    return testsupport::RunUiTests(argc, argv);
}
