/*
 * Turns the matches of common SQL constructs into syntax tree nodes, as builder functions that
 * productions of a grammar table can name. Control runs top down: a builder picks the parts of its
 * match by position and alternative number and calls b.Node on each child production, which runs
 * that child's builder. Those numbers mirror the shape of the grammar rule, so a rule and its
 * builder have to change together. Results travel in three ways: a new node is returned, a node
 * handed over as target is filled, or items are appended to a target list and null is returned.
 * Helpers that take extra arguments, such as PredicateOf or ReadSelectBlockClauses, let
 * differently shaped rules share the same reading code.
 */
#include "querybuilder/core/ztGrammarBuilders.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb::Builders {

namespace {

TztBaseSQLContext *Ctx(TztBuild &b)
{
    return b.Context();
}

// Expects an operand followed by a repetition of operator and operand. A single operand is
// returned bare, without a list around it, while "a OR b OR c" becomes one flat list of three
// items rather than nested pairs.
template <class TList>
TastNode *LogicalList(TztBuild &b, TztMatch m)
{
    TastNode *first = b.Node(m[0]);
    if (m[1].Count() == 0)
        return first;
    auto *list = new TList(Ctx(b));
    list->AddItem(first);
    for (TztMatch it : m[1])
        list->AddItem(b.Node(it[1]));
    return list;
}

// Decides between an aggregate and an ordinary function. The name comes from m[0] and the content
// of the brackets from m[2]; normalize affects only the names of aggregates that have an argument
// list.
TastNode *CallWithNormalizing(TztBuild &b, TztMatch m, bool normalize)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *name = b.NodeAs<TSQLQualifiedName>(m[0].Body());
    TztMatch args = m[2];
    // The first alternative is the "*" form. It makes an aggregate of any name without asking the
    // context, and leaves Argument unset because that is what stands for "*".
    if (args.Alt() == 0) {
        auto *aggregate = new TSQLExpressionAggregate(c);
        aggregate->FunctionName = name;
        return aggregate;
    }
    TztMatch s = args.Body();
    // Alternative 1 of the quantifier is DISTINCT. The other alternative gives the same result as
    // no quantifier at all, so it leaves no trace in the node.
    const bool distinct = s[0].Present() && s[0].Body().Alt() == 1;
    // Null when the brackets are empty: ArgumentList returns null then, and NodeAs passes a null
    // node through instead of reporting a wrong type.
    auto *arguments = b.NodeAs<TSQLExpressionsList>(s[1]);
    // DISTINCT settles the matter for any name; without it, one of the three context lookups has
    // to recognise the name.
    if (distinct || c->IsAggregateName(name) || c->IsExtraAggregateName(name)
        || c->IsUserAggregateName(name)) {
        auto *aggregate = new TSQLExpressionAggregate(c);
        aggregate->FunctionName = name;
        aggregate->AggregateMode = distinct ? 1 : 0;
        // No argument list writes "*": an aggregate called with "()" keeps its brackets empty.
        aggregate->Argument = arguments ? arguments : new TSQLExpressionsList(c);
        if (normalize)
            c->NormalizeAggregateName(name);
        return aggregate;
    }
    // Unlike an aggregate, a plain function called with "()" keeps a null argument list, so code
    // that reads Arguments has to allow for that.
    auto *function = new TSQLExpressionFunction(c);
    function->FunctionName = name;
    function->Arguments = arguments;
    return function;
}

} // namespace

// For a production whose whole body is one call. The target is passed on, so a node made further
// up is still filled by the production at the bottom of the chain.
TastNode *PassThrough(TztBuild &b, TztMatch m, TastNode *target)
{
    return b.Node(m, target);
}

// A gate for INTO clauses. It stays open when the parser has no context or the context has no
// provider; only a provider that denies the clause closes it.
bool IntoClauseAllowed(const TztBaseParser &parser)
{
    const TztBaseSyntaxProvider *provider =
        parser.Context() ? parser.Context()->SyntaxProvider() : nullptr;
    return !provider || !provider->DenyIntoClause();
}

// Handles the first six alternatives of a constant rule. From alternative 6 on it adds nothing and
// returns false, so a dialect can append constants of its own after the common ones and treat them
// in its caller.
bool AddCommonConstant(TztBuild &b, TztMatch m, TSQLExpressionConstant *constant)
{
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
    case 1:
    case 4:
        constant->AddNumber(s.Text());
        return true;
    case 2:
        // The keyword is stored in a fixed spelling, whereas numbers and strings keep the text as
        // written.
        constant->AddKeyword(QStringLiteral("Null"));
        return true;
    case 3:
        constant->AddItem(b.Node(s));
        return true;
    case 5:
        constant->AddString(s.Text());
        return true;
    default:
        return false;
    }
}

TastNode *ComparisonOperator(TztBuild &b, TztMatch m, TastNode *)
{
    return new TSQLOperator(Ctx(b), m.Body().Text());
}

// The simplest node maker for PredicateOf. It ignores the match of what follows IS, and leaves
// Operand and Negated to PredicateTail, which sets them for whatever node a maker returns.
TSQLExpressionIs *IsNullNode(TztBaseSQLContext *c, TztMatch)
{
    return new TSQLExpressionIsNull(c);
}

