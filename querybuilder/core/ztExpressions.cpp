/*
 * Turns a tree of SQL expression nodes back into text and lets the tree be edited one condition at
 * a time. Constructors register child fields, BuildSQL sends a node's own words and symbols to the
 * builder, and children are written through their WriteSQL, so the text grows by recursion.
 * Conditions have a second path, WriteCondition, which also carries the nesting depth and the
 * layout settings that decide on added brackets and line breaks. ExtractCondition, RemoveOperand
 * and RestoreOperand split a condition into its criterion and the operand it tests; nodes own
 * their children, so these calls must release a child before it gets a new parent.
 */
#include "querybuilder/core/ztExpressions.h"

#include "querybuilder/core/ztConditions.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb {

// Each line pairs a node class with the class it derives from, and a parent stands before its
// children. A new node class needs its line here with the true base as second argument.
QB_NODE_IMPL(TSQLExpressionItem, TastNode)
QB_NODE_IMPL(TSQLExpressionItemWithList, TSQLExpressionItem)
QB_NODE_IMPL(TSQLExpressionConstant, TSQLExpressionItemWithList)
QB_NODE_IMPL(TSQLCaseFunctionItem, TastNode)
QB_NODE_IMPL(TSQLExpressionCaseFunction, TSQLExpressionItemWithList)
QB_NODE_IMPL(TSQLExpressionItemWithExpressionList, TSQLExpressionItemWithList)
QB_NODE_IMPL(TSQLExpressionLogicalCollection, TSQLExpressionItemWithExpressionList)
QB_NODE_IMPL(TSQLExpressionAnd, TSQLExpressionLogicalCollection)
QB_NODE_IMPL(TSQLExpressionOr, TSQLExpressionLogicalCollection)
QB_NODE_IMPL(TSQLExpressionParameter, TSQLExpressionItem)
QB_NODE_IMPL(TSQLExpressionColumn, TSQLExpressionItem)
QB_NODE_IMPL(TSQLExpressionFunction, TSQLExpressionItem)
QB_NODE_IMPL(TSQLExpressionFunctionSubString, TSQLExpressionFunction)
QB_NODE_IMPL(TSQLExpressionSelect, TSQLExpressionItem)
QB_NODE_IMPL(TSQLExpressionAggregate, TSQLExpressionItem)
QB_NODE_IMPL(TSQLExpressionExpressionItem, TSQLExpressionItem)
QB_NODE_IMPL(TSQLExpressionOperation, TSQLExpressionExpressionItem)
QB_NODE_IMPL(TSQLExpressionLogicalOperation, TSQLExpressionOperation)
QB_NODE_IMPL(TSQLExpressionIs, TSQLExpressionLogicalOperation)
QB_NODE_IMPL(TSQLExpressionIsNull, TSQLExpressionIs)
QB_NODE_IMPL(TSQLExpressionIsTrue, TSQLExpressionIs)
QB_NODE_IMPL(TSQLExpressionIsFalse, TSQLExpressionIs)
QB_NODE_IMPL(TSQLExpressionIsUnknown, TSQLExpressionIs)
QB_NODE_IMPL(TSQLExpressionIsNaN, TSQLExpressionIs)
QB_NODE_IMPL(TSQLExpressionIsEmpty, TSQLExpressionIs)
QB_NODE_IMPL(TSQLExpressionIsOfType, TSQLExpressionIs)
QB_NODE_IMPL(TSQLExpressionIn, TSQLExpressionLogicalOperation)
QB_NODE_IMPL(TSQLExpressionInSet, TSQLExpressionIn)
QB_NODE_IMPL(TSQLExpressionInSubQuery, TSQLExpressionIn)
QB_NODE_IMPL(TSQLExpressionBetween, TSQLExpressionLogicalOperation)
QB_NODE_IMPL(TSQLExpressionOverlaps, TSQLExpressionLogicalOperation)
QB_NODE_IMPL(TSQLExpressionLikeTemplate, TSQLExpressionLogicalOperation)
QB_NODE_IMPL(TSQLExpressionIsDistinctFrom, TSQLExpressionLogicalOperation)
QB_NODE_IMPL(TSQLExpressionOperationExpression, TSQLExpressionOperation)
QB_NODE_IMPL(TSQLExpressionTypeCast, TSQLExpressionOperation)
QB_NODE_IMPL(TSQLExpressionCast, TSQLExpressionTypeCast)
QB_NODE_IMPL(TSQLExpressionCastOperator, TSQLExpressionTypeCast)
QB_NODE_IMPL(TSQLExpressionConvert, TSQLExpressionTypeCast)
QB_NODE_IMPL(TSQLOperator, TastNode)
QB_NODE_IMPL(TSQLExpressionOperator, TSQLExpressionOperation)
QB_NODE_IMPL(TSQLExpressionOperatorPrefix, TSQLExpressionOperator)
QB_NODE_IMPL(TSQLExpressionOperatorPostfix, TSQLExpressionOperator)
QB_NODE_IMPL(TSQLExpressionOperatorBinary, TSQLExpressionOperator)
QB_NODE_IMPL(TSQLExpressionCompWithSet, TSQLExpressionOperator)
QB_NODE_IMPL(TSQLExpressionCompWithSubQuery, TSQLExpressionCompWithSet)
QB_NODE_IMPL(TSQLExpressionCompWithSetExpression, TSQLExpressionCompWithSet)
QB_NODE_IMPL(TSQLExpressionCompWithSetSetOfExpressions, TSQLExpressionCompWithSet)
QB_NODE_IMPL(TSQLExpressionIsNullOp, TSQLExpressionOperation)
QB_NODE_IMPL(TSQLExpressionNotNull, TSQLExpressionOperation)
QB_NODE_IMPL(TSQLExpressionBrackets, TSQLExpressionExpressionItem)
QB_NODE_IMPL(TSQLExpressionNot, TSQLExpressionExpressionItem)
QB_NODE_IMPL(TSQLExpressionFieldSelection, TSQLExpressionExpressionItem)
QB_NODE_IMPL(TSQLExpressionSubQueryOperation, TSQLExpressionItem)
QB_NODE_IMPL(TSQLExpressionExists, TSQLExpressionSubQueryOperation)
QB_NODE_IMPL(TSQLExpressionSingular, TSQLExpressionSubQueryOperation)
QB_NODE_IMPL(TSQLExpressionExpressionsList, TSQLExpressionItem)
QB_NODE_IMPL(TSQLExpressionNodesList, TSQLExpressionItem)
QB_NODE_IMPL(TSQLType, TastNode)
QB_NODE_IMPL(TSQLTypeStandard, TSQLType)
QB_NODE_IMPL(TSQLTypeUser, TSQLType)
QB_NODE_IMPL(TSQLExpressionsList, TastNodeWithList)
QB_NODE_IMPL(TSQLGroupByList, TSQLExpressionsList)

