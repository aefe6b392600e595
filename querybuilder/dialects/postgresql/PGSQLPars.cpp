/*
 * Turns PostgreSQL query text into the shared syntax tree by pairing a table of grammar rules with
 * builder functions. MakeGrammar declares the rules; after a match, the builder named in a rule
 * reads the matched pieces by position and returns a node, or fills a target node its caller
 * passed in. The builders depend on the order of alternatives and items in their rules, so a rule
 * and its builder have to change together. The grammar is built once and shared by the parsers,
 * while the criteria-mode flag and the comparison operator list live on the individual parser. In
 * criteria mode a condition may begin without its left operand, which then becomes a null operand
 * in the tree.
 */
#include "querybuilder/dialects/postgresql/PGSQLPars.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztGrammarBuilders.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/dialects/postgresql/PGSQLScan.h"
#include "querybuilder/dialects/postgresql/ztPGSQLSynProvider.h"

namespace Qb {

namespace {

using namespace Qb::G;
namespace B = Qb::Builders;

// ---- token-kind sets --------------------------------------------------------------------

const std::initializer_list<int> kNonReservedWords = {
    pgAda, pgC, pgCatalogName, pgCharacterSetCatalog, pgCharacterSetName, pgCharacterSetSchema,
    pgClassOrigin, pgCobol, pgCollationCatalog, pgCollationName, pgCollationSchema,
    pgColumnName, pgCommandFunction, pgCommitted, pgConditionNumber, pgConnectionName,
    pgConstraintCatalog, pgConstraintName, pgConstraintSchema, pgCursorName, pgData,
    pgDatetimeIntervalCode, pgDatetimeIntervalPrecision, pgDynamicFunction, pgFortran, pgLength,
    pgMessageLength, pgMessageOctetLength, pgMessageText, pgMore, pgMumps, pgName, pgNullable,
    pgNumber, pgPascal, pgPli, pgRepeatable, pgReturnedLength, pgReturnedOctetLength,
    pgReturnedSqlstate, pgRowCount, pgScale, pgSchemaName, pgSerializable, pgServerName,
    pgSubclassOrigin, pgTableName, pgType, pgUncommitted, pgUnnamed, pgAvg, pgMax, pgMin, pgSum,
    pgCount};

// Gives the look-aheads the token kinds that can begin an identifier. It has to agree with the
// Identifier rule: plain names, quoted names and the non-reserved words. The words come from the
// same list the NonReservedWord rule uses, so a word added there reaches both places.
const TztKindSet &IdentifierStart()
{
    // Built on the first call and kept, so the look-aheads and the grammar can hold the returned
    // reference for as long as the program runs.
    static const TztKindSet set = [] {
        TztKindSet s{pgIdent, pgQuotedIdent};
        for (int k : kNonReservedWords)
            s.Add(k);
        return s;
    }();
    return set;
}

// ---- gates and look-aheads --------------------------------------------------------------

bool CriteriaMode(const TztBaseParser &parser)
{
    // The flag on the parser has the opposite sense: criteria mode is on while a left operand is
    // not required.
    return !parser.RequireLeftOperand;
}

/// Criteria mode leaves out only the leading left operand: the empty operand stands where
/// the condition begins (after any NOT), never inside it (an IN list, a bracket).
bool AtConditionStart(const TztBaseParser &parser, int next)
{
    // Looks at the tokens before position next. With next 0 the loop does not run and the answer
    // is true; in "NOT = 5" with next 1 the only earlier token is NOT, so it is true as well; in
    // "a = 5" with next 2 the name at 0 makes it false.
    for (int i = 0; i < next; ++i)
        if (parser.Scanner()->KindAt(i) != pgNot)
            return false;
    return true;
}

// A narrower test for the LIKE rule: besides standing at the start of the condition, the next
// token must be one that can open a LIKE predicate. NOT counts because the rule takes it after the
// operand, as in "NOT ILIKE x". For "> 5" in criteria mode this empty operand is therefore not
// offered, and the other predicates handle the text.
bool LikeAtConditionStart(const TztBaseParser &parser, int next)
{
    const int kind = parser.Scanner()->KindAt(next);
    return (kind == pgIlike || kind == pgNot || kind == pgLike || kind == pgSimilar)
           && AtConditionStart(parser, next);
}

// Supplies the operator texts to the OperatorExpression look-ahead. When the next token is one of
// them, the real operand is dropped and only the empty operand of criteria mode remains. The list
// is fetched from the running parser, because the grammar itself is shared between parsers.
const QStringList *ComparisonOperatorTexts(const TztBaseParser &parser)
{
    // A pointer is returned, so the fallback list for another parser type must outlive the call.
    static const QStringList none;
    const auto *pg = dynamic_cast<const PGSQLParser *>(&parser);
    return pg ? &pg->ComparisonOperators() : &none;
}

// Starts a stretch where conditions need their left operand, and returns the earlier setting for
// LeaveFullMode. With nested calls such as f(g(x)) started in criteria mode, the outer entry
// returns 0 and the inner one 1.
int EnterFullMode(TztBaseParser &parser)
{
    const int saved = parser.RequireLeftOperand ? 1 : 0;
    parser.RequireLeftOperand = true;
    return saved;
}

// Puts back the saved setting instead of clearing the flag. After g(x) inside f(g(x)) the saved 1
// keeps the rest of the arguments of f in full mode; the 0 saved by f then brings criteria mode
// back.
void LeaveFullMode(TztBaseParser &parser, int saved)
{
    parser.RequireLeftOperand = saved != 0;
}

/// The empty left operand of criteria mode.
TztRule CriteriaOperand()
{
    // Both tests are needed: the gate looks at the mode of the parser, the look-ahead at the place
    // in the text. Rules that use this operand list it as alternative 0, which is how LeftOperand
    // recognises it.
    return Alt(Empty()).Gate(CriteriaMode).Keep(KeepIf(AtConditionStart));
}

// ---- helpers ----------------------------------------------------------------------------

TztBaseSQLContext *Ctx(TztBuild &b)
{
    return b.Context();
}

/// The PostgreSQL extender of \a node; the PostgreSQL parser runs only under its provider.
template <class TExtender>
TExtender *PgExtender(TastNode *node)
{
    // Callers use the result without testing it, so a node lacking this extender ends in an
    // exception and not in a null pointer or a silently lost clause.
    auto *extender = node->ExtenderAs<TExtender>();
    if (!extender)
        throw EztSQLError(QStringLiteral("The PostgreSQL clauses of this query need the "
                                         "PostgreSQL syntax provider."),
                          nullptr);
    return extender;
}

/// A keyword token passed over and stored with a fixed spelling.
void AddWord(TastNodeWithList *list, TztMatch token, const char *spelling, bool spaceBefore)
{
    // The text as typed is read but not kept, so "VARCHAR" and "varchar" both end up stored with
    // the one spelling the caller gives.
    token.Text();
    list->AddKeyword(QString::fromLatin1(spelling), spaceBefore, 2);
}

/// ( P(a) | P(b) ... ): the node of the production chosen.
TastNode *ChosenNode(TztBuild &b, TztMatch m, TastNode *target)
{
    // Makes no node of its own, so the tree gets no extra level for rules that merely choose
    // between others. The target is handed on for productions that fill a node of their caller.
    return b.Node(m.Body(), target);
}

// ---- builders: names --------------------------------------------------------------------

TastNode *BuildQualifiedObjectName(TztBuild &b, TztMatch m, TastNode *target)
{
    // Fills the target when there is one and makes a new name otherwise. A target must really be a
    // TSQLDatabaseObject, since the cast is not checked.
    auto *name =
        target ? static_cast<TSQLDatabaseObject *>(target) : new TSQLDatabaseObject(Ctx(b));
    // The prefix goes in before the last name, so the parts stand in written order. For "a..t" the
    // prefix gives "a" and an omitted part, and the line after adds "t".
    B::AppendNestedParts(b, m[0], name, B::OptionalNamePart);
    name->AppendPart(b.Node(m[1]));
    return name;
}

// Wraps a column name in an expression node. In "s.t.c" the optional prefix gives "s" and "t", and
// "c" is appended last; a bare "c" has no prefix and becomes a name with one part.
TastNode *BuildColumnReference(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *column = new TSQLExpressionColumn(c);
    auto *name = new TSQLObjectColumn(c);
    column->Column = name;
    B::AppendNestedParts(b, m[0], name, B::OptionalNamePart);
    name->AppendPart(b.Node(m[1]));
    return column;
}

// ---- builders: conditions ---------------------------------------------------------------

/// A QuantifiedOperand in place of a right operand: the comparison with \a left and \a op.
TastNode *Quantified(TztBuild &b, TztMatch call, TastNode *left, TSQLOperator *op)
{
    // BuildQuantifiedOperand leaves the left side and the operator open, because they are written
    // before it and belong to the surrounding rule. They are filled in here, so for "x = ANY
    // (...)" the single node holds x, the operator and the quantifier.
    auto *node = b.NodeAs<TSQLExpressionCompWithSet>(call);
    node->Operand = left;
    node->Operator = op;
    return node;
}

/// The right side ( X | QuantifiedOperand ) of an infix operator.
TastNode *RightSide(TztBuild &b, TztMatch choice, TastNode *left, TSQLOperator *op)
{
    // Relies on QuantifiedOperand being the second alternative in the infix rules that come here:
    // the comparisons, the named operators and the arithmetic levels.
    if (choice.Alt() == 1)
        return Quantified(b, choice.Body(), left, op);
    return new TSQLExpressionOperatorBinary(Ctx(b), left, op, b.Node(choice.Body()));
}

/// ( (criteria mode) | X ): the left operand, nil in criteria mode.
TastNode *LeftOperand(TztBuild &b, TztMatch choice)
{
    // Alternative 0 is the empty operand of criteria mode. The null goes into the node as its
    // operand, so builders must not dereference what they get from here.
    return choice.Alt() == 0 ? nullptr : b.Node(choice.Body());
}

/// ( (criteria mode) | X ) [ op ( Y | QuantifiedOperand ) ] with one comparison at most.
TastNode *BuildComparison(TztBuild &b, TztMatch m, TastNode *)
{
    // Serves both comparison levels. Without an operator the left side is returned as it is, so a
    // plain expression passes through these levels without gaining a wrapper node.
    TastNode *left = LeftOperand(b, m[0]);
    if (!m[1].Present())
        return left;
    TztMatch s = m[1].Body();
    return RightSide(b, s[1], left, new TSQLOperator(Ctx(b), s[0].Text()));
}

// Builds the bracketed right side of a quantified comparison, over either an expression or a
// subquery. Its operand and operator are not set until Quantified receives the node.
TastNode *BuildQuantifiedOperand(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    // The stored number is the position in the rule's token list: 0 ALL, 1 SOME, 2 ANY. Reordering
    // those tokens would change the meaning of the stored value.
    const int quantifier = m[0].Alt();
    m[0].Text();
    m[1].Text();
    TztMatch inner = m[2];
    TSQLExpressionCompWithSet *node = nullptr;
    if (inner.Alt() == 0) {
        auto *set = new TSQLExpressionCompWithSetExpression(c);
        set->SetExpression = b.Node(inner.Body());
        node = set;
    } else {
        auto *query = new TSQLExpressionCompWithSubQuery(c);
        query->Statement = b.NodeAs<TSQLSubSelectStatement>(inner.Body());
        node = query;
    }
    node->Quantifier = quantifier;
    m[3].Text();
    return node;
}

// Each round takes the result so far as its operand, so a second BETWEEN wraps the first one.
// Without any round the operand is returned unchanged.
TastNode *BuildBetweenPredicate(TztBuild &b, TztMatch m, TastNode *)
{
    TastNode *result = LeftOperand(b, m[0]);
    for (TztMatch it : m[1]) {
        auto *between = new TSQLExpressionBetween(Ctx(b));
        between->Operand = result;
        between->Negated = it[0].Present();
        it[1].Text();
        between->LowValue = b.Node(it[2]);
        it[3].Text();
        between->HighValue = b.Node(it[4]);
        result = between;
    }
    return result;
}

// The items follow the written order: in "(a, b) OVERLAPS (c, d)" the expressions are items 1, 3,
// 7 and 9, and the brackets, commas and the keyword stand between them. The expression at item 1
// goes into Operand and the others into Expression2 to Expression4.
TastNode *BuildOverlapsPredicate(TztBuild &b, TztMatch m, TastNode *)
{
    auto *overlaps = new TSQLExpressionOverlaps(Ctx(b));
    m[0].Text();
    overlaps->Operand = b.Node(m[1]);
    m[2].Text();
    overlaps->Expression2 = b.Node(m[3]);
    m[4].Text();
    m[5].Text();
    m[6].Text();
    overlaps->Expression3 = b.Node(m[7]);
    m[8].Text();
    overlaps->Expression4 = b.Node(m[9]);
    m[10].Text();
    return overlaps;
}

// One node type covers the three pattern predicates, which differ in the Predicate text. In
// criteria mode "NOT LIKE x" gives a null operand with Negated set.
TastNode *BuildLikePredicate(TztBuild &b, TztMatch m, TastNode *)
{
    auto *like = new TSQLExpressionLikeTemplate(Ctx(b));
    like->Operand = LeftOperand(b, m[0]);
    like->Negated = m[1].Present();
    // The index is the alternative number in the LikePredicate rule, so this order must follow
    // LIKE, ILIKE, SIMILAR TO there.
    static const char *const words[] = {"Like", "ILike", "Similar To"};
    // SIMILAR TO is a sequence of two tokens, while the other two alternatives are a single one,
    // so the body is read differently.
    if (m[2].Alt() == 2) {
        m[2].Body()[0].Text();
        m[2].Body()[1].Text();
    } else {
        m[2].Body().Text();
    }
    like->Predicate = QString::fromLatin1(words[m[2].Alt()]);
    like->Pattern = b.Node(m[3]);
    if (m[4].Present())
        like->EscapeExpression = b.Node(m[4].Body()[1]);
    return like;
}

// Builds one node per IN and nests further ones around it: the operand of the first is the left
// side, and the operand of a second is the first node.
TastNode *BuildInPredicate(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TastNode *result = LeftOperand(b, m[0]);
    for (TztMatch it : m[1]) {
        // Kept aside because NOT is written before the bracket, and the node type is not known
        // until the contents of the bracket are seen.
        const bool negated = it[0].Present();
        it[1].Text();
        it[2].Text();
        TSQLExpressionIn *in = nullptr;
        if (it[3].Alt() == 0) {
            auto *query = new TSQLExpressionInSubQuery(c);
            query->Statement = b.NodeAs<TSQLSubSelectStatement>(it[3].Body());
            in = query;
        } else {
            auto *set = new TSQLExpressionInSet(c);
            set->Values = b.Node(it[3].Body());
            in = set;
        }
        it[4].Text();
        in->Operand = result;
        in->Negated = negated;
        result = in;
    }
    return result;
}

// First joins the infix rounds from left to right, then wraps the result in the operators left at
// the end. For "a op1 b op2", with nothing after op2, the outcome is a postfix op2 over the binary
// node for "a op1 b". All operators of this rule share one level, so "a op1 b op2 c" groups as "(a
// op1 b) op2 c".
TastNode *BuildOperatorExpression(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TastNode *result = LeftOperand(b, m[0]);
    for (TztMatch it : m[1])
        result = RightSide(b, it[1], result, b.NodeAs<TSQLOperator>(it[0]));
    for (TztMatch it : m[2]) {
        auto *postfix = new TSQLExpressionOperatorPostfix(c);
        postfix->Operand = result;
        postfix->Operator = b.NodeAs<TSQLOperator>(it);
        result = postfix;
    }
    return result;
}

// Accepts the operator itself or the spelled-out form OPERATOR ( schema . op ). The first gives a
// plain TSQLOperator, the second a TPGSQLOperator that also holds the schema when one is written.
TastNode *BuildOperatorName(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    if (m.Alt() == 0)
        return new TSQLOperator(c, m.Body().Text());
    TztMatch s = m.Body();
    auto *op = new TPGSQLOperator(c);
    // Owns the node until it is returned, so an exception while the schema is being built does not
    // leak it. The other builders that hold their node in a TastPtr do it for the same reason.
    TastPtr<TPGSQLOperator> owned(op);
    s[0].Text();
    s[1].Text();
    // The schema stays unset for "OPERATOR (op)", while the node type still tells this form from a
    // bare operator.
    if (s[2].Present()) {
        op->Schema = b.NodeAs<TastTokenIdentifier>(s[2].Body()[0]);
        s[2].Body()[1].Text();
    }
    op->Text = s[3].Text();
    s[4].Text();
    return owned.release();
}

/// ( (criteria mode) | X ) { WORD }: each word wraps the expression so far.
template <class TNode>
TastNode *BuildPostfixTest(TztBuild &b, TztMatch m, TastNode *)
{
    // The template argument decides which test is made, one for NOTNULL and one for ISNULL.
    // Without the word the operand passes through unwrapped.
    TastNode *result = LeftOperand(b, m[0]);
    for (TztMatch it : m[1]) {
        it.Text();
        result = NewWithOperand<TNode>(Ctx(b), result);
    }
    return result;
}

// Handles IS [ NOT ] with TRUE, FALSE, NULL or UNKNOWN. "x IS NOT NULL" has item 1 present and
// alternative 2 in item 2, so it becomes a TSQLExpressionIsNull with Negated set.
TastNode *BuildIsTest(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TastNode *result = LeftOperand(b, m[0]);
    for (TztMatch it : m[1]) {
        it[0].Text();
        TSQLExpressionIs *is = nullptr;
        // The cases follow the order of the tokens in the IsTest rule; UNKNOWN, the last of the
        // four, is taken by the default.
        switch (it[2].Alt()) {
        case 0:
            is = new TSQLExpressionIsTrue(c);
            break;
        case 1:
            is = new TSQLExpressionIsFalse(c);
            break;
        case 2:
            is = new TSQLExpressionIsNull(c);
            break;
        default:
            is = new TSQLExpressionIsUnknown(c);
            break;
        }
        it[2].Body().Text();
        is->Operand = result;
        is->Negated = it[1].Present();
        result = is;
    }
    return result;
}

/// X { op ( X | QuantifiedOperand ) }: left-associative.
TastNode *BuildArithmeticLevel(TztBuild &b, TztMatch m, TastNode *)
{
    // Shared by the additive, multiplicative and power levels. "10 - 4 - 3" first becomes the node
    // for 10 - 4, which is then the left operand of "- 3", so it means 3 and not 9. The left
    // operand is read directly, since these rules have no empty alternative.
    TastNode *result = b.Node(m[0]);
    for (TztMatch it : m[1])
        result = RightSide(b, it[1], result, new TSQLOperator(Ctx(b), it[0].Text()));
    return result;
}

// Turns each pair of square brackets into a selection over what stands before it. "a[1][2:3]"
// gives an inner selection with Index 1 and an outer one with Index 2 and UpperIndex 3.
TastNode *BuildSubscriptExpression(TztBuild &b, TztMatch m, TastNode *)
{
    TastNode *result = b.Node(m[0]);
    for (TztMatch it : m[1]) {
        auto *selection = new TPGSQLExpressionArraySelection(Ctx(b));
        selection->Operand = result;
        it[0].Text();
        selection->Index = b.Node(it[1]);
        // UpperIndex is set only for a slice with a colon, which is what separates "a[2]" from
        // "a[2:3]" in the tree.
        if (it[2].Present()) {
            it[2].Body()[0].Text();
            selection->UpperIndex = b.Node(it[2].Body()[1]);
        }
        it[3].Text();
        result = selection;
    }
    return result;
}

// Casts nest from left to right: in "x::text::int" the cast to text is the operand of the cast to
// int.
TastNode *BuildCastSuffixExpression(TztBuild &b, TztMatch m, TastNode *)
{
    TastNode *result = b.Node(m[0]);
    for (TztMatch it : m[1]) {
        auto *cast = new TSQLExpressionCastOperator(Ctx(b));
        cast->Operand = result;
        it[0].Text();
        cast->TargetType = b.NodeAs<TSQLType>(it[1]);
        result = cast;
    }
    return result;
}

/// { "." Identifier }: field selections of the expression so far.
TastNode *FieldSelections(TztBuild &b, TztMatch rounds, TastNode *operand)
{
    // Later names end up further out: for "(r).a.b" the selection of b has the selection of a as
    // its operand. With no rounds the operand comes back untouched.
    for (TztMatch it : rounds) {
        it[0].Text();
        auto *selection = NewWithOperand<TSQLExpressionFieldSelection>(Ctx(b), operand);
        selection->FieldName = b.Node(it[1]);
        operand = selection;
    }
    return operand;
}

// Joins the marker and the name into a parameter node. The name may be null, as it is for a lone
// "?".
TastNode *NewParameter(TztBaseSQLContext *c, const QString &symbol, TastNode *name)
{
    auto *parameter = new TSQLExpressionParameter(c);
    parameter->Prefix = new TastTokenSymbol(c, symbol);
    parameter->ParamName = name;
    return parameter;
}

// Builds the smallest operands of an expression. Alternatives without a case below have a
// production with its own builder, and their node is passed on as it is.
TastNode *BuildPrimaryExpression(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    // The numbers are positions in the PrimaryExpression rule: 0 prefix operator, 1 brackets, 2
    // constant, 3 "$" number, 4 column, 5 call, 6 subquery, 7 CASE, 8 CAST, 9 special function, 10
    // EXISTS, 11 "?", 12 ":". An alternative inserted in the middle of the rule shifts those after
    // it, and these cases have to move along.
    switch (m.Alt()) {
    case 0: {   // a prefix operator
        // The operator is either an OperatorName, which has a node already, or one of the symbols
        // with a token kind of its own, for which the node is made here from its text.
        TztMatch op = s[0];
        TSQLOperator *node = op.Alt() == 0 ? b.NodeAs<TSQLOperator>(op.Body())
                                           : new TSQLOperator(c, op.Body().Text());
        auto *prefix = new TSQLExpressionOperatorPrefix(c);
        prefix->Operator = node;
        // The operand is a full Expression, so a prefix operator of this kind can take in more
        // than the next primary expression.
        prefix->Operand = b.Node(s[1]);
        return prefix;
    }
    case 1: {
        s[0].Text();
        TastNode *brackets = NewWithOperand<TSQLExpressionBrackets>(c, b.Node(s[1]));
        s[2].Text();
        return FieldSelections(b, s[3], brackets);
    }
    case 3: {
        s[0].Text();
        auto *parameter = new TPGSQLPositionalParam(c);
        TastPtr<TPGSQLPositionalParam> owned(parameter);
        // The digits are stored as an integer and the "$" is implied by the node type, so "$1"
        // keeps just the number 1.
        parameter->Number = B::IntegerOf(s[1]);
        return FieldSelections(b, s[2], owned.release());
    }
    case 6:
    // Shares the code with the plain subquery in brackets. EXISTS puts one token in front, so the
    // statement is item 2 there and item 1 without it; the running index absorbs the difference.
    case 10: {
        const bool exists = m.Alt() == 10;
        int i = 0;
        if (exists)
            s[i++].Text();
        s[i++].Text();
        auto *statement = b.NodeAs<TSQLSubSelectStatement>(s[i++]);
        s[i].Text();
        if (exists) {
            auto *node = new TSQLExpressionExists(c);
            node->Statement = statement;
            return node;
        }
        auto *select = new TSQLExpressionSelect(c);
        select->Statement = statement;
        return select;
    }
    case 11: {
        s[0].Text();
        // "?3" stores 3 as the name of the parameter, and a bare "?" stores none.
        TastNode *number = s[1].Present() ? new TastTokenNumber(c, s[1].Body().Text()) : nullptr;
        return NewParameter(c, QStringLiteral("?"), number);
    }
    case 12: {
        s[0].Text();
        TztMatch name = s[1];
        TastNode *node = name.Alt() == 0 ? b.Node(name.Body())
                                         : new TastTokenNumber(c, name.Body().Text());
        return NewParameter(c, QStringLiteral(":"), node);
    }
    default:   // constant, column, call and the calls with their own syntax: their node
        return b.Node(s);
    }
}

TastNode *BuildFunctionCall(TztBuild &b, TztMatch m, TastNode *target)
{
    return B::FunctionCall(b, m, target);
}

// These functions are kept as a flat list of tokens, not as a general call: for "char_length(x)"
// the name, the bracket, the node of x and the closing bracket.
TastNode *BuildLengthFunction(TztBuild &b, TztMatch m, TastNode *)
{
    static const char *const words[] = {"Char_Length", "Character_Length", "Octet_Length",
                                        "Bit_Length"};
    TztBaseSQLContext *c = Ctx(b);
    auto *node = new TSQLExpressionNodesList(c);
    auto *list = new TastNodeWithList(c);
    node->ListNode = list;
    m[0].Body().Text();
    // The spelling is picked by the alternative number, so the words above must stay in the order
    // of the tokens in the LengthFunction rule.
    list->AddBuiltin(QString::fromLatin1(words[m[0].Alt()]), false, 2);
    list->AddSymbol(m[1].Text(), false, 2);
    list->AddItem(b.Node(m[2]));
    list->AddSymbol(m[3].Text(), false, 2);
    return node;
}

// Puts the constant into one node whose list holds its tokens. The alternatives are 0 and 1 for
// numbers, 2 to 4 for the keywords, 5 and 6 for bit and hexadecimal strings, 7 for strings and 8
// for an interval.
TastNode *BuildConstant(TztBuild &b, TztMatch m, TastNode *)
{
    auto *constant = new TSQLExpressionConstant(Ctx(b));
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
    case 1:
        constant->AddNumber(s.Text());
        break;
    case 2:
    case 3:
    case 4: {
        static const char *const words[] = {"Null", "True", "False"};
        s.Text();
        // The keyword alternatives begin at 2, hence the subtraction: TRUE is alternative 3 and
        // picks entry 1.
        constant->AddKeyword(QString::fromLatin1(words[m.Alt() - 2]));
        break;
    }
    case 5:
    case 6:
        constant->AddString(s.Text());
        break;
    case 7:
        constant->AddItem(b.Node(s));
        break;
    default: {   // an interval: its tokens go into this constant's list
        TastPtr<TSQLExpressionConstant> owned(constant);
        // The constant is passed as the target and the builder returns that same node, so the
        // result is not used here; adding it as an item would make the node a child of itself.
        b.Node(s, constant);
        return owned.release();
    }
    }
    return constant;
}

TastNode *BuildStringConstant(TztBuild &b, TztMatch m, TastNode *)
{
    return new TastTokenString(Ctx(b), m.Body().Text());
}

// Appends to the constant BuildConstant passes in and depends on that target, which is cast
// without a check. INTERVAL '1' DAY adds the keyword, a space, the string, another space and a
// nested list with the field.
TastNode *BuildIntervalConstant(TztBuild &b, TztMatch m, TastNode *target)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *constant = static_cast<TSQLExpressionConstant *>(target);
    m[0].Text();
    constant->AddKeyword(QStringLiteral("Interval"));
    constant->AddSpace(2);
    if (m[1].Present())
        constant->AddSymbol(m[1].Body().Text(), false, 2);
    constant->AddItem(b.Node(m[2]));
    constant->AddSpace(2);
    // The nested list is added even without a qualifier, in which case it stays empty.
    auto *qualifier = new TastNodeWithList(c);
    constant->AddItem(qualifier);
    if (m[3].Present())
        b.Node(m[3].Body(), qualifier);
    return constant;
}

