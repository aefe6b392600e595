/*
 * Asks a connected database server about itself by running catalog queries: what kind it is, which
 * names are its defaults, and which databases, schemas, objects and foreign keys it holds. A
 * loading function tests that the provider can run SQL, usually tests that the catalog tables
 * exist, builds the query text, tells a fetcher which result columns to read and lets the fetcher
 * fill the container or list passed in. The functions keep no state between calls. Oracle's
 * relation loader looks tables up in the container, so objects must be loaded before its
 * relations.
 */
#include "querybuilder/core/ztServerMetadata.h"

#include "core/meta/DataSet.h"
#include "core/system/CoreExceptions.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataFetchers.h"
#include "querybuilder/core/ztMetadataFieldsFetchers.h"
#include "querybuilder/core/ztMetadataProvider.h"
#include "querybuilder/core/ztQBUtils.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QVariantList>

#include <memory>
#include <vector>

namespace Qb {

namespace {

// ---- shared helpers -----------------------------------------------------------------------

TztBaseMetadataProvider *Provider(TztBaseSQLContext *context)
{
    return context ? context->MetadataProvider() : nullptr;
}

// A null provider counts as one that cannot run SQL, so callers pass the result of Provider
// straight in, even when the context was null.
bool CanRun(TztBaseMetadataProvider *provider)
{
    return provider && provider->CanExecSQL();
}

// Used before a query that joins several catalog tables, so that the query is not sent when one of
// them cannot be found. The check stops at the first name that does not exist, and an empty list
// gives true.
bool AllExist(TztBaseSQLContext *context, std::initializer_list<QString> names)
{
    for (const QString &name : names)
        if (!context->ObjectExists(name))
            return false;
    return true;
}

// Callers hand over names that may be null, such as a default database name that could not be
// found, so IsQualifiedNameEmpty has to accept null.
bool Empty(const TSQLQualifiedName *name)
{
    return IsQualifiedNameEmpty(name);
}

/// Runs \a sql; nil when it raises.
std::unique_ptr<TDataSet> TryOpen(TztBaseMetadataProvider *provider, const QString &sql)
{
    // Exception and the types derived from it become nil; other thrown types pass through. Callers
    // use this where a failed query is an ordinary answer, such as a version or default name that
    // cannot be had. Where a failure must reach the caller, the code calls OpenQuery directly.
    try {
        return provider->OpenQuery(sql);
    } catch (const Exception &) {
        return nullptr;
    }
}

/// The first column of the first row; a null variant when there is none or it is NULL.
QVariant FirstValue(TDataSet *ds)
{
    // A null data set is accepted, so the result of TryOpen can be passed on without a test. A
    // failed query, a closed result, a result without rows and a NULL value then look the same to
    // the caller.
    if (!ds || !ds->Active() || ds->Eof() || ds->FieldCount() == 0)
        return QVariant();
    // The value is read as text whatever the column's type, so a number comes back as its string
    // form.
    return ds->Field(0)->IsNull() ? QVariant() : QVariant(ds->Field(0)->AsString());
}

/// The first value of \a sql as a one-part name; nil when null, empty or failing.
TSQLQualifiedName *FirstValueAsName(TztBaseSQLContext *context, const QString &sql, bool quoted)
{
    TztBaseMetadataProvider *provider = Provider(context);
    if (!CanRun(provider))
        return nullptr;
    std::unique_ptr<TDataSet> ds = TryOpen(provider, sql);
    const QVariant v = FirstValue(ds.get());
    if (v.isNull())
        return nullptr;
    // The caller owns the new name; the loaders here keep it in a TastPtr. The quoted flag goes to
    // AppendIdentifier unchanged: PostgreSQL passes true and the other users of this helper pass
    // false.
    auto *name = new TSQLQualifiedName(context);
    name->AppendIdentifier(v.toString(), quoted);
    return name;
}

// Without a syntax provider the answer is false, so an identifier built from it is then not marked
// as case-sensitive.
bool FoldingCase(TztBaseSQLContext *context)
{
    return context->SyntaxProvider() && context->SyntaxProvider()->IsFoldingCaseSens();
}

/// "db." when a database is given and differs from a known default, else empty.
QString DatabasePrefix(TztBaseSQLContext *context, const TSQLQualifiedName *database,
                       const TSQLQualifiedName *defaultName, QString (TSQLQualifiedName::*writer)()
                                                                  const)
{
    // Both names are needed. When the default could not be found the prefix is empty even though a
    // database was given, and the query then names no database. With database sales and default
    // master the result is "sales."; with sales and sales it is empty.
    if (Empty(database) || Empty(defaultName)
        || context->SameQualifiedNames(database, defaultName))
        return QString();
    // The writer is a pointer to a member function and decides how the name is rendered: SQL-92
    // and SQL Server pass GetExpandedSQL, Sybase and DB2 pass GetSQL. The trailing dot lets
    // callers put the prefix directly before a schema or table name.
    return (database->*writer)() + QLatin1Char('.');
}

QString Literal(const QString &text)
{
    // The second argument is where the MySQL code passes whether backslashes escape. It is fixed
    // to false here, so this helper fits servers that read a backslash as an ordinary character,
    // and MySQL code calls SQLStringLiteral itself.
    return SQLStringLiteral(text, false);
}

/// The usual pattern of a loading function: the query runs (false when it cannot), then the
/// fetch (its errors reach the caller).
template <class Fetcher>
bool FetchObjects(Fetcher &f, TztMetadataContainer *container, TztMetadataFilter *filter,
                  const TSQLQualifiedName *database)
{
    // The filter is put on the fetcher before RunQuery, so it is already there when the query
    // text, which may hold filter placeholders, is run. Fetch receives it again for the rows.
    f.MetadataFilter = filter;
    try {
        f.RunQuery();
    } catch (const Exception &) {
        return false;
    }
    // The two failures stay apart because this call is outside the try block. False means that the
    // query did not run and lets a caller try another one; an error halfway through the rows
    // raises instead, so no second query is started on top of rows already read.
    f.Fetch(container, filter, database);
    return true;
}

// Splits query and fetch errors as FetchObjects does, but does not set the filter on the fetcher:
// here the filter takes effect through Fetch alone. A relation query that used filter placeholders
// would need that assignment added.
bool FetchRelations(TztMetadataRelationsFetcherFromQuery &f, TztMetadataContainer *container,
                    TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    try {
        f.RunQuery();
    } catch (const Exception &) {
        return false;
    }
    f.Fetch(container, filter, database);
    return true;
}

// Serves both name lists: databases go into a TSQLQualifiedNamesList and schemas into a
// TSQLIdentifiersCollection. Neither takes a filter or a database, so Fetch gets nothing but the
// list.
template <class Fetcher, class List> bool FetchNames(Fetcher &f, List &list)
{
    try {
        f.RunQuery();
    } catch (const Exception &) {
        return false;
    }
    f.Fetch(list);
    return true;
}

bool LoadDatabaseNames(TztBaseSQLContext *context, TSQLQualifiedNamesList &list,
                       const QString &sql, const QString &column)
{
    // False means that the provider cannot run SQL or that the query raised. A query that runs but
    // has no rows still gives true, so MSSQLGetDatabasesList does not go on to its next query
    // after an empty answer.
    if (!CanRun(Provider(context)))
        return false;
    TztMetadataDatabasesFetcherFromQuery f(context);
    f.SQL = sql;
    f.NameFieldName = column;
    return FetchNames(f, list);
}

bool LoadSchemaNames(TztBaseSQLContext *context, TSQLIdentifiersCollection &names,
                     const QString &sql, const QString &column)
{
    // Gives the same answers as LoadDatabaseNames. The database is not a parameter: a caller that
    // supports one writes it into the SQL beforehand, and the others turn a given database down
    // before they get here.
    if (!CanRun(Provider(context)))
        return false;
    TztMetadataSchemasFetcherFromQuery f(context);
    f.SQL = sql;
    f.NameFieldName = column;
    return FetchNames(f, names);
}

/// A probe: 3 without SQL, else what \a answer makes of the opened result, 0 when it raises.
template <class F> int Probe(TztBaseMetadataProvider *provider, const QString &sql, F answer)
{
    // The support functions share one scale. 3 means the server could not be asked, 0 that it does
    // not understand the query, 1 that the query worked but does not settle the kind of server,
    // and 2 that the server is recognised.
    if (!CanRun(provider))
        return 3;
    try {
        std::unique_ptr<TDataSet> ds = provider->OpenQuery(sql);
        // The answer function runs inside the try block, so an Exception raised while it reads a
        // field also ends as 0 and does not reach the caller.
        return answer(ds.get());
    } catch (const Exception &) {
        return 0;
    }
}

/// The result columns a relation query names (empty: not used).
struct RelationColumns
{
    // The defaults let a caller name just the columns its query returns. Callers fill this type
    // with designated initialisers, and C++ requires those in declaration order, so moving a
    // member here breaks the callers' lists at compile time.
    const char *KeyDatabase = "", *KeySchema = "", *KeyTable = "", *KeyColumn = "";
    const char *ChildDatabase = "", *ChildSchema = "", *ChildTable = "", *ChildColumn = "";
    const char *Ordinal = "", *KeyId = "";
};

void SetColumns(TztMetadataRelationsFetcherFromDataset &f, const RelationColumns &c)
{
    // All ten names are overwritten, including those the caller left out. A name set on the
    // fetcher by hand must therefore come after this call, as the schema names of the
    // information-schema queries and Sybase's database names do.
    f.KeyDatabaseFieldName = QString::fromLatin1(c.KeyDatabase);
    f.KeySchemaFieldName = QString::fromLatin1(c.KeySchema);
    f.KeyTableFieldName = QString::fromLatin1(c.KeyTable);
    f.KeyColumnFieldName = QString::fromLatin1(c.KeyColumn);
    f.ChildDatabaseFieldName = QString::fromLatin1(c.ChildDatabase);
    f.ChildSchemaFieldName = QString::fromLatin1(c.ChildSchema);
    f.ChildTableFieldName = QString::fromLatin1(c.ChildTable);
    f.ChildColumnFieldName = QString::fromLatin1(c.ChildColumn);
    f.OrdinalFieldName = QString::fromLatin1(c.Ordinal);
    f.KeyIdFieldName = QString::fromLatin1(c.KeyId);
}

/// The relation query columns of the information-schema queries.
void InformationSchemaRelationColumns(TztMetadataRelationsFetcherFromDataset &f,
                                      bool withSchemas)
{
    SetColumns(f, {.KeyDatabase = "PK_TABLE_DATABASE",
                   .KeyTable = "PK_TABLE_NAME",
                   .KeyColumn = "PK_FIELD_NAME",
                   .ChildDatabase = "FK_TABLE_DATABASE",
                   .ChildTable = "FK_TABLE_NAME",
                   .ChildColumn = "FK_FIELD_NAME",
                   .Ordinal = "Ordinal"});
    // MySQL passes false because its query returns no schema columns: there the database columns
    // carry what the information schema calls a schema. The other callers return both levels.
    if (withSchemas) {
        f.KeySchemaFieldName = QStringLiteral("PK_SCHEMA_NAME");
        f.ChildSchemaFieldName = QStringLiteral("FK_SCHEMA_NAME");
    }
}

// The constraint row rc ties a foreign key (ff) to the primary or unique key it refers to (pf).
// Columns pair up by position: for a key (a, b) and a foreign key (x, y) the rows are a-x and b-y,
// while without the last condition there would be four rows. The sort keeps the rows of one table
// pair together. %0:s marks where a database prefix goes.
const QString InformationSchemaRelationsSQL = QStringLiteral(
    "select  cast(pf.TABLE_CATALOG as varchar(255)) as PK_TABLE_DATABASE, cast(pf.TABLE_SCHEMA "
    "as varchar(255)) as PK_SCHEMA_NAME, cast(pf.TABLE_NAME as varchar(255)) as PK_TABLE_NAME, "
    "cast(pf.COLUMN_NAME as varchar(255)) as PK_FIELD_NAME, cast(ff.TABLE_CATALOG as "
    "varchar(255)) as FK_TABLE_DATABASE, cast(ff.TABLE_SCHEMA as varchar(255)) as "
    "FK_SCHEMA_NAME, cast(ff.TABLE_NAME as varchar(255)) as FK_TABLE_NAME, cast(ff.COLUMN_NAME "
    "as varchar(255)) as FK_FIELD_NAME, pf.ORDINAL_POSITION as ORDINAL from "
    "%0:sINFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS rc, %0:sINFORMATION_SCHEMA.KEY_COLUMN_USAGE "
    "ff, %0:sINFORMATION_SCHEMA.KEY_COLUMN_USAGE pf where "
    "(rc.CONSTRAINT_NAME=ff.CONSTRAINT_NAME)and (rc.CONSTRAINT_SCHEMA=ff.CONSTRAINT_SCHEMA)and "
    "(rc.CONSTRAINT_CATALOG=ff.CONSTRAINT_CATALOG)and "
    "(rc.UNIQUE_CONSTRAINT_NAME=pf.CONSTRAINT_NAME)and "
    "(rc.UNIQUE_CONSTRAINT_SCHEMA=pf.CONSTRAINT_SCHEMA)and "
    "(rc.UNIQUE_CONSTRAINT_CATALOG=pf.CONSTRAINT_CATALOG)and "
    "(ff.ORDINAL_POSITION=pf.ORDINAL_POSITION) order by pf.TABLE_SCHEMA, pf.TABLE_NAME, "
    "ff.TABLE_SCHEMA, ff.TABLE_NAME, pf.ORDINAL_POSITION");

QString WithPrefix(QString text, const QString &prefix)
{
    // Every %0:s mark is replaced, and an empty prefix simply removes the marks. The text is taken
    // by value because replace changes its own string; the shared constant must stay as it is for
    // the next call.
    return text.replace(QLatin1String("%0:s"), prefix);
}

QVariantList Values(std::initializer_list<const char *> texts)
{
    // For the type fields of a fetcher that must accept more than one code, such as TABLE and BASE
    // TABLE. A field with a single code is given a plain string instead.
    QVariantList list;
    for (const char *t : texts)
        list << QString::fromLatin1(t);
    return list;
}

} // namespace

// ---- SQL-92 -------------------------------------------------------------------------------

TSQLQualifiedName *SQL92GetDefaultDatabaseName(TztBaseSQLContext *context)
{
    // The name is read from the catalog column of the first row of the tables view, since SQL-92
    // offers no common function for it. A database without visible tables therefore gives nil, and
    // the loaders then work without a prefix.
    if (!CanRun(Provider(context)) ||
        !context->ObjectExists(QStringLiteral("information_schema.tables")))
        return nullptr;
    return FirstValueAsName(context,
                            QStringLiteral("select distinct cast(table_catalog as varchar(255)) "
                                           "as CATALOG_NAME from information_schema.tables"),
                            false);
}

bool SQL92LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                              TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    // Tables come first and decide the result; views are an addition. The existence test comes
    // before the default-name lookup and the main query because both read
    // information_schema.tables.
    if (!CanRun(Provider(context))
        || !context->ObjectExists(QStringLiteral("information_schema.tables")))
        return false;
    TastPtr<TSQLQualifiedName> def(SQL92GetDefaultDatabaseName(context));
    const QString prefix =
        DatabasePrefix(context, database, def.get(), &TSQLQualifiedName::GetExpandedSQL);
    // The restriction goes with the prefix: either both are present or neither is. For database
    // sales and another default, the query reads sales.information_schema.tables where
    // TABLE_CATALOG='sales'. The comparison uses the unquoted name because the catalog column
    // holds plain text, not SQL.
    const QString condition = prefix.isEmpty() ? QString()
                                               : QStringLiteral(" where TABLE_CATALOG=") +
                                                     Literal(database->GetUnquotedSQL());
    TztMetadataObjectFetcherFromQuery tables(context);
    tables.SQL = QStringLiteral("select cast(table_schema as varchar(255)) as TABLE_SCHEMA, "
                                "cast(table_name as varchar(255)) as TABLE_NAME, cast(table_type "
                                "as varchar(255)) as TABLE_TYPE from ")
                 + prefix + QStringLiteral("information_schema.tables") + condition;
    tables.SchemaFieldName = QStringLiteral("TABLE_SCHEMA");
    tables.NameFieldName = QStringLiteral("TABLE_NAME");
    tables.TypeFieldName = QStringLiteral("TABLE_TYPE");
    // Servers differ in what they call an ordinary table, so both words are accepted. No view type
    // is set on this fetcher; the views are read by the second query.
    tables.TableTypeValue = Values({"TABLE", "BASE TABLE"});
    tables.SystemTableTypeValue = QStringLiteral("SYSTEM TABLE");
    if (!FetchObjects(tables, container, filter, database))
        return false;
    // The tables are already in the container at this point, so a missing views catalog or a
    // failed views query is passed over and the function still returns true.
    if (context->ObjectExists(QStringLiteral("information_schema.views"))) {
        TztMetadataObjectFetcherFromQuery views(context);
        views.SQL = QStringLiteral("select cast(table_schema as varchar(255)) as TABLE_SCHEMA, "
                                   "cast(table_name as varchar(255)) as TABLE_NAME from ")
                    + prefix + QStringLiteral("information_schema.views") + condition;
        views.SchemaFieldName = QStringLiteral("TABLE_SCHEMA");
        views.NameFieldName = QStringLiteral("TABLE_NAME");
        // This query returns no type column, so the class of the new objects has to be given here.
        views.DefaultObjectClass = &TztMetadataView::StaticClass;
        FetchObjects(views, container, filter, database);
    }
    return true;
}