namespace {

// Only asks for a separator; what becomes of the request is up to the builder. The default kind 3
// stands between words, while callers pass other kinds after commas, around And and Or, between
// the parts of a Case and after Not.
void Sep(TSQLBuilder *b, int kind = 3)
{
    b->RequestSeparator(kind);
}

void Keyword(TSQLBuilder *b, const char *text)
{
    b->AddKeyword(QString::fromLatin1(text));
}

void Symbol(TSQLBuilder *b, const char *text)
{
    b->AddSymbol(QString::fromLatin1(text));
}

// A missing child writes nothing, yet the caller's keywords around it are still written. A Between
// without a low value therefore still gives its "Between" and "And".
void Write(TastNode *node, TSQLBuilder *b, TSQLBuilderSelectFormat *f)
{
    if (node)
        node->WriteSQL(b, f);
}

/// Items of a list node with "," and a separator of kind 2 between them.
void WriteList(TastNodeWithList *list, TSQLBuilder *b, TSQLBuilderSelectFormat *f)
{
    // A null list counts as an empty one, so a function without an argument list still comes out
    // as "f()".
    if (!list)
        return;
    // The comma belongs to the item that follows it: three items give two commas and none at the
    // end. Items must not be null, as they are not tested here.
    for (int i = 0; i < list->GetCount(); ++i) {
        if (i > 0) {
            Symbol(b, ",");
            Sep(b, 2);
        }
        list->GetItem(i)->WriteSQL(b, f);
    }
}

// The sub-query is laid out by the builder's own format for sub-queries in expressions, not by the
// format of the statement around it, which is why callers pass no format. Without a statement only
// "()" is left.
void WriteStatement(TSQLSubSelectStatement *statement, TSQLBuilder *b)
{
    Symbol(b, "(");
    if (statement)
        statement->WriteSQL(b, b->ExpressionsSubQueryFormat());
    Symbol(b, ")");
}

// True for And, Or and anything else derived from the collection class. A bracket node around an
// Or is not a collection, and null gives false.
bool IsLogicalCollection(TastNode *node)
{
    return dynamic_cast<TSQLExpressionLogicalCollection *>(node) != nullptr;
}

/// A condition between brackets, indented like a bracket node of the tree: brackets the
/// writer adds (AND groups in an OR) and written brackets lay out alike, so a written text
/// parses back to a tree that writes the same text.
void WriteBracketedCondition(TastNode *operand, TSQLBuilder *builder,
                             TSQLBuilderSelectFormat *format, int level,
                             TSQLBuilderConditionFormat *conditionFormat)
{
    builder->AddSymbol(QStringLiteral("("));
    // Without a condition format there is no indent, and the brackets are written inline.
    const int indent = conditionFormat ? conditionFormat->IndentNestedConditions() : 0;
    if (indent > 0)
        builder->Indent(indent);
    // What stands between the brackets is one level deeper, so line breaks meant for the topmost
    // level do not occur inside them.
    Qb::WriteCondition(operand, builder, format, level + 1, conditionFormat);
    // The value tested is the constant read before the condition was written, so each Indent gets
    // exactly one Unindent.
    if (indent > 0)
        builder->Unindent();
    builder->AddSymbol(QStringLiteral(")"));
}

} // namespace

// Gives null both for null and for nodes that are not expressions, such as lists, types and the
// When parts of a Case. Callers use the result as the test whether a child can take part in
// condition handling.
TSQLExpressionItem *AsExpression(TastNode *node)
{
    return dynamic_cast<TSQLExpressionItem *>(node);
}

// The entry for writing any node as a condition. Expressions receive level and layout through
// their virtual method; other nodes have no notion of either and are written plainly.
void WriteCondition(TastNode *node, TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                    int level, TSQLBuilderConditionFormat *conditionFormat)
{
    if (!node)
        return;
    if (TSQLExpressionItem *e = AsExpression(node))
        e->WriteCondition(builder, format, level, conditionFormat);
    else
        node->WriteSQL(builder, format);
}

TSQLExpressionItem *CloneExpression(const TSQLExpressionItem *expression,
                                    TztBaseSQLContext *context)
{
    return CloneAs(expression, context);
}

// The column is looked for behind enclosing brackets, so "(a)" is recognised like "a". An
// expression such as "a + 1" is no column reference and gives null.
TSQLExpressionColumn *GetColumnReference(TastNode *expression)
{
    TSQLExpressionItem *inner = SkipExpressionBrackets(AsExpression(expression));
    return dynamic_cast<TSQLExpressionColumn *>(inner);
}

// ---- TSQLExpressionItem -------------------------------------------------------------------

void TSQLExpressionItem::RemoveOperand(TSQLExpressionItem *) {}

// The defaults of this pair do nothing, so a collection can pass the calls to each of its
// expressions without asking whether that one has an operand to remove or restore.
void TSQLExpressionItem::RestoreOperand(TSQLExpressionItem *) {}

// Returns the node that must take this one's place and sets operand to the expression being
// tested. A plain value is no comparison yet, so it is wrapped: "flag" becomes "flag = True" with
// operand "flag". The new criterion then owns this node, so the caller must have let go of it or
// must overwrite its pointer without destroying it.
TSQLExpressionItem *TSQLExpressionItem::ExtractCondition(TSQLExpressionItem *&operand)
{
    auto *constant = new TSQLExpressionConstant(Context());
    // The constant has to hold this one keyword and nothing else: the Not version of
    // ExtractCondition recognises the criterion by a single item with the text "True" and turns it
    // into "False".
    constant->AddKeyword(QStringLiteral("True"));
    auto *criterion = new TSQLExpressionOperatorBinary(
        Context(), this, new TSQLOperator(Context(), QStringLiteral("=")), constant);
    // The operand is a pointer into the returned tree, not a copy; it lives as long as the
    // criterion does.
    operand = this;
    return criterion;
}

// An expression without a layout of its own as a condition ignores level and condition format and
// is written as in any other place.
void TSQLExpressionItem::WriteCondition(TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                                        int, TSQLBuilderConditionFormat *)
{
    WriteSQL(builder, format);
}

// ---- lists --------------------------------------------------------------------------------

TSQLExpressionItemWithList::TSQLExpressionItemWithList(TztBaseSQLContext *context)
    : TSQLExpressionItem(context)
{
}

// The items are owned by the list and go with it.
TSQLExpressionItemWithList::~TSQLExpressionItemWithList()
{
    ClearItems();
}

// The list takes over the item and returns its index. Items must not be null, because writing and
// copying the list use each one without a test.
int TSQLExpressionItemWithList::AddItem(TastNode *item)
{
    m_items.push_back(item);
    return int(m_items.size()) - 1;
}

// Valid indexes run from 0 to the number of items; the latter appends. Later items move up by one.
void TSQLExpressionItemWithList::InsertItem(int index, TastNode *item)
{
    m_items.insert(m_items.begin() + index, item);
}

// Hands ownership back to the caller: the node is taken out but not destroyed, and later items
// move down by one. The index must name an existing item.
TastNode *TSQLExpressionItemWithList::ExtractItem(int index)
{
    TastNode *item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

void TSQLExpressionItemWithList::SetItem(int index, TastNode *item)
{
    TastNode *old = m_items[size_t(index)];
    // The new item is in place before the old one is destroyed, so the slot does not point to a
    // dead node in the meantime.
    m_items[size_t(index)] = item;
    // Setting the item that is already there must leave it alive.
    if (old != item)
        DestroyNode(old);
}

void TSQLExpressionItemWithList::ClearItems()
{
    std::vector<TastNode *> items;
    // The member is emptied before the first node is destroyed, so code that looks at this list
    // during the destruction finds it empty instead of half destroyed. The nodes then go in
    // reverse order, the last one added first.
    items.swap(m_items);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        DestroyNode(*it);
}

void TSQLExpressionItemWithList::Assign(const TastNodeBase *source)
{
    TSQLExpressionItem::Assign(source);
    auto *other = dynamic_cast<const TSQLExpressionItemWithList *>(source);
    // Assigning a list to itself has to stop here, since clearing the items would destroy the very
    // nodes to be copied. A source of another class keeps the present items too; only the base
    // part is taken over.
    if (!other || other == this)
        return;
    ClearItems();
    m_items.reserve(other->m_items.size());
    // The copies are made in this node's context, which need not be the source's.
    for (TastNode *item : other->m_items)
        m_items.push_back(static_cast<TastNode *>(item->Clone(Context())));
}

void TSQLExpressionItemWithList::GetChildren(TastNodeList &list) const
{
    // Registered fields come first, then the items in list order. For a Case this puts the operand
    // and the Else result before the When parts.
    TSQLExpressionItem::GetChildren(list);
    list.insert(list.end(), m_items.begin(), m_items.end());
}

void TSQLExpressionItemWithList::ReplaceSubSelectChildren(void *parameter,
                                                          TztProxyFactory proxyFactory)
{
    TSQLExpressionItem::ReplaceSubSelectChildren(parameter, proxyFactory);
    // Works on a reference to the slot, so the proxy replaces the statement in place. The old
    // statement is not destroyed here but handed to the factory.
    for (TastNode *&item : m_items) {
        // Only direct items are looked at. One that is a proxy already is passed over, so a second
        // run does not wrap a proxy in another proxy.
        auto *sub = dynamic_cast<TSQLSubSelectStatement *>(item);
        if (sub && !dynamic_cast<TSQLSubSelectStatementProxy *>(sub))
            item = proxyFactory(Context(), sub, parameter);
    }
}

// The general form separates items by commas, with separator kind 3 where WriteList uses kind 2.
// Derived classes with another syntax, such as constants, Case, And and Or, replace it.
void TSQLExpressionItemWithList::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0) {
            Symbol(builder, ",");
            Sep(builder, 3);
        }
        m_items[i]->WriteSQL(builder, format);
    }
}

