/*
 * Resolves the scheduler's data folder and carries older settings into the XML form. Load fills a
 * TSchedulerOptions through its Qt property table, and TakeOlderValues then copies four of its
 * flags, so Load has to run first. DataFolder checks DataDir only when asked for it, so a bad path
 * raises there and not when it is set.
 */
#include "scheduler/common/SchedulerOptions.h"

#include "core/system/SystemFunx.h"
#include "scheduler/common/SchedulerAppConsts.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaProperty>
#include <QVariant>

namespace Sched {

TSchedulerXmlOptions::TSchedulerXmlOptions(QObject *parent)
    : TXMLStorage(parent), DataDir(DefaultDataDir())
{
}

TSchedulerXmlOptions::~TSchedulerXmlOptions() = default;

void TSchedulerXmlOptions::TakeOlderValues(const TSchedulerOptions &old)
{
    // RunAsService has no counterpart in the XML form and stays behind; the two item limits keep
    // their present values.
    NoticeOnMinimize = old.NoticeOnMinimize;
    ConfirmExit = old.ConfirmExit;
    MinimizeToTrayOnStartup = old.MinimizeToTrayOnStartup;
    PauseScheduler = old.PauseScheduler;
}

QString TSchedulerXmlOptions::OptionsFileName()
{
    return GetConfigFileName(&TSchedulerAppConsts::Instance());
}

QString TSchedulerXmlOptions::DefaultDataDir()
{
    return GetAppDataFolder(&TSchedulerAppConsts::Instance()) + QLatin1Char('/');
}

QString TSchedulerXmlOptions::DataFolder() const
{
    // Trimming first lets " /srv/tasks" pass as absolute and a value of spaces count as blank.
    const QString folder = DataDir.trimmed();
    if (folder.isEmpty())
        return DefaultDataDir();
    // Only a short head of an overlong value goes into the message.
    const QString shown = folder.size() > 200 ? folder.left(200) + QStringLiteral("...") : folder;
    if (QDir::isRelativePath(folder))
        throw ESchedulerOptionsError(
            QStringLiteral("The data folder '%1' (DataDir in '%2') is not an absolute path; "
                           "name the folder from the root, or leave DataDir empty for the "
                           "default folder.")
                .arg(shown, OptionsFileName()));
    const QFileInfo info(folder);
    // A path that does not exist yet passes; nothing is created here.
    if (info.exists() && !info.isDir())
        throw ESchedulerOptionsError(
            QStringLiteral("The data folder '%1' (DataDir in '%2') is not a folder.")
                .arg(shown, OptionsFileName()));
    // Unlike the default folder, this one gets no trailing "/" added, so callers must cope with
    // both forms.
    return folder;
}

TSchedulerOptions::TSchedulerOptions(QObject *parent)
    : TPersistent(parent), DataDir(TSchedulerXmlOptions::DefaultDataDir())
{
}

TSchedulerOptions::~TSchedulerOptions() = default;

bool TSchedulerOptions::Load(const QString &registryKey)
{
    const QMetaObject *meta = metaObject();
    // Starting at TPersistent's property count skips the inherited properties. The property name
    // is also the stored value's name, so renaming a property loses its old setting.
    for (int i = TPersistent::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        QVariant value;
        if (!ReadRegistryValue(HKEY_CURRENT_USER, registryKey, QString::fromLatin1(property.name()),
                               value))
            continue;
        if (property.metaType().id() != QMetaType::Bool) {
            property.write(this, value.toString());
            continue;
        }
        // Going through text handles numbers and words alike: "0" gives false, "-1" gives true,
        // and "True" fails toInt and reaches the word comparison.
        const QString text = value.toString().trimmed();
        bool isNumber = false;
        const int number = text.toInt(&isNumber);
        if (isNumber)
            property.write(this, number != 0);
        else if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            property.write(this, true);
        else if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            property.write(this, false);
        // Anything else: an error on one value is ignored; the default stays.
    }
    return true;
}

} // namespace Sched
