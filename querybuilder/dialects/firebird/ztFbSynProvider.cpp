/*
 * Plugs Firebird into the query builder: which scanner and parser to use, how Firebird-only
 * clauses are written as SQL, which names and features are offered and how metadata is loaded.
 * RegisterFirebirdDialect() makes the provider class known, and the factory in that class creates
 * providers. The constructor ties two extenders to the statement and SELECT block nodes; they hold
 * the Firebird clauses and leave the writing to IBFamily. ParserLevelOf() turns the server version
 * into the level that both the parser setup and the version-dependent feature answers use.
 */
#include "querybuilder/dialects/firebird/ztFbSynProvider.h"

#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/firebird/FBPars.h"
#include "querybuilder/dialects/firebird/FBScan.h"
#include "querybuilder/dialects/interbase/IBFamily.h"

#include <mutex>

namespace Qb {

// ---- tree nodes -----------------------------------------------------------------------------

QB_NODE_IMPL(TFirebirdSQLForUpdateClause, TastNodeWithList)

TFirebirdSQLForUpdateClause::TFirebirdSQLForUpdateClause(TztBaseSQLContext *context)
    : TastNodeWithList(context)
{
}

void TFirebirdSQLForUpdateClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    IBFamily::WriteForUpdate(this, builder, format);
}

namespace Firebird {

QB_NODE_IMPL(TSQLExpressionContaining, TSQLExpressionOperationExpression)
QB_NODE_IMPL(TSQLExpressionStarting, TSQLExpressionOperationExpression)

TSQLExpressionContaining::TSQLExpressionContaining(TztBaseSQLContext *context)
    : TSQLExpressionOperationExpression(context)
{
}

// Copies the base part first, then the NOT flag. A source of another class leaves Negated as it
// was, since the cast gives null.
void TSQLExpressionContaining::Assign(const TastNodeBase *source)
{
    TSQLExpressionOperationExpression::Assign(source);
    if (auto *other = dynamic_cast<const TSQLExpressionContaining *>(source))
        Negated = other->Negated;
}

void TSQLExpressionContaining::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    IBFamily::WriteSearchTest(this, Negated, {"Containing"}, builder, format);
}

TSQLExpressionStarting::TSQLExpressionStarting(TztBaseSQLContext *context)
    : TSQLExpressionOperationExpression(context)
{
}

// Negated and WithWord both decide what BuildSQL() writes, so a copy that lost either one would
// print different SQL.
void TSQLExpressionStarting::Assign(const TastNodeBase *source)
{
    TSQLExpressionOperationExpression::Assign(source);
    if (auto *other = dynamic_cast<const TSQLExpressionStarting *>(source)) {
        Negated = other->Negated;
        WithWord = other->WithWord;
    }
}

void TSQLExpressionStarting::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    // Keeps the form that was read: STARTING WITH comes back with its second word, plain STARTING
    // without it.
    if (WithWord)
        IBFamily::WriteSearchTest(this, Negated, {"Starting", "With"}, builder, format);
    else
        IBFamily::WriteSearchTest(this, Negated, {"Starting"}, builder, format);
}

} // namespace Firebird

// ---- extenders ------------------------------------------------------------------------------

QB_NODE_IMPL(TFirebirdSQLSelectStatementExtender, TastExtender)
QB_NODE_IMPL(TFirebirdSQLSubQuerySelectExpressionExtender, TastExtender)

TFirebirdSQLSelectStatementExtender::TFirebirdSQLSelectStatementExtender(
    TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(ForUpdateClause, &StaticClass);
}

void TFirebirdSQLSelectStatementExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                                       TSQLBuilderSelectFormat *format)
{
    // The true asks for the WITH clause to be written ahead of the statement. If ForUpdateClause
    // is not set, nothing follows the ORDER BY.
    IBFamily::WriteStatement(this, node, true, ForUpdateClause, builder, format);
}

TFirebirdSQLSubQuerySelectExpressionExtender::TFirebirdSQLSubQuerySelectExpressionExtender(
    TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(TransactionName, &StaticClass);
    AddField(FirstSkipClause, &StaticClass);
    AddField(PlanClause, &StaticClass);
}

void TFirebirdSQLSubQuerySelectExpressionExtender::WriteNodeSQL(TastNode *node,
                                                                TSQLBuilder *builder,
                                                                TSQLBuilderSelectFormat *format)
{
    // The extender passes itself so that the shared code can fall back to the plain writing when
    // the node is not a SELECT block. Clauses that are not set are left out. The 0 is used only
    // for the break before Plan.
    IBFamily::WriteSelectBlock(this, node, TransactionName, FirstSkipClause, PlanClause, 0,
                               builder, format);
}