// With a space wanted, two items are added: the space node, then the token. GetCount counts both,
// so code that expects a one-token constant must add its token without a space.
void TSQLExpressionConstant::AddKeyword(const QString &text, bool withSpace, int kind)
{
    if (withSpace)
        AddSpace(kind);
    AddItem(new TastTokenKeyword(Context(), text));
}

void TSQLExpressionConstant::AddNumber(const QString &text, bool withSpace, int kind)
{
    if (withSpace)
        AddSpace(kind);
    AddItem(new TastTokenNumber(Context(), text));
}

// The text is stored as given; no quotes are added and nothing is escaped here, so the caller
// passes the literal as it should read.
void TSQLExpressionConstant::AddString(const QString &text, bool withSpace, int kind)
{
    if (withSpace)
        AddSpace(kind);
    AddItem(new TastTokenString(Context(), text));
}

void TSQLExpressionConstant::AddSymbol(const QString &text, bool withSpace, int kind)
{
    if (withSpace)
        AddSpace(kind);
    AddItem(new TastTokenSymbol(Context(), text));
}

void TSQLExpressionConstant::AddBuiltin(const QString &text, bool withSpace, int kind)
{
    if (withSpace)
        AddSpace(kind);
    AddItem(new TastTokenBuiltin(Context(), text));
}

// A space is an item like any token, so it is copied with the constant and written at its place in
// the sequence.
void TSQLExpressionConstant::AddSpace(int kind)
{
    AddItem(new TastNodeSpace(Context(), kind));
}

// Tokens are written one after another without commas; blanks come only from space nodes.
// "Interval '1' Day" is five items: keyword, space, string, space, keyword.
void TSQLExpressionConstant::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    for (TastNode *item : m_items)
        item->WriteSQL(builder, format);
}

// ---- CASE ---------------------------------------------------------------------------------

TSQLCaseFunctionItem::TSQLCaseFunctionItem(TztBaseSQLContext *context) : TastNode(context)
{
    // Child nodes are registered with the class that declares them. The Assign overrides further
    // down copy only plain values such as Negated and leave registered children to the base class,
    // so a child that is not registered would be missed.
    AddField(WhenExpression, &StaticClass);
    AddField(ThenExpression, &StaticClass);
}

// Writes one "When x Then y" branch. The separators before and after it are the business of the
// Case around it.
void TSQLCaseFunctionItem::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Keyword(builder, "When");
    Sep(builder);
    Write(WhenExpression, builder, format);
    Sep(builder);
    Keyword(builder, "Then");
    Sep(builder);
    Write(ThenExpression, builder, format);
}

TSQLExpressionCaseFunction::TSQLExpressionCaseFunction(TztBaseSQLContext *context)
    : TSQLExpressionItemWithList(context)
{
    AddField(CaseOperand, &StaticClass);
    AddField(ElseResult, &StaticClass);
}

void TSQLExpressionCaseFunction::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Keyword(builder, "Case");
    Sep(builder);
    // The format is used without a test, so a Case must be written with one. The indent covers
    // everything up to the last separator before "End".
    builder->Indent(format->IndentInPart());
    // With an operand the text is "Case x When 1 Then ...", where branches are compared with x;
    // without one each When holds a full condition.
    Write(CaseOperand, builder, format);
    for (TastNode *item : m_items) {
        Sep(builder, 0);
        item->WriteSQL(builder, format);
        // A break hint follows every branch and the Else part: three branches with an Else give
        // the builder four hints.
        builder->AddBreakHint(0);
    }
    if (ElseResult) {
        Sep(builder, 0);
        Keyword(builder, "Else");
        Sep(builder);
        ElseResult->WriteSQL(builder, format);
        builder->AddBreakHint(0);
    }
    // The separator is requested while the indent still holds, and the indent is taken back before
    // "End", so that the closing word belongs to the level of "Case".
    Sep(builder, 0);
    builder->Unindent();
    Keyword(builder, "End");
}

// ---- AND, OR ------------------------------------------------------------------------------

TSQLExpressionItem *TSQLExpressionLogicalCollection::ExtractCondition(TSQLExpressionItem *&operand)
{
    // An empty collection has nothing to extract. The null operand tells the caller so, and the
    // collection itself stays in place.
    if (m_items.empty()) {
        operand = nullptr;
        return this;
    }
    // Only the first item is asked. In "a > 1 And b < 2" the operand is a, and b is left alone; a
    // first item that is not an expression gives a null operand.
    TSQLExpressionItem *first = AsExpression(m_items[0]);
    if (!first) {
        operand = nullptr;
        return this;
    }
    // The slot is overwritten directly and not through SetItem, because SetItem destroys the old
    // node. For a plain "flag" the old node now sits inside the new "flag = True", and for a Not
    // it may already be gone.
    TastNode *extracted = first->ExtractCondition(operand);
    m_items[0] = extracted;   // the first operand's criterion replaces it
    return this;
}

// Goes to every item, unlike ExtractCondition: removing price from "price > 5 And price < 9"
// leaves "> 5 And < 9". Items that test something else keep their operand.
void TSQLExpressionLogicalCollection::RemoveOperand(TSQLExpressionItem *expression)
{
    for (TastNode *item : m_items)
        if (TSQLExpressionItem *e = AsExpression(item))
            e->RemoveOperand(expression);
}

// The counterpart of RemoveOperand. Each item with an empty operand gets its own copy, so the
// expression passed in stays with the caller.
void TSQLExpressionLogicalCollection::RestoreOperand(TSQLExpressionItem *expression)
{
    for (TastNode *item : m_items)
        if (TSQLExpressionItem *e = AsExpression(item))
            e->RestoreOperand(expression);
}

void TSQLExpressionLogicalCollection::MergeItems(TSQLExpressionLogicalCollection *other,
                                                 bool negate)
{
    // The extender's content is taken over only when both collections have one; otherwise this
    // collection's extender stays as it is.
    TastExtender *mine = GetExtender();
    TastExtender *theirs = other->GetExtender();
    if (mine && theirs)
        mine->Assign(theirs);
    // Operands move over one by one from the front, which keeps their order and leaves the other
    // collection empty but alive. It must not be this same collection: each operand taken out
    // would be added again and the loop would not end.
    while (other->GetCount() > 0) {
        TastNode *operand = other->ExtractItem(0);
        // Each operand is negated by itself; the connective is that of the receiving collection.
        // Merging the operands of "Not (a Or b)" into an And with negate set gives "Not a And Not
        // b", which means the same.
        if (negate)
            operand = NewWithOperand<TSQLExpressionNot>(Context(), operand);
        AddItem(operand);
    }
}

