/*
 * Writes Oracle-specific syntax trees back to SQL text and supplies the provider that plugs the
 * Oracle dialect into the query builder. Clause nodes write their own keywords and hand their
 * child nodes the same builder, while extenders, registered for core node classes in the
 * provider's constructor, place those clauses at the right point of the core text. The provider
 * also names the scanner and parser classes, and its server version sets the parser level and
 * filters the aggregate names. Metadata requests go to an Oracle helper first and to the base
 * class when the helper declines. RegisterOracleDialect has to run before the provider can be
 * picked from the providers list.
 */
#include "querybuilder/dialects/oracle/ztOracleSynProvider.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataFieldsFetchers.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/oracle/ORACLEPars.h"
#include "querybuilder/dialects/oracle/ORACLEScan.h"

#include <mutex>

namespace Qb {

// Each line names a node class and its base class. The base must match the class declaration, and
// a new clause or extender needs its own line here.
QB_NODE_IMPL(ToraSQLForUpdateClause, TastNodeWithList)
QB_NODE_IMPL(ToraSQLHierarchicalQueryClause, TastNode)
QB_NODE_IMPL(ToraSQLFromObjectOnly, TSQLFromObject)
QB_NODE_IMPL(ToraSQLPartitionClause, TastNode)
QB_NODE_IMPL(ToraSQLSampleClause, TastNode)
QB_NODE_IMPL(ToraSQLFromCollection, TSQLFromSource)
QB_NODE_IMPL(ToraSQLSubQueryRestrictionClause, TastNode)
QB_NODE_IMPL(ToraSQLModelCellReferenceOptions, TastNode)
QB_NODE_IMPL(ToraSQLModelReturnRowsClause, TastNode)
QB_NODE_IMPL(ToraSQLQueryPartitionClause, TastNodeWithList)
QB_NODE_IMPL(ToraSQLModelColumn, TastNode)
QB_NODE_IMPL(ToraSQLModelColumnsList, TastNodeWithList)
QB_NODE_IMPL(ToraSQLModelColumnClauses, TastNode)
QB_NODE_IMPL(ToraSQLModelCellAssignment, TastNodeWithList)
QB_NODE_IMPL(ToraSQLModelRuleItem, TastNode)
QB_NODE_IMPL(ToraSQLModelRulesClause, TastNodeWithList)
QB_NODE_IMPL(ToraSQLModelReference, TastNode)
QB_NODE_IMPL(ToraSQLModelMain, TastNode)
QB_NODE_IMPL(ToraSQLModelClause, TastNodeWithList)
QB_NODE_IMPL(ToraSQLSelectStatementExtender, TastExtender)
QB_NODE_IMPL(ToraSQLSubQueryExtender, TastExtender)
QB_NODE_IMPL(ToraSQLFromObjectExtender, TastExtender)
QB_NODE_IMPL(ToraSQLFromQueryExtender, TastExtender)

namespace {

/// A separator, then the keyword.
void Word(TSQLBuilder *builder, const char *word)
{
    // The separator comes before the word and none follows it. A caller that writes an operand or
    // a bracket next must request that gap itself, while a caller that needs no leading gap starts
    // with AddKeyword instead.
    builder->RequestSeparator(3);
    builder->AddKeyword(QString::fromLatin1(word));
}

void Words(TSQLBuilder *builder, std::initializer_list<const char *> words)
{
    // The first word also gets a leading separator, so a clause that opens with Words can follow
    // other text without a request from its parent.
    for (const char *word : words)
        Word(builder, word);
}

/// The items of a list node, "," and a separator between them.
void WriteItems(const TastNodeWithList *list, TSQLBuilder *builder,
                TSQLBuilderSelectFormat *format)
{
    // The comma sticks to the item before it and the gap follows: three items give "a, b, c". An
    // empty list writes nothing, so surrounding brackets stay empty.
    for (int i = 0; i < list->GetCount(); ++i) {
        if (i > 0) {
            builder->AddSymbol(QStringLiteral(","));
            builder->RequestSeparator(3);
        }
        list->GetItem(i)->WriteSQL(builder, format);
    }
}

/// UPDATE, UPSERT or UPSERT ALL and a separator after it; nothing for mode 0.
void WriteUpdateMode(TSQLBuilder *builder, unsigned char mode)
{
    // Mode 1 is UPDATE, 2 is UPSERT and 3 is UPSERT ALL; other nonzero values would come out as
    // UPSERT. No separator is requested before the first keyword, so the caller has to provide one
    // where text precedes it.
    if (mode == 0)
        return;
    builder->AddKeyword(mode == 1 ? QStringLiteral("Update") : QStringLiteral("Upsert"));
    if (mode == 3)
        Word(builder, "All");
    builder->RequestSeparator(3);
}

} // namespace

// ---- clause nodes -----------------------------------------------------------------------

ToraSQLForUpdateClause::ToraSQLForUpdateClause(TztBaseSQLContext *context)
    : TastNodeWithList(context)
{
}

// Only the plain members are copied here; the column list is left to the base class. A source of
// another node type fails the cast, and the wait settings then keep their values.
void ToraSQLForUpdateClause::Assign(const TastNodeBase *source)
{
    TastNodeWithList::Assign(source);
    if (auto *other = dynamic_cast<const ToraSQLForUpdateClause *>(source)) {
        WaitMode = other->WaitMode;
        WaitTime = other->WaitTime;
    }
}

// With the columns a and b, WaitMode 2 and WaitTime 5 this writes FOR UPDATE OF a, b WAIT 5. With
// no columns the OF part is dropped, and with WaitMode 0 nothing follows the columns.
void ToraSQLForUpdateClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("For"));
    Word(builder, "Update");
    if (GetCount() > 0) {
        Word(builder, "Of");
        for (int i = 0; i < GetCount(); ++i) {
            // Requested before each column, the first included, because this also makes the gap
            // after OF. WriteItems would leave that gap out.
            builder->RequestSeparator(3);
            GetItem(i)->WriteSQL(builder, format);
            if (i + 1 < GetCount())
                builder->AddSymbol(QStringLiteral(","));
        }
    }
    if (WaitMode == 1) {
        Word(builder, "NoWait");
    } else if (WaitMode == 2) {
        Word(builder, "Wait");
        builder->RequestSeparator(3);
        builder->AddNumber(QString::number(WaitTime));
    }
}

