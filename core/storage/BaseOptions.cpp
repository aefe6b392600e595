#include "core/storage/BaseOptions.h"

#include "core/storage/XMLStorage.h"
#include "core/system/BaseAppConsts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString ConfigName = QStringLiteral("config.xml");
const QString AppIdValue = QStringLiteral("APPID");

TAppConstsClass CurrentDescriptor()
{
    const TAppConstsClass descriptor = GetAppConsts();
    if (!descriptor)
        throw EStorageError(QStringLiteral("No product is set: the program options have no "
                                           "folder."));
    return descriptor;
}

} // namespace

TBaseOptions::TBaseOptions(QObject *parent) : TPersistent(parent)
{
    const QString documents =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return;
    WorkDirectory = QDir(documents).filePath(GetAppTitle(GetAppConsts()));
    ProjectDirectory = QDir(WorkDirectory).filePath(QStringLiteral("Projects"));
    LogDirectory = QDir(WorkDirectory).filePath(QStringLiteral("Logs"));
    for (const QString &folder : {WorkDirectory, ProjectDirectory, LogDirectory}) {
        if (!QDir().mkpath(folder))
            break;
    }
}

TBaseOptions::~TBaseOptions() = default;

QString TBaseOptions::FindConfigFile(const QString &programFolder, const QString &appDataFolder)
{
    const QString beside = QDir(programFolder).filePath(ConfigName);
    if (!programFolder.isEmpty() && QFileInfo::exists(beside))
        return beside;
    return QDir(appDataFolder).filePath(ConfigName);
}

QString TBaseOptions::ProgramFolder() const
{
    return m_programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_programFolder;
}

QString TBaseOptions::ConfigFileName() const
{
    return FindConfigFile(ProgramFolder(), GetAppDataFolder(CurrentDescriptor()));
}

bool TBaseOptions::Load()
{
    const QString file = ConfigFileName();
    const bool exists = QFileInfo::exists(file);
    if (exists) {
        TXMLStorage storage;
        storage.StoreSelf = false;
        storage.Target = this;
        storage.LoadFromFile(file);
    }
    if (AppId.isEmpty()) {
        const auto settings = OpenAppSettings(CurrentDescriptor());
        if (settings->status() == QSettings::NoError && settings->contains(AppIdValue))
            AppId = settings->value(AppIdValue).toString();
    }
    return exists;
}

void TBaseOptions::Save()
{
    TXMLStorage storage;
    storage.StoreSelf = false;
    storage.Target = this;
    storage.SaveToFile(ConfigFileName());
    const auto settings = OpenAppSettings(CurrentDescriptor());
    settings->setValue(AppIdValue, AppId);
    settings->sync(); // a settings failure is not the options' failure
}