void TSQLExpressionLogicalCollection::WriteOperandAnd(TastNode *operand, TSQLBuilder *builder,
                                                      TSQLBuilderSelectFormat *format, int level,
                                                      TSQLBuilderConditionFormat *conditionFormat)
{
    // A bracket node writes its own pair, so it never gets a second one. A nested collection
    // always gets brackets: "(a Or b) And c" would mean something else without them, since And
    // binds tighter than Or. A single criterion gets them only when the builder's option asks for
    // it.
    const bool brackets = !dynamic_cast<TSQLExpressionBrackets *>(operand)
                          && (IsLogicalCollection(operand)
                              || builder->ParenthesizeSingleCriterion());
    if (brackets)
        WriteBracketedCondition(operand, builder, format, level, conditionFormat);
    else
        Qb::WriteCondition(operand, builder, format, level + 1, conditionFormat);
}

// The plain path joins the operands as they stand; brackets come only from bracket nodes in the
// tree. WriteCondition is the path that adds brackets where the grouping needs them.
void TSQLExpressionAnd::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0) {
            Sep(builder, 1);
            Keyword(builder, "And");
            Sep(builder, 1);
        }
        m_items[i]->WriteSQL(builder, format);
    }
}

void TSQLExpressionAnd::WriteCondition(TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                                       int level, TSQLBuilderConditionFormat *conditionFormat)
{
    // No condition format means no line breaks.
    const TSQLBuilderConditionFormatNL nl =
        conditionFormat ? conditionFormat->NewLineAfter() : nlNone;
    // Breaks are made at any depth for nlAllLogical and only at level 0 for nlTopmostLogical. The
    // setting nlTopmostOr does not concern And at all.
    const bool breakLine = nl == nlAllLogical || (nl == nlTopmostLogical && level == 0);
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0) {
            Sep(builder, 1);
            Keyword(builder, "And");
            // The break comes after the word, so "And" ends a line and the next operand starts
            // one.
            builder->NewLineOrSeparator(breakLine, 1);
        }
        WriteOperandAnd(m_items[i], builder, format, level, conditionFormat);
    }
}

void TSQLExpressionOr::WriteOperandOr(TastNode *operand, TSQLBuilder *builder,
                                      TSQLBuilderSelectFormat *format, int level,
                                      TSQLBuilderConditionFormat *conditionFormat)
{
    // Brackets around an And group inside an Or are a matter of style, as "a And b Or c" already
    // groups that way. They follow the builder's option for And groups, and single criteria follow
    // the other option; a bracket node again keeps its one pair.
    bool brackets = false;
    if (!dynamic_cast<TSQLExpressionBrackets *>(operand)) {
        brackets = IsLogicalCollection(operand) ? builder->ParenthesizeANDGroups()
                                                : builder->ParenthesizeSingleCriterion();
    }
    if (brackets)
        WriteBracketedCondition(operand, builder, format, level, conditionFormat);
    else
        Qb::WriteCondition(operand, builder, format, level + 1, conditionFormat);
}

// Like the And version without added brackets or line breaks, but with separator kind 0 on both
// sides of the word instead of 1.
void TSQLExpressionOr::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0) {
            Sep(builder, 0);
            Keyword(builder, "Or");
            Sep(builder, 0);
        }
        m_items[i]->WriteSQL(builder, format);
    }
}

void TSQLExpressionOr::WriteCondition(TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                                      int level, TSQLBuilderConditionFormat *conditionFormat)
{
    if (m_items.empty())
        return;
    // An Or with one item has nothing to join, so neither the word nor any added brackets are
    // written.
    if (m_items.size() == 1) {
        // The qualified name is needed because the method of the same name hides the free function
        // inside the class. The item counts as one level deeper, so an And standing alone in a
        // top-level Or is written at level 1 and gets no topmost line breaks.
        Qb::WriteCondition(m_items[0], builder, format, level + 1, conditionFormat);
        return;
    }
    const TSQLBuilderConditionFormatNL nl =
        conditionFormat ? conditionFormat->NewLineAfter() : nlNone;
    // With nlTopmostOr, "a Or b And c" breaks after the "Or" at level 0, while the And inside it
    // is at level 1 and stays on its line.
    const bool breakLine =
        nl == nlAllLogical || ((nl == nlTopmostOr || nl == nlTopmostLogical) && level == 0);
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0) {
            Sep(builder, 1);
            Keyword(builder, "Or");
            builder->NewLineOrSeparator(breakLine, 1);
        }
        WriteOperandOr(m_items[i], builder, format, level, conditionFormat);
    }
}

// ---- simple expressions -------------------------------------------------------------------

TSQLExpressionParameter::TSQLExpressionParameter(TztBaseSQLContext *context)
    : TSQLExpressionItem(context)
{
    AddField(Prefix, &StaticClass);
    AddField(ParamName, &StaticClass);
}

void TSQLExpressionParameter::Assign(const TastNodeBase *source)
{
    // The base call comes first, then the values that are not registered children are copied one
    // by one. A new member of this kind must be added here, or clones lose it.
    TSQLExpressionItem::Assign(source);
    if (auto *other = dynamic_cast<const TSQLExpressionParameter *>(source)) {
        DataType = other->DataType;
        CompareOperator = other->CompareOperator;
        ColumnName = other->ColumnName;
        ObjectText = other->ObjectText;
        MetadataObject = other->MetadataObject;
        MetadataField = other->MetadataField;
    }
}

void TSQLExpressionParameter::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    // Prefix and name follow each other without a separator: ":" and "id" give ":id".
    Write(Prefix, builder, format);
    Write(ParamName, builder, format);
}

TSQLExpressionColumn::TSQLExpressionColumn(TztBaseSQLContext *context)
    : TSQLExpressionItem(context)
{
    AddField(Column, &StaticClass);
}

void TSQLExpressionColumn::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(Column, builder, format);
}

TSQLExpressionFunction::TSQLExpressionFunction(TztBaseSQLContext *context)
    : TSQLExpressionItem(context)
{
    AddField(FunctionName, &StaticClass);
    AddField(Arguments, &StaticClass);
}

void TSQLExpressionFunction::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (FunctionName) {
        if (Context()->IsBuiltinFunctionName(FunctionName)) {
            // The spelling of a builtin name is normalised on a clone, so the tree keeps the name
            // as it was and writing has no effect on it.
            TastPtr<TSQLQualifiedName> name(CloneQualifiedName(FunctionName, Context()));
            Context()->NormalizeFunctionName(name.get());
            name->WriteSQL(builder, format);
        } else {
            // Names the context does not know as builtin are written as they stand.
            FunctionName->WriteSQL(builder, format);
        }
    }
    // The brackets do not depend on name or arguments, so a call without arguments still reads as
    // a call.
    Symbol(builder, "(");
    WriteList(Arguments, builder, format);
    Symbol(builder, ")");
}

