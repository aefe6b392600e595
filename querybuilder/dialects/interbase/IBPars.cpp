/*
 * Holds the InterBase grammar and the builders that turn its matches into syntax tree nodes.
 * MakeIBGrammar states each rule with a token shape and a builder; a builder picks parts by
 * position in a sequence and by alternative number, so a rule and its builder have to change
 * together. Clauses the shared nodes have no field for, such as FOR UPDATE, PLAN, TRANSACTION and
 * FIRST/SKIP, go into the dialect's extenders, which must be attached to the node by then. The
 * grammar is built once, on first use, and shared by the parsers.
 */
#include "querybuilder/dialects/interbase/IBPars.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztGrammarBuilders.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/interbase/IBFamily.h"
#include "querybuilder/dialects/interbase/IBScan.h"
#include "querybuilder/dialects/interbase/ztIBSynProvider.h"

namespace Qb {

namespace {

using namespace Qb::G;

// ---- token-kind sets --------------------------------------------------------------------

/// The kinds an Identifier can be: names and the few keywords allowed as names.
const std::initializer_list<int> kIdentifierKinds = {ibIdent, ibQuotedIdent, ibAvg, ibCount,
                                                     ibMax,   ibMin,         ibSum, ibTrue,
                                                     ibFalse};

// The set form of the identifier kinds. The lookahead tests use it to decide whether an optional
// part before a name, such as a qualifier or AS, may be left out.
TztKindSet IdentifierStart()
{
    return TztKindSet(kIdentifierKinds);
}

/// The kinds with which an Expression can begin.
TztKindSet ExpressionStart()
{
    // Function calls need no entry of their own: they begin with a name, and COUNT, SUM and the
    // other aggregates are already identifier kinds. A kind that gains a place at the start of
    // Factor, Primary or Literal belongs here too, or the argument list tests will not recognise
    // it.
    TztKindSet s = IdentifierStart();
    for (int kind : {ibIntNumber, ibRealNumber, ibHexNumber, ibString, ibNull, ibUser,
                     ibRdbDbKey, ibLParen, ibPlus, ibMinus, ibTilde, ibQuestion, ibColon,
                     ibCast})
        s.Add(kind);
    return s;
}

/// The tokens before which a criteria cell may leave its left operand out.
TztKindSet TailStart()
{
    // These are the first tokens of the alternatives of the condition tail, with NOT standing for
    // the negated ones. A new predicate needs its first word here, or it can be read only after a
    // written operand.
    return TztKindSet{ibEq,   ibLt, ibGt,       ibLe, ibGe,      ibNotLt,   ibNotGt,    ibNe,
                      ibNe2,  ibLike, ibNot,    ibIs, ibStarting, ibIn,     ibBetween,
                      ibContaining};
}

// Gate for the grammar alternatives meant for criteria cells, where "> 5" or "LIKE 'A%'" stands
// without its column. It asks the running parser, so one shared grammar serves both full
// statements and cells.
bool LeftOperandImplied(const TztBaseParser &parser)
{
    return !parser.RequireLeftOperand;
}

TztBaseSQLContext *Ctx(TztBuild &b)
{
    return b.Context();
}

// Fixes the dialect name used in the error. A missing extender raises instead of giving null,
// which is why the builders below use the result without a test.
template <class TExtender>
TExtender *ExtenderOf(TastNode *node)
{
    return IBFamily::ExtenderOf<TExtender>(node, "InterBase");
}

// ---- builders: names --------------------------------------------------------------------

TastNode *BuildColumnRef(TztBuild &b, TztMatch m, TastNode *target)
{
    // A caller may pass a column node to be filled, and it must then be a TSQLObjectColumn, since
    // the cast is unchecked. The optional qualifier goes in before the name: T.ID gives the parts
    // T and ID, in that order.
    auto *column = target ? static_cast<TSQLObjectColumn *>(target) : new TSQLObjectColumn(Ctx(b));
    Builders::AppendNestedParts(b, m[0], column);
    column->AppendPart(b.Node(m[1]));
    return column;
}

// ---- builders: expressions --------------------------------------------------------------

/// ( "(" Expression ")" | Literal | ColumnRef | FunctionCall | "(" SubQuery ")" |
/// CastExpression | "?" [ integer ] | ":" ( Identifier | integer ) )
TastNode *BuildPrimary(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    // The case numbers are the positions in the Primary rule. Alternatives 0 and 4 both open with
    // "(", one holding an expression and the other a subquery, and s[1] steps over that bracket.
    // Literals, calls and CAST fall to the default, because their own rules have already made the
    // node.
    switch (m.Alt()) {
    case 0:
        return NewWithOperand<TSQLExpressionBrackets>(c, b.Node(s[1]));
    case 2: {
        auto *column = new TSQLExpressionColumn(c);
        column->Column = b.NodeAs<TSQLObjectColumn>(s);
        return column;
    }
    case 4: {
        auto *select = new TSQLExpressionSelect(c);
        select->Statement = b.NodeAs<TSQLSubSelectStatement>(s[1]);
        return select;
    }
    case 6:
        return IBFamily::NewPositionalParameter(b, s);
    case 7:
        return IBFamily::NewNamedParameter(b, s, QStringLiteral(":"));
    default:   // literal, call, CAST: their own node
        return b.Node(s);
    }
}

/// ( integer | float | NULL | string | hex | USER | RDB$DB_KEY )
TastNode *BuildLiteral(TztBuild &b, TztMatch m, TastNode *)
{
    auto *constant = new TSQLExpressionConstant(Ctx(b));
    const QString text = m.Body().Text();
    // The numbers follow the token order of the Literal rule. Integers, floats and hex numbers (0,
    // 1 and 4) share the default and keep their source text, while the keyword constants get one
    // fixed spelling whatever the source used.
    switch (m.Alt()) {
    case 2:
        constant->AddKeyword(QStringLiteral("Null"));
        break;
    case 3:
        constant->AddString(text);
        break;
    case 5:
        constant->AddKeyword(QStringLiteral("User"));
        break;
    case 6:
        constant->AddKeyword(QStringLiteral("RDB$DB_Key"));
        break;
    default:
        constant->AddNumber(text);
        break;
    }
    return constant;
}

// ---- builders: conditions ---------------------------------------------------------------

/// The shared predicate forms, and SINGULAR, CONTAINING and STARTING [WITH] of InterBase.
TastNode *BuildConditionPrimary(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    if (m.Alt() == 3) {
        auto *singular = new TSQLExpressionSingular(c);
        singular->Statement = b.NodeAs<TSQLSubSelectStatement>(s[2]);
        return singular;
    }
    // Alternative 1 is an operand with a tail, and tails 6 and 7 are CONTAINING and STARTING, the
    // two the shared predicate builder is not given. Inserting a tail before them would shift this
    // limit.
    if (m.Alt() == 1 && s[1].Alt() >= 6) {
        // Operand alternative 0 is the empty one of a criteria cell, so the left side stays null
        // there and the node stands for a test whose operand is implied.
        TastNode *left = s[0].Alt() == 1 ? b.Node(s[0].Body()) : nullptr;
        TztMatch t = s[1].Body();
        if (s[1].Alt() == 6) {
            auto *node = new Interbase::TSQLExpressionContaining(c);
            node->Operand = left;
            node->Negated = t[0].Present();
            node->SecondOperand = b.Node(t[2]);
            return node;
        }
        auto *node = new Interbase::TSQLExpressionStarting(c);
        node->Operand = left;
        node->Negated = t[0].Present();
        // The optional WITH has its own place in the sequence, so the searched expression is t[3]
        // here but t[2] for CONTAINING. Whether WITH was written is kept on the node; NAME
        // STARTING 'A' and NAME STARTING WITH 'A' differ in this flag alone.
        node->WithWritten = t[2].Present();
        node->SecondOperand = b.Node(t[3]);
        return node;
    }
    return Builders::PredicateOf(b, m, Builders::IsNullNode);
}

// ---- builders: statements ---------------------------------------------------------------

TastNode *BuildSelectStatement(TztBuild &b, TztMatch m, TastNode *)
{
    // The smart pointer owns the statement until release, because building a clause or finding the
    // extender can raise and the half-built node must then be freed.
    TastPtr<TSQLSelectStatement> statement(new TSQLSelectStatement(Ctx(b)));
    // The query expression is built into this statement instead of a node of its own, so the union
    // parts end up directly on it.
    b.Node(m[0], statement.get());
    if (m[1].Present())
        statement->OrderBy = b.NodeAs<TSQLOrderByClause>(m[1].Body());
    if (m[2].Present())
        ExtenderOf<TIBSQLSelectStatementExtender>(statement.get())->ForUpdate =
            b.NodeAs<TIBSQLForUpdateClause>(m[2].Body());
    return statement.release();
}

/// FOR UPDATE [ OF ColumnRef { "," ColumnRef } ]
TastNode *BuildForUpdateClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new TIBSQLForUpdateClause(Ctx(b));
    IBFamily::AppendForUpdateColumns(b, m, clause);
    return clause;
}

// ---- builders: the select block ---------------------------------------------------------

TastNode *BuildQuerySpecification(TztBuild &b, TztMatch m, TastNode *)
{
    // Held by a smart pointer for the same reason as the statement: the extender lookup for PLAN
    // can raise. Part 5 of the rule is the optional PLAN group, and index 1 in its body steps over
    // the keyword.
    TastPtr<TSQLSubQuerySelectExpression> block(new TSQLSubQuerySelectExpression(Ctx(b)));
    Builders::ReadSelectBlockParts(b, m, block.get());
    if (m[5].Present())
        ExtenderOf<TIBSQLSubQuerySelectExpressionExtender>(block.get())->Plan =
            b.NodeAs<TIBSQLPlanExpression>(m[5].Body()[1]);
    return block.release();
}

/// SELECT [ TRANSACTION Identifier ] [ FIRST Primary [ SKIP Primary ] ] ( | ALL | DISTINCT )
/// SelectList
TastNode *BuildSelectClause(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *block = static_cast<TSQLSubQuerySelectExpression *>(target);
    // The extender is looked up only when there is a TRANSACTION name or a FIRST clause to store,
    // so a plain SELECT head does not depend on it. The block belongs to the caller that passed it
    // as target, hence the bare pointer.
    if (m[1].Present() || m[2].Present()) {
        auto *extender = ExtenderOf<TIBSQLSubQuerySelectExpressionExtender>(block);
        if (m[1].Present())
            extender->TransactionName = b.NodeAs<TastTokenIdentifier>(m[1].Body()[1]);
        if (m[2].Present())
            extender->FirstSkip = IBFamily::NewFirstSkip(b, m[2].Body());
    }
    IBFamily::ReadSelectModeAndList(b, m[3], m[4], block);
    return block;
}

// ---- builders: FROM ---------------------------------------------------------------------

TSQLJoinKind *NewJoinKind(TztBaseSQLContext *c, TztMatch type)
{
    // The join type rule puts the written kinds in alternative 0 and the empty one in alternative
    // 1, so this test tells JOIN from INNER JOIN although both give an inner join.
    if (type.Alt() == 1) {   // a plain JOIN: no INNER written back
        auto *inner = new TSQLJoinKindInner(c);
        inner->ExplicitInner = false;
        return inner;
    }
    return Builders::WrittenJoinKind(c, type.Body());
}

/// ( "," FromObject | JoinType JOIN FromObject [ JoinPart { JoinPart } ] ON SearchCondition )
TastNode *BuildJoinPart(TztBuild &b, TztMatch m, TastNode *)
{
    TztMatch s = m.Body();
    // A comma part adds no join node: the object after the comma is returned as it is and becomes
    // one more item of the FROM list.
    if (m.Alt() == 0)
        return b.Node(s[1]);
    return Builders::JoinedSource(b, s, NewJoinKind(Ctx(b), s[0]));
}

/// ( ObjectName "(" ArgumentList ")" [ ObjectAlias ] | ObjectName [ ObjectAlias ] |
/// "(" FromItemList ")" ). The bracketed joins are what the writer makes of joins nested
/// between a JOIN and its ON (and what the server reads).
TastNode *BuildFromObject(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    if (m.Alt() == 2) {
        auto *group = new TSQLFromGroup(c);
        // The bracketed list is built into the group as target, so its objects and joins become
        // the group's own items.
        b.Node(s[1], group);
        return group;
    }
    if (m.Alt() == 0)
        return Builders::FunctionSource(b, s);
    return Builders::ObjectSource(b, s);
}

// ---- builders: the access plan ----------------------------------------------------------

/// ( | JOIN | MERGE | SORT [ MERGE ] ) "(" PlanElement { "," PlanElement } ")"
TastNode *BuildPlanExpression(TztBuild &b, TztMatch m, TastNode *)
{
    auto *plan = new TIBSQLPlanExpression(Ctx(b));
    TztMatch kind = m[0];
    // Alternative 0 is a bare "(" list and leaves the kind the node was created with. SORT may be
    // followed by MERGE: SORT MERGE (A NATURAL, B NATURAL) gives pkSortMerge and two items, while
    // SORT (A NATURAL) gives pkSort and one.
    switch (kind.Alt()) {
    case 1:
        plan->PlanKind = TIBSQLPlanExpression::pkJoin;
        break;
    case 2:
        plan->PlanKind = TIBSQLPlanExpression::pkMerge;
        break;
    case 3:
        plan->PlanKind = kind.Body()[1].Present() ? TIBSQLPlanExpression::pkSortMerge
                                                  : TIBSQLPlanExpression::pkSort;
        break;
    default:
        break;
    }
    plan->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3])
        plan->AddItem(b.Node(it[1]));
    return plan;
}

