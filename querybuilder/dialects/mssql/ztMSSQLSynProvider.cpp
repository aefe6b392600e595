/*
 * Writes the SQL Server parts of a query tree back out as T-SQL and answers the query builder's
 * questions about the dialect: quotes, function names, operators, scanner, parser and server
 * metadata. Extra syntax reaches the output in two ways: as nodes of its own, and through
 * extenders that the provider pairs with the general node classes and that write text before,
 * after or inside the node's own. The server version steers the rest, since it sets the parser
 * level, the union operators and the catalog the column query reads. An automatic version is
 * settled in LoadMetadataObjects, so field loading takes the 2005 catalog views only after that or
 * after an explicit setting. Most metadata calls try a SQL Server helper first and fall back to
 * the base provider when it reports failure.
 */
#include "querybuilder/dialects/mssql/ztMSSQLSynProvider.h"

#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataFieldsFetchers.h"
#include "querybuilder/core/ztMetadataProvider.h"
#include "querybuilder/core/ztQBUtils.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/mssql/MSSQLPars.h"
#include "querybuilder/dialects/mssql/MSSQLScan.h"

#include "core/meta/DataSet.h"

#include <QVariant>

#include <memory>
#include <mutex>

namespace Qb {

// ---- tree nodes -----------------------------------------------------------------------------

QB_NODE_IMPL(TMSSQLCollate, TastNode)
QB_NODE_IMPL(TSQLFromFullTextQuery, TSQLFromObject)
QB_NODE_IMPL(TSQLComputeItem, TastNode)
QB_NODE_IMPL(TSQLComputeClause, TastNodeWithList)
QB_NODE_IMPL(TSQLExpressionFulltextSearchItem, TSQLExpressionItem)

TMSSQLCollate::TMSSQLCollate(TztBaseSQLContext *context) : TastNode(context)
{
    // Child nodes are made known to the base class through AddField, here and in the other
    // constructors of this kind, while plain values such as GroupByAll are not and need their own
    // code in Assign.
    AddField(CollationName, &StaticClass);
}

// Writes the keyword and the collation name, as in "Collate Latin1_General_CI_AS". The space in
// front of the keyword is not written here but by TMSSQLExpressionItemExtender, which places this
// node after an expression.
void TMSSQLCollate::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Collate"));
    builder->RequestSeparator(3);
    WriteOptionalNode(CollationName, builder, format, false);
}

TSQLFromFullTextQuery::TSQLFromFullTextQuery(TztBaseSQLContext *context) : TSQLFromObject(context)
{
    AddField(FunctionKeyword, &StaticClass);
    AddField(SearchColumn, &StaticClass);
    AddField(SearchText, &StaticClass);
    AddField(RowLimit, &StaticClass);
}

namespace {

/// column or "*", "," and the search text: the part CONTAINS and CONTAINSTABLE share.
void WriteFullTextSearch(TastNode *column, TastNode *text, TSQLBuilder *builder,
                         TSQLBuilderSelectFormat *format)
{
    // A missing column node stands for all columns and is written as "*", so a null column with
    // the text 'word' gives "*, 'word'" inside the caller's parentheses.
    if (column)
        column->WriteSQL(builder, format);
    else
        builder->AddSymbol(QStringLiteral("*"));
    builder->AddSymbol(QStringLiteral(","));
    if (text)
        text->WriteSQL(builder, format);
}

} // namespace

// Writes the call in the argument order T-SQL expects: the table, the column or "*", the search
// text and, if set, the row limit, for example "ContainsTable(Docs, *, 'word', 10)". The alias and
// hints are not written here, because this is only the source part of the from object.
void TSQLFromFullTextQuery::BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    WriteOptionalNode(FunctionKeyword, builder, format, false);
    builder->AddSymbol(QStringLiteral("("));
    if (SourceName)
        SourceName->WriteObjectName(builder, format);
    builder->AddSymbol(QStringLiteral(","));
    WriteFullTextSearch(SearchColumn, SearchText, builder, format);
    // The limit brings its own comma, so a call without one ends right after the search text and
    // has no empty argument.
    if (RowLimit) {
        builder->AddSymbol(QStringLiteral(","));
        RowLimit->WriteSQL(builder, format);
    }
    builder->AddSymbol(QStringLiteral(")"));
}

TSQLComputeItem::TSQLComputeItem(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(AggregateFunction, &StaticClass);
    AddField(AggregateArgument, &StaticClass);
}

// Writes one aggregate call of a compute clause, such as "Sum(Price)". The parentheses are written
// even when there is no argument node.
void TSQLComputeItem::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (AggregateFunction) {
        // The name has to be normalized before the next statement, because WriteSQL takes the text
        // from this same node.
        Context()->NormalizeAggregateName(AggregateFunction);
        AggregateFunction->WriteSQL(builder, format);
    }
    builder->AddSymbol(QStringLiteral("("));
    WriteOptionalNode(AggregateArgument, builder, format, false);
    builder->AddSymbol(QStringLiteral(")"));
}

TSQLComputeClause::TSQLComputeClause(TztBaseSQLContext *context) : TastNodeWithList(context)
{
    AddField(ComputeByList, &StaticClass);
}