void TSQLExpressionFunctionSubString::BuildSQL(TSQLBuilder *builder,
                                               TSQLBuilderSelectFormat *format)
{
    // A name in the tree wins; the fixed word is used only when the node was built without one.
    if (FunctionName)
        FunctionName->WriteSQL(builder, format);
    else
        builder->AddBuiltin(QStringLiteral("SubString"));
    Symbol(builder, "(");
    // The arguments are told apart by position: text, start, length. Three of them give
    // "SubString(s From 2 For 3)".
    const int count = Arguments ? Arguments->GetCount() : 0;
    if (count > 0)
        Arguments->GetItem(0)->WriteSQL(builder, format);
    Sep(builder);
    Keyword(builder, "From");
    Sep(builder);
    if (count > 1)
        Arguments->GetItem(1)->WriteSQL(builder, format);
    // "From" is written in any case, so the node should hold at least two arguments; "For" depends
    // on the third, and items after that are not written.
    if (count > 2) {
        Sep(builder);
        Keyword(builder, "For");
        Sep(builder);
        Arguments->GetItem(2)->WriteSQL(builder, format);
    }
    Symbol(builder, ")");
}

TSQLExpressionSelect::TSQLExpressionSelect(TztBaseSQLContext *context)
    : TSQLExpressionItem(context)
{
    AddField(Statement, &StaticClass);
}

// The format of the surrounding statement is left unnamed on purpose of the signature: the
// sub-query takes the builder's own format instead.
void TSQLExpressionSelect::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    WriteStatement(Statement, builder);
}

TSQLExpressionAggregate::TSQLExpressionAggregate(TztBaseSQLContext *context)
    : TSQLExpressionItem(context)
{
    AddField(FunctionName, &StaticClass);
    AddField(Argument, &StaticClass);
}

void TSQLExpressionAggregate::Assign(const TastNodeBase *source)
{
    TSQLExpressionItem::Assign(source);
    if (auto *other = dynamic_cast<const TSQLExpressionAggregate *>(source))
        AggregateMode = other->AggregateMode;
}

void TSQLExpressionAggregate::BuildFunctionNameSQL(TSQLBuilder *builder,
                                                   TSQLBuilderSelectFormat *format)
{
    if (!FunctionName)
        return;
    TztBaseSQLContext *context = Context();
    // A single name without a database link that the context knows as an aggregate of one of three
    // groups is written as a builtin word. With a qualifier or a link it is treated as a user's
    // aggregate, even if its last part reads "Sum".
    if (FunctionName->PartCount() == 1 && !FunctionName->DatabaseLink
        && (context->IsAggregateName(FunctionName) || context->IsExtraAggregateName(FunctionName)
            || context->IsStarAggregateName(FunctionName))) {
        auto *token = dynamic_cast<TastToken *>(FunctionName->LastPart());
        builder->AddBuiltin(token ? token->Text() : QString());
        return;
    }
    // A user aggregate: its database qualifier is left out where it is the default.
    TastPtr<TSQLQualifiedName> database(context->ExtractDatabaseName(FunctionName));
    TastPtr<TastNode> schema(context->ExtractSchemaName(FunctionName));
    TastPtr<TastNode> object(context->ExtractObjectName(FunctionName));
    TztMetadataContainer *container = context->MetadataContainer();
    bool databaseWritten = false;
    // The database part is written when it exists and either nothing may be skipped, there is no
    // metadata container to compare with, or it differs from the default database. With skipping
    // on and default "main", "main.dbo.Total" becomes "dbo.Total", while "other.dbo.Total" stays
    // whole.
    if (!IsQualifiedNameEmpty(database.get())
        && (builder->ObjectPrefixSkipping() == opsSkipNone || !container
            || !context->SameReferencedNames(database.get(), container->DefaultDatabaseName()))) {
        database->WritePartsSQL(builder, format);
        Symbol(builder, ".");
        databaseWritten = true;
    }
    // The schema is written whenever the name has one; the skipping rule above applies to the
    // database alone.
    if (schema) {
        schema->WriteSQL(builder, format);
        Symbol(builder, ".");
    }
    if (object)
        object->WriteSQL(builder, format);
    // The link goes with the database qualifier: where that was left out, the link is left out
    // too.
    if (databaseWritten)
        FunctionName->WriteDatabaseLinkSQL(builder, format);
}

void TSQLExpressionAggregate::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    BuildFunctionNameSQL(builder, format);
    Symbol(builder, "(");
    if (Argument) {
        // Mode 1 writes "Distinct" and mode 2 "Unique"; any other value writes no word. The mode
        // has an effect only with an argument, because a missing argument stands for the star, as
        // in "Count(*)".
        if (AggregateMode == 1 || AggregateMode == 2) {
            Keyword(builder, AggregateMode == 1 ? "Distinct" : "Unique");
            Sep(builder);
        }
        Argument->WriteSQL(builder, format);
    } else {
        Symbol(builder, "*");
    }
    Symbol(builder, ")");
}

// ---- one-operand expressions --------------------------------------------------------------

TSQLExpressionExpressionItem::TSQLExpressionExpressionItem(TztBaseSQLContext *context)
    : TSQLExpressionItem(context)
{
    AddField(Operand, &StaticClass);
}

TSQLExpressionExpressionItem::TSQLExpressionExpressionItem(TztBaseSQLContext *context,
                                                           TastNode *operand)
    : TSQLExpressionExpressionItem(context)
{
    // The delegated constructor has registered the field by now. The node takes over the operand.
    Operand = operand;
}

void TSQLExpressionExpressionItem::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(Operand, builder, format);
}

TSQLExpressionItem *TSQLExpressionOperation::ExtractCondition(TSQLExpressionItem *&operand)
{
    // An operation is already a criterion, so it stays in place and only names its left operand:
    // "a > 1" returns itself with operand a. An empty or non-expression operand gives null.
    operand = AsExpression(Operand);
    return this;
}

void TSQLExpressionOperation::RemoveOperand(TSQLExpressionItem *expression)
{
    // Operands are matched by their text and not by identity, so one expression can be removed
    // from several criteria that each hold their own copy of it.
    if (SameExpressionText(AsExpression(Operand), expression))
        Operand = nullptr;
}

void TSQLExpressionOperation::RestoreOperand(TSQLExpressionItem *expression)
{
    // Only an empty operand is filled, so criteria that kept theirs are not changed. A copy is
    // stored because the same expression may be restored into many criteria.
    if (!Operand && expression)
        Operand = CloneExpression(expression, Context());
}

void TSQLExpressionIs::Assign(const TastNodeBase *source)
{
    TSQLExpressionLogicalOperation::Assign(source);
    if (auto *other = dynamic_cast<const TSQLExpressionIs *>(source))
        Negated = other->Negated;
}

// Writes the common part, "x Is" or "x Is Not"; the derived classes call it first and then add
// what is tested for.
void TSQLExpressionIs::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(Operand, builder, format);
    Sep(builder);
    Keyword(builder, "Is");
    if (Negated) {
        Sep(builder);
        Keyword(builder, "Not");
    }
}

// Defines BuildSQL for a class derived from TSQLExpressionIs whose test ends in one fixed word:
// the base writes "x Is Not", the macro adds "Null". The body is complete, so uses take no
// semicolon.
#define QB_IS_WRITER(Name, Word)                                                           \
    void Name::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)             \
    {                                                                                      \
        TSQLExpressionIs::BuildSQL(builder, format);                                       \
        Sep(builder);                                                                      \
        Keyword(builder, Word);                                                            \
    }

QB_IS_WRITER(TSQLExpressionIsNull, "Null")
QB_IS_WRITER(TSQLExpressionIsTrue, "True")
QB_IS_WRITER(TSQLExpressionIsFalse, "False")
QB_IS_WRITER(TSQLExpressionIsUnknown, "Unknown")
QB_IS_WRITER(TSQLExpressionIsNaN, "NaN")
QB_IS_WRITER(TSQLExpressionIsEmpty, "Empty")

TSQLExpressionIsOfType::TSQLExpressionIsOfType(TztBaseSQLContext *context)
    : TSQLExpressionIs(context)
{
    AddField(Types, &StaticClass);
}