bool SQL92LoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    // Both catalogs are tested because the shared query joins them. The test itself uses no
    // database prefix, while the query may carry one.
    if (!CanRun(Provider(context))
        || !AllExist(context, {QStringLiteral("information_schema.referential_constraints"),
                               QStringLiteral("information_schema.key_column_usage")}))
        return false;
    TastPtr<TSQLQualifiedName> def(SQL92GetDefaultDatabaseName(context));
    const QString prefix =
        DatabasePrefix(context, database, def.get(), &TSQLQualifiedName::GetExpandedSQL);
    TztMetadataRelationsFetcherFromQuery f(context);
    f.SQL = WithPrefix(InformationSchemaRelationsSQL, prefix);
    InformationSchemaRelationColumns(f, true);
    return FetchRelations(f, container, filter, database);
}

// ---- SQL Server ---------------------------------------------------------------------------

int MSSQLIsSupportConnectedServer(TztBaseMetadataProvider *provider)
{
    // This procedure call returns the attribute that holds the product name. A result without the
    // attribute_value column gives 0, the expected name in upper or lower case gives 2, and
    // another name gives 1: a server that knows the procedure but calls itself something else.
    return Probe(provider, QStringLiteral("exec sp_server_info 1"), [](TDataSet *ds) {
        TField *f = ds->FindField(QStringLiteral("attribute_value"));
        if (!f)
            return 0;
        return ColumnText(f).compare(QLatin1String("Microsoft SQL Server"), Qt::CaseInsensitive)
                       == 0
                   ? 2
                   : 1;
    });
}

int MSSQLGetServerMajorVersion(TztBaseMetadataProvider *provider)
{
    // Version 9 is assumed when the server cannot be asked or gives no usable row, so callers then
    // take their branch for sys catalogs and check or fall back from there.
    if (!CanRun(provider))
        return 9;
    // The major version sits in the top byte of the number. For 0x0A000640 the division by
    // 0x1000000 leaves 0x0A, which is 10; the mask drops bits that a negative number would bring
    // along.
    std::unique_ptr<TDataSet> ds = TryOpen(
        provider,
        QStringLiteral("SELECT (@@microsoftversion / 0x1000000) & 0xff AS [VersionMajor]"));
    if (!ds || ds->Eof() || ds->FieldCount() == 0)
        return 9;
    const int v = int(ColumnInt(ds->Field(0)));
    if (v >= 7 && v <= 10)
        return v;
    // The result stays within 7 to 10, the range callers branch on. A server of version 15 is
    // reported as 10 and one of version 6 as 7, so a test for an exact newer version would not
    // work with this function.
    return v > 10 ? 10 : 7;
}

TSQLQualifiedName *MSSQLGetDefaultDatabaseName(TztBaseSQLContext *context)
{
    TztBaseMetadataProvider *provider = Provider(context);
    if (!CanRun(provider) || !context->ObjectExists(QStringLiteral("INFORMATION_SCHEMA.TABLES")))
        return nullptr;
    std::unique_ptr<TDataSet> ds =
        TryOpen(provider, QStringLiteral("select distinct cast(TABLE_CATALOG as varchar(255)) as "
                                         "CATALOG_NAME from INFORMATION_SCHEMA.TABLES"));
    if (!ds || ds->Eof())
        return nullptr;
    // A single column is taken by position, whatever name the driver gave it. Otherwise the column
    // is looked up by name. When the single value is NULL the lookup finds it again by name and
    // the test below returns nil.
    TField *f = ds->FieldCount() == 1 && !ds->Field(0)->IsNull()
                    ? ds->Field(0)
                    : ds->FindField(QStringLiteral("CATALOG_NAME"));
    if (!f || f->IsNull())
        return nullptr;
    auto *name = new TSQLQualifiedName(context);
    // The name is marked case-sensitive according to the syntax provider's folding rule, not with
    // a fixed flag as in the functions built on FirstValueAsName.
    name->AppendIdentifier(f->AsString(), FoldingCase(context));
    return name;
}

bool MSSQLGetDefaultSchemaNames(TztBaseSQLContext *context, TSQLIdentifiersCollection &names)
{
    TztBaseMetadataProvider *provider = Provider(context);
    if (!CanRun(provider))
        return false;
    std::unique_ptr<TDataSet> ds =
        TryOpen(provider, QStringLiteral("select cast(USER_NAME() as varchar(255)) as user_name"));
    // A failed query leaves the list untouched and gives false. A query that runs but yields NULL
    // still adds dbo and gives true.
    if (!ds)
        return false;
    const QVariant v = FirstValue(ds.get());
    if (!v.isNull())
        names.AddIdentifierText(v.toString());
    // The user's own schema goes in first and dbo after it. The test prevents a second entry when
    // the user is dbo: the list is then dbo alone, while for user anna it is anna, dbo.
    if (!names.ContainsText(QStringLiteral("dbo")))
        names.AddIdentifierText(QStringLiteral("dbo"));
    return true;
}

bool MSSQLGetDatabasesList(TztBaseSQLContext *context, TSQLQualifiedNamesList &list)
{
    if (!CanRun(Provider(context)))
        return false;
    const QString a = QStringLiteral("SELECT dtb.name AS DATABASE_NAME FROM master.sys.databases "
                                     "AS dtb ORDER BY DATABASE_NAME ASC");
    const QString b = QStringLiteral("SELECT dtb.name AS DATABASE_NAME FROM "
                                     "master.dbo.sysdatabases AS dtb ORDER BY DATABASE_NAME ASC");
    const QString c = QStringLiteral("EXEC sp_databases");
    // The version sets where to start and a failed query moves on to the next. Version 10 tries
    // the sys view, then the sysdatabases table, then the procedure; version 8 starts with the
    // table. One column name serves throughout, because the two selects use the alias that the
    // procedure gives its own column.
    const int v = MSSQLGetServerMajorVersion(Provider(context));
    std::vector<QString> order = v >= 9 ? std::vector<QString>{a, b, c}
                                 : v >= 7 ? std::vector<QString>{b, c}
                                          : std::vector<QString>{c};
    for (const QString &sql : order)
        if (LoadDatabaseNames(context, list, sql, QStringLiteral("DATABASE_NAME")))
            return true;
    return false;
}

bool MSSQLGetSchemasList(TztBaseSQLContext *context, TSQLIdentifiersCollection &names,
                         const TSQLQualifiedName *database)
{
    if (!CanRun(Provider(context)))
        return false;
    // Unlike the object loader, this does not compare the given database with the default one: a
    // non-empty name is put in front even when it is the current database.
    const QString prefix =
        Empty(database) ? QString() : database->GetExpandedSQL() + QLatin1Char('.');
    const int v = MSSQLGetServerMajorVersion(Provider(context));
    // Before version 9 a schema is a database user, so the users are listed without roles and
    // application roles. From 9 on schemas have their own view. For database sales on version 10
    // the query reads "select NAME from sales.SYS.SCHEMAS order by NAME".
    QString sql = v < 9 ? QStringLiteral("select NAME from %sSYSUSERS where ISSQLROLE=0 and "
                                         "ISAPPROLE=0 order by NAME")
                        : QStringLiteral("select NAME from %sSYS.SCHEMAS order by NAME");
    return LoadSchemaNames(context, names, sql.replace(QLatin1String("%s"), prefix),
                           QStringLiteral("NAME"));
}

