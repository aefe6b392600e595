#pragma once

// A private session bus for the service's end-to-end tests: a dbus-daemon of the test's own,
// temporary XDG folders (options, log, task database), the bundled demo database in a
// project folder, and NvService processes started on that bus.

#include "schedulerproxy.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace servicetest {

class TServiceFixture
{
public:
    /// Starts the bus (with the activation file of this build's NvService) and prepares the
    /// folders and the demo.
    TServiceFixture();
    ~TServiceFixture();

    QString Root() const { return m_root.path(); }
    QString BusAddress() const { return m_address; }
    /// Folder of the demo database and project ("demo-project.xml" writes into "out/").
    QString DemoDir() const;
    /// The current folder of the service StartService starts (not the demo's).
    QString ServiceFolder() const;
    QString DataDir() const;
    QString LogFile() const;
    QString DatabaseFile() const;
    QProcessEnvironment Environment() const { return m_env; }
    /// Lets the bus start this build's "NvAgent --automation" for the agent's name.
    void AddAgentActivation();
    /// Points this process's XDG config folder at the fixture's (options, settings), for a
    /// client that runs inside the test (the agent engine).
    void UseConfigFolderInThisProcess() const;

    /// Starts NvService with \a args in the demo folder; does not wait.
    std::unique_ptr<QProcess> StartService(const QStringList &args,
                                           const QString &busAddress = QString());
    /// Waits until the service's name is on the bus.
    bool WaitForName(int timeoutMs = 20000);
    /// A new client connection to the bus.
    QDBusConnection Connect(const QString &name);
    std::unique_ptr<OrgOrrivaneINorvalisSchedulerCOMServerInterface> Proxy(
        const QDBusConnection &connection);
    /// Sends SIGTERM and waits; the exit code (-1 when it did not end normally).
    static int Terminate(QProcess &process, int timeoutMs = 60000);

private:
    QTemporaryDir m_root;
    QProcess m_daemon;
    QString m_address;
    QProcessEnvironment m_env;
    QStringList m_connections;
};

struct TMessage
{
    QString Text;
    int Type;
};

/// What one client sees of the service's signals.
struct TSubscriber
{
    QStringList Statuses;
    QList<TMessage> Messages;

    explicit TSubscriber(OrgOrrivaneINorvalisSchedulerCOMServerInterface &proxy);
    int CountOf(const QString &name) const { return int(Statuses.count(name)); }
    bool HasError(const QString &text) const { return Errors().contains(text); }
    /// The texts of the error messages (type 2), in order.
    QStringList Errors() const;
};

/// A copy of the demo project in \a dir whose query object reads \a rows generated rows (a
/// long export to abort); returns its path.
QString SlowProject(const QString &dir, int rows);

/// A task text for the bus: run once at \a runOnce (or recurring daily when 0), product \a
/// toolId, project \a project.
QString TaskXml(const QString &name, const QString &project, int toolId = 4,
                double runOnce = 0, const QString &logFile = QString());

/// Writes values into the scheduler's settings-store key of an older version (the current
/// XDG config folder of this process).
void WriteOlderSchedulerSettings(const QList<QPair<const char *, QString>> &values);

/// The SHA-256 of a file's bytes.
QByteArray Sha256(const QString &file);
/// What the sqlite3 shell prints for \a sql on \a db (output and errors, trimmed).
QString Sql(const QString &db, const QString &sql);

} // namespace servicetest
