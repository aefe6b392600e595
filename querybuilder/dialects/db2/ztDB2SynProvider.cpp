/*
 * Writes the DB2-only parts of a parsed query back as SQL and answers the query builder's
 * questions about the DB2 dialect. The clause nodes write their own text, and the extenders, which
 * the provider's constructor ties to common node classes, wrap such a node's output and add DB2
 * clauses around it. The provider also supplies the scanner and parser, and its metadata methods
 * ask a DB2 helper first and the base class when that has no answer. Columns take their own path:
 * FieldsQuery builds a catalog query, and TDB2FieldsFetcher interprets its rows.
 * RegisterDB2Dialect makes the provider known to the provider list.
 */
#include "querybuilder/dialects/db2/ztDB2SynProvider.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataFieldsFetchers.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "querybuilder/dialects/db2/DB2Pars.h"
#include "querybuilder/dialects/db2/DB2Scan.h"

#include <QVariant>

#include <mutex>

namespace Qb {

// Each line pairs a class with its direct base. TDB2SQLForUpdateClause sits on the list node
// because it holds a run of columns, which its BuildSQL reads through GetCount and GetItem.
QB_NODE_IMPL(TSQLFetchFirst, TastNode)
QB_NODE_IMPL(TDB2SQLForUpdateClause, TastNodeWithList)
QB_NODE_IMPL(TDB2SQLForReadOnlyClause, TastNode)
QB_NODE_IMPL(TDB2SQLForFetchOnlyClause, TastNode)
QB_NODE_IMPL(TDB2SQLOptimizeForClause, TastNode)
QB_NODE_IMPL(TDB2SQLIsolationClause, TastNode)
QB_NODE_IMPL(TDB2SubQuerySelectExpressionExtender, TastExtender)
QB_NODE_IMPL(TDB2SQLSelectStatementExtender, TastExtender)
QB_NODE_IMPL(TDB2SQLFromObjectExtender, TastExtender)
QB_NODE_IMPL(TDB2SQLFromQueryExtender, TastExtender)
QB_NODE_IMPL(TDB2SQLFromFunctionExtender, TastExtender)

namespace {

/// A separator, then the keyword.
void Word(TSQLBuilder *builder, const char *keyword)
{
    // The separator comes before the word, so a clause writes its first keyword with AddKeyword
    // directly and leaves the break in front of it to the caller.
    builder->RequestSeparator(3);
    builder->AddKeyword(QString::fromLatin1(keyword));
}

/// "Row" for a count written exactly "1" (or none), "Rows" for any other count text.
void WriteRowWord(TSQLBuilder *builder, const TastTokenNumber *count)
{
    // The null test comes first and guards the call to Text. The comparison is on text, not on
    // value: "1" gives "Row", but "01" gives "Rows".
    Word(builder, !count || count->Text() == QLatin1String("1") ? "Row" : "Rows");
}

/// A part break: a new line when the format starts main parts on one, else a separator.
void PartBreak(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    // The format may be null; the test then yields false and a separator is written.
    builder->NewLineOrSeparator(format && format->MainPartsFromNewLine(), 1);
}

} // namespace

// ---- clause nodes -----------------------------------------------------------------------

TSQLFetchFirst::TSQLFetchFirst(TztBaseSQLContext *context) : TastNode(context)
{
    // Child nodes are registered with the node in its constructor, here and in the classes below.
    // Follow the same pattern when adding a child.
    AddField(RowCount, &StaticClass);
}

// The count is optional: 5 gives "Fetch First 5 Rows Only", 1 gives "Fetch First 1 Row Only", and
// no count gives "Fetch First Row Only".
void TSQLFetchFirst::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Fetch"));
    Word(builder, "First");
    if (RowCount) {
        builder->RequestSeparator(3);
        RowCount->WriteSQL(builder, format);
    }
    WriteRowWord(builder, RowCount.Get());
    Word(builder, "Only");
}

void TDB2SQLForUpdateClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("For"));
    Word(builder, "Update");
    // "Of" is valid only with at least one column after it, so an empty list ends the clause at
    // "For Update".
    if (GetCount() == 0)
        return;
    Word(builder, "Of");
    for (int i = 0; i < GetCount(); ++i) {
        // The comma is written ahead of the separator, so it follows the previous column directly:
        // two items give "For Update Of a, b".
        if (i > 0)
            builder->AddSymbol(QStringLiteral(","));
        builder->RequestSeparator(3);
        GetItem(i)->WriteSQL(builder, format);
    }
}

void TDB2SQLForReadOnlyClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddKeyword(QStringLiteral("For"));
    Word(builder, "Read");
    Word(builder, "Only");
}

