/*
 * Gives the query builder its PostgreSQL dialect: SQL output for the dialect's syntax-tree nodes,
 * and a provider that answers for scanner, parser, function names and metadata. The provider's
 * constructor registers two extenders, through which LIMIT, OFFSET and INTO are written along with
 * core nodes. Its comparison operators reach a parser through PrepareParser. Most metadata calls
 * try a PostgreSQL helper first and fall back on the base class, while an object's fields come
 * from a catalog query. RegisterPostgreSQLDialect puts the provider class on the list of
 * providers.
 */
#include "querybuilder/dialects/postgresql/ztPGSQLSynProvider.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataFieldsFetchers.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "querybuilder/dialects/postgresql/PGSQLPars.h"
#include "querybuilder/dialects/postgresql/PGSQLScan.h"

#include <QVariant>

#include <mutex>

namespace Qb {

// ---- clause nodes -----------------------------------------------------------------------

QB_NODE_IMPL(TPgSQLSelectIntoClause, TastNode)
QB_NODE_IMPL(TPGSQLOperator, TSQLOperator)
QB_NODE_IMPL(TPGSQLPositionalParam, TSQLExpressionItem)
QB_NODE_IMPL(TPGSQLExpressionArraySelection, TSQLExpressionExpressionItem)
QB_NODE_IMPL(TPgSQLSubSelectStatementExtender, TastExtender)
QB_NODE_IMPL(TPgSQLSubQuerySelectExpressionExtender, TastExtender)

TPgSQLSelectIntoClause::TPgSQLSelectIntoClause(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(TableName, &StaticClass);
}

void TPgSQLSelectIntoClause::Assign(const TastNodeBase *source)
{
    // Only the Temporary flag is copied by hand here; TableName is registered as a field in the
    // constructor. A source of another type leaves the flag as it is.
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const TPgSQLSelectIntoClause *>(source))
        Temporary = other->Temporary;
}

// Writes "Into Table t" or "Into Temporary Table t". The word Table is written in either case,
// whether or not the parsed text had it.
void TPgSQLSelectIntoClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Into"));
    // Called even without a format, with a depth of 0, because the Unindent at the end runs in any
    // case and the two must stay paired.
    builder->Indent(format ? format->IndentInPart() : 0);
    builder->NewLineOrSeparator(format && format->NewLineAfterPartKeywords(), 1);
    if (Temporary) {
        builder->AddKeyword(QStringLiteral("Temporary"));
        builder->RequestSeparator(3);
    }
    builder->AddKeyword(QStringLiteral("Table"));
    builder->RequestSeparator(3);
    if (TableName)
        TableName->WriteSQL(builder, format);
    builder->Unindent();
}

TPGSQLOperator::TPGSQLOperator(TztBaseSQLContext *context) : TSQLOperator(context, QString())
{
    AddField(Schema, &StaticClass);
}

// Writes the qualified form of an operator, such as Operator(pg_catalog.+). The schema and its dot
// are left out together, which gives Operator(+).
void TPGSQLOperator::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Operator"));
    builder->AddSymbol(QStringLiteral("("));
    if (Schema) {
        Schema->WriteSQL(builder, format);
        builder->AddSymbol(QStringLiteral("."));
    }
    TSQLOperator::BuildSQL(builder, format);
    builder->AddSymbol(QStringLiteral(")"));
}

// The number is a plain member and not a child node, so it is copied here after the base part.
void TPGSQLPositionalParam::Assign(const TastNodeBase *source)
{
    TSQLExpressionItem::Assign(source);
    if (auto *other = dynamic_cast<const TPGSQLPositionalParam *>(source))
        Number = other->Number;
}

void TPGSQLPositionalParam::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    // Symbol and number are written one after the other, so a Number of 3 comes out as $3. The
    // scanner likewise reads "$" and the digits as two tokens.
    builder->AddSymbol(QStringLiteral("$"));
    builder->AddNumber(QString::number(Number));
}

TPGSQLExpressionArraySelection::TPGSQLExpressionArraySelection(TztBaseSQLContext *context)
    : TSQLExpressionExpressionItem(context)
{
    AddField(Index, &StaticClass);
    AddField(UpperIndex, &StaticClass);
}