// Writes into the list prepared by BuildIntervalConstant. "DAY TO SECOND" adds the first field,
// the word To and the second field; a single field goes straight to its own production with the
// same list.
TastNode *BuildIntervalQualifier(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *list = static_cast<TastNodeWithList *>(target);
    TztMatch s = m.Body();
    if (m.Alt() == 1)
        return b.Node(s, list);
    b.Node(s[0], list);
    list->AddSpace(2);
    AddWord(list, s[1], "To", false);
    list->AddSpace(2);
    b.Node(s[2], list);
    return list;
}

/// "(" n [ "," m ] ")" of a type or field: \a part is the bracket's sequence.
void AddPrecision(TastNodeWithList *list, TztMatch part)
{
    list->AddSymbol(part[0].Text(), false, 2);
    list->AddNumber(part[1].Text(), false, 2);
    int i = 2;
    // Tells the two bracket shapes apart by their number of items. The form with a scale has four,
    // even when the scale is absent, so the closing bracket is item 3; the plain form has three
    // and closes at item 2. "(10,2)" and "(10)" of a NUMERIC thus both end at item 3.
    if (part.Count() == 4) {
        if (part[2].Present()) {
            list->AddSymbol(part[2].Body()[0].Text(), false, 2);
            list->AddNumber(part[2].Body()[1].Text(), false, 2);
        }
        i = 3;
    }
    list->AddSymbol(part[i].Text(), false, 2);
}