/// ObjectName ( NATURAL | INDEX "(" Identifier { "," Identifier } ")" | ORDER Identifier )
TastNode *BuildPlanItem(TztBuild &b, TztMatch m, TastNode *)
{
    auto *item = new TIBSQLPlanItem(Ctx(b));
    item->TableName = b.Node(m[0]);
    TztMatch access = m[1];
    TztMatch s = access.Body();
    // The items of the node are index names, and their number depends on the access: INDEX (I1,
    // I2) adds two, ORDER I1 adds one and NATURAL adds none.
    switch (access.Alt()) {
    case 1:
        item->AccessKind = TIBSQLPlanItem::akIndex;
        item->AddItem(b.Node(s[2]));
        for (TztMatch it : s[3])
            item->AddItem(b.Node(it[1]));
        break;
    case 2:
        item->AccessKind = TIBSQLPlanItem::akOrder;
        item->AddItem(b.Node(s[1]));
        break;
    default:
        s.Text();
        item->AccessKind = TIBSQLPlanItem::akNatural;
        break;
    }
    return item;
}

// ---- builders: data types ---------------------------------------------------------------

void AddWord(TastNodeWithList *list, TztMatch token, const char *spelling, bool spaceBefore)
{
    token.Text();
    list->AddKeyword(QString::fromLatin1(spelling), spaceBefore, 2);
}

