#pragma once

// Answers on a private session bus as the user's systemd manager does (org.freedesktop.systemd1)
// for the agent's service manager: Manager.LoadUnit, GetUnit and StartUnit, and the unit's
// LoadState, ActiveState and Job properties. It runs on a thread and bus connection of its own,
// so that a caller may block on the bus (the agent polls its start with sleeps).

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace servicetest {

class TSystemdManagerPeer
{
public:
    /// Owns org.freedesktop.systemd1 on the bus at \a busAddress; knows the one unit
    /// \a unitName ("NorvalisScheduler.service"), loaded and inactive.
    TSystemdManagerPeer(const QString &busAddress, const QString &unitName);
    ~TSystemdManagerPeer();

    /// "loaded", "not-found", "masked", ...
    void SetLoadState(const QString &state);
    /// The ActiveState answers, one per question; the last one repeats.
    void SetActiveStates(const QStringList &states);
    /// What StartUnit does: the ActiveState answers from then on, the number of questions for
    /// which the start job still waits, and a program started as the unit's process (none when
    /// empty).
    void SetStartScript(const QStringList &states, int jobWaits = 0,
                        const QString &program = QString(), const QStringList &args = {},
                        const QProcessEnvironment &env = {});
    /// Like a unit of Type=dbus: "active" is answered only once \a busName has an owner
    /// ("activating" until then).
    void SetBusName(const QString &busName);
    /// StartUnit calls so far.
    int StartCount() const;
    /// Questions for ActiveState so far.
    int StateQuestions() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

} // namespace servicetest
