/*
 * Turns the InterBase parts of a syntax tree back into SQL and answers the dialect's questions for
 * the query builder. Plan nodes write their own text here, while FOR UPDATE, the search tests,
 * whole statements and SELECT blocks hand their data to IBFamily. The provider ties the pieces
 * together: its constructor attaches the two extenders to the statement and SELECT block classes,
 * and its getters name the scanner and parser to create. Metadata requests go to the InterBase
 * catalog routines first, with the base class as fallback for objects and relations.
 * RegisterIBDialect makes the provider known to the program.
 */
#include "querybuilder/dialects/interbase/ztIBSynProvider.h"

#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "querybuilder/dialects/interbase/IBFamily.h"
#include "querybuilder/dialects/interbase/IBPars.h"
#include "querybuilder/dialects/interbase/IBScan.h"

#include <mutex>

namespace Qb {

namespace {

// Keeps the separator argument in one place, so the plan nodes space their words and list items
// alike.
void Separator(TSQLBuilder *builder)
{
    builder->RequestSeparator(3);
}

void Keyword(TSQLBuilder *builder, const char *word)
{
    builder->AddKeyword(QString::fromLatin1(word));
}

/// The items of \a list separated by "," and a blank.
void WriteCommaSeparated(const TastNodeWithList *list, TSQLBuilder *builder,
                         TSQLBuilderSelectFormat *format)
{
    // The comma goes before each item but the first, so an empty list writes nothing and three
    // items give "a, b, c" with no trailing comma. Items write themselves, which lets a plan
    // expression nested in another recurse through here.
    for (int i = 0; i < list->GetCount(); ++i) {
        if (i > 0) {
            builder->AddSymbol(QStringLiteral(","));
            Separator(builder);
        }
        list->GetItem(i)->WriteSQL(builder, format);
    }
}

} // namespace

// ---- clause nodes -----------------------------------------------------------------------

QB_NODE_IMPL(TIBSQLPlanExpression, TastNodeWithList)
QB_NODE_IMPL(TIBSQLPlanItem, TastNodeWithList)
QB_NODE_IMPL(TIBSQLForUpdateClause, TastNodeWithList)
QB_NODE_IMPL(TIBSQLSelectStatementExtender, TastExtender)
QB_NODE_IMPL(TIBSQLSubQuerySelectExpressionExtender, TastExtender)

namespace Interbase {
// The macros stand inside the namespace because the two classes are declared in it.
QB_NODE_IMPL(TSQLExpressionContaining, TSQLExpressionOperationExpression)
QB_NODE_IMPL(TSQLExpressionStarting, TSQLExpressionOperationExpression)
} // namespace Interbase

// The base part is copied first. PlanKind is taken over when the source is a plan expression too;
// with a source of another class it keeps its present value. The other Assign methods here follow
// the same pattern, so a new plain field needs its own line in them.
void TIBSQLPlanExpression::Assign(const TastNodeBase *source)
{
    TastNodeWithList::Assign(source);
    if (auto *other = dynamic_cast<const TIBSQLPlanExpression *>(source))
        PlanKind = other->PlanKind;
}

// Writes the optional join word and then the items in brackets. With pkSortMerge and two natural
// items A and B the result is "Sort Merge (A Natural, B Natural)"; with pkPlain it is just the
// bracketed list.
void TIBSQLPlanExpression::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    switch (PlanKind) {
    case pkPlain:
        break;
    case pkJoin:
        Keyword(builder, "Join");
        break;
    case pkMerge:
        Keyword(builder, "Merge");
        break;
    case pkSort:
        Keyword(builder, "Sort");
        break;
    case pkSortMerge:
        Keyword(builder, "Sort");
        Separator(builder);
        Keyword(builder, "Merge");
        break;
    // A PlanKind outside the five named values ends here: a separator is requested, and neither
    // brackets nor items are written.
    default:
        Separator(builder);
        return;
    }
    Separator(builder);
    builder->AddSymbol(QStringLiteral("("));
    WriteCommaSeparated(this, builder, format);
    builder->AddSymbol(QStringLiteral(")"));
}

TIBSQLPlanItem::TIBSQLPlanItem(TztBaseSQLContext *context) : TastNodeWithList(context)
{
    // The table name is a child field, separate from the list items, which hold the index names.
    // GetCount therefore does not include it.
    AddField(TableName, &StaticClass);
}