namespace {

void MSSQLTableColumns(TztMetadataObjectFetcherFromQuery &f, bool procedure)
{
    // These are the column names of sp_tables. The INFORMATION_SCHEMA query returns TABLE_SCHEMA
    // in place of TABLE_OWNER, so its caller overwrites this one name after the call.
    f.SchemaFieldName = QStringLiteral("TABLE_OWNER");
    f.NameFieldName = QStringLiteral("TABLE_NAME");
    f.TypeFieldName = QStringLiteral("TABLE_TYPE");
    // The procedure reports an ordinary table as TABLE, the INFORMATION_SCHEMA view as BASE TABLE.
    // With the wrong value the table rows would not match the type text set here.
    f.TableTypeValue = procedure ? QStringLiteral("TABLE") : QStringLiteral("BASE TABLE");
    f.SystemTableTypeValue = QStringLiteral("SYSTEM TABLE");
    f.ViewTypeValue = QStringLiteral("VIEW");
    f.SystemViewTypeValue = QStringLiteral("SYSTEM VIEW");
    f.AddSystemSchemas({QStringLiteral("[sys]"), QStringLiteral("[INFORMATION_SCHEMA]")});
}

bool MSSQLStoredProcedureForm(TztBaseSQLContext *context, TztMetadataContainer *container,
                              TztMetadataFilter *filter, const TSQLQualifiedName *database,
                              const QString &sql)
{
    // Does the work of FetchObjects by hand because the result has to be looked at between running
    // the query and fetching its rows.
    TztMetadataObjectFetcherFromQuery f(context);
    f.SQL = sql;
    MSSQLTableColumns(f, true);
    f.MetadataFilter = filter;
    try {
        f.RunQuery();
    } catch (const Exception &) {
        return false;
    }
    // A call can succeed and still return something other than a table list. Testing for
    // TABLE_NAME before Fetch keeps such a result out of the container, so the caller can try its
    // next form without leftovers.
    if (!f.RowSource() || !f.RowSource()->FindField(QStringLiteral("TABLE_NAME")))
        return false;
    f.Fetch(container, filter, database);
    return true;
}

} // namespace

bool MSSQLLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                              TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    if (!CanRun(Provider(context)))
        return false;
    TastPtr<TSQLQualifiedName> def(MSSQLGetDefaultDatabaseName(context));
    const QString prefix =
        DatabasePrefix(context, database, def.get(), &TSQLQualifiedName::GetExpandedSQL);
    // The first form that works fills the container and ends the search, because || does not
    // evaluate its right side then. For database sales the first text is "exec
    // sales.dbo.sp_tables" and the second is the same without exec. The flag tells whether one of
    // the two delivered the objects.
    const bool counted = MSSQLStoredProcedureForm(context, container, filter, database,
                                                  QStringLiteral("exec ") + prefix +
                                                      QStringLiteral("dbo.sp_tables")) ||
                         MSSQLStoredProcedureForm(context, container, filter, database,
                                                  prefix + QStringLiteral("dbo.sp_tables"));
    // Fallback for servers where the procedure gives no usable table list. The existence test
    // carries the prefix, so it asks for the view in the database that is going to be read.
    if (!counted) {
        if (!context->ObjectExists(prefix + QStringLiteral("INFORMATION_SCHEMA.TABLES")))
            return false;
        TztMetadataObjectFetcherFromQuery f(context);
        f.SQL = QStringLiteral("select cast(TABLE_SCHEMA as varchar(255)) as TABLE_SCHEMA,"
                               "cast(TABLE_NAME as varchar(255)) as TABLE_NAME,cast(TABLE_TYPE as "
                               "varchar(255)) as TABLE_TYPE from ")
                + prefix + QStringLiteral("INFORMATION_SCHEMA.TABLES");
        MSSQLTableColumns(f, false);
        // Must stay after MSSQLTableColumns, which sets the procedure's column name TABLE_OWNER.
        f.SchemaFieldName = QStringLiteral("TABLE_SCHEMA");
        // This path ends here. The function and synonym queries below are reached after one of the
        // procedure forms has worked.
        return FetchObjects(f, container, filter, database);
    }
    const int v = MSSQLGetServerMajorVersion(Provider(context));
    // Table-valued functions, usable in FROM.
    QString procedures;
    // The type conditions leave the table-valued functions: IF is an inline function, TF one with
    // several statements and FT one written in CLR code. The scalar types FN and FS pass the first
    // list and are dropped by the second condition, since a scalar function cannot stand in FROM.
    if (v >= 9 && context->ObjectExists(prefix + QStringLiteral("sys.all_objects"))) {
        procedures =
            QStringLiteral("SELECT SCHEMA_NAME(udf.schema_id) AS PROCEDURE_SCHEMA, udf.name AS "
                           "PROCEDURE_NAME, CASE udf.is_ms_shipped WHEN 0 THEN N'PROCEDURE' WHEN "
                           "1 THEN N'SYSTEM PROCEDURE' END AS PROCEDURE_TYPE FROM ")
            + prefix
            + QStringLiteral("sys.all_objects AS udf WHERE (udf.type in ('TF', 'FN', 'IF', 'FS', "
                             "'FT'))and  (('IF' = udf.type)or('TF' = udf.type)or('FT' = "
                             "udf.type)) ORDER BY PROCEDURE_SCHEMA,PROCEDURE_NAME");
    } else if (v == 8
               && AllExist(context, {prefix + QStringLiteral("dbo.sysobjects"),
                                     prefix + QStringLiteral("dbo.sysusers")})) {
        // Version 8 has no all_objects view, so the kind of function comes from OBJECTPROPERTY: 1
        // for scalar, 3 for inline and 2 for table functions, of which 3 and 2 are kept. The owner
        // is joined from sysusers because users act as schemas in that version.
        procedures =
            QStringLiteral(
                "SELECT sudf.name AS PROCEDURE_SCHEMA, udf.name AS PROCEDURE_NAME, "
                "CASE WHEN (OBJECTPROPERTY(udf.id, N'IsMSShipped')=1)or(1=OBJECTPROPERTY"
                "(udf.id, N'IsSystemTable')) THEN N'SYSTEM PROCEDURE' ELSE N'PROCEDURE' "
                "END as PROCEDURE_TYPE FROM ") +
            prefix + QStringLiteral("dbo.sysobjects AS udf INNER JOIN ") + prefix +
            QStringLiteral(
                "dbo.sysusers AS sudf ON sudf.uid = udf.uid WHERE (udf.xtype in ( 'TF', 'FN', "
                "'IF') and udf.name not like N'#%%')and(((case when 1 = OBJECTPROPERTY(udf.id, "
                "N'IsScalarFunction') then 1 when 1 = OBJECTPROPERTY(udf.id, N'IsInlineFunction') "
                "then 3 when 1 = OBJECTPROPERTY(udf.id, N'IsTableFunction') then 2 else 0 end) in "
                "(3,2))and CAST(CASE WHEN (OBJECTPROPERTY(udf.id, N'IsMSShipped')=1) THEN 1 WHEN "
                "1 "
                "= OBJECTPROPERTY(udf.id, N'IsSystemTable') THEN 1 ELSE 0 END AS bit)=0) ORDER BY "
                "PROCEDURE_SCHEMA,PROCEDURE_NAME");
    }
    // The text stays empty for version 7 or when the catalog tables cannot be found, and the step
    // is then skipped. Its result is not looked at: the tables are loaded, and a failure here must
    // not make the whole load count as failed.
    if (!procedures.isEmpty()) {
        TztMetadataObjectFetcherFromQuery f(context);
        f.SQL = procedures;
        f.SchemaFieldName = QStringLiteral("PROCEDURE_SCHEMA");
        f.NameFieldName = QStringLiteral("PROCEDURE_NAME");
        f.TypeFieldName = QStringLiteral("PROCEDURE_TYPE");
        f.ProcedureTypeValue = QStringLiteral("PROCEDURE");
        f.SystemProcedureTypeValue = QStringLiteral("SYSTEM PROCEDURE");
        FetchObjects(f, container, filter, database);
    }
    if (v >= 9 && context->ObjectExists(prefix + QStringLiteral("sys.all_objects"))) {
        TztMetadataObjectFetcherFromQuery f(context);
        f.SQL =
            QStringLiteral("SELECT SCHEMA_NAME(syn.schema_id) AS SYNONYM_SCHEMA, syn.name AS "
                           "SYNONYM_NAME, CASE syn.is_ms_shipped WHEN 0 THEN N'SYNONYM' WHEN 1 "
                           "THEN N'SYSTEM SYNONYM' END AS SYNONYM_TYPE,  syn.base_object_name "
                           "as REFERENCED_OBJECT_NAME FROM ") +
            prefix + QStringLiteral("sys.synonyms AS syn ORDER BY SYNONYM_SCHEMA,SYNONYM_NAME");
        f.SchemaFieldName = QStringLiteral("SYNONYM_SCHEMA");
        f.NameFieldName = QStringLiteral("SYNONYM_NAME");
        f.TypeFieldName = QStringLiteral("SYNONYM_TYPE");
        f.SynonymTypeValue = QStringLiteral("SYNONYM");
        f.SystemSynonymTypeValue = QStringLiteral("SYSTEM SYNONYM");
        // The target arrives as one text that may hold several parts, such as a database, a schema
        // and a name. It goes into the field for a whole name, unlike Oracle and DB2, whose
        // catalogs give schema and object in separate columns.
        f.ReferencedNameFieldName = QStringLiteral("REFERENCED_OBJECT_NAME");
        FetchObjects(f, container, filter, database);
    }
    return true;
}

bool MSSQLLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    if (!CanRun(Provider(context)))
        return false;
    TastPtr<TSQLQualifiedName> def(MSSQLGetDefaultDatabaseName(context));
    const QString prefix =
        DatabasePrefix(context, database, def.get(), &TSQLQualifiedName::GetExpandedSQL);
    // The names tested carry the same prefix as the query, so the check concerns the database
    // whose foreign keys are read, not just the current one.
    if (!AllExist(context,
                  {prefix + QStringLiteral("INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS"),
                   prefix + QStringLiteral("INFORMATION_SCHEMA.KEY_COLUMN_USAGE")}))
        return false;
    TztMetadataRelationsFetcherFromQuery f(context);
    f.SQL = WithPrefix(InformationSchemaRelationsSQL, prefix);
    InformationSchemaRelationColumns(f, true);
    // The shared helper sets this name as Ordinal while the query's alias is written ORDINAL. The
    // line must follow the helper, which would otherwise overwrite it.
    f.OrdinalFieldName = QStringLiteral("ORDINAL");
    return FetchRelations(f, container, filter, database);
}

// ---- Sybase -------------------------------------------------------------------------------

namespace {

bool FirstTextContains(TztBaseMetadataProvider *provider, const QString &sql,
                       std::initializer_list<const char *> words)
{
    // A query that the server rejects gives a null data set, then an empty text, in which no word
    // is found, so a failure reads as false. The comparison is case-sensitive, and one matching
    // word is enough.
    std::unique_ptr<TDataSet> ds = TryOpen(provider, sql);
    const QString text = FirstValue(ds.get()).toString();
    for (const char *w : words)
        if (text.contains(QLatin1String(w)))
            return true;
    return false;
}

// Sybase sells two servers with different catalogs, and this test and IsAdaptiveServer tell them
// apart. The relation loader picks its query by this answer, so the words must not match the other
// server's reply.
bool IsSqlAnywhere(TztBaseMetadataProvider *provider)
{
    return FirstTextContains(provider, QStringLiteral("select xp_msver('CompanyName')"),
                             {"Sybase", "iAnywhere"});
}

bool IsAdaptiveServer(TztBaseMetadataProvider *provider)
{
    return FirstTextContains(provider, QStringLiteral("select @@version"),
                             {"Adaptive Server Enterprise"});
}

} // namespace

int SybaseIsSupportConnectedServer(TztBaseMetadataProvider *provider)
{
    if (!CanRun(provider))
        return 3;
    // The condition groups as (first || second) ? 2 : 0. The second query is sent when the first
    // test fails, and there is no 1 here: a server that matches neither text is not supported.
    return IsSqlAnywhere(provider) || IsAdaptiveServer(provider) ? 2 : 0;
}

TSQLQualifiedName *SybaseGetDefaultDatabaseName(TztBaseSQLContext *context)
{
    return FirstValueAsName(
        context, QStringLiteral("select cast(DB_NAME(DB_ID()) as varchar(255))"), false);
}

bool SybaseGetDefaultSchemaNames(TztBaseSQLContext *context, TSQLIdentifiersCollection &names)
{
    TztBaseMetadataProvider *provider = Provider(context);
    if (!CanRun(provider))
        return false;
    bool result = false;
    // This uses OpenQuery with its own try block, so an error while reading or adding names is
    // caught here too, whereas the SQL Server version covers the opening of the query alone.
    try {
        std::unique_ptr<TDataSet> ds =
            provider->OpenQuery(QStringLiteral("select cast(user_name() as varchar(255))"));
        const QVariant v = FirstValue(ds.get());
        if (!v.isNull()) {
            names.AddIdentifierText(v.toString());
            // Set as soon as the user name is in the list, so an Exception in the dbo step below
            // still reports that a name was found.
            result = true;
        }
        if (!names.ContainsText(QStringLiteral("dbo")))
            names.AddIdentifierText(QStringLiteral("dbo"));
        result = true;
    } catch (const Exception &) {
    }
    return result;
}

