#pragma once

// The service's bus object (TNorvalisSchedulerCOMServer): everything the scheduler does, for
// its clients on the session bus (org.orrivane.NorvalisScheduler, object
// /NorvalisSchedulerCOMServer, interface org.orrivane.INorvalisSchedulerCOMServer, described in
// scheduler/org.orrivane.INorvalisSchedulerCOMServer.xml). The object owns the scheduler engine
// from Start to Stop and forwards each call to it. A failure is logged as an error line and
// answered to its caller as the bus error org.freedesktop.DBus.Error.Failed with the same text;
// a call that changes tasks before Start fails the same way.
//
// Every line the process logs, from its start to its end (TSchedulerMessages), is sent to all
// clients as OnSchedulerMessage with its number, and GetSchedulerMessages answers the kept
// ones: a client that connects later has them all, each once. The object's end waits until
// its last lines are on the bus. Changes of Paused and Started are sent as the standard
// PropertiesChanged signal, whoever made them.
//
// Start and Stop are counted per starter (a bus client, or the program itself): Start makes
// and activates the engine only when none exists (a paused engine stays paused), and the engine
// closes only when its last starter has stopped and no task runs (a client cannot close the
// service's engine under the others, and a run is not cut short because its client left); in
// the automation start mode also only when no enabled task has a start ahead. A starter that
// leaves the bus counts as stopped. Started reads 1 while the engine exists;
// Paused reads 1 both without an engine and while it is paused; writing it pauses when the
// value's low byte is 1 and resumes otherwise.
//
// Thread: the program's main thread, where the bus delivers every call.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>

class QDBusServiceWatcher;

namespace Sched {

class TSchedulerEngine;
class TSchedulerMessages;
struct TSchedulerMessage;

class TNorvalisSchedulerCOMServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_PROPERTY(int Paused READ GetPaused WRITE SetPaused)
    Q_PROPERTY(int Started READ GetStarted)
    Q_PROPERTY(QString StartMode READ GetStartMode)
public:
    static const QString ServiceName;
    static const QString ObjectPath;
    static const QString InterfaceName;

    /// Sends the lines of \a messages (which outlives the object) from now on.
    explicit TNorvalisSchedulerCOMServer(TSchedulerMessages &messages, QObject *parent = nullptr);
    ~TNorvalisSchedulerCOMServer() override;

    TSchedulerEngine *Engine() const { return m_engine.get(); }
    /// Clients (and the program) that called Start and have not stopped.
    int StarterCount() const { return int(m_starters.size()); }
    /// How the program was started, for the clients: "service" (the user unit), "console"
    /// ("-c") or "automation" (by the bus, for a client's call). The last one keeps its engine
    /// only while a client has it started, a task runs or an enabled task has a start ahead.
    void SetStartMode(const QString &mode) { m_startMode = mode; }
    QString GetStartMode() const { return m_startMode; }
    /// Closes the engine when nothing holds it any more (see SetStartMode) and tells the
    /// program to check whether to end (IdleCheck).
    void CheckIdle() { CloseWhenIdle(); }
    /// The program's own Start and Stop (console and service mode).
    void StartLocal();
    void StopLocal();
    /// Ends every starter's claim and closes the engine (the program's end, SIGTERM), giving
    /// running tasks \a waitMs to end after they were asked to stop (-1: the engine's own
    /// wait).
    void ShutDown(int waitMs = -1);

    int GetPaused();
    void SetPaused(int value);
    int GetStarted() const;

    /// The bus's property calls (see TBusPropertiesAdaptor). An unknown interface or property,
    /// a write of the read-only Started, or a value that is no 32-bit integer is refused with
    /// the caller's error reply (the value returned then is not sent).
    QVariant BusGetProperty(const QString &interfaceName, const QString &name);
    QVariantMap BusGetAllProperties(const QString &interfaceName);
    void BusSetProperty(const QString &interfaceName, const QString &name, const QVariant &value);

public Q_SLOTS:
    QString GetTasks();
    void AddTask(const QString &TaskXml);
    void UpdateTask(const QString &TaskXml);
    void DeleteTask(const QString &TaskName);
    void RunTask(const QString &TaskName);
    void AbortTask(const QString &TaskName);
    QString GetTaskActivity(const QString &TaskName);
    void Start();
    void Stop();
    QString GetTaskHistory(const QString &TaskName, int MaxItemCount);
    void ClearTaskHistory(const QString &TaskName);
    QString GetHistoryLog(int LogId);
    void CheckConnection();
    /// The kept lines numbered \a FirstNumber or later; the first one's number (the others
    /// follow it), or the next line's number when none is kept.
    int GetSchedulerMessages(int FirstNumber, QStringList &Msgs, QList<int> &MsgTypes,
                             QList<int> &MsgSignificances);

Q_SIGNALS:
    void OnTaskStatusChanged(const QString &TaskName);
    /// A starter left or stopped, or a run ended: the automation mode checks whether to end.
    void IdleCheck();

private:
    /// Runs \a work; a failure becomes an error line "<prefix><text>" of high significance
    /// and the bus caller's error reply. False on a failure.
    template <class Work> bool Guarded(const QString &prefix, Work &&work);
    /// False (and the caller's error reply) without an engine.
    bool CheckStarted(const QString &prefix);
    /// False (and the caller's error reply) for an interface other than this object's.
    bool CheckPropertyInterface(const QString &interfaceName);
    void StartFor(const QString &starter);
    void StopFor(const QString &starter);
    void CloseWhenIdle();
    void CloseEngine(int waitMs = -1);
    /// Sends one line (any thread, under the log's lock).
    void SendMessage(const TSchedulerMessage &message);
    /// Sends PropertiesChanged for Paused and Started when they differ from what was sent.
    void AnnounceState();

    TSchedulerMessages &m_messages;
    QDBusConnection m_bus;
    std::unique_ptr<TSchedulerEngine> m_engine;
    QSet<QString> m_starters;
    QDBusServiceWatcher *m_watcher;
    int m_announcedPaused = 1;
    int m_announcedStarted = 0;
    QString m_startMode = QStringLiteral("service");
};

} // namespace Sched
