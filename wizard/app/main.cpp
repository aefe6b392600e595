// tarnwick: the export wizard. An optional first argument that does not start with "-" is a
// project file, loaded once the window is shown. The exit code is 0.

#include "connections/SourceDatabases.h"
#include "connections/ui/ConnectFrameRegistry.h"
#include "core/system/ZavErozerAppConsts.h"
#include "core/ui/AboutF.h"
#include "wizard/ExportOptionsPages.h"
#include "wizard/ZavErozerWizardF.h"
#include "wizard/ZentrovaUtils.h"
#include "writers/ExportFormats.h"

#include <QApplication>

int main(int argc, char **argv)
{
    RegisterZavErozerAppConsts();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarnwick"));
    QApplication::setApplicationDisplayName(GetAppConsts()->GetTitle());
    QApplication::setWindowIcon(GetProgramIcon());
    RegisterAllExportFormats();
    RegisterAllSourceDatabases();
    RegisterAllConnectFrames();
    RegisterAllExportOptionsPages();
    RegisterQueryBuilding();
    TfmZavErozerWizard wizard;
    wizard.show();
    QApplication::exec();
    return 0;
}