bool SybaseGetDatabasesList(TztBaseSQLContext *context, TSQLQualifiedNamesList &list)
{
    TztBaseMetadataProvider *provider = Provider(context);
    if (!CanRun(provider))
        return false;
    // Connecting and fetching share one try block and there is no separate RunQuery. An error at
    // any of these steps gives false, unlike LoadDatabaseNames, where an error while reading rows
    // reaches the caller.
    try {
        provider->Connect();
        TztMetadataDatabasesFetcherFromQuery f(context);
        f.SQL = QStringLiteral("exec sp_databases");
        f.NameFieldName = QStringLiteral("DATABASE_NAME");
        f.Fetch(list);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

bool SybaseLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    if (!CanRun(Provider(context)))
        return false;
    TztMetadataObjectFetcherFromQuery f(context);
    // A given database is written into the call without comparing it with the default one: sales
    // gives "exec sales.dbo.sp_tables", and no database gives "exec dbo.sp_tables" for the current
    // one.
    f.SQL = Empty(database) ? QStringLiteral("exec dbo.sp_tables")
                            : QStringLiteral("exec ") + database->GetSQL()
                                  + QStringLiteral(".dbo.sp_tables");
    f.SchemaFieldName = QStringLiteral("TABLE_OWNER");
    f.NameFieldName = QStringLiteral("TABLE_NAME");
    f.TypeFieldName = QStringLiteral("TABLE_TYPE");
    f.TableTypeValue = QStringLiteral("TABLE");
    f.SystemTableTypeValue = QStringLiteral("SYSTEM TABLE");
    f.ViewTypeValue = QStringLiteral("VIEW");
    f.SystemViewTypeValue = QStringLiteral("SYSTEM VIEW");
    f.AddSystemSchemas({QStringLiteral("sys"), QStringLiteral("rs_systabgroup")});
    return FetchObjects(f, container, filter, database);
}

bool SybaseLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                 TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    TztBaseMetadataProvider *provider = Provider(context);
    if (!CanRun(provider))
        return false;
    // The answer is kept because it also selects the catalog query further down. The second server
    // test runs when the first has failed, and a server that is neither of the two gets no query
    // at all.
    const bool anywhere = IsSqlAnywhere(provider);
    if (!anywhere && !IsAdaptiveServer(provider))
        return false;
    TastPtr<TSQLQualifiedName> def(SybaseGetDefaultDatabaseName(context));
    const QString prefix =
        DatabasePrefix(context, database, def.get(), &TSQLQualifiedName::GetSQL);
    // The prefix without its dot, so "sales." becomes sales. The second query shows this name
    // where the server cannot translate a database number.
    const QString db = prefix.isEmpty() ? QString() : prefix.chopped(1);
    TztMetadataRelationsFetcherFromQuery f(context);
    // Neither query returns a column position. Rows that belong to one foreign key are recognised
    // by its id instead, so a key of two columns arrives as two rows with the same FOREIGN_KEY_ID.
    SetColumns(f, {.KeySchema = "PK_SCHEMA_NAME",
                   .KeyTable = "PK_TABLE_NAME",
                   .KeyColumn = "PK_FIELD_NAME",
                   .ChildSchema = "FK_SCHEMA_NAME",
                   .ChildTable = "FK_TABLE_NAME",
                   .ChildColumn = "FK_FIELD_NAME",
                   .KeyId = "FOREIGN_KEY_ID"});
    if (anywhere) {
        // SYSFKCOL has one row per column pair of a foreign key. It is joined on the foreign table
        // and the key id together, because key ids are counted within a table and repeat between
        // tables. The column and table catalogs are each joined twice, once for the referenced
        // side and once for the child side.
        f.SQL = WithPrefix(
            QStringLiteral(
                "select   pktbluser.user_name as PK_SCHEMA_NAME, pktbl.table_name as "
                "PK_TABLE_NAME, pkcol.column_name as PK_FIELD_NAME,   fktbluser.user_name as "
                "FK_SCHEMA_NAME, fktbl.table_name as FK_TABLE_NAME, fkcol.column_name as "
                "FK_FIELD_NAME,   fkcols.foreign_key_id as FOREIGN_KEY_ID from SYSFOREIGNKEY fk  "
                " inner join %0:sSYS.SYSFKCOL fkcols on "
                "fk.foreign_table_id=fkcols.foreign_table_id "
                "and fk.foreign_key_id=fkcols.foreign_key_id   inner join %0:sSYS.SYSCOLUMN pkcol "
                "on fk.primary_table_id=pkcol.table_id and "
                "fkcols.primary_column_id=pkcol.column_id   inner join %0:sSYS.SYSCOLUMN fkcol on "
                "fk.foreign_table_id=fkcol.table_id and fkcols.foreign_column_id =fkcol.column_id "
                " "
                " inner join %0:sSYS.SYSTABLE pktbl on fk.primary_table_id=pktbl.table_id   inner "
                "join %0:sSYS.SYSUSERPERM pktbluser on pktbluser.user_id=pktbl.creator   inner "
                "join "
                "%0:sSYS.SYSTABLE fktbl on fk.foreign_table_id=fktbl.table_id   inner join "
                "%0:sSYS.SYSUSERPERM fktbluser on fktbluser.user_id=fktbl.creator order by "
                "fk.foreign_table_id, fk.foreign_key_id"),
            prefix);
    } else {
        // A foreign key of this server can refer to a table in another database, so both sides
        // also carry a database column. The two names must be set after SetColumns, which had
        // overwritten them.
        f.KeyDatabaseFieldName = QStringLiteral("PK_DATABASE_NAME");
        f.ChildDatabaseFieldName = QStringLiteral("FK_DATABASE_NAME");
        // The database name is placed inside literals: written as literal content.
        const QString dbLiteral = Literal(db).mid(1).chopped(1);
        // The sysreferences table keeps a foreign key in one row with numbered column pairs
        // (fokey1 with refkey1, and so on). Each branch of the union turns one pair into a row and
        // the test for 0 drops unused pairs. A key of two columns thus passes the first two
        // branches and gives two rows with the same constrid.
        QString sql = QStringLiteral(
            "select     pk_table_id,     pk_database_name = isnull(db_name(r.pk_database_id), "
            "'%1:s'),     pk_schema_name = user_name(pko.uid),     pk_table_name = "
            "object_name(r.pk_table_id, r.pk_database_id),     pk_field_name = "
            "col_name(r.pk_table_id,r.pk_field_id,r.pk_database_id),     fk_table_id,     "
            "fk_database_name = isnull(db_name(r.fk_database_id), '%1:s'),     fk_schema_name = "
            "user_name(fko.uid),     fk_table_name = object_name(r.fk_table_id, "
            "r.fk_database_id),     fk_field_name = "
            "col_name(r.fk_table_id,r.fk_field_id,r.fk_database_id),     foreign_key_id from     "
            "(         select pk_database_id = pmrydbid,             pk_table_id = reftabid,     "
            "        pk_field_id=refkey1,             fk_database_id = frgndbid,             "
            "fk_table_id = tableid,             fk_field_id=fokey1,             "
            "foreign_key_id=constrid         from %0:sdbo.sysreferences         where fokey1!=0  "
            "       union         select pmrydbid, reftabid, refkey2, frgndbid, tableid, fokey2, "
            "constrid         from %0:sdbo.sysreferences         where fokey2!=0         union   "
            "      select pmrydbid, reftabid, refkey3, frgndbid, tableid, fokey3, constrid        "
            " from %0:sdbo.sysreferences         where fokey3!=0         union         select "
            "pmrydbid, reftabid, refkey4, frgndbid, tableid, fokey4, constrid         from "
            "%0:sdbo.sysreferences         where fokey4!=0     ) r,     %0:sdbo.sysobjects pko,  "
            "   %0:sdbo.sysobjects fko where (r.pk_table_id=pko.id) and (r.fk_table_id=fko.id) "
            "order by pk_table_id, fk_table_id, foreign_key_id");
        f.SQL = WithPrefix(sql.replace(QLatin1String("%1:s"), dbLiteral), prefix);
    }
    return FetchRelations(f, container, filter, database);
}

// ---- Access -------------------------------------------------------------------------------

int MSAccessIsSupportConnectedServer(TztBaseMetadataProvider *provider)
{
    // The date between # signs is Access syntax, so a server that does not know it raises and the
    // probe gives 0. A row with a value gives 2. Without a row, or with NULL, the syntax was
    // accepted but not evaluated, which gives 1.
    return Probe(provider, QStringLiteral("select #01/01/01# as AccessDate"), [](TDataSet *ds) {
        TField *f = ds->FindField(QStringLiteral("AccessDate"));
        if (!f)
            return 0;
        return ds->Eof() || f->IsNull() ? 1 : 2;
    });
}

// ---- MySQL --------------------------------------------------------------------------------

int MySQLIsSupportConnectedServer(TztBaseMetadataProvider *provider)
{
    // The rows are not looked at. That the server accepts these three functions in one select
    // without FROM is taken as the proof.
    return Probe(provider, QStringLiteral("select DATABASE(), VERSION(), SCHEMA()"),
                 [](TDataSet *) { return 2; });
}

int MySQLParseServerVersion(const QString &text)
{
    // The position is shared with nextRun through the capture, so successive calls return
    // successive runs of digits. In "8.0.33-log" the three calls give 8, 0 and 33, and the rest of
    // the text is not read.
    qsizetype i = 0;
    auto nextRun = [&]() {
        // The skipping loop stops at digits of every script, the loop below takes 0 to 9 alone. A
        // digit of another script therefore gives an empty run and is not passed, so the later
        // runs are empty too.
        while (i < text.size() && !text.at(i).isDigit())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9')
            ++i;
        return text.mid(start, i - start);
    };
    const QString major = nextRun();
    const QString minor = nextRun();
    const QString release = nextRun();
    // Only a text without a leading number part fails. A missing minor or release part is left out
    // of the sum: "8" gives 80000.
    if (major.isEmpty())
        throw Exception(text + QStringLiteral(" is invalid version value"));
    // The major number counts ten thousands. "5.1.34" gives 50000 + 1000 + 34 = 51034, and
    // "10.11.6" gives 100000 + 1100 + 60 = 101160. Callers compare against this scale, so 49999 is
    // the limit just below version 5.
    int value = major.toInt() * 10000;
    // The weight depends on how many digits were written. A one-digit minor number counts
    // thousands, a longer one hundreds: 5.7 adds 7000 and 10.11 adds 1100.
    if (!minor.isEmpty())
        value += minor.toInt() * (minor.size() == 1 ? 1000 : 100);
    // The release number follows the same idea: one digit counts tens, so 9 adds 90, while 34 adds
    // 34.
    if (!release.isEmpty())
        value += release.size() == 1 ? release.toInt() * 10 : release.toInt();
    return value;
}

int MySQLGetServerVersion(TztBaseMetadataProvider *provider)
{
    if (!CanRun(provider))
        return 0;
    // An error from this query reaches the caller. Just the parsing is guarded: an empty or
    // unreadable answer counts as 30000. That value and the 0 for a provider that cannot run SQL
    // both lie below 50000, so the object loader then uses "show tables".
    std::unique_ptr<TDataSet> ds = provider->OpenQuery(QStringLiteral("select version()"));
    const QString text = FirstValue(ds.get()).toString();
    if (text.isEmpty())
        return 30000;
    try {
        return MySQLParseServerVersion(text);
    } catch (const Exception &) {
        return 30000;
    }
}

bool MySQLBackslashEscapes(TztBaseMetadataProvider *provider)
{
    // True is the answer whenever the mode cannot be read, which matches the server's behaviour
    // unless NO_BACKSLASH_ESCAPES is set. The result goes to SQLStringLiteral: with the wrong
    // value a backslash in a database name would be read differently by the server than it was
    // written.
    if (!CanRun(provider))
        return true;
    std::unique_ptr<TDataSet> ds = TryOpen(provider, QStringLiteral("select @@SESSION.sql_mode"));
    if (!ds)
        return true;
    return !FirstValue(ds.get()).toString().contains(QLatin1String("NO_BACKSLASH_ESCAPES"),
                                                     Qt::CaseInsensitive);
}

TSQLQualifiedName *MySQLGetDefaultDatabaseName(TztBaseSQLContext *context)
{
    return FirstValueAsName(context, QStringLiteral("select DATABASE()"), false);
}