void TSQLExpressionIsOfType::Assign(const TastNodeBase *source)
{
    TSQLExpressionIs::Assign(source);
    if (auto *other = dynamic_cast<const TSQLExpressionIsOfType *>(source))
        TypeKeyword = other->TypeKeyword;
}

// The full form is "x Is Not Of Type (a, b)". "Type" is written only when its flag is set, and the
// brackets appear even for an empty list.
void TSQLExpressionIsOfType::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TSQLExpressionIs::BuildSQL(builder, format);
    Sep(builder);
    Keyword(builder, "Of");
    Sep(builder);
    if (TypeKeyword) {
        Keyword(builder, "Type");
        Sep(builder);
    }
    Symbol(builder, "(");
    if (Types && Types->GetCount() > 0)
        WriteList(Types, builder, format);
    Symbol(builder, ")");
}

void TSQLExpressionIn::Assign(const TastNodeBase *source)
{
    TSQLExpressionLogicalOperation::Assign(source);
    if (auto *other = dynamic_cast<const TSQLExpressionIn *>(source))
        Negated = other->Negated;
}

// Here "Not" stands before the keyword, "x Not In", whereas the Is tests put it after theirs. The
// set or sub-query is added by the derived classes.
void TSQLExpressionIn::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(Operand, builder, format);
    if (Negated) {
        Sep(builder);
        Keyword(builder, "Not");
    }
    Sep(builder);
    Keyword(builder, "In");
}

TSQLExpressionInSet::TSQLExpressionInSet(TztBaseSQLContext *context) : TSQLExpressionIn(context)
{
    AddField(Values, &StaticClass);
}

void TSQLExpressionInSet::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TSQLExpressionIn::BuildSQL(builder, format);
    Sep(builder);
    Symbol(builder, "(");
    // The values are one child node that writes its own commas; this method supplies only the
    // brackets.
    Write(Values, builder, format);
    Symbol(builder, ")");
}

TSQLExpressionInSubQuery::TSQLExpressionInSubQuery(TztBaseSQLContext *context)
    : TSQLExpressionIn(context)
{
    AddField(Statement, &StaticClass);
}

// No brackets are added here, since WriteStatement writes them around the sub-query.
void TSQLExpressionInSubQuery::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TSQLExpressionIn::BuildSQL(builder, format);
    Sep(builder);
    WriteStatement(Statement, builder);
}

TSQLExpressionBetween::TSQLExpressionBetween(TztBaseSQLContext *context)
    : TSQLExpressionLogicalOperation(context)
{
    AddField(LowValue, &StaticClass);
    AddField(HighValue, &StaticClass);
}

void TSQLExpressionBetween::Assign(const TastNodeBase *source)
{
    TSQLExpressionLogicalOperation::Assign(source);
    if (auto *other = dynamic_cast<const TSQLExpressionBetween *>(source))
        Negated = other->Negated;
}

// The "And" between the bounds is part of this syntax and not a logical collection, so the layout
// options for And do not touch it: "x Not Between 1 And 5".
void TSQLExpressionBetween::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(Operand, builder, format);
    if (Negated) {
        Sep(builder);
        Keyword(builder, "Not");
    }
    Sep(builder);
    Keyword(builder, "Between");
    Sep(builder);
    Write(LowValue, builder, format);
    Sep(builder);
    Keyword(builder, "And");
    Sep(builder);
    Write(HighValue, builder, format);
}

TSQLExpressionOverlaps::TSQLExpressionOverlaps(TztBaseSQLContext *context)
    : TSQLExpressionLogicalOperation(context)
{
    AddField(Expression2, &StaticClass);
    AddField(Expression3, &StaticClass);
    AddField(Expression4, &StaticClass);
}

// The inherited operand is the first of the four expressions, so extracting or removing an operand
// concerns that one alone. The text reads "(a,b) Overlaps (c,d)", with no separator requested
// after the commas.
void TSQLExpressionOverlaps::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Symbol(builder, "(");
    Write(Operand, builder, format);
    Symbol(builder, ",");
    Write(Expression2, builder, format);
    Symbol(builder, ")");
    Sep(builder);
    Keyword(builder, "Overlaps");
    Sep(builder);
    Symbol(builder, "(");
    Write(Expression3, builder, format);
    Symbol(builder, ",");
    Write(Expression4, builder, format);
    Symbol(builder, ")");
}

TSQLExpressionLikeTemplate::TSQLExpressionLikeTemplate(TztBaseSQLContext *context)
    : TSQLExpressionLogicalOperation(context)
{
    AddField(Pattern, &StaticClass);
    AddField(EscapeExpression, &StaticClass);
}

void TSQLExpressionLikeTemplate::Assign(const TastNodeBase *source)
{
    TSQLExpressionLogicalOperation::Assign(source);
    if (auto *other = dynamic_cast<const TSQLExpressionLikeTemplate *>(source)) {
        Predicate = other->Predicate;
        Negated = other->Negated;
    }
}

void TSQLExpressionLikeTemplate::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(Operand, builder, format);
    Sep(builder);
    if (Negated) {
        Keyword(builder, "Not");
        Sep(builder);
    }
    // The word is data of the node, so one class serves every predicate of this shape, not only
    // Like. A full example is "name Not Like 'a!%' Escape '!'".
    builder->AddKeyword(Predicate);
    Sep(builder);
    Write(Pattern, builder, format);
    if (EscapeExpression) {
        Sep(builder);
        Keyword(builder, "Escape");
        Sep(builder);
        EscapeExpression->WriteSQL(builder, format);
    }
}

TSQLExpressionIsDistinctFrom::TSQLExpressionIsDistinctFrom(TztBaseSQLContext *context)
    : TSQLExpressionLogicalOperation(context)
{
    AddField(Value, &StaticClass);
}

void TSQLExpressionIsDistinctFrom::Assign(const TastNodeBase *source)
{
    TSQLExpressionLogicalOperation::Assign(source);
    if (auto *other = dynamic_cast<const TSQLExpressionIsDistinctFrom *>(source))
        Negated = other->Negated;
}

// Negation stands in the middle, "x Is Not Distinct From y", so this class writes its own "Is" and
// does not share the code of the Is tests.
void TSQLExpressionIsDistinctFrom::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(Operand, builder, format);
    Sep(builder);
    Keyword(builder, "Is");
    Sep(builder);
    if (Negated) {
        Keyword(builder, "Not");
        Sep(builder);
    }
    Sep(builder);
    Keyword(builder, "Distinct");
    Sep(builder);
    Keyword(builder, "From");
    Sep(builder);
    Write(Value, builder, format);
}

TSQLExpressionOperationExpression::TSQLExpressionOperationExpression(TztBaseSQLContext *context)
    : TSQLExpressionOperation(context)
{
    AddField(SecondOperand, &StaticClass);
}

TSQLExpressionOperationExpression::TSQLExpressionOperationExpression(TztBaseSQLContext *context,
                                                                     TastNode *operand)
    : TSQLExpressionOperationExpression(context)
{
    Operand = operand;
}

TSQLExpressionTypeCast::TSQLExpressionTypeCast(TztBaseSQLContext *context)
    : TSQLExpressionOperation(context)
{
    AddField(TargetType, &StaticClass);
}

// The operand comes before the type, "Cast(x As Integer)"; the Convert form below has them the
// other way round.
void TSQLExpressionCast::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Keyword(builder, "Cast");
    Symbol(builder, "(");
    Write(Operand, builder, format);
    Sep(builder);
    Keyword(builder, "As");
    Sep(builder);
    Write(TargetType, builder, format);
    Symbol(builder, ")");
}