TastNode *PredicateWithIsNull(TztBuild &b, TztMatch m, TastNode *)
{
    return PredicateOf(b, m, IsNullNode);
}

// The match has to span exactly one token. Text that is not a whole decimal number, or does not
// fit an int, raises an error carrying the token: 2147483648 is one too many for 32 bits.
int IntegerOf(TztMatch number)
{
    const TztToken &token = number.Token();
    bool ok = false;
    const int value = token.Text.toInt(&ok, 10);
    if (!ok)
        throw EztSQLError(QStringLiteral("'%1' is not a valid integer value").arg(token.Text),
                          &token);
    return value;
}

// Splits the text after its first character: ":id" gives the prefix ":" and the name "id", while a
// lone "?" gives just a prefix and leaves ParamName unset.
TastNode *PrefixedParameter(TztBaseSQLContext *c, const QString &text)
{
    auto *parameter = new TSQLExpressionParameter(c);
    parameter->Prefix = new TastTokenSymbol(c, text.left(1));
    if (text.size() > 1)
        parameter->ParamName = new TastToken(c, text.mid(1));
    return parameter;
}

// Accepts either a production call or a choice whose alternative 0 is a call. The match must not
// be an optional group, because there Alt() is 0 when the part is absent.
TastNode *OptionalNamePart(TztBuild &b, TztMatch m)
{
    if (m.IsCall())
        return b.Node(m);
    if (m.Alt() == 0)
        return b.Node(m.Body());
    // An omitted part still takes its place as an empty, unquoted identifier. "db..t" thus keeps
    // three parts, and the position of a part continues to tell its role.
    return new TastTokenIdentifier(Ctx(b), false, QString());
}

// The prefix parts are appended before the last one, so the name holds its parts in the order
// written. The name is either the caller's node or a new one.
TastNode *NestedObjectName(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *name =
        target ? static_cast<TSQLDatabaseObject *>(target) : new TSQLDatabaseObject(Ctx(b));
    AppendNestedParts(b, m[0], name);
    name->AppendPart(b.Node(m[1]));
    return name;
}

TastNode *BinaryLevel(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TastNode *result = b.Node(m[0]);
    // Folds to the left: "a - b - c" first makes (a - b), which then becomes the left operand of
    // the second minus. With no iteration the first operand is returned unchanged.
    for (TztMatch it : m[1])
        result = new TSQLExpressionOperatorBinary(c, result, new TSQLOperator(c, it[0].Text()),
                                                  b.Node(it[1]));
    return result;
}

// Alternative 1 is an operand without a prefix operator and adds no node of its own; alternative 0
// is the operator followed by its operand.
TastNode *PrefixExpression(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 1)
        return b.Node(m.Body());
    TztMatch s = m.Body();
    return NewOperator<TSQLExpressionOperatorPrefix>(Ctx(b), s[0].Text(), b.Node(s[1]));
}

TastNode *StringLiteral(TztBuild &b, TztMatch m, TastNode *)
{
    return new TastTokenString(Ctx(b), m.Text());
}

// Each iteration of m[0] is a part and its dot, of which only the part is read. For "a.b.c" the
// loop appends a and b, and m[1] supplies c.
TastNode *QualifiedName(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *name = target ? static_cast<TSQLQualifiedName *>(target) : new TSQLQualifiedName(Ctx(b));
    for (TztMatch it : m[0])
        name->AppendPart(b.Node(it[0]));
    name->AppendPart(b.Node(m[1]));
    return name;
}

TastNode *OrList(TztBuild &b, TztMatch m, TastNode *)
{
    return LogicalList<TSQLExpressionOr>(b, m);
}

TastNode *AndList(TztBuild &b, TztMatch m, TastNode *)
{
    return LogicalList<TSQLExpressionAnd>(b, m);
}

// Alternative 1 is a condition without NOT and is passed up as it is. In alternative 0 the operand
// follows the NOT word, hence index 1.
TastNode *NotCondition(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 1)
        return b.Node(m.Body());
    return NewWithOperand<TSQLExpressionNot>(Ctx(b), b.Node(m.Body()[1]));
}

// Completes the comparison node that PredicateTail made and already gave its operand and operator.
// The target is required and its type is not checked by the cast.
TastNode *QuantifiedSubSelect(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *node = static_cast<TSQLExpressionCompWithSubQuery *>(target);
    // The alternative number itself is stored, so reordering the quantifiers in the rule would
    // change the meaning of this field.
    node->Quantifier = m[0].Alt();
    node->Statement = b.NodeAs<TSQLSubSelectStatement>(m[2]);
    return node;
}