/// A field with an optional precision: NonSecondField [ "(" n ")" ] or SECOND [ ... ].
void AddField(TztBuild &b, TastNodeWithList *list, TztMatch field, TztMatch precision)
{
    // A call means the field came through the NonSecondField production and has a node. Otherwise
    // it is the SECOND token itself, which is stored as a word.
    if (field.IsCall())
        list->AddItem(b.Node(field));
    else
        AddWord(list, field, "Second", false);
    // Callers pass an empty TztMatch when the rule has no place for a precision, so validity is
    // tested before presence.
    if (precision.IsValid() && precision.Present())
        AddPrecision(list, precision.Body());
}

TastNode *BuildIntervalStartField(TztBuild &b, TztMatch m, TastNode *target)
{
    AddField(b, static_cast<TastNodeWithList *>(target), m[0], m[1]);
    return target;
}

// After TO, only SECOND may have a precision. A field of the first alternative is the body itself,
// so there is no item to look up and an empty match is passed.
TastNode *BuildIntervalEndField(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *list = static_cast<TastNodeWithList *>(target);
    if (m.Alt() == 0)
        AddField(b, list, m.Body(), TztMatch());
    else
        AddField(b, list, m.Body()[0], m.Body()[1]);
    return list;
}

// Both alternatives have the field at item 0 and the optional precision at item 1, so one call
// serves them; AddField finds out which kind of field it is.
TastNode *BuildSingleIntervalField(TztBuild &b, TztMatch m, TastNode *target)
{
    AddField(b, static_cast<TastNodeWithList *>(target), m.Body()[0], m.Body()[1]);
    return target;
}

