// The wizard's objects page over a source with many tables, offscreen, timed: the lists
// filled (LoadObjects), every table chosen ("Add all"), the choice stored as export objects
// (StoreObjects, file names made unique), and the lists filled again with the project's
// choice moved across (a second LoadObjects, as after Back and Next).
// Usage: wizard_objects <file data source>

#include "connections/SourceDatabaseRegistry.h"
#include "connections/SourceDatabases.h"
#include "core/meta/CoreMeta.h"
#include "core/meta/ConnectionKinds.h"
#include "core/project/ExportCommon.h"
#include "core/project/ProjectClasses.h"
#include "wizard/SelectObjectsFm.h"
#include "wizard/cxDualList.h"
#include "writers/ExportFormats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wizard_objects <file.dsn>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterAllExportFormats();
    RegisterAllSourceDatabases();
    TDatabaseConnectionInfo info;
    info.SetConnectionKind(ckODBCFileDSN);
    info.DBName = QString::fromLocal8Bit(argv[1]);
    std::unique_ptr<TCoreDatabase> db = CreateSourceDatabase(info);
    QElapsedTimer clock;
    clock.start();
    db->Connect();
    db->Tables().RefreshList();
    db->Views().RefreshList();
    std::printf("catalog:      %6lld ms (%d tables)\n", clock.restart(),
                db->Tables().Count());

    TSelectObjectsFrame frame;
    frame.resize(800, 500);
    frame.show();
    frame.SetExportType(etCSV);
    TExportObjectList objects;
    frame.LoadObjects(db.get(), objects);
    QApplication::processEvents();
    std::printf("load:         %6lld ms\n", clock.restart());
    frame.dlExportedTables->ButtonClick(0);
    QApplication::processEvents();
    std::printf("add all:      %6lld ms (%d chosen)\n", clock.restart(),
                frame.GetSelectedCount());
    frame.StoreObjects(objects);
    std::printf("store:        %6lld ms (%d objects)\n", clock.restart(), objects.Count());
    frame.LoadObjects(db.get(), objects);
    QApplication::processEvents();
    std::printf("load chosen:  %6lld ms (%d chosen)\n", clock.restart(),
                frame.GetSelectedCount());
    frame.dlExportedTables->ButtonClick(3);
    QApplication::processEvents();
    std::printf("remove all:   %6lld ms\n", clock.restart());
    return objects.Count() == db->Tables().Count() ? 0 : 1;
}