/// "(" n [ "," m ] ")" of a type: \a part is the optional group's body.
void AddPrecision(TastNodeWithList *list, TztMatch part, bool withScale)
{
    list->AddSymbol(QStringLiteral("("), false, 2);
    list->AddNumber(part[1].Text(), false, 2);
    if (withScale && part[2].Present()) {
        list->AddSymbol(QStringLiteral(","), false, 2);
        list->AddNumber(part[2].Body()[1].Text(), false, 2);
    }
    list->AddSymbol(QStringLiteral(")"), false, 2);
}

/// ( NCHAR [ VARYING ] | VARCHAR | [ NATIONAL ] ( CHAR | CHARACTER ) [ VARYING ] )
void AddCharType(TastNodeWithList *list, TztMatch type)
{
    // The alternatives match those of charType in the grammar. VARCHAR is a lone token, so t is
    // used directly there, while the others are sequences and are indexed. NATIONAL CHARACTER
    // VARYING takes the last branch and gives three words, with the space after National added by
    // hand because the next word is written without one.
    TztMatch t = type.Body();
    switch (type.Alt()) {
    case 0:
        AddWord(list, t[0], "NChar", false);
        if (t[1].Present())
            AddWord(list, t[1].Body(), "Varying", true);
        return;
    case 1:
        AddWord(list, t, "VarChar", false);
        return;
    default:
        if (t[0].Present()) {
            AddWord(list, t[0].Body(), "National", false);
            list->AddSpace(2);
        }
        AddWord(list, t[1].Body(), t[1].Alt() == 0 ? "Char" : "Character", false);
        if (t[2].Present())
            AddWord(list, t[2].Body(), "Varying", true);
        return;
    }
}