ToraSQLHierarchicalQueryClause::ToraSQLHierarchicalQueryClause(TztBaseSQLContext *context)
    : TastNode(context)
{
    // Registers the member as a child of this node. A new child pointer must be registered in the
    // same way, since Assign copies just the plain members by hand.
    AddField(StartWith, &StaticClass);
    AddField(ConnectBy, &StaticClass);
}

// NoCycle is a plain flag and not a registered field, so it needs its own copy; StartWith and
// ConnectBy are left to the base class.
void ToraSQLHierarchicalQueryClause::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const ToraSQLHierarchicalQueryClause *>(source))
        NoCycle = other->NoCycle;
}

// START WITH comes out before CONNECT BY. Oracle accepts both orders, but the node does not record
// which one was used, so the written text has one fixed order.
void ToraSQLHierarchicalQueryClause::BuildSQL(TSQLBuilder *builder,
                                              TSQLBuilderSelectFormat *format)
{
    if (StartWith) {
        builder->AddKeyword(QStringLiteral("Start"));
        Word(builder, "With");
        builder->RequestSeparator(3);
        // The WHERE format is used for both conditions of this clause, so they are laid out like
        // the filter of the same query.
        WriteCondition(StartWith, builder, format, 0, format->WhereFormat());
        builder->RequestSeparator(3);
    }
    // These keywords do not depend on ConnectBy being set, whereas START WITH appears only
    // together with its condition.
    builder->AddKeyword(QStringLiteral("Connect"));
    Word(builder, "By");
    if (NoCycle)
        Word(builder, "NoCycle");
    if (ConnectBy) {
        builder->RequestSeparator(3);
        WriteCondition(ConnectBy, builder, format, 0, format->WhereFormat());
    }
}

// Brackets just the source, so an alias written later stays outside, as in ONLY(v) a. The base
// method is called by its qualified name because a plain call would come back to this override.
void ToraSQLFromObjectOnly::BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Only"));
    builder->AddSymbol(QStringLiteral("("));
    TSQLFromObject::BuildSourceSQL(builder, format);
    builder->AddSymbol(QStringLiteral(")"));
}

ToraSQLPartitionClause::ToraSQLPartitionClause(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(PartitionName, &StaticClass);
}

void ToraSQLPartitionClause::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const ToraSQLPartitionClause *>(source))
        PartitionKind = other->PartitionKind;
}

void ToraSQLPartitionClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    // Kind 1 selects SUBPARTITION and any other value PARTITION. With the name p1 the result is
    // PARTITION(p1) or SUBPARTITION(p1).
    builder->AddKeyword(PartitionKind == 1 ? QStringLiteral("SubPartition")
                                           : QStringLiteral("Partition"));
    builder->AddSymbol(QStringLiteral("("));
    if (PartitionName)
        PartitionName->WriteSQL(builder, format);
    builder->AddSymbol(QStringLiteral(")"));
}

// This node registers no child fields: its whole content is plain values, so a member left out
// here would be lost in a copy.
void ToraSQLSampleClause::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const ToraSQLSampleClause *>(source)) {
        Block = other->Block;
        SamplePercent = other->SamplePercent;
        Seed = other->Seed;
    }
}

// With Block set, a percentage of 10 and a seed of 42 the result is SAMPLE BLOCK (10) SEED (42).
// BLOCK has to stand before the percentage.
void ToraSQLSampleClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddKeyword(QStringLiteral("Sample"));
    if (Block)
        Word(builder, "Block");
    builder->RequestSeparator(3);
    builder->AddSymbol(QStringLiteral("("));
    builder->AddNumber(SamplePercent);
    builder->AddSymbol(QStringLiteral(")"));
    // The seed is kept as text and an empty text means there is none. A seed of "0" is not empty,
    // so SEED (0) is still written.
    if (!Seed.isEmpty()) {
        Word(builder, "Seed");
        builder->RequestSeparator(3);
        builder->AddSymbol(QStringLiteral("("));
        builder->AddNumber(Seed);
        builder->AddSymbol(QStringLiteral(")"));
    }
}

ToraSQLFromCollection::ToraSQLFromCollection(TztBaseSQLContext *context)
    : TSQLFromSource(context)
{
    AddField(CollectionExpression, &StaticClass);
}

// Writes only TABLE(expression). The alias is no part of the source text, which lets it follow the
// closing bracket.
void ToraSQLFromCollection::BuildSourceSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Table"));
    builder->AddSymbol(QStringLiteral("("));
    if (CollectionExpression)
        CollectionExpression->WriteSQL(builder, format);
    builder->AddSymbol(QStringLiteral(")"));
}

ToraSQLSubQueryRestrictionClause::ToraSQLSubQueryRestrictionClause(TztBaseSQLContext *context)
    : TastNode(context)
{
    AddField(ConstraintName, &StaticClass);
}

void ToraSQLSubQueryRestrictionClause::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const ToraSQLSubQueryRestrictionClause *>(source))
        RestrictionKind = other->RestrictionKind;
}

void ToraSQLSubQueryRestrictionClause::BuildSQL(TSQLBuilder *builder,
                                                TSQLBuilderSelectFormat *format)
{
    // Kind 0 gives WITH READ ONLY and returns at once, so a constraint name set on such a node is
    // not written. Any other kind gives WITH CHECK OPTION, followed by CONSTRAINT and the name if
    // there is one.
    builder->AddKeyword(QStringLiteral("With"));
    if (RestrictionKind == 0) {
        Words(builder, {"Read", "Only"});
        return;
    }
    Words(builder, {"Check", "Option"});
    if (ConstraintName) {
        Word(builder, "Constraint");
        builder->RequestSeparator(3);
        ConstraintName->WriteSQL(builder, format);
    }
}

