#include "querybuilder/dialects/db2/ztDB2SynProvider.h"

#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/dialects/sql92/SQL92Pars.h"
#include "querybuilder/dialects/sql92/SQL92Scan.h"

#include <mutex>

namespace Qb {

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
    builder->RequestSeparator(3);
    builder->AddKeyword(QString::fromLatin1(keyword));
}

/// "Row" for a count written exactly "1" (or none), "Rows" for any other count text.
void WriteRowWord(TSQLBuilder *builder, const TastTokenNumber *count)
{
    Word(builder, !count || count->Text() == QLatin1String("1") ? "Row" : "Rows");
}

/// A part break: a new line when the format starts main parts on one, else a separator.
void PartBreak(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->NewLineOrSeparator(format && format->MainPartsFromNewLine(), 1);
}

} // namespace

// ---- clause nodes -----------------------------------------------------------------------

TSQLFetchFirst::TSQLFetchFirst(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(RowCount, &StaticClass);
}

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
    if (GetCount() == 0)
        return;
    Word(builder, "Of");
    for (int i = 0; i < GetCount(); ++i) {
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
}

void TDB2SQLFromObjectExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                             TSQLBuilderSelectFormat *format)
{
    node->BuildSQL(builder, format);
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
    SetIdentCaseSens(icsSensitiveUpperCase);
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
const TztScannerClass *TztDB2SyntaxProvider::GetScannerClass() const
{
    static const TztScannerClass scannerClass{"SQL92Scanner", &NewScannerOf<SQL92Scanner>};
    return &scannerClass;
}

const TztParserClass *TztDB2SyntaxProvider::GetParserClass() const
{
    static const TztParserClass parserClass{
        "SQL92Parser", [](TztBaseScanner *scanner, TztBaseSQLContext *context) -> TztBaseParser * {
            return new SQL92Parser(scanner, context);
        }};
    return &parserClass;
}

QString TztDB2SyntaxProvider::GetDisplayName() const
{
    return QStringLiteral("IBM DB2");
}

void RegisterDB2Dialect()
{
    static std::once_flag once;
    std::call_once(once,
                   [] { GetSyntaxProvidersList()->RegisterProvider(&TztDB2SyntaxProvider::Class); });
}

} // namespace Qb