TastNode *BuildDataType(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 0)
        return b.Node(m.Body());
    TztBaseSQLContext *c = Ctx(b);
    auto *type = new TSQLTypeStandard(c);
    auto *list = new TastNodeWithList(c);
    type->TypeTokens = list;
    TztMatch s = m.Body();
    // Indexed by the alternative number of the DataType rule, for the types made of one word. The
    // empty entries 0 and 4 keep the numbering: a user type has returned before this point and
    // DOUBLE PRECISION has its own case. A one-word type added to the rule needs its entry at the
    // same position.
    static const char *const words[] = {"", "SmallInt", "Integer", "Float", "", "Date",
                                        "Time", "TimeStamp", "BLOb"};
    switch (m.Alt()) {
    case 4:
        AddWord(list, s[0], "Double", false);
        AddWord(list, s[1], "Precision", true);
        break;
    case 9:
        AddCharType(list, s[0]);
        if (s[1].Present())
            AddPrecision(list, s[1].Body(), false);
        break;
    case 10:
        AddWord(list, s[0].Body(), s[0].Alt() == 0 ? "Decimal" : "Numeric", false);
        if (s[1].Present())
            AddPrecision(list, s[1].Body(), true);
        break;
    default:
        AddWord(list, s, words[m.Alt()], false);
        break;
    }
    return type;
}

TastNode *BuildUserType(TztBuild &b, TztMatch m, TastNode *)
{
    auto *type = new TSQLTypeUser(Ctx(b));
    type->TypeName = b.Node(m);
    return type;
}

// Passes on the node of the chosen alternative without a wrapper, so a plan's items are plan items
// or nested plans directly.
TastNode *BuildChosen(TztBuild &b, TztMatch m, TastNode *)
{
    return b.Node(m.Body());
}

// ---- the grammar ------------------------------------------------------------------------