// ---- MODEL ------------------------------------------------------------------------------

void ToraSQLModelCellReferenceOptions::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const ToraSQLModelCellReferenceOptions *>(source)) {
        NavMode = other->NavMode;
        UniqueMode = other->UniqueMode;
    }
}

// NavMode 1 with UniqueMode 2 gives IGNORE NAV UNIQUE SINGLE REFERENCE. A zero in either mode
// leaves that part out, and with both at zero the node writes nothing. Each part opens through
// Words and so brings its own leading separator.
void ToraSQLModelCellReferenceOptions::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    if (NavMode != 0)
        Words(builder, {NavMode == 1 ? "Ignore" : "Keep", "Nav"});
    if (UniqueMode == 1)
        Words(builder, {"Unique", "Dimension"});
    else if (UniqueMode == 2)
        Words(builder, {"Unique", "Single", "Reference"});
}

void ToraSQLModelReturnRowsClause::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const ToraSQLModelReturnRowsClause *>(source))
        ReturnRows = other->ReturnRows;
}

void ToraSQLModelReturnRowsClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    // Only the value 1 selects UPDATED; any other value writes RETURN ALL ROWS, which is also what
    // Oracle assumes without the clause.
    Words(builder, {"Return", ReturnRows == 1 ? "Updated" : "All", "Rows"});
}

// The node is itself the list, so its own items are the partitioning expressions and there is no
// separate child to check for null.
void ToraSQLQueryPartitionClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Words(builder, {"Partition", "By"});
    builder->RequestSeparator(3);
    WriteItems(this, builder, format);
}

ToraSQLModelColumn::ToraSQLModelColumn(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(Expression, &StaticClass);
    AddField(Alias, &StaticClass);
}

// The alias follows the expression after a separator, without AS. The same node serves the
// dimension and the measure lists.
void ToraSQLModelColumn::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (Expression)
        Expression->WriteSQL(builder, format);
    if (Alias) {
        builder->RequestSeparator(3);
        Alias->WriteSQL(builder, format);
    }
}

void ToraSQLModelColumnsList::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    WriteItems(this, builder, format);
}

ToraSQLModelColumnClauses::ToraSQLModelColumnClauses(TztBaseSQLContext *context)
    : TastNode(context)
{
    AddField(PartitionBy, &StaticClass);
    AddField(PartitionAlias, &StaticClass);
    AddField(DimensionBy, &StaticClass);
    AddField(Measures, &StaticClass);
}

// PARTITION BY and its alias are optional, but DIMENSION BY and MEASURES are written in any case,
// with empty brackets if their list is missing. The order partition, dimension, measures is the
// one Oracle's syntax demands.
void ToraSQLModelColumnClauses::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (PartitionBy) {
        PartitionBy->WriteSQL(builder, format);
        // The gap is requested here and again by Words below with no text between, so this relies
        // on repeated requests ending up as one gap.
        builder->RequestSeparator(3);
    }
    if (PartitionAlias) {
        PartitionAlias->WriteSQL(builder, format);
        builder->RequestSeparator(3);
    }
    Words(builder, {"Dimension", "By"});
    builder->RequestSeparator(3);
    builder->AddSymbol(QStringLiteral("("));
    if (DimensionBy)
        DimensionBy->WriteSQL(builder, format);
    builder->AddSymbol(QStringLiteral(")"));
    Word(builder, "Measures");
    builder->RequestSeparator(3);
    builder->AddSymbol(QStringLiteral("("));
    if (Measures)
        Measures->WriteSQL(builder, format);
    builder->AddSymbol(QStringLiteral(")"));
}

ToraSQLModelCellAssignment::ToraSQLModelCellAssignment(TztBaseSQLContext *context)
    : TastNodeWithList(context)
{
    AddField(MeasureColumn, &StaticClass);
}

// The measure is a field and the cell indexes are the node's list items. A measure sales with the
// items 2001 and 'Bolts' comes out as sales[2001, 'Bolts'].
void ToraSQLModelCellAssignment::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (MeasureColumn)
        MeasureColumn->WriteSQL(builder, format);
    builder->AddSymbol(QStringLiteral("["));
    WriteItems(this, builder, format);
    builder->AddSymbol(QStringLiteral("]"));
}

ToraSQLModelRuleItem::ToraSQLModelRuleItem(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(CellAssignment, &StaticClass);
    AddField(OrderBy, &StaticClass);
    AddField(Expression, &StaticClass);
}

// The cell, the ordering and the expression are registered children and belong to the base copy;
// only the update mode has to be carried over here.
void ToraSQLModelRuleItem::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const ToraSQLModelRuleItem *>(source))
        UpdateMode = other->UpdateMode;
}

// With UpdateMode 3, the cell s[1] and the expression 5 this writes UPSERT ALL s[1] = 5. An ORDER
// BY belongs to the cell on the left and therefore stands before the equals sign.
void ToraSQLModelRuleItem::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    WriteUpdateMode(builder, UpdateMode);
    if (CellAssignment)
        CellAssignment->WriteSQL(builder, format);
    if (OrderBy) {
        // The ORDER BY node writes only its items.
        Words(builder, {"Order"});
        // SIBLINGS is a property of the ORDER BY node, but the word has to stand between ORDER and
        // BY, so it is written here along with them.
        if (OrderBy->Siblings)
            Word(builder, "Siblings");
        Word(builder, "By");
        builder->RequestSeparator(3);
        OrderBy->WriteSQL(builder, format);
    }
    builder->RequestSeparator(3);
    builder->AddSymbol(QStringLiteral("="));
    builder->RequestSeparator(2);
    if (Expression)
        Expression->WriteSQL(builder, format);
}

ToraSQLModelRulesClause::ToraSQLModelRulesClause(TztBaseSQLContext *context)
    : TastNodeWithList(context)
{
    AddField(IterateCount, &StaticClass);
    AddField(UntilCondition, &StaticClass);
}