// A separate node from the read-only clause, so that a query keeps the wording it was written
// with.
void TDB2SQLForFetchOnlyClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddKeyword(QStringLiteral("For"));
    Word(builder, "Fetch");
    Word(builder, "Only");
}

TDB2SQLOptimizeForClause::TDB2SQLOptimizeForClause(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(RowCount, &StaticClass);
}

// Does its own row-word test instead of calling WriteRowWord, because the two differ on a missing
// count: "Rows" here, "Row" there.
void TDB2SQLOptimizeForClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Optimize"));
    Word(builder, "For");
    builder->RequestSeparator(3);
    if (RowCount)
        RowCount->WriteSQL(builder, format);
    // The clause always has a count; a tree made without one still writes a whole word.
    Word(builder, RowCount && RowCount->Text() == QLatin1String("1") ? "Row" : "Rows");
}

TDB2SQLIsolationClause::TDB2SQLIsolationClause(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(IsolationLevel, &StaticClass);
    AddField(LockMode, &StaticClass);
}

// Writes "With RR" for a level alone, and "With RS Use And Keep Update Locks" when a lock mode is
// set as well.
void TDB2SQLIsolationClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("With"));
    if (IsolationLevel) {
        builder->RequestSeparator(3);
        IsolationLevel->WriteSQL(builder, format);
    }
    if (!LockMode)
        return;
    Word(builder, "Use");
    Word(builder, "And");
    Word(builder, "Keep");
    builder->RequestSeparator(3);
    LockMode->WriteSQL(builder, format);
    Word(builder, "Locks");
}

// ---- extenders --------------------------------------------------------------------------

TDB2SubQuerySelectExpressionExtender::TDB2SubQuerySelectExpressionExtender(
    TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(FetchFirst, &StaticClass);
}

// The fetch clause limits the whole subselect, so it has to follow the complete body. It starts on
// a new line when the format puts main parts on one.
void TDB2SubQuerySelectExpressionExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                                        TSQLBuilderSelectFormat *format)
{
    node->BuildSQL(builder, format);
    if (FetchFirst) {
        PartBreak(builder, format);
        FetchFirst->WriteSQL(builder, format);
    }
}

TDB2SQLSelectStatementExtender::TDB2SQLSelectStatementExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(ForClause, &StaticClass);
    AddField(OptimizeForClause, &StaticClass);
    AddField(IsolationClause, &StaticClass);
}

void TDB2SQLSelectStatementExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                                  TSQLBuilderSelectFormat *format)
{
    node->BuildSQL(builder, format);
    // The array fixes the written order: the FOR clause, then OPTIMIZE FOR, then isolation. The
    // casts give the three different pointer types one common base so that a single loop can
    // handle them. An absent clause is skipped before the part break, which avoids an empty line.
    for (TastNode *clause : {static_cast<TastNode *>(ForClause.Get()),
                             static_cast<TastNode *>(OptimizeForClause.Get()),
                             static_cast<TastNode *>(IsolationClause.Get())}) {
        if (!clause)
            continue;
        PartBreak(builder, format);
        clause->WriteSQL(builder, format);
    }
}

TDB2SQLFromObjectExtender::TDB2SQLFromObjectExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(TableSample, &StaticClass);
    AddField(ScopeKeyword, &StaticClass);
}

// With a scope keyword the table goes into parentheses but its alias stays outside, as in "Only
// (T) a". That is why source and alias are written by separate calls instead of one BuildSQL. The
// sample clause follows the alias in both branches.
void TDB2SQLFromObjectExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                             TSQLBuilderSelectFormat *format)
{
    auto *object = dynamic_cast<TSQLFromObject *>(node);
    if (ScopeKeyword && object) {
        ScopeKeyword->WriteSQL(builder, format);
        builder->RequestSeparator(3);
        builder->AddSymbol(QStringLiteral("("));
        object->BuildSourceSQL(builder, format);
        builder->AddSymbol(QStringLiteral(")"));
        object->WriteAliasSQL(builder, format);
    } else {
        node->BuildSQL(builder, format);
    }
    if (TableSample) {
        builder->RequestSeparator(3);
        TableSample->WriteSQL(builder, format);
    }
}

TDB2SQLFromQueryExtender::TDB2SQLFromQueryExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(PrefixKeyword, &StaticClass);
    AddField(ReturnDataUntil, &StaticClass);
}