namespace {

// Builds the part of a predicate that follows its left operand. The operand arrives already built
// and may be null; the alternative number selects the kind of predicate, with IN as the default.
TastNode *PredicateTail(TztBuild &b, TastNode *left, TztMatch tail, TztIsNodeMaker isNode)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = tail.Body();
    switch (tail.Alt()) {
    case 0: {   // "=" TRUE | FALSE, a grid criterion of a logical column
        auto *constant = new TSQLExpressionConstant(c);
        constant->AddKeyword(s[1].Alt() == 0 ? QStringLiteral("True") : QStringLiteral("False"));
        return new TSQLExpressionOperatorBinary(c, left, new TSQLOperator(c, QStringLiteral("=")),
                                                constant);
    }
    case 1: {
        auto *op = b.NodeAs<TSQLOperator>(s[0]);
        // A plain expression on the right gives a binary operator. Otherwise the right side is a
        // quantified sub-query, whose builder fills the node passed as target and returns it.
        if (s[1].Alt() == 0)
            return new TSQLExpressionOperatorBinary(c, left, op, b.Node(s[1].Body()));
        auto *node = new TSQLExpressionCompWithSubQuery(c);
        node->Operand = left;
        node->Operator = op;
        return b.Node(s[1].Body(), node);
    }
    case 2: {
        // The caller's maker chooses the node from what stands after IS [NOT], which is how
        // dialects add further IS forms. It must return a node, since the result is used at once.
        TSQLExpressionIs *node = isNode(c, s[2]);
        node->Operand = left;
        node->Negated = s[1].Present();
        return node;
    }
    case 3: {
        auto *node = NewWithOperand<TSQLExpressionLikeTemplate>(c, left);
        node->Negated = s[0].Present();
        node->Predicate = QStringLiteral("Like");
        node->Pattern = b.Node(s[2]);
        // The body of the ESCAPE group is the keyword and then the expression, so index 1 skips
        // the keyword.
        if (s[3].Present())
            node->EscapeExpression = b.Node(s[3].Body()[1]);
        return node;
    }
    case 4: {
        auto *node = NewWithOperand<TSQLExpressionBetween>(c, left);
        node->Negated = s[0].Present();
        // In "x NOT BETWEEN 1 AND 5" the tail holds NOT, BETWEEN, 1, AND, 5 at positions 0 to 4.
        // The optional NOT keeps position 0 even when absent, so the bounds stay at 2 and 4.
        node->LowValue = b.Node(s[2]);
        node->HighValue = b.Node(s[4]);
        return node;
    }
    default: {
        // The content of the IN brackets is a sub-query for alternative 0 and a list of values
        // otherwise. Both nodes share a base type, through which the negation is set once below.
        TztMatch content = s[3];
        TSQLExpressionIn *node = nullptr;
        if (content.Alt() == 0) {
            auto *sub = NewWithOperand<TSQLExpressionInSubQuery>(c, left);
            sub->Statement = b.NodeAs<TSQLSubSelectStatement>(content.Body());
            node = sub;
        } else {
            auto *set = NewWithOperand<TSQLExpressionInSet>(c, left);
            set->Values = b.Node(content.Body());
            node = set;
        }
        node->Negated = s[0].Present();
        return node;
    }
    }
}

} // namespace

// Reads a whole predicate: a condition in brackets, an operand with its tail, or EXISTS. The
// isNode argument is used only for the IS form of the tail.
TastNode *PredicateOf(TztBuild &b, TztMatch m, TztIsNodeMaker isNode)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        return NewWithOperand<TSQLExpressionBrackets>(c, b.Node(s[1]));
    case 1: {
        // The left operand may be missing, as in the bare criterion "> 5"; the tail's node then
        // gets a null operand.
        TastNode *left = s[0].Alt() == 1 ? b.Node(s[0].Body()) : nullptr;
        return PredicateTail(b, left, s[1], isNode);
    }
    default: {
        auto *exists = new TSQLExpressionExists(c);
        exists->Statement = b.NodeAs<TSQLSubSelectStatement>(s[2]);
        return exists;
    }
    }
}

// Always returns a list, even for a single expression, so its callers can rely on the type.
TastNode *ExpressionList(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TSQLExpressionsList(Ctx(b));
    list->AddItem(b.Node(m[0]));
    for (TztMatch it : m[1])
        list->AddItem(b.Node(it[1]));
    return list;
}

TastNode *SubSelect(TztBuild &b, TztMatch m, TastNode *)
{
    auto *statement = new TSQLSubSelectStatement(Ctx(b));
    // The query production fills the statement made here, so its return value is not needed. ORDER
    // BY is read after it and belongs to the whole statement, not to one block of a union.
    b.Node(m[0], statement);
    if (m[1].Present())
        statement->OrderBy = b.NodeAs<TSQLOrderByClause>(m[1].Body());
    return statement;
}

TastNode *QueryTerm(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 0)
        return b.Node(m.Body());
    // A bracketed query gets a container of its own, so in "(a UNION b) EXCEPT c" the brackets
    // remain one part holding a and b.
    auto *parts = new TSQLSubQueryExpressions(Ctx(b));
    b.Node(m.Body()[1], parts);
    return parts;
}

TastNode *OrderByClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new TSQLOrderByClause(Ctx(b));
    // Positions 0 and 1 are the words ORDER and BY, the first item is at 2, and each iteration of
    // m[3] has its separator at index 0.
    clause->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3])
        clause->AddItem(b.Node(it[1]));
    return clause;
}

TastNode *OrderByItem(TztBuild &b, TztMatch m, TastNode *)
{
    auto *item = new TSQLOrderByItem(Ctx(b));
    item->Expression = b.Node(m[0]);
    // Only the second alternative sorts downwards; a written ascending word and no word at all
    // both give false.
    item->Descending = m[1].Present() && m[1].Body().Alt() == 1;
    return item;
}