// The two modes are plain values and are copied by hand; the rules, the iteration count and the
// UNTIL condition are left to the base class.
void ToraSQLModelRulesClause::Assign(const TastNodeBase *source)
{
    TastNodeWithList::Assign(source);
    if (auto *other = dynamic_cast<const ToraSQLModelRulesClause *>(source)) {
        UpdateMode = other->UpdateMode;
        OrderMode = other->OrderMode;
    }
}

// Follows Oracle's fixed order: RULES, update mode, ordering, iteration, then the bracketed rules.
// UpdateMode 2, OrderMode 1 and a count of 10 give RULES UPSERT AUTOMATIC ORDER ITERATE(10) and
// the rules.
void ToraSQLModelRulesClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Rules"));
    builder->RequestSeparator(3);
    WriteUpdateMode(builder, UpdateMode);
    if (OrderMode != 0)
        Words(builder, {OrderMode == 1 ? "Automatic" : "Sequential", "Order"});
    // UNTIL is nested under the iteration count because Oracle's syntax allows it only after
    // ITERATE. A condition on a node without a count is not written.
    if (IterateCount) {
        Word(builder, "Iterate");
        builder->AddSymbol(QStringLiteral("("));
        IterateCount->WriteSQL(builder, format);
        builder->AddSymbol(QStringLiteral(")"));
        if (UntilCondition) {
            Word(builder, "Until");
            builder->AddSymbol(QStringLiteral("("));
            // This condition uses the HAVING format of the query, unlike the CONNECT BY
            // conditions, which use the WHERE format.
            WriteCondition(UntilCondition, builder, format, 0, format->HavingFormat());
            builder->AddSymbol(QStringLiteral(")"));
        }
    }
    builder->RequestSeparator(3);
    // The brackets are not optional: a clause without rules still ends in an empty pair.
    builder->AddSymbol(QStringLiteral("("));
    WriteItems(this, builder, format);
    builder->AddSymbol(QStringLiteral(")"));
}

ToraSQLModelReference::ToraSQLModelReference(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(ReferenceName, &StaticClass);
    AddField(SubQuery, &StaticClass);
    AddField(ColumnClauses, &StaticClass);
    AddField(CellReferenceOptions, &StaticClass);
}

// Produces REFERENCE name ON (subquery) followed by the column clauses and cell options. The
// options need no separator request in front because they open with their own.
void ToraSQLModelReference::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Reference"));
    builder->RequestSeparator(3);
    if (ReferenceName)
        ReferenceName->WriteSQL(builder, format);
    Word(builder, "On");
    builder->RequestSeparator(3);
    builder->AddSymbol(QStringLiteral("("));
    if (SubQuery)
        SubQuery->WriteSQL(builder, builder->FromSubQueryFormat());
    builder->AddSymbol(QStringLiteral(")"));
    builder->RequestSeparator(3);
    if (ColumnClauses)
        ColumnClauses->WriteSQL(builder, format);
    if (CellReferenceOptions)
        CellReferenceOptions->WriteSQL(builder, format);
}

ToraSQLModelMain::ToraSQLModelMain(TztBaseSQLContext *context) : TastNode(context)
{
    AddField(MainName, &StaticClass);
    AddField(ColumnClauses, &StaticClass);
    AddField(CellReferenceOptions, &StaticClass);
    AddField(RulesClause, &StaticClass);
}

// The word MAIN appears only together with a name; an unnamed main model starts directly with its
// column clauses.
void ToraSQLModelMain::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (MainName) {
        // Spelled in capitals whatever the keyword case.
        builder->AddBuiltin(QStringLiteral("MAIN"));
        builder->RequestSeparator(3);
        MainName->WriteSQL(builder, format);
        builder->RequestSeparator(3);
    }
    if (ColumnClauses)
        ColumnClauses->WriteSQL(builder, format);
    // Needed for the rules clause, whose first keyword brings no separator. The cell options would
    // manage without it, but they can be absent, and RULES would then run into the column clauses.
    builder->RequestSeparator(3);
    if (CellReferenceOptions) {
        CellReferenceOptions->WriteSQL(builder, format);
        builder->RequestSeparator(3);
    }
    if (RulesClause)
        RulesClause->WriteSQL(builder, format);
}

ToraSQLModelClause::ToraSQLModelClause(TztBaseSQLContext *context) : TastNodeWithList(context)
{
    AddField(CellReferenceOptions, &StaticClass);
    AddField(ReturnRows, &StaticClass);
    AddField(MainModel, &StaticClass);
}

// The options and the RETURN ROWS clause stand directly after MODEL and apply to the whole clause.
// The list items follow, in the place Oracle's syntax gives to reference models, and the main
// model comes last.
void ToraSQLModelClause::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    builder->AddKeyword(QStringLiteral("Model"));
    // No separator is requested for this part or the next because both nodes open through Words.
    // The list items and the main model get theirs from the code below.
    if (CellReferenceOptions)
        CellReferenceOptions->WriteSQL(builder, format);
    if (ReturnRows)
        ReturnRows->WriteSQL(builder, format);
    for (int i = 0; i < GetCount(); ++i) {
        builder->RequestSeparator(3);
        GetItem(i)->WriteSQL(builder, format);
    }
    builder->RequestSeparator(3);
    if (MainModel)
        MainModel->WriteSQL(builder, format);
}

// ---- extenders --------------------------------------------------------------------------

ToraSQLSelectStatementExtender::ToraSQLSelectStatementExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(ForUpdateClause, &StaticClass);
    AddField(RestrictionClause, &StaticClass);
}

// Both clauses follow the finished statement, after any ORDER BY, so the statement is written
// whole first and they are appended in this order.
void ToraSQLSelectStatementExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                                  TSQLBuilderSelectFormat *format)
{
    node->BuildSQL(builder, format);
    // The format may be null here; the clauses then stay on the same line as the statement, after
    // a separator.
    const bool newLine = format && format->MainPartsFromNewLine();
    if (ForUpdateClause) {
        builder->NewLineOrSeparator(newLine, 1);
        ForUpdateClause->WriteSQL(builder, format);
    }
    if (RestrictionClause) {
        builder->NewLineOrSeparator(newLine, 1);
        RestrictionClause->WriteSQL(builder, format);
    }
}