TztGrammar *MakeIBGrammar()
{
    auto *g = new TztGrammar();
    const TztKindSet ident = IdentifierStart();
    TztKindSet columnAliasStart = ident;
    // A column alias may also be a string, as in SELECT A 'Total', so the test for a missing AS
    // must let a string follow.
    columnAliasStart.Add(ibString);
    const TztKindSet tailStart = TailStart();

    // Names.
    std::vector<TztRule> identifierKinds;
    // The rule is made from the same list as the lookahead set, so a keyword newly allowed as a
    // name is added in one place.
    for (int kind : kIdentifierKinds)
        identifierKinds.push_back(kind == ibQuotedIdent ? QuotedName(kind) : T(kind));
    g->Rule(ipIdentifier, "Identifier", Choice(identifierKinds),
            Builders::DoubleQuotedIdentifier);
    g->Rule(ipObjectName, "ObjectName", P(ipIdentifier), Builders::ObjectNamePart);
    // At most one qualifier is read here, whereas QualifiedName below takes a run of them. The
    // condition on the absent qualifier lets it be skipped only when a name comes next.
    g->Rule(ipColumnRef, "ColumnRef",
            Seq({Opt(Seq({P(ipIdentifier), T(ibDot)})).Absent(KeepIfNextIn(ident)),
                 P(ipIdentifier)}),
            BuildColumnRef);
    g->Rule(ipQualifiedName, "QualifiedName",
            Seq({Rep(Seq({P(ipIdentifier), T(ibDot)})).Absent(KeepIfNextIn(ident)),
                 P(ipIdentifier)}),
            Builders::QualifiedName);

    // Expressions.
    g->Rule(ipExpression, "Expression",
            Seq({P(ipTerm), Rep(Seq({Tokens({ibPlus, ibMinus, ibConcat}), P(ipTerm)})).Deepens()}),
            Builders::BinaryLevel);
    // Precedence comes from the nesting of the levels: Expression joins Terms, Term joins Factors
    // and Factor takes the signs. A + B * C is therefore A plus the product, -A * B negates A
    // first, and || shares the level of + and -.
    g->Rule(ipTerm, "Term",
            Seq({P(ipFactor), Rep(Seq({Tokens({ibStar, ibSlash}), P(ipFactor)})).Deepens()}),
            Builders::BinaryLevel);
    g->Rule(ipFactor, "Factor",
            Choice({Seq({Tokens({ibMinus, ibPlus, ibTilde}), P(ipFactor)}), P(ipPrimary)}),
            Builders::PrefixExpression);
    g->Rule(ipPrimary, "Primary",
            Choice({Seq({T(ibLParen), P(ipExpression), T(ibRParen)}), P(ipLiteral),
                    P(ipColumnRef), P(ipFunctionCall),
                    Seq({T(ibLParen), P(ipSubQuery), T(ibRParen)}), P(ipCastExpression),
                    Seq({T(ibQuestion), Opt(T(ibIntNumber))}),
                    Seq({T(ibColon), Choice({P(ipIdentifier), T(ibIntNumber)})})}),
            BuildPrimary);
    g->Rule(ipLiteral, "Literal",
            Tokens({ibIntNumber, ibRealNumber, ibNull, ibString, ibHexNumber, ibUser,
                    ibRdbDbKey}),
            BuildLiteral);
    g->Rule(ipStringLiteral, "StringLiteral", T(ibString), Builders::StringLiteral);
    // An argument list may be empty, so ")" counts as a valid next token besides the starts of an
    // expression. The second set adds ALL and DISTINCT, which may stand before the arguments.
    // Since "*" is in neither, COUNT(*) is left to the star alternative.
    TztKindSet expressionOrEnd = ExpressionStart();
    expressionOrEnd.Add(ibRParen);
    TztKindSet argumentsStart = expressionOrEnd;
    argumentsStart.Add(ibAll);
    argumentsStart.Add(ibDistinct);
    g->Rule(ipFunctionCall, "FunctionCall",
            Seq({Choice({P(ipQualifiedName)}), T(ibLParen),
                 Choice({T(ibStar),
                         Alt(Seq({Opt(Tokens({ibAll, ibDistinct}))
                                      .Absent(KeepIfNextIn(expressionOrEnd)),
                                  P(ipArgumentList)}))
                             .Keep(KeepIfNextIn(argumentsStart))}),
                 T(ibRParen)}),
            Builders::FunctionCall);
    g->Rule(ipArgumentList, "ArgumentList",
            Opt(Seq({P(ipExpression), Rep(Seq({T(ibComma), P(ipExpression)}))})),
            Builders::ArgumentList);
    g->Rule(ipCastExpression, "CastExpression",
            Seq({T(ibCast), T(ibLParen), P(ipExpression), T(ibAs), P(ipDataType),
                 T(ibRParen)}),
            Builders::CastExpression);
    const TztRule precision = Seq({T(ibLParen), T(ibIntNumber), T(ibRParen)});
    const TztRule precisionAndScale =
        Seq({T(ibLParen), T(ibIntNumber),
             Opt(Seq({T(ibComma), T(ibIntNumber)})).Absent(KeepIfNext(ibRParen)),
             T(ibRParen)});
    const TztRule charType = Choice({
        Seq({T(ibNchar), Opt(T(ibVarying))}),
        T(ibVarchar),
        Seq({Opt(T(ibNational)).Absent(KeepIfNextIn({ibChar, ibCharacter})),
             Tokens({ibChar, ibCharacter}), Opt(T(ibVarying))}),
    });
    // The order of these alternatives is the numbering used by BuildDataType and its word table,
    // so append new types at the end or renumber both.
    g->Rule(ipDataType, "DataType",
            Choice({P(ipUserType), T(ibSmallint), T(ibInteger), T(ibFloat),
                    Seq({T(ibDouble), T(ibPrecision)}), T(ibDate), T(ibTime), T(ibTimestamp),
                    T(ibBlob), Seq({charType, Opt(precision)}),
                    Seq({Tokens({ibDecimal, ibNumeric}), Opt(precisionAndScale)})}),
            BuildDataType);
    g->Rule(ipUserType, "UserType", P(ipQualifiedName), BuildUserType);

    // Search conditions.
    g->Rule(ipSearchCondition, "SearchCondition",
            Seq({P(ipAndCondition), Rep(Seq({T(ibOr), P(ipAndCondition)}))}),
            Builders::OrList);
    g->Rule(ipAndCondition, "AndCondition",
            Seq({P(ipNotCondition), Rep(Seq({T(ibAnd), P(ipNotCondition)}))}),
            Builders::AndList);
    // In a criteria cell NOT LIKE 'A%' has to be one negated LIKE with an implied operand, not a
    // NOT around another condition. The prefix form is therefore dropped when the token after NOT
    // is LIKE, BETWEEN or IN, and the tail's own NOT takes the word.
    g->Rule(ipNotCondition, "NotCondition",
            Choice({Alt(Seq({T(ibNot), P(ipNotCondition)}))
                        .Drop(DropIfSecondNextIn({ibLike, ibBetween, ibIn})),
                    P(ipConditionPrimary)}),
            Builders::NotCondition);
    // The empty alternative needs both a parser that allows a missing operand and a next token
    // that can begin a tail. It must stay first, because BuildConditionPrimary takes alternative 1
    // as the written operand.
    const TztRule leftOperand =
        Choice({Alt(Empty()).Gate(LeftOperandImplied).Keep(KeepIfNextIn(tailStart)),
                P(ipExpression)});
    // Leaving NOT out is possible only if the predicate's own word is next, so LIKE, BETWEEN, IN,
    // CONTAINING and STARTING are told apart at once. After a NOT the following word decides.
    auto negatable = [](int word) { return Opt(T(ibNot)).Absent(KeepIfNext(word)); };
    // The tail numbers are read by the condition builders, so their order matters. The first form,
    // = TRUE or = FALSE, is for cells without an operand. With one written, A = TRUE takes the
    // comparison form, where TRUE is read as a name because Literal has no such kind.
    const TztRule tail = Choice({
        Alt(Seq({T(ibEq), Tokens({ibTrue, ibFalse})})).Gate(LeftOperandImplied),
        Seq({P(ipComparisonOperator),
             Choice({P(ipExpression), P(ipQuantifiedSubQuery)})}),
        Seq({T(ibIs), Opt(T(ibNot)).Absent(KeepIfNext(ibNull)), T(ibNull)}),
        Seq({negatable(ibLike), T(ibLike), P(ipExpression),
             Opt(Seq({T(ibEscape), P(ipExpression)}))}),
        Seq({negatable(ibBetween), T(ibBetween), P(ipExpression), T(ibAnd), P(ipExpression)}),
        Seq({negatable(ibIn), T(ibIn), T(ibLParen),
             Choice({P(ipSubQuery), P(ipInValueList)}), T(ibRParen)}),
        Seq({negatable(ibContaining), T(ibContaining), P(ipExpression)}),
        Seq({negatable(ibStarting), T(ibStarting), Opt(T(ibWith)), P(ipExpression)}),
    });
    // The first two alternatives can both open with "(": (A > 1) is a bracketed condition, while
    // (A) > 1 is a comparison whose operand is bracketed. What follows the bracket has to decide
    // between them.
    g->Rule(ipConditionPrimary, "ConditionPrimary",
            Choice({Seq({T(ibLParen), P(ipSearchCondition), T(ibRParen)}),
                    Seq({leftOperand, tail}),
                    Seq({T(ibExists), T(ibLParen), P(ipSubQuery), T(ibRParen)}),
                    Seq({T(ibSingular), T(ibLParen), P(ipSubQuery), T(ibRParen)})}),
            BuildConditionPrimary);
    g->Rule(ipComparisonOperator, "ComparisonOperator",
            Tokens({ibEq, ibLt, ibGt, ibLe, ibGe, ibNotLt, ibNotGt, ibNe, ibNe2}),
            Builders::ComparisonOperator);
    g->Rule(ipQuantifiedSubQuery, "QuantifiedSubQuery",
            Seq({Tokens({ibAll, ibSome, ibAny}), T(ibLParen), P(ipSubQuery), T(ibRParen)}),
            Builders::QuantifiedSubSelect);
    g->Rule(ipInValueList, "InValueList",
            Seq({P(ipExpression), Rep(Seq({T(ibComma), P(ipExpression)}))}),
            Builders::ExpressionList);

    // Statements.
    g->Rule(ipSelectStatement, "SelectStatement",
            Seq({P(ipQueryExpression), Opt(P(ipOrderByClause)), Opt(P(ipForUpdateClause)),
                 Opt(T(ibSemicolon))}),
            BuildSelectStatement);
    // Each part of a union is a bare select block. ORDER BY stands outside this rule, in the
    // statement and the subquery, so it applies to the whole union and not to its last part.
    g->Rule(ipQueryExpression, "QueryExpression",
            Seq({P(ipQuerySpecification),
                 Rep(Seq({T(ibUnion), Opt(T(ibAll)).Absent(KeepIfNext(ibSelect)),
                          P(ipQuerySpecification)}))}),
            Builders::UnionQuery);
    // A subquery shares the union and ORDER BY with the statement but has no FOR UPDATE and no
    // closing semicolon.
    g->Rule(ipSubQuery, "SubQuery", Seq({P(ipQueryExpression), Opt(P(ipOrderByClause))}),
            Builders::SubSelect);
    g->Rule(ipOrderByClause, "OrderByClause",
            Seq({T(ibOrder), T(ibBy), P(ipOrderByItem),
                 Rep(Seq({T(ibComma), P(ipOrderByItem)}))}),
            Builders::OrderByClause);
    g->Rule(ipOrderByItem, "OrderByItem",
            Seq({P(ipExpression), Opt(Tokens({ibAsc, ibDesc}))}), Builders::OrderByItem);
    g->Rule(ipForUpdateClause, "ForUpdateClause",
            Seq({T(ibFor), T(ibUpdate),
                 Opt(Seq({T(ibOf), P(ipColumnRef), Rep(Seq({T(ibComma), P(ipColumnRef)}))}))}),
            BuildForUpdateClause);

    // The select block.
    g->Rule(ipQuerySpecification, "QuerySpecification",
            Seq({P(ipSelectClause), Opt(P(ipFromClause)),
                 Opt(Seq({T(ibWhere), P(ipSearchCondition)})), Opt(P(ipGroupByClause)),
                 Opt(Seq({T(ibHaving), P(ipSearchCondition)})),
                 Opt(Seq({T(ibPlan), P(ipPlanExpression)}))}),
            BuildQuerySpecification);
    // The counts are Primary and not Expression: in SELECT FIRST 10 * FROM T the star has to be
    // the select list, not a multiplication sign. A computed count needs brackets, as in FIRST (5
    // + 5).
    g->Rule(ipSelectClause, "SelectClause",
            Seq({T(ibSelect), Opt(Seq({T(ibTransaction), P(ipIdentifier)})),
                 Opt(Seq({T(ibFirst), P(ipPrimary), Opt(Seq({T(ibSkip), P(ipPrimary)}))})),
                 Choice({Empty(), T(ibAll), T(ibDistinct)}), P(ipSelectList)}),
            BuildSelectClause);
    // The list may be empty, as may the one after FROM, so an unfinished query such as SELECT FROM
    // T still gives a tree.
    g->Rule(ipSelectList, "SelectList",
            Opt(Seq({P(ipSelectItem), Rep(Seq({T(ibComma), P(ipSelectItem)}))})),
            Builders::SelectList);
    g->Rule(ipSelectItem, "SelectItem",
            Choice({T(ibStar), Seq({P(ipObjectName), T(ibDotStar)}),
                    Seq({P(ipExpression),
                         Opt(Seq({Opt(T(ibAs)).Absent(KeepIfNextIn(columnAliasStart)),
                                  P(ipColumnAlias)}))})}),
            Builders::SelectItemAsAlias);
    g->Rule(ipColumnAlias, "ColumnAlias", Choice({P(ipIdentifier), P(ipStringLiteral)}),
            Builders::ColumnAlias);
    g->Rule(ipGroupByClause, "GroupByClause",
            Seq({T(ibGroup), T(ibBy), P(ipExpression),
                 Rep(Seq({T(ibComma), P(ipExpression)}))}),
            Builders::GroupByClause);

    // FROM.
    g->Rule(ipFromClause, "FromClause", Seq({T(ibFrom), Opt(P(ipFromItemList))}),
            Builders::FromClause);
    g->Rule(ipFromItemList, "FromItemList", Seq({P(ipFromObject), Rep(P(ipJoinPart))}),
            Builders::FromItemList);
    // The written kinds sit in a nested choice so that a plain JOIN is alternative 1 as a whole,
    // which is what NewJoinKind tests.
    const TztRule joinType = Choice({
        Choice({T(ibInner), Seq({Tokens({ibLeft, ibRight, ibFull}),
                                 Opt(T(ibOuter)).Absent(KeepIfNext(ibJoin))})}),
        Alt(Empty()).Keep(KeepIfNext(ibJoin)),
    });
    // Further joins may stand between a JOIN and its ON. In A JOIN B JOIN C ON x ON y, the part
    // JOIN C ON x is nested in the join of B, and ON y then closes the outer one. The nested run
    // may end only where ON follows.
    g->Rule(ipJoinPart, "JoinPart",
            Choice({Seq({T(ibComma), P(ipFromObject)}),
                    Seq({joinType, T(ibJoin), P(ipFromObject),
                         Opt(Seq({P(ipJoinPart), Rep(P(ipJoinPart)).Absent(KeepIfNext(ibOn))}))
                             .Absent(KeepIfNext(ibOn)),
                         T(ibOn), P(ipSearchCondition)})}),
            BuildJoinPart);
    // Both of the first two forms begin with a name; the "(" after it makes the source a call with
    // arguments, which may be none.
    g->Rule(ipFromObject, "FromObject",
            Choice({Seq({P(ipObjectName), T(ibLParen), P(ipArgumentList), T(ibRParen),
                         Opt(P(ipObjectAlias))}),
                    Seq({P(ipObjectName), Opt(P(ipObjectAlias))}),
                    Seq({T(ibLParen), P(ipFromItemList), T(ibRParen)})}),
            BuildFromObject);
    g->Rule(ipObjectAlias, "ObjectAlias",
            Seq({Opt(T(ibAs)).Absent(KeepIfNextIn(ident)), P(ipIdentifier)}),
            Builders::ObjectAlias);

    // The access plan.
    g->Rule(ipPlanExpression, "PlanExpression",
            Seq({Choice({Empty(), T(ibJoin), T(ibMerge), Seq({T(ibSort), Opt(T(ibMerge))})}),
                 T(ibLParen), P(ipPlanElement), Rep(Seq({T(ibComma), P(ipPlanElement)})),
                 T(ibRParen)}),
            BuildPlanExpression);
    // The first token decides: a plan item begins with a name, a nested plan with "(", JOIN, MERGE
    // or SORT, and none of these is an identifier kind. Through this rule plans nest, as in JOIN
    // (A NATURAL, SORT (B NATURAL)).
    g->Rule(ipPlanElement, "PlanElement", Choice({P(ipPlanItem), P(ipPlanExpression)}),
            BuildChosen);
    g->Rule(ipPlanItem, "PlanItem",
            Seq({P(ipObjectName),
                 Choice({T(ibNatural),
                         Seq({T(ibIndex), T(ibLParen), P(ipIdentifier),
                              Rep(Seq({T(ibComma), P(ipIdentifier)})), T(ibRParen)}),
                         Seq({T(ibOrder), P(ipIdentifier)})})}),
            BuildPlanItem);

    // The rules at which a parse can start, so a fragment such as one expression or one search
    // condition can be read without a statement around it.
    g->Entry(etSelectStatement, ipSelectStatement);
    g->Entry(etObjectName, ipObjectName);
    g->Entry(etExpression, ipExpression);
    g->Entry(etSelectItem, ipSelectItem);
    g->Entry(etSearchCondition, ipSearchCondition);
    g->Entry(etFromObject, ipFromObject);
    g->Entry(etIdentifier, ipIdentifier);
    // Has to follow the last rule and entry: rules refer to others by number before those are
    // defined, as Expression does to Term.
    g->Finalize();
    return g;
}

} // namespace

const TztGrammar &IBGrammar()
{
    // The local static is initialised once, even when several threads ask first at the same time.
    // The grammar is not deleted, so the reference stays valid until the process ends.
    static const TztGrammar *grammar = MakeIBGrammar();
    return *grammar;
}

// Parsers share the one constant grammar. What differs between parses, such as whether a left
// operand is required, is kept in the parser.
IBParser::IBParser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : TztGrammarParser(IBGrammar(), scanner, context)
{
}

} // namespace Qb
