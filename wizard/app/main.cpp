// tarnwick: the export wizard. An optional first argument that does not start with "-" is a
// project file, loaded once the window is shown. The exit code is 0; after SIGTERM, SIGINT or
// SIGHUP (a run stopped, its working files removed) it is 128 + the signal's number.

#include "connections/SourceDatabases.h"
#include "connections/ui/ConnectFrameRegistry.h"
#include "core/system/ZavErozerAppConsts.h"
#include "core/ui/AboutF.h"
#include "wizard/ExportOptionsPages.h"
#include "wizard/ZavErozerWizardF.h"
#include "wizard/ZentrovaUtils.h"
#include "writers/ExportFormats.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

int s_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t s_signalSeen = 0;

/// Hands the signal to the event loop through a pipe; a second one ends the process at once
/// (the run could not stop).
void OnEndSignal(int number)
{
    if (s_signalSeen)
        std::_Exit(128 + number);
    s_signalSeen = number;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t n = ::write(s_signalPipe[1], &byte, 1);
}

void WatchEndSignals(TfmZavErozerWizard &wizard)
{
    if (::pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, &wizard);
    QObject::connect(notifier, &QSocketNotifier::activated, &wizard, [&wizard] {
        char number = 0;
        while (::read(s_signalPipe[0], &number, 1) > 0) {
        }
        wizard.EndBySignal(int(s_signalSeen));
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}

} // namespace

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
    WatchEndSignals(wizard);
    wizard.show();
    const int code = QApplication::exec();
    return wizard.Ending() ? code : 0;
}