// The base class writes the expression before the bracket. An Index of 2 gives a[2], and with an
// UpperIndex of 5 it becomes a[2:5]. The colon depends on UpperIndex alone, so a slice without a
// lower bound is written as a[:5].
void TPGSQLExpressionArraySelection::BuildSQL(TSQLBuilder *builder,
                                              TSQLBuilderSelectFormat *format)
{
    TSQLExpressionExpressionItem::BuildSQL(builder, format);
    builder->AddSymbol(QStringLiteral("["));
    if (Index)
        Index->WriteSQL(builder, format);
    if (UpperIndex) {
        builder->AddSymbol(QStringLiteral(":"));
        UpperIndex->WriteSQL(builder, format);
    }
    builder->AddSymbol(QStringLiteral("]"));
}

// ---- extenders --------------------------------------------------------------------------

TPgSQLSubSelectStatementExtender::TPgSQLSubSelectStatementExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(Limit, &StaticClass);
    AddField(Offset, &StaticClass);
}

// Writes the whole statement first, because LIMIT and OFFSET stand after all its other parts.
// Either clause may be missing, and LIMIT comes before OFFSET when both are there.
void TPgSQLSubSelectStatementExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                                    TSQLBuilderSelectFormat *format)
{
    node->BuildSQL(builder, format);
    // Without a format both clauses stay on the current line, set off by a separator.
    const bool newLine = format && format->MainPartsFromNewLine();
    if (Limit) {
        builder->NewLineOrSeparator(newLine, 1);
        Limit->WriteSQL(builder, format);
    }
    if (Offset) {
        builder->NewLineOrSeparator(newLine, 1);
        Offset->WriteSQL(builder, format);
    }
}

TPgSQLSubQuerySelectExpressionExtender::TPgSQLSubQuerySelectExpressionExtender(
    TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(IntoClause, &StaticClass);
}

// INTO belongs between the select list and FROM, so the block cannot be written in one call:
// BuildSelectSQL writes the first half, then comes INTO, and BuildClausesSQL writes the rest.
void TPgSQLSubQuerySelectExpressionExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                                          TSQLBuilderSelectFormat *format)
{
    auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(node);
    // The split needs the right node type, a format and an INTO clause. If one of them is missing
    // the node writes itself whole, so a null format also means that no INTO is written.
    if (!block || !format || !IntoClause) {
        node->BuildSQL(builder, format);
        return;
    }
    block->BuildSelectSQL(builder, format);
    builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
    IntoClause->WriteSQL(builder, format);
    block->BuildClausesSQL(builder, format);
}

// ---- the provider -----------------------------------------------------------------------

namespace {

/// attnotnull holds the opposite of "nullable": true means NOT NULL.
class TPgFieldsFetcher : public TztMetadataFieldsFetcherFromQuery
{
public:
    using TztMetadataFieldsFetcherFromQuery::TztMetadataFieldsFetcherFromQuery;
    // Answers "may be null" from a column that says "must not be null", so each result is turned
    // round: true or 't' gives false, and 'f' gives true.
    bool GetNullable() override
    {
        // With no value to go by, the field counts as nullable.
        const QVariant value = GetNullableValue();
        if (!value.isValid() || value.isNull())
            return true;
        if (value.typeId() == QMetaType::Bool)
            return !value.toBool();
        // A value that does not arrive as a bool is judged by its text. "t", "true" and "1" mean
        // NOT NULL in any case and with blanks around them; other text means nullable.
        const QString text = value.toString().trimmed().toLower();
        return !(text == QLatin1String("t") || text == QLatin1String("true")
                 || text == QLatin1String("1"));
    }
};

} // namespace

const TztSyntaxProviderClass TztPGSQLSyntaxProvider::Class{
    "TztPGSQLSyntaxProvider",
    [](TztObject *owner) -> TztBaseSyntaxProvider * { return new TztPGSQLSyntaxProvider(owner); }};

