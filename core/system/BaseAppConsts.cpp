/*
 * Keeps the list of known product descriptors and the current one, and turns a descriptor into
 * settings keys, file paths and version text. The list is guarded by a mutex and the current
 * descriptor is an atomic pointer; both hold plain pointers and own nothing, so a descriptor must
 * outlive its use here. The path functions work on the descriptor they are given, while
 * GetAppVersionText reads the current one, so SetAppConsts has to run first for its override and
 * date to count.
 */
#include "core/system/BaseAppConsts.h"

#include "core/system/SystemFunx.h"

#include <QDir>
#include <QLocale>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <atomic>

namespace {

QMutex g_registryLock;
QList<TAppConstsClass> &Registered()
{
    // Created on the first call, whoever makes it. The list has no locking of its own, so callers
    // hold g_registryLock while they use the reference.
    static QList<TAppConstsClass> list;
    return list;
}

std::atomic<TAppConstsClass> g_current{nullptr};

QString UserConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

/// The build date, used when the product names no release date.
QDate BuildDate()
{
    // __DATE__ has English month names, hence the C locale, and pads a one-digit day with a second
    // blank, which simplified() reduces to the single blank the pattern expects.
    return QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(),
                               QStringLiteral("MMM d yyyy"));
}

} // namespace

const TOrrivaneCompany &TOrrivaneCompany::Instance()
{
    static const TOrrivaneCompany instance;
    return instance;
}

QString TOrrivaneCompany::GetCompanyName() const { return QStringLiteral("Orrivane"); }
QString TOrrivaneCompany::GetHomePage() const
{
    return QStringLiteral("https://www.orrivane.example");
}
QString TOrrivaneCompany::GetSupportPage() const
{
    return QStringLiteral("https://www.orrivane.example/support");
}
QString TOrrivaneCompany::GetFolderName() const { return QStringLiteral("Orrivane"); }

QString TBaseAppConsts::GetSupportPage() const { return GetCompany().GetSupportPage(); }

QStringList TBaseAppConsts::BuildConsoleArguments(const QString &, bool, bool,
                                                  const QString &) const
{
    return QStringList();
}

// --- registry of descriptor classes ----------------------------------------------------------

void TAppEnumerator::RegisterAppConsts(TAppConstsClass descriptor)
{
    QMutexLocker lock(&g_registryLock);
    // Null and repeated pointers are ignored, so registering twice does no harm. Duplicates are
    // judged by pointer, not product number; of two descriptors sharing a number, FindById returns
    // the one registered first.
    if (descriptor && !Registered().contains(descriptor))
        Registered().append(descriptor);
}

int TAppEnumerator::Count()
{
    QMutexLocker lock(&g_registryLock);
    return int(Registered().size());
}

TAppConstsClass TAppEnumerator::Items(int index)
{
    QMutexLocker lock(&g_registryLock);
    // value() answers null for an index outside the list, negative ones included.
    return Registered().value(index, nullptr);
}

TAppConstsClass TAppEnumerator::FindById(int productId)
{
    QMutexLocker lock(&g_registryLock);
    // GetProductId runs under the lock, which is not recursive, so an implementation must not call
    // back into TAppEnumerator.
    for (TAppConstsClass d : Registered()) {
        if (d->GetProductId() == productId)
            return d;
    }
    return nullptr;
}

QString TAppEnumerator::GetTitleById(int productId)
{
    // FindById takes and releases the lock itself; locking here as well would deadlock.
    const TAppConstsClass d = FindById(productId);
    return d ? d->GetTitle() : QString();
}

TAppConstsClass GetAppConsts() { return g_current.load(); }

void SetAppConsts(TAppConstsClass descriptor) { g_current.store(descriptor); }

// --- folders and keys ------------------------------------------------------------------------

QString GetAppTitle(TAppConstsClass descriptor)
{
    return descriptor ? descriptor->GetTitle() : QString();
}

QString GetAppRegistryKey(TAppConstsClass descriptor)
{
    // The descriptor must not be null, here or in the folder and settings functions below;
    // GetAppTitle does accept null.
    return QStringLiteral("\\Software\\") + descriptor->GetCompany().GetCompanyName()
        + QLatin1Char('\\') + descriptor->GetRegistryKey();
}

QString GetAppSettingsFileName(TAppConstsClass descriptor)
{
    return RegistryKeySettingsFile(HKEY_CURRENT_USER, GetAppRegistryKey(descriptor));
}

std::unique_ptr<QSettings> OpenAppSettings(TAppConstsClass descriptor)
{
    return std::make_unique<QSettings>(GetAppSettingsFileName(descriptor), QSettings::IniFormat);
}

QString GetAppDataFolder(TAppConstsClass descriptor)
{
    // The folder is named after the title, not the registry key, so changing a product's title
    // moves its data folder and config.xml with it.
    return QDir(UserConfigFolder()).filePath(descriptor->GetCompany().GetFolderName()
                                             + QLatin1Char('/') + descriptor->GetTitle());
}

QString GetConfigFileName(TAppConstsClass descriptor)
{
    return QDir(GetAppDataFolder(descriptor)).filePath(QStringLiteral("config.xml"));
}

// --- version text ----------------------------------------------------------------------------

// The version of this build, not QCoreApplication's: the automation library runs inside other
// programs, whose own version must not show as ours (and a host may have no application object).
QString GetFileVersionString() { return QStringLiteral(TARNWICK_VERSION); }

QString FormatAppVersionText(const QString &version, const QDate &date)
{
    const QStringList parts = version.split(u'.');
    int n[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const int v = parts[i].trimmed().toInt(&ok);
        n[i] = ok ? v : 0;
    }
    const int build = 1000 * n[0] + 100 * n[1] + 10 * n[2] + n[3];
    return QStringLiteral("%1.%2  (build %3 from %4)")
        .arg(n[0]).arg(n[1]).arg(build).arg(QLocale().toString(date, QLocale::ShortFormat));
}

QString GetAppVersionText()
{
    // Loaded once, so the override and the date come from the same descriptor even if SetAppConsts
    // runs meanwhile. Each falls back separately: an empty override to the build's version, an
    // invalid date to the build date.
    const TAppConstsClass d = GetAppConsts();
    QString version = d ? d->GetVersionOverride() : QString();
    if (version.isEmpty())
        version = GetFileVersionString();
    QDate date = d ? d->GetReleaseDate() : QDate();
    if (!date.isValid())
        date = BuildDate();
    return FormatAppVersionText(version, date);
}