// Both optional parts stand in front of the query, keyword first, so each is followed by a
// separator instead of preceded by one.
void TDB2SQLFromQueryExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                            TSQLBuilderSelectFormat *format)
{
    if (PrefixKeyword) {
        PrefixKeyword->WriteSQL(builder, format);
        builder->RequestSeparator(3);
    }
    if (ReturnDataUntil) {
        ReturnDataUntil->WriteSQL(builder, format);
        builder->RequestSeparator(3);
    }
    node->BuildSQL(builder, format);
}

// DB2 wants a table function in FROM wrapped as TABLE(f(x)) with the alias after the closing
// parenthesis, so source and alias are written apart. A node of another class goes to the base
// extender unchanged.
void TDB2SQLFromFunctionExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                               TSQLBuilderSelectFormat *format)
{
    auto *function = dynamic_cast<TSQLFromFunction *>(node);
    if (!function) {
        TastExtender::WriteNodeSQL(node, builder, format);
        return;
    }
    builder->AddKeyword(QStringLiteral("TABLE"));
    builder->AddSymbol(QStringLiteral("("));
    function->BuildSourceSQL(builder, format);
    builder->AddSymbol(QStringLiteral(")"));
    function->WriteAliasSQL(builder, format);
}

// ---- the provider -----------------------------------------------------------------------

const TztSyntaxProviderClass TztDB2SyntaxProvider::Class{
    "TztDB2SyntaxProvider",
    [](TztObject *owner) -> TztBaseSyntaxProvider * { return new TztDB2SyntaxProvider(owner); }};

TztDB2SyntaxProvider::TztDB2SyntaxProvider(TztObject *owner) : TztBaseSyntaxProvider(owner)
{
    // DB2 folds unquoted names to upper case and compares quoted names as written.
    SetIdentCaseSens(icsSensitiveUpperCase);
    // From here on, each common node class is paired with the extender that writes its DB2 parts.
    // An extender without such a pair would not be attached to its node class by this provider.
    RegisterExtender(&TSQLSubQuerySelectExpression::StaticClass,
                     &TDB2SubQuerySelectExpressionExtender::StaticClass);
    RegisterExtender(&TSQLSelectStatement::StaticClass,
                     &TDB2SQLSelectStatementExtender::StaticClass);
    RegisterExtender(&TSQLFromObject::StaticClass, &TDB2SQLFromObjectExtender::StaticClass);
    RegisterExtender(&TSQLFromQuery::StaticClass, &TDB2SQLFromQueryExtender::StaticClass);
    RegisterExtender(&TSQLFromFunction::StaticClass, &TDB2SQLFromFunctionExtender::StaticClass);
}

// Stand-in until the DB2 scanner and parser are built: the SQL-92 ones (the same
// double-quoted names) check and write names. The provider is not offered to users until
// then (RegisterAllDialects does not list it).
const TztQBPropertiesFormClass *TztDB2SyntaxProvider::GetPropertiesFormClass(
    TztObject *object) const
{
    // Links and data sources get the query builder's own dialogs; a union member ours.
    if (object && object->ClassName() == QLatin1String("TztUnionSubQuery"))
        return FindPropertiesFormClass("TztQueryPropsDb2Form");
    return TztBaseSyntaxProvider::GetPropertiesFormClass(object);
}

// The class record is a local static, so the returned pointer stays valid after the call and
// repeated calls give the same address.
const TztScannerClass *TztDB2SyntaxProvider::GetScannerClass() const
{
    static const TztScannerClass scannerClass{"DB2Scanner", &NewScannerOf<DB2Scanner>};
    return &scannerClass;
}

const TztParserClass *TztDB2SyntaxProvider::GetParserClass() const
{
    static const TztParserClass parserClass{"DB2Parser", &NewParserOf<DB2Parser>};
    return &parserClass;
}

// Lists the aggregates that accept a star, as in Count(*). The list is cleared first, so what the
// caller had in it is replaced.
void TztDB2SyntaxProvider::GetStarAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    list.AddBuiltinName(QStringLiteral("Count"));
    list.AddBuiltinName(QStringLiteral("Count_Big"));
}

void TztDB2SyntaxProvider::GetOtherAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
}

void TztDB2SyntaxProvider::GetAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    for (const char *name : {"Avg", "Count", "Count_Big", "Grouping", "Max", "Min", "StdDev",
                             "Sum", "Var", "Variance"})
        list.AddBuiltinName(QString::fromLatin1(name));
}

void TztDB2SyntaxProvider::GetUnionOperators(QStringList &list) const
{
    // Unlike the aggregate lists, this one is extended: the base puts in its operators first and
    // the DB2 ones follow.
    TztBaseSyntaxProvider::GetUnionOperators(list);
    list << QStringLiteral("Except") << QStringLiteral("Except All")
         << QStringLiteral("Intersect") << QStringLiteral("Intersect All");
}

