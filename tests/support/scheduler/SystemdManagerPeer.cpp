/*
 * Plays systemd's manager on a test bus, answering from a script instead of managing real units.
 * The test's thread sets the script through TSystemdManagerPeer, while a virtual object on a
 * thread of its own answers the calls; the object's mutex guards the state they share. StartUnit
 * puts the start script in force and can launch a real program, and later reads of ActiveState and
 * Job step through that script. The destructor has to end that program on the object's thread
 * before it stops the thread.
 */
#include "SystemdManagerPeer.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace servicetest {

namespace {

const QString Root = QStringLiteral("/org/freedesktop/systemd1");

// Turns each character other than a letter or digit into "_" and its hex code, as systemd does for
// "." and "-": "demo.service" becomes "demo_2eservice".
QString UnitPath(const QString &unit)
{
    QString escaped;
    for (QChar c : unit) {
        if (c.isLetterOrNumber())
            escaped += c;
        else
            escaped += QStringLiteral("_%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
    }
    return Root + QStringLiteral("/unit/") + escaped;
}

} // namespace

class TPeerObject : public QDBusVirtualObject
{
public:
    mutable QMutex Lock;
    QString Unit;
    QString LoadState = QStringLiteral("loaded");
    // Answers to successive ActiveState reads: each read takes one off until a single state is
    // left, which then repeats.
    QStringList States = {QStringLiteral("inactive")};
    QStringList StartStates;
    // StartJobWaits is the scripted number, copied at each StartUnit into JobWaits, which counts
    // down with the reads of Job.
    int StartJobWaits = 0;
    int JobWaits = 0;
    QString Program;
    QString BusName;
    QStringList Args;
    QProcessEnvironment Env;
    std::unique_ptr<QProcess> Process;
    int Starts = 0;
    int Questions = 0;

    QString introspect(const QString &) const override { return QString(); }

    bool handleMessage(const QDBusMessage &msg, const QDBusConnection &bus) override
    {
        // Held for the whole message, so a setter called meanwhile waits and no answer mixes two
        // scripts.
        QMutexLocker locker(&Lock);
        const QString member = msg.member();
        const QVariantList args = msg.arguments();
        if (msg.interface() == QLatin1String("org.freedesktop.systemd1.Manager")) {
            const QString unit = args.value(0).toString();
            const QVariant path = QVariant::fromValue(QDBusObjectPath(UnitPath(unit)));
            // Answered before the unit is checked: systemd gives a path for a unit without a file
            // too, and only its LoadState then says "not-found".
            if (member == QLatin1String("LoadUnit"))
                return bus.send(msg.createReply(path));
            if (unit != Unit || LoadState != QLatin1String("loaded"))
                return bus.send(msg.createErrorReply(
                    QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                    QStringLiteral("Unit %1 not found.").arg(unit)));
            if (member == QLatin1String("GetUnit"))
                return bus.send(msg.createReply(path));
            if (member == QLatin1String("StartUnit")) {
                ++Starts;
                // Restarts the script on every start. With the states "activating", "active" and
                // one job wait, the reads give "activating", then "active" from there on, and the
                // job shows as pending once.
                States = StartStates;
                JobWaits = StartJobWaits;
                if (!Program.isEmpty()) {
                    // Created here, the process belongs to the peer's thread. A second start
                    // destroys the previous QProcess, which kills its program if it still runs.
                    Process = std::make_unique<QProcess>();
                    Process->setProcessEnvironment(Env);
                    Process->start(Program, Args);
                }
                return bus.send(msg.createReply(
                    QVariant::fromValue(QDBusObjectPath(Root + QStringLiteral("/job/1")))));
            }
        }
        if (msg.interface() == QLatin1String("org.freedesktop.DBus.Properties")
            && member == QLatin1String("Get")) {
            // The arguments of Get are the interface and then the property; the interface is not
            // checked.
            const QString property = args.value(1).toString();
            const bool known = msg.path() == UnitPath(Unit);
            QVariant value;
            if (property == QLatin1String("LoadState")) {
                value = known ? LoadState : QStringLiteral("not-found");
            } else if (property == QLatin1String("ActiveState")) {
                ++Questions;
                QString state = States.size() > 1 ? States.takeFirst() : States.value(0);
                // Holds back "active" until the bus name has an owner, like a systemd service of
                // type dbus. The program may take a while to claim it after StartUnit has replied.
                if (state == QLatin1String("active") && !BusName.isEmpty()
                    && !bus.interface()->isServiceRegistered(BusName).value())
                    state = QStringLiteral("activating");
                value = state;
            } else if (property == QLatin1String("Job")) {
                QDBusArgument job;
                job.beginStructure();
                const bool waits = JobWaits > 0;
                if (waits)
                    --JobWaits;
                // The property is a pair of job number and path; 0 with "/" means that no job is
                // pending.
                job << uint(waits ? 1 : 0)
                    << QDBusObjectPath(waits ? Root + QStringLiteral("/job/1")
                                             : QStringLiteral("/"));
                job.endStructure();
                value = QVariant::fromValue(job);
            } else {
                return bus.send(msg.createErrorReply(QDBusError::UnknownProperty, property));
            }
            // Get is declared to return a variant, so the value needs the QDBusVariant wrapper to
            // have the right signature.
            return bus.send(msg.createReply(QVariant::fromValue(QDBusVariant(value))));
        }
        return bus.send(msg.createErrorReply(QDBusError::UnknownMethod, member));
    }
};

struct TSystemdManagerPeer::TImpl
{
    QThread Thread;
    TPeerObject *Object = nullptr;
    QString ConnectionName;
};

TSystemdManagerPeer::TSystemdManagerPeer(const QString &busAddress, const QString &unitName)
    : d(std::make_unique<TImpl>())
{
    static int counter = 0;
    d->ConnectionName = QStringLiteral("systemd-peer-%1").arg(++counter);
    d->Object = new TPeerObject;
    d->Object->Unit = unitName;
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, d->ConnectionName);
    // SubPath brings the calls for all paths below the root, such as those of units, to this one
    // object.
    EXPECT_TRUE(bus.registerVirtualObject(Root, d->Object, QDBusConnection::SubPath));
    d->Thread.start();
    d->Object->moveToThread(&d->Thread);
    // The name is claimed last, so whoever sees it finds the object registered and its thread
    // started.
    EXPECT_TRUE(bus.interface()->registerService(QStringLiteral("org.freedesktop.systemd1"))
                    .isValid());
}