// Fills the alias its caller made, so target must not be null. Here the name is wrapped in a
// choice; ColumnAliasName does the same where the match is the name's call itself.
TastNode *ColumnAlias(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *alias = static_cast<TSQLAliasExpression *>(target);
    alias->AliasName = b.NodeAs<TastToken>(m.Body());
    return alias;
}

TastNode *ColumnAliasName(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *alias = static_cast<TSQLAliasExpression *>(target);
    alias->AliasName = b.NodeAs<TastToken>(m);
    return alias;
}

// The column list is optional and sits inside brackets, hence index 1 of its group. The optional
// group keeps its position when absent, so the statement is at index 4 either way.
TastNode *CommonTableExpression(TztBuild &b, TztMatch m, TastNode *)
{
    auto *item = new TSQLWithClauseItem(Ctx(b));
    item->QueryName = b.NodeAs<TastTokenIdentifier>(m[0]);
    if (m[1].Present())
        item->ColumnList = b.NodeAs<TastNodeWithList>(m[1].Body()[1]);
    item->Statement = b.NodeAs<TSQLSubSelectStatement>(m[4]);
    return item;
}

TastNode *SelectList(TztBuild &b, TztMatch m, TastNode *)
{
    // Held by an owner because an item's builder can throw, which would otherwise leave the list
    // behind.
    TastPtr<TSQLSelectItems> items(new TSQLSelectItems(Ctx(b)));
    if (m.Present()) {
        TztMatch s = m.Body();
        items->AddItem(b.Node(s[0]));
        for (TztMatch it : s[1])
            items->AddItem(b.Node(it[1]));
    } else {
        // Records that the statement was read with no select items, which an item count of zero
        // alone would not tell from a list not filled yet.
        items->ReadEmpty = true;
    }
    return items.release();
}

namespace {

/// DatabaseObject ".*".
TastNode *AllTableColumnsItem(TztBuild &b, TztMatch s)
{
    auto *item = new TSQLSelectItemAllTableColumns(Ctx(b));
    item->TableName = b.NodeAs<TSQLDatabaseObject>(s[0]);
    return item;
}

/// Expression [ [ AS ] ColumnAlias ].
TastNode *ExpressionItem(TztBuild &b, TztMatch s)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *item = new TSQLSelectItemExpression(c);
    TastPtr<TSQLSelectItemExpression> owned(item);   // a failing alias frees the item
    item->Expression = b.Node(s[0]);
    if (s[1].Present()) {
        TztMatch a = s[1].Body();
        auto *alias = new TSQLAliasExpressionAlias(c);
        item->Alias = alias;
        // Keeps whether AS was written, since the alias node is otherwise the same with and
        // without it.
        alias->ExplicitAs = a[0].Present();
        b.Node(a[1], alias);
    }
    return owned.release();
}

} // namespace

TastNode *SelectItem(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        return new TSQLSelectItemAllColumns(c);
    case 1: {
        // The "alias = expression" form, as in "Total = a + b". Its own alias type distinguishes
        // it from an alias written after the expression; s[1] is the sign between them.
        auto *alias = new TSQLAliasEqualsExpression(c);
        b.Node(s[0], alias);
        auto *item = new TSQLSelectItemExpression(c);
        item->Alias = alias;
        item->Expression = b.Node(s[2]);
        return item;
    }
    case 2:
        return AllTableColumnsItem(b, s);
    default:
        return ExpressionItem(b, s);
    }
}

// The same items as SelectItem but for the "alias = expression" form. The later alternatives
// therefore move down by one: the table's ".*" is number 1 here and 2 there.
TastNode *SelectItemAsAlias(TztBuild &b, TztMatch m, TastNode *)
{
    switch (m.Alt()) {
    case 0:
        return new TSQLSelectItemAllColumns(Ctx(b));
    case 1:
        return AllTableColumnsItem(b, m.Body());
    default:
        return ExpressionItem(b, m.Body());
    }
}

TastNode *FromClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new TSQLFromClause(Ctx(b));
    // FROM with nothing after it is an empty clause: the data filter builder reads its
    // condition as "select * from where ...".
    if (m[1].Present())
        b.Node(m[1].Body(), clause);
    else
        clause->ReadWithoutSource = true;
    return clause;
}

// Fills the group passed as target, which is required and cast without a check. The iterations are
// production calls themselves, without a separator to skip, as the comma or join words belong to
// the called production.
TastNode *FromItemList(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *group = static_cast<TSQLFromGroup *>(target);
    group->AddItem(b.NodeAs<TSQLFromSource>(m[0]));
    for (TztMatch it : m[1])
        group->AddItem(b.NodeAs<TSQLFromSource>(it));
    return group;
}

// Returns a node that nobody owns yet; JoinPart hands it straight to JoinedSource, which takes it
// over. "LEFT OUTER JOIN" and "LEFT JOIN" give the same kind and differ only in ExplicitOuter.
TSQLJoinKind *WrittenJoinKind(TztBaseSQLContext *c, TztMatch written)
{
    if (written.Alt() == 0)
        return new TSQLJoinKindInner(c);
    TztMatch outer = written.Body();
    TSQLJoinKindOuter *kind = nullptr;
    switch (outer[0].Alt()) {
    case 0:
        kind = new TSQLJoinKindLeft(c);
        break;
    case 1:
        kind = new TSQLJoinKindRight(c);
        break;
    default:
        kind = new TSQLJoinKindFull(c);
        break;
    }
    kind->ExplicitOuter = outer[1].Present();
    return kind;
}