QString TztDB2SyntaxProvider::GetDisplayName() const
{
    return QStringLiteral("IBM DB2");
}

// A result of 3 from the DB2 helper passes the question to the base class; any other result is
// returned as it is.
int TztDB2SyntaxProvider::IsSupportConnectedServer(TztBaseMetadataProvider *provider) const
{
    const int answer = DB2IsSupportConnectedServer(provider);
    return answer == 3 ? TztBaseSyntaxProvider::IsSupportConnectedServer(provider) : answer;
}

// Builds a query that describes columns without returning rows, since 0<>0 is false for each row.
// With no columns and the object S.T it gives "select * from S.T a where 0<>0 fetch first row
// only". Both arguments are inserted unchanged, so they must already be valid SQL with any quotes
// they need; column texts may use the alias a.
QString TztDB2SyntaxProvider::GetColumnsProbeSQL(const QString &columns,
                                                 const QString &object) const
{
    return QStringLiteral("select ") + (columns.isEmpty() ? QStringLiteral("*") : columns)
           + QStringLiteral(" from ") + object
           + QStringLiteral(" a where 0<>0 fetch first row only");
}

// The base runs only when the DB2 helper returns false. The loaders below and
// GetDefaultSchemaNames follow the same rule. Mind the argument order, which differs between
// helper and base here.
void TztDB2SyntaxProvider::GetSchemasList(TztBaseSQLContext *context,
                                          const TSQLQualifiedName *database,
                                          TSQLIdentifiersCollection &list)
{
    if (!DB2GetSchemasList(context, list, database))
        TztBaseSyntaxProvider::GetSchemasList(context, database, list);
}