TztPGSQLSyntaxProvider::TztPGSQLSyntaxProvider(TztObject *owner)
    : TztBaseSyntaxProvider(owner), m_comparisonOperators(DefaultComparisonOperators())
{
    // PostgreSQL folds unquoted names to lower case, so Foo and foo name the same object while
    // "Foo" in quotes is another one.
    SetIdentCaseSens(icsSensitiveLowerCase);
    // Ties each extender to the core node it adds to. Without these two lines the dialect's LIMIT,
    // OFFSET and INTO would have no extender registered to write them.
    RegisterExtender(&TSQLSubSelectStatement::StaticClass,
                     &TPgSQLSubSelectStatementExtender::StaticClass);
    RegisterExtender(&TSQLSubQuerySelectExpression::StaticClass,
                     &TPgSQLSubQuerySelectExpressionExtender::StaticClass);
}

QStringList TztPGSQLSyntaxProvider::DefaultComparisonOperators()
{
    // The list is split at the commas and nothing is trimmed, so a blank after a comma would
    // become part of an operator. The "~~" forms are LIKE and ILIKE in operator form, the "~"
    // forms match regular expressions.
    return QStringLiteral("=,>,<,>=,<=,<>,!=,~~,~~*,!~~,!~~*,~,~*,!~,!~*").split(u',');
}

void TztPGSQLSyntaxProvider::SetComparisonOperators(const QStringList &operators)
{
    // Setting an equal list sends no notification. The comparison covers the order too, so the
    // same operators in another order count as a change.
    if (operators == m_comparisonOperators)
        return;
    m_comparisonOperators = operators;
    NotifyChanged();
}

void TztPGSQLSyntaxProvider::Assign(const TztBaseSyntaxProvider *source)
{
    TztBaseSyntaxProvider::Assign(source);
    // Goes through the setter, so listeners are told only if the list really differs. A source of
    // another dialect leaves the operators alone.
    if (auto *other = dynamic_cast<const TztPGSQLSyntaxProvider *>(source))
        SetComparisonOperators(other->m_comparisonOperators);
}

const TztQBPropertiesFormClass *TztPGSQLSyntaxProvider::GetPropertiesFormClass(
    TztObject *object) const
{
    // Links and data sources get the query builder's own dialogs; a union member ours.
    if (object && object->ClassName() == QLatin1String("TztUnionSubQuery"))
        return FindPropertiesFormClass("TztQueryPropsPgForm");
    return TztBaseSyntaxProvider::GetPropertiesFormClass(object);
}

const TztScannerClass *TztPGSQLSyntaxProvider::GetScannerClass() const
{
    // The class record is static because its address is returned and has to outlive the call.
    static const TztScannerClass scannerClass{"PGSQLScanner", &NewScannerOf<PGSQLScanner>};
    return &scannerClass;
}

const TztParserClass *TztPGSQLSyntaxProvider::GetParserClass() const
{
    static const TztParserClass parserClass{"PGSQLParser", &NewParserOf<PGSQLParser>};
    return &parserClass;
}

// The parser gets its own copy of the operators, so a later SetComparisonOperators on the provider
// does not reach a parser that was prepared before. A parser of another type gets the base
// preparation only.
void TztPGSQLSyntaxProvider::PrepareParser(TztBaseParser *parser) const
{
    TztBaseSyntaxProvider::PrepareParser(parser);
    if (auto *pg = dynamic_cast<PGSQLParser *>(parser))
        pg->SetComparisonOperators(m_comparisonOperators);
}

void TztPGSQLSyntaxProvider::GetStarAggregateNames(TSQLQualifiedNamesList &list) const
{
    // The list is emptied first, so the caller's earlier entries are lost and Count, the aggregate
    // that accepts a star as in Count(*), is the only name left.
    list.Clear();
    list.AddBuiltinName(QStringLiteral("Count"));
}

void TztPGSQLSyntaxProvider::GetOtherAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
}

void TztPGSQLSyntaxProvider::GetAggregateNames(TSQLQualifiedNamesList &list) const
{
    // Replaces the list as well. Count is named here again, besides its entry in
    // GetStarAggregateNames.
    list.Clear();
    for (const char *name : {"Avg", "Bit_And", "Bit_Or", "Bool_And", "Bool_Or", "Count", "Every",
                             "Max", "Min", "StdDev", "Sum", "Variance"})
        list.AddBuiltinName(QString::fromLatin1(name));
}

