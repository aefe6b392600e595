#pragma once

// The catalog queries of each database server: how to recognise it, read its version, name
// its default database and schemas, list its databases and schemas, and load its objects and
// foreign keys into the metadata container. The dialects' syntax providers call them and fall
// back to their base behaviour when a function reports failure.
//
// Conventions. A probe (…IsSupportConnectedServer) answers 0 the probe failed, 1 it ran but
// the server may be another one, 2 this server, 3 no SQL can be run. Loading functions answer
// true when the list or container was filled from at least one catalog query; a catalog query
// that cannot run gives false (no message), while errors raised while rows are read reach the
// caller. Default-name functions return a new name owned by the caller, or nil.
//
// Safety: names never change what a catalog query does. Literal values go through
// SQLStringLiteral (quotes doubled; backslashes too where a MySQL-family server reads them as
// escapes), identifiers are written by the SQL builders (closing quotes doubled), and a
// database name is compared with "=", never "like".

#include <QString>

namespace Qb {

class TztBaseMetadataProvider;
class TztBaseSQLContext;
class TztMetadataContainer;
class TztMetadataFilter;
class TztMetadataObject;
class TSQLQualifiedName;
class TSQLQualifiedNamesList;
class TSQLIdentifiersCollection;

// ---- SQL-92 (INFORMATION_SCHEMA) -----------------------------------------------------------
TSQLQualifiedName *SQL92GetDefaultDatabaseName(TztBaseSQLContext *context);
bool SQL92LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                              TztMetadataFilter *filter, const TSQLQualifiedName *database);
bool SQL92LoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                TztMetadataFilter *filter, const TSQLQualifiedName *database);

// ---- SQL Server ----------------------------------------------------------------------------
int MSSQLIsSupportConnectedServer(TztBaseMetadataProvider *provider);
int MSSQLGetServerMajorVersion(TztBaseMetadataProvider *provider);
TSQLQualifiedName *MSSQLGetDefaultDatabaseName(TztBaseSQLContext *context);
bool MSSQLGetDefaultSchemaNames(TztBaseSQLContext *context, TSQLIdentifiersCollection &names);
bool MSSQLGetDatabasesList(TztBaseSQLContext *context, TSQLQualifiedNamesList &list);
bool MSSQLGetSchemasList(TztBaseSQLContext *context, TSQLIdentifiersCollection &names,
                         const TSQLQualifiedName *database);
bool MSSQLLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                              TztMetadataFilter *filter, const TSQLQualifiedName *database);
bool MSSQLLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                TztMetadataFilter *filter, const TSQLQualifiedName *database);

// ---- Sybase --------------------------------------------------------------------------------
int SybaseIsSupportConnectedServer(TztBaseMetadataProvider *provider);
TSQLQualifiedName *SybaseGetDefaultDatabaseName(TztBaseSQLContext *context);
bool SybaseGetDefaultSchemaNames(TztBaseSQLContext *context, TSQLIdentifiersCollection &names);
bool SybaseGetDatabasesList(TztBaseSQLContext *context, TSQLQualifiedNamesList &list);
bool SybaseLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter, const TSQLQualifiedName *database);
bool SybaseLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                 TztMetadataFilter *filter, const TSQLQualifiedName *database);

// ---- Access --------------------------------------------------------------------------------
int MSAccessIsSupportConnectedServer(TztBaseMetadataProvider *provider);

// ---- MySQL ---------------------------------------------------------------------------------
int MySQLIsSupportConnectedServer(TztBaseMetadataProvider *provider);
/// major * 10000 + minor (one digit * 1000, longer * 100) + release (one digit * 10, longer
/// as is); raises "<text> is invalid version value" for a text without digits.
int MySQLParseServerVersion(const QString &text);
int MySQLGetServerVersion(TztBaseMetadataProvider *provider);
/// Whether the server reads backslash escapes in literals (not NO_BACKSLASH_ESCAPES); true
/// when the mode cannot be read.
bool MySQLBackslashEscapes(TztBaseMetadataProvider *provider);
TSQLQualifiedName *MySQLGetDefaultDatabaseName(TztBaseSQLContext *context);
bool MySQLGetDatabasesList(TztBaseSQLContext *context, TSQLQualifiedNamesList &list);
bool MySQLLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                              TztMetadataFilter *filter, const TSQLQualifiedName *database);
bool MySQLLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                TztMetadataFilter *filter, const TSQLQualifiedName *database);