// ---- the provider ---------------------------------------------------------------------------

const TztSyntaxProviderClass TztFirebirdSyntaxProvider::Class{
    "TztFirebirdSyntaxProvider", [](TztObject *owner) -> TztBaseSyntaxProvider * {
        return new TztFirebirdSyntaxProvider(owner);
    }};

TztFirebirdSyntaxProvider::TztFirebirdSyntaxProvider(TztObject *owner)
    : TztBaseSyntaxProvider(owner)
{
    // Pairs each node class with its extender class. The clause members live in the extenders and
    // not in the shared nodes, so without its pair a SELECT block would have nowhere to keep PLAN
    // or FIRST/SKIP.
    RegisterExtender(&TSQLSelectStatement::StaticClass,
                     &TFirebirdSQLSelectStatementExtender::StaticClass);
    RegisterExtender(&TSQLSubQuerySelectExpression::StaticClass,
                     &TFirebirdSQLSubQuerySelectExpressionExtender::StaticClass);
}

void TztFirebirdSyntaxProvider::SetServerVersion(TztFirebirdVersion value)
{
    // Setting svFirebird2 on a new provider, for instance, ends here, because that is the initial
    // value.
    if (value == m_serverVersion)
        return;
    // Stored before the notification, so that whoever reacts to it reads the new version.
    m_serverVersion = value;
    NotifyChanged();
}

int TztFirebirdSyntaxProvider::ParserLevelOf(TztFirebirdVersion version)
{
    switch (version) {
    case svFirebird1:
        return 10;
    case svFirebird1_5:
        return 15;
    case svFirebird2_5:
        return 25;
    // svFirebird2 has no case of its own and takes its 20 from here, so this branch cannot be
    // turned into an error without first adding a case for it.
    default:
        return 20;
    }
}

void TztFirebirdSyntaxProvider::Assign(const TztBaseSyntaxProvider *source)
{
    TztBaseSyntaxProvider::Assign(source);
    // Goes through the setter instead of copying the member, so that a version taken from another
    // provider notifies just as a direct change does. A provider of another dialect leaves the
    // version alone.
    if (auto *other = dynamic_cast<const TztFirebirdSyntaxProvider *>(source))
        SetServerVersion(other->m_serverVersion);
}

const TztScannerClass *TztFirebirdSyntaxProvider::GetScannerClass() const
{
    // A function-local static, so the returned pointer is the same on each call and stays valid
    // until the program ends.
    static const TztScannerClass scannerClass{"FBScanner", &NewScannerOf<FBScanner>};
    return &scannerClass;
}

const TztParserClass *TztFirebirdSyntaxProvider::GetParserClass() const
{
    static const TztParserClass parserClass{
        "FBParser", [](TztBaseScanner *scanner, TztBaseSQLContext *context) -> TztBaseParser * {
            return new FBParser(scanner, context);
        }};
    return &parserClass;
}

void TztFirebirdSyntaxProvider::PrepareParser(TztBaseParser *parser) const
{
    TztBaseSyntaxProvider::PrepareParser(parser);
    // Set after the base has prepared the parser, so that the level of the server version is the
    // one that stands. The number is copied, so a later SetServerVersion() does not by itself
    // change a parser prepared earlier.
    parser->ParserLevel = ParserLevelOf(m_serverVersion);
}

const TztQBPropertiesFormClass *TztFirebirdSyntaxProvider::GetPropertiesFormClass(
    TztObject *object) const
{
    // Links and data sources get the query builder's own dialogs; a union member ours.
    if (object && object->ClassName() == QLatin1String("TztUnionSubQuery"))
        return FindPropertiesFormClass("TztQueryPropsFbForm");
    // A null object ends up here as well, because the test above checks for it before asking for
    // the class name.
    return TztBaseSyntaxProvider::GetPropertiesFormClass(object);
}

void TztFirebirdSyntaxProvider::GetStarAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    list.AddIdentifierName(QStringLiteral("Count"));
}

void TztFirebirdSyntaxProvider::GetOtherAggregateNames(TSQLQualifiedNamesList &list) const
{
    // The list is emptied and not just left alone, so names the caller already had in it do not
    // pass as Firebird's.
    list.Clear();
}

void TztFirebirdSyntaxProvider::GetAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    for (const char *name : {"Avg", "Count", "Max", "Min", "Sum"})
        list.AddIdentifierName(QString::fromLatin1(name));
}