bool MySQLGetDatabasesList(TztBaseSQLContext *context, TSQLQualifiedNamesList &list)
{
    return LoadDatabaseNames(context, list, QStringLiteral("show databases"),
                             QStringLiteral("DATABASE"));
}

bool MySQLLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                              TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    TztBaseMetadataProvider *provider = Provider(context);
    if (!CanRun(provider))
        return false;
    // The container's default name is looked up once and stored, because the branches below and
    // the nested calls compare with it. When the server has no current database the name found is
    // null and the default stays empty.
    if (Empty(container->DefaultDatabaseName())) {
        TastPtr<TSQLQualifiedName> def(MySQLGetDefaultDatabaseName(context));
        container->SetDefaultDatabaseName(def.get());
    }
    if (Empty(database)) {
        // With neither a given nor a current database, the objects of every listed database are
        // loaded. Each nested call gets a name from the list, so it goes past this branch and does
        // not list the databases again.
        if (Empty(container->DefaultDatabaseName())) {
            TSQLQualifiedNamesList names(context);
            MySQLGetDatabasesList(context, names);
            bool any = false;
            // The call stands on the left of || so that it runs for each database. The other way
            // round, the first success would keep the remaining databases from being loaded.
            for (int i = 0; i < names.Count(); ++i)
                any = MySQLLoadMetadataObjects(context, container, filter, names.GetItem(i))
                      || any;
            return any;
        }
        // The nested call gets its own copy of the name and so does not depend on the object held
        // by the container.
        TastPtr<TSQLQualifiedName> def(
            CloneQualifiedName(container->DefaultDatabaseName(), context));
        return MySQLLoadMetadataObjects(context, container, filter, def.get());
    }
    // This affects what Fetch is told, not what is queried. For the default database Fetch gets no
    // name, for another one it gets the name; the SQL below names the database in both cases.
    const TSQLQualifiedName *fetchDatabase =
        context->SameQualifiedNames(database, container->DefaultDatabaseName()) ? nullptr
                                                                                : database;
    // Servers from version 5 on have information_schema, which also tells tables from views.
    // Version 8.0.33 counts as 80033 and takes this branch; an unknown version counts as 30000 and
    // takes the one below.
    if (MySQLGetServerVersion(provider) > 49999
        && context->ObjectExists(QStringLiteral("information_schema.tables"))) {
        TztMetadataObjectFetcherFromQuery f(context);
        // "=": a database name is a name, not a pattern (my_db never lists myxdb).
        f.SQL = QStringLiteral("select table_name,table_type from information_schema.tables "
                               "where table_schema = ")
                + SQLStringLiteral(database->GetUnquotedSQL(), MySQLBackslashEscapes(provider));
        f.NameFieldName = QStringLiteral("table_name");
        f.TypeFieldName = QStringLiteral("table_type");
        f.TableTypeValue = QStringLiteral("BASE TABLE");
        f.SystemTableTypeValue = QStringLiteral("SYSTEM TABLE");
        f.ViewTypeValue = QStringLiteral("VIEW");
        f.SystemViewTypeValue = QStringLiteral("SYSTEM VIEW");
        return FetchObjects(f, container, filter, fetchDatabase);
    }
    // "Show tables" returns names without a type and calls its column after the database. No
    // column name is set here for that reason, and the objects are created as tables.
    TztMySQLMetadataObjectFetcherFromQuery f(context);
    f.SQL = QStringLiteral("show tables from ") + database->GetSQL();
    f.DefaultObjectClass = &TztMetadataTable::StaticClass;
    return FetchObjects(f, container, filter, fetchDatabase);
}

bool MySQLLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    TztBaseMetadataProvider *provider = Provider(context);
    if (!CanRun(provider)
        || !context->ObjectExists(QStringLiteral("information_schema.key_column_usage")))
        return false;
    const bool escapes = MySQLBackslashEscapes(provider);
    QString condition;
    // The three cases are a given database, the current one and, when there is neither, a pattern
    // that matches every schema. For shop the condition reads "= 'shop'". It restricts the side
    // that holds the foreign key; the referenced table may be in another database.
    if (!Empty(database)) {
        condition = QStringLiteral("= ") + SQLStringLiteral(database->GetUnquotedSQL(), escapes);
    } else {
        TastPtr<TSQLQualifiedName> def(MySQLGetDefaultDatabaseName(context));
        condition = def ? QStringLiteral("= ") + SQLStringLiteral(def->GetUnquotedSQL(), escapes)
                        : QStringLiteral("like '%'");
    }
    // The relation goes on the referenced table, as every server's does; the rows of primary
    // and unique keys reference no table and are skipped.
    TztMetadataRelationsFetcherFromQuery f(context);
    // This server puts the referenced table and column into the same row as the foreign key
    // column, so one view is enough and no join by position is needed. The aliases are those of
    // the shared information-schema query, which lets the same column helper serve both.
    f.SQL = QStringLiteral(
                "select  cast(kcu.REFERENCED_TABLE_SCHEMA as char(255)) as PK_TABLE_DATABASE,  "
                "cast(kcu.REFERENCED_TABLE_NAME as char(255)) as PK_TABLE_NAME,  "
                "cast(kcu.REFERENCED_COLUMN_NAME as char(255)) as PK_FIELD_NAME,  "
                "cast(kcu.TABLE_SCHEMA as char(255)) as FK_TABLE_DATABASE,  "
                "cast(kcu.TABLE_NAME as char(255)) as FK_TABLE_NAME,  cast(kcu.COLUMN_NAME as "
                "char(255)) as FK_FIELD_NAME,  kcu.ORDINAL_POSITION as ORDINAL from  "
                "INFORMATION_SCHEMA.KEY_COLUMN_USAGE kcu where  kcu.TABLE_SCHEMA ")
            + condition
            + QStringLiteral(" order by   PK_TABLE_DATABASE,   PK_TABLE_NAME,   "
                             "FK_TABLE_DATABASE,   FK_TABLE_NAME,   ORDINAL");
    InformationSchemaRelationColumns(f, false);
    return FetchRelations(f, container, filter, database);
}

// ---- Oracle -------------------------------------------------------------------------------

int OracleIsSupportConnectedServer(TztBaseMetadataProvider *provider)
{
    // The row limit keeps the probe to one line of the version view. A readable view whose first
    // column mentions Oracle gives 2, other text gives 1, and a server without the view, or a user
    // who may not read it, gives 0.
    return Probe(provider, QStringLiteral("select * from sys.V_$VERSION at where RowNum<2"),
                 [](TDataSet *ds) {
                     return ds->FieldCount() > 0
                                    && ColumnText(ds->Field(0)).contains(QLatin1String("Oracle"))
                                ? 2
                                : 1;
                 });
}

bool OracleGetDefaultSchemaNames(TztBaseSQLContext *context, TSQLIdentifiersCollection &names)
{
    TztBaseMetadataProvider *provider = Provider(context);
    if (!CanRun(provider))
        return false;
    // The current schema is asked for, not the user name, because a session can switch its schema.
    // A failed query and a NULL value both end in false with the list unchanged.
    std::unique_ptr<TDataSet> ds = TryOpen(
        provider, QStringLiteral("select sys_context('userenv','current_schema') from dual"));
    const QVariant v = FirstValue(ds.get());
    if (v.isNull())
        return false;
    names.AddIdentifierText(v.toString());
    return true;
}

bool OracleGetSchemasList(TztBaseSQLContext *context, TSQLIdentifiersCollection &names,
                          const TSQLQualifiedName *database)
{
    // The query lists the users of the connected server, and in Oracle a user and a schema are the
    // same thing. A given database would mean a link, for which this query has no answer, so it is
    // turned down.
    if (!Empty(database))
        return false;
    return LoadSchemaNames(context, names,
                           QStringLiteral("select USERNAME from ALL_USERS order by USERNAME"),
                           QStringLiteral("USERNAME"));
}

bool OracleLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    // Two routes follow. Without a database the local catalog is read with comments and synonyms;
    // with one, the same views are read through a database link, for tables and views alone.
    if (!CanRun(Provider(context))
        || !AllExist(context, {QStringLiteral("all_tables"), QStringLiteral("all_views")}))
        return false;
    static const char *const systemSchemas[] = {"SYS",    "SYSTEM", "OUTLN",  "WMSYS",
                                                "CTXSYS", "ORDSYS", "XDB",    "MDSYS",
                                                "TSMSYS", "LBACSYS"};
    QStringList schemas;
    for (const char *s : systemSchemas)
        schemas << QString::fromLatin1(s);
    // Runs one catalog query with the settings shared by all of them. The configure function sets
    // extra columns before the query runs. The database is a parameter because the link route
    // passes a converted name instead of the one given.
    auto fetch = [&](const QString &sql, const char *schema, const char *name,
                     TztMetaClass cls, const QStringList &system, const TSQLQualifiedName *db,
                     auto configure) {
        TztMetadataObjectFetcherFromQuery f(context);
        f.SQL = sql;
        f.SchemaFieldName = QString::fromLatin1(schema);
        f.NameFieldName = QString::fromLatin1(name);
        f.DefaultObjectClass = cls;
        f.AddSystemSchemas(system);
        configure(f);
        return FetchObjects(f, container, filter, db);
    };
    auto none = [](TztMetadataObjectFetcherFromQuery &) {};
    if (Empty(database)) {
        // The outer join keeps tables that have no comment. The join is wrapped as a derived table
        // so that the filter condition meets plain OWNER and TABLE_NAME columns and not two tables
        // that both have them. Without the table list the load counts as failed.
        if (!fetch(QStringLiteral("select * from (select t.owner as owner, t.table_name as "
                                  "table_name, c.comments as comments from all_tables t, "
                                  "all_tab_comments c where (t.owner=c.owner(+))and(t.table_name="
                                  "c.table_name(+))) tables where (")
                       + ztTablesFilterPlaceholder + QLatin1Char(')'),
                   "OWNER", "TABLE_NAME", &TztMetadataTable::StaticClass, schemas, database,
                   [](auto &f) { f.LongDescriptionFieldName = QStringLiteral("COMMENTS"); }))
            return false;
        // A failure from here on still returns true because the tables are loaded. When the views
        // fail, the synonym query is not tried.
        if (!fetch(QStringLiteral("select * from (select t.owner as owner, t.view_name as "
                                  "view_name, c.comments as comments from all_views t, "
                                  "all_tab_comments c where (t.owner=c.owner(+))and(t.view_name="
                                  "c.table_name(+))) views where (")
                       + ztViewsFilterPlaceholder + QLatin1Char(')'),
                   "OWNER", "VIEW_NAME", &TztMetadataView::StaticClass, schemas, database,
                   [](auto &f) { f.LongDescriptionFieldName = QStringLiteral("COMMENTS"); }))
            return true;
        // The join with all_objects keeps synonyms whose target is a table, a view or another
        // synonym and drops those for packages, sequences and the like, which cannot be read from.
        fetch(QStringLiteral("select * from (select s.owner, s.synonym_name, s.table_owner, "
                             "s.table_name, s.db_link from all_synonyms s, all_objects o where "
                             "s.table_owner=o.owner and s.table_name=o.object_name and "
                             "o.object_type in ('TABLE','VIEW','SYNONYM')) where (")
                  + ztSynonymsFilterPlaceholder + QLatin1Char(')'),
              "OWNER", "SYNONYM_NAME", &TztMetadataSynonym::StaticClass, schemas, database,
              [](auto &f) {
                  // The target of a synonym is given in three columns. The link name stands in for
                  // the database, in line with the meaning a database name has in the link route
                  // below.
                  f.ReferencedDatabaseFieldName = QStringLiteral("DB_LINK");
                  f.ReferencedSchemaFieldName = QStringLiteral("TABLE_OWNER");
                  f.ReferencedObjectFieldName = QStringLiteral("TABLE_NAME");
              });
        return true;
    }
    // A database argument names a database link.
    const bool linkOnly = database->PartCount() == 0 && database->DatabaseLink;
    // A link can be written in two ways: as a link token without name parts, or as one plain
    // identifier. Everything else is refused. The test for an identifier token is also what the
    // cast further down relies on.
    const bool onePart = database->PartCount() == 1 && !database->DatabaseLink
                         && dynamic_cast<TastTokenIdentifier *>(database->LastPart());
    if (!linkOnly && !onePart)
        return false;
    // Works on a copy so that the caller's name stays as it was. The one-part form is turned into
    // the token form by moving the part over: ExtractLastPart hands the node out, and release
    // passes its ownership on to the link field. Afterwards both forms look the same to the code
    // below.
    TastPtr<TSQLQualifiedName> link(CloneQualifiedName(database, context));
    if (onePart) {
        TastPtr<TastNode> part(link->ExtractLastPart());
        link->DatabaseLink = static_cast<TastToken *>(part.release());
    }
    // Over a link the system schemas are given in two spellings, for example SYS and the quoted
    // lower-case "sys", with information_schema added. The local list stays unchanged because the
    // additions go into a copy.
    QStringList linkSchemas = schemas;
    for (const QString &s : schemas)
        linkSchemas << QLatin1Char('"') + s.toLower() + QLatin1Char('"');
    linkSchemas << QStringLiteral("information_schema");
    TastPtr<TSQLQualifiedName> linkName(new TSQLQualifiedName(context));
    linkName->DatabaseLink = CloneToken(link->DatabaseLink, context);
    const QString linkText = GetNodeSQL(link->DatabaseLink, context->SQLBuilderExpanded());
    // For a link named sales the text reads "select * from all_tables@sales where", followed by
    // the filter. The view's own columns are used directly, so no derived table and no extra
    // settings are needed.
    if (!fetch(QStringLiteral("select * from all_tables@") + linkText + QStringLiteral(" where ")
                   + ztTablesFilterPlaceholder,
               "OWNER", "TABLE_NAME", &TztMetadataTable::StaticClass, linkSchemas, link.get(),
               none))
        return false;
    // The result is dropped for the same reason as on the local route: the tables are already
    // there.
    fetch(QStringLiteral("select * from all_views@") + linkText + QStringLiteral(" where ")
              + ztViewsFilterPlaceholder,
          "OWNER", "VIEW_NAME", &TztMetadataView::StaticClass, linkSchemas, link.get(), none);
    return true;
}

