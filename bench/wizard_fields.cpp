// The wizard's fields page on one table of many columns (offscreen), timed: the first showing
// (field metadata loaded, the field list filled, the fixed-width probe), showing it again, and
// switching the user-defined widths on (two rows more per field).
// Usage: wizard_fields <file.dsn> <table>

#include "connections/SourceDatabaseRegistry.h"
#include "connections/SourceDatabases.h"
#include "core/meta/CoreMeta.h"
#include "core/project/ExportCommon.h"
#include "core/project/ProjectClasses.h"
#include "core/system/ZavErozerAppConsts.h"
#include "wizard/ExportedFieldsFm.h"
#include "wizard/PropertyGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wizard_fields <file.dsn> <table>\n");
        return 2;
    }
    // Qt reads this variable when the application object is made, so it has to be set before that;
    // a platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    RegisterZavErozerAppConsts();
    QApplication app(argc, argv);
    RegisterAllSourceDatabases();
    TDatabaseConnectionInfo info;
    info.SetConnectionKind(2);
    info.DBName = QString::fromLocal8Bit(argv[1]);
    std::unique_ptr<TCoreDatabase> db = CreateSourceDatabase(info);
    if (!db->Connect()) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    db->Tables().RefreshList();
    // The list and the database are declared before the frame, which is given pointers to both, so
    // they are destroyed after it.
    TExportObjectList objects;
    TExportedObjectInfo *object = objects.Add();
    object->ObjType = eotTable;
    object->TableName = QString::fromLocal8Bit(argv[2]);
    object->FileName = QStringLiteral("wide.txt");
    TExportedFieldsFrame frame;
    frame.resize(800, 600);
    // The page is visible before the first timing, so the steps include the work of updating a
    // shown window.
    frame.show();
    frame.Database = db.get();
    frame.SetExportType(2);
    // Events are processed inside the timed span, so repaints and other work a step has queued
    // count towards it. Times are whole milliseconds.
    auto time = [](const char *what, const std::function<void()> &step) {
        QElapsedTimer timer;
        timer.start();
        step();
        QApplication::processEvents();
        std::printf("  %-36s %7lld ms\n", what, timer.elapsed());
    };
    // The order of the steps matters: this one has to meet an object whose fields are not loaded
    // yet, and the next one repeats the same call on the same list.
    time("first showing (metadata, probe)", [&] { frame.LoadObjects(&objects); });
    time("showing again", [&] { frame.LoadObjects(&objects); });
    // The box is ticked through the grid's model, in the column beside the row's name, so the cost
    // of reacting to the change is timed too.
    time("user-defined widths on", [&] {
        frame.vgTableProps->Model()->setData(
            frame.rowAllowUserDefinedWidths->index().siblingAtColumn(1), Qt::Checked,
            Qt::CheckStateRole);
    });
    time("showing again with widths", [&] { frame.LoadObjects(&objects); });
    std::printf("  fields: %d, grid rows under the fields: %d\n", object->Fields()->Count(),
                frame.catFields ? frame.catFields->rowCount() : 0);
    // A table that yields no fields ends in exit code 1, so an empty page does not pass for a fast
    // one.
    return object->Fields()->Count() > 0 ? 0 : 1;
}
