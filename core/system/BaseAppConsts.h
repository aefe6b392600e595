#pragma once

// Product descriptors. Every program is built around one descriptor: an immutable object (one
// per descriptor class, standing for the class itself) that answers the product's titles, its
// settings key, console program name, product number and maker. One descriptor is current per
// program; the start-up code sets it before anything asks for folders or titles.
//
// Platform mapping: the per-user settings key "\Software\<maker>\<product>" is the INI file
// RegistryKeySettingsFile gives it, "<XDG config>/<maker>/<product key>.ini", for the
// product's own settings as for every other reader of the key; the common application-data
// folder is the per-user XDG config folder.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

/// The maker of a product.
class TCompany
{
public:
    virtual ~TCompany() = default;
    virtual QString GetCompanyName() const = 0;
    virtual QString GetHomePage() const = 0;
    virtual QString GetSupportPage() const = 0;
    virtual QString GetFolderName() const = 0;
};

class TOrrivaneCompany : public TCompany
{
public:
    static const TOrrivaneCompany &Instance();
    QString GetCompanyName() const override;
    QString GetHomePage() const override;
    QString GetSupportPage() const override;
    QString GetFolderName() const override;
};

class TBaseAppConsts
{
public:
    virtual ~TBaseAppConsts() = default;

    virtual QString GetRegistryKey() const = 0;
    virtual QString GetTitle() const = 0;
    virtual QString GetFullName() const = 0;
    virtual QDate GetReleaseDate() const = 0;
    /// A version text that replaces the program's own version when not empty.
    virtual QString GetVersionOverride() const { return QString(); }
    virtual QString GetConsoleProgramName() const = 0;
    virtual QString GetUniqueMutexName() const = 0;
    virtual QString GetHomePage() const = 0;
    virtual QString GetSupportMail() const = 0;
    virtual QString GetSupportPage() const;
    virtual QString GetInfoText() const = 0;
    virtual int GetProductId() const = 0;
    /// The console command line that runs \a projectFile (arguments joined by blanks).
    virtual void BuildConsoleCommandLine(const QString &projectFile, bool useLog,
                                         QString &commandLine, bool openLog,
                                         const QString &logFile) const = 0;
    /// The console program's arguments that run \a projectFile, one list item per argument
    /// and nothing quoted (for QProcess, a desktop entry's Exec, a task): the project file;
    /// with a log "-log=<log file>", and "/O" when the log opens afterwards. Empty for a
    /// product without a console program.
    virtual QStringList BuildConsoleArguments(const QString &projectFile, bool useLog,
                                              bool openLog, const QString &logFile) const;
    virtual bool GetProductFlag() const { return true; }
    virtual const TCompany &GetCompany() const { return TOrrivaneCompany::Instance(); }
};

/// A descriptor "class value".
using TAppConstsClass = const TBaseAppConsts *;

/// Process-wide list of descriptor classes, filled by the programs' start-up code.
class TAppEnumerator
{
public:
    static void RegisterAppConsts(TAppConstsClass descriptor);
    static int Count();
    static TAppConstsClass Items(int index);
    static TAppConstsClass FindById(int productId);
    /// The title of the product with that number; empty when none is registered.
    static QString GetTitleById(int productId);
};

TAppConstsClass GetAppConsts();
void SetAppConsts(TAppConstsClass descriptor);

QString GetAppTitle(TAppConstsClass descriptor);
/// "\Software\" + maker + "\" + product key.
QString GetAppRegistryKey(TAppConstsClass descriptor);
/// The INI file that stands for the product's settings key of the current user.
QString GetAppSettingsFileName(TAppConstsClass descriptor);
/// Opens the product's per-user settings (created on first write).
std::unique_ptr<QSettings> OpenAppSettings(TAppConstsClass descriptor);
/// Per-user config folder + maker folder + product title.
QString GetAppDataFolder(TAppConstsClass descriptor);
QString GetConfigFileName(TAppConstsClass descriptor);

/// The version of this build (the programs and the automation library share it).
QString GetFileVersionString();
/// "%d.%d  (build %d from %s)" for the current descriptor's version.
QString GetAppVersionText();
/// The version text for a version "a.b.c.d" (missing or non-numeric parts count as 0) and a
/// date shown in the locale's short date format.
QString FormatAppVersionText(const QString &version, const QDate &date);