TastNode *JoinedSource(TztBuild &b, TztMatch s, TSQLJoinKind *kind)
{
    // Takes ownership before anything else is built, because reading the source can throw.
    TastPtr<TSQLJoinKind> owned(kind);
    auto *source = b.NodeAs<TSQLFromSource>(s[2]);
    if (s[3].Present()) {
        // Joins nested in this one: a group of the source and its joins takes its place.
        auto *group = new TSQLFromGroup(Ctx(b));
        group->AddItem(source);
        TztMatch nested = s[3].Body();
        group->AddItem(b.NodeAs<TSQLFromSource>(nested[0]));
        for (TztMatch it : nested[1])
            group->AddItem(b.NodeAs<TSQLFromSource>(it));
        source = group;
    }
    // After nested joins, source is the group, so the kind and the condition land on it and not on
    // its first member.
    source->JoinKind = owned.release();
    source->JoinCondition = b.Node(s[5]);
    return source;
}

TastNode *GroupByClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TSQLGroupByList(Ctx(b));
    list->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3])
        list->AddItem(b.Node(it[1]));
    return list;
}

TastNode *DoubleQuotedIdentifier(TztBuild &b, TztMatch m, TastNode *)
{
    const QString text = m.Body().Text();
    // Text such as "Order Id" in double quotes is stored without them and flagged as quoted; any
    // other text is taken as it stands and flagged as unquoted.
    if (text.startsWith(u'"'))
        return new TastTokenIdentifier(
            Ctx(b), true, UnquoteIdentifier(text, QStringLiteral("\""), QStringLiteral("\"")));
    return new TastTokenIdentifier(Ctx(b), false, text);
}

// Adds one part to the caller's name, or starts a new name with it. The match is the part's own
// call, so it is built directly and not through Body().
TastNode *ObjectNamePart(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *name = target ? static_cast<TSQLDatabaseObject *>(target)
                        : new TSQLDatabaseObject(Ctx(b));
    name->AppendPart(b.Node(m));
    return name;
}

TastNode *ObjectAlias(TztBuild &b, TztMatch m, TastNode *)
{
    auto *alias = new TSQLAliasObjectAlias(Ctx(b));
    alias->ExplicitAs = m[0].Present();
    alias->AliasName = b.NodeAs<TastTokenIdentifier>(m[1]);
    return alias;
}

// Aggregates that have an argument list get their name passed to NormalizeAggregateName;
// FunctionCallAsWritten differs only in leaving that step out.
TastNode *FunctionCall(TztBuild &b, TztMatch m, TastNode *)
{
    return CallWithNormalizing(b, m, true);
}

TastNode *FunctionCallAsWritten(TztBuild &b, TztMatch m, TastNode *)
{
    return CallWithNormalizing(b, m, false);
}

TastNode *ArgumentList(TztBuild &b, TztMatch m, TastNode *)
{
    if (!m.Present())
        return nullptr;
    // The body is a plain sequence within this production, not a call, so ExpressionList is
    // invoked directly instead of through b.Node.
    return ExpressionList(b, m.Body(), nullptr);
}

// The window has no structured node: the call, keywords, spaces and brackets are laid out as a
// flat list in output order, with keywords in fixed spelling. Code that looks for the partition or
// order has to search that list.
TastNode *WindowedFunctionCall(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *node = new TSQLExpressionNodesList(c);
    auto *list = new TastNodeWithList(c);
    node->ListNode = list;
    list->AddItem(b.Node(m[0]));
    list->AddSpace(2);
    list->AddKeyword(QStringLiteral("Over"), false, 2);
    list->AddSpace(2);
    list->AddSymbol(QStringLiteral("("), false, 2);
    if (m[3].Present()) {
        TztMatch p = m[3].Body();
        list->AddKeyword(QStringLiteral("Partition"), false, 2);
        list->AddSpace(2);
        list->AddKeyword(QStringLiteral("By"), false, 2);
        list->AddSpace(2);
        list->AddItem(b.Node(p[2]));
        for (TztMatch it : p[3]) {
            list->AddSymbol(QStringLiteral(","), false, 2);
            list->AddSpace(2);
            list->AddItem(b.Node(it[1]));
        }
    }
    if (m[4].Present()) {
        // The space separates PARTITION BY from ORDER BY, so it is added only when both are there;
        // a window with ORDER BY alone starts right after the bracket.
        if (m[3].Present())
            list->AddSpace(2);
        list->AddKeyword(QStringLiteral("Order"), false, 2);
        list->AddSpace(2);
        list->AddKeyword(QStringLiteral("By"), false, 2);
        list->AddSpace(2);
        list->AddItem(b.Node(m[4].Body()));
    }
    list->AddSymbol(QStringLiteral(")"), false, 2);
    return node;
}

// Stores only the arguments, two or three in the order written. What separates them in the source
// is not kept in the list.
TastNode *SubstringExpression(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *node = new TSQLExpressionFunctionSubString(c);
    auto *arguments = new TSQLExpressionsList(c);
    node->Arguments = arguments;
    arguments->AddItem(b.Node(m[2]));
    arguments->AddItem(b.Node(m[4]));
    if (m[5].Present())
        arguments->AddItem(b.Node(m[5].Body()[1]));
    return node;
}