// Writes "x::Integer" and adds no brackets. An operand made of several parts needs a bracket node
// of its own, as in "(a + b)::Integer", or the cast would apply to b alone.
void TSQLExpressionCastOperator::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(Operand, builder, format);
    Symbol(builder, "::");
    Write(TargetType, builder, format);
}

TSQLExpressionConvert::TSQLExpressionConvert(TztBaseSQLContext *context)
    : TSQLExpressionTypeCast(context)
{
    AddField(Style, &StaticClass);
}

// The type comes first and the optional style last: "Convert(VarChar,x,1)". Without a style there
// is no second comma.
void TSQLExpressionConvert::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Keyword(builder, "Convert");
    Symbol(builder, "(");
    Write(TargetType, builder, format);
    Symbol(builder, ",");
    Write(Operand, builder, format);
    if (Style) {
        Symbol(builder, ",");
        Style->WriteSQL(builder, format);
    }
    Symbol(builder, ")");
}

// ---- operators ----------------------------------------------------------------------------

void TSQLOperator::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const TSQLOperator *>(source))
        Text = other->Text;
}

void TSQLOperator::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddSymbol(Text);
}

TSQLExpressionOperator::TSQLExpressionOperator(TztBaseSQLContext *context)
    : TSQLExpressionOperation(context)
{
    AddField(Operator, &StaticClass);
}

QString TSQLExpressionOperator::OperatorText() const
{
    // Without an operator the text is empty, so callers can compare it with "=" without testing
    // for null first.
    return Operator ? Operator->Text : QString();
}

void TSQLExpressionOperatorPrefix::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (Operator) {
        // The separator keeps the sign away from a symbol before it. In a minus applied to a
        // negative operand, "- -b", the two signs would otherwise join to "--", which starts a
        // line comment.
        Sep(builder);
        Operator->WriteSQL(builder, format);
        // Scanners that read "~x" as one name need "~ x" for the operator on a name; those
        // that read "~1" as one name need the blank before a constant too ("~5" stays where
        // the scanner reads it as the operator and the number).
        if (Operator->Text == QLatin1String("~")
            && (!dynamic_cast<TSQLExpressionConstant *>(Operand.Get())
                || (Context() && Context()->IsPlainIdentifier(QStringLiteral("~1")))))
            Sep(builder);
    }
    Write(Operand, builder, format);
}

void TSQLExpressionOperatorPostfix::BuildSQL(TSQLBuilder *builder,
                                             TSQLBuilderSelectFormat *format)
{
    // The operator follows its operand directly, as in "5!".
    Write(Operand, builder, format);
    Write(Operator, builder, format);
}

TSQLExpressionOperatorBinary::TSQLExpressionOperatorBinary(TztBaseSQLContext *context)
    : TSQLExpressionOperator(context)
{
    AddField(RightOperand, &StaticClass);
}

TSQLExpressionOperatorBinary::TSQLExpressionOperatorBinary(TztBaseSQLContext *context,
                                                           TastNode *left, TSQLOperator *op,
                                                           TastNode *right)
    : TSQLExpressionOperatorBinary(context)
{
    // The node takes over all three children, so a caller that passes a node out of another tree
    // must have released it there.
    Operand = left;
    Operator = op;
    RightOperand = right;
}

bool TSQLExpressionOperatorBinary::IsLogical() const
{
    // Without an operator there is nothing to compare, so the expression is not a condition.
    if (!Operator)
        return false;
    TztBaseSyntaxProvider *provider = Context()->SyntaxProvider();
    QStringList operators;
    if (provider)
        provider->GetComparisonOperators(operators);
    else   // the base provider's list
        operators = QStringList{QStringLiteral("="), QStringLiteral(">"), QStringLiteral(">="),
                                QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("<>")};
    // Whether the expression is a condition depends on its operator alone: "a >= 1" is one, "a +
    // 1" is not. Case is ignored because a server's list may hold words as well as signs.
    return operators.contains(Operator->Text, Qt::CaseInsensitive);
}

void TSQLExpressionOperatorBinary::RestoreOperand(TSQLExpressionItem *expression)
{
    // The left side is filled first if it is empty; then the right side gets the call, so an
    // operation there with an empty operand is filled as well.
    TSQLExpressionOperator::RestoreOperand(expression);
    if (TSQLExpressionItem *right = AsExpression(RightOperand))
        right->RestoreOperand(expression);
}

// Nothing is added for operator precedence: "(a + b) * c" needs a bracket node in the tree. The
// separators differ, kind 3 before the operator and kind 2 after it.
void TSQLExpressionOperatorBinary::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(Operand, builder, format);
    Sep(builder);
    Write(Operator, builder, format);
    Sep(builder, 2);
    Write(RightOperand, builder, format);
}

void TSQLExpressionCompWithSet::Assign(const TastNodeBase *source)
{
    TSQLExpressionOperator::Assign(source);
    if (auto *other = dynamic_cast<const TSQLExpressionCompWithSet *>(source))
        Quantifier = other->Quantifier;
}

// Writes the part before the set, such as "x > All"; derived classes add the bracketed set
// directly after the word.
void TSQLExpressionCompWithSet::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(Operand, builder, format);
    if (Operator) {
        Sep(builder);
        Operator->WriteSQL(builder, format);
        Sep(builder);
    }
    switch (Quantifier) {
    case 0:
        Keyword(builder, "All");
        break;
    case 1:
        Keyword(builder, "Some");
        break;
    case 2:
        Keyword(builder, "Any");
        break;
    // Values other than 0, 1 and 2 write no quantifier and leave the operator directly before the
    // set.
    default:
        break;
    }
}

TSQLExpressionCompWithSubQuery::TSQLExpressionCompWithSubQuery(TztBaseSQLContext *context)
    : TSQLExpressionCompWithSet(context)
{
    AddField(Statement, &StaticClass);
}

void TSQLExpressionCompWithSubQuery::BuildSQL(TSQLBuilder *builder,
                                              TSQLBuilderSelectFormat *format)
{
    TSQLExpressionCompWithSet::BuildSQL(builder, format);
    WriteStatement(Statement, builder);
}

TSQLExpressionCompWithSetExpression::TSQLExpressionCompWithSetExpression(
    TztBaseSQLContext *context)
    : TSQLExpressionCompWithSet(context)
{
    AddField(SetExpression, &StaticClass);
}

// The set is a single expression, unlike in the class after it, where it is a list whose items are
// joined by commas.
void TSQLExpressionCompWithSetExpression::BuildSQL(TSQLBuilder *builder,
                                                   TSQLBuilderSelectFormat *format)
{
    TSQLExpressionCompWithSet::BuildSQL(builder, format);
    Symbol(builder, "(");
    Write(SetExpression, builder, format);
    Symbol(builder, ")");
}

TSQLExpressionCompWithSetSetOfExpressions::TSQLExpressionCompWithSetSetOfExpressions(
    TztBaseSQLContext *context)
    : TSQLExpressionCompWithSet(context)
{
    AddField(SetExpression, &StaticClass);
}

void TSQLExpressionCompWithSetSetOfExpressions::BuildSQL(TSQLBuilder *builder,
                                                         TSQLBuilderSelectFormat *format)
{
    TSQLExpressionCompWithSet::BuildSQL(builder, format);
    Symbol(builder, "(");
    WriteList(SetExpression, builder, format);
    Symbol(builder, ")");
}

// A postfix operator in one word, "x IsNull", as opposed to the two-word test "x Is Null" of
// TSQLExpressionIsNull.
void TSQLExpressionIsNullOp::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(Operand, builder, format);
    Sep(builder);
    Keyword(builder, "IsNull");
}

void TSQLExpressionNotNull::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(Operand, builder, format);
    Sep(builder);
    Keyword(builder, "NotNull");
}

// ---- brackets, NOT, field selection -------------------------------------------------------