void TztPGSQLSyntaxProvider::GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const
{
    // Unlike the aggregate lists, this one is not cleared here: the base class runs first and the
    // five names are added to what it leaves.
    TztBaseSyntaxProvider::GetBuiltinFunctionNames(list);
    for (const char *name : {"Coalesce", "NullIf", "Greatest", "Least", "Trim"})
        list.AddBuiltinName(QString::fromLatin1(name));
}

void TztPGSQLSyntaxProvider::GetComparisonOperators(QStringList &list) const
{
    list = m_comparisonOperators;
}

QString TztPGSQLSyntaxProvider::GetDisplayName() const
{
    return QStringLiteral("PostgreSQL");
}

int TztPGSQLSyntaxProvider::IsSupportConnectedServer(TztBaseMetadataProvider *provider) const
{
    // An answer of 3 passes the question on to the base class; any other answer is returned
    // unchanged.
    const int answer = PostgreSQLIsSupportConnectedServer(provider);
    return answer == 3 ? TztBaseSyntaxProvider::IsSupportConnectedServer(provider) : answer;
}

QString TztPGSQLSyntaxProvider::GetColumnsProbeSQL(const QString &columns,
                                                   const QString &object) const
{
    // The condition is false for each row, so the server describes the columns without sending
    // data. For columns "id" and object "t" the text is: select id from t a where 0<>0 limit 1.
    // Both arguments go in as they are and must already be valid SQL, quoted where needed.
    return QStringLiteral("select ") + (columns.isEmpty() ? QStringLiteral("*") : columns)
           + QStringLiteral(" from ") + object + QStringLiteral(" a where 0<>0 limit 1");
}

void TztPGSQLSyntaxProvider::GetSchemasList(TztBaseSQLContext *context,
                                            const TSQLQualifiedName *database,
                                            TSQLIdentifiersCollection &list)
{
    // The helper and the base method take list and database in opposite order. The base class is
    // asked only when the helper returns false.
    if (!PostgreSQLGetSchemasList(context, list, database))
        TztBaseSyntaxProvider::GetSchemasList(context, database, list);
}