void TztDB2SyntaxProvider::LoadMetadataObjects(TztBaseSQLContext *context,
                                               TztMetadataContainer *container,
                                               TztMetadataFilter *filter,
                                               const TSQLQualifiedName *databaseName)
{
    if (!DB2LoadMetadataObjects(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataObjects(context, container, filter, databaseName);
}

void TztDB2SyntaxProvider::LoadMetadataRelations(TztBaseSQLContext *context,
                                                 TztMetadataContainer *container,
                                                 TztMetadataFilter *filter,
                                                 const TSQLQualifiedName *databaseName)
{
    if (!DB2LoadMetadataRelations(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataRelations(context, container, filter, databaseName);
}

TSQLQualifiedName *TztDB2SyntaxProvider::GetDefaultDatabaseName(TztBaseSQLContext *context)
{
    // Here a null pointer, not false, means that the helper has no answer.
    if (TSQLQualifiedName *name = DB2GetDefaultDatabaseName(context))
        return name;
    return TztBaseSyntaxProvider::GetDefaultDatabaseName(context);
}

void TztDB2SyntaxProvider::GetDefaultSchemaNames(TztBaseSQLContext *context,
                                                 TSQLIdentifiersCollection &names)
{
    if (!DB2GetDefaultSchemaNames(context, names))
        TztBaseSyntaxProvider::GetDefaultSchemaNames(context, names);
}

QString TztDB2SyntaxProvider::FormatFromFunctionText(const QString &text) const
{
    return QStringLiteral("TABLE(") + text + QStringLiteral(")");
}

// Compares the bare name without regard to case: "VarChar" gives false, while "integer" gives
// true. A name that still carries its length, such as "varchar(10)", matches no entry and gives
// true as well, so strip the length before asking.
bool TztDB2SyntaxProvider::IsTypeWithoutLength(const QString &typeName) const
{
    for (const char *t : {"char", "character", "varchar", "graphic", "vargraphic"})
        if (typeName.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

// Returns the catalog query for one table's columns. Schema and name are compared as string
// values, so they must be passed unquoted and in the case in which the catalog stores them.
QString TztDB2SyntaxProvider::FieldsQuery(const QString &name, const QString &schema)
{
    // Doubles each single quote so that a name cannot end the literal early: O'NEIL becomes
    // 'O''NEIL'. The text is taken by value because replace changes it in place.
    auto literal = [](QString text) {
        return QStringLiteral("'") + text.replace(u'\'', QStringLiteral("''"))
               + QStringLiteral("'");
    };
    // The two selects differ only in COLTYPE: a user-defined type is shown as "schema"."name",
    // a built-in one by its name. The rows of the two never overlap (UNION ALL).
    const QString rest =
        QStringLiteral(" AS COLTYPE, LENGTH, SCALE, DEFAULT, NULLS, KEYSEQ, IDENTITY, "
                       "GENERATED, REMARKS FROM SYSIBM.SYSCOLUMNS WHERE TBCREATOR = ")
        + literal(schema) + QStringLiteral(" AND TBNAME = ") + literal(name)
        + QStringLiteral(" AND HIDDEN <> 'S' AND TRIM(TYPESCHEMA) ");
    // The shared tail is used twice and ends just before the comparison with SYSIBM, which each
    // select completes in its own way. A type MONEY in schema APP is shown as "APP"."MONEY", a
    // built-in one as INTEGER. COLNO is selected for the ORDER BY, which sorts the whole union
    // into table order.
    return QStringLiteral("SELECT COLNO, NAME, '\"' || TRIM(TYPESCHEMA) || '\".\"' || "
                          "TRIM(TYPENAME) || '\"'")
           + rest + QStringLiteral("<> 'SYSIBM' UNION ALL SELECT COLNO, NAME, TYPENAME") + rest
           + QStringLiteral("= 'SYSIBM' ORDER BY COLNO FOR FETCH ONLY");
}

namespace {

/// KEYSEQ set: a key column; NULLS 'Y': nullable; GENERATED 'A' (always): read-only; the
/// type name ends before any "(".
class TDB2FieldsFetcher : public TztMetadataFieldsFetcherFromQuery
{
public:
    using TztMetadataFieldsFetcherFromQuery::TztMetadataFieldsFetcherFromQuery;
    bool GetPrimaryKey() override
    {
        // Only the presence of a value counts; the position of the column within the key is not
        // read.
        const QVariant value = GetPrimaryKeyValue();
        return value.isValid() && !value.isNull();
    }
    bool GetNullable() override { return Is(GetNullableValue(), "Y"); }
    bool GetReadOnly() override { return Is(GetReadOnlyValue(), "A"); }
    QString GetFieldTypeName() override
    {
        const QString type = TztMetadataFieldsFetcherFromQuery::GetFieldTypeName();
        const int bracket = type.indexOf(u'(');
        // "CHAR(10)" gives "CHAR"; a name without a bracket is kept whole.
        return (bracket < 0 ? type : type.left(bracket)).trimmed();
    }

private:
    // Trims before comparing, since a fixed-length catalog column may arrive padded with blanks. A
    // null or missing value gives false, so such a column counts as neither nullable nor
    // read-only.
    static bool Is(const QVariant &value, const char *text)
    {
        return value.isValid() && !value.isNull()
               && value.toString().trimmed() == QLatin1String(text);
    }
};

} // namespace

void TztDB2SyntaxProvider::LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object)
{
    if (!context->ObjectExists(QStringLiteral("sysibm.syscolumns")))
        return;   // another server, or no right to read the catalog: nothing is loaded
    // The names end up inside string literals, where identifier quotes would become part of the
    // value and match no catalog row. Hence the builder that writes none.
    TSQLBuilder *plain = context->SQLBuilderExpandedQuoteNone();
    // The parsed name is preferred; the stored text serves objects that have no name node.
    const QString name = object->ObjectName() ? GetNodeSQL(object->ObjectName(), plain)
                                              : object->GetObjectNameStr();
    const QString schema = object->SchemaName() ? GetNodeSQL(object->SchemaName(), plain)
                                                : object->GetSchemaNameStr();
    TDB2FieldsFetcher fetcher(context);
    // The query and the field names below have to be set before Fetch runs. They must match the
    // result columns of FieldsQuery, so renaming a column or the COLTYPE alias there needs the
    // same change here.
    fetcher.SQL = FieldsQuery(name, schema);
    fetcher.NameFieldName = QStringLiteral("NAME");
    fetcher.FieldTypeFieldName = QStringLiteral("COLTYPE");
    fetcher.SizeFieldName = QStringLiteral("LENGTH");
    fetcher.ScaleFieldName = QStringLiteral("SCALE");
    fetcher.DefaultValueFieldName = QStringLiteral("DEFAULT");
    fetcher.PrimaryKeyFieldName = QStringLiteral("KEYSEQ");
    fetcher.NullableFieldName = QStringLiteral("NULLS");
    fetcher.ReadOnlyFieldName = QStringLiteral("GENERATED");
    fetcher.LongDescriptionFieldName = QStringLiteral("REMARKS");
    fetcher.Fetch(object->GetFields());
}

// May be called repeatedly and from several threads: call_once lets one call register the
// provider, others wait for it, and the list does not get a second entry from here.
void RegisterDB2Dialect()
{
    static std::once_flag once;
    std::call_once(once,
                   [] { GetSyntaxProvidersList()->RegisterProvider(&TztDB2SyntaxProvider::Class); });
}

} // namespace Qb