namespace {

struct TztConstraintColumnRow
{
    // One column of a constraint as the catalog lists it. Table is held here and not on the
    // constraint, so the table of a constraint is known once it has at least one column row.
    QString Owner, Name, Table, Column;
    qint64 Position = 0;
};

struct TztConstraintRow
{
    // RefOwner and RefName point from a foreign key to the constraint it refers to and are empty
    // for primary and unique keys. Columns stay in the order in which the query delivers them, by
    // position, and the pairing of key and child columns depends on that order.
    QString Owner, Name, Type, RefOwner, RefName;
    std::vector<TztConstraintColumnRow> Columns;
};

} // namespace

bool OracleLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                 TztMetadataFilter *, const TSQLQualifiedName *)
{
    TztBaseMetadataProvider *provider = Provider(context);
    if (!CanRun(provider)
        || !AllExist(context, {QStringLiteral("all_constraints"),
                               QStringLiteral("all_cons_columns")}))
        return false;
    // Constraints and their columns are read by two simple queries and joined in memory. One try
    // block covers reading and building: an Exception gives false, and relations added before it
    // stay on their objects.
    try {
        std::vector<TztConstraintRow> constraints;
        // Owner and name compare as quoted identifiers: the catalog holds exact texts.
        auto find = [&](const QString &owner, const QString &name) -> TztConstraintRow * {
            // A linear search with an exact text comparison, run for each column row and each
            // foreign key. It returns a pointer into the vector, which stays valid because no
            // constraint is added after the first query has been read.
            for (TztConstraintRow &c : constraints)
                if (c.Owner == owner && c.Name == name)
                    return &c;
            return nullptr;
        };
        std::unique_ptr<TDataSet> ds = provider->OpenQuery(QStringLiteral(
            "select owner,constraint_name,constraint_type,r_owner,r_constraint_name from "
            "all_constraints where (constraint_type in ('R','P','U'))"));
        if (!ds->Eof()) {
            // The fields are looked up once, before the loop, and then deliver the values of
            // whichever row is current. They belong to this data set and must not be used after it
            // is replaced.
            TField *owner = ds->FieldByName(QStringLiteral("Owner"));
            TField *name = ds->FieldByName(QStringLiteral("constraint_name"));
            TField *type = ds->FieldByName(QStringLiteral("constraint_type"));
            TField *rOwner = ds->FieldByName(QStringLiteral("r_owner"));
            TField *rName = ds->FieldByName(QStringLiteral("r_constraint_name"));
            for (; !ds->Eof(); ds->Next()) {
                // R is a foreign key, P a primary key and U a unique key. The last two are needed
                // as possible targets of the first.
                const QString t = ColumnText(type);
                if (t == QLatin1String("R") || t == QLatin1String("P") || t == QLatin1String("U"))
                    constraints.push_back({ColumnText(owner), ColumnText(name), t,
                                           ColumnText(rOwner), ColumnText(rName), {}});
            }
        }
        // The second result is opened before the first is released by this assignment, so for a
        // moment both are open. The sort order is part of the method: column rows are appended as
        // they come and are not sorted later.
        ds = provider->OpenQuery(QStringLiteral(
            "select owner,constraint_name,table_name,column_name,position from all_cons_columns "
            "order by owner,constraint_name,table_name,position"));
        if (!ds->Eof()) {
            TField *owner = ds->FieldByName(QStringLiteral("owner"));
            TField *name = ds->FieldByName(QStringLiteral("constraint_name"));
            TField *table = ds->FieldByName(QStringLiteral("table_name"));
            TField *column = ds->FieldByName(QStringLiteral("column_name"));
            TField *position = ds->FieldByName(QStringLiteral("position"));
            for (; !ds->Eof(); ds->Next()) {
                // Check constraints list their columns without a position. They are left out here,
                // and rows of constraints that are not in the list are dropped by the search
                // below.
                if (position->IsNull())
                    continue;
                if (TztConstraintRow *c = find(ColumnText(owner), ColumnText(name)))
                    c->Columns.push_back({ColumnText(owner), ColumnText(name), ColumnText(table),
                                          ColumnText(column), ColumnInt(position)});
            }
        }
        // The query is closed before the container is worked on, as nothing more is read from it.
        ds.reset();
        TastPtr<TastTokenIdentifier> keyName(new TastTokenIdentifier(context));
        TastPtr<TastTokenIdentifier> keySchema(new TastTokenIdentifier(context));
        TastPtr<TSQLQualifiedName> field(new TSQLQualifiedName(context));
        for (const TztConstraintRow &c : constraints) {
            // Only foreign keys start a relation. Without a full reference to the other constraint
            // there is nothing to look up.
            if (c.Type != QLatin1String("R") || c.RefOwner.isEmpty() || c.RefName.isEmpty())
                continue;
            const TztConstraintRow *key = find(c.RefOwner, c.RefName);
            // The referenced key can be absent from the list when the user may not see it. The
            // tests for columns and for equal counts also guard the code below, which takes the
            // first column of both sides and walks them with one index.
            if (!key || c.Columns.empty() || key->Columns.size() != c.Columns.size())
                continue;
            keyName->SetText(key->Columns.front().Table);
            // The catalog holds names exactly as stored, so they are compared as case-sensitive
            // identifiers. Folding would mix up a table created as "Orders" with one named ORDERS.
            keyName->SetCaseSensitive(true);
            keySchema->SetText(key->Columns.front().Owner);
            keySchema->SetCaseSensitive(true);
            TztMetadataObject *object =
                container->FindObjectByParts(keyName.get(), keySchema.get(), nullptr);
            // A referenced table that was not loaded, for instance because the object filter left
            // it out, has no place to hang a relation on, so the foreign key is passed over.
            if (!object)
                continue;
            TztMetadataRelationsList *relations = object->GetRelations();
            TztMetadataRelation *relation = relations->AddRelation();
            // One token serves first for the child table and then for its owner, and the field
            // name in the loop is reused in the same way. This relies on the setters and AddName
            // copying what they are given.
            TastPtr<TastTokenIdentifier> id(new TastTokenIdentifier(
                context, true, c.Columns.front().Table));
            relation->SetChildName(id.get());
            id->SetText(c.Columns.front().Owner);
            relation->SetChildSchema(id.get());
            // Key and child columns with the same index form a pair. For a key (ID, LINE) and a
            // foreign key (ORDER_ID, LINE_NO) the relation gets ID with ORDER_ID and LINE with
            // LINE_NO.
            for (size_t i = 0; i < c.Columns.size(); ++i) {
                field->Clear();
                field->AppendIdentifier(key->Columns[i].Column, true);
                relation->KeyFields()->AddName(field.get());
                field->Clear();
                field->AppendIdentifier(c.Columns[i].Column, true);
                relation->ChildFields()->AddName(field.get());
            }
            // The new relation is already in the list, so the search finds at least an equal one.
            // With three entries an index of 2 is the new relation itself, which stays; an index
            // of 0 means that an equal one existed before, and the last entry is deleted. This
            // lets relations be loaded again without doubling them.
            const int j = relations->IndexOfRelation(
                relation->KeyFields(), relation->ChildSchemaName(), nullptr,
                relation->ChildFields(), relation->ChildObjectName());
            if (j >= 0 && j < relations->GetCount() - 1)
                relations->Delete(relations->GetCount() - 1);
        }
    } catch (const Exception &) {
        return false;
    }
    return true;
}

// ---- PostgreSQL ---------------------------------------------------------------------------

int PostgreSQLIsSupportConnectedServer(TztBaseMetadataProvider *provider)
{
    // The sub-select takes one row: a catalog of many relations must not fail the probe.
    return Probe(provider,
                 QStringLiteral("select cast(version() as char(10)), (select 1 from "
                                "pg_catalog.pg_class limit 1) as t"),
                 [](TDataSet *ds) {
                     if (ds->Eof() || ds->FieldCount() == 0)
                         return 1;
                     // The cast to ten characters cuts the version text down to exactly the
                     // product name, which has ten letters, so an equality test is enough and the
                     // version number does not matter.
                     return ColumnText(ds->Field(0)) == QLatin1String("PostgreSQL") ? 2 : 1;
                 });
}

TSQLQualifiedName *PostgreSQLGetDefaultDatabaseName(TztBaseSQLContext *context)
{
    // The last argument marks the name as quoted: the function returns the database name as
    // stored, and PostgreSQL would fold an unquoted name to lower case.
    return FirstValueAsName(
        context, QStringLiteral("select cast(current_database() as varchar(255))"), true);
}

bool PostgreSQLGetDefaultSchemaNames(TztBaseSQLContext *context,
                                     TSQLIdentifiersCollection &names)
{
    TztBaseMetadataProvider *provider = Provider(context);
    if (!CanRun(provider))
        return false;
    // The argument true also returns schemas that are searched implicitly, such as pg_catalog. The
    // array is joined with semicolons because the result is read as one text: "pg_catalog;public"
    // becomes two names in search order.
    std::unique_ptr<TDataSet> ds = TryOpen(
        provider,
        QStringLiteral("select cast(array_to_string(current_schemas(true),';') as varchar(255))"));
    const QVariant v = FirstValue(ds.get());
    if (v.isNull())
        return false;
    for (const QString &piece : v.toString().split(u';'))
        if (!piece.trimmed().isEmpty())
            names.AddIdentifierText(piece.trimmed());
    return true;
}

bool PostgreSQLGetSchemasList(TztBaseSQLContext *context, TSQLIdentifiersCollection &names,
                              const TSQLQualifiedName *database)
{
    // A connection sees the schemas of its own database, so a request that names a database is
    // refused without comparing it with the current one.
    if (!Empty(database))
        return false;
    return LoadSchemaNames(
        context, names,
        QStringLiteral("select nspname as name from pg_catalog.pg_namespace order by name"),
        QStringLiteral("name"));
}

bool PostgreSQLLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                                   TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    if (!CanRun(Provider(context)) || !Empty(database)
        || !context->ObjectExists(QStringLiteral("pg_catalog.pg_class")))
        return false;
    TztPgSQLMetadataObjectFetcherFromQuery f(context);
    // Wrapped as a derived table so that the filter conditions see SCHEMANAME and TABLENAME.
    f.SQL = QStringLiteral("select * from (select ns.nspname as SCHEMANAME, c.relname as "
                           "TABLENAME, c.relkind as TABLETYPE from pg_catalog.pg_class c   inner "
                           "join pg_catalog.pg_namespace ns on c.relnamespace=ns.oid) q where "
                           "(TABLETYPE='v' and ")
            + ztViewsFilterPlaceholder + QStringLiteral(")or   (TABLETYPE='r' and ")
            + ztTablesFilterPlaceholder + QLatin1Char(')');
    f.SchemaFieldName = QStringLiteral("SCHEMANAME");
    f.NameFieldName = QStringLiteral("TABLENAME");
    f.TypeFieldName = QStringLiteral("TABLETYPE");
    // The catalog marks a view with v and an ordinary table with r. The query selects these two
    // kinds with a separate filter placeholder for each.
    f.ViewTypeValue = QStringLiteral("v");
    f.TableTypeValue = QStringLiteral("r");
    f.DefaultObjectClass = &TztMetadataTable::StaticClass;
    f.AddSystemSchemas({QStringLiteral("pg_catalog"), QStringLiteral("information_schema")});
    return FetchObjects(f, container, filter, database);
}

