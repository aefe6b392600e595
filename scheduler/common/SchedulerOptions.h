#pragma once

// The scheduler's options, shared by the service and the desktop agent. The current form is
// TSchedulerXmlOptions in "config.xml" of the scheduler's application-data folder; the service
// uses only DataDir (folder of the task database), the rest is the agent's.
//
// TSchedulerOptions is the form of older versions, read once from the per-user settings store
// when no "config.xml" exists yet: Booleans as a number (non-zero is true) or as the text
// "True"/"False", texts as they are; a missing key or value leaves the defaults.

#include "core/storage/XMLStorage.h"

namespace Sched {

TW_DECLARE_EXCEPTION(ESchedulerOptionsError, Exception)

class TSchedulerOptions;

class TSchedulerXmlOptions : public TXMLStorage
{
    Q_OBJECT
public:
    Q_PROPERTY(bool NoticeOnMinimize MEMBER NoticeOnMinimize)
    Q_PROPERTY(bool ConfirmExit MEMBER ConfirmExit)
    Q_PROPERTY(QString DataDir MEMBER DataDir)
    Q_PROPERTY(bool MinimizeToTrayOnStartup MEMBER MinimizeToTrayOnStartup)
    Q_PROPERTY(bool PauseScheduler MEMBER PauseScheduler)
    Q_PROPERTY(int MaxActivityItems MEMBER MaxActivityItems)
    Q_PROPERTY(int MaxLogItems MEMBER MaxLogItems)

    explicit TSchedulerXmlOptions(QObject *parent = nullptr);
    ~TSchedulerXmlOptions() override;

    bool NoticeOnMinimize = true;
    bool ConfirmExit = true;
    /// The scheduler's application-data folder with a trailing "/".
    QString DataDir;
    bool MinimizeToTrayOnStartup = true;
    bool PauseScheduler = false;
    int MaxActivityItems = 100;
    int MaxLogItems = 100;

    /// Takes the values an older version kept in the settings store (NoticeOnMinimize,
    /// ConfirmExit, MinimizeToTrayOnStartup, PauseScheduler; the caller decides on DataDir).
    void TakeOlderValues(const TSchedulerOptions &old);

    /// "config.xml" in the scheduler's application-data folder.
    static QString OptionsFileName();
    /// The default data folder.
    static QString DefaultDataDir();
    /// The folder of the task database: DataDir, or the default folder when DataDir is blank.
    /// Raises ESchedulerOptionsError for a relative path (it would depend on the folder the
    /// service started in) and for a path that is there but is no folder.
    QString DataFolder() const;
};

class TSchedulerOptions : public TPersistent
{
    Q_OBJECT
public:
    Q_PROPERTY(bool NoticeOnMinimize MEMBER NoticeOnMinimize)
    Q_PROPERTY(bool ConfirmExit MEMBER ConfirmExit)
    Q_PROPERTY(QString DataDir MEMBER DataDir)
    Q_PROPERTY(bool MinimizeToTrayOnStartup MEMBER MinimizeToTrayOnStartup)
    Q_PROPERTY(bool PauseScheduler MEMBER PauseScheduler)
    Q_PROPERTY(bool RunAsService MEMBER RunAsService)

    explicit TSchedulerOptions(QObject *parent = nullptr);
    ~TSchedulerOptions() override;

    bool NoticeOnMinimize = true;
    bool ConfirmExit = true;
    QString DataDir;
    bool MinimizeToTrayOnStartup = true;
    bool PauseScheduler = false;
    bool RunAsService = false;

    /// Reads the published values from the settings-store key \a registryKey of the current
    /// user ("\Software\<maker>\<product key>"). True also when the key does not exist.
    bool Load(const QString &registryKey);
};

} // namespace Sched