TastNode *CaseExpression(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *node = new TSQLExpressionCaseFunction(c);
    TztMatch form = m[1].Body();
    auto addItem = [&](TztMatch when) {
        auto *item = new TSQLCaseFunctionItem(c);
        item->WhenExpression = b.Node(when[1]);
        item->ThenExpression = b.Node(when[3]);
        node->AddItem(item);
    };
    // With a CASE operand the WHEN parts start one position later. For "CASE x WHEN 1 THEN 'a'
    // WHEN 2 THEN 'b' END" first is 1, form[1] is the branch for 1, and form[2] is a repetition
    // with the branch for 2.
    int first = 0;
    if (m[1].Alt() == 0) {
        node->CaseOperand = b.Node(form[0]);
        first = 1;
    }
    addItem(form[first]);
    for (TztMatch it : form[first + 1])
        addItem(it);
    if (m[2].Present())
        node->ElseResult = b.Node(m[2].Body()[1]);
    return node;
}

TastNode *ExtractFunction(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *node = new TSQLExpressionNodesList(c);
    auto *list = new TastNodeWithList(c);
    node->ListNode = list;
    // The text is dropped on purpose: the call marks the match as read should it be a production
    // call, while the list gets the fixed spelling below. The same holds for m[3].
    m[0].Text();
    list->AddBuiltin(QStringLiteral("Extract"), false, 2);
    list->AddSymbol(m[1].Text(), false, 2);
    list->AddItem(b.Node(m[2]));
    list->AddSpace(2);
    m[3].Text();
    list->AddKeyword(QStringLiteral("From"), false, 2);
    list->AddSpace(2);
    list->AddItem(b.Node(m[4]));
    list->AddSymbol(m[5].Text(), false, 2);
    return node;
}

namespace {

/// The token passed over and stored as the keyword \a spellings names for its alternative.
TastNode *KeywordChoice(TztBuild &b, TztMatch m, const char *const *spellings)
{
    m.Body().Text();
    // The alternative number indexes the table, so the table needs the rule's order and at least
    // as many entries as alternatives.
    return new TastTokenKeyword(Ctx(b), QString::fromLatin1(spellings[m.Alt()]));
}

} // namespace

TastNode *ExtractDateTimeField(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 0)
        return b.Node(m.Body());
    // Alternative 0 has already returned, so slot 0 is never read; it keeps "Second" at index 1.
    static const char *const words[] = {"", "Second"};
    return KeywordChoice(b, m, words);
}

TastNode *ExtractTimeZoneField(TztBuild &b, TztMatch m, TastNode *)
{
    static const char *const words[] = {"TimeZone_Hour", "TimeZone_Minute"};
    return KeywordChoice(b, m, words);
}

TastNode *ExtractNonSecondField(TztBuild &b, TztMatch m, TastNode *)
{
    static const char *const words[] = {"Year", "Month", "Day", "Hour", "Minute"};
    return KeywordChoice(b, m, words);
}

// Reads the operand at 2 and the type at 4; the word, bracket and separator around them are not
// stored.
TastNode *CastExpression(TztBuild &b, TztMatch m, TastNode *)
{
    auto *cast = new TSQLExpressionCast(Ctx(b));
    cast->Operand = b.Node(m[2]);
    cast->TargetType = b.NodeAs<TSQLType>(m[4]);
    return cast;
}

// ---- data types -------------------------------------------------------------------------

void AppendTypePrecision(TastNodeWithList *list, TztMatch part, int first, int second)
{
    // The arguments first and second are positions within the bracketed part, and a negative
    // second means the type takes no second number. For "(10, 2)" with positions 1 and 2 this
    // appends "(", "10", ",", "2" and ")".
    list->AddSymbol(QStringLiteral("("), false, 2);
    list->AddNumber(part[first].Text(), false, 2);
    // The second number is an optional group that begins with its comma, hence index 1 of the
    // body.
    if (second >= 0 && part[second].Present()) {
        list->AddSymbol(QStringLiteral(","), false, 2);
        list->AddNumber(part[second].Body()[1].Text(), false, 2);
    }
    list->AddSymbol(QStringLiteral(")"), false, 2);
}

void AppendTypeWord(TastNodeWithList *list, TztMatch token, const char *spelling,
                    bool spaceBefore)
{
    // Read only to mark the match as used. The list gets the given spelling, so "varchar" in the
    // source is stored as "VarChar".
    token.Text();
    list->AddKeyword(QString::fromLatin1(spelling), spaceBefore, 2);
}

namespace {

/// [ VARYING ] after a character or bit type.
void AppendVarying(TastNodeWithList *list, TztMatch varying)
{
    if (varying.Present())
        AppendTypeWord(list, varying.Body(), "Varying", true);
}

} // namespace

