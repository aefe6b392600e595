// The CSV export of one project through the export wizard on the offscreen platform, timed:
// what the wizard adds to a run (progress events, its event loop, the progress table) beside
// the console program running the same project. The dialogs the run opens are answered with
// OK; the project's export folder must exist.
// Usage: wizard_csv <project.xml>

#include "connections/SourceDatabases.h"
#include "core/system/ZavErozerAppConsts.h"
#include "core/storage/BaseOptions.h"
#include "wizard/ExportOptionsPages.h"
#include "wizard/ExportProgressFm.h"
#include "wizard/ZavErozerWizardF.h"
#include "wizard/model/ExportProgressModel.h"
#include "writers/ExportFormats.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wizard_csv <project.xml>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    RegisterZavErozerAppConsts();
    QApplication app(argc, argv);
    RegisterAllExportFormats();
    RegisterAllSourceDatabases();
    RegisterAllExportOptionsPages();
    TfmZavErozerWizard wizard;
    wizard.Arguments.clear();
    wizard.Options()->LoadProjectMessage = false;
    wizard.Options()->AskSaveProject = false;
    wizard.Options()->AskLoadProject = false;
    wizard.Options()->ConfirmExit = false;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible() && !dialog->inherits("TfmWaitThread"))
            dialog->done(1);
    });
    answer.start();
    wizard.show();
    QElapsedTimer total;
    total.start();
    wizard.LoadProject(QString::fromLocal8Bit(argv[1]));
    while (wizard.ActivePage() != wizard.tsSummary) {
        if (!wizard.GoNext()) {
            std::fprintf(stderr, "the wizard stopped on %s\n",
                         qPrintable(wizard.ActivePage()->objectName()));
            return 1;
        }
    }
    QElapsedTimer run;
    run.start();
    wizard.aFinish->trigger();
    const double runSeconds = run.elapsed() / 1000.0;
    const TExportProgressModel &model = *wizard.ExportProgressFrame->Model;
    qint64 rows = 0;
    bool completed = true;
    for (int i = 0; i < model.rowCount(); ++i) {
        rows += model.Text(i, TExportProgressModel::colExportedRecs).toLongLong();
        completed = completed && model.StatusCode(i) == 7;
    }
    std::printf("wizard: %lld rows in %.3f s (run), %.3f s with connecting and the pages\n",
                static_cast<long long>(rows), runSeconds, total.elapsed() / 1000.0);
    return completed ? 0 : 1;
}