bool PostgreSQLLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                     TztMetadataFilter *filter,
                                     const TSQLQualifiedName *database)
{
    TastPtr<TSQLQualifiedName> def(PostgreSQLGetDefaultDatabaseName(context));
    // A database is accepted when it is the current one or when the current one could not be found
    // out. A different one is refused because the catalog read here covers the connected database
    // alone. The lookup gives nil when SQL cannot run, so it may stand before that test.
    if (!Empty(database) && def && !context->SameQualifiedNames(database, def.get()))
        return false;
    if (!CanRun(Provider(context))
        || !AllExist(context, {QStringLiteral("INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS"),
                               QStringLiteral("INFORMATION_SCHEMA.KEY_COLUMN_USAGE")}))
        return false;
    // The relation goes on the referenced table (confrelid), as every server's does.
    TztMetadataRelationsFetcherFromQuery f(context);
    f.SQL = QStringLiteral(
        "select   current_database() as PK_TABLE_DATABASE,   fn.nspname as PK_TABLE_SCHEMA,  "
        "ft.relname as PK_TABLE_NAME,   array_to_string(ARRAY(select attname from "
        "pg_catalog.pg_attribute where attrelid=ft.oid and ARRAY[attnum] <@ c.confkey),';') as "
        "pk_field_name,   current_database() as FK_TABLE_DATABASE,   kn.nspname as "
        "FK_TABLE_SCHEMA,   kt.relname as FK_TABLE_NAME,   array_to_string(ARRAY(select attname "
        "from pg_catalog.pg_attribute where attrelid=kt.oid and ARRAY[attnum] <@ "
        "c.conkey),';') as fk_field_name from pg_catalog.pg_constraint c   inner join "
        "pg_catalog.pg_class kt on c.conrelid=kt.oid   inner join pg_catalog.pg_namespace kn on "
        "kt.relnamespace=kn.oid   inner join pg_catalog.pg_class ft on c.confrelid=ft.oid   "
        "inner join pg_catalog.pg_namespace fn on ft.relnamespace=fn.oid where c.contype='f'");
    SetColumns(f, {.KeyDatabase = "PK_TABLE_DATABASE",
                   .KeySchema = "PK_TABLE_SCHEMA",
                   .KeyTable = "PK_TABLE_NAME",
                   .KeyColumn = "PK_FIELD_NAME",
                   .ChildDatabase = "FK_TABLE_DATABASE",
                   .ChildSchema = "FK_TABLE_SCHEMA",
                   .ChildTable = "FK_TABLE_NAME",
                   .ChildColumn = "FK_FIELD_NAME"});
    // Each row describes a whole foreign key, with its column names joined in one text such as
    // "id;line". The fetcher needs the separator to split them, and must match the one in the
    // query; for the same reason no ordinal column is set.
    f.FieldListSeparator = QStringLiteral(";");
    return FetchRelations(f, container, filter, database);
}

// ---- InterBase and Firebird ---------------------------------------------------------------

namespace {

int RelationsProbe(TztBaseMetadataProvider *provider, int answer)
{
    // InterBase and Firebird both have this catalog table and another server raises on it. The
    // caller says what success is worth: 2 for InterBase and 1 for Firebird.
    return Probe(provider, QStringLiteral("select * from rdb$relations"),
                 [answer](TDataSet *) { return answer; });
}

bool IbLoadObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                   TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    // These servers have one database per connection and no schemas, so a given database is
    // refused and no schema column is set on the fetchers.
    if (!CanRun(Provider(context)) || !Empty(database)
        || !context->ObjectExists(QStringLiteral("rdb$relations")))
        return false;
    auto fetch = [&](const QString &sql, TztMetaClass cls, bool system) {
        TztMetadataObjectFetcherFromQuery f(context);
        f.SQL = sql;
        f.NameFieldName = QStringLiteral("TABLE_NAME");
        if (system) {
            // The system flag is a column of the tables and views catalog, and the value 1 marks
            // the server's own objects. The procedure query does not return it, so its call passes
            // false and the two fields stay unset.
            f.SystemFieldName = QStringLiteral("TABLE_SYSTEM");
            f.SystemValue = 1;
        }
        f.DefaultObjectClass = cls;
        // Names are fixed-length texts padded with blanks.
        f.TrimNames = true;
        return FetchObjects(f, container, filter, database);
    };
    // Tables and views share one catalog table. A view has its compiled definition in RDB$VIEW_BLR
    // and a table has NULL there, which separates the two queries. Tables decide the result; the
    // later steps can fail without changing it.
    if (!fetch(QStringLiteral("select rdb$relation_name table_name,rdb$system_flag table_system "
                              "from rdb$relations where rdb$view_blr is null"),
               &TztMetadataTable::StaticClass, true))
        return false;
    if (!fetch(QStringLiteral("select rdb$relation_name table_name,rdb$system_flag table_system "
                              "from rdb$relations where rdb$view_blr is not null"),
               &TztMetadataView::StaticClass, true))
        return true;
    if (context->ObjectExists(QStringLiteral("RDB$PROCEDURES")))
        fetch(QStringLiteral("select RDB$PROCEDURE_NAME as TABLE_NAME from RDB$PROCEDURES"),
              &TztMetadataProcedure::StaticClass, false);
    return true;
}

bool IbLoadRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                     TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    if (!CanRun(Provider(context)) || !Empty(database)
        || !AllExist(context, {QStringLiteral("rdb$indices"),
                               QStringLiteral("rdb$index_segments")}))
        return false;
    TztMetadataRelationsFetcherFromQuery f(context);
    // A foreign key has its own index, and RDB$FOREIGN_KEY of that index names the index of the
    // key it refers to. So pt is the referenced side and ct the child side, and the segments of
    // both list the columns. Matching the segment positions pairs the first column with the first
    // and the second with the second.
    f.SQL = QStringLiteral(
        "select pt.RDB$RELATION_NAME as PK_TABLE_NAME, pc.RDB$FIELD_NAME as PK_FIELD_NAME, "
        "ct.RDB$RELATION_NAME as FK_TABLE_NAME, cc.RDB$FIELD_NAME as FK_FIELD_NAME, "
        "cc.RDB$FIELD_POSITION as ORDINAL from rdb$indices pt, rdb$index_segments pc, rdb$indices "
        "ct, rdb$index_segments cc where pt.RDB$INDEX_NAME=ct.RDB$FOREIGN_KEY and "
        "pc.RDB$INDEX_NAME=pt.RDB$INDEX_NAME and cc.RDB$INDEX_NAME=ct.RDB$INDEX_NAME and "
        "pc.RDB$FIELD_POSITION=cc.RDB$FIELD_POSITION");
    SetColumns(f, {.KeyTable = "PK_TABLE_NAME",
                   .KeyColumn = "PK_FIELD_NAME",
                   .ChildTable = "FK_TABLE_NAME",
                   .ChildColumn = "FK_FIELD_NAME",
                   .Ordinal = "ORDINAL"});
    f.TrimNames = true;
    return FetchRelations(f, container, filter, database);
}

} // namespace

int InterbaseIsSupportConnectedServer(TztBaseMetadataProvider *provider)
{
    return RelationsProbe(provider, 2);
}

int FirebirdIsSupportConnectedServer(TztBaseMetadataProvider *provider)
{
    // The catalog does not tell Firebird from InterBase.
    return RelationsProbe(provider, 1);
}

bool InterbaseLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                                  TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    return IbLoadObjects(context, container, filter, database);
}

bool FirebirdLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                                 TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    return IbLoadObjects(context, container, filter, database);
}

bool InterbaseLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                    TztMetadataFilter *filter,
                                    const TSQLQualifiedName *database)
{
    return IbLoadRelations(context, container, filter, database);
}

bool FirebirdLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                   TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    return IbLoadRelations(context, container, filter, database);
}

namespace {

/// RDB$NULL_FLAG is 1 for a NOT NULL column and NULL otherwise; the key position counts from
/// 0, so any value marks a key column.
class TIbFieldsFetcher : public TztMetadataFieldsFetcherFromQuery
{
public:
    using TztMetadataFieldsFetcherFromQuery::TztMetadataFieldsFetcherFromQuery;
    // The column behind this value says NOT NULL, the opposite of what is asked, so a value of 1
    // gives false and NULL gives true. Reading it as an ordinary yes or no would turn the answer
    // around.
    bool GetNullable() override
    {
        const QVariant value = GetNullableValue();
        return !value.isValid() || value.isNull();
    }
    // Tests for the presence of a value and not its size, since the first key column has position
    // 0, which would otherwise read as no. Columns outside the key get NULL from the outer join in
    // the fields query.
    bool GetPrimaryKey() override
    {
        const QVariant value = GetPrimaryKeyValue();
        return value.isValid() && !value.isNull();
    }
    QString GetLongDescription() override
    {
        return TztMetadataFieldsFetcherFromQuery::GetLongDescription().trimmed();
    }
};

} // namespace

QString InterbaseFieldsQuery(const QString &name)
{
    QString body = name;
    // The name is placed between single quotes in the query, so a quote inside it is doubled:
    // O'NEIL becomes O''NEIL. Without this the literal would end early.
    body.replace(QLatin1Char('\''), QStringLiteral("''"));
    // The outer joins lead from the table's primary key constraint to its index and the index
    // columns, so a column outside the key, or a table without one, still gives its row. The inner
    // join turns the numeric type code into the type's name. Rows come in the order of the columns
    // in the table.
    return QStringLiteral(
               "Select r.RDB$FIELD_NAME As field_name, tn.RDB$TYPE_NAME As field_type, "
               "f.RDB$FIELD_LENGTH As field_length, f.RDB$FIELD_PRECISION As field_precision, "
               "f.RDB$FIELD_SCALE As field_scale, r.RDB$NULL_FLAG As field_not_null_constraint, "
               "r.RDB$DEFAULT_VALUE As field_default_value, iseg.RDB$FIELD_POSITION As "
               "field_pk, r.RDB$DESCRIPTION As field_description From RDB$RELATION_FIELDS r "
               "Left Join RDB$FIELDS f On r.RDB$FIELD_SOURCE = f.RDB$FIELD_NAME "
               "Left Join RDB$RELATION_CONSTRAINTS c On r.RDB$RELATION_NAME = "
               "c.RDB$RELATION_NAME And c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
               "Left Join RDB$INDICES i On i.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
               "Left Join RDB$INDEX_SEGMENTS iseg On iseg.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
               "And r.RDB$FIELD_NAME = iseg.RDB$FIELD_NAME "
               "Inner Join RDB$TYPES tn On tn.RDB$TYPE = f.RDB$FIELD_TYPE "
               "And tn.RDB$FIELD_NAME = 'RDB$FIELD_TYPE' "
               "Where r.RDB$RELATION_NAME = '")
           + body + QStringLiteral("' Order By r.RDB$FIELD_POSITION");
}

void InterbaseLoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object)
{
    // The query compares with the stored text, so the name is rendered without quotes. An object
    // that has no name token gives its name as a string instead.
    const QString name =
        object->ObjectName()
            ? GetNodeSQL(object->ObjectName(), context->SQLBuilderExpandedQuoteNone())
            : object->GetObjectNameStr();
    // Six tables take part in the query and each is tested first. The function has no result, so
    // the caller sees an object without newly loaded fields when one of them cannot be found.
    for (const char *table : {"RDB$RELATION_FIELDS", "RDB$FIELDS", "RDB$RELATION_CONSTRAINTS",
                              "RDB$INDICES", "RDB$INDEX_SEGMENTS", "RDB$TYPES"})
        if (!context->ObjectExists(QString::fromLatin1(table)))
            return;   // another server, or no right to read it: nothing is loaded
    TIbFieldsFetcher fetcher(context);
    fetcher.SQL = InterbaseFieldsQuery(name);
    fetcher.TrimNames = true;
    fetcher.NameFieldName = QStringLiteral("field_name");
    fetcher.FieldTypeFieldName = QStringLiteral("field_type");
    fetcher.SizeFieldName = QStringLiteral("field_length");
    fetcher.PrecisionFieldName = QStringLiteral("field_precision");
    fetcher.DefaultValueFieldName = QStringLiteral("field_default_value");
    fetcher.LongDescriptionFieldName = QStringLiteral("field_description");
    fetcher.PrimaryKeyFieldName = QStringLiteral("field_pk");
    fetcher.NullableFieldName = QStringLiteral("field_not_null_constraint");
    // The query runs as part of this call and there is no try block, so an error from the server
    // reaches the caller, unlike the object and relation loaders, which return false when their
    // query fails.
    fetcher.Fetch(object->GetFields());
}

// ---- DB2 ----------------------------------------------------------------------------------