ToraSQLSubQueryExtender::ToraSQLSubQueryExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(HierarchicalClause, &StaticClass);
    AddField(ModelClause, &StaticClass);
}

// Takes the query block apart because its two clauses belong in the middle: START WITH and CONNECT
// BY go between WHERE and GROUP BY, and MODEL between HAVING and ORDER BY. If the core block gets
// a new part, a matching call must be added here, or Oracle queries will lose it.
void ToraSQLSubQueryExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                           TSQLBuilderSelectFormat *format)
{
    auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(node);
    // The code below reads the format without further checks, so a null format has to leave here,
    // as does a node that is not a query block. In this branch the extender does not write its two
    // clauses itself.
    if (!block || !format) {
        TastExtender::WriteNodeSQL(node, builder, format);
        return;
    }
    block->BuildSelectSQL(builder, format);
    block->BuildFromSQL(builder, format);
    block->BuildWhereSQL(builder, format);
    if (HierarchicalClause) {
        builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
        HierarchicalClause->WriteSQL(builder, format);
    }
    block->BuildGroupBySQL(builder, format);
    block->BuildHavingSQL(builder, format);
    if (ModelClause) {
        builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 1);
        ModelClause->WriteSQL(builder, format);
    }
    block->BuildOrderBySQL(builder, format);
}

ToraSQLFromObjectExtender::ToraSQLFromObjectExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(PartitionClause, &StaticClass);
    AddField(SampleClause, &StaticClass);
}

// Splits the source from its alias, because Oracle wants both clauses between them, as in emp
// PARTITION(p1) SAMPLE (10) e. PARTITION comes before SAMPLE.
void ToraSQLFromObjectExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                             TSQLBuilderSelectFormat *format)
{
    auto *source = dynamic_cast<TSQLFromSource *>(node);
    if (!source) {
        TastExtender::WriteNodeSQL(node, builder, format);
        return;
    }
    source->BuildSourceSQL(builder, format);
    if (PartitionClause) {
        builder->RequestSeparator(3);
        PartitionClause->WriteSQL(builder, format);
    }
    if (SampleClause) {
        builder->RequestSeparator(3);
        SampleClause->WriteSQL(builder, format);
    }
    // Must stay the last step: an alias written before the clauses would no longer end the table
    // reference.
    source->WriteAliasSQL(builder, format);
}

ToraSQLFromQueryExtender::ToraSQLFromQueryExtender(TztBaseSQLContext *context)
    : TastExtender(context)
{
    AddField(RestrictionClause, &StaticClass);
}

// Writes the brackets itself instead of calling the node's own source method, because the
// restriction has to stand inside them: (select ... WITH READ ONLY) v.
void ToraSQLFromQueryExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                            TSQLBuilderSelectFormat *format)
{
    auto *query = dynamic_cast<TSQLFromQuery *>(node);
    if (!query) {
        TastExtender::WriteNodeSQL(node, builder, format);
        return;
    }
    builder->AddSymbol(QStringLiteral("("));
    if (query->Statement)
        query->Statement->WriteSQL(builder, builder->FromSubQueryFormat());
    if (RestrictionClause) {
        builder->RequestSeparator(3);
        RestrictionClause->WriteSQL(builder, format);
    }
    builder->AddSymbol(QStringLiteral(")"));
    query->WriteAliasSQL(builder, format);
}

// ---- the provider -----------------------------------------------------------------------

const TztSyntaxProviderClass TztOracleSyntaxProvider::Class{
    "TztOracleSyntaxProvider",
    [](TztObject *owner) -> TztBaseSyntaxProvider * {
        return new TztOracleSyntaxProvider(owner);
    }};

// Ties each core node class to the extender that writes it for Oracle. The keys are the core
// classes, so trees built from core nodes pick up the Oracle clauses without subclasses of their
// own.
TztOracleSyntaxProvider::TztOracleSyntaxProvider(TztObject *owner) : TztBaseSyntaxProvider(owner)
{
    RegisterExtender(&TSQLFromQuery::StaticClass, &ToraSQLFromQueryExtender::StaticClass);
    RegisterExtender(&TSQLFromObject::StaticClass, &ToraSQLFromObjectExtender::StaticClass);
    RegisterExtender(&TSQLSubQuerySelectExpression::StaticClass,
                     &ToraSQLSubQueryExtender::StaticClass);
    RegisterExtender(&TSQLSelectStatement::StaticClass,
                     &ToraSQLSelectStatementExtender::StaticClass);
}

void TztOracleSyntaxProvider::Assign(const TztBaseSyntaxProvider *source)
{
    TztBaseSyntaxProvider::Assign(source);
    // Goes through the setter, so listeners are told if the version really changes. A source
    // provider of another dialect has no Oracle version, and the current one is kept.
    if (auto *other = dynamic_cast<const TztOracleSyntaxProvider *>(source))
        SetServerVersion(other->m_serverVersion);
}

// The class name is compared as text and in full, so a class derived from the union member under
// another name would get the base dialogs. A null object goes to the base class as well.
const TztQBPropertiesFormClass *TztOracleSyntaxProvider::GetPropertiesFormClass(
    TztObject *object) const
{
    // Links and data sources get the query builder's own dialogs; a union member ours.
    if (object && object->ClassName() == QLatin1String("TztUnionSubQuery"))
        return FindPropertiesFormClass("TztQueryPropsOracleForm");
    return TztBaseSyntaxProvider::GetPropertiesFormClass(object);
}

const TztScannerClass *TztOracleSyntaxProvider::GetScannerClass() const
{
    // A static object, so its address stays valid after the call and is the same for each caller.
    // GetParserClass below works in the same way.
    static const TztScannerClass scannerClass{"ORACLEScanner", &NewScannerOf<ORACLEScanner>};
    return &scannerClass;
}