bool TSQLExpressionBrackets::IsLogical() const
{
    // Brackets are a condition exactly when their content is: "(a = 1)" is one, "(a + 1)" is not,
    // and neither are empty brackets.
    TSQLExpressionItem *inner = AsExpression(Operand);
    return inner && inner->IsLogical();
}

TSQLExpressionItem *TSQLExpressionBrackets::ExtractCondition(TSQLExpressionItem *&operand)
{
    TSQLExpressionItem *inner = AsExpression(Operand);
    if (!inner) {
        operand = nullptr;
        return this;
    }
    Operand.Take();   // the criterion may hold the operand itself
    // The result goes back between the same brackets, so "(flag)" becomes "(flag = True)" and the
    // caller keeps its pointer to the bracket node.
    Operand = inner->ExtractCondition(operand);
    return this;
}

void TSQLExpressionBrackets::RemoveOperand(TSQLExpressionItem *expression)
{
    // Brackets have no tested operand of their own, so removing and restoring reach through them
    // to the expression inside. The brackets stay even when that expression loses its operand.
    if (TSQLExpressionItem *inner = AsExpression(Operand))
        inner->RemoveOperand(expression);
}

void TSQLExpressionBrackets::RestoreOperand(TSQLExpressionItem *expression)
{
    if (TSQLExpressionItem *inner = AsExpression(Operand))
        inner->RestoreOperand(expression);
}

void TSQLExpressionBrackets::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Symbol(builder, "(");
    Write(Operand, builder, format);
    Symbol(builder, ")");
}

void TSQLExpressionBrackets::WriteCondition(TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                                            int level, TSQLBuilderConditionFormat *conditionFormat)
{
    // Shares the helper that also writes the added brackets. The collections do not add a pair
    // around a bracket node, so exactly one pair is written either way.
    WriteBracketedCondition(Operand, builder, format, level, conditionFormat);
}

TSQLExpressionItem *TSQLExpressionNot::ExtractCondition(TSQLExpressionItem *&operand)
{
    TSQLExpressionItem *inner = AsExpression(Operand);
    if (!inner) {
        operand = nullptr;
        return this;
    }
    // Releases the inner expression before it gets a new parent. Without this, destroying this
    // node or giving it another operand would take the inner one along.
    Operand.Take();
    // The operand set here lies inside the criterion, so it remains valid whether this Not is kept
    // or dropped.
    TSQLExpressionItem *criterion = inner->ExtractCondition(operand);
    // NOT over a plain flag: the criterion "flag = True" becomes "flag = False".
    auto *binary = dynamic_cast<TSQLExpressionOperatorBinary *>(criterion);
    // The operand being the inner node itself shows that the comparison was just created around a
    // plain value. In a written "Not a = True" the inner node is the comparison, its operand is a,
    // and the Not is kept.
    if (binary && binary->Operand.Get() == inner && binary->OperatorText() == QLatin1String("=")) {
        auto *constant = dynamic_cast<TSQLExpressionConstant *>(binary->RightOperand.Get());
        auto *keyword = constant && constant->GetCount() == 1
                            ? dynamic_cast<TastTokenKeyword *>(constant->GetItem(0))
                            : nullptr;
        if (keyword && keyword->Text() == QLatin1String("True")) {
            keyword->SetText(QStringLiteral("False"));
            // This node is gone after the call, so only local variables may be used from here on.
            // The criterion survives because the operand was taken out before, and callers replace
            // their pointer with the returned node.
            DestroyNode(this);
            return binary;
        }
    }
    // In all other cases the Not stays around the criterion: "Not x > 5" gives back the same Not,
    // with x as the operand.
    Operand = criterion;
    return this;
}

void TSQLExpressionNot::RemoveOperand(TSQLExpressionItem *expression)
{
    if (TSQLExpressionItem *inner = AsExpression(Operand))
        inner->RemoveOperand(expression);
}

void TSQLExpressionNot::RestoreOperand(TSQLExpressionItem *expression)
{
    if (TSQLExpressionItem *inner = AsExpression(Operand))
        inner->RestoreOperand(expression);
}

void TSQLExpressionNot::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Keyword(builder, "Not");
    // Kind 4 is requested only here. No brackets are added either, so "Not (a Or b)" needs its
    // bracket node.
    Sep(builder, 4);
    Write(Operand, builder, format);
}

TSQLExpressionFieldSelection::TSQLExpressionFieldSelection(TztBaseSQLContext *context)
    : TSQLExpressionExpressionItem(context)
{
    AddField(FieldName, &StaticClass);
}

void TSQLExpressionFieldSelection::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(Operand, builder, format);
    // Without a field name the selection means all fields and is written ".*" behind the operand.
    if (FieldName) {
        Symbol(builder, ".");
        FieldName->WriteSQL(builder, format);
    } else {
        Symbol(builder, ".*");
    }
}

// ---- sub-query operations, lists, types ---------------------------------------------------

TSQLExpressionSubQueryOperation::TSQLExpressionSubQueryOperation(TztBaseSQLContext *context)
    : TSQLExpressionItem(context)
{
    AddField(Statement, &StaticClass);
}

void TSQLExpressionSubQueryOperation::WriteStatement(TSQLBuilder *builder, const QString &keyword)
{
    builder->AddKeyword(keyword);
    // The qualified name reaches the free function, which the method of the same name hides. The
    // bracket follows the keyword directly, as in "Exists(Select ...)".
    Qb::WriteStatement(Statement, builder);
}

void TSQLExpressionExists::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    WriteStatement(builder, QStringLiteral("Exists"));
}

void TSQLExpressionSingular::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    WriteStatement(builder, QStringLiteral("Singular"));
}

TSQLExpressionExpressionsList::TSQLExpressionExpressionsList(TztBaseSQLContext *context)
    : TSQLExpressionItem(context)
{
    AddField(Items, &StaticClass);
}

// Writes the list as a bracketed row, "(a, b)". The plain list class further down writes the same
// items without brackets.
void TSQLExpressionExpressionsList::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Symbol(builder, "(");
    WriteList(Items, builder, format);
    Symbol(builder, ")");
}

TSQLExpressionNodesList::TSQLExpressionNodesList(TztBaseSQLContext *context)
    : TSQLExpressionItem(context)
{
    AddField(ListNode, &StaticClass);
}

void TSQLExpressionNodesList::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    // The node inside brings its own text whole; neither brackets nor commas are added.
    Write(ListNode, builder, format);
}

TSQLTypeStandard::TSQLTypeStandard(TztBaseSQLContext *context) : TSQLType(context)
{
    AddField(TypeTokens, &StaticClass);
}

void TSQLTypeStandard::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(TypeTokens, builder, format);
}

TSQLTypeUser::TSQLTypeUser(TztBaseSQLContext *context) : TSQLType(context)
{
    AddField(TypeName, &StaticClass);
}

void TSQLTypeUser::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    Write(TypeName, builder, format);
}

// Brackets are left to the node that holds the list, so the same class serves function arguments,
// sets and bracketed rows.
void TSQLExpressionsList::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    WriteList(this, builder, format);
}

void TSQLGroupByList::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    // Without a format the items stay on one line. With one, its group-by part is used without a
    // test and must exist.
    const bool newLine = format && format->GroupByFormat()->NewLineAfterItem();
    for (int i = 0; i < GetCount(); ++i) {
        if (i > 0) {
            Symbol(builder, ",");
            // The break follows the comma, so a comma ends each line but the last. When no new
            // line is wanted, separator kind 2 takes its place, as in WriteList.
            builder->NewLineOrSeparator(newLine, 2);
        }
        GetItem(i)->WriteSQL(builder, format);
    }
}

} // namespace Qb
