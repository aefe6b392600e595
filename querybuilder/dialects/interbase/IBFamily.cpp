/*
 * Reading and writing code shared by the dialects of the InterBase family, kept as free functions
 * without state of their own. The reading half turns parser matches into new tree nodes. The
 * writing half sends keywords, separators and child nodes to a TSQLBuilder in the order the SQL
 * needs. Nodes and extenders call the writers from their own write methods and pass in the clauses
 * they hold.
 */
#include "querybuilder/dialects/interbase/IBFamily.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"

#include <stdexcept>
#include <string>

namespace Qb::IBFamily {

namespace {

void Separator(TSQLBuilder *builder)
{
    builder->RequestSeparator(3);
}

void Keyword(TSQLBuilder *builder, const char *word)
{
    builder->AddKeyword(QString::fromLatin1(word));
}

TastNode *NewParameter(TztBaseSQLContext *c, const QString &prefix, TastNode *name)
{
    auto *parameter = new TSQLExpressionParameter(c);
    parameter->Prefix = new TastTokenSymbol(c, prefix);
    parameter->ParamName = name;
    return parameter;
}

} // namespace

// ---- reading --------------------------------------------------------------------------------

void MissingExtender(const char *dialect)
{
    // Does not return. For the dialect "Firebird" the text reads: Firebird clauses need the
    // Firebird syntax provider.
    throw std::logic_error(std::string(dialect) + " clauses need the " + dialect
                           + " syntax provider");
}

TastNode *NewPositionalParameter(TztBuild &b, TztMatch s)
{
    TztBaseSQLContext *c = b.Context();
    // For ?5 the parameter's name is a number node made from 5; for a bare ? it is null.
    return NewParameter(c, QStringLiteral("?"),
                        s[1].Present() ? new TastTokenNumber(c, s[1].Body().Text()) : nullptr);
}

TastNode *NewNamedParameter(TztBuild &b, TztMatch s, const QString &prefix)
{
    TztMatch name = s[1];
    // Alternative 0 is a name that already has a node to take over; otherwise the match is a
    // number, and a node is made from its text.
    return NewParameter(b.Context(), prefix,
                        name.Alt() == 0 ? b.Node(name.Body())
                                        : new TastTokenNumber(b.Context(), name.Body().Text()));
}

TSQLSubQueryFirstSkipClause *NewFirstSkip(TztBuild &b, TztMatch first)
{
    auto *clause = new TSQLSubQueryFirstSkipClause(b.Context());
    clause->FirstCount = b.Node(first[1]);
    // The skip part is optional: "first 10 skip 5" sets both counts, while "first 10" leaves
    // SkipCount unset. Element 1 of the optional part is its count.
    if (first[2].Present())
        clause->SkipCount = b.Node(first[2].Body()[1]);
    return clause;
}

void ReadSelectModeAndList(TztBuild &b, TztMatch mode, TztMatch list,
                           TSQLSubQuerySelectExpression *block)
{
    // Any other alternative means that neither ALL nor DISTINCT was written. SelectMode then stays
    // unset and does not turn into an explicit ALL.
    if (mode.Alt() == 1)
        block->SelectMode = new TSQLSubQuerySelectModeAll(b.Context());
    else if (mode.Alt() == 2)
        block->SelectMode = new TSQLSubQuerySelectModeDistinct(b.Context());
    block->SelectItems = b.NodeAs<TSQLSelectItems>(list);
}

void AppendForUpdateColumns(TztBuild &b, TztMatch m, TastNodeWithList *clause)
{
    if (!m[2].Present())
        return;
    TztMatch of = m[2].Body();
    clause->AddItem(b.Node(of[1]));
    // The first column is matched apart from the others: for "of a, b, c" the line above adds a,
    // and this loop adds b and c, taking element 1 of each repeat. The written order is kept.
    for (TztMatch it : of[2])
        clause->AddItem(b.Node(it[1]));
}

// ---- writing --------------------------------------------------------------------------------

void WriteSearchTest(TSQLExpressionOperationExpression *node, bool negated,
                     std::initializer_list<const char *> words, TSQLBuilder *builder,
                     TSQLBuilderSelectFormat *format)
{
    if (node->Operand) {
        node->Operand->WriteSQL(builder, format);
        Separator(builder);
    }
    if (negated) {
        Keyword(builder, "Not");
        Separator(builder);
    }
    // Each word brings its own separator, so the second operand follows without another one. With
    // negated set, {"Starting", "With"} gives: a Not Starting With b.
    for (const char *word : words) {
        Keyword(builder, word);
        Separator(builder);
    }
    if (node->SecondOperand)
        node->SecondOperand->WriteSQL(builder, format);
}

void WriteForUpdate(const TastNodeWithList *columns, TSQLBuilder *builder,
                    TSQLBuilderSelectFormat *format)
{
    Keyword(builder, "For");
    Separator(builder);
    Keyword(builder, "Update");
    // An empty list stands for FOR UPDATE without columns, so the word Of must not be written.
    if (columns->GetCount() == 0)
        return;
    Separator(builder);
    Keyword(builder, "Of");
    for (int i = 0; i < columns->GetCount(); ++i) {
        if (i > 0)
            builder->AddSymbol(QStringLiteral(","));
        Separator(builder);
        columns->GetItem(i)->WriteSQL(builder, format);
    }
}

void WriteStatement(TastExtender *extender, TastNode *node, bool withClause,
                    TastNode *forUpdate, TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    auto *statement = dynamic_cast<TSQLSubSelectStatement *>(node);
    if (!statement) {
        // Another kind of node gets the plain writing. The qualified call is needed: a virtual one
        // would lead back to the override that called this function and never end.
        extender->TastExtender::WriteNodeSQL(node, builder, format);
        return;
    }
    if (withClause)
        statement->BuildWithClauseSQL(builder, format);
    statement->BuildUnionPartsSQL(builder, format);
    statement->BuildOrderBySQL(builder, format);
    if (forUpdate) {
        builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
        forUpdate->WriteSQL(builder, format);
    }
}

void WriteSelectBlock(TastExtender *extender, TastNode *node, TastNode *transactionName,
                      TastNode *firstSkip, TastNode *plan, int planBreak, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format)
{
    auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(node);
    if (!block) {
        extender->TastExtender::WriteNodeSQL(node, builder, format);
        return;
    }
    Keyword(builder, "Select");
    // Paired with the Unindent() after the select list; a return added between the two would leave
    // the rest of the SQL indented.
    builder->Indent(format->IndentInPart());
    if (transactionName) {
        Separator(builder);
        Keyword(builder, "Transaction");
        Separator(builder);
        transactionName->WriteSQL(builder, format);
    }
    if (firstSkip) {
        Separator(builder);
        firstSkip->WriteSQL(builder, format);
    }
    block->BuildSelectModeSQL(builder, format);
    if (format->NewLineAfterPartKeywords())
        builder->NewLine();
    block->BuildSelectListSQL(builder, format);
    builder->Unindent();
    block->BuildFromSQL(builder, format);
    block->BuildWhereSQL(builder, format);
    block->BuildGroupBySQL(builder, format);
    block->BuildHavingSQL(builder, format);
    if (plan) {
        builder->NewLineOrSeparator(format->MainPartsFromNewLine(), planBreak);
        Keyword(builder, "Plan");
        Separator(builder);
        plan->WriteSQL(builder, format);
    }
    block->BuildOrderBySQL(builder, format);
}

// ---- provider answers -----------------------------------------------------------------------

QStringList ComparisonOperators()
{
    return QStringList{QStringLiteral("="),  QStringLiteral("<"),  QStringLiteral(">"),
                       QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("!<"),
                       QStringLiteral("!>"), QStringLiteral("<>"), QStringLiteral("!=")};
}

bool IsCharTypeWithLength(const QString &typeName)
{
    // The whole name is compared, without regard to case: VARCHAR matches but varchar(20) does
    // not, so the caller has to pass the bare type name.
    for (const char *t : {"char", "character", "nchar", "national char", "national character",
                          "varchar", "char varying", "character varying"})
        if (typeName.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace Qb::IBFamily