const TztParserClass *TztOracleSyntaxProvider::GetParserClass() const
{
    static const TztParserClass parserClass{"ORACLEParser", &NewParserOf<ORACLEParser>};
    return &parserClass;
}

// Turns the enumerator into the number that the grammar's level gates are compared with. Values
// not listed get 10, so a newer server version counts as level 10 until it has its own case.
int TztOracleSyntaxProvider::DialectLevel(TztQBServerVersionOracle version)
{
    switch (version) {
    case svOracle7:
        return 7;
    case svOracle8:
        return 8;
    case svOracle9:
        return 9;
    default:
        return 10;
    }
}

void TztOracleSyntaxProvider::PrepareParser(TztBaseParser *parser) const
{
    TztBaseSyntaxProvider::PrepareParser(parser);
    // The level is copied into the parser before parsing starts. A parser prepared earlier keeps
    // its old level after a version change until it is prepared again.
    parser->ParserLevel = DialectLevel(m_serverVersion);
}

void TztOracleSyntaxProvider::GetStarAggregateNames(TSQLQualifiedNamesList &list) const
{
    // The list is cleared first, so it holds just Count afterwards, the aggregate that can be
    // called with a star, as in Count(*).
    list.Clear();
    list.AddIdentifierName(QStringLiteral("Count"));
}

void TztOracleSyntaxProvider::GetOtherAggregateNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
}

void TztOracleSyntaxProvider::GetAggregateNames(TSQLQualifiedNamesList &list) const
{
    struct Entry
    {
        const char *Name;
        TztQBServerVersionOracle From;
    };
    // Gives each aggregate the first server version that offers it. "Regr_" and "Stats_T_Test_"
    // are not functions but common prefixes of families such as Regr_Slope; IsAggregateFamilyName
    // recognises the members by the same prefixes, so the two places must agree.
    static const Entry names[] = {
        {"Avg", svOracle7},
        {"Collect", svOracle10},
        {"Corr", svOracle7},
        {"Count", svOracle7},
        {"Covar_Pop", svOracle7},
        {"Covar_Samp", svOracle7},
        {"Cume_Dist", svOracle9},
        {"Dense_Rank", svOracle9},
        {"First", svOracle9},
        {"Group_Id", svOracle9},
        {"Grouping", svOracle7},
        {"Grouping_Id", svOracle9},
        {"Last", svOracle9},
        {"Max", svOracle7},
        {"Median", svOracle10},
        {"Min", svOracle7},
        {"Percentile_Cont", svOracle9},
        {"Percentile_Disc", svOracle9},
        {"Percent_Rank", svOracle9},
        {"Rank", svOracle9},
        {"Regr_", svOracle7},
        {"Stats_Binomial_Test", svOracle10},
        {"Stats_CrossTab", svOracle10},
        {"Stats_F_Test", svOracle10},
        {"Stats_KS_Test", svOracle10},
        {"Stats_Mode", svOracle10},
        {"Stats_MW_Test", svOracle10},
        {"Stats_One_Way_Anova", svOracle10},
        {"Stats_T_Test_", svOracle10},
        {"Stats_WSR_Test", svOracle10},
        {"StdDev", svOracle7},
        {"StdDev_Pop", svOracle7},
        {"StdDev_Samp", svOracle7},
        {"Sum", svOracle7},
        {"Var_Pop", svOracle7},
        {"Var_Samp", svOracle7},
        {"Variance", svOracle7},
    };
    list.Clear();
    // Relies on the version enumerators rising with the release. For svOracle9, Rank is added (9
    // is enough) and Median is not (it needs 10).
    for (const Entry &entry : names)
        if (m_serverVersion >= entry.From)
            list.AddIdentifierName(QString::fromLatin1(entry.Name));
}

void TztOracleSyntaxProvider::GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const
{
    // Adds to what the base class supplies and does not clear the list. Unlike the aggregates,
    // these names are offered for each server version.
    TztBaseSyntaxProvider::GetBuiltinFunctionNames(list);
    static const char *const names[] = {
        "Abs", "ACos", "ASin", "ATan", "ATan2", "BitAnd", "Ceil", "Cos", "CosH", "Exp", "Floor",
        "Ln", "Log", "Mod", "NanVl", "Power", "Remainder", "Round", "Sign", "Sin", "SinH", "SqRt",
        "Tan", "TanH", "Trunc", "Width_Bucket", "Chr", "Concat", "InitCap", "Lower", "LPad",
        "LTrim", "NLS_InitCap", "NLS_Lower", "NLSSort", "NLS_Upper", "RegExp_Replace",
        "RegExp_SubStr", "Replace", "RPad", "RTrim", "SoundEx", "SubStr", "Translate", "Treat",
        "Trim", "Upper", "NLS_Charset_Decl_Len", "NLS_Charset_Id", "NLS_Charset_Name", "ASCII",
        "Instr", "Length", "RegExp_Instr", "Add_Months", "Current_Timestamp", "DbTimeZone",
        "Extract", "From_TZ", "Last_Day", "LocalTimestamp", "Months_Between", "New_Time",
        "Next_Day", "NumToDSInterval", "NumToYMInterval", "SessionTimeZone", "Sys_Extract_UTC",
        "SysDate", "SysTimestamp", "To_Char", "To_Timestamp", "To_Timestamp_TZ",
        "To_DSInterval", "To_YMInterval", "TZ_Offset", "Greatest", "Least", "ASCIIStr",
        "Bin_To_Num", "Cast", "CharToRowId", "Compose", "Convert", "Decompose", "HexToRaw",
        "RawToHex", "RawToNHex", "RowIdToChar", "RowIdToNChar", "SCN_To_Timestamp",
        "Timestamp_To_SCN", "To_Binary_Double", "To_Binary_Float", "To_CLOB", "To_Date",
        "To_LOB", "To_Multi_Byte", "To_NChar", "To_NCLOB", "To_Number", "To_Single_Byte",
        "UniStr", "BFileName", "Empty_BLOB", "Empty_CLOB", "Cardinality", "Collect",
        "PowerMultiSet", "PowerMultiSet_By_Cardinality", "SET", "Sys_Connect_By_Path",
        "Cluster_Id", "Cluster_Probability", "Cluster_Set", "Feature_Id", "Feature_Set",
        "Feature_Value", "Prediction", "Prediction_Bounds", "Prediction_Cost",
        "Prediction_Details", "Prediction_Probability", "Prediction_Set", "AppendChildXML",
        "DeleteXML", "Depth", "ExistsNode", "ExtractValue", "InsertChildXML", "InsertXMLBefore",
        "Path", "Sys_DbURIGen", "Sys_XMLAgg", "Sys_XMLGen", "UpdateXML", "XMLAgg", "XMLCast",
        "XMLCData", "XMLColAttVal", "XMLComment", "XMLConcat", "XMLDiff", "XMLElement",
        "XMLExists", "XMLForest", "XMLParse", "XMLPatch", "XMLPi", "XMLQuery", "XMLRoot",
        "XMLSequence", "XMLSerialize", "XMLTable", "XMLTransform", "Decode", "Dump", "Ora_Hash",
        "VSize", "Coalesce", "LnNVL", "NullIf", "NVL", "NVL2", "Sys_Context", "Sys_GUID",
        "Sys_TypeId", "UId", "User", "UserEnv", "Value"};
    for (const char *name : names)
        list.AddBuiltinName(QString::fromLatin1(name));
}

