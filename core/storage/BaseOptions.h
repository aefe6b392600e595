#pragma once

// Program options that do not belong to a project, kept in "config.xml":
//  - beside the program when a "config.xml" exists there (a portable installation), for
//    loading and for saving alike;
//  - otherwise in the per-user application-data folder of the current product
//    (GetConfigFileName of the current descriptor).
// The identifier AppId is mirrored in the product's per-user settings as "APPID".

#include "core/system/Persistent.h"

#include <QStringList>

class TBaseOptions : public TPersistent
{
    Q_OBJECT
public:
    Q_PROPERTY(QString RegKey MEMBER RegKey)
    Q_PROPERTY(QString AppId MEMBER AppId)
    Q_PROPERTY(QStringList RecentProjects READ GetRecentProjects WRITE SetRecentProjects)
    Q_PROPERTY(QString WorkDirectory MEMBER WorkDirectory)
    Q_PROPERTY(QString ProjectDirectory MEMBER ProjectDirectory)
    Q_PROPERTY(QString LogDirectory MEMBER LogDirectory)
    Q_PROPERTY(int ProjectCounter MEMBER ProjectCounter)
    Q_PROPERTY(bool ConfirmExit MEMBER ConfirmExit)
    Q_PROPERTY(bool LoadProjectMessage MEMBER LoadProjectMessage)
    Q_PROPERTY(bool AskSaveProject MEMBER AskSaveProject)
    Q_PROPERTY(bool AskLoadProject MEMBER AskLoadProject)

    /// Sets the defaults and creates the work, project and log folders when missing
    /// (failures there are ignored).
    explicit TBaseOptions(QObject *parent = nullptr);
    ~TBaseOptions() override;

    QString RegKey;
    QString AppId;
    QString WorkDirectory;
    QString ProjectDirectory;
    QString LogDirectory;
    int ProjectCounter = 1;
    bool ConfirmExit = true;
    bool LoadProjectMessage = true;
    bool AskSaveProject = true;
    bool AskLoadProject = true;

    const QStringList &GetRecentProjects() const { return m_recentProjects; }
    /// Assigns the contents (the most-recently-used rule is AddRecentItem of RunAppClasses).
    void SetRecentProjects(const QStringList &list) { m_recentProjects = list; }

    /// Loads "config.xml" when one exists (true then); AppId falls back to the settings value.
    /// A damaged file is renamed aside ("config.xml.damaged-<time>"), the defaults stay and
    /// LoadWarning says so; a file that cannot be read at all raises.
    virtual bool Load();
    /// The warning of the last Load (empty when none).
    const QString &LoadWarning() const { return m_loadWarning; }
    /// Saves "config.xml" (creating missing folders) and mirrors AppId into the settings.
    virtual void Save();

    /// The file Load and Save use: "config.xml" in \a programFolder when it exists there,
    /// else in \a appDataFolder.
    static QString FindConfigFile(const QString &programFolder, const QString &appDataFolder);
    /// The program's folder (applicationDirPath) unless set, e.g. by tests.
    QString ProgramFolder() const;
    void SetProgramFolder(const QString &folder) { m_programFolder = folder; }
    QString ConfigFileName() const;

private:
    QStringList m_recentProjects;
    QString m_programFolder;
    QString m_loadWarning;
};