// Writes the items separated by commas and then the optional By list, for example "Compute
// Sum(Price), Avg(Price) By Region". The items are the node's own list, while the By list is a
// separate child.
void TSQLComputeClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Compute"));
    builder->RequestSeparator(3);
    // This indent is undone by the Unindent at the end of the method, so an early return added
    // between the two would shift everything the builder writes afterwards.
    builder->Indent(format->IndentInPart());
    for (int i = 0; i < GetCount(); ++i) {
        if (i > 0) {
            builder->AddSymbol(QStringLiteral(","));
            builder->RequestSeparator(2);
        }
        GetItem(i)->WriteSQL(builder, format);
    }
    if (ComputeByList) {
        // Without a By list the clause computes totals for the whole result, so the keyword is
        // written only together with its list.
        builder->RequestSeparator(3);
        builder->AddKeyword(QStringLiteral("By"));
        builder->RequestSeparator(3);
        ComputeByList->WriteSQL(builder, format);
    }
    builder->Unindent();
}

TSQLExpressionFulltextSearchItem::TSQLExpressionFulltextSearchItem(TztBaseSQLContext *context)
    : TSQLExpressionItem(context)
{
    AddField(FunctionKeyword, &StaticClass);
    AddField(SearchColumn, &StaticClass);
    AddField(SearchText, &StaticClass);
}

// The search condition form of the full-text call: it has neither a table nor a row limit, and the
// part inside the parentheses comes from the same helper as the from source, for example
// "Contains(Title, 'word')".
void TSQLExpressionFulltextSearchItem::BuildSQL(TSQLBuilder *builder,
                                                TSQLBuilderSelectFormat *format)
{
    WriteOptionalNode(FunctionKeyword, builder, format, false);
    builder->AddSymbol(QStringLiteral("("));
    WriteFullTextSearch(SearchColumn, SearchText, builder, format);
    builder->AddSymbol(QStringLiteral(")"));
}

// ---- extenders ------------------------------------------------------------------------------

QB_NODE_IMPL(TMSSQLExpressionItemExtender, TastExtender)
QB_NODE_IMPL(TMSSQLSubQuerySelectExpressionExtender, TSQLTopIntoSelectExtender)
QB_NODE_IMPL(TMSSQLGroupByListExtender, TastExtender)
QB_NODE_IMPL(TMSSQLSelectStatementExtender, TastExtender)
QB_NODE_IMPL(TMSSQLFromSourceExtender, TastExtender)
QB_NODE_IMPL(TMSSQLJoinKindExtender, TastExtender)

TMSSQLExpressionItemExtender::TMSSQLExpressionItemExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(CollateNode, &StaticClass);
}

// The collation belongs behind the complete expression, so the base class writes the node first
// and the collation follows it, as in "Name Collate Latin1_General_CI_AS".
void TMSSQLExpressionItemExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                                TSQLBuilderSelectFormat *format)
{
    TastExtender::WriteNodeSQL(node, builder, format);
    if (CollateNode) {
        builder->RequestSeparator(3);
        CollateNode->WriteSQL(builder, format);
    }
}

TMSSQLGroupByListExtender::TMSSQLGroupByListExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
}

// GroupByAll and GroupByWith are plain values that the constructor does not register as fields, so
// they are copied by hand. A new plain member needs a line here too, or copies of a query lose it.
// A source of another class leaves both values as they are.
void TMSSQLGroupByListExtender::Assign(const TastNodeBase *source)
{
    TastExtender::Assign(source);
    if (auto *other = dynamic_cast<const TMSSQLGroupByListExtender *>(source)) {
        GroupByAll = other->GroupByAll;
        GroupByWith = other->GroupByWith;
    }
}

// Puts the grouping list between its two options, for example "All Region, City With Cube". The
// Group By keywords themselves are not written here. It calls the node's BuildSQL directly, where
// the other extenders go through TastExtender::WriteNodeSQL.
void TMSSQLGroupByListExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                             TSQLBuilderSelectFormat *format)
{
    if (GroupByAll) {
        builder->AddKeyword(QStringLiteral("All"));
        builder->RequestSeparator(3);
    }
    node->BuildSQL(builder, format);
    // Any value other than cube or rollup writes nothing after the list, and the two exclude each
    // other because they share one member.
    if (GroupByWith == gwCube || GroupByWith == gwRollup) {
        builder->RequestSeparator(3);
        builder->AddKeyword(QStringLiteral("With"));
        builder->RequestSeparator(3);
        builder->AddKeyword(GroupByWith == gwCube ? QStringLiteral("Cube")
                                                  : QStringLiteral("Rollup"));
    }
}

TMSSQLSelectStatementExtender::TMSSQLSelectStatementExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(ComputeNode, &StaticClass);
    AddField(ForClause, &StaticClass);
    AddField(OptionClause, &StaticClass);
}