// The symbols match what the scanner can read: "=" as a plain symbol and the others through its
// comparison rule. An operator added only here could be offered to the user but not parsed back.
void TztOracleSyntaxProvider::GetComparisonOperators(QStringList &list) const
{
    list.clear();
    for (const char *op : {"=", "<", "<=", ">", ">=", "<>", "!=", "!>", "!<"})
        list << QString::fromLatin1(op);
}

void TztOracleSyntaxProvider::GetUnionOperators(QStringList &list) const
{
    list.clear();
    // UNION ALL is a single entry containing a blank. Oracle's set difference is spelled MINUS,
    // where standard SQL has EXCEPT.
    list << QStringLiteral("Union") << QStringLiteral("Union All") << QStringLiteral("Intersect")
         << QStringLiteral("Minus");
}

// Tests only the beginning of the name, in any letter case. "REGR_SLOPE" passes for every version,
// "Stats_T_Test_One" only from version 10 on, which matches the versions in the aggregate table.
bool TztOracleSyntaxProvider::IsAggregateFamilyName(const QString &name) const
{
    if (name.startsWith(QLatin1String("Regr_"), Qt::CaseInsensitive))
        return true;
    return m_serverVersion >= svOracle10
           && name.startsWith(QLatin1String("Stats_T_Test_"), Qt::CaseInsensitive);
}

QString TztOracleSyntaxProvider::GetDisplayName() const
{
    return QStringLiteral("Oracle");
}

int TztOracleSyntaxProvider::IsSupportConnectedServer(TztBaseMetadataProvider *provider) const
{
    const int answer = OracleIsSupportConnectedServer(provider);
    // An answer of 3 from the Oracle helper passes the question on to the base class; any other
    // answer is returned as it is.
    return answer == 3 ? TztBaseSyntaxProvider::IsSupportConnectedServer(provider) : answer;
}

// Builds a query whose result has the wanted columns but no rows, because neither condition can be
// true. An empty column text with the object EMP gives "select * from EMP a where rownum<0 and
// 0<>0". Both arguments go in as SQL text, so names that need quotes must already have them.
QString TztOracleSyntaxProvider::GetColumnsProbeSQL(const QString &columns,
                                                    const QString &object) const
{
    return QStringLiteral("select ") + (columns.isEmpty() ? QStringLiteral("*") : columns)
           + QStringLiteral(" from ") + object + QStringLiteral(" a where rownum<0 and 0<>0");
}

void TztOracleSyntaxProvider::GetSchemasList(TztBaseSQLContext *context,
                                             const TSQLQualifiedName *database,
                                             TSQLIdentifiersCollection &list)
{
    // False from the helper means that it did not handle the request, and the base class then
    // fills the list. The helper takes the list before the database, the base class the other way
    // round.
    if (!OracleGetSchemasList(context, list, database))
        TztBaseSyntaxProvider::GetSchemasList(context, database, list);
}