void TIBSQLPlanItem::Assign(const TastNodeBase *source)
{
    TastNodeWithList::Assign(source);
    if (auto *other = dynamic_cast<const TIBSQLPlanItem *>(source))
        AccessKind = other->AccessKind;
}

// Writes the table, the access word and the index names. With table T and indexes I1 and I2,
// akIndex gives "T Index (I1, I2)"; akOrder with I1 gives "T Order I1".
void TIBSQLPlanItem::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (TableName) {
        TableName->WriteSQL(builder, format);
        Separator(builder);
    }
    switch (AccessKind) {
    case akIndex:
        Keyword(builder, "Index");
        break;
    case akOrder:
        Keyword(builder, "Order");
        break;
    // This covers akNatural and any unknown value. Natural access uses no index, so list items are
    // ignored if there are any.
    default:
        Keyword(builder, "Natural");
        return;
    }
    // Without index names the text ends after the access word, so no empty pair of brackets
    // appears.
    if (GetCount() == 0)
        return;
    Separator(builder);
    // Brackets belong to INDEX alone; ORDER is followed by the bare name. The same test after the
    // list keeps the pair balanced.
    if (AccessKind == akIndex)
        builder->AddSymbol(QStringLiteral("("));
    WriteCommaSeparated(this, builder, format);
    if (AccessKind == akIndex)
        builder->AddSymbol(QStringLiteral(")"));
}

void TIBSQLForUpdateClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    IBFamily::WriteForUpdate(this, builder, format);
}

namespace Interbase {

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

void TSQLExpressionStarting::Assign(const TastNodeBase *source)
{
    TSQLExpressionOperationExpression::Assign(source);
    if (auto *other = dynamic_cast<const TSQLExpressionStarting *>(source)) {
        Negated = other->Negated;
        WithWritten = other->WithWritten;
    }
}

// WithWritten remembers whether the optional WITH is part of the test, so "Starting With" and
// "Starting" each come back as they are set in the node. The two words are passed as separate
// entries, not as one string with a blank.
void TSQLExpressionStarting::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (WithWritten)
        IBFamily::WriteSearchTest(this, Negated, {"Starting", "With"}, builder, format);
    else
        IBFamily::WriteSearchTest(this, Negated, {"Starting"}, builder, format);
}

} // namespace Interbase

// ---- extenders --------------------------------------------------------------------------

TIBSQLSelectStatementExtender::TIBSQLSelectStatementExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(ForUpdate, &StaticClass);
}

void TIBSQLSelectStatementExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                                 TSQLBuilderSelectFormat *format)
{
    // The extender writes the whole statement, not just its own clause. ForUpdate is passed on
    // without a check, so WriteStatement has to deal with a statement that has none.
    IBFamily::WriteStatement(this, node, false, ForUpdate, builder, format);
}

TIBSQLSubQuerySelectExpressionExtender::TIBSQLSubQuerySelectExpressionExtender(
    TztBaseSQLContext *context)
    : TastExtender(context)
{
    // The three clauses stand at different places in the block, two before the select list and the
    // plan near the end. They are therefore handed together to one writer in WriteNodeSQL instead
    // of being appended after the node.
    AddField(TransactionName, &StaticClass);
    AddField(FirstSkip, &StaticClass);
    AddField(Plan, &StaticClass);
}

void TIBSQLSubQuerySelectExpressionExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                                          TSQLBuilderSelectFormat *format)
{
    IBFamily::WriteSelectBlock(this, node, TransactionName, FirstSkip, Plan, 1, builder, format);
}

// ---- the provider -----------------------------------------------------------------------

const TztSyntaxProviderClass TztIBSyntaxProvider::Class{
    "TztIBSyntaxProvider",
    [](TztObject *owner) -> TztBaseSyntaxProvider * { return new TztIBSyntaxProvider(owner); }};

// Attaches each extender to the node class whose text it writes. An extender's WriteNodeSQL relies
// on getting a node of that class, so the pairs must not be mixed up.
TztIBSyntaxProvider::TztIBSyntaxProvider(TztObject *owner) : TztBaseSyntaxProvider(owner)
{
    RegisterExtender(&TSQLSelectStatement::StaticClass,
                     &TIBSQLSelectStatementExtender::StaticClass);
    RegisterExtender(&TSQLSubQuerySelectExpression::StaticClass,
                     &TIBSQLSubQuerySelectExpressionExtender::StaticClass);
}

