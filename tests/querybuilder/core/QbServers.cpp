/*
 * Drives the query builder's per-server catalog functions from one test dialect, with the server
 * chosen once at construction. The constructor turns that choice into identifier rules, and the
 * overrides then switch on the stored server to pick the matching SQLite, PostgreSQL, MySQL,
 * Firebird or InterBase function. MariaDB goes through the MySQL functions throughout. Where a
 * server has no function of its own, or its object loader reports that it did nothing, most
 * overrides fall back to the base test dialect. Column loading is the exception: it builds its own
 * information_schema query and hands it to a fetcher.
 */
#include "QbServers.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataFieldsFetchers.h"
#include "querybuilder/core/ztQBUtils.h"
#include "querybuilder/core/ztServerMetadata.h"


using namespace Qb;

namespace qbtest {

// Sets only what differs from the base dialect. PostgreSQL leaves both support flags as inherited,
// MariaDB clears schemas alone, and the others clear schemas and databases. The case rule follows
// how each server treats unquoted names: PostgreSQL folds them to lower case, Firebird and
// InterBase to upper case.
TServerSyntaxProvider::TServerSyntaxProvider(TQbServer server) : Server(server)
{
    switch (server) {
    case TQbServer::SQLite:
        SupportsSchemasFlag = SupportsDatabasesFlag = false;
        SetIdentCaseSens(icsNonSensitive);
        break;
    case TQbServer::PostgreSQL:
        SetIdentCaseSens(icsSensitiveLowerCase);
        break;
    case TQbServer::MariaDB:
        SupportsSchemasFlag = false;
        SetIdentCaseSens(icsNonSensitive);
        break;
    case TQbServer::Firebird:
    case TQbServer::InterBase:
        SupportsSchemasFlag = SupportsDatabasesFlag = false;
        SetIdentCaseSens(icsSensitiveUpperCase);
        break;
    }
}

// Must change together with GetClosingQuote, since a name is wrapped in both. MariaDB takes
// backticks because double quotes delimit strings there unless ANSI_QUOTES is set.
QString TServerSyntaxProvider::GetOpeningQuote() const
{
    return Server == TQbServer::MariaDB ? QStringLiteral("`")
                                        : TTestSyntaxProvider::GetOpeningQuote();
}

QString TServerSyntaxProvider::GetClosingQuote() const
{
    return Server == TQbServer::MariaDB ? QStringLiteral("`")
                                        : TTestSyntaxProvider::GetClosingQuote();
}

int TServerSyntaxProvider::IsSupportConnectedServer(TztBaseMetadataProvider *provider) const
{
    switch (Server) {
    case TQbServer::SQLite: return SQLiteIsSupportConnectedServer(provider);
    case TQbServer::PostgreSQL: return PostgreSQLIsSupportConnectedServer(provider);
    case TQbServer::MariaDB: return MySQLIsSupportConnectedServer(provider);
    case TQbServer::Firebird: return FirebirdIsSupportConnectedServer(provider);
    case TQbServer::InterBase: return InterbaseIsSupportConnectedServer(provider);
    }
    // Reached only when Server holds a value outside the enumerators, as every case above returns.
    return 3;
}

void TServerSyntaxProvider::LoadMetadataObjects(TztBaseSQLContext *context,
                                                TztMetadataContainer *container,
                                                TztMetadataFilter *filter,
                                                const TSQLQualifiedName *databaseName)
{
    // Stays false when no case matches, so an unknown server also ends in the base loader.
    bool done = false;
    switch (Server) {
    case TQbServer::SQLite:
        done = SQLiteLoadMetadataObjects(context, container, filter, databaseName);
        break;
    case TQbServer::PostgreSQL:
        done = PostgreSQLLoadMetadataObjects(context, container, filter, databaseName);
        break;
    case TQbServer::MariaDB:
        done = MySQLLoadMetadataObjects(context, container, filter, databaseName);
        break;
    case TQbServer::Firebird:
        done = FirebirdLoadMetadataObjects(context, container, filter, databaseName);
        break;
    case TQbServer::InterBase:
        done = InterbaseLoadMetadataObjects(context, container, filter, databaseName);
        break;
    }
    // The base loader runs only after a server function returned false, so objects are not loaded
    // from both sources.
    if (!done)
        TTestSyntaxProvider::LoadMetadataObjects(context, container, filter, databaseName);
}

void TServerSyntaxProvider::LoadMetadataRelations(TztBaseSQLContext *context,
                                                  TztMetadataContainer *container,
                                                  TztMetadataFilter *filter,
                                                  const TSQLQualifiedName *databaseName)
{
    // Unlike object loading there is no fallback to the base dialect: SQLite adds no relations
    // here, and the results of the other calls are not examined.
    switch (Server) {
    case TQbServer::SQLite: break;
    case TQbServer::PostgreSQL:
        PostgreSQLLoadMetadataRelations(context, container, filter, databaseName);
        break;
    case TQbServer::MariaDB:
        MySQLLoadMetadataRelations(context, container, filter, databaseName);
        break;
    case TQbServer::Firebird:
        FirebirdLoadMetadataRelations(context, container, filter, databaseName);
        break;
    case TQbServer::InterBase:
        InterbaseLoadMetadataRelations(context, container, filter, databaseName);
        break;
    }
}

// Only the two servers that keep database support ask the server; the rest use the base answer.
TSQLQualifiedName *TServerSyntaxProvider::GetDefaultDatabaseName(TztBaseSQLContext *context)
{
    if (Server == TQbServer::MariaDB)
        return MySQLGetDefaultDatabaseName(context);
    if (Server == TQbServer::PostgreSQL)
        return PostgreSQLGetDefaultDatabaseName(context);
    return TTestSyntaxProvider::GetDefaultDatabaseName(context);
}

void TServerSyntaxProvider::GetDefaultSchemaNames(TztBaseSQLContext *context,
                                                  TSQLIdentifiersCollection &names)
{
    if (Server == TQbServer::PostgreSQL)
        PostgreSQLGetDefaultSchemaNames(context, names);
    else
        TTestSyntaxProvider::GetDefaultSchemaNames(context, names);
}

void TServerSyntaxProvider::LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object)
{
    // Returning here leaves the object's field list untouched. Clearing UseColumnCatalog switches
    // the query off even for the two servers that have it.
    if (!UseColumnCatalog || (Server != TQbServer::PostgreSQL && Server != TQbServer::MariaDB))
        return;
    QString schema;
    bool escapes = false;
    if (Server == TQbServer::PostgreSQL) {
        // In PostgreSQL table_schema holds the schema name, while in MariaDB it holds the database
        // name, hence the two ways to fill the same variable.
        schema = object->GetSchemaNameStr();
    } else {
        // An object without a database part belongs to the container's default database, so that
        // name is used to keep the filter from matching nothing.
        const TSQLQualifiedName *db = object->DatabaseName()->PartCount() > 0
                                          ? object->DatabaseName()
                                          : object->Container()->DefaultDatabaseName();
        schema = db->GetUnquotedSQL();
        // MySQL servers read a backslash in a string literal as an escape unless the SQL mode
        // turns that off, so the literals below must be written to suit the connection.
        escapes = MySQLBackslashEscapes(context->MetadataProvider());
    }
    TztMetadataFieldsFetcherFromQuery f(context);
    // The aliases must match the field names assigned below, as the fetcher finds its columns by
    // them. Sorting by ordinal_position keeps the fields in table order.
    f.SQL = QStringLiteral("select column_name as NAME, data_type as TYPE_NAME, "
                           "character_maximum_length as SIZE_, numeric_precision as PREC, "
                           "numeric_scale as SCALE_, is_nullable as NULLABLE from "
                           "information_schema.columns where table_schema = ")
            + SQLStringLiteral(schema, escapes) + QStringLiteral(" and table_name = ")
            + SQLStringLiteral(object->GetObjectNameStr(), escapes)
            + QStringLiteral(" order by ordinal_position");
    f.NameFieldName = QStringLiteral("NAME");
    f.FieldTypeFieldName = QStringLiteral("TYPE_NAME");
    f.SizeFieldName = QStringLiteral("SIZE_");
    f.PrecisionFieldName = QStringLiteral("PREC");
    f.ScaleFieldName = QStringLiteral("SCALE_");
    f.NullableFieldName = QStringLiteral("NULLABLE");
    // The information schema reports is_nullable as the text YES or NO, so the fetcher needs to
    // know which one means true.
    f.NullableTrueValue = QStringLiteral("YES");
    f.Fetch(object->GetFields());
}

} // namespace qbtest