void TztOracleSyntaxProvider::LoadMetadataObjects(TztBaseSQLContext *context,
                                                  TztMetadataContainer *container,
                                                  TztMetadataFilter *filter,
                                                  const TSQLQualifiedName *databaseName)
{
    // Container and filter go to the base class unchanged when the helper declines. The relations
    // below follow the same pattern, so both kinds of metadata fall back independently.
    if (!OracleLoadMetadataObjects(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataObjects(context, container, filter, databaseName);
}

void TztOracleSyntaxProvider::LoadMetadataRelations(TztBaseSQLContext *context,
                                                    TztMetadataContainer *container,
                                                    TztMetadataFilter *filter,
                                                    const TSQLQualifiedName *databaseName)
{
    if (!OracleLoadMetadataRelations(context, container, filter, databaseName))
        TztBaseSyntaxProvider::LoadMetadataRelations(context, container, filter, databaseName);
}

namespace {

// Doubles the single quotes and adds the outer ones: O'Neil becomes 'O''Neil'. Backslashes have no
// special meaning in an Oracle literal and stay as they are.
QString Literal(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

} // namespace

// Reads the columns of one table. SUB finds the primary key columns through the index behind the
// constraint, and COM supplies the comments. The (+) outer joins keep columns that have neither,
// and they also work on servers before version 9, which lack the JOIN syntax. PK is the position
// in the key, or null outside it. Oracle sorts nulls last, so key columns come first and the rest
// follow in table order.
QString TztOracleSyntaxProvider::FieldsQuery(const QString &schema, const QString &name)
{
    const QString owner = Literal(schema);
    const QString table = Literal(name);
    // The two-argument form of arg replaces %1 and %2 in a single pass. With two chained calls, a
    // schema name containing "%2" would have the table name put into it.
    return QStringLiteral(
               "SELECT C.COLUMN_NAME, C.DATA_TYPE, C.CHAR_LENGTH, C.DATA_PRECISION, "
               "C.DATA_SCALE, C.NULLABLE, C.DATA_DEFAULT, SUB.COLUMN_POSITION PK, "
               "COM.COMMENTS COMMENTS "
               "FROM ALL_TAB_COLUMNS C, "
               "(SELECT I.COLUMN_NAME, I.COLUMN_POSITION FROM ALL_IND_COLUMNS I, "
               "ALL_CONSTRAINTS K WHERE I.INDEX_OWNER = K.OWNER AND I.INDEX_NAME = K.INDEX_NAME "
               "AND K.OWNER = %1 AND K.TABLE_NAME = %2 AND K.CONSTRAINT_TYPE = 'P') SUB, "
               "(SELECT M.COLUMN_NAME, M.COMMENTS FROM ALL_COL_COMMENTS M "
               "WHERE M.OWNER = %1 AND M.TABLE_NAME = %2) COM "
               "WHERE C.OWNER = %1 AND C.TABLE_NAME = %2 "
               "AND C.COLUMN_NAME = SUB.COLUMN_NAME(+) AND C.COLUMN_NAME = COM.COLUMN_NAME(+) "
               "ORDER BY SUB.COLUMN_POSITION, C.COLUMN_ID")
        .arg(owner, table);
}

void TztOracleSyntaxProvider::LoadObjectFields(TztBaseSQLContext *context,
                                               TztMetadataObject *object)
{
    // The names are compared with text stored in the data dictionary, so they must come without
    // identifier quotes; Literal adds the string quotes later. That comparison is case-sensitive.
    TSQLBuilder *plain = context->SQLBuilderExpandedQuoteNone();
    const QString name = GetNodeSQL(object->ObjectName(), plain);
    QString schema;
    if (object->SchemaName())
        schema = GetNodeSQL(object->SchemaName(), plain);
    if (schema.isEmpty()) {
        // An object without schema lives in the current schema ("PUBLIC" owns no tables).
        TSQLIdentifiersCollection names(context);
        // Only the first default schema is used. If the helper fails or returns no names, PUBLIC
        // stands in.
        if (OracleGetDefaultSchemaNames(context, names) && names.GetCount() > 0)
            schema = names.GetItem(0)->Text();
        else
            schema = QStringLiteral("PUBLIC");
    }
    // Stops before any query is sent if one of these dictionary views is not known to the context;
    // the object's fields are then left as they were.
    for (const char *view : {"ALL_TAB_COLUMNS", "ALL_IND_COLUMNS", "ALL_CONSTRAINTS"})
        if (!context->ObjectExists(QString::fromLatin1(view)))
            return;
    // From here on, result columns are mapped to field properties by name. The names must match
    // those FieldsQuery selects, including its aliases PK and COMMENTS, so a rename there has to
    // be repeated here.
    TztMetadataFieldsFetcherFromQuery fetcher(context);
    fetcher.SQL = FieldsQuery(schema, name);
    fetcher.NameFieldName = QStringLiteral("COLUMN_NAME");
    fetcher.FieldTypeFieldName = QStringLiteral("DATA_TYPE");
    // CHAR_LENGTH counts characters, not bytes, so a VARCHAR2(10 CHAR) column reports 10 even in a
    // multi-byte character set.
    fetcher.SizeFieldName = QStringLiteral("CHAR_LENGTH");
    fetcher.PrecisionFieldName = QStringLiteral("DATA_PRECISION");
    fetcher.ScaleFieldName = QStringLiteral("DATA_SCALE");
    fetcher.DefaultValueFieldName = QStringLiteral("DATA_DEFAULT");
    fetcher.NullableFieldName = QStringLiteral("NULLABLE");
    // The dictionary stores "Y" for a column that accepts nulls and "N" for one that does not.
    fetcher.NullableTrueValue = QStringLiteral("Y");
    // This column holds the position within the key, 1 for its first column, and null for columns
    // outside it; it is not a yes/no flag.
    fetcher.PrimaryKeyFieldName = QStringLiteral("PK");
    fetcher.ShortDescriptionFieldName = QStringLiteral("COMMENTS");
    fetcher.Fetch(object->GetFields());
}

void TztOracleSyntaxProvider::GetDefaultSchemaNames(TztBaseSQLContext *context,
                                                    TSQLIdentifiersCollection &names)
{
    if (!OracleGetDefaultSchemaNames(context, names))
        TztBaseSyntaxProvider::GetDefaultSchemaNames(context, names);
}

TastTokenIdentifier *TztOracleSyntaxProvider::GetDefaultSchema(TztBaseSQLContext *context)
{
    // Builds a new identifier on each call, with the same name that LoadObjectFields falls back
    // to.
    return new TastTokenIdentifier(context, false, QStringLiteral("PUBLIC"));
}

// The listed types take a length; anything else, such as NUMBER or DATE, gives true. The whole
// name is compared, so "VARCHAR2" gives false, but "VARCHAR2(10)" gives true. Callers must pass
// the bare type name.
bool TztOracleSyntaxProvider::IsTypeWithoutLength(const QString &typeName) const
{
    for (const char *t : {"char", "nchar", "varchar", "nvarchar", "varchar2", "nvarchar2", "raw"})
        if (typeName.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

void TztOracleSyntaxProvider::SetServerVersion(TztQBServerVersionOracle value)
{
    // Setting the same version again raises no notification, so repeated assignments do not
    // trigger needless updates.
    if (value == m_serverVersion)
        return;
    m_serverVersion = value;
    // Comes after the new value is stored, so a listener that asks for parser levels or aggregate
    // names already gets those of the new version.
    NotifyChanged();
}

void RegisterOracleDialect()
{
    // Repeated or simultaneous calls register the provider once; a caller that arrives during the
    // first registration waits until it is complete.
    static std::once_flag once;
    std::call_once(once, [] {
        GetSyntaxProvidersList()->RegisterProvider(&TztOracleSyntaxProvider::Class);
    });
}

} // namespace Qb