// ---- Oracle --------------------------------------------------------------------------------
int OracleIsSupportConnectedServer(TztBaseMetadataProvider *provider);
bool OracleGetDefaultSchemaNames(TztBaseSQLContext *context, TSQLIdentifiersCollection &names);
bool OracleGetSchemasList(TztBaseSQLContext *context, TSQLIdentifiersCollection &names,
                          const TSQLQualifiedName *database);
bool OracleLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter, const TSQLQualifiedName *database);
bool OracleLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                 TztMetadataFilter *filter, const TSQLQualifiedName *database);

// ---- PostgreSQL ----------------------------------------------------------------------------
int PostgreSQLIsSupportConnectedServer(TztBaseMetadataProvider *provider);
TSQLQualifiedName *PostgreSQLGetDefaultDatabaseName(TztBaseSQLContext *context);
bool PostgreSQLGetDefaultSchemaNames(TztBaseSQLContext *context,
                                     TSQLIdentifiersCollection &names);
bool PostgreSQLGetSchemasList(TztBaseSQLContext *context, TSQLIdentifiersCollection &names,
                              const TSQLQualifiedName *database);
bool PostgreSQLLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                                   TztMetadataFilter *filter, const TSQLQualifiedName *database);
bool PostgreSQLLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                     TztMetadataFilter *filter,
                                     const TSQLQualifiedName *database);

// ---- InterBase and Firebird (one catalog) ---------------------------------------------------
int InterbaseIsSupportConnectedServer(TztBaseMetadataProvider *provider);
int FirebirdIsSupportConnectedServer(TztBaseMetadataProvider *provider);
bool InterbaseLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                                  TztMetadataFilter *filter, const TSQLQualifiedName *database);
bool FirebirdLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                                 TztMetadataFilter *filter, const TSQLQualifiedName *database);
bool InterbaseLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                    TztMetadataFilter *filter,
                                    const TSQLQualifiedName *database);
bool FirebirdLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                   TztMetadataFilter *filter, const TSQLQualifiedName *database);
/// The field-list statement of the table or view \a name (written as a string literal's body).
QString InterbaseFieldsQuery(const QString &name);
/// The fields of \a object from the system tables, after probing that all six exist; nothing
/// is loaded (and nothing raised) when one is missing.
void InterbaseLoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object);

// ---- DB2 -----------------------------------------------------------------------------------
int DB2IsSupportConnectedServer(TztBaseMetadataProvider *provider);
TSQLQualifiedName *DB2GetDefaultDatabaseName(TztBaseSQLContext *context);
/// Errors of its query reach the caller.
bool DB2GetDefaultSchemaNames(TztBaseSQLContext *context, TSQLIdentifiersCollection &names);
bool DB2GetSchemasList(TztBaseSQLContext *context, TSQLIdentifiersCollection &names,
                       const TSQLQualifiedName *database);
bool DB2LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                            TztMetadataFilter *filter, const TSQLQualifiedName *database);
bool DB2LoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                              TztMetadataFilter *filter, const TSQLQualifiedName *database);

// ---- Informix ------------------------------------------------------------------------------
int InformixIsSupportConnectedServer(TztBaseMetadataProvider *provider);
bool InformixLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                                 TztMetadataFilter *filter, const TSQLQualifiedName *database);
bool InformixLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                   TztMetadataFilter *filter, const TSQLQualifiedName *database);

// ---- SQLite --------------------------------------------------------------------------------
int SQLiteIsSupportConnectedServer(TztBaseMetadataProvider *provider);
bool SQLiteLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter, const TSQLQualifiedName *database);

} // namespace Qb