int DB2IsSupportConnectedServer(TztBaseMetadataProvider *provider)
{
    // This one-row table belongs to DB2, so being able to select from it is the proof and the row
    // itself is not read.
    return Probe(provider, QStringLiteral("select USER as USER_NAME from SYSIBM.SYSDUMMY1"),
                 [](TDataSet *) { return 2; });
}

TSQLQualifiedName *DB2GetDefaultDatabaseName(TztBaseSQLContext *context)
{
    if (!CanRun(Provider(context)) || !context->ObjectExists(QStringLiteral("SYSIBM.SYSDUMMY1")))
        return nullptr;
    return FirstValueAsName(
        context, QStringLiteral("select CURRENT_SERVER as CATALOG_NAME from SYSIBM.SYSDUMMY1"),
        false);
}

bool DB2GetDefaultSchemaNames(TztBaseSQLContext *context, TSQLIdentifiersCollection &names)
{
    TztBaseMetadataProvider *provider = Provider(context);
    if (!CanRun(provider) || !context->ObjectExists(QStringLiteral("SYSIBM.SYSDUMMY1")))
        return false;
    // Opened without a guard: an Exception reaches the caller here, while the same lookup for
    // Oracle or PostgreSQL would return false.
    std::unique_ptr<TDataSet> ds = provider->OpenQuery(
        QStringLiteral("select CURRENT SCHEMA as DEF_SCHEMA from SYSIBM.SYSDUMMY1"));
    const QVariant v = FirstValue(ds.get());
    if (v.isNull())
        return false;
    // The item is created by the collection and stays in its ownership; the pointer serves to fill
    // it in. The cast relies on the collection creating identifier tokens.
    auto *id = static_cast<TastTokenIdentifier *>(names.AddItem());
    id->SetText(v.toString());
    // The name counts as case-sensitive unless the syntax provider says that identifiers ignore
    // case. Without a syntax provider it is left insensitive.
    id->SetCaseSensitive(context->SyntaxProvider()
                         && context->SyntaxProvider()->GetIdentCaseSens() != icsNonSensitive);
    return true;
}

bool DB2GetSchemasList(TztBaseSQLContext *context, TSQLIdentifiersCollection &names,
                       const TSQLQualifiedName *database)
{
    if (!Empty(database))
        return false;
    return LoadSchemaNames(
        context, names,
        QStringLiteral("select SCHEMANAME as NAME from SYSCAT.SCHEMATA order by NAME"),
        QStringLiteral("NAME"));
}

namespace {

// Shared by the table query and the routine query below, so that both sort the same schemas under
// system objects.
const QStringList DB2SystemSchemas{QStringLiteral("syscat"),   QStringLiteral("sysfun"),
                                   QStringLiteral("sysibm"),   QStringLiteral("sysstat"),
                                   QStringLiteral("sysproc"),  QStringLiteral("systools"),
                                   QStringLiteral("sysibmadm")};

} // namespace

bool DB2LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                            TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    if (!CanRun(Provider(context)) || !context->ObjectExists(QStringLiteral("sysibm.systables")))
        return false;
    TastPtr<TSQLQualifiedName> def(DB2GetDefaultDatabaseName(context));
    const QString prefix =
        DatabasePrefix(context, database, def.get(), &TSQLQualifiedName::GetSQL);
    TztMetadataObjectFetcherFromQuery f(context);
    // One query covers tables, views and synonyms, each with its own type codes and its own filter
    // placeholder. The inner select gives the columns the names that the filter conditions and the
    // fetcher use, and also supplies the target of an alias. The closing words ask for a read-only
    // result.
    f.SQL =
        QStringLiteral("select * from   (select     cast(creator as varchar(254)) as "
                       "TABLE_SCHEMA,     cast(name as varchar(254)) as TABLE_NAME,     "
                       "cast(type as char(1)) as TABLE_TYPE,     cast(base_schema as "
                       "varchar(254)) as REF_TABLE_SCHEMA,     cast(base_name as varchar(254)) "
                       "as REF_TABLE_NAME    from ") +
        prefix +
        QStringLiteral("sysibm.systables) as q where (TABLE_TYPE in "
                       "('H','L','P','T','U'))and(") +
        ztTablesFilterPlaceholder + QStringLiteral(") or (TABLE_TYPE in ('V','W','M','S'))and(") +
        ztViewsFilterPlaceholder + QStringLiteral(") or (TABLE_TYPE in ('A','N'))and(") +
        ztSynonymsFilterPlaceholder + QStringLiteral(") for fetch only");
    f.SchemaFieldName = QStringLiteral("TABLE_SCHEMA");
    f.NameFieldName = QStringLiteral("TABLE_NAME");
    f.TypeFieldName = QStringLiteral("TABLE_TYPE");
    f.ReferencedSchemaFieldName = QStringLiteral("REF_TABLE_SCHEMA");
    f.ReferencedObjectFieldName = QStringLiteral("REF_TABLE_NAME");
    // The class does not follow the filter group in every case. Types S and N pass the query under
    // the view and synonym filters but are listed here as tables, so a change to one list has to
    // be weighed against the other.
    f.TableTypeValue = Values({"H", "L", "P", "N", "S", "T", "U"});
    f.ViewTypeValue = Values({"V", "W", "M"});
    f.SynonymTypeValue = QStringLiteral("A");
    f.AddSystemSchemas(DB2SystemSchemas);
    f.TrimNames = true;
    if (!FetchObjects(f, container, filter, database))
        return false;
    // Adds the functions that return a table, since they can stand in FROM; they are stored as
    // procedures. The routines have no type column for the fetcher, hence the default class. A
    // failure here leaves the tables and views in place and the result true.
    if (context->ObjectExists(QStringLiteral("sysibm.sysroutines"))) {
        TztMetadataObjectFetcherFromQuery r(context);
        r.SQL = QStringLiteral("select * from sysibm.sysroutines where routinetype = 'F' and "
                               "function_type = 'T' and (")
                + ztProceduresFilterPlaceholder + QStringLiteral(") FOR FETCH ONLY");
        r.SchemaFieldName = QStringLiteral("ROUTINESCHEMA");
        r.NameFieldName = QStringLiteral("ROUTINENAME");
        r.DefaultObjectClass = &TztMetadataProcedure::StaticClass;
        r.AddSystemSchemas(DB2SystemSchemas);
        r.TrimNames = true;
        FetchObjects(r, container, filter, database);
    }
    return true;
}

bool DB2LoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                              TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    if (!CanRun(Provider(context))
        || !context->ObjectExists(QStringLiteral("sysibm.sqlforeignkeys")))
        return false;
    TastPtr<TSQLQualifiedName> def(DB2GetDefaultDatabaseName(context));
    const QString prefix =
        DatabasePrefix(context, database, def.get(), &TSQLQualifiedName::GetSQL);
    TztMetadataRelationsFetcherFromQuery f(context);
    // The condition drops rows in which a column would refer to itself, meaning equal schema,
    // table and column. A table that refers to itself through another column, such as MANAGER_ID
    // to ID, stays in. The sort by KEY_SEQ keeps the columns of a key in order.
    f.SQL = QStringLiteral("select * from ") + prefix
            + QStringLiteral("sysibm.sqlforeignkeys where pktable_schem<>fktable_schem or "
                             "pktable_name<>fktable_name or pkcolumn_name<>fkcolumn_name order "
                             "by pktable_schem, pktable_name, fktable_schem, fktable_name, "
                             "key_seq for fetch only");
    // The query selects everything, so these are the view's own column names and not aliases
    // chosen here.
    SetColumns(f, {.KeySchema = "PKTABLE_SCHEM",
                   .KeyTable = "PKTABLE_NAME",
                   .KeyColumn = "PKCOLUMN_NAME",
                   .ChildSchema = "FKTABLE_SCHEM",
                   .ChildTable = "FKTABLE_NAME",
                   .ChildColumn = "FKCOLUMN_NAME",
                   .Ordinal = "KEY_SEQ"});
    return FetchRelations(f, container, filter, database);
}

// ---- Informix -----------------------------------------------------------------------------

int InformixIsSupportConnectedServer(TztBaseMetadataProvider *provider)
{
    // A readable systables gives 1 and not 2: the name is too plain to prove which server answers.
    return Probe(provider, QStringLiteral("select * from systables"),
                 [](TDataSet *) { return 1; });
}

bool InformixLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                                 TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    if (!CanRun(Provider(context)) || !Empty(database)
        || !context->ObjectExists(QStringLiteral("systables")))
        return false;
    // The type codes come from the query, but no texts for table or view are set here as the other
    // servers do; this fetcher class is the one made for Informix.
    TztIfxSQLMetadataObjectFetcherFromQuery f(context);
    f.SQL = QStringLiteral("select tabname as TABLE_NAME, owner as TABLE_OWNER, tabtype as "
                           "TABLE_TYPE from systables");
    f.SchemaFieldName = QStringLiteral("TABLE_OWNER");
    f.NameFieldName = QStringLiteral("TABLE_NAME");
    f.TypeFieldName = QStringLiteral("TABLE_TYPE");
    f.AddSystemSchemas({QStringLiteral("INFORMIX")});
    f.TrimNames = true;
    return FetchObjects(f, container, filter, database);
}

bool InformixLoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                                   TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    if (!CanRun(Provider(context)) || !Empty(database)
        || !AllExist(context, {QStringLiteral("syscolumns"), QStringLiteral("systables"),
                               QStringLiteral("sysconstraints"), QStringLiteral("sysreferences"),
                               QStringLiteral("sysindexes")}))
        return false;
    TztMetadataRelationsFetcherFromQuery f(context);
    // Constraints of type R are foreign keys. Through sysreferences each leads to the table it
    // refers to (ptabid), which is why systables is read twice: t is the child table that holds
    // the constraint and n is the referenced one.
    f.SQL = QStringLiteral(
        "select  n.owner as PK_SCHEMA_NAME,  n.tabname as PK_TABLE_NAME,  p.colname as "
        "PK_FIELD_NAME,  t.owner as FK_SCHEMA_NAME,  t.tabname as FK_TABLE_NAME,  c.colname as "
        "FK_FIELD_NAME,  p.colno as ORDINAL from syscolumns c,  systables t,  sysconstraints s,  "
        "sysreferences r,  systables n,  sysindexes i,  syscolumns p where t.tabid = c.tabid  AND "
        "t.tabid = s.tabid  AND s.constrtype = 'R'  AND i.idxname = s.idxname  AND i.part1 = "
        "c.colno  AND r.constrid = s.constrid  AND p.tabid = r.ptabid  AND p.colno = 1  AND "
        "n.tabid = r.ptabid ORDER BY t.tabname");
    SetColumns(f, {.KeySchema = "PK_SCHEMA_NAME",
                   .KeyTable = "PK_TABLE_NAME",
                   .KeyColumn = "PK_FIELD_NAME",
                   .ChildSchema = "FK_SCHEMA_NAME",
                   .ChildTable = "FK_TABLE_NAME",
                   .ChildColumn = "FK_FIELD_NAME",
                   .Ordinal = "ORDINAL"});
    f.TrimNames = true;
    return FetchRelations(f, container, filter, database);
}

// ---- SQLite -------------------------------------------------------------------------------

int SQLiteIsSupportConnectedServer(TztBaseMetadataProvider *provider)
{
    // The sqlite_master table exists in SQLite databases without being created, so a successful
    // query is enough and an empty database is recognised as well.
    return Probe(provider, QStringLiteral("select NAME from sqlite_master"),
                 [](TDataSet *) { return 2; });
}

bool SQLiteLoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter, const TSQLQualifiedName *database)
{
    if (!CanRun(Provider(context)))
        return false;
    // No name and main in upper or lower case all lead to main, the name SQLite gives the database
    // that was opened. Another name is taken as an attached database: archive gives "select * from
    // archive.sqlite_master".
    const QString given = Empty(database) ? QString() : database->GetExpandedSQL();
    const QString db = given.isEmpty() || given.compare(QLatin1String("main"),
                                                        Qt::CaseInsensitive) == 0
                           ? QStringLiteral("main")
                           : given;
    TztMetadataObjectFetcherFromQuery f(context);
    f.SQL = QStringLiteral("select * from ") + db + QStringLiteral(".sqlite_master");
    f.NameFieldName = QStringLiteral("NAME");
    f.TypeFieldName = QStringLiteral("TYPE");
    // The type texts are lower case in this table. It also lists indexes and triggers, for which
    // no type value is set here.
    f.TableTypeValue = QStringLiteral("table");
    f.ViewTypeValue = QStringLiteral("view");
    // No existence test comes first, so a database that is not attached shows up as a query that
    // raises, and the result is false.
    return FetchObjects(f, container, filter, database);
}

} // namespace Qb