// ---- builders: data types ---------------------------------------------------------------

const char *const kPlainTypes[] = {
    "BigInt", "Int8",    "BigSerial", "Serial8", "Int",     "Int4",     "Integer",
    "Bool",   "Boolean", "Box",       "ByteA",   "cidr",    "Circle",   "Date",
    "",       "Float8",  "INet",      "Line",    "LSeg",    "MACAddr",  "Money",
    "Path",   "Point",   "Polygon",   "Real",    "Float4",  "SmallInt", "Int2",
    "Serial", "Serial4", "Text",      "Time",    "TimeTZ",  "TimeStamp", "TimeStampTZ"};

// Indexed by the alternative number within the group of types that take a length. Entries 0, 2 and
// 10 are not read, since types of more than one word have their own cases in BuildDataType, but
// they hold the places so that, for example, VARCHAR stays at 7.
const char *const kLengthTypes[] = {"Bit",   "VarBit",   "",       "Interval", "Float",
                                    "NChar", "NVarChar", "VarChar", "Binary",  "VarBinary",
                                    ""};

// Stores a built-in type as a list of words, symbols and numbers with fixed spelling, and leaves a
// user-defined type to its own production. The outer alternatives are 0 user type, 1 plain, 2 with
// a length, 3 DECIMAL or NUMERIC, and 4 TIME or TIMESTAMP with their options.
TastNode *BuildDataType(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 0)
        return b.Node(m.Body());
    TztBaseSQLContext *c = Ctx(b);
    auto *type = new TSQLTypeStandard(c);
    TastPtr<TSQLTypeStandard> owned(type);
    auto *list = new TastNodeWithList(c);
    type->TypeTokens = list;
    TztMatch g = m.Body();
    switch (m.Alt()) {
    case 1:
        // DOUBLE PRECISION is the one plain type of two words, so it cannot use the table of
        // names. The number is its place in the inner choice of the rule, counted from 0, and has
        // to follow any type inserted before it.
        if (g.Alt() == 14) {   // DOUBLE PRECISION
            AddWord(list, g.Body()[0], "Double", false);
            AddWord(list, g.Body()[1], "Precision", true);
        } else {
            // The inner alternative selects the spelling: INT4 is alternative 5 and gives "Int4".
            AddWord(list, g.Body(), kPlainTypes[g.Alt()], false);
        }
        break;
    case 2: {
        TztMatch t = g[0];
        TztMatch w = t.Body();
        switch (t.Alt()) {
        case 0:   // BIT [ VARYING ]
            AddWord(list, w[0], "Bit", false);
            if (w[1].Present())
                AddWord(list, w[1].Body(), "Varying", true);
            break;
        case 2:   // ( CHAR | CHARACTER ) [ VARYING ]
            AddWord(list, w[0].Body(), w[0].Alt() == 0 ? "Char" : "Character", false);
            if (w[1].Present())
                AddWord(list, w[1].Body(), "Varying", true);
            break;
        case 10:   // BINARY VARYING
            AddWord(list, w[0], "Binary", false);
            AddWord(list, w[1], "Varying", true);
            break;
        default:
            AddWord(list, w, kLengthTypes[t.Alt()], false);
            break;
        }
        // The length comes after the whole name, so "character varying(20)" stores Character,
        // Varying and then the bracket with 20.
        if (g[1].Present())
            AddPrecision(list, g[1].Body());
        break;
    }
    case 3:
        AddWord(list, g[0].Body(), g[0].Alt() == 0 ? "Decimal" : "Numeric", false);
        if (g[1].Present())
            AddPrecision(list, g[1].Body());
        break;
    default: {   // ( TIME | TIMESTAMP ) [ "(" n ")" ] [ ( WITHOUT | WITH ) TIME ZONE ]
        AddWord(list, g[0].Body(), g[0].Alt() == 0 ? "Time" : "TimeStamp", false);
        if (g[1].Present())
            AddPrecision(list, g[1].Body());
        // The zone words follow the precision: "timestamp(3) with time zone" is stored as
        // TimeStamp, (3), With, Time, Zone.
        if (g[2].Present()) {
            TztMatch z = g[2].Body();
            AddWord(list, z[0].Body(), z[0].Alt() == 0 ? "Without" : "With", true);
            AddWord(list, z[1], "Time", true);
            AddWord(list, z[2], "Zone", true);
        }
        break;
    }
    }
    return owned.release();
}

// ---- builders: statements ---------------------------------------------------------------