// The descriptor is a function-local static, so the returned pointer stays valid and is the same
// on each call. GetParserClass works the same way.
const TztScannerClass *TztIBSyntaxProvider::GetScannerClass() const
{
    static const TztScannerClass scannerClass{"IBScanner", &NewScannerOf<IBScanner>};
    return &scannerClass;
}

const TztParserClass *TztIBSyntaxProvider::GetParserClass() const
{
    static const TztParserClass parserClass{
        "IBParser", [](TztBaseScanner *scanner, TztBaseSQLContext *context) -> TztBaseParser * {
            return new IBParser(scanner, context);
        }};
    return &parserClass;
}

// Clears the list first, so the caller gets exactly these names whatever the list held before.
// Count is also in GetAggregateNames; a change to it concerns both.
void TztIBSyntaxProvider::GetStarAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    list.AddBuiltinName(QStringLiteral("Count"));
}

void TztIBSyntaxProvider::GetOtherAggregateNames(TSQLQualifiedNamesList &list) const
{
    // Clearing is the whole answer: the list must come back empty, not with the caller's old
    // entries.
    list.Clear();
}

void TztIBSyntaxProvider::GetAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    for (const char *name : {"Avg", "Count", "Max", "Min", "Sum"})
        list.AddBuiltinName(QString::fromLatin1(name));
}

void TztIBSyntaxProvider::GetComparisonOperators(QStringList &list) const
{
    list = IBFamily::ComparisonOperators();
}

// The object is tested for null before its class name is read; null and all other classes go to
// the base class. The match is by class name text, so renaming TztUnionSubQuery would silently
// lose this form.
const TztQBPropertiesFormClass *TztIBSyntaxProvider::GetPropertiesFormClass(
    TztObject *object) const
{
    // Links and data sources get the query builder's own dialogs; a union member ours.
    if (object && object->ClassName() == QLatin1String("TztUnionSubQuery"))
        return FindPropertiesFormClass("TztQueryPropsIbForm");
    return TztBaseSyntaxProvider::GetPropertiesFormClass(object);
}

QString TztIBSyntaxProvider::GetDisplayName() const
{
    return QStringLiteral("Interbase");
}

int TztIBSyntaxProvider::IsSupportConnectedServer(TztBaseMetadataProvider *provider) const
{
    return InterbaseIsSupportConnectedServer(provider);
}

// Reverses the helper's answer: any type name that IBFamily does not count as a character type
// with a length is reported as having none.
bool TztIBSyntaxProvider::IsTypeWithoutLength(const QString &typeName) const
{
    return !IBFamily::IsCharTypeWithLength(typeName);
}

// The base class loads the objects only when the InterBase routine returns false, so the two never
// both run in one call. LoadMetadataRelations follows the same rule.
void TztIBSyntaxProvider::LoadMetadataObjects(TztBaseSQLContext *context,
                                              TztMetadataContainer *container,
                                              TztMetadataFilter *filter,
                                              const TSQLQualifiedName *databaseName)
{
    if (!InterbaseLoadMetadataObjects(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataObjects(context, container, filter, databaseName);
}

void TztIBSyntaxProvider::LoadMetadataRelations(TztBaseSQLContext *context,
                                                TztMetadataContainer *container,
                                                TztMetadataFilter *filter,
                                                const TSQLQualifiedName *databaseName)
{
    if (!InterbaseLoadMetadataRelations(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataRelations(context, container, filter, databaseName);
}

QString TztIBSyntaxProvider::FieldsQuery(const QString &name)
{
    return InterbaseFieldsQuery(name);
}

// Unlike objects and relations, fields have no fallback to the base class here.
void TztIBSyntaxProvider::LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object)
{
    InterbaseLoadObjectFields(context, object);
}

// May be called repeatedly and from several threads: call_once adds the provider class to the list
// a single time. No provider object is created here, just its class descriptor is registered.
void RegisterIBDialect()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GetSyntaxProvidersList()->RegisterProvider(&TztIBSyntaxProvider::Class);
    });
}

} // namespace Qb
