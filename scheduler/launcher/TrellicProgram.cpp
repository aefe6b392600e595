#include "scheduler/launcher/TrellicProgram.h"

#include "agentproxy.h"
#include "core/system/CoreExceptions.h"
#include "core/system/NamedTexts.h"
#include "scheduler/client/SchedulerBus.h"
#include "scheduler/common/SchedulerBusNames.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QTextStream>

#include <limits>

namespace Sched {

namespace {

void WriteLine(QTextStream &err, QString text)
{
    // The system's texts break lines the Windows way.
    err << text.replace(QLatin1String("\r\n"), QLatin1String("\n")) << '\n';
    err.flush();
}

/// NewTaskDialog on the running agent, or on one the bus starts; returns when the user has
/// closed the editor (with the task added or not); raises the bus's error.
void CallNewTaskDialog(int productId, const QString &projectFile)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw Exception(bus.lastError().isValid() ? bus.lastError().message()
                                                  : QStringLiteral("No session bus."));
    OrgOrrivaneINorvalisTaskSchedulerAgentInterface agent(
        QString::fromLatin1(BusNames::AgentService), QString::fromLatin1(BusNames::AgentPath),
        bus);
    // The reply comes when the user closes the editor: no time-out (the bus's "infinite").
    agent.setTimeout(std::numeric_limits<int>::max());
    QDBusPendingReply<> reply = agent.NewTaskDialog(productId, projectFile);
    reply.waitForFinished();
    // No agent answered (none runs and none could be started): the bus's own text would only
    // confuse; an agent's answer is passed on as it is.
    if (reply.isError() && IsNoAnswerError(reply.error()))
        throw Exception(QStringLiteral("The Task Scheduler agent could not be reached."));
    if (reply.isError())
        throw Exception(reply.error().message());
}

} // namespace

int RunTrellic(const QStringList &arguments, QTextStream &err)
{
    if (arguments.size() != 2) {
        WriteLine(err, QStringLiteral("Usage: Trellic <ProductID>, <Project File>"));
        return tecUsage;
    }
    bool ok = false;
    int productId = arguments[0].toInt(&ok, 10);
    if (!ok)
        productId = -1;
    if (productId == -1) {
        WriteLine(err, FormatText(QStringLiteral("Wrong ProguctID parameter '%s'!"),
                                  {arguments[0]}));
        return tecUsage;
    }
    QString projectFile = arguments[1];
    if (!projectFile.isEmpty())
        projectFile = QFileInfo(projectFile).absoluteFilePath();
    QString failure;
    try {
        CallNewTaskDialog(productId, projectFile);
        return tecDone;
    } catch (const Exception &e) {
        failure = e.Message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    WriteLine(err, FormatNamedText(QStringLiteral("sUnableToFindScheduler"),
                                   QStringLiteral("Unable to run Task Scheduler application!\r\n"
                                                  "Error: %s"),
                                   {failure}));
    return tecAgentFailed;
}

} // namespace Sched