// Appends a standard type to the list; form says which of the four rule shapes g has. Any other
// number appends nothing, so callers have to treat further types themselves.
void AppendStandardType(TztBuild &b, int form, TztMatch g, TastNodeWithList *list)
{
    switch (form) {
    case 1: {   // character and bit types, FLOAT, with an optional length
        TztMatch type = g[0];
        // Alternatives 1 and the last are single words, so t is the word itself; the others are
        // sequences, whose words are t[0], t[1] and so on.
        TztMatch t = type.Body();
        switch (type.Alt()) {
        case 0:
            // "NATIONAL CHARACTER VARYING(20)" takes this path: National, a space, Character from
            // alternative 1 of t[1], Varying from t[2], and the length from g[1] after the switch.
            // The space is explicit because the next word is appended without one.
            if (t[0].Present()) {
                AppendTypeWord(list, t[0].Body(), "National", false);
                list->AddSpace(2);
            }
            AppendTypeWord(list, t[1].Body(), t[1].Alt() == 0 ? "Char" : "Character", false);
            AppendVarying(list, t[2]);
            break;
        case 1:
            AppendTypeWord(list, t, "VarChar", false);
            break;
        case 2:
            AppendTypeWord(list, t[0], "NChar", false);
            AppendVarying(list, t[1]);
            break;
        case 3:
            AppendTypeWord(list, t[0], "Bit", false);
            AppendVarying(list, t[1]);
            break;
        default:
            AppendTypeWord(list, t, "Float", false);
            break;
        }
        if (g[1].Present())
            AppendTypePrecision(list, g[1].Body(), 1);
        return;
    }
    case 2: {   // DECIMAL | DEC | NUMERIC [ "(" p [ "," s ] ")" ]
        static const char *const words[] = {"Decimal", "Dec", "Numeric"};
        AppendTypeWord(list, g[0].Body(), words[g[0].Alt()], false);
        // Position 2 is passed as well, because these types may have a scale after the precision.
        if (g[1].Present())
            AppendTypePrecision(list, g[1].Body(), 1, 2);
        return;
    }
    case 3: {   // TIME | TIMESTAMP [ "(" p ")" ] [ WITH TIME ZONE ]
        AppendTypeWord(list, g[0].Body(), g[0].Alt() == 0 ? "Time" : "TimeStamp", false);
        if (g[1].Present())
            AppendTypePrecision(list, g[1].Body(), 1);
        if (g[2].Present()) {
            TztMatch w = g[2].Body();
            AppendTypeWord(list, w[0], "With", true);
            AppendTypeWord(list, w[1], "Time", true);
            AppendTypeWord(list, w[2], "Zone", true);
        }
        return;
    }
    case 4: {   // INTERVAL
        AppendTypeWord(list, g[0], "Interval", false);
        list->AddSpace(2);
        TztMatch fields = g[1];
        // Alternative 0 is a range such as DAY TO SECOND. The field builders append to the list
        // they are handed and return null, so their results are ignored here.
        if (fields.Alt() == 0) {
            TztMatch f = fields.Body();
            b.Node(f[0], list);
            list->AddSpace(2);
            AppendTypeWord(list, f[1], "To", true);
            list->AddSpace(2);
            b.Node(f[2], list);
        } else {
            b.Node(fields.Body(), list);
        }
        return;
    }
    }
}

TastNode *UserType(TztBuild &b, TztMatch m, TastNode *)
{
    auto *type = new TSQLTypeUser(Ctx(b));
    // m is the call of the name's production. Taking its Body() instead would mark it as read
    // without building it.
    type->TypeName = b.Node(m);
    return type;
}

// Needs the caller's list as target. The null result means that the field and its precision are
// already in that list, so it must not be added as an item.
TastNode *IntervalLeadingField(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *list = static_cast<TastNodeWithList *>(target);
    list->AddItem(b.Node(m[0]));
    if (m[1].Present())
        AppendTypePrecision(list, m[1].Body(), 1);
    return nullptr;
}

TastNode *IntervalTrailingField(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *list = static_cast<TastNodeWithList *>(target);
    if (m.Alt() == 0) {
        list->AddItem(b.Node(m.Body()));
        return nullptr;
    }
    // SECOND at the end of a range takes at most one number, unlike SECOND on its own in
    // IntervalSingleField.
    TztMatch s = m.Body();
    AppendTypeWord(list, s[0], "Second", false);
    if (s[1].Present())
        AppendTypePrecision(list, s[1].Body(), 1);
    return nullptr;
}

TastNode *IntervalSingleField(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *list = static_cast<TastNodeWithList *>(target);
    TztMatch s = m.Body();
    if (m.Alt() == 0) {
        list->AddItem(b.Node(s[0]));
        if (s[1].Present())
            AppendTypePrecision(list, s[1].Body(), 1);
        return nullptr;
    }
    AppendTypeWord(list, s[0], "Second", false);
    if (s[1].Present())
        AppendTypePrecision(list, s[1].Body(), 1, 2);
    return nullptr;
}

// Flattens a prefix that nests to the left, using a loop so that a long name needs no recursion.
// For "a.b.c" the prefix is "a.b.": the outer level yields b, the inner one a, and the caller
// appends c afterwards. An absent prefix appends nothing.
void AppendNestedParts(TztBuild &b, TztMatch prefix, TSQLQualifiedName *name,
                       TastNode *(*part)(TztBuild &b, TztMatch m))
{
    std::vector<TztMatch> parts;
    while (prefix.Present()) {
        TztMatch s = prefix.Body();   // [ inner ] X ".", the innermost X "."
        // Two items mean the innermost level, which has no inner prefix in front; with three, the
        // part moves to index 1 and the walk goes on with index 0.
        if (s.Count() == 2) {
            parts.push_back(s[0]);
            break;
        }
        parts.push_back(s[1]);
        prefix = s[0];
    }
    // The parts were collected from last to first, so they are appended in reverse. A caller's
    // part function replaces b.Node where a part is not a plain call, as with OptionalNamePart.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        name->AppendPart(part ? part(b, *it) : b.Node(*it));
}

