/*
 * Keeps the program's options in an XML file and a second copy of the application id in the
 * platform settings. Construction sets and creates default folders, Load then takes the stored
 * values, and Save writes both places. Load and Save get the file path from the same lookup, which
 * throws EStorageError while no product is set.
 */
#include "core/storage/BaseOptions.h"

#include "core/storage/XMLReaderWriter.h"
#include "core/storage/XMLStorage.h"
#include "core/system/BaseAppConsts.h"

#include <QCoreApplication>
#include <QDir>
#include <QDateTime>
#include <QFile>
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
    // The other two folders lie below WorkDirectory, so the first failure ends the loop. The paths
    // stay set even when their folders could not be created.
    for (const QString &folder : {WorkDirectory, ProjectDirectory, LogDirectory}) {
        if (!QDir().mkpath(folder))
            break;
    }
}

TBaseOptions::~TBaseOptions() = default;

QString TBaseOptions::FindConfigFile(const QString &programFolder, const QString &appDataFolder)
{
    const QString beside = QDir(programFolder).filePath(ConfigName);
    // An empty folder would give a path relative to the working directory, and a config.xml lying
    // there by chance would be picked up.
    if (!programFolder.isEmpty() && QFileInfo::exists(beside))
        return beside;
    // Returned without an existence test: Load checks for the file itself, and Save needs the path
    // to create it.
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
    // Taken before loading, because a damaged file is renamed below and would then look like a
    // first run.
    const bool exists = QFileInfo::exists(file);
    m_loadWarning.clear();
    if (exists) {
        TXMLStorage storage;
        storage.StoreSelf = false;
        storage.Target = this;
        try {
            storage.LoadFromFile(file);
        } catch (const EXMLReaderException &e) {
            // A damaged file must not stop every run: it is kept aside under a name of its own
            // (the next save writes a new one) and the defaults stand; a parse error comes
            // before any value is taken, so none is half loaded.
            const QString aside =
                file + QStringLiteral(".damaged-")
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            // QFile::rename never overwrites, so a second damaged file within the same second
            // stays where it is and moved is false.
            const bool moved = QFile::rename(file, aside);
            m_loadWarning = (moved ? QStringLiteral("The options file '%1' is damaged and was "
                                                    "kept as '%2'; the default options are used.")
                                         .arg(file, aside)
                                   : QStringLiteral("The options file '%1' is damaged; the "
                                                    "default options are used.")
                                         .arg(file))
                            + QLatin1Char(' ') + e.Message();
        }
    }
    // The id from the file wins; the settings copy only fills a gap, for example after a missing
    // or damaged file.
    if (AppId.isEmpty()) {
        const auto settings = OpenAppSettings(CurrentDescriptor());
        if (settings->status() == QSettings::NoError && settings->contains(AppIdValue))
            AppId = settings->value(AppIdValue).toString();
    }
    // False with an empty m_loadWarning means there was no file; false with a text means it was
    // damaged.
    return exists && m_loadWarning.isEmpty();
}

void TBaseOptions::Save()
{
    TXMLStorage storage;
    storage.StoreSelf = false;
    storage.Target = this;
    storage.SaveToFile(ConfigFileName());
    // Reached only if SaveToFile did not throw, so a failed save leaves the id in the settings
    // unchanged.
    const auto settings = OpenAppSettings(CurrentDescriptor());
    settings->setValue(AppIdValue, AppId);
    settings->sync(); // a settings failure is not the options' failure
}