// Appends the clauses that stand behind the whole statement. T-SQL fixes their order as Compute,
// For, Option, so the order of the array below is part of the syntax and must not be changed.
void TMSSQLSelectStatementExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                                 TSQLBuilderSelectFormat *format)
{
    TastExtender::WriteNodeSQL(node, builder, format);
    // The casts give the three pointers one common type, which the braced list needs in order to
    // be deduced.
    for (TastNode *part : {static_cast<TastNode *>(ComputeNode.Get()),
                           static_cast<TastNode *>(ForClause.Get()),
                           static_cast<TastNode *>(OptionClause.Get())}) {
        if (!part)
            continue;
        // The break is requested per clause and only for those present, so a statement with none
        // of them ends just as the base class wrote it.
        builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
        part->WriteSQL(builder, format);
    }
}

TMSSQLFromSourceExtender::TMSSQLFromSourceExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(SourcePrefix, &StaticClass);
    AddField(TableHints, &StaticClass);
}

// Puts the prefix directly in front of the source, with no separator requested between them, and
// the table hints behind it, after whatever the base class writes for the source.
void TMSSQLFromSourceExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                            TSQLBuilderSelectFormat *format)
{
    if (SourcePrefix)
        SourcePrefix->WriteSQL(builder, format);
    TastExtender::WriteNodeSQL(node, builder, format);
    if (TableHints) {
        builder->RequestSeparator(3);
        TableHints->WriteSQL(builder, format);
    }
}

TMSSQLJoinKindExtender::TMSSQLJoinKindExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(JoinHint, &StaticClass);
}

// Writes a join kind that carries a hint. T-SQL wants the hint between the kind and the word Join,
// as in "Left Outer Hash Join", so text added before or after the node's own output would land in
// the wrong place and the whole phrase is built here.
void TMSSQLJoinKindExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                          TSQLBuilderSelectFormat *format)
{
    // Without a hint the node's normal output is right and nothing needs to be taken over.
    if (!JoinHint) {
        TastExtender::WriteNodeSQL(node, builder, format);
        return;
    }
    if (auto *outer = dynamic_cast<TSQLJoinKindOuter *>(node)) {
        // Left and right are tested by class, and what remains of the outer kinds is written as
        // Full.
        builder->AddKeyword(dynamic_cast<TSQLJoinKindLeft *>(node)    ? QStringLiteral("Left")
                            : dynamic_cast<TSQLJoinKindRight *>(node) ? QStringLiteral("Right")
                                                                      : QStringLiteral("Full"));
        builder->RequestSeparator(3);
        // The word Outer is left to the node itself, so it is handled the same way with a hint as
        // elsewhere.
        outer->WriteOuterKeyword(builder);
    } else {
        // T-SQL accepts a join hint only after an explicit join type, so Inner is spelled out here
        // even where the query text had a bare Join.
        builder->AddKeyword(QStringLiteral("Inner"));
        builder->RequestSeparator(3);
    }
    JoinHint->WriteSQL(builder, format);
    builder->RequestSeparator(3);
    builder->AddKeyword(QStringLiteral("Join"));
}

// ---- the provider ---------------------------------------------------------------------------

const TztSyntaxProviderClass TztMSSQLSyntaxProvider::Class{
    "TztMSSQLSyntaxProvider",
    [](TztObject *owner) -> TztBaseSyntaxProvider * { return new TztMSSQLSyntaxProvider(owner); }};

// Ties each general node class to the extender that adds the SQL Server syntax to it. An extender
// class that is written but not registered here is not connected to its node class by this
// provider.
TztMSSQLSyntaxProvider::TztMSSQLSyntaxProvider(TztObject *owner) : TztBaseSyntaxProvider(owner)
{
    RegisterExtender(&TSQLExpressionItem::StaticClass, &TMSSQLExpressionItemExtender::StaticClass);
    RegisterExtender(&TSQLSubQuerySelectExpression::StaticClass,
                     &TMSSQLSubQuerySelectExpressionExtender::StaticClass);
    RegisterExtender(&TSQLGroupByList::StaticClass, &TMSSQLGroupByListExtender::StaticClass);
    RegisterExtender(&TSQLSelectStatement::StaticClass,
                     &TMSSQLSelectStatementExtender::StaticClass);
    RegisterExtender(&TSQLFromSource::StaticClass, &TMSSQLFromSourceExtender::StaticClass);
    RegisterExtender(&TSQLJoinKind::StaticClass, &TMSSQLJoinKindExtender::StaticClass);
    SetIdentCaseSens(icsNonSensitive);
}

// Stores the version and then notifies, so listeners already see the new value. Setting the same
// version again does nothing, which keeps a repeated assignment from causing needless refreshes.
void TztMSSQLSyntaxProvider::SetServerVersion(TztQBServerVersionMSSQL value)
{
    if (value == m_serverVersion)
        return;
    m_serverVersion = value;
    NotifyChanged();
}

// Maps the version setting to the number handed to the parser in PrepareParser and compared in
// SupportsStarEqualJoins. A new version value without a case of its own is treated as level 9.
int TztMSSQLSyntaxProvider::ParserLevelOf(TztQBServerVersionMSSQL version)
{
    switch (version) {
    case svMSSQL7:
        return 7;
    case svMSSQL2000:
        return 8;
    case svMSSQL2008:
        return 10;
    default:
        return 9;   // 2005, and the automatic setting until it is settled
    }
}