/// [ OrderByClause ] [ LimitClause ] [ OffsetClause ] of a statement, from item \a first.
void FillStatementTail(TztBuild &b, TztMatch m, int first, TSQLSubSelectStatement *statement)
{
    // The three optional clauses must be neighbours in the rule, in the order ORDER BY, LIMIT,
    // OFFSET, beginning at item first.
    if (m[first].Present())
        statement->OrderBy = b.NodeAs<TSQLOrderByClause>(m[first].Body());
    // The extender is fetched only when one of the two clauses is written, because fetching it
    // throws when the node has none. A query without LIMIT and OFFSET does not depend on it.
    if (m[first + 1].Present() || m[first + 2].Present()) {
        auto *extender = PgExtender<TPgSQLSubSelectStatementExtender>(statement);
        if (m[first + 1].Present())
            extender->Limit = b.NodeAs<TSQLLimit>(m[first + 1].Body());
        if (m[first + 2].Present())
            extender->Offset = b.NodeAs<TSQLOffset>(m[first + 2].Body());
    }
}

// Makes the node of a complete statement and lets the union query fill it as its target. The tail
// is then read from item 1, and a closing semicolon is passed over without being recorded.
TastNode *BuildQueryStatement(TztBuild &b, TztMatch m, TastNode *)
{
    auto *statement = new TSQLSelectStatement(Ctx(b));
    TastPtr<TSQLSelectStatement> owned(statement);
    b.Node(m[0], statement);
    FillStatementTail(b, m, 1, statement);
    if (m[4].Present())
        m[4].Body().Text();
    return owned.release();
}

// The counterpart of BuildQueryStatement for a query inside another one. The tail begins at the
// same item, but the rule has no semicolon.
TastNode *BuildSubQuery(TztBuild &b, TztMatch m, TastNode *)
{
    auto *statement = new TSQLSubSelectStatement(Ctx(b));
    TastPtr<TSQLSubSelectStatement> owned(statement);
    b.Node(m[0], statement);
    FillStatementTail(b, m, 1, statement);
    return owned.release();
}

// The SELECT clause fills the block as its target, and the INTO clause goes to the extender. The
// items from 2 on are FROM, WHERE, GROUP BY and HAVING, which the shared reader expects in that
// order.
TastNode *BuildSelectBlock(TztBuild &b, TztMatch m, TastNode *)
{
    auto *block = new TSQLSubQuerySelectExpression(Ctx(b));
    TastPtr<TSQLSubQuerySelectExpression> owned(block);
    b.Node(m[0], block);
    if (m[1].Present())
        PgExtender<TPgSQLSubQuerySelectExpressionExtender>(block)->IntoClause =
            b.NodeAs<TPgSQLSelectIntoClause>(m[1].Body());
    B::ReadSelectBlockClauses(b, m, 2, block);
    return owned.release();
}

// Fills the block given by BuildSelectBlock and returns it; the target is cast without a check, so
// the production cannot be built on its own.
TastNode *BuildSelectClause(TztBuild &b, TztMatch m, TastNode *target)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *block = static_cast<TSQLSubQuerySelectExpression *>(target);
    m[0].Text();
    // The mode is set only when a word is written, so an explicit ALL can still be told from no
    // word at all.
    if (m[1].Present()) {
        m[1].Body().Text();
        if (m[1].Body().Alt() == 0)
            block->SelectMode = new TSQLSubQuerySelectModeAll(c);
        else
            block->SelectMode = new TSQLSubQuerySelectModeDistinct(c);
    }
    block->SelectItems = b.NodeAs<TSQLSelectItems>(m[2]);
    return block;
}

// Distinguishes "*", "t.*" and an expression with an optional alias. In "t.*" the dot and the star
// form one token, so the name before it is a complete object name.
TastNode *BuildSelectItem(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        s.Text();
        return new TSQLSelectItemAllColumns(c);
    case 1: {
        auto *item = new TSQLSelectItemAllTableColumns(c);
        item->TableName = b.NodeAs<TSQLDatabaseObject>(s[0]);
        s[1].Text();
        return item;
    }
    default: {
        auto *item = new TSQLSelectItemExpression(c);
        TastPtr<TSQLSelectItemExpression> owned(item);
        item->Expression = b.Node(s[0]);
        if (s[1].Present()) {
            TztMatch a = s[1].Body();
            a[0].Text();
            auto *alias = new TSQLAliasExpressionAlias(c);
            // The alias is attached to the item before it is filled, so the item owns it if
            // reading the name throws.
            item->Alias = alias;
            // This grammar takes a column alias only after AS, so the flag can be set without a
            // test.
            alias->ExplicitAs = true;
            b.Node(a[1], alias);
        }
        return owned.release();
    }
    }
}

// "INTO TEMP TABLE t" and "INTO TEMPORARY t" give the same node: Temporary set and the name t. The
// word TABLE is accepted but not recorded.
TastNode *BuildIntoClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *into = new TPgSQLSelectIntoClause(Ctx(b));
    TastPtr<TPgSQLSelectIntoClause> owned(into);
    m[0].Text();
    if (m[1].Present()) {
        m[1].Body().Text();
        into->Temporary = true;
    }
    if (m[2].Present())
        m[2].Body().Text();
    into->TableName = b.NodeAs<TSQLQualifiedName>(m[3]);
    return owned.release();
}

TastNode *BuildOrderByItem(TztBuild &b, TztMatch m, TastNode *)
{
    auto *item = new TSQLOrderByItem(Ctx(b));
    TastPtr<TSQLOrderByItem> owned(item);
    item->Expression = b.Node(m[0]);
    if (m[1].Present()) {
        m[1].Body().Text();
        // Alternative 1 is DESC. An explicit ASC stores false.
        item->Descending = m[1].Body().Alt() == 1;
    }
    if (m[2].Present()) {
        TztMatch nulls = m[2].Body();
        nulls[0].Text();
        nulls[1].Body().Text();
        // 1 stands for NULLS FIRST and 2 for NULLS LAST; without the words the field is left as
        // the constructor set it.
        item->NullsOrder = nulls[1].Alt() == 0 ? 1 : 2;
    }
    return owned.release();
}

TastNode *BuildLimitClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *limit = new TSQLLimit(Ctx(b));
    TastPtr<TSQLLimit> owned(limit);
    m[0].Text();
    // The rule admits nothing but an integer literal here, so the limit is held as a number and
    // not as an expression.
    limit->RowLimit = B::IntegerOf(m[1]);
    return owned.release();
}

TastNode *BuildOffsetClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *offset = new TSQLOffset(Ctx(b));
    TastPtr<TSQLOffset> owned(offset);
    m[0].Text();
    offset->RowOffset = B::IntegerOf(m[1]);
    return owned.release();
}

// The first expression is a separate item of the rule, and the rest come in rounds of a comma and
// an expression. The rule demands at least one, so the list built here has a member.
TastNode *BuildGroupByClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TSQLGroupByList(Ctx(b));
    TastPtr<TSQLGroupByList> owned(list);
    m[0].Text();
    m[1].Text();
    list->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3]) {
        it[0].Text();
        list->AddItem(b.Node(it[1]));
    }
    return owned.release();
}

// ---- the grammar ------------------------------------------------------------------------

