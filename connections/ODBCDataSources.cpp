#include "connections/ODBCDataSources.h"

#include "drivers/odbc/ODBCApi.h"

#include <QDir>

#include <climits>

#include <odbcinst.h>

// The installer library's own answer to where its ini files are (what "odbcinst -j" shows);
// exported by the library, declared in a header meant for its own sources.
extern "C" {
char *odbcinst_system_file_path(char *buffer);
char *odbcinst_user_file_path(char *buffer);
}

void GetOdbcDataSourceNames(QStringList &list)
{
    list.clear();
    for (const TODBCListEntry &entry : ODBCDataSources())
        list << entry.Name;
}

void GetOdbcDriverNames(QStringList &list)
{
    list.clear();
    for (const TODBCListEntry &entry : ODBCDrivers())
        list << entry.Name;
}

TOdbcIniFiles GetOdbcIniFiles()
{
    TOdbcIniFiles files;
    // The installer library knows the folder of the system files (ODBCSYSINI or the built-in
    // one) and the user's home folder; ODBCINI and ODBCINSTINI override the file names the
    // same way the driver manager reads them.
    char buffer[PATH_MAX + 1] = {};
    const QString systemDir = QString::fromLocal8Bit(odbcinst_system_file_path(buffer));
    files.SystemDataSources = QDir(systemDir).filePath(QStringLiteral("odbc.ini"));
    const QByteArray instIni = qgetenv("ODBCINSTINI");
    files.Drivers = QDir(systemDir).filePath(instIni.isEmpty()
                                                 ? QStringLiteral("odbcinst.ini")
                                                 : QString::fromLocal8Bit(instIni));
    const QByteArray userIni = qgetenv("ODBCINI");
    if (!userIni.isEmpty()) {
        files.UserDataSources = QString::fromLocal8Bit(userIni);
    } else {
        char home[PATH_MAX + 1] = {};
        files.UserDataSources =
            QDir(QString::fromLocal8Bit(odbcinst_user_file_path(home))).filePath(".odbc.ini");
    }
    return files;
}

QString GetOdbcFileDataSourcesFolder()
{
    // The driver manager looks .dsn files up the same way (FILEDSNPATH, then the default).
    char value[PATH_MAX + 1] = {};
    if (SQLGetPrivateProfileString("ODBC", "FILEDSNPATH", "", value, sizeof value,
                                   "odbcinst.ini") > 0
        && value[0])
        return QString::fromLocal8Bit(value);
    char buffer[PATH_MAX + 1] = {};
    return QDir(QString::fromLocal8Bit(odbcinst_system_file_path(buffer)))
        .filePath(QStringLiteral("ODBCDataSources"));
}

namespace {

[[noreturn]] void RaiseNoDialog(const QString &what)
{
    const TOdbcIniFiles files = GetOdbcIniFiles();
    throw TODBCException(
        QStringLiteral("This system has no ODBC %1 dialog. Add or change data sources in the "
                       "ODBC ini files instead (user data sources: %2; system data sources: "
                       "%3; drivers: %4), for example with the odbcinst tool.")
            .arg(what, files.UserDataSources, files.SystemDataSources, files.Drivers));
}

} // namespace

bool ManageOdbcDataSources(void *)
{
    // The driver manager's own dialogs are plugins of another GUI toolkit that cannot run
    // inside this program; the ini files are the way to manage data sources here.
    RaiseNoDialog(QStringLiteral("data source manager"));
}

bool CreateOdbcDataSource(void *, const QString &driverDescription)
{
    RaiseNoDialog(driverDescription.isEmpty()
                      ? QStringLiteral("create-data-source")
                      : QStringLiteral("create-data-source (driver '%1')")
                            .arg(driverDescription));
}