// Turns the major version number reported by the server into a version setting, for example 8 into
// svMSSQL2000. Any number outside 7 to 10 throws std::logic_error, which nothing in
// LoadMetadataObjects catches, so its caller receives it before any object is loaded.
TztQBServerVersionMSSQL TztMSSQLSyntaxProvider::DetectServerVersion(
    TztBaseMetadataProvider *provider)
{
    switch (MSSQLGetServerMajorVersion(provider)) {
    case 7:
        return svMSSQL7;
    case 8:
        return svMSSQL2000;
    case 9:
        return svMSSQL2005;
    case 10:
        return svMSSQL2008;
    default:
        throw std::logic_error("Unknown MS SQL Server version");
    }
}

// Copies the base settings from any provider, but the version and the default schema only from one
// of this class. The version goes through SetServerVersion so that a change is notified.
void TztMSSQLSyntaxProvider::Assign(const TztBaseSyntaxProvider *source)
{
    TztBaseSyntaxProvider::Assign(source);
    if (auto *other = dynamic_cast<const TztMSSQLSyntaxProvider *>(source)) {
        SetServerVersion(other->m_serverVersion);
        m_defaultSchema = other->m_defaultSchema;
    }
}

const TztQBPropertiesFormClass *TztMSSQLSyntaxProvider::GetPropertiesFormClass(TztObject *object) const
{
    // Links and data sources get the query builder's own dialogs; a union member ours.
    if (object && object->ClassName() == QLatin1String("TztUnionSubQuery"))
        return FindPropertiesFormClass("TztQueryPropsMSForm");
    return TztBaseSyntaxProvider::GetPropertiesFormClass(object);
}

// The class record is a local static, so each call returns the same address and the pointer stays
// valid after the return. GetParserClass works the same way.
const TztScannerClass *TztMSSQLSyntaxProvider::GetScannerClass() const
{
    static const TztScannerClass scannerClass{"MSSQLScanner", &NewScannerOf<MSSQLScanner>};
    return &scannerClass;
}

const TztParserClass *TztMSSQLSyntaxProvider::GetParserClass() const
{
    static const TztParserClass parserClass{"MSSQLParser", &NewParserOf<MSSQLParser>};
    return &parserClass;
}

void TztMSSQLSyntaxProvider::PrepareParser(TztBaseParser *parser) const
{
    TztBaseSyntaxProvider::PrepareParser(parser);
    // The level is read when the parser is prepared, so a later change of the version reaches only
    // parsers prepared after it. It is set after the base call so that the base class cannot
    // overwrite it.
    parser->ParserLevel = ParserLevelOf(m_serverVersion);
}

QString TztMSSQLSyntaxProvider::GetOpeningQuote() const
{
    return QStringLiteral("[");
}

QString TztMSSQLSyntaxProvider::GetClosingQuote() const
{
    return QStringLiteral("]");
}

// The aggregates that accept "*" as their argument. Both also appear in GetAggregateNames, so a
// new one has to be added in both places.
void TztMSSQLSyntaxProvider::GetStarAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    list.AddIdentifierName(QStringLiteral("Count"));
    list.AddIdentifierName(QStringLiteral("Count_Big"));
}

// The list is emptied rather than left alone, so a caller that reuses a list does not keep names
// from an earlier call.
void TztMSSQLSyntaxProvider::GetOtherAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
}

void TztMSSQLSyntaxProvider::GetAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    for (const char *name : {"Avg", "Count", "Count_Big", "Checksum_Agg", "Max", "Min", "Sum",
                             "StDev", "StDevP", "Var", "VarP"})
        list.AddIdentifierName(QString::fromLatin1(name));
}

