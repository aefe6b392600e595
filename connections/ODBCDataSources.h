#pragma once

// The ODBC data sources and drivers the driver manager knows, for the connection frame's
// lists, and the installer dialogs. On Linux the data sources live in ini files (odbc.ini of
// the system and of the user, odbcinst.ini for the drivers); there is no data-source manager
// dialog for this program to open, so those two operations say so and name the files.

#include "core/system/CoreExceptions.h"

#include <QString>
#include <QStringList>

/// A failure of the ODBC installer services (a dialog or function the system lacks).
TW_DECLARE_EXCEPTION(TODBCException, Exception)

/// Replaces the list's content with the names of the data sources the driver manager knows
/// (user and system together, as SQLDataSources lists them).
void GetOdbcDataSourceNames(QStringList &list);
/// Replaces the list's content with the names of the installed drivers (SQLDrivers).
void GetOdbcDriverNames(QStringList &list);

/// The ini files the driver manager reads: the system data sources, the user data sources
/// and the driver list (from the installer library, which follows ODBCSYSINI and ODBCINI).
struct TOdbcIniFiles
{
    QString SystemDataSources;
    QString UserDataSources;
    QString Drivers;
};
TOdbcIniFiles GetOdbcIniFiles();

/// The folder of file data sources (.dsn files) of the driver manager: FILEDSNPATH of the
/// [ODBC] section of odbcinst.ini, else "ODBCDataSources" in the system ini folder (what
/// "odbcinst -j" shows as FILE DATA SOURCES).
QString GetOdbcFileDataSourcesFolder();

/// The data-source manager dialog. There is none on this system: raises TODBCException
/// saying so, with the ini files to edit instead.
bool ManageOdbcDataSources(void *parentWindow);
/// The create-data-source dialog of the installer for a driver (all drivers when empty).
/// There is none on this system: raises TODBCException saying so.
bool CreateOdbcDataSource(void *parentWindow, const QString &driverDescription);
