#pragma once

// OLE DB connection strings on this platform: the string of an "OleDB" project is read into
// its pairs and handed to the connection kind that reads that source here - the ODBC kind for
// the ODBC provider (MSDASQL), the SQL Server kind (FreeTDS) for the SQL Server providers, the
// Oracle kind for the Oracle providers and the Access kind for the Jet and ACE providers.
// Other providers have no driver here and say so. The schema rowsets of OLE DB do not exist
// here: each kind loads its catalog its own way.

#include "connections/ODBCDatabase.h"

/// The pairs of an OLE DB connection string ("key=value;..."): keys without regard to case
/// ("==" in a key stands for '='), values trimmed unless quoted with '"' or '\'' (a doubled
/// quote inside stands for one), the last of a key winning. Raises EDatabaseError naming
/// the key (never a value) for a quote that does not end or text after a closing quote.
TODBCConnectionString ParseOleDbConnectionString(const QString &text);

/// The connection kind that reads the source of an OLE DB provider here: ckODBC, ckSQLServer,
/// ckOracle or ckAccess; -1 for a provider without a driver on this platform. An empty
/// provider is the ODBC one (the OLE DB default).
int OleDbProviderKind(const QString &provider);

/// The source database for an OLE DB connection string: the database of the provider's kind,
/// filled from the string's pairs; the project's login and password win over the string's.
/// Raises EDatabaseError "The OLE DB provider '<name>' has no driver on this platform."
std::unique_ptr<TCoreDatabase> CreateOleDbDatabase(const QString &connectionString,
                                                   const QString &login, const QString &password);

/// The ODBC provider's source: an ODBC connection made from the OLE DB string (DSN or Driver
/// with the attributes of "Extended Properties", Data Source as the data source name).
class TOleDbDatabase : public TODBCDatabase
{
    Q_OBJECT
public:
    using TODBCDatabase::TODBCDatabase;
    std::unique_ptr<TCoreDatabase> NewInstance() const override;
    /// A provider string names no database a file could be called after.
    QString GetPlainName() const override { return QString(); }

protected:
    TODBCConnectionString ConnectionAttributes() const override;
};

/// Registers the OLE DB kind with the source-database registry.
void RegisterOleDbSourceDatabases();