// Adds to the names of the base class, whereas the aggregate lists above start from an empty list.
void TztMSSQLSyntaxProvider::GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const
{
    TztBaseSyntaxProvider::GetBuiltinFunctionNames(list);
    // Each name once ("User_Name" and "PatIndex" appear only here), "Ident_Incr" as the
    // server spells it.
    static const char *const names[] = {
        "Rank", "Dense_Rank", "NTile", "Row_Number", "DateAdd", "DateDiff", "DateName",
        "DatePart", "Day", "GetDate", "GetUTCDate", "Month", "Year", "Abs", "Degrees", "Rand",
        "ACos", "Exp", "Round", "ASin", "Floor", "Sign", "ATan", "Log", "Sin", "ATn2", "Log10",
        "SqRt", "Ceiling", "Pi", "Square", "Cos", "Power", "Tan", "Cot", "Radians", "Col_Length",
        "FullTextCatalogProperty", "Col_Name", "FullTextServiceProperty", "ColumnProperty",
        "Index_Col", "DatabaseProperty", "IndexKey_Property", "DatabasePropertyEx",
        "IndexProperty", "Db_Id", "Object_Id", "Db_Name", "Object_Name", "File_Id",
        "ObjectProperty", "File_IdEx", "ObjectPropertyEx", "File_Name", "SQL_Variant_Property",
        "FileGroup_Id", "Type_Id", "FileGroup_Name", "Type_Name", "FileGroupProperty",
        "TypeProperty", "FileProperty", "Has_Perms_By_Name", "Is_Member", "Is_SrvRoleMember",
        "Permissions", "Schema_Id", "Schema_Name", "SUser_Id", "SUser_SId", "SUser_SName",
        "SUser_Name", "User_Id", "User_Name", "ASCII", "NChar", "SoundEx", "Char", "PatIndex",
        "Space", "CharIndex", "QuoteName", "Str", "Difference", "Replace", "Stuff", "Left",
        "Replicate", "SubString", "Len", "Reverse", "Unicode", "Lower", "Right", "Upper", "LTrim",
        "RTrim", "App_Name", "Cast", "Convert", "Coalesce", "CollationProperty",
        "Columns_Updated", "DataLength", "Error_Line", "Error_Message", "Error_Number",
        "Error_Procedure", "Error_Severity", "Error_State", "FormatMessage", "GetANSINull",
        "Host_Id", "Host_Name", "Ident_Current", "Ident_Incr", "Ident_Seed", "Identity",
        "IsDate", "IsNull", "IsNumeric", "NewId", "NullIf", "ParseName", "RowCount_Big",
        "Scope_Identity", "ServerProperty", "sessionProperty", "Stats_Date", "Update",
        "XAct_State", "TextValid", "TextPtr"};
    for (const char *name : names)
        list.AddBuiltinName(QString::fromLatin1(name));
}

// Replaces whatever the list held. Beside the standard operators it has the T-SQL forms "!=", "!>"
// (not greater than) and "!<" (not less than).
void TztMSSQLSyntaxProvider::GetComparisonOperators(QStringList &list) const
{
    list = QStringList{QStringLiteral("="),  QStringLiteral("<"),  QStringLiteral("<="),
                       QStringLiteral(">"),  QStringLiteral(">="), QStringLiteral("<>"),
                       QStringLiteral("!="), QStringLiteral("!>"), QStringLiteral("!<")};
}

void TztMSSQLSyntaxProvider::GetUnionOperators(QStringList &list) const
{
    TztBaseSyntaxProvider::GetUnionOperators(list);
    // Except and Intersect came with SQL Server 2005. The test names the two settings instead of
    // using the parser level, so the automatic setting, whose level is 9, gets only the base
    // operators until LoadMetadataObjects has settled it.
    if (m_serverVersion == svMSSQL2005 || m_serverVersion == svMSSQL2008)
        list << QStringLiteral("Except") << QStringLiteral("Intersect");
}

// Tells whether the old outer joins "*=" and "=*" may be used. Levels 7 and 8 allow them; the
// automatic setting counts as 9 and does not.
bool TztMSSQLSyntaxProvider::SupportsStarEqualJoins() const
{
    return ParserLevelOf(m_serverVersion) <= 8;
}

QString TztMSSQLSyntaxProvider::GetDisplayName() const
{
    return QStringLiteral("MS SQL Server");
}

int TztMSSQLSyntaxProvider::IsSupportConnectedServer(TztBaseMetadataProvider *provider) const
{
    return MSSQLIsSupportConnectedServer(provider);
}

// Builds a query that returns the column layout but no rows, for example "select top 0 * from
// [dbo].[Orders] a where 0<>0". Columns and object go into the text unchanged, so they must arrive
// as valid, already quoted SQL, and the columns may refer to the object by the alias a.
QString TztMSSQLSyntaxProvider::GetColumnsProbeSQL(const QString &columns,
                                                   const QString &object) const
{
    return QStringLiteral("select top 0 ") + (columns.isEmpty() ? QStringLiteral("*") : columns)
           + QStringLiteral(" from ") + object + QStringLiteral(" a where 0<>0");
}