TastNode *UnionQuery(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *parts = static_cast<TSQLSubQueryExpressions *>(target);
    parts->Add(b.NodeAs<TSQLSubQueryExpression>(m[0]));
    for (TztMatch it : m[1]) {
        const QString written = it[0].Text();
        auto *part = b.NodeAs<TSQLSubQueryExpression>(it[2]);
        // An operator is stored on the query to its right. In "a UNION ALL b EXCEPT c" the part a
        // has none, b carries UNION with UnionAll set, and c carries EXCEPT.
        part->UnionOperator = written;
        part->UnionAll = it[1].Present();
        parts->Add(part);
    }
    return parts;
}

// Builds one further source of a FROM list with the way it is joined. Alternative 0 returns the
// source without setting a join kind, and a cross join gets a kind but no condition.
TastNode *JoinPart(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        return b.Node(s[1]);
    case 1: {
        auto *source = b.NodeAs<TSQLFromSource>(s[2]);
        source->JoinKind = new TSQLJoinKindCross(c);
        return source;
    }
    default: {
        TztMatch type = s[0];
        TSQLJoinKind *kind = nullptr;
        if (type.Alt() == 0) {
            kind = WrittenJoinKind(c, type.Body());
        } else {
            auto *inner = new TSQLJoinKindInner(c);   // a plain JOIN
            // Lets a plain JOIN be told from a written INNER JOIN, since both use the same kind of
            // node.
            inner->ExplicitInner = false;
            kind = inner;
        }
        return JoinedSource(b, s, kind);
    }
    }
}

TastNode *FromSource(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0: {
        TztMatch inner = s[1];
        // After the opening bracket comes either a list of sources, which becomes a group, or a
        // sub-query with its alias.
        if (inner.Alt() == 0) {
            auto *group = new TSQLFromGroup(c);
            TastPtr<TSQLFromGroup> owned(group);
            b.Node(inner.Body()[0], group);
            return owned.release();
        }
        TztMatch q = inner.Body();
        auto *query = new TSQLFromQuery(c);
        TastPtr<TSQLFromQuery> owned(query);
        query->Statement = b.NodeAs<TSQLSubSelectStatement>(q[0]);
        // The alias is read without a presence test, so the rule has to make it mandatory for a
        // sub-query.
        query->Alias = b.NodeAs<TSQLAliasObjectAlias>(q[2]);
        return owned.release();
    }
    case 1:
        return FunctionSource(b, s);
    default:
        return ObjectSource(b, s);
    }
}

// Takes the sequence name, bracket, arguments, bracket and optional alias. Arguments is null when
// the argument production returns null for an empty list.
TastNode *FunctionSource(TztBuild &b, TztMatch s)
{
    TastPtr<TSQLFromFunction> function(new TSQLFromFunction(Ctx(b)));
    function->FunctionName = b.NodeAs<TSQLDatabaseObject>(s[0]);
    function->Arguments = b.NodeAs<TastNodeWithList>(s[2]);
    if (s[4].Present())
        function->Alias = b.NodeAs<TSQLAliasObjectAlias>(s[4].Body());
    return function.release();
}

TastNode *ObjectSource(TztBuild &b, TztMatch s)
{
    TastPtr<TSQLFromObject> object(new TSQLFromObject(Ctx(b)));
    object->SourceName = b.NodeAs<TSQLDatabaseObject>(s[0]);
    if (s[1].Present())
        object->Alias = b.NodeAs<TSQLAliasObjectAlias>(s[1].Body());
    return object.release();
}

// For blocks whose first part is followed directly by the clauses. That part fills the block
// itself, and the clauses are read from position 1.
void ReadSelectBlockParts(TztBuild &b, TztMatch m, TSQLSubQuerySelectExpression *block)
{
    b.Node(m[0], block);
    ReadSelectBlockClauses(b, m, 1, block);
}

// Expects four optional groups in a row from position first: FROM, WHERE, GROUP BY and HAVING. A
// rule with one more part before FROM passes 2 instead of 1. Clauses that are absent leave their
// fields of the block untouched.
void ReadSelectBlockClauses(TztBuild &b, TztMatch m, int first,
                            TSQLSubQuerySelectExpression *block)
{
    if (m[first].Present())
        block->FromClause = b.NodeAs<TSQLFromGroup>(m[first].Body());
    // WHERE and HAVING are written inline as a keyword and a condition, hence index 1; FROM and
    // GROUP BY are calls whose own builders skip their keywords.
    if (m[first + 1].Present())
        block->WhereCondition = b.Node(m[first + 1].Body()[1]);
    if (m[first + 2].Present())
        block->GroupBy = b.NodeAs<TSQLGroupByList>(m[first + 2].Body());
    if (m[first + 3].Present())
        block->HavingCondition = b.Node(m[first + 3].Body()[1]);
}

} // namespace Qb::Builders