TSystemdManagerPeer::~TSystemdManagerPeer()
{
    // Cuts off new calls before the object is taken apart.
    QDBusConnection::disconnectFromBus(d->ConnectionName);
    // The unit's process belongs to the peer's thread: ended there.
    QMetaObject::invokeMethod(
        d->Object,
        [object = d->Object] {
            QMutexLocker locker(&object->Lock);
            if (object->Process) {
                // The blocking call needs the thread's event loop, so it comes before quit(). A
                // program still running after 30 seconds is killed by reset().
                object->Process->terminate();
                object->Process->waitForFinished(30000);
                object->Process.reset();
            }
        },
        Qt::BlockingQueuedConnection);
    // Deleted on its own thread: pending deletions are carried out at the latest when the thread
    // finishes, so the object is gone after wait().
    d->Object->deleteLater();
    d->Thread.quit();
    d->Thread.wait();
}

void TSystemdManagerPeer::SetLoadState(const QString &state)
{
    QMutexLocker locker(&d->Object->Lock);
    d->Object->LoadState = state;
}

// Applies at once, but the next StartUnit replaces the list with the start script.
void TSystemdManagerPeer::SetActiveStates(const QStringList &states)
{
    QMutexLocker locker(&d->Object->Lock);
    d->Object->States = states;
}

// Changes nothing until StartUnit is called. With an empty program the states are played without
// starting a process.
void TSystemdManagerPeer::SetStartScript(const QStringList &states, int jobWaits,
                                         const QString &program, const QStringList &args,
                                         const QProcessEnvironment &env)
{
    QMutexLocker locker(&d->Object->Lock);
    d->Object->StartStates = states;
    d->Object->StartJobWaits = jobWaits;
    d->Object->Program = program;
    d->Object->Args = args;
    d->Object->Env = env;
}

void TSystemdManagerPeer::SetBusName(const QString &busName)
{
    QMutexLocker locker(&d->Object->Lock);
    d->Object->BusName = busName;
}

int TSystemdManagerPeer::StartCount() const
{
    QMutexLocker locker(&d->Object->Lock);
    return d->Object->Starts;
}

int TSystemdManagerPeer::StateQuestions() const
{
    QMutexLocker locker(&d->Object->Lock);
    return d->Object->Questions;
}

} // namespace servicetest