// Only the six character and binary types listed carry a length. The whole name is compared
// without regard to case, so "VarChar" gives false and "int" gives true; the name has to come
// bare, without a length in parentheses.
bool TztMSSQLSyntaxProvider::IsTypeWithoutLength(const QString &typeName) const
{
    for (const char *t : {"char", "varchar", "nchar", "nvarchar", "binary", "varbinary"})
        if (typeName.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

// The base provider is asked only when the SQL Server helper returns false. GetSchemasList and the
// two metadata loaders below follow the same pattern.
void TztMSSQLSyntaxProvider::GetDatabasesList(TztBaseSQLContext *context,
                                              TSQLQualifiedNamesList &list)
{
    if (!MSSQLGetDatabasesList(context, list))
        TztBaseSyntaxProvider::GetDatabasesList(context, list);
}

void TztMSSQLSyntaxProvider::GetSchemasList(TztBaseSQLContext *context,
                                            const TSQLQualifiedName *database,
                                            TSQLIdentifiersCollection &names)
{
    if (!MSSQLGetSchemasList(context, names, database))
        TztBaseSyntaxProvider::GetSchemasList(context, database, names);
}

void TztMSSQLSyntaxProvider::LoadMetadataObjects(TztBaseSQLContext *context,
                                                 TztMetadataContainer *container,
                                                 TztMetadataFilter *filter,
                                                 const TSQLQualifiedName *databaseName)
{
    // An automatic version is settled on the first load: by asking the server when there is a
    // provider, otherwise as 2008. The result replaces the automatic setting, so later loads do
    // not ask again, even for another context. It comes before the load because LoadObjectFields
    // and GetUnionOperators depend on a definite version.
    if (m_serverVersion == svMSSQLAuto) {
        TztBaseMetadataProvider *provider = context->MetadataProvider();
        SetServerVersion(provider ? DetectServerVersion(provider) : svMSSQL2008);
    }
    if (!MSSQLLoadMetadataObjects(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataObjects(context, container, filter, databaseName);
}

void TztMSSQLSyntaxProvider::LoadMetadataRelations(TztBaseSQLContext *context,
                                                   TztMetadataContainer *container,
                                                   TztMetadataFilter *filter,
                                                   const TSQLQualifiedName *databaseName)
{
    if (!MSSQLLoadMetadataRelations(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataRelations(context, container, filter, databaseName);
}

namespace {

/// A national string literal: N'...' with every quote doubled.
QString NString(const QString &text)
{
    // The N prefix keeps characters outside the server's code page intact. A table called O'Brien
    // becomes N'O''Brien'.
    return QStringLiteral("N") + SQLStringLiteral(text, false);
}

// Builds the column query over the system tables. The prefix p ends with a dot and stands before
// each table name, so "[Sales]." gives "[Sales].dbo.syscolumns". The column aliases must stay the
// same as in ColumnsQuery2005, because LoadObjectFields reads both results by the same names.
QString ColumnsQueryBefore2005(const QString &p, const QString &name, const QString &schema)
{
    // Casting to bit turns any nonzero number into 1, so a key column with colid 3 gives 1, and a
    // column outside the key, null after the outer join, gives 0. For character and binary types
    // prec is the declared length, so nvarchar(50) reports 50 and not its 100 bytes. Description
    // is a constant null, there only so that the alias exists. The last condition limits the query
    // to user and system tables.
    return QStringLiteral(
               "select clmns.name as [Name], cast(isnull(cik.colid, 0) as bit) as "
               "[InPrimaryKey], cast(case when exists (select 1 from ")
           + p
           + QStringLiteral(
               "dbo.sysforeignkeys fk where fk.fkey = clmns.colid and fk.fkeyid = clmns.id) "
               "then 1 else 0 end as bit) as [IsForeignKey], usrt.name as [DataType], "
               "isnull(baset.name, N'') as [SystemType], cast(case when baset.name in "
               "(N'char', N'varchar', N'binary', N'varbinary', N'nchar', N'nvarchar') then "
               "clmns.prec else clmns.length end as int) as [Length], cast(clmns.xprec as int) "
               "as [NumericPrecision], cast(clmns.xscale as int) as [NumericScale], "
               "cast(clmns.isnullable as bit) as [Nullable], cast(clmns.iscomputed as bit) as "
               "[Computed], null as [Description] from ")
           + p + QStringLiteral("dbo.sysobjects tbl inner join ") + p
           + QStringLiteral("dbo.sysusers stbl on stbl.uid = tbl.uid inner join ") + p
           + QStringLiteral("dbo.syscolumns clmns on clmns.id = tbl.id left outer join ") + p
           + QStringLiteral("dbo.sysindexes ik on ik.id = clmns.id and (ik.status & 0x0800) <> 0 "
                            "left outer join ")
           + p
           + QStringLiteral("dbo.sysindexkeys cik on cik.indid = ik.indid and cik.colid = "
                            "clmns.colid and cik.id = clmns.id left outer join ")
           + p
           + QStringLiteral("dbo.systypes usrt on usrt.xusertype = clmns.xusertype left outer "
                            "join ")
           + p
           + QStringLiteral("dbo.systypes baset on baset.xusertype = clmns.xtype and "
                            "baset.xusertype = baset.xtype where (tbl.type = 'U' or tbl.type = "
                            "'S') and tbl.name = ")
           + NString(name) + QStringLiteral(" and stbl.name = ") + NString(schema)
           + QStringLiteral(" order by cast(clmns.colid as int)");
}

// The same result columns, read from the catalog views, with the description taken from the
// extended properties. There is no condition on the object type, so the columns of views are found
// as well.
QString ColumnsQuery2005(const QString &p, const QString &name, const QString &schema)
{
    // The views give max_length in bytes, so nvarchar(50) has 100 and is halved to 50. The value
    // -1 marks a max type and must not be divided, since -1 / 2 is 0 in integer arithmetic and the
    // mark would be lost. The description is cast because the property value is a sql_variant. The
    // key, type and description joins are outer joins, so a column without a match still gives a
    // row.
    return QStringLiteral(
               "select clmns.name as [Name], cast(isnull(cik.index_column_id, 0) as bit) as "
               "[InPrimaryKey], cast(case when exists (select 1 from ")
           + p
           + QStringLiteral(
               "sys.foreign_key_columns fkc where fkc.parent_column_id = clmns.column_id and "
               "fkc.parent_object_id = clmns.object_id) then 1 else 0 end as bit) as "
               "[IsForeignKey], usrt.name as [DataType], isnull(baset.name, N'') as "
               "[SystemType], cast(case when baset.name in (N'nchar', N'nvarchar') and "
               "clmns.max_length <> -1 then clmns.max_length / 2 else clmns.max_length end as "
               "int) as [Length], cast(clmns.precision as int) as [NumericPrecision], "
               "cast(clmns.scale as int) as [NumericScale], clmns.is_nullable as [Nullable], "
               "clmns.is_computed as [Computed], cast(xp.value as nvarchar(4000)) as "
               "[Description] from ")
           + p + QStringLiteral("sys.objects tbl inner join ") + p
           + QStringLiteral("sys.schemas sch on sch.schema_id = tbl.schema_id inner join ") + p
           + QStringLiteral("sys.all_columns clmns on clmns.object_id = tbl.object_id left "
                            "outer join ")
           + p
           + QStringLiteral("sys.indexes ik on ik.object_id = clmns.object_id and "
                            "ik.is_primary_key = 1 left outer join ")
           + p
           + QStringLiteral("sys.index_columns cik on cik.index_id = ik.index_id and "
                            "cik.column_id = clmns.column_id and cik.object_id = clmns.object_id "
                            "and cik.is_included_column = 0 left outer join ")
           + p
           + QStringLiteral("sys.types usrt on usrt.user_type_id = clmns.user_type_id left "
                            "outer join ")
           + p
           + QStringLiteral("sys.types baset on baset.user_type_id = clmns.system_type_id and "
                            "baset.user_type_id = baset.system_type_id left outer join ")
           + p
           + QStringLiteral("sys.extended_properties xp on xp.major_id = clmns.object_id and "
                            "xp.minor_id = clmns.column_id and xp.class = 1 and xp.name = "
                            "N'MS_Description' where tbl.name = ")
           + NString(name) + QStringLiteral(" and sch.name = ") + NString(schema)
           + QStringLiteral(" order by clmns.column_id asc");
}

} // namespace

// Adds the user-defined aggregates of one database to the container's list, each as a database,
// schema and object name. It is best effort: without a provider that can run SQL, a database name
// or the expected columns it returns quietly, and exceptions end the load in the same way.
void TztMSSQLSyntaxProvider::LoadUserAggregateNames(TztBaseSQLContext *context,
                                                    TztMetadataContainer *container,
                                                    const QString &databaseName)
{
    TztBaseMetadataProvider *provider = context->MetadataProvider();
    if (!provider || !provider->CanExecSQL())
        return;
    try {
        // A database name passed in is used as it stands and must already be in SQL form. Only the
        // default name is a tree node and has to be written out through the expanded builder.
        QString prefix = databaseName;
        if (prefix.isEmpty()) {
            TastPtr<TSQLQualifiedName> name(GetDefaultDatabaseName(context));
            if (!name)
                return;
            prefix = GetNodeSQL(name.get(), context->SQLBuilderExpanded());
        }
        // The dot is part of the prefix from here on, because the prefix goes both into the query
        // and in front of each name that is read.
        prefix += QLatin1Char('.');
        // The placeholder is "%0:s", so "%0:ssys.objects" becomes "[Sales].sys.objects" when the
        // prefix is "[Sales].". Objects of type AF are the aggregate functions, and the parameter
        // row with is_output = 1 describes the return value. The inner joins drop an aggregate
        // whose return type cannot be found.
        const QString sql =
            QStringLiteral(
                "SELECT u.name AS SCHEMA_NAME, o.name AS OBJECT_NAME, rs.name AS "
                "RETURN_TYPE_SCHEMA, rt.name AS RETURN_TYPE, r.max_length AS RETURN_TYPE_LENGTH, "
                "r.precision AS RETURN_TYPE_PRECISION, r.scale AS RETURN_TYPE_SCALE FROM %0:ssys."
                "objects o INNER JOIN %0:ssys.schemas u ON u.schema_id = o.schema_id INNER JOIN "
                "%0:ssys.parameters r ON (r.object_id = o.object_id) AND (r.is_output = 1) INNER "
                "JOIN %0:ssys.types rt ON r.user_type_id = rt.user_type_id INNER JOIN "
                "%0:ssys.schemas rs ON rs.schema_id = rt.schema_id WHERE o.type = 'AF' ")
                .replace(QStringLiteral("%0:s"), prefix);
        std::unique_ptr<TDataSet> rows = provider->OpenQuery(sql);
        if (!rows)
            return;
        TField *schemaField = rows->FindField(QStringLiteral("SCHEMA_NAME"));
        TField *objectField = rows->FindField(QStringLiteral("OBJECT_NAME"));
        if (!schemaField || !objectField)
            return;
        TztMetadataQualifiedNamesList *known = container->CustomAggregateFunctions();
        for (; !rows->Eof(); rows->Next()) {
            const QString text = prefix + schemaField->AsString() + QLatin1Char('.')
                                 + objectField->AsString();
            TastPtr<TSQLQualifiedName> name(context->ParseQualifiedNameQuoted(text));
            // Text that does not parse to a name is passed over, and a name already known is not
            // added again, so loading the same database twice leaves the list unchanged.
            if (name && known->IndexOfName(name.get()) < 0)
                known->AddName(name.get());
        }
    } catch (...) {
        // A database without the catalog views, no rights, a lost connection: the names
        // loaded so far stay, the rest is not known.
    }
}

// Reads an object's columns with one query and hands the result to a fetcher that fills the
// object's field list. The catalog is probed first; if neither the views nor the system tables are
// there, the method returns and the fields stay as they were.
void TztMSSQLSyntaxProvider::LoadObjectFields(TztBaseSQLContext *context,
                                              TztMetadataObject *object)
{
    // Name and schema are taken as plain text, because the queries compare them with catalog
    // values inside string literals. The database is part of the SQL itself and is therefore
    // written through the builder.
    const QString name = object->GetObjectNameStr();
    const QString schema = object->GetSchemaNameStr();
    QString database;
    if (object->DatabaseName() && object->DatabaseName()->PartCount() > 0)
        database = GetNodeSQL(object->DatabaseName(), context->SQLBuilderExpanded());
    const QString prefix = database + QLatin1Char('.');

    // Stops at the first object that is missing, so a failed probe costs no further lookups.
    auto allExist = [&](std::initializer_list<const char *> objects) {
        for (const char *o : objects)
            if (!context->ObjectExists(prefix + QLatin1String(o)))
                return false;
        return true;
    };
    // The query reads the catalog whose probe passed: the views from 2005 on, else the
    // system tables (a 2005 setting over a database without the views must not send a query
    // that cannot run).
    const bool from2005 = m_serverVersion == svMSSQL2005 || m_serverVersion == svMSSQL2008;
    // The version is tested first, so the views are not probed at all for an older or still
    // automatic setting.
    const bool catalogViews =
        from2005 && allExist({"sys.tables", "sys.indexes", "sys.index_columns", "sys.types"});
    if (!catalogViews
        && !allExist({"dbo.sysobjects", "dbo.syscolumns", "dbo.sysindexes", "dbo.sysindexkeys",
                      "dbo.systypes"}))
        return;

    TztMetadataFieldsFetcherFromQuery fetcher(context);
    // The field names given to the fetcher below are the aliases of these queries, so renaming an
    // alias in either query means changing it here as well.
    fetcher.SQL = catalogViews ? ColumnsQuery2005(prefix, name, schema)
                               : ColumnsQueryBefore2005(prefix, name, schema);
    fetcher.NameFieldName = QStringLiteral("Name");
    // SystemType is the built-in type beneath a user-defined one: a column declared with an alias
    // type over nvarchar is reported as nvarchar.
    fetcher.FieldTypeFieldName = QStringLiteral("SystemType");
    fetcher.SizeFieldName = QStringLiteral("Length");
    fetcher.PrecisionFieldName = QStringLiteral("NumericPrecision");
    fetcher.NullableFieldName = QStringLiteral("Nullable");
    // The flag columns are of type bit, so 1 is the value that means yes, here and for the key and
    // read-only flags below.
    fetcher.NullableTrueValue = 1;
    fetcher.PrimaryKeyFieldName = QStringLiteral("InPrimaryKey");
    fetcher.PrimaryKeyTrueValue = 1;
    fetcher.ReadOnlyFieldName = QStringLiteral("Computed");
    fetcher.ReadOnlyTrueValue = 1;
    fetcher.ShortDescriptionFieldName = QStringLiteral("Description");
    fetcher.Fetch(object->GetFields());
}

// Returns the helper's name, or the base provider's when the helper gives null. The result can
// still be null, and LoadUserAggregateNames checks for that; it also holds the name in a TastPtr,
// so the caller takes charge of the node.
TSQLQualifiedName *TztMSSQLSyntaxProvider::GetDefaultDatabaseName(TztBaseSQLContext *context)
{
    if (TSQLQualifiedName *name = MSSQLGetDefaultDatabaseName(context))
        return name;
    return TztBaseSyntaxProvider::GetDefaultDatabaseName(context);
}

void TztMSSQLSyntaxProvider::GetDefaultSchemaNames(TztBaseSQLContext *context,
                                                   TSQLIdentifiersCollection &names)
{
    if (!MSSQLGetDefaultSchemaNames(context, names))
        TztBaseSyntaxProvider::GetDefaultSchemaNames(context, names);
    // The schema dbo is offered whichever source filled the list. It is appended last, so names
    // found before it keep their place, and the test avoids a second entry when it is already
    // there.
    if (!names.ContainsText(QStringLiteral("dbo")))
        names.AddIdentifierText(QStringLiteral("dbo"));
}

// May be called repeatedly and from several threads: the flag lets one call register the class,
// and calls made meanwhile wait until that is done. The list receives the address of the static
// Class record, which outlives the call.
void RegisterMSSQLDialect()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GetSyntaxProvidersList()->RegisterProvider(&TztMSSQLSyntaxProvider::Class);
    });
}

} // namespace Qb