void TztPGSQLSyntaxProvider::LoadMetadataObjects(TztBaseSQLContext *context,
                                                 TztMetadataContainer *container,
                                                 TztMetadataFilter *filter,
                                                 const TSQLQualifiedName *databaseName)
{
    if (!PostgreSQLLoadMetadataObjects(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataObjects(context, container, filter, databaseName);
}

void TztPGSQLSyntaxProvider::LoadMetadataRelations(TztBaseSQLContext *context,
                                                   TztMetadataContainer *container,
                                                   TztMetadataFilter *filter,
                                                   const TSQLQualifiedName *databaseName)
{
    if (!PostgreSQLLoadMetadataRelations(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataRelations(context, container, filter, databaseName);
}

TSQLQualifiedName *TztPGSQLSyntaxProvider::GetDefaultDatabaseName(TztBaseSQLContext *context)
{
    // The base class decides only when the helper returns null.
    if (TSQLQualifiedName *name = PostgreSQLGetDefaultDatabaseName(context))
        return name;
    return TztBaseSyntaxProvider::GetDefaultDatabaseName(context);
}

void TztPGSQLSyntaxProvider::GetDefaultSchemaNames(TztBaseSQLContext *context,
                                                   TSQLIdentifiersCollection &names)
{
    if (!PostgreSQLGetDefaultSchemaNames(context, names))
        TztBaseSyntaxProvider::GetDefaultSchemaNames(context, names);
}

// Builds the catalog query for one relation, with one row per column in table order. Both names
// must be given as the catalog stores them, without identifier quotes, because they are compared
// as string values.
QString TztPGSQLSyntaxProvider::FieldsQuery(const QString &name, const QString &schema)
{
    // Doubles single quotes, so that a name such as o'neil becomes o''neil and stays inside its
    // literal.
    auto content = [](QString text) { return text.replace(u'\'', QStringLiteral("''")); };
    // For varchar(20) the catalog keeps atttypmod 24, four more than the length, hence the
    // subtraction; a column without a modifier gets size 0. format_type with NULL gives the type
    // name without a length, such as "character varying". The filters at the end drop system
    // columns, whose attnum is below 1, and deleted columns.
    return QStringLiteral(
               "SELECT cl.relname, na.nspname, attname, format_type(ty.oid,NULL) AS typname, "
               "case when atttypmod>0 then atttypmod-4 else 0 end as size, attnotnull, "
               "pg_catalog.pg_get_expr(def.adbin, def.adrelid) AS defval, EXISTS(SELECT 1 FROM "
               " pg_constraint WHERE conrelid=att.attrelid AND contype='f' AND "
               "att.attnum=ANY(conkey)) As isfk, EXISTS(SELECT 1 FROM  pg_constraint WHERE "
               "conrelid=att.attrelid AND contype='p' AND att.attnum=ANY(conkey)) As ispk, "
               "description FROM pg_attribute att JOIN pg_type ty ON ty.oid=atttypid JOIN "
               "pg_namespace tn ON tn.oid=ty.typnamespace JOIN pg_class cl ON cl.oid=attrelid "
               "JOIN pg_namespace na ON na.oid=cl.relnamespace LEFT OUTER JOIN pg_type et ON "
               "et.oid=ty.typelem LEFT OUTER JOIN pg_attrdef def ON adrelid=attrelid AND "
               "adnum=attnum LEFT OUTER JOIN pg_description des ON des.objoid=attrelid AND "
               "des.objsubid=attnum WHERE cl.relname='")
           + content(name) + QStringLiteral("' AND na.nspname='") + content(schema)
           + QStringLiteral("' AND attnum > 0 AND attisdropped IS FALSE ORDER BY attnum");
}

void TztPGSQLSyntaxProvider::LoadObjectFields(TztBaseSQLContext *context,
                                              TztMetadataObject *object)
{
    TSQLBuilder *plain = context->SQLBuilderExpandedQuoteNone();
    // The name is written by a builder that adds no quotes, as FieldsQuery compares it with the
    // bare catalog name. Without a name node the object's string form is used.
    const QString name = object->ObjectName() ? GetNodeSQL(object->ObjectName(), plain)
                                              : object->GetObjectNameStr();
    const QString schema = object->SchemaName() ? GetNodeSQL(object->SchemaName(), plain)
                                                : object->GetSchemaNameStr();
    for (const char *catalog : {"pg_attribute", "pg_type", "pg_namespace", "pg_class",
                                "pg_attrdef", "pg_description"})
        if (!context->ObjectExists(QString::fromLatin1(catalog)))
            return;   // another server, or no right to read it: nothing is loaded
    TPgFieldsFetcher fetcher(context);
    fetcher.SQL = FieldsQuery(name, schema);
    // These names must match the column names and aliases in FieldsQuery, so a change to one side
    // needs the same change on the other.
    fetcher.NameFieldName = QStringLiteral("attname");
    fetcher.FieldTypeFieldName = QStringLiteral("typname");
    fetcher.SizeFieldName = QStringLiteral("size");
    fetcher.DefaultValueFieldName = QStringLiteral("defval");
    // attnotnull has the opposite sense of this property, which is why the fetcher has to be a
    // TPgFieldsFetcher.
    fetcher.NullableFieldName = QStringLiteral("attnotnull");
    fetcher.PrimaryKeyFieldName = QStringLiteral("ispk");
    fetcher.ShortDescriptionFieldName = QStringLiteral("description");
    fetcher.Fetch(object->GetFields());
}

// Compares the whole name without regard to case: "VARCHAR" gives false and "text" gives true.
// Long spellings such as "character varying" are listed because format_type in FieldsQuery returns
// them.
bool TztPGSQLSyntaxProvider::IsTypeWithoutLength(const QString &typeName) const
{
    static const char *const withLength[] = {"char",   "character", "varchar",
                                             "character varying", "bit", "varbit",
                                             "bit varying"};
    for (const char *t : withLength)
        if (typeName.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

void RegisterPostgreSQLDialect()
{
    static std::once_flag once;
    // The dialect may be registered from several places or threads; the provider class still
    // enters the list once, and a concurrent caller waits until that is done.
    std::call_once(once, [] {
        GetSyntaxProvidersList()->RegisterProvider(&TztPGSQLSyntaxProvider::Class);
    });
}

} // namespace Qb
