/*
 * Describes the SQL-92 dialect to the query builder: which scanner and parser read it, which
 * functions and set operators it adds to the base ones, and where metadata comes from. One flag,
 * off by default, steers the metadata calls. When it is on, objects, relations and the default
 * database are first asked of the shared SQL92 loaders, and the base provider answers whatever
 * they decline. Object fields have no such fallback here: they come from one query on the
 * INFORMATION_SCHEMA views or are left alone. Registration puts the class record in the global
 * provider list, whose factory then creates providers.
 */
#include "querybuilder/dialects/sql92/ztSQL92SynProvider.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataFieldsFetchers.h"
#include "querybuilder/core/ztQBUtils.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "querybuilder/dialects/sql92/SQL92Pars.h"
#include "querybuilder/dialects/sql92/SQL92Scan.h"

#include <QVariant>

#include <mutex>

namespace Qb {

// The provider list keeps the address of this record, so it must live as long as the program. The
// lambda is the factory that makes a provider for a given owner.
const TztSyntaxProviderClass TztSQL92SyntaxProvider::Class{
    "TztSQL92SyntaxProvider",
    [](TztObject *owner) -> TztBaseSyntaxProvider * { return new TztSQL92SyntaxProvider(owner); }};

TztSQL92SyntaxProvider::TztSQL92SyntaxProvider(TztObject *owner) : TztBaseSyntaxProvider(owner)
{
    SetIdentCaseSens(icsNonSensitive);
}

// A source of another dialect fails the cast and passes on only what the base class copies. The
// two settings go through their setters, so listeners hear of a changed flag but not of an equal
// one.
void TztSQL92SyntaxProvider::Assign(const TztBaseSyntaxProvider *source)
{
    TztBaseSyntaxProvider::Assign(source);
    if (auto *other = dynamic_cast<const TztSQL92SyntaxProvider *>(source)) {
        SetIdentCaseSens(other->GetIdentCaseSens());
        SetUseInformationSchema(other->m_useInformationSchema);
    }
}

const TztScannerClass *TztSQL92SyntaxProvider::GetScannerClass() const
{
    // A function-local static is built at the first call and outlives every caller, so the
    // returned pointer stays valid. The parser class below is kept the same way.
    static const TztScannerClass scannerClass{"SQL92Scanner", &NewScannerOf<SQL92Scanner>};
    return &scannerClass;
}

const TztParserClass *TztSQL92SyntaxProvider::GetParserClass() const
{
    static const TztParserClass parserClass{"SQL92Parser", &NewParserOf<SQL92Parser>};
    return &parserClass;
}

void TztSQL92SyntaxProvider::GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const
{
    // The base names go in first and the SQL-92 ones are added to them; without this call the
    // dialect would lose the base functions.
    TztBaseSyntaxProvider::GetBuiltinFunctionNames(list);
    for (const char *name :
         {"Position", "Char_Length", "Character_Length", "Octet_Length", "Bit_Length", "Extract",
          "SubString", "Upper", "Lower", "Convert", "Translate", "Trim", "Current_Time",
          "Current_Timestamp", "NullIf", "Coalesce"})
        list.AddBuiltinName(QString::fromLatin1(name));
}

void TztSQL92SyntaxProvider::GetUnionOperators(QStringList &list) const
{
    TztBaseSyntaxProvider::GetUnionOperators(list);
    list << QStringLiteral("Except") << QStringLiteral("Intersect");
}

QString TztSQL92SyntaxProvider::GetDisplayName() const
{
    return QStringLiteral("ANSI SQL92");
}

bool TztSQL92SyntaxProvider::IsTypeWithoutLength(const QString &typeName) const
{
    return SQL92IsTypeWithoutLength(typeName);
}

bool SQL92IsTypeWithoutLength(const QString &typeName)
{
    static const char *const withLength[] = {
        "char", "character", "nchar", "national char", "national character", "varchar",
        "char varying", "character varying", "nvarchar", "national char varying",
        "national character varying", "binary", "varbinary"};
    // Outer blanks are dropped and inner runs of white space become one blank, so "  National
    // CHAR " is compared as "National CHAR", matches "national char" and gives false. The whole
    // name must match: "varchar(20)" equals no entry and gives true, as "integer" does.
    const QString name = typeName.simplified();
    for (const char *t : withLength)
        if (name.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

// Setting the value it already has does nothing, so listeners are not told of a change that did
// not happen.
void TztSQL92SyntaxProvider::SetUseInformationSchema(bool value)
{
    if (value == m_useInformationSchema)
        return;
    m_useInformationSchema = value;
    NotifyChanged();
}

void TztSQL92SyntaxProvider::LoadMetadataObjects(TztBaseSQLContext *context,
                                                  TztMetadataContainer *container,
                                                  TztMetadataFilter *filter,
                                                  const TSQLQualifiedName *databaseName)
{
    // With the flag off the loader is not called at all. With it on, a false result means the
    // loader did not handle the request, and the base provider takes over; relations follow the
    // same path.
    if (m_useInformationSchema
        && SQL92LoadMetadataObjects(context, container, filter, databaseName))
        return;
    TztBaseSyntaxProvider::LoadMetadataObjects(context, container, filter, databaseName);
}

void TztSQL92SyntaxProvider::LoadMetadataRelations(TztBaseSQLContext *context,
                                                    TztMetadataContainer *container,
                                                    TztMetadataFilter *filter,
                                                    const TSQLQualifiedName *databaseName)
{
    if (m_useInformationSchema
        && SQL92LoadMetadataRelations(context, container, filter, databaseName))
        return;
    TztBaseSyntaxProvider::LoadMetadataRelations(context, container, filter, databaseName);
}

TSQLQualifiedName *TztSQL92SyntaxProvider::GetDefaultDatabaseName(TztBaseSQLContext *context)
{
    // A null name from the loader means it found none, and the base provider is asked instead.
    if (m_useInformationSchema)
        if (TSQLQualifiedName *name = SQL92GetDefaultDatabaseName(context))
            return name;
    return TztBaseSyntaxProvider::GetDefaultDatabaseName(context);
}

// Finds which form of the views exists, builds one query for the columns and the primary key, and
// lets a fetcher turn the rows into fields. Each early return leaves the object's fields as they
// were.
void TztSQL92SyntaxProvider::LoadObjectFields(TztBaseSQLContext *context,
                                               TztMetadataObject *object)
{
    if (!m_useInformationSchema)
        return;
    const QString name = object->GetObjectNameStr();
    const QString schema = object->GetSchemaNameStr();
    // Stays empty when the object has no database qualifier; the prefixed lookup is then skipped
    // and only the plain view names are tried.
    QString database;
    if (object->DatabaseName() && object->DatabaseName()->PartCount() > 0)
        database = GetNodeSQL(object->DatabaseName(), context->SQLBuilderExpanded());

    // The views are looked for with the database prefix first, then without; the query takes
    // the variant whose views were found (the catalog filter only with the prefix).
    auto viewsFound = [&](const QString &prefix) {
        // The query below joins all three views, so one missing view makes the whole variant
        // unusable.
        for (const char *view : {"INFORMATION_SCHEMA.COLUMNS",
                                 "INFORMATION_SCHEMA.TABLE_CONSTRAINTS",
                                 "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE"})
            if (!context->ObjectExists(prefix + QLatin1String(view)))
                return false;
        return true;
    };
    QString prefix;
    // For a database written as Shop, Shop.INFORMATION_SCHEMA.COLUMNS and its two companions are
    // tried first. If one is missing, the prefix stays empty and the plain names are tried; if
    // these fail too, there is nothing to query.
    if (!database.isEmpty() && viewsFound(database + QLatin1Char('.')))
        prefix = database + QLatin1Char('.');
    else if (!viewsFound(QString()))
        return;

    // The inner join pairs primary key constraints with their columns, and the left join keeps the
    // columns that are in no key. For a table with key ID and a plain column NOTE, the rows carry
    // PRIMARY_KEY = ID and PRIMARY_KEY = null. The constraint type is tested inside the inner
    // join, so foreign and unique keys add no rows.
    QString sql = QStringLiteral(
                      "select c.TABLE_CATALOG, c.TABLE_SCHEMA, c.TABLE_NAME, c.COLUMN_NAME, "
                      "c.DATA_TYPE, c.CHARACTER_MAXIMUM_LENGTH, c.NUMERIC_PRECISION, "
                      "c.IS_NULLABLE, c.COLUMN_DEFAULT, ccu.COLUMN_NAME as PRIMARY_KEY from ")
                  + prefix + QStringLiteral("INFORMATION_SCHEMA.COLUMNS c left join (")
                  + prefix + QStringLiteral("INFORMATION_SCHEMA.TABLE_CONSTRAINTS tc inner join ")
                  + prefix
                  + QStringLiteral(
                      "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE ccu on "
                      "tc.CONSTRAINT_NAME = ccu.CONSTRAINT_NAME and "
                      "tc.CONSTRAINT_SCHEMA = ccu.CONSTRAINT_SCHEMA and "
                      "tc.CONSTRAINT_CATALOG = ccu.CONSTRAINT_CATALOG and "
                      "tc.CONSTRAINT_TYPE = 'PRIMARY KEY') on c.TABLE_NAME = tc.TABLE_NAME and "
                      "c.TABLE_SCHEMA = tc.TABLE_SCHEMA and c.TABLE_CATALOG = tc.TABLE_CATALOG "
                      "and c.COLUMN_NAME = ccu.COLUMN_NAME where ");
    if (!prefix.isEmpty())
        sql += QStringLiteral("c.TABLE_CATALOG = ") + SQLStringLiteral(database, false)
               + QStringLiteral(" and ");
    // Names are compared as string literals, not as identifiers. Sorting by ordinal position
    // delivers the columns in the order the table defines them.
    sql += QStringLiteral("c.TABLE_SCHEMA = ") + SQLStringLiteral(schema, false)
           + QStringLiteral(" and c.TABLE_NAME = ") + SQLStringLiteral(name, false)
           + QStringLiteral(" order by c.ORDINAL_POSITION");

    TztMetadataFieldsFetcherFromQuery fetcher(context);
    fetcher.SQL = sql;
    // The fetcher finds its values by result column name, so these strings must agree with the
    // select list above, the PRIMARY_KEY alias included.
    fetcher.NameFieldName = QStringLiteral("COLUMN_NAME");
    fetcher.FieldTypeFieldName = QStringLiteral("DATA_TYPE");
    fetcher.SizeFieldName = QStringLiteral("CHARACTER_MAXIMUM_LENGTH");
    fetcher.PrecisionFieldName = QStringLiteral("NUMERIC_PRECISION");
    fetcher.DefaultValueFieldName = QStringLiteral("COLUMN_DEFAULT");
    fetcher.NullableFieldName = QStringLiteral("IS_NULLABLE");
    fetcher.NullableTrueValue = QStringLiteral("YES");
    // A key column is one whose PRIMARY_KEY is not null: any text but the empty one.
    fetcher.PrimaryKeyFieldName = QStringLiteral("PRIMARY_KEY");
    fetcher.PrimaryKeyFalseValue = QVariant(QString());
    // Runs the query with the settings made above, so it has to come last.
    fetcher.Fetch(object->GetFields());
}

// The once flag makes repeated calls harmless: the class enters the list a single time even if
// several threads call this.
void RegisterSQL92Dialect()
{
    static std::once_flag once;
    std::call_once(once,
                   [] { GetSyntaxProvidersList()->RegisterProvider(&TztSQL92SyntaxProvider::Class); });
}

} // namespace Qb