TztGrammar *MakeGrammar()
{
    // Declares the rules and the entry points. Rules refer to one another by number, so one may be
    // named before it is declared, as Expression is by the subscript rule's ancestors; what counts
    // is that they are declared before Finalize.
    auto *g = new TztGrammar();
    const TztKindSet &ident = IdentifierStart();
    const TztRule criteria = CriteriaOperand();

    // Names.
    g->Rule(ppIdentifier, "Identifier",
            Choice({T(pgIdent), QuotedName(pgQuotedIdent), P(ppNonReservedWord)}),
            B::DoubleQuotedIdentifier);
    g->Rule(ppNonReservedWord, "NonReservedWord", Tokens(kNonReservedWords));
    // An empty prefix or the end of the repetition is accepted only where a name can follow, which
    // separates the last name from a part that still has its dot to come.
    g->Rule(ppQualifiedName, "QualifiedName",
            Seq({Rep(Seq({P(ppIdentifier), T(pgDot)})).Absent(KeepIfNextIn(ident)),
                 P(ppIdentifier)}),
            B::QualifiedName);
    // ( Identifier | &"." ): a part that may be left empty before its ".".
    const TztRule part = Choice({P(ppIdentifier), Alt(Empty()).Keep(KeepIfNext(pgDot))});
    // Up to three parts, each followed by its dot. The nesting makes the outer levels optional
    // from the left, so "s.t" uses just the innermost-needed part, "s", and "a.b.c.t" uses all
    // three.
    const TztRule threePrefix =
        Opt(Seq({Opt(Seq({Opt(Seq({part, T(pgDot)})), part, T(pgDot)})), part, T(pgDot)}));
    g->Rule(ppQualifiedObjectName, "QualifiedObjectName", Seq({threePrefix, P(ppIdentifier)}),
            BuildQualifiedObjectName);
    // Between the prefix and the column stands a table name that cannot be left empty, so a
    // reference has at most five names.
    g->Rule(ppColumnReference, "ColumnReference",
            Seq({Opt(Seq({threePrefix, P(ppIdentifier), T(pgDot)})), P(ppIdentifier)}),
            BuildColumnReference);
    g->Rule(ppUserTypeName, "UserTypeName", P(ppQualifiedName), B::UserType);

    // Conditions.
    g->Rule(ppExpression, "Expression",
            Seq({P(ppAndCondition), Rep(Seq({T(pgOr), P(ppAndCondition)}))}), B::OrList);
    // OR, AND and NOT each have their own level, with OR loosest: "a OR b AND NOT c" groups as "a
    // OR (b AND (NOT c))".
    g->Rule(ppAndCondition, "AndCondition",
            Seq({P(ppNotCondition), Rep(Seq({T(pgAnd), P(ppNotCondition)}))}), B::AndList);
    // When the token after NOT is LIKE, BETWEEN or IN, the NOT belongs to that predicate, whose
    // left operand is empty in criteria mode. Dropping the first alternative there keeps it from
    // being read as the negation of a condition.
    g->Rule(ppNotCondition, "NotCondition",
            Choice({Alt(Seq({T(pgNot), P(ppNotCondition)}))
                        .Drop(DropIfSecondNextIn({pgLike, pgBetween, pgIn})),
                    P(ppEqualsComparison)}),
            B::NotCondition);
    // The right side is the same rule again, so "a = b = c" groups as "a = (b = c)". When the text
    // begins with "=", the alternative with an operand is dropped, and in criteria mode "= 5" gets
    // a null left side.
    g->Rule(ppEqualsComparison, "EqualsComparison",
            Seq({Choice({criteria, Alt(P(ppLessGreaterComparison)).Drop(DropIfNext(pgEq))}),
                 Opt(Seq({T(pgEq),
                          Choice({P(ppEqualsComparison), P(ppQuantifiedOperand)})}))}),
            BuildComparison);
    // Allows one "<" or ">" between two predicates. It binds tighter than "=", so "a < b = c"
    // compares the result of "a < b" with c.
    g->Rule(ppLessGreaterComparison, "LessGreaterComparison",
            Seq({Choice({criteria, Alt(P(ppPredicate)).Drop(DropIfNextIn({pgGt, pgLt}))}),
                 Opt(Seq({Tokens({pgGt, pgLt}),
                          Choice({P(ppPredicate), P(ppQuantifiedOperand)})}))}),
            BuildComparison);
    g->Rule(ppQuantifiedOperand, "QuantifiedOperand",
            Seq({Tokens({pgAll, pgSome, pgAny}), T(pgLParen),
                 Choice({P(ppExpression), P(ppSubQuery)}), T(pgRParen)}),
            BuildQuantifiedOperand);
    g->Rule(ppPredicate, "Predicate",
            Choice({P(ppBetweenPredicate), P(ppOverlapsPredicate), P(ppLikePredicate)}),
            ChosenNode);
    // The bounds are operator expressions, which cannot contain a logical AND outside brackets.
    // That is why the AND in "x BETWEEN 1 AND 2" separates the bounds, and one after the second
    // bound continues the surrounding condition.
    g->Rule(ppBetweenPredicate, "BetweenPredicate",
            Seq({Choice({criteria, P(ppInPredicate)}),
                 Rep(Seq({Opt(T(pgNot)).Absent(KeepIfNext(pgBetween)), T(pgBetween),
                          P(ppOperatorExpression), T(pgAnd), P(ppOperatorExpression)}))
                     .Deepens()}),
            BuildBetweenPredicate);
    g->Rule(ppOverlapsPredicate, "OverlapsPredicate",
            Seq({T(pgLParen), P(ppOperatorExpression), T(pgComma), P(ppOperatorExpression),
                 T(pgRParen), T(pgOverlaps), T(pgLParen), P(ppOperatorExpression), T(pgComma),
                 P(ppOperatorExpression), T(pgRParen)}),
            BuildOverlapsPredicate);
    // Takes a single pattern test, unlike BETWEEN and IN, which may repeat. Text without LIKE,
    // ILIKE or SIMILAR TO does not match this rule and is left to the other predicates.
    g->Rule(ppLikePredicate, "LikePredicate",
            Seq({Choice({Alt(Empty()).Gate(CriteriaMode).Keep(KeepIf(LikeAtConditionStart)),
                         P(ppOperatorExpression)}),
                 Opt(T(pgNot)).Absent(KeepIfNextIn({pgLike, pgIlike, pgSimilar})),
                 Choice({T(pgLike), T(pgIlike), Seq({T(pgSimilar), T(pgTo)})}),
                 P(ppOperatorExpression), Opt(Seq({T(pgEscape), P(ppOperatorExpression)}))}),
            BuildLikePredicate);
    // NOT may be missing only if IN comes next. The subquery stands before the value list because
    // BuildInPredicate takes alternative 0 as the subquery.
    g->Rule(ppInPredicate, "InPredicate",
            Seq({Choice({criteria, P(ppOperatorExpression)}),
                 Rep(Seq({Opt(T(pgNot)).Absent(KeepIfNext(pgIn)), T(pgIn), T(pgLParen),
                          Choice({P(ppSubQuery), P(ppInValueList)}), T(pgRParen)}))
                     .Deepens()}),
            BuildInPredicate);
    g->Rule(ppInValueList, "InValueList",
            Seq({P(ppExpression), Rep(Seq({T(pgComma), P(ppExpression)}))}), B::ExpressionList);

    // Operators.
    g->Rule(ppOperatorExpression, "OperatorExpression",
            Seq({Choice({criteria, Alt(P(ppNotNullTest))
                                       .Drop(DropIfNextTextIn(ComparisonOperatorTexts))}),
                 Rep(Seq({P(ppOperatorName),
                          Choice({P(ppNotNullTest), P(ppQuantifiedOperand)})}))
                     .Deepens(),
                 Rep(P(ppOperatorName)).Deepens()}),
            BuildOperatorExpression);
    g->Rule(ppOperatorName, "OperatorName",
            Choice({T(pgOperatorRun),
                    Seq({T(pgOperator), T(pgLParen),
                         Opt(Seq({P(ppIdentifier), T(pgDot)})).Absent(KeepIfNext(pgOperatorRun)),
                         T(pgOperatorRun), T(pgRParen)})}),
            BuildOperatorName);
    // NOTNULL, ISNULL and the IS tests are three levels, from loose to tight, above the
    // arithmetic: "a + 1 IS NULL" tests the sum. Each of them accepts the empty operand, so in
    // criteria mode "IS NULL" can stand alone.
    g->Rule(ppNotNullTest, "NotNullTest",
            Seq({Choice({criteria, P(ppIsNullTest)}), Rep(T(pgNotnull)).Deepens()}),
            BuildPostfixTest<TSQLExpressionNotNull>);
    g->Rule(ppIsNullTest, "IsNullTest",
            Seq({Choice({criteria, P(ppIsTest)}), Rep(T(pgIsnull)).Deepens()}),
            BuildPostfixTest<TSQLExpressionIsNullOp>);
    g->Rule(ppIsTest, "IsTest",
            Seq({Choice({criteria, P(ppAdditiveExpression)}),
                 Rep(Seq({T(pgIs), Opt(T(pgNot)), Tokens({pgTrue, pgFalse, pgNull, pgUnknown})}))
                     .Deepens()}),
            BuildIsTest);
    // From this level down there is no empty operand, so a leading "-" or "+" is read as the sign
    // of a value even in criteria mode.
    g->Rule(ppAdditiveExpression, "AdditiveExpression",
            Seq({P(ppMultiplicativeExpression),
                 Rep(Seq({Tokens({pgPlus, pgMinus}),
                          Choice({P(ppMultiplicativeExpression), P(ppQuantifiedOperand)})}))
                     .Deepens()}),
            BuildArithmeticLevel);
    g->Rule(ppMultiplicativeExpression, "MultiplicativeExpression",
            Seq({P(ppPowerExpression),
                 Rep(Seq({Tokens({pgStar, pgSlash, pgPercent}),
                          Choice({P(ppPowerExpression), P(ppQuantifiedOperand)})}))
                     .Deepens()}),
            BuildArithmeticLevel);
    // Its operands are signed expressions, so a sign binds tighter than the power: "-2 ^ 2" is
    // read as "(-2) ^ 2", which is 4.
    g->Rule(ppPowerExpression, "PowerExpression",
            Seq({P(ppSignedExpression),
                 Rep(Seq({T(pgCaret), Choice({P(ppSignedExpression), P(ppQuantifiedOperand)})}))
                     .Deepens()}),
            BuildArithmeticLevel);
    // Refers to itself, so signs may follow one another. Subscripts and casts bind tighter:
    // "-x::int" negates the result of the cast.
    g->Rule(ppSignedExpression, "SignedExpression",
            Choice({Seq({Tokens({pgMinus, pgPlus}), P(ppSignedExpression)}),
                    P(ppSubscriptExpression)}),
            B::PrefixExpression);
    // Built on top of the cast level, so in "x::t[1]" the subscript applies to the result of the
    // cast.
    g->Rule(ppSubscriptExpression, "SubscriptExpression",
            Seq({P(ppCastSuffixExpression),
                 Rep(Seq({T(pgLBracket), P(ppExpression),
                          Opt(Seq({T(pgColon), P(ppExpression)})), T(pgRBracket)}))
                     .Deepens()}),
            BuildSubscriptExpression);
    g->Rule(ppCastSuffixExpression, "CastSuffixExpression",
            Seq({P(ppPrimaryExpression), Rep(Seq({T(pgDoubleColon), P(ppDataType)})).Deepens()}),
            BuildCastSuffixExpression);
    // Used after brackets and after "$" parameters. A column reference takes its own dotted names
    // and does not need it. Deepens() stands on repetitions like this one, where a round wraps the
    // expression so far, while the comma-separated lists go without it.
    const TztRule fieldSelections = Rep(Seq({T(pgDot), P(ppIdentifier)})).Deepens();
    g->Rule(ppPrimaryExpression, "PrimaryExpression",
            Choice({Seq({Choice({P(ppOperatorName),
                                 Tokens({pgEq, pgGt, pgLt, pgStar, pgSlash, pgPercent, pgCaret,
                                         pgDoubleColon, pgDot})}),
                         P(ppExpression)}),
                    Seq({T(pgLParen), P(ppExpression), T(pgRParen), fieldSelections}),
                    P(ppConstant),
                    Seq({T(pgDollar), T(pgIntNumber), fieldSelections}),
                    P(ppColumnReference),
                    P(ppFunctionCall),
                    Seq({T(pgLParen), P(ppSubQuery), T(pgRParen)}),
                    P(ppCaseExpression),
                    P(ppCastExpression),
                    P(ppSpecialFunction),
                    Seq({T(pgExists), T(pgLParen), P(ppSubQuery), T(pgRParen)}),
                    Seq({T(pgQuestion), Opt(T(pgIntNumber))}),
                    Seq({T(pgColon), Choice({P(ppIdentifier), T(pgIntNumber)})})}),
            BuildPrimaryExpression);

    // Calls.
    g->Rule(ppFunctionCall, "FunctionCall",
            Seq({Choice({P(ppQualifiedName)}), T(pgLParen),
                 Choice({T(pgStar),
                         Seq({Opt(Tokens({pgAll, pgDistinct})), P(ppFromFunctionArguments)})}),
                 T(pgRParen)}),
            BuildFunctionCall);
    // One WHEN branch, used once as a required item and once in a repetition, so that a CASE has
    // at least one branch.
    const TztRule when = Seq({T(pgWhen), P(ppExpression), T(pgThen), P(ppExpression)});
    // The two alternatives are "CASE x WHEN ..." with a value to compare, and "CASE WHEN ..." with
    // conditions only.
    g->Rule(ppCaseExpression, "CaseExpression",
            Seq({T(pgCase),
                 Choice({Seq({P(ppExpression), when, Rep(when)}), Seq({when, Rep(when)})}),
                 Opt(Seq({T(pgElse), P(ppExpression)})), T(pgEnd)}),
            B::CaseExpression);
    g->Rule(ppCastExpression, "CastExpression",
            Seq({T(pgCast), T(pgLParen), P(ppExpression), T(pgAs), P(ppDataType), T(pgRParen)}),
            B::CastExpression);
    g->Rule(ppSpecialFunction, "SpecialFunction",
            Choice({P(ppExtractFunction), P(ppLengthFunction)}), ChosenNode);
    g->Rule(ppExtractFunction, "ExtractFunction",
            Seq({T(pgExtract), T(pgLParen), P(ppExtractField), T(pgFrom), P(ppExpression),
                 T(pgRParen)}),
            B::ExtractFunction);
    g->Rule(ppLengthFunction, "LengthFunction",
            Seq({Tokens({pgCharLength, pgCharacterLength, pgOctetLength, pgBitLength}),
                 T(pgLParen), P(ppExpression), T(pgRParen)}),
            BuildLengthFunction);
    g->Rule(ppExtractField, "ExtractField", Choice({P(ppDateTimeField), P(ppTimeZoneField)}),
            ChosenNode);
    g->Rule(ppDateTimeField, "DateTimeField", Choice({P(ppNonSecondField), T(pgSecond)}),
            B::ExtractDateTimeField);
    g->Rule(ppTimeZoneField, "TimeZoneField", Tokens({pgTimezoneHour, pgTimezoneMinute}),
            B::ExtractTimeZoneField);
    // SECOND is kept out of this rule because an interval may give it a precision in places where
    // the other fields have none, and a scale as well when it stands alone.
    g->Rule(ppNonSecondField, "NonSecondField",
            Tokens({pgYear, pgMonth, pgDay, pgHour, pgMinute}), B::ExtractNonSecondField);

    // Constants.
    g->Rule(ppConstant, "Constant",
            Choice({T(pgIntNumber), T(pgRealNumber), T(pgNull), T(pgTrue), T(pgFalse),
                    T(pgBitString), T(pgHexString), P(ppStringConstant),
                    P(ppIntervalConstant)}),
            BuildConstant);
    g->Rule(ppStringConstant, "StringConstant",
            Tokens({pgString, pgUnicodeString, pgEscapeString}), BuildStringConstant);
    g->Rule(ppIntervalConstant, "IntervalConstant",
            Seq({T(pgInterval), Opt(Tokens({pgPlus, pgMinus})), P(ppStringConstant),
                 Opt(P(ppIntervalQualifier))}),
            BuildIntervalConstant);
    g->Rule(ppIntervalQualifier, "IntervalQualifier",
            Choice({Seq({P(ppIntervalStartField), T(pgTo), P(ppIntervalEndField)}),
                    P(ppSingleIntervalField)}),
            BuildIntervalQualifier);
    const TztRule precision = Seq({T(pgLParen), T(pgIntNumber), T(pgRParen)});
    // Having the scale as an optional item keeps this sequence at four items against three above.
    // AddPrecision tells them apart by that count, so neither shape can gain an item without a
    // change there.
    const TztRule precisionAndScale = Seq(
        {T(pgLParen), T(pgIntNumber), Opt(Seq({T(pgComma), T(pgIntNumber)})), T(pgRParen)});
    g->Rule(ppIntervalStartField, "IntervalStartField",
            Seq({P(ppNonSecondField), Opt(precision)}), BuildIntervalStartField);
    g->Rule(ppIntervalEndField, "IntervalEndField",
            Choice({P(ppNonSecondField), Seq({T(pgSecond), Opt(precision)})}),
            BuildIntervalEndField);
    g->Rule(ppSingleIntervalField, "SingleIntervalField",
            Choice({Seq({P(ppNonSecondField), Opt(precision)}),
                    Seq({T(pgSecond), Opt(precisionAndScale)})}),
            BuildSingleIntervalField);
    // The position of a type here selects its spelling in kPlainTypes and kLengthTypes, so a new
    // type needs an entry at the same place. A bare TIME or TIMESTAMP fits the plain group and
    // also the last alternative with its options left out; both store the same word.
    g->Rule(ppDataType, "DataType",
            Choice({P(ppUserTypeName),
                    Choice({T(pgBigint), T(pgInt8), T(pgBigserial), T(pgSerial8), T(pgInt),
                            T(pgInt4), T(pgInteger), T(pgBool), T(pgBoolean), T(pgBox),
                            T(pgBytea), T(pgCidr), T(pgCircle), T(pgDate),
                            Seq({T(pgDouble), T(pgPrecision)}), T(pgFloat8), T(pgInet),
                            T(pgLine), T(pgLseg), T(pgMacaddr), T(pgMoney), T(pgPath),
                            T(pgPoint), T(pgPolygon), T(pgReal), T(pgFloat4), T(pgSmallint),
                            T(pgInt2), T(pgSerial), T(pgSerial4), T(pgText), T(pgTime),
                            T(pgTimetz), T(pgTimestamp), T(pgTimestamptz)}),
                    Seq({Choice({Seq({T(pgBit), Opt(T(pgVarying))}), T(pgVarbit),
                                 Seq({Tokens({pgChar, pgCharacter}), Opt(T(pgVarying))}),
                                 T(pgInterval), T(pgFloat), T(pgNchar), T(pgNvarchar),
                                 T(pgVarchar), T(pgBinary), T(pgVarbinary),
                                 Seq({T(pgBinary), T(pgVarying)})}),
                         Opt(precision)}),
                    Seq({Tokens({pgDecimal, pgNumeric}), Opt(precisionAndScale)}),
                    Seq({Tokens({pgTime, pgTimestamp}), Opt(precision),
                         Opt(Seq({Tokens({pgWithout, pgWith}), T(pgTime), T(pgZone)}))})}),
            BuildDataType);

    // Statements.
    g->Rule(ppQueryStatement, "QueryStatement",
            Seq({P(ppUnionQuery), Opt(P(ppOrderByClause)), Opt(P(ppLimitClause)),
                 Opt(P(ppOffsetClause)), Opt(T(pgSemicolon))}),
            BuildQueryStatement);
    g->Rule(ppSubQuery, "SubQuery",
            Seq({P(ppUnionQuery), Opt(P(ppOrderByClause)), Opt(P(ppLimitClause)),
                 Opt(P(ppOffsetClause))}),
            BuildSubQuery);
    // UNION, EXCEPT and INTERSECT share one repetition, so the grammar gives none of them a level
    // of its own; brackets around an operand do the grouping.
    g->Rule(ppUnionQuery, "UnionQuery",
            Seq({P(ppUnionOperand), Rep(Seq({Tokens({pgUnion, pgExcept, pgIntersect}),
                                             Opt(T(pgAll)), P(ppUnionOperand)}))}),
            B::UnionQuery);
    g->Rule(ppUnionOperand, "UnionOperand",
            Choice({P(ppSelectBlock), Seq({T(pgLParen), P(ppUnionQuery), T(pgRParen)})}),
            B::QueryTerm);
    // INTO is admitted only where the gate allows it. The order of the items is the one
    // BuildSelectBlock and the shared clause reader count on.
    g->Rule(ppSelectBlock, "SelectBlock",
            Seq({P(ppSelectClause), Opt(P(ppIntoClause)).Gate(B::IntoClauseAllowed),
                 Opt(P(ppFromClause)), Opt(Seq({T(pgWhere), P(ppExpression)})),
                 Opt(P(ppGroupByClause)), Opt(Seq({T(pgHaving), P(ppExpression)}))}),
            BuildSelectBlock);
    g->Rule(ppSelectClause, "SelectClause",
            Seq({T(pgSelect), Opt(Tokens({pgAll, pgDistinct})), P(ppSelectList)}),
            BuildSelectClause);
    // The whole list is optional, so an unfinished "SELECT FROM t" still parses.
    g->Rule(ppSelectList, "SelectList",
            Opt(Seq({P(ppSelectItem), Rep(Seq({T(pgComma), P(ppSelectItem)}))})),
            B::SelectList);
    g->Rule(ppSelectItem, "SelectItem",
            Choice({T(pgStar), Seq({P(ppQualifiedObjectName), T(pgDotStar)}),
                    Seq({P(ppExpression), Opt(Seq({T(pgAs), P(ppColumnAlias)}))})}),
            BuildSelectItem);
    g->Rule(ppColumnAlias, "ColumnAlias", P(ppIdentifier), B::ColumnAliasName);
    g->Rule(ppIntoClause, "IntoClause",
            Seq({T(pgInto), Opt(Tokens({pgTemporary, pgTemp})), Opt(T(pgTable)),
                 P(ppQualifiedName)}),
            BuildIntoClause);

    // FROM.
    g->Rule(ppFromClause, "FromClause", Seq({T(pgFrom), Opt(P(ppFromList))}), B::FromClause);
    g->Rule(ppFromList, "FromList", Seq({P(ppFromSource), Rep(P(ppJoinPart))}),
            B::FromItemList);
    // The join words may be missing when JOIN follows directly, so a bare JOIN is a join type too.
    // After LEFT, RIGHT or FULL the word OUTER can be omitted under the same condition.
    const TztRule joinType = Choice({
        Choice({T(pgInner),
                Seq({Tokens({pgLeft, pgRight, pgFull}),
                     Opt(T(pgOuter)).Absent(KeepIfNext(pgJoin))})}),
        Alt(Empty()).Keep(KeepIfNext(pgJoin)),
    });
    // Further joins may come before the ON of the present one. In "a JOIN b JOIN c ON x ON y" the
    // part for c takes "ON x", and "ON y" then closes the join with b, so the joins nest.
    g->Rule(ppJoinPart, "JoinPart",
            Choice({Seq({T(pgComma), P(ppFromSource)}),
                    Seq({T(pgCross), T(pgJoin), P(ppFromSource)}),
                    Seq({joinType, T(pgJoin), P(ppFromSource),
                         Opt(Seq({P(ppJoinPart), Rep(P(ppJoinPart)).Absent(KeepIfNext(pgOn))}))
                             .Absent(KeepIfNext(pgOn)),
                         T(pgOn), P(ppExpression)})}),
            B::JoinPart);
    // A subquery must have an alias, while tables and functions may do without. The opening
    // bracket is shared by the bracketed join and the subquery, so the choice between them is made
    // after it.
    g->Rule(ppFromSource, "FromSource",
            Choice({Seq({T(pgLParen),
                         Choice({Seq({P(ppFromList), T(pgRParen)}),
                                 Seq({P(ppSubQuery), T(pgRParen), P(ppObjectAlias)})})}),
                    Seq({P(ppQualifiedObjectName), T(pgLParen), P(ppFromFunctionArguments),
                         T(pgRParen), Opt(P(ppObjectAlias))}),
                    Seq({P(ppQualifiedObjectName), Opt(P(ppObjectAlias))})}),
            B::FromSource);
    // The list may be empty, as in "f()". Calls in expressions and functions in FROM both use this
    // rule, so its mode switch covers the two.
    g->Rule(ppFromFunctionArguments, "FromFunctionArguments",
            Opt(Seq({P(ppExpression), Rep(Seq({T(pgComma), P(ppExpression)}))})),
            B::ArgumentList);
    // Arguments are complete expressions even when the surrounding text is a criterion, so a left
    // operand is required until the list ends, and then the earlier mode returns.
    g->Scope(ppFromFunctionArguments, EnterFullMode, LeaveFullMode);
    // AS can be left out only where a name follows, which keeps the rule from matching on the word
    // that opens the next clause.
    g->Rule(ppObjectAlias, "ObjectAlias",
            Seq({Opt(T(pgAs)).Absent(KeepIfNextIn(ident)), P(ppIdentifier)}), B::ObjectAlias);

    // The other clauses.
    g->Rule(ppGroupByClause, "GroupByClause",
            Seq({T(pgGroup), T(pgBy), P(ppExpression), Rep(Seq({T(pgComma), P(ppExpression)}))}),
            BuildGroupByClause);
    g->Rule(ppOrderByClause, "OrderByClause",
            Seq({T(pgOrder), T(pgBy), P(ppOrderByItem),
                 Rep(Seq({T(pgComma), P(ppOrderByItem)}))}),
            B::OrderByClause);
    g->Rule(ppOrderByItem, "OrderByItem",
            Seq({P(ppExpression), Opt(Tokens({pgAsc, pgDesc})),
                 Opt(Seq({T(pgNulls), Tokens({pgFirst, pgLast})}))}),
            BuildOrderByItem);
    g->Rule(ppLimitClause, "LimitClause", Seq({T(pgLimit), T(pgIntNumber)}), BuildLimitClause);
    g->Rule(ppOffsetClause, "OffsetClause", Seq({T(pgOffset), T(pgIntNumber)}),
            BuildOffsetClause);

    // Lets a fragment be parsed alone, starting at the matching rule. A general expression and a
    // search condition start at the same production; an omitted left operand is governed by the
    // parser's mode, not by the entry.
    g->Entry(etSelectStatement, ppQueryStatement);
    g->Entry(etObjectName, ppQualifiedObjectName);
    g->Entry(etExpression, ppExpression);
    g->Entry(etSelectItem, ppSelectItem);
    g->Entry(etSearchCondition, ppExpression);
    g->Entry(etFromObject, ppFromSource);
    g->Entry(etIdentifier, ppIdentifier);
    // Comes after the last rule and entry, so the grammar is complete when it is finalized and
    // handed out.
    g->Finalize();
    return g;
}

} // namespace

// Builds the grammar on the first call and returns the same object from then on. It is not freed,
// and it is returned as const because parsers share it; anything that differs between parsers has
// to live on the parser.
const TztGrammar &PGSQLGrammar()
{
    static const TztGrammar *grammar = MakeGrammar();
    return *grammar;
}

PGSQLParser::PGSQLParser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : TztGrammarParser(PGSQLGrammar(), scanner, context)
{
}

// Replaces the whole list. The grammar reads it through a pointer while parsing, so it should be
// set before a parse begins and left alone until it ends.
void PGSQLParser::SetComparisonOperators(const QStringList &operators)
{
    m_comparisonOperators = operators;
}

} // namespace Qb