void TztFirebirdSyntaxProvider::GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const
{
    static const char *const names[] = {
        "Abs",      "ACos",      "ASCII_Char", "ASCII_Val", "ASin",         "ATan",
        "ATan2",    "Bin_And",   "Bin_Or",     "Bin_Shl",   "Bin_Shr",      "Bin_Xor",
        "Bit_Length", "Ceil",    "Ceiling",    "Char_Length", "Cos",        "CosH",
        "Cot",      "DateAdd",   "DateDiff",   "Decode",    "Exp",          "Floor",
        "Gen_UUID", "Hash",      "Left",       "Ln",        "Log",          "Log10",
        "Lower",    "LPad",      "MaxValue",   "MinValue",  "Mod",          "Octet_Length",
        "Overlay",  "Pi",        "Position",   "Power",     "Rand",         "Replace",
        "Reverse",  "Right",     "Round",      "RPad",      "Sign",         "Sin",
        "SinH",     "SqRt",      "Tan",        "TanH",      "Trim",         "Trunc"};
    // Unlike the aggregate lists, this one is not cleared first: the names are added to whatever
    // the list already holds.
    for (const char *name : names)
        list.AddBuiltinName(QString::fromLatin1(name));
}

void TztFirebirdSyntaxProvider::GetComparisonOperators(QStringList &list) const
{
    list = IBFamily::ComparisonOperators();
}

// Builds a query that describes columns without fetching rows, since 0<>0 is false for every row.
// Columns "ID, NAME" and object "EMP" give: select first 1 ID, NAME from EMP a where 0<>0. With no
// columns it selects *. Both texts go in unchanged, so the caller has to quote names where needed;
// the alias a may be used as a prefix in the column text.
QString TztFirebirdSyntaxProvider::GetColumnsProbeSQL(const QString &columns,
                                                      const QString &object) const
{
    return QStringLiteral("select first 1 ") + (columns.isEmpty() ? QStringLiteral("*") : columns)
           + QStringLiteral(" from ") + object + QStringLiteral(" a where 0<>0");
}

bool TztFirebirdSyntaxProvider::IsTypeWithoutLength(const QString &typeName) const
{
    // The shared test names the types that do take a length, so its answer is turned round:
    // VARCHAR gives false, INTEGER gives true.
    return !IBFamily::IsCharTypeWithLength(typeName);
}

bool TztFirebirdSyntaxProvider::SupportsDerivedTables() const
{
    // Levels 20 and 25 pass; 10 and 15 do not, so svFirebird1_5 still answers false.
    return ParserLevelOf(m_serverVersion) >= 20;
}

bool TztFirebirdSyntaxProvider::SupportsSubQueryDerivedTables() const
{
    return ParserLevelOf(m_serverVersion) >= 20;
}

bool TztFirebirdSyntaxProvider::SupportsNullsOrdering() const
{
    // The limit is lower than for derived tables: svFirebird1_5 passes with 15, and only
    // svFirebird1 with its 10 fails.
    return ParserLevelOf(m_serverVersion) >= 15;
}

QString TztFirebirdSyntaxProvider::GetDisplayName() const
{
    return QStringLiteral("Firebird");
}

int TztFirebirdSyntaxProvider::IsSupportConnectedServer(TztBaseMetadataProvider *provider) const
{
    return FirebirdIsSupportConnectedServer(provider);
}

void TztFirebirdSyntaxProvider::LoadMetadataObjects(TztBaseSQLContext *context,
                                                    TztMetadataContainer *container,
                                                    TztMetadataFilter *filter,
                                                    const TSQLQualifiedName *databaseName)
{
    // Only a false return leads to the base loader, which then gets the same filter and database
    // name, so both ways answer the same request.
    if (!FirebirdLoadMetadataObjects(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataObjects(context, container, filter, databaseName);
}

void TztFirebirdSyntaxProvider::LoadMetadataRelations(TztBaseSQLContext *context,
                                                      TztMetadataContainer *container,
                                                      TztMetadataFilter *filter,
                                                      const TSQLQualifiedName *databaseName)
{
    if (!FirebirdLoadMetadataRelations(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataRelations(context, container, filter, databaseName);
}

QString TztFirebirdSyntaxProvider::FieldsQuery(const QString &name)
{
    return InterbaseFieldsQuery(name);
}

void TztFirebirdSyntaxProvider::LoadObjectFields(TztBaseSQLContext *context,
                                                 TztMetadataObject *object)
{
    // The field loading is shared with InterBase. Unlike the two loaders above, this one has no
    // base operation to turn to.
    InterbaseLoadObjectFields(context, object);
}

void RegisterFirebirdDialect()
{
    static std::once_flag once;
    // A call that arrives while another thread is registering waits until that is done, and later
    // calls do nothing. If the registration throws, the flag stays open and the next call tries
    // again.
    std::call_once(once, [] {
        GetSyntaxProvidersList()->RegisterProvider(&TztFirebirdSyntaxProvider::Class);
    });
}

} // namespace Qb
