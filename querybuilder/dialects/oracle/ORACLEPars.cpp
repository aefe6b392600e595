/*
 * Describes Oracle's SELECT syntax as a set of grammar rules and turns what they match into
 * syntax-tree nodes. MakeGrammar ties a rule to a builder function, which walks the match by
 * position: Alt() is the index of the chosen alternative and [n] the nth element of a sequence, so
 * a rule and its builder have to change together. Builders fetch nested nodes through b.Node,
 * either receiving a finished node or having a target filled that they pass down. Clauses the
 * shared tree has no field for go into Oracle extenders. One grammar, built on first use, serves
 * the parsers; gates consult the parser at hand.
 */
#include "querybuilder/dialects/oracle/ORACLEPars.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztGrammarBuilders.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/oracle/ORACLEScan.h"
#include "querybuilder/dialects/oracle/ztOracleSynProvider.h"

namespace Qb {

namespace {

using namespace Qb::G;
namespace B = Qb::Builders;

// ---- token-kind sets --------------------------------------------------------------------

/// The keywords that may stand where a name stands.
const std::initializer_list<int> kNonReservedKeywords = {
    orAuto,      orBase64,   orBinary,         orCast,        orKwConcat,   orCube,
    orElements,  orExpand,   orExplicit,       orFast,        orFastfirstrow, orForce,
    orHash,      orKeep,     orKeepfixed,      orLoop,        orMaxdop,     orMerge,
    orModel,     orNolock,   orPaglock,        orRaw,         orReadcommited, orReadpast,
    orReaduncommited, orRemote, orRepeatableread, orRobust,   orRollup,     orRowlock,
    orSeed,      orSerializable, orTablock,    orTablockx,    orTies,       orUpdlock,
    orViews,     orXlock,    orXml,            orXmldata,     orMonth,      orDay,
    orHour,      orMinute,   orYear,           orZone,        orAvg,        orSum,
    orCount,     orMax,      orMin,            orStdev,       orStdevp,     orVar,
    orVarp,      orTrue,     orFalse,          orRowid};

// The two name tokens plus the keywords of kNonReservedKeywords, gathered once on the first call
// and then shared by reference. MakeGrammar looks one token ahead with this set, so the list
// decides both which keywords the NonReservedKeyword rule takes as names and which ones may end a
// dotted prefix or follow an omitted AS.
const TztKindSet &IdentifierStart()
{
    static const TztKindSet set = [] {
        TztKindSet s{orIdent, orQuotedIdent};
        for (int k : kNonReservedKeywords)
            s.Add(k);
        return s;
    }();
    return set;
}

/// The kinds that can follow the left operand of a predicate.
const TztKindSet &TailStart()
{
    // These are the tokens that can open a tail in the Predicate rule. The nine comparison kinds
    // repeat those of ComparisonOperator; an operator added there but not here would not be
    // recognised in a condition that leaves out its left operand.
    static const TztKindSet set{orEq,  orNe,  orNe2,  orLe,      orNotGt, orLt, orGe,
                                orNotLt, orGt, orIs, orNot,     orLike,  orBetween, orIn};
    return set;
}

// ---- gates ------------------------------------------------------------------------------

bool LeftOperandImplied(const TztBaseParser &parser)
{
    // With RequireLeftOperand off, a condition may start at its operator, as in "> 5" or "IS
    // NULL". The flag is read from the parser passed in, so it is not frozen into the shared
    // grammar.
    return !parser.RequireLeftOperand;
}

// Passes from ParserLevel 9 upwards. It guards WITH, the hierarchical clause, CROSS JOIN, the JOIN
// ... ON form and the WAIT n of FOR UPDATE. At level 8 a FROM list can therefore be extended with
// commas only.
bool LevelAbove8(const TztBaseParser &parser)
{
    return parser.ParserLevel > 8;
}

// Passes from ParserLevel 10 upwards and guards NOCYCLE and the SEED part of SAMPLE. Level 9 thus
// reads CONNECT BY, which needs only LevelAbove8, but not CONNECT BY NOCYCLE.
bool LevelAbove9(const TztBaseParser &parser)
{
    return parser.ParserLevel > 9;
}

// ---- helpers ----------------------------------------------------------------------------

TztBaseSQLContext *Ctx(TztBuild &b)
{
    return b.Context();
}

/// The Oracle extender of \a node; the Oracle parser runs only under the Oracle provider.
template <class TExtender>
TExtender *OracleExtender(TastNode *node)
{
    // A null result means the node carries no extender of the requested type. Throwing keeps the
    // clause from being lost silently. Callers come here only once they have seen an Oracle
    // clause, so a plain query does not need the extender.
    auto *extender = node->ExtenderAs<TExtender>();
    if (!extender)
        throw EztSQLError(
            QStringLiteral("The Oracle clauses of this query need the Oracle syntax provider."),
            nullptr);
    return extender;
}

/// A keyword token passed over and stored with a fixed spelling.
void AddWord(TastNodeWithList *list, TztMatch token, const char *spelling)
{
    // The token's own text is read but not stored: a query's "oVeR" enters the list as "Over". The
    // caller must pass the spelling that belongs to the token it hands in, because nothing here
    // compares the two.
    token.Text();
    list->AddKeyword(QString::fromLatin1(spelling), false, 2);
}

// ---- builders: names --------------------------------------------------------------------

TastNode *BuildKeywordFunctionName(TztBuild &b, TztMatch m, TastNode *)
{
    // Indexed by the alternative number, so the order must stay that of the Tokens list in the
    // KeywordFunctionName rule: ALL 0, DISTINCT 1, SET 2, UNIQUE 3.
    static const char *const words[] = {"All", "Distinct", "Set", "Unique"};
    m.Body().Text();
    auto *name = new TSQLQualifiedName(Ctx(b));
    name->AddBuiltin(QString::fromLatin1(words[m.Alt()]), false, 2);
    return name;
}

/// [ "@" Identifier ]: the database link of \a name.
void SetLink(TztBuild &b, TSQLQualifiedName *name, TztMatch link)
{
    // The group's body is the pair "@" and Identifier, hence index 1. Without a link the field
    // keeps its initial state.
    if (link.Present())
        name->DatabaseLink = b.NodeAs<TastToken>(link.Body()[1]);
}

/// ( { Identifier "." } Identifier [ "@" Identifier ] | "@" Identifier ).
TastNode *BuildQualifiedName(TztBuild &b, TztMatch m, TastNode *)
{
    TztMatch s = m.Body();
    // Alternative 1 is a bare "@" Identifier: the name gets a database link and no parts at all,
    // so code that reads the last part of a qualified name must expect an empty one.
    if (m.Alt() == 1) {
        auto *name = new TSQLQualifiedName(Ctx(b));
        name->DatabaseLink = b.NodeAs<TastToken>(s[1]);
        return name;
    }
    // The null target makes the shared builder create the node. The sequence holds the dotted
    // prefix at 0, the final identifier at 1 and the link at 2.
    auto *name = static_cast<TSQLQualifiedName *>(B::QualifiedName(b, s, nullptr));
    SetLink(b, name, s[2]);
    return name;
}

// Fills the database object the caller passes, or makes one when the target is null. Unlike
// QualifiedName this rule has a single form, so the elements are read from m directly and not from
// m.Body().
TastNode *BuildQualifiedObjectName(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *name =
        target ? static_cast<TSQLDatabaseObject *>(target) : new TSQLDatabaseObject(Ctx(b));
    B::QualifiedName(b, m, name);
    SetLink(b, name, m[2]);
    return name;
}

/// { Identifier "." } ( Identifier | ROWNUM ) [ "@" Identifier ] [ "(" "+" ")" ].
TastNode *BuildColumnReference(TztBuild &b, TztMatch m, TastNode *)
{
    // For "scott.emp.sal@lnk(+)" the loop appends scott and emp, the choice at m[1] appends sal,
    // the link becomes lnk and m[3] sets OuterJoinMark. The mark is kept as a flag, not as tokens.
    auto *column = new TSQLObjectColumn(Ctx(b));
    for (TztMatch it : m[0])
        column->AppendPart(b.Node(it[0]));
    if (m[1].Alt() == 0) {
        column->AppendPart(b.Node(m[1].Body()));
    } else {
        // ROWNUM has its own token kind, which is not among the identifier kinds, so it is stored
        // as a keyword with fixed spelling instead of going through AppendPart.
        m[1].Body().Text();
        column->InsertKeyword(0, QStringLiteral("RowNum"), false, 2);
    }
    SetLink(b, column, m[2]);
    column->OuterJoinMark = m[3].Present();
    return column;
}

// ---- builders: conditions ---------------------------------------------------------------

TSQLExpressionIs *NewIs(TztBaseSQLContext *context, TztMatch word)
{
    // Handed to B::PredicateOf as the factory for IS tests. The cases follow the choice after IS
    // in the tail rule: NULL 0, NAN 1, EMPTY 2. The fourth, OF, is caught by BuildPredicate
    // beforehand, so the default branch stands for EMPTY.
    word.Body().Text();
    switch (word.Alt()) {
    case 0:
        return new TSQLExpressionIsNull(context);
    case 1:
        return new TSQLExpressionIsNaN(context);
    default:
        return new TSQLExpressionIsEmpty(context);
    }
}

/// IS [ NOT ] OF [ TYPE ] "(" TypeTestItem { "," TypeTestItem } ")".
TastNode *BuildIsOfType(TztBuild &b, TastNode *left, TztMatch tail)
{
    // The left operand is null when the condition omitted it. In tail, 1 is the optional NOT and 2
    // the choice whose body is the OF sequence; there, 1 is TYPE, 3 the first type and 4 the
    // repeated ", type" pairs.
    TztBaseSQLContext *c = Ctx(b);
    auto *node = NewWithOperand<TSQLExpressionIsOfType>(c, left);
    TastPtr<TSQLExpressionIsOfType> owned(node);
    node->Negated = tail[1].Present();
    TztMatch of = tail[2].Body();
    node->TypeKeyword = of[1].Present();
    auto *types = new TastNodeWithList(c);
    node->Types = types;
    types->AddItem(b.Node(of[3]));
    for (TztMatch it : of[4])
        types->AddItem(b.Node(it[1]));
    return owned.release();
}

// Intercepts the one form the shared builder is not given a factory for, IS [NOT] OF, and leaves
// the rest to B::PredicateOf. NewIs supplies the nodes for the other IS tests.
TastNode *BuildPredicate(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 1) {
        TztMatch s = m.Body();
        TztMatch tail = s[1];
        // In the Predicate rule tail 2 is the IS form, and the choice at its index 2 has OF as
        // number 3. "x IS NOT OF (t)" gives tail.Alt() 2 and inner Alt() 3. Reordering either
        // choice would send the match to the wrong builder.
        if (tail.Alt() == 2 && tail.Body()[2].Alt() == 3) {
            // Operand alternative 0 is the empty one allowed when the left side is implied, so
            // there is no node to build and null is passed on.
            TastNode *left = s[0].Alt() == 1 ? b.Node(s[0].Body()) : nullptr;
            return BuildIsOfType(b, left, tail.Body());
        }
    }
    return B::PredicateOf(b, m, NewIs);
}

/// ( ALL | SOME | ANY ) "(" ( SubQuery | ExpressionList ) ")" into the comparison the caller
/// made; a list makes a set comparison that takes the caller's operand and operator over.
TastNode *BuildQuantifiedSubQuery(TztBuild &b, TztMatch m, TastNode *target)
{
    // The target must be the comparison node the caller has already given its operand and
    // operator. Only the subquery form returns that same node, so the caller has to go on with the
    // returned pointer and forget the one it passed.
    auto *made = static_cast<TSQLExpressionCompWithSubQuery *>(target);
    TztMatch content = m[2];
    if (content.Alt() == 0) {
        made->Quantifier = m[0].Alt();
        made->Statement = b.NodeAs<TSQLSubSelectStatement>(content.Body());
        return made;
    }
    auto *node = new TSQLExpressionCompWithSetSetOfExpressions(Ctx(b));
    // Quantifier holds the position in the Tokens list, in both branches: ALL 0, SOME 1, ANY 2.
    node->Quantifier = m[0].Alt();
    // Operand and operator are taken out before the old comparison is destroyed. Nodes own their
    // children, so destroying it first would free both along with it.
    node->Operand = made->Operand.Take();
    node->Operator = made->Operator.Take();
    DestroyNode(made);
    node->SetExpression = b.NodeAs<TastNodeWithList>(content.Body());
    return node;
}

// Yields a list holding the type, preceded by "Only" and a space when ONLY was written. The list
// form lets both variants sit as one item in the Types list of an IS OF test.
TastNode *BuildTypeTestItem(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TastNodeWithList(Ctx(b));
    if (m[0].Present()) {
        AddWord(list, m[0].Body(), "Only");
        list->AddSpace(2);
    }
    list->AddItem(b.Node(m[1]));
    return list;
}

// ---- builders: expressions --------------------------------------------------------------

TastNode *BuildPrimaryExpression(TztBuild &b, TztMatch m, TastNode *)
{
    // The case numbers are positions in the PrimaryExpression choice: 0 brackets, 3 column, 5
    // subquery, 10 to 12 the three parameter kinds, 13 PRIOR. Inserting an alternative in the rule
    // shifts the ones after it, and the default branch would then accept them without complaint.
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        return NewWithOperand<TSQLExpressionBrackets>(c, b.Node(s[1]));
    case 3: {
        // The rule yields a bare TSQLObjectColumn, which other rules such as FOR UPDATE OF use
        // directly. As an operand it has to be wrapped in an expression node.
        auto *column = new TSQLExpressionColumn(c);
        column->Column = b.NodeAs<TSQLObjectColumn>(s);
        return column;
    }
    case 5: {
        auto *select = new TSQLExpressionSelect(c);
        select->Statement = b.NodeAs<TSQLSubSelectStatement>(s[1]);
        return select;
    }
    case 10:
    case 11:
    case 12:
        return B::PrefixedParameter(c, s.Text());
    case 13: {
        // PRIOR is kept as a plain node list of the word, a space and its operand, so it needs no
        // expression class of its own.
        auto *node = new TSQLExpressionNodesList(c);
        auto *list = new TastNodeWithList(c);
        node->ListNode = list;
        s[0].Text();
        list->AddBuiltin(QStringLiteral("Prior"), false, 2);
        list->AddSpace(2);
        list->AddItem(b.Node(s[1]));
        return node;
    }
    default:
        // The remaining alternatives are single rules whose builders already return an expression,
        // so their node is passed up as it is.
        return b.Node(s);
    }
}

// The rule asks for at least two expressions, at 1 and 3, with further ones in the repetition at
// 4. A single bracketed value such as "(a)" is the bracket form of PrimaryExpression instead,
// while "(a, b, c)" gives one row with three items.
TastNode *BuildRowValue(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *row = new TSQLExpressionExpressionsList(c);
    auto *items = new TSQLExpressionsList(c);
    row->Items = items;
    items->AddItem(b.Node(m[1]));
    items->AddItem(b.Node(m[3]));
    for (TztMatch it : m[4])
        items->AddItem(b.Node(it[1]));
    return row;
}

// Fills one constant node from any of the twelve alternatives of the Constant rule. The node is
// held by an owning pointer until it is returned, so it is freed if a nested build throws.
TastNode *BuildConstant(TztBuild &b, TztMatch m, TastNode *)
{
    auto *constant = new TSQLExpressionConstant(Ctx(b));
    TastPtr<TSQLExpressionConstant> owned(constant);
    TztMatch s = m.Body();
    // The shared builder must claim the alternatives below 6, that is numbers, NULL, strings, hex
    // numbers and ODBC dates. The default branch further down subtracts 7 and would index before
    // its table if one of them got through.
    if (B::AddCommonConstant(b, m, constant))
        return owned.release();
    switch (m.Alt()) {
    case 6:
        // The interval rule writes into this constant instead of returning a node of its own,
        // which is why the constant goes along as the target and the result is not used.
        b.Node(s, constant);
        break;
    case 11:
        s.Text();
        constant->AddBuiltin(QStringLiteral("Level"));
        break;
    default: {
        static const char *const words[] = {"SysDate", "UId", "User", "RowId"};
        s.Text();
        // The table starts at alternative 7: SYSDATE is 7 and takes index 0, ROWID is 10 and takes
        // index 3. LEVEL, at 11, lies past the end and has its own case because it is added as a
        // builtin.
        constant->AddKeyword(QString::fromLatin1(words[m.Alt() - 7]));
        break;
    }
    }
    return owned.release();
}

/// INTERVAL [ "+" | "-" ] string qualifier, into the constant the caller made.
TastNode *BuildIntervalConstant(TztBuild &b, TztMatch m, TastNode *target)
{
    // The target is required here: the constant made by BuildConstant receives the pieces in
    // writing order. INTERVAL '3' DAY gives the word, a space, the string, a space and a qualifier
    // list holding the field.
    TztBaseSQLContext *c = Ctx(b);
    auto *constant = static_cast<TSQLExpressionConstant *>(target);
    m[0].Text();
    constant->AddKeyword(QStringLiteral("Interval"));
    constant->AddSpace(2);
    if (m[1].Present())
        constant->AddSymbol(m[1].Body().Text());
    constant->AddItem(b.Node(m[2]));
    constant->AddSpace(2);
    // The empty list is attached to the constant first and filled afterwards, so the constant
    // already owns it if building the qualifier throws.
    auto *qualifier = new TastNodeWithList(c);
    constant->AddItem(qualifier);
    b.Node(m[3], qualifier);
    return constant;
}

// Flattens the whole call into one node list in writing order: function, OVER, bracket, optional
// PARTITION BY, optional ORDER BY with its frame, closing bracket. Spaces are items of the list
// too, so each branch has to add the ones it needs.
TastNode *BuildAnalyticFunctionCall(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *node = new TSQLExpressionNodesList(c);
    TastPtr<TSQLExpressionNodesList> owned(node);
    auto *list = new TastNodeWithList(c);
    node->ListNode = list;
    list->AddItem(b.Node(m[0]));
    list->AddSpace(2);
    AddWord(list, m[1], "Over");
    list->AddSpace(2);
    list->AddSymbol(m[2].Text(), false, 2);
    if (m[3].Present()) {
        TztMatch p = m[3].Body();
        list->AddKeyword(QStringLiteral("Partition"), false, 2);
        list->AddSpace(2);
        list->AddKeyword(QStringLiteral("By"), false, 2);
        list->AddSpace(2);
        // In this group 0 and 1 are PARTITION and BY, 2 is the first expression and 3 the repeated
        // pairs of comma and expression.
        list->AddItem(b.Node(p[2]));
        for (TztMatch it : p[3]) {
            list->AddSymbol(it[0].Text(), false, 2);
            list->AddSpace(2);
            list->AddItem(b.Node(it[1]));
        }
    }
    if (m[4].Present()) {
        TztMatch o = m[4].Body();
        // The separating space is needed only after a PARTITION BY part; otherwise ORDER stands
        // directly behind the opening bracket.
        if (m[3].Present())
            list->AddSpace(2);
        auto *order = b.NodeAs<TSQLOrderByClause>(o[0]);
        list->AddKeyword(QStringLiteral("Order"), false, 2);
        list->AddSpace(2);
        if (order->Siblings) {
            // The clause node writes only its items: the words go into the list.
            order->Siblings = false;
            list->AddKeyword(QStringLiteral("Siblings"), false, 2);
            list->AddSpace(2);
        }
        list->AddKeyword(QStringLiteral("By"), false, 2);
        list->AddSpace(2);
        list->AddItem(order);
        // The frame is nested in the ORDER BY group of the rule, so ROWS or RANGE without an ORDER
        // BY does not match. The frame follows the order items after a space.
        if (o[1].Present()) {
            TztMatch w = o[1].Body();
            list->AddSpace(2);
            AddWord(list, w[0].Body(), w[0].Alt() == 0 ? "Rows" : "Range");
            list->AddSpace(2);
            TztMatch frame = w[1].Body();
            // Alternative 0 is BETWEEN bound AND bound, with the bounds at 1 and 3. Otherwise the
            // body is a single bound, as in "ROWS 2 PRECEDING".
            if (w[1].Alt() == 0) {
                AddWord(list, frame[0], "Between");
                list->AddSpace(2);
                list->AddItem(b.Node(frame[1]));
                list->AddSpace(2);
                AddWord(list, frame[2], "And");
                list->AddSpace(2);
                list->AddItem(b.Node(frame[3]));
            } else {
                list->AddItem(b.Node(frame));
            }
        }
    }
    list->AddSymbol(m[5].Text(), false, 2);
    return owned.release();
}

// Writes a bound as words in a list. "2 PRECEDING" comes through alternative 1: s[0] is the
// expression 2 and s[1] picks "Preceding"; "CURRENT ROW" is alternative 0.
TastNode *BuildWindowFrameBound(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TastNodeWithList(Ctx(b));
    TztMatch s = m.Body();
    if (m.Alt() == 0) {
        AddWord(list, s[0], "Current");
        list->AddSpace(2);
        AddWord(list, s[1], "Row");
        return list;
    }
    if (s[0].Alt() == 0)
        AddWord(list, s[0].Body(), "Unbounded");
    else
        list->AddItem(b.Node(s[0].Body()));
    list->AddSpace(2);
    AddWord(list, s[1].Body(), s[1].Alt() == 0 ? "Preceding" : "Following");
    return list;
}

// SUBSTRING(x FROM 2 FOR 3) becomes a function with the arguments x, 2 and 3. FROM and FOR are not
// stored here; without FOR the list has two arguments, and that count is what tells the two forms
// apart.
TastNode *BuildSubstringFunction(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *function = new TSQLExpressionFunctionSubString(c);
    auto *arguments = new TSQLExpressionsList(c);
    function->Arguments = arguments;
    arguments->AddItem(b.Node(m[2]));
    arguments->AddItem(b.Node(m[4]));
    if (m[5].Present())
        arguments->AddItem(b.Node(m[5].Body()[1]));
    return function;
}

// ---- builders: data types ---------------------------------------------------------------

/// "(" n ")" of a field or type: \a part is the optional group.
void AddLength(TastNodeWithList *list, TztMatch part)
{
    // An absent group adds nothing, so callers can pass the optional part straight through without
    // testing it. The number is stored as its written text.
    if (!part.Present())
        return;
    TztMatch s = part.Body();
    list->AddSymbol(s[0].Text(), false, 2);
    list->AddNumber(s[1].Text(), false, 2);
    list->AddSymbol(s[2].Text(), false, 2);
}

/// "(" p [ "," s ] ")": \a part is the optional group.
void AddPrecisionAndScale(TastNodeWithList *list, TztMatch part)
{
    if (!part.Present())
        return;
    TztMatch s = part.Body();
    list->AddSymbol(s[0].Text(), false, 2);
    list->AddNumber(s[1].Text(), false, 2);
    // The scale is nested in its own optional group of comma and number. "(10,2)" adds five items,
    // "(10)" only three.
    if (s[2].Present()) {
        list->AddSymbol(s[2].Body()[0].Text(), false, 2);
        list->AddNumber(s[2].Body()[1].Text(), false, 2);
    }
    list->AddSymbol(s[3].Text(), false, 2);
}

/// "(" n [ BYTE | CHAR ] ")" (the group itself).
void AddLengthWithUnit(TastNodeWithList *list, TztMatch s)
{
    list->AddSymbol(s[0].Text(), false, 2);
    list->AddNumber(s[1].Text(), false, 2);
    // The unit is an optional token choice, so one Body() opens the option and the next reaches
    // the chosen token. Alternative 0 is BYTE, 1 is CHAR.
    if (s[2].Present()) {
        list->AddSpace(2);
        AddWord(list, s[2].Body().Body(), s[2].Body().Alt() == 0 ? "Byte" : "Char");
    }
    list->AddSymbol(s[3].Text(), false, 2);
}

// The number is the position in the DataType choice minus one, because alternative 0, the user
// type, has been dealt with by the caller. VARCHAR2 is therefore 0 and INTERVAL 20. A type added
// in the middle of the rule moves the cases behind it and the word table at the end.
void BuildStandardType(TztBuild &b, int alternative, TztMatch g, TastNodeWithList *list)
{
    switch (alternative) {
    case 0: {   // VARCHAR2 "(" n [ BYTE | CHAR ] ")"
        AddWord(list, g[0], "VarChar2");
        // The length part: the items after the keyword.
        list->AddSymbol(g[1].Text(), false, 2);
        list->AddNumber(g[2].Text(), false, 2);
        if (g[3].Present()) {
            list->AddSpace(2);
            AddWord(list, g[3].Body().Body(), g[3].Body().Alt() == 0 ? "Byte" : "Char");
        }
        list->AddSymbol(g[4].Text(), false, 2);
        return;
    }
    case 1:
    case 6: {   // NVARCHAR2 / RAW "(" n ")"
        AddWord(list, g[0], alternative == 1 ? "NVarChar2" : "Raw");
        list->AddSymbol(g[1].Text(), false, 2);
        list->AddNumber(g[2].Text(), false, 2);
        list->AddSymbol(g[3].Text(), false, 2);
        return;
    }
    case 2:
        AddWord(list, g[0], "Number");
        AddPrecisionAndScale(list, g[1]);
        return;
    case 9:
    case 11:
        AddWord(list, g[0], alternative == 9 ? "URowId" : "NChar");
        AddLength(list, g[1]);
        return;
    case 10:
        AddWord(list, g[0], "Char");
        if (g[1].Present())
            AddLengthWithUnit(list, g[1].Body());
        return;
    case 16: {
        // Here g is itself a choice. Number 4 is DOUBLE PRECISION, two tokens that are added
        // separately, so its slot in the table stays empty merely to keep DATE at 5.
        static const char *const words[] = {"Int", "Integer", "SmallInt", "Real", "", "Date"};
        if (g.Alt() == 4) {
            AddWord(list, g.Body()[0], "Double");
            list->AddSpace(2);
            AddWord(list, g.Body()[1], "Precision");
        } else {
            AddWord(list, g.Body(), words[g.Alt()]);
        }
        return;
    }
    case 17: {
        // The group is a choice of type words at 0 and a length at 1 which all of them share.
        // "NATIONAL CHARACTER VARYING(20)" has both optional words present and then gets its
        // length added after the switch.
        TztMatch type = g[0];
        TztMatch t = type.Body();
        switch (type.Alt()) {
        case 0:
            if (t[0].Present()) {
                AddWord(list, t[0].Body(), "National");
                list->AddSpace(2);
            }
            AddWord(list, t[1], "Character");
            if (t[2].Present()) {
                list->AddSpace(2);
                AddWord(list, t[2].Body(), "Varying");
            }
            break;
        case 1:
            AddWord(list, t, "VarChar");
            break;
        case 2:
            AddWord(list, t[0], "Bit");
            if (t[1].Present()) {
                list->AddSpace(2);
                AddWord(list, t[1].Body(), "Varying");
            }
            break;
        default:
            AddWord(list, t, "Float");
            break;
        }
        AddLength(list, g[1]);
        return;
    }
    case 18: {
        static const char *const words[] = {"Decimal", "Dec", "Numeric"};
        AddWord(list, g[0].Body(), words[g[0].Alt()]);
        AddPrecisionAndScale(list, g[1]);
        return;
    }
    case 19: {
        AddWord(list, g[0].Body(), g[0].Alt() == 0 ? "Time" : "TimeStamp");
        AddLength(list, g[1]);
        if (g[2].Present()) {
            // Within the zone group LOCAL is the optional element at 1. "TIMESTAMP(6) WITH LOCAL
            // TIME ZONE" is written as TimeStamp, the length, then With Local Time Zone; plain
            // TIMESTAMP stops after the length.
            TztMatch z = g[2].Body();
            list->AddSpace(2);
            AddWord(list, z[0], "With");
            if (z[1].Present()) {
                list->AddSpace(2);
                AddWord(list, z[1].Body(), "Local");
            }
            list->AddSpace(2);
            AddWord(list, z[2], "Time");
            list->AddSpace(2);
            AddWord(list, z[3], "Zone");
        }
        return;
    }
    case 20:
        AddWord(list, g[0], "Interval");
        list->AddSpace(2);
        // The qualifier rule appends its fields to this same list, so the interval type stays one
        // flat run of tokens.
        b.Node(g[1], list);
        return;
    default: {   // the single-word types
        // Indexed by the full alternative number. The empty strings hold the places of types with
        // a case of their own above and must be kept, or LONG at 3 and BFILE at 15 would no longer
        // line up.
        static const char *const words[] = {"", "", "", "Long", "Binary_Float", "Binary_Double",
                                            "", "Long_Raw", "RowId", "", "", "",
                                            "CLOB", "NCLOB", "BLOB", "BFile"};
        AddWord(list, g, words[alternative]);
        return;
    }
    }
}

// Alternative 0 is a user-defined type name and brings its own node. The others share a
// TSQLTypeStandard whose token list is attached before it is filled, so a throw midway frees both.
TastNode *BuildDataType(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 0)
        return b.Node(m.Body());
    TztBaseSQLContext *c = Ctx(b);
    auto *type = new TSQLTypeStandard(c);
    TastPtr<TSQLTypeStandard> owned(type);
    auto *list = new TastNodeWithList(c);
    type->TypeTokens = list;
    BuildStandardType(b, m.Alt() - 1, m.Body(), list);
    return owned.release();
}

// Appends to the list passed as target and returns that list, which belongs to the caller. "DAY(3)
// TO SECOND(6)" is alternative 0 with the start field at 0 and the end field at 2; a lone field is
// alternative 1.
TastNode *BuildIntervalQualifier(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *list = static_cast<TastNodeWithList *>(target);
    TztMatch s = m.Body();
    if (m.Alt() == 1) {
        b.Node(s, list);
        return list;
    }
    b.Node(s[0], list);
    list->AddSpace(2);
    AddWord(list, s[1], "To");
    list->AddSpace(2);
    b.Node(s[2], list);
    return list;
}

// The first field of a range cannot be SECOND, since the rule takes NonSecondField only. Its
// optional length goes right after it, as in "DAY(3)".
TastNode *BuildIntervalStartField(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *list = static_cast<TastNodeWithList *>(target);
    list->AddItem(b.Node(m[0]));
    AddLength(list, m[1]);
    return list;
}

// Only SECOND may carry a length at the end of a range: "TO MINUTE" adds one item, while "TO
// SECOND(6)" adds the word and the bracketed number.
TastNode *BuildIntervalEndField(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *list = static_cast<TastNodeWithList *>(target);
    TztMatch s = m.Body();
    if (m.Alt() == 0) {
        list->AddItem(b.Node(s));
        return list;
    }
    AddWord(list, s[0], "Second");
    AddLength(list, s[1]);
    return list;
}

// Standing alone, SECOND accepts two numbers, as in "SECOND(2,6)", where the other fields accept
// one. That is why this builder uses AddPrecisionAndScale in its second branch.
TastNode *BuildSingleIntervalField(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *list = static_cast<TastNodeWithList *>(target);
    TztMatch s = m.Body();
    if (m.Alt() == 0) {
        list->AddItem(b.Node(s[0]));
        AddLength(list, s[1]);
        return list;
    }
    AddWord(list, s[0], "Second");
    AddPrecisionAndScale(list, s[1]);
    return list;
}

// ---- builders: statements ---------------------------------------------------------------

/// [ WithClause ] UnionQuery [ OrderByClause ] into a statement.
void FillStatement(TztBuild &b, TztMatch m, TSQLSubSelectStatement *statement)
{
    // Reads positions 0 to 2 only. QueryStatement and SubQuery both begin with these three
    // elements, and that shared start lets one helper serve both; anything new in either rule has
    // to come after them.
    if (m[0].Present())
        statement->WithClause = b.NodeAs<TSQLWithClause>(m[0].Body());
    // The statement itself is the target, so BuildUnionQuery adds the SELECT blocks directly to it
    // and no separate union node is put between them.
    b.Node(m[1], statement);
    if (m[2].Present())
        statement->OrderBy = b.NodeAs<TSQLOrderByClause>(m[2].Body());
}

// The top-level form of a query: what FillStatement handles, plus locking at 3 and restriction at
// 4. The closing semicolon or slash at 5 is accepted by the rule and not recorded in the
// statement.
TastNode *BuildQueryStatement(TztBuild &b, TztMatch m, TastNode *)
{
    auto *statement = new TSQLSelectStatement(Ctx(b));
    TastPtr<TSQLSelectStatement> owned(statement);
    FillStatement(b, m, statement);
    if (m[3].Present() || m[4].Present()) {
        // Fetched only when one of the two clauses was written, since the lookup throws on a
        // statement that has no Oracle extender.
        auto *extender = OracleExtender<ToraSQLSelectStatementExtender>(statement);
        if (m[3].Present())
            extender->ForUpdateClause = b.NodeAs<ToraSQLForUpdateClause>(m[3].Body());
        if (m[4].Present())
            extender->RestrictionClause =
                b.NodeAs<ToraSQLSubQueryRestrictionClause>(m[4].Body());
    }
    return owned.release();
}

// A nested query has no place for FOR UPDATE or a terminator. The restriction of a FROM query is
// read by the surrounding FromObject rule and not here.
TastNode *BuildSubQuery(TztBuild &b, TztMatch m, TastNode *)
{
    auto *statement = new TSQLSubSelectStatement(Ctx(b));
    TastPtr<TSQLSubSelectStatement> owned(statement);
    FillStatement(b, m, statement);
    return owned.release();
}

// Index 0 is the word WITH, 1 the first item, and 2 the repeated pairs of comma and item, from
// which element 1 is taken. The other comma-separated lists follow the same pattern.
TastNode *BuildWithClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new TSQLWithClause(Ctx(b));
    TastPtr<TSQLWithClause> owned(clause);
    clause->AddItem(b.Node(m[1]));
    for (TztMatch it : m[2])
        clause->AddItem(b.Node(it[1]));
    return owned.release();
}

// The elements are name, AS, bracket, subquery, bracket, so the query sits at 3. The rule has no
// column list between the name and AS.
TastNode *BuildWithClauseItem(TztBuild &b, TztMatch m, TastNode *)
{
    auto *item = new TSQLWithClauseItem(Ctx(b));
    TastPtr<TSQLWithClauseItem> owned(item);
    item->QueryName = b.NodeAs<TastTokenIdentifier>(m[0]);
    item->Statement = b.NodeAs<TSQLSubSelectStatement>(m[3]);
    return owned.release();
}

// The target must be a collection of query expressions, which the statements are. The first block
// is added without an operator; each later block carries the operator that joins it to the one
// before it.
TastNode *BuildUnionQuery(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *parts = static_cast<TSQLSubQueryExpressions *>(target);
    parts->Add(b.NodeAs<TSQLSubQueryExpression>(m[0]));
    static const char *const words[] = {"Union", "Intersect", "Minus"};
    for (TztMatch it : m[1]) {
        TztMatch op = it[0];
        auto *part = b.NodeAs<TSQLSubQueryExpression>(it[1]);
        part->UnionOperator = QString::fromLatin1(words[op.Alt()]);
        // The index into the body is reached only for alternative 0, because UNION is a sequence
        // with an optional ALL while INTERSECT and MINUS are single tokens. "a UNION ALL b MINUS
        // c" gives b Union with UnionAll set, and c Minus without it.
        part->UnionAll = op.Alt() == 0 && op.Body()[1].Present();
        parts->Add(part);
    }
    return parts;
}

// Collects one SELECT block. The positions follow the rule: select clause 0, FROM 1, WHERE 2,
// hierarchical clause 3, GROUP BY 4, HAVING 5, MODEL 6. WHERE and HAVING are pairs of keyword and
// condition, hence the [1].
TastNode *BuildSelectBlock(TztBuild &b, TztMatch m, TastNode *)
{
    auto *block = new TSQLSubQuerySelectExpression(Ctx(b));
    TastPtr<TSQLSubQuerySelectExpression> owned(block);
    b.Node(m[0], block);
    if (m[1].Present())
        block->FromClause = b.NodeAs<TSQLFromGroup>(m[1].Body());
    if (m[2].Present())
        block->WhereCondition = b.Node(m[2].Body()[1]);
    if (m[4].Present())
        block->GroupBy = b.NodeAs<TSQLGroupByList>(m[4].Body());
    if (m[5].Present())
        block->HavingCondition = b.Node(m[5].Body()[1]);
    // CONNECT BY and MODEL have no field in the shared block, so they go to its extender, which is
    // looked up only when one of them is present.
    if (m[3].Present() || m[6].Present()) {
        auto *extender = OracleExtender<ToraSQLSubQueryExtender>(block);
        if (m[3].Present())
            extender->HierarchicalClause =
                b.NodeAs<ToraSQLHierarchicalQueryClause>(m[3].Body());
        if (m[6].Present())
            extender->ModelClause = b.NodeAs<ToraSQLModelClause>(m[6].Body());
    }
    return owned.release();
}

// Fills the block given as target. SelectMode is set only when a word was written, so an explicit
// ALL stays distinguishable from no mode at all. The mode numbers follow the rule: ALL 0, DISTINCT
// 1, UNIQUE 2.
TastNode *BuildSelectClause(TztBuild &b, TztMatch m, TastNode *target)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *block = static_cast<TSQLSubQuerySelectExpression *>(target);
    if (m[1].Present()) {
        TztMatch mode = m[1].Body();
        mode.Body().Text();
        switch (mode.Alt()) {
        case 0:
            block->SelectMode = new TSQLSubQuerySelectModeAll(c);
            break;
        case 1:
            block->SelectMode = new TSQLSubQuerySelectModeDistinct(c);
            break;
        default:
            block->SelectMode = new TSQLSubQuerySelectModeUnique(c);
            break;
        }
    }
    block->SelectItems = b.NodeAs<TSQLSelectItems>(m[2]);
    return block;
}

// Items are plain expressions. A bracketed "(a, b)" is therefore one item, a row value, whereas
// "a, b" gives two.
TastNode *BuildGroupByClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TSQLGroupByList(Ctx(b));
    TastPtr<TSQLGroupByList> owned(list);
    list->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3])
        list->AddItem(b.Node(it[1]));
    return owned.release();
}

// Reads START WITH and CONNECT BY in either order into the same fields. The order used in the text
// is not recorded in the clause.
TastNode *BuildHierarchicalClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new ToraSQLHierarchicalQueryClause(Ctx(b));
    TastPtr<ToraSQLHierarchicalQueryClause> owned(clause);
    TztMatch s = m.Body();
    if (m.Alt() == 0) {
        // CONNECT BY first is the other alternative; here START WITH leads and is optional. Its
        // group is START, WITH, condition, so the condition is at 2.
        if (s[0].Present())
            clause->StartWith = b.Node(s[0].Body()[2]);
        clause->NoCycle = s[3].Present();
        clause->ConnectBy = b.Node(s[4]);
    } else {
        // In this order START WITH is required, because without it the text is already covered by
        // alternative 0. The condition of CONNECT BY is at 3 and that of START WITH at 6.
        clause->NoCycle = s[2].Present();
        clause->ConnectBy = b.Node(s[3]);
        clause->StartWith = b.Node(s[6]);
    }
    return owned.release();
}

// ---- builders: FROM ---------------------------------------------------------------------

TastNode *BuildJoinedSource(TztBuild &b, TztMatch m, TastNode *)
{
    // Returns the source that is added to the FROM list, marked with the way it is joined. After a
    // comma the source comes back unchanged, with no JoinKind; CROSS JOIN sets the kind here, and
    // the ON form is left to the shared builder.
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
        // A bare JOIN is written back as INNER JOIN.
        TSQLJoinKind *kind = s[0].Present() ? B::WrittenJoinKind(c, s[0].Body())
                                            : new TSQLJoinKindInner(c);
        return B::JoinedSource(b, s, kind);
    }
    }
}

// Alternative 0 is a bracketed FROM list, which becomes a nested group and takes no alias in this
// rule. Alternative 1 is a single object, whose alias at 1 is attached after the object has been
// built.
TastNode *BuildFromSource(TztBuild &b, TztMatch m, TastNode *)
{
    TztMatch s = m.Body();
    if (m.Alt() == 0) {
        auto *group = new TSQLFromGroup(Ctx(b));
        b.Node(s[1], group);
        return group;
    }
    auto *source = b.NodeAs<TSQLFromSource>(s[0]);
    if (s[1].Present())
        source->Alias = b.NodeAs<TSQLAliasObjectAlias>(s[1].Body());
    return source;
}

/// [ PartitionExtension ] [ SampleClause ] of a table into its extender.
void SetTableClauses(TztBuild &b, TSQLFromObject *object, TztMatch partition, TztMatch sample)
{
    // A table with neither clause returns early, so its extender is not asked for and cannot be
    // reported as missing.
    if (!partition.Present() && !sample.Present())
        return;
    auto *extender = OracleExtender<ToraSQLFromObjectExtender>(object);
    if (partition.Present())
        extender->PartitionClause = b.NodeAs<ToraSQLPartitionClause>(partition.Body());
    if (sample.Present())
        extender->SampleClause = b.NodeAs<ToraSQLSampleClause>(sample.Body());
}

// The alternatives follow the rule: 0 function call, 1 ONLY(table), 2 plain table, 3
// TABLE(expression), 4 subquery. Forms 1 and 2 share SetTableClauses, but the brackets of ONLY
// move the partition and sample parts from 1 and 2 to 4 and 5.
TastNode *BuildFromObject(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0: {
        auto *function = new TSQLFromFunction(c);
        TastPtr<TSQLFromFunction> owned(function);
        function->FunctionName = b.NodeAs<TSQLDatabaseObject>(s[0]);
        function->Arguments = b.NodeAs<TastNodeWithList>(s[2]);
        return owned.release();
    }
    case 1: {
        auto *object = new ToraSQLFromObjectOnly(c);
        TastPtr<ToraSQLFromObjectOnly> owned(object);
        object->SourceName = b.NodeAs<TSQLDatabaseObject>(s[2]);
        SetTableClauses(b, object, s[4], s[5]);
        return owned.release();
    }
    case 2: {
        auto *object = new TSQLFromObject(c);
        TastPtr<TSQLFromObject> owned(object);
        object->SourceName = b.NodeAs<TSQLDatabaseObject>(s[0]);
        SetTableClauses(b, object, s[1], s[2]);
        return owned.release();
    }
    case 3: {
        auto *collection = new ToraSQLFromCollection(c);
        TastPtr<ToraSQLFromCollection> owned(collection);
        collection->CollectionExpression = b.Node(s[2]);
        return owned.release();
    }
    default: {
        auto *query = new TSQLFromQuery(c);
        TastPtr<TSQLFromQuery> owned(query);
        query->Statement = b.NodeAs<TSQLSubSelectStatement>(s[1]);
        // WITH READ ONLY or WITH CHECK OPTION stands inside the brackets, after the subquery. It
        // is stored on the FROM query's extender and not on the statement.
        if (s[2].Present())
            OracleExtender<ToraSQLFromQueryExtender>(query)->RestrictionClause =
                b.NodeAs<ToraSQLSubQueryRestrictionClause>(s[2].Body());
        return owned.release();
    }
    }
}

// PartitionKind is the token's position in the rule: PARTITION 0, SUBPARTITION 1. The bracketed
// name is at 2.
TastNode *BuildPartitionExtension(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new ToraSQLPartitionClause(Ctx(b));
    m[0].Body().Text();
    clause->PartitionKind = static_cast<unsigned char>(m[0].Alt());
    clause->PartitionName = b.NodeAs<TastTokenIdentifier>(m[2]);
    return clause;
}

// "SAMPLE BLOCK (10) SEED (4)" sets Block, takes 10 as the percentage and 4 as the seed. The
// percentage is not checked against a range here.
TastNode *BuildSampleClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new ToraSQLSampleClause(Ctx(b));
    clause->Block = m[1].Present();
    // Integers and reals are both allowed, so the number is a token choice and Body() leads to the
    // one that was written.
    clause->SamplePercent = m[3].Body().Text();
    if (m[5].Present())
        clause->Seed = m[5].Body()[2].Body().Text();
    return clause;
}

// ---- builders: ordering, locking, restriction -------------------------------------------

TastNode *BuildOrderByClause(TztBuild &b, TztMatch m, TastNode *)
{
    // Used for statements, analytic calls and MODEL rules alike. SIBLINGS is recorded as a flag;
    // BuildAnalyticFunctionCall clears it again after writing the word itself.
    auto *clause = new TSQLOrderByClause(Ctx(b));
    TastPtr<TSQLOrderByClause> owned(clause);
    clause->Siblings = m[1].Present();
    clause->AddItem(b.Node(m[3]));
    for (TztMatch it : m[4])
        clause->AddItem(b.Node(it[1]));
    return owned.release();
}

// The shared builder handles the expression and ASC or DESC. NULLS FIRST is alternative 0 and is
// stored as 1, NULLS LAST as 2; when nothing was written, NullsOrder is left alone.
TastNode *BuildOrderByItem(TztBuild &b, TztMatch m, TastNode *)
{
    auto *item = static_cast<TSQLOrderByItem *>(B::OrderByItem(b, m, nullptr));
    if (m[2].Present())
        item->NullsOrder = m[2].Body()[1].Alt() + 1;
    return item;
}

// "FOR UPDATE OF t.a WAIT 5" gives one item for t.a, WaitMode 2 and WaitTime 5. Without OF the
// clause has no items.
TastNode *BuildForUpdateClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new ToraSQLForUpdateClause(Ctx(b));
    TastPtr<ToraSQLForUpdateClause> owned(clause);
    if (m[2].Present()) {
        TztMatch of = m[2].Body();
        clause->AddItem(b.Node(of[1]));
        for (TztMatch it : of[2])
            clause->AddItem(b.Node(it[1]));
    }
    // WaitMode is 1 for NOWAIT and 2 for WAIT with a number, and is not touched when neither is
    // written. WaitTime is set only together with mode 2.
    if (m[3].Present()) {
        TztMatch wait = m[3].Body();
        if (wait.Alt() == 0) {
            clause->WaitMode = 1;
        } else {
            clause->WaitMode = 2;
            clause->WaitTime = B::IntegerOf(wait.Body()[1]);
        }
    }
    return owned.release();
}

// RestrictionKind is 0 for READ ONLY and 1 for CHECK OPTION.
TastNode *BuildSubQueryRestriction(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new ToraSQLSubQueryRestrictionClause(Ctx(b));
    TastPtr<ToraSQLSubQueryRestrictionClause> owned(clause);
    clause->RestrictionKind = static_cast<unsigned char>(m[1].Alt());
    // The kind is tested first because only the CHECK OPTION sequence has an element 2. That
    // element is the pair of CONSTRAINT and name, so the name is at its index 1.
    if (m[1].Alt() == 1 && m[1].Body()[2].Present())
        clause->ConstraintName = b.NodeAs<TastTokenIdentifier>(m[1].Body()[2].Body()[1]);
    return owned.release();
}

// ---- builders: MODEL --------------------------------------------------------------------

TastNode *BuildModelClause(TztBuild &b, TztMatch m, TastNode *)
{
    // The reference models become the clause's own items, in written order and possibly none,
    // while the main model has a separate field because the rule requires exactly one.
    auto *clause = new ToraSQLModelClause(Ctx(b));
    TastPtr<ToraSQLModelClause> owned(clause);
    clause->CellReferenceOptions = b.NodeAs<ToraSQLModelCellReferenceOptions>(m[1]);
    if (m[2].Present())
        clause->ReturnRows = b.NodeAs<ToraSQLModelReturnRowsClause>(m[2].Body());
    for (TztMatch it : m[3])
        clause->AddItem(b.Node(it));
    clause->MainModel = b.NodeAs<ToraSQLModelMain>(m[4]);
    return owned.release();
}

// The rule consists of two optional parts and so matches empty text as well. Users of the rule
// thus get an options node even when nothing was written. Both fields count from 1: IGNORE NAV 1,
// KEEP NAV 2; UNIQUE DIMENSION 1, UNIQUE SINGLE REFERENCE 2.
TastNode *BuildCellReferenceOptions(TztBuild &b, TztMatch m, TastNode *)
{
    auto *options = new ToraSQLModelCellReferenceOptions(Ctx(b));
    if (m[0].Present())
        options->NavMode = static_cast<unsigned char>(m[0].Body().Alt() + 1);
    if (m[1].Present())
        options->UniqueMode = static_cast<unsigned char>(m[1].Body().Alt() + 1);
    return options;
}

// Stored from 0, unlike the option modes: ALL is 0 and UPDATED is 1. The absence of the clause
// shows as an unset ReturnRows node on the MODEL clause.
TastNode *BuildReturnRowsClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new ToraSQLModelReturnRowsClause(Ctx(b));
    clause->ReturnRows = static_cast<unsigned char>(m[1].Alt());
    return clause;
}

// The order in the rule is REFERENCE, name, ON, bracket, subquery, bracket, column clauses,
// options, which gives the indexes 1, 4, 6 and 7.
TastNode *BuildReferenceModel(TztBuild &b, TztMatch m, TastNode *)
{
    auto *reference = new ToraSQLModelReference(Ctx(b));
    TastPtr<ToraSQLModelReference> owned(reference);
    reference->ReferenceName = b.NodeAs<TastTokenIdentifier>(m[1]);
    reference->SubQuery = b.NodeAs<TSQLSubSelectStatement>(m[4]);
    reference->ColumnClauses = b.NodeAs<ToraSQLModelColumnClauses>(m[6]);
    reference->CellReferenceOptions = b.NodeAs<ToraSQLModelCellReferenceOptions>(m[7]);
    return owned.release();
}

// The group at 0 is MAIN with a name, both optional together. The column clauses, options and
// rules are required elements, so they are read without a presence test.
TastNode *BuildMainModel(TztBuild &b, TztMatch m, TastNode *)
{
    auto *main = new ToraSQLModelMain(Ctx(b));
    TastPtr<ToraSQLModelMain> owned(main);
    if (m[0].Present())
        main->MainName = b.NodeAs<TastTokenIdentifier>(m[0].Body()[1]);
    main->ColumnClauses = b.NodeAs<ToraSQLModelColumnClauses>(m[1]);
    main->CellReferenceOptions = b.NodeAs<ToraSQLModelCellReferenceOptions>(m[2]);
    main->RulesClause = b.NodeAs<ToraSQLModelRulesClause>(m[3]);
    return owned.release();
}

// PARTITION BY with its alias is optional as a group at 0. DIMENSION BY and MEASURES are required,
// and counting their keywords and brackets puts their column lists at 4 and 8.
TastNode *BuildModelColumnClauses(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clauses = new ToraSQLModelColumnClauses(Ctx(b));
    TastPtr<ToraSQLModelColumnClauses> owned(clauses);
    if (m[0].Present()) {
        TztMatch p = m[0].Body();
        clauses->PartitionBy = b.NodeAs<ToraSQLQueryPartitionClause>(p[0]);
        if (p[1].Present())
            clauses->PartitionAlias = b.NodeAs<TastTokenIdentifier>(p[1].Body());
    }
    clauses->DimensionBy = b.NodeAs<ToraSQLModelColumnsList>(m[4]);
    clauses->Measures = b.NodeAs<ToraSQLModelColumnsList>(m[8]);
    return owned.release();
}

// The rule has no brackets of its own. "PARTITION BY (a, b)" therefore arrives as one item, a row
// value, and not as two.
TastNode *BuildModelPartitionBy(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new ToraSQLQueryPartitionClause(Ctx(b));
    TastPtr<ToraSQLQueryPartitionClause> owned(clause);
    clause->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3])
        clause->AddItem(b.Node(it[1]));
    return owned.release();
}

// Serves both DIMENSION BY and MEASURES. The surrounding brackets belong to the calling rule, so
// the first column is at index 0.
TastNode *BuildModelColumnList(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new ToraSQLModelColumnsList(Ctx(b));
    TastPtr<ToraSQLModelColumnsList> owned(list);
    list->AddItem(b.Node(m[0]));
    for (TztMatch it : m[1])
        list->AddItem(b.Node(it[1]));
    return owned.release();
}

// An expression with an optional alias. The alias node is attached to the column before the
// ColumnAlias rule fills it, and ExplicitAs records whether AS was written.
TastNode *BuildModelColumn(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *column = new ToraSQLModelColumn(c);
    TastPtr<ToraSQLModelColumn> owned(column);
    column->Expression = b.Node(m[0]);
    if (m[1].Present()) {
        TztMatch a = m[1].Body();
        auto *alias = new TSQLAliasExpressionAlias(c);
        column->Alias = alias;
        alias->ExplicitAs = a[0].Present();
        b.Node(a[1], alias);
    }
    return owned.release();
}

/// [ UPDATE | UPSERT [ ALL ] ]: 0 none, 1 UPDATE, 2 UPSERT, 3 UPSERT ALL.
unsigned char UpdateModeOf(TztMatch mode)
{
    // The group is optional both before a whole rule list and before a single rule, and 0 keeps
    // "not written" apart from an explicit UPDATE.
    if (!mode.Present())
        return 0;
    TztMatch choice = mode.Body();
    if (choice.Alt() == 0)
        return 1;
    // Only the UPSERT alternative is a sequence, with the optional ALL at 1; the UPDATE case has
    // returned before this is indexed.
    return choice.Body()[1].Present() ? 3 : 2;
}

// Reads "RULES UPSERT SEQUENTIAL ORDER ITERATE (10) UNTIL (c) (rules)". That text gives UpdateMode
// 2, OrderMode 2, IterateCount 10, UntilCondition c and the rules as items. AUTOMATIC ORDER would
// give OrderMode 1.
TastNode *BuildModelRulesClause(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *clause = new ToraSQLModelRulesClause(c);
    TastPtr<ToraSQLModelRulesClause> owned(clause);
    clause->UpdateMode = UpdateModeOf(m[1]);
    if (m[2].Present())
        clause->OrderMode = static_cast<unsigned char>(m[2].Body()[0].Alt() + 1);
    // UNTIL is nested inside the ITERATE group, so it cannot occur without an iteration count. In
    // both groups the value follows the keyword and the opening bracket, at 2.
    if (m[3].Present()) {
        TztMatch iterate = m[3].Body();
        clause->IterateCount = new TastTokenNumber(c, iterate[2].Text());
        if (iterate[4].Present())
            clause->UntilCondition = b.Node(iterate[4].Body()[2]);
    }
    clause->AddItem(b.Node(m[5]));
    for (TztMatch it : m[6])
        clause->AddItem(b.Node(it[1]));
    return owned.release();
}

// One assignment: cell at 1, optional ORDER BY at 2, the equals sign at 3 and the new value at 4.
// Its UpdateMode is the rule's own, separate from the one of the whole RULES clause.
TastNode *BuildModelRule(TztBuild &b, TztMatch m, TastNode *)
{
    auto *rule = new ToraSQLModelRuleItem(Ctx(b));
    TastPtr<ToraSQLModelRuleItem> owned(rule);
    rule->UpdateMode = UpdateModeOf(m[0]);
    rule->CellAssignment = b.NodeAs<ToraSQLModelCellAssignment>(m[1]);
    if (m[2].Present())
        rule->OrderBy = b.NodeAs<TSQLOrderByClause>(m[2].Body());
    rule->Expression = b.Node(m[4]);
    return owned.release();
}

// For "sales[2001, p = 1]" the measure column is sales and the items are the two indexes, the
// first a plain expression and the second a condition.
TastNode *BuildCellReference(TztBuild &b, TztMatch m, TastNode *)
{
    auto *cell = new ToraSQLModelCellAssignment(Ctx(b));
    TastPtr<ToraSQLModelCellAssignment> owned(cell);
    cell->MeasureColumn = b.NodeAs<TSQLObjectColumn>(m[0]);
    cell->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3])
        cell->AddItem(b.Node(it[1]));
    return owned.release();
}

// For rules that only choose between other rules: the chosen rule has built the node, and this
// hands it up unchanged.
TastNode *PassBody(TztBuild &b, TztMatch m, TastNode *)
{
    return b.Node(m.Body());
}

// ---- the grammar ------------------------------------------------------------------------

TztGrammar *MakeGrammar()
{
    auto *g = new TztGrammar();
    // Several rule fragments below are local constants reused in more than one rule. Changing one
    // changes each rule that contains it, and the indexes their builders count on.
    const TztKindSet &ident = IdentifierStart();
    const TztRule link = Opt(Seq({T(orAt), P(opIdentifier)}));
    // The repetition may end only where a name token comes next, because the last identifier has
    // to follow it. In "a.b.c" it takes "a." and "b." and leaves c as the final name.
    const TztRule dottedPrefix =
        Rep(Seq({P(opIdentifier), T(orDot)})).Absent(KeepIfNextIn(ident));

    // Names.
    g->Rule(opIdentifier, "Identifier",
            Choice({T(orIdent), QuotedName(orQuotedIdent), P(opNonReservedKeyword)}),
            B::DoubleQuotedIdentifier);
    g->Rule(opNonReservedKeyword, "NonReservedKeyword", Tokens(kNonReservedKeywords));
    g->Rule(opKeywordFunctionName, "KeywordFunctionName",
            Tokens({orAll, orDistinct, orSet, orUnique}), BuildKeywordFunctionName);
    g->Rule(opQualifiedName, "QualifiedName",
            Choice({Seq({dottedPrefix, P(opIdentifier), link}), Seq({T(orAt), P(opIdentifier)})}),
            BuildQualifiedName);
    g->Rule(opQualifiedObjectName, "QualifiedObjectName",
            Seq({dottedPrefix, P(opIdentifier), link}), BuildQualifiedObjectName);
    // Same idea as the shared prefix, but the last part may also be ROWNUM, so that kind joins the
    // lookahead set. Without it "t.ROWNUM" could not leave the repetition in front of ROWNUM.
    g->Rule(opColumnReference, "ColumnReference",
            Seq({Rep(Seq({P(opIdentifier), T(orDot)})).Absent(KeepIfNextIn([&] {
                     TztKindSet s = ident;
                     s.Add(orRownum);
                     return s;
                 }())),
                 Choice({P(opIdentifier), T(orRownum)}), link,
                 Opt(Seq({T(orLParen), T(orPlus), T(orRParen)}))}),
            BuildColumnReference);

    // Conditions.
    g->Rule(opSearchCondition, "SearchCondition",
            Seq({P(opAndCondition), Rep(Seq({T(orOr), P(opAndCondition)}))}), B::OrList);
    g->Rule(opAndCondition, "AndCondition",
            Seq({P(opNotCondition), Rep(Seq({T(orAnd), P(opNotCondition)}))}), B::AndList);
    // When the left operand is implied, "NOT LIKE 'a%'" starts with a NOT that belongs to the
    // predicate. Dropping this alternative when LIKE, BETWEEN or IN is the second token leaves
    // that NOT to the tail.
    g->Rule(opNotCondition, "NotCondition",
            Choice({Alt(Seq({T(orNot), P(opNotCondition)}))
                        .Drop(DropIfSecondNextIn({orLike, orBetween, orIn})),
                    P(opPredicate)}),
            B::NotCondition);
    // The empty form is allowed only if the parser does not require a left operand and the next
    // token can open a tail. BuildPredicate relies on the order: 0 is empty, 1 a written
    // expression.
    const TztRule leftOperand =
        Choice({Alt(Empty()).Gate(LeftOperandImplied).Keep(KeepIfNextIn(TailStart())),
                P(opExpression)});
    // The position of each tail is used by the predicate builders: 0 equals TRUE or FALSE, 1
    // comparison, 2 IS, 3 LIKE, 4 BETWEEN, 5 IN. In each optional NOT the lookahead lets it be
    // left out only when the keyword that must follow is next.
    const TztRule tail = Choice({
        Alt(Seq({T(orEq), Tokens({orTrue, orFalse})})).Gate(LeftOperandImplied),
        Seq({P(opComparisonOperator), Choice({P(opExpression), P(opQuantifiedSubQuery)})}),
        Seq({T(orIs), Opt(T(orNot)).Absent(KeepIfNextIn({orNull, orNan, orEmpty, orOf})),
             Choice({T(orNull), T(orNan), T(orEmpty),
                     Seq({T(orOf), Opt(T(orType)), T(orLParen), P(opTypeTestItem),
                          Rep(Seq({T(orComma), P(opTypeTestItem)})), T(orRParen)})})}),
        Seq({Opt(T(orNot)).Absent(KeepIfNext(orLike)), T(orLike), P(opExpression),
             Opt(Seq({T(orEscape), P(opExpression)}))}),
        Seq({Opt(T(orNot)).Absent(KeepIfNext(orBetween)), T(orBetween), P(opExpression),
             T(orAnd), P(opExpression)}),
        Seq({Opt(T(orNot)).Absent(KeepIfNext(orIn)), T(orIn), T(orLParen),
             Choice({P(opSubQuery), P(opExpressionList)}), T(orRParen)}),
    });
    // Bracketed condition 0, operand with tail 1, EXISTS 2. BuildPredicate looks into alternative
    // 1 to find IS OF.
    g->Rule(opPredicate, "Predicate",
            Choice({Seq({T(orLParen), P(opSearchCondition), T(orRParen)}),
                    Seq({leftOperand, tail}),
                    Seq({T(orExists), T(orLParen), P(opSubQuery), T(orRParen)})}),
            BuildPredicate);
    g->Rule(opComparisonOperator, "ComparisonOperator",
            Tokens({orEq, orNe, orNe2, orLe, orNotGt, orLt, orGe, orNotLt, orGt}),
            B::ComparisonOperator);
    // Occurs only as the right side of a comparison, which is why its builder can count on
    // receiving the comparison node as its target.
    g->Rule(opQuantifiedSubQuery, "QuantifiedSubQuery",
            Seq({Tokens({orAll, orSome, orAny}), T(orLParen),
                 Choice({P(opSubQuery), P(opExpressionList)}), T(orRParen)}),
            BuildQuantifiedSubQuery);
    g->Rule(opTypeTestItem, "TypeTestItem", Seq({Opt(T(orOnly)), P(opDataType)}),
            BuildTypeTestItem);
    g->Rule(opExpressionList, "ExpressionList",
            Seq({P(opExpression), Rep(Seq({T(orComma), P(opExpression)}))}), B::ExpressionList);

    // Arithmetic.
    g->Rule(opExpression, "Expression", P(opAdditiveExpression), B::PassThrough);
    // Concatenation shares this level with plus and minus. Multiplication and division sit one
    // rule lower and so bind tighter: "a + b * c" has b * c as the right operand of the plus.
    g->Rule(opAdditiveExpression, "AdditiveExpression",
            Seq({P(opMultiplicativeExpression),
                 Rep(Seq({Tokens({orPlus, orMinus, orConcat}), P(opMultiplicativeExpression)}))
                     .Deepens()}),
            B::BinaryLevel);
    g->Rule(opMultiplicativeExpression, "MultiplicativeExpression",
            Seq({P(opUnaryExpression),
                 Rep(Seq({Tokens({orStar, orSlash}), P(opUnaryExpression)})).Deepens()}),
            B::BinaryLevel);
    // The rule refers to itself, so signs can be stacked, as in "- + a". A sign binds tighter than
    // the binary operators above it.
    g->Rule(opUnaryExpression, "UnaryExpression",
            Choice({Seq({Tokens({orMinus, orPlus}), P(opUnaryExpression)}),
                    P(opPrimaryExpression)}),
            B::PrefixExpression);
    // BuildPrimaryExpression switches on the position in this list, so add new alternatives at the
    // end or renumber its cases.
    g->Rule(opPrimaryExpression, "PrimaryExpression",
            Choice({Seq({T(orLParen), P(opExpression), T(orRParen)}),
                    P(opRowValue),
                    P(opConstant),
                    P(opColumnReference),
                    P(opFunctionCall),
                    Seq({T(orLParen), P(opSubQuery), T(orRParen)}),
                    P(opAnalyticFunctionCall),
                    P(opCaseExpression),
                    P(opCastFunction),
                    P(opSubstringFunction),
                    T(orQuestionParam),
                    T(orColonParam),
                    T(orAmpersandParam),
                    Seq({T(orPrior), P(opExpression)}),
                    P(opExtractFunction)}),
            BuildPrimaryExpression);
    g->Rule(opRowValue, "RowValue",
            Seq({T(orLParen), P(opExpression), T(orComma), P(opExpression),
                 Rep(Seq({T(orComma), P(opExpression)})), T(orRParen)}),
            BuildRowValue);
    g->Rule(opConstant, "Constant",
            Choice({T(orIntNumber), T(orRealNumber), T(orNull), P(opStringConstant),
                    T(orHexNumber), T(orOdbcDateTime), P(opIntervalConstant), T(orSysdate),
                    T(orUid), T(orUser), T(orRowid), T(orLevel)}),
            BuildConstant);
    g->Rule(opStringConstant, "StringConstant", Tokens({orString, orNationalString}),
            B::StringLiteral);
    g->Rule(opIntervalConstant, "IntervalConstant",
            Seq({T(orInterval), Opt(Tokens({orPlus, orMinus})), P(opStringConstant),
                 P(opIntervalQualifier)}),
            BuildIntervalConstant);

    // Calls.
    g->Rule(opFunctionCall, "FunctionCall",
            Seq({Choice({P(opKeywordFunctionName), P(opQualifiedName)}), T(orLParen),
                 Choice({T(orStar),
                         Seq({Opt(Tokens({orAll, orDistinct})), P(opFromFunctionArguments)})}),
                 T(orRParen)}),
            B::FunctionCall);
    // The call in front of OVER is the ordinary FunctionCall rule, so an analytic call accepts the
    // same names and arguments, including the star of COUNT(*).
    g->Rule(opAnalyticFunctionCall, "AnalyticFunctionCall",
            Seq({P(opFunctionCall), T(orOver), T(orLParen),
                 Opt(Seq({T(orPartition), T(orBy), P(opExpression),
                          Rep(Seq({T(orComma), P(opExpression)}))})),
                 Opt(Seq({P(opOrderByClause),
                          Opt(Seq({Tokens({orRows, orRange}),
                                   Choice({Seq({T(orBetween), P(opWindowFrameBound), T(orAnd),
                                                P(opWindowFrameBound)}),
                                           P(opWindowFrameBound)})}))})),
                 T(orRParen)}),
            BuildAnalyticFunctionCall);
    g->Rule(opWindowFrameBound, "WindowFrameBound",
            Choice({Seq({T(orCurrent), T(orRow)}),
                    Seq({Choice({T(orUnbounded), P(opExpression)}),
                         Tokens({orPreceding, orFollowing})})}),
            BuildWindowFrameBound);
    // The two WHEN forms differ in what follows the word: a value to compare with the CASE
    // operand, or a full condition when CASE has no operand. CaseExpression uses each one in a
    // single branch, so they cannot be mixed within one CASE.
    const TztRule whenValue = Seq({T(orWhen), P(opExpression), T(orThen), P(opExpression)});
    const TztRule whenCondition =
        Seq({T(orWhen), P(opSearchCondition), T(orThen), P(opExpression)});
    g->Rule(opCaseExpression, "CaseExpression",
            Seq({T(orCase),
                 Choice({Seq({P(opExpression), whenValue, Rep(whenValue)}),
                         Seq({whenCondition, Rep(whenCondition)})}),
                 Opt(Seq({T(orElse), P(opExpression)})), T(orEnd)}),
            B::CaseExpression);
    g->Rule(opCastFunction, "CastFunction",
            Seq({T(orCast), T(orLParen), P(opExpression), T(orAs), P(opDataType), T(orRParen)}),
            B::CastExpression);
    g->Rule(opSubstringFunction, "SubstringFunction",
            Seq({T(orSubstring), T(orLParen), P(opExpression), T(orFrom), P(opExpression),
                 Opt(Seq({T(orFor), P(opExpression)})), T(orRParen)}),
            BuildSubstringFunction);
    g->Rule(opExtractFunction, "ExtractFunction",
            Seq({T(orExtract), T(orLParen), P(opExtractField), T(orFrom), P(opExpression),
                 T(orRParen)}),
            B::ExtractFunction);
    g->Rule(opExtractField, "ExtractField",
            Choice({P(opExtractDateTimeField), P(opExtractTimeZoneField)}), PassBody);
    g->Rule(opExtractDateTimeField, "ExtractDateTimeField",
            Choice({P(opNonSecondField), T(orSecond)}), B::ExtractDateTimeField);
    g->Rule(opExtractTimeZoneField, "ExtractTimeZoneField",
            Tokens({orTimezoneHour, orTimezoneMinute}), B::ExtractTimeZoneField);
    g->Rule(opNonSecondField, "NonSecondField",
            Tokens({orYear, orMonth, orDay, orHour, orMinute}), B::ExtractNonSecondField);

    // Data types.
    const TztRule length = Opt(Seq({T(orLParen), T(orIntNumber), T(orRParen)}));
    // Allows "(10)" and "(10,2)" or nothing at all. The scale can be given only together with a
    // precision.
    const TztRule precisionAndScale = Opt(Seq(
        {T(orLParen), T(orIntNumber), Opt(Seq({T(orComma), T(orIntNumber)})), T(orRParen)}));
    const TztRule unit = Opt(Tokens({orByte, orChar}));
    // The order of this list is the numbering BuildStandardType works with, shifted by one for the
    // user type at the front.
    g->Rule(opDataType, "DataType",
            Choice({P(opUserTypeName),
                    Seq({T(orVarchar2), T(orLParen), T(orIntNumber), unit, T(orRParen)}),
                    Seq({T(orNvarchar2), T(orLParen), T(orIntNumber), T(orRParen)}),
                    Seq({T(orNumber), precisionAndScale}),
                    T(orLong),
                    T(orBinaryFloat),
                    T(orBinaryDouble),
                    Seq({T(orRaw), T(orLParen), T(orIntNumber), T(orRParen)}),
                    T(orLongRaw),
                    T(orRowid),
                    Seq({T(orUrowid), length}),
                    Seq({T(orChar),
                         Opt(Seq({T(orLParen), T(orIntNumber), unit, T(orRParen)}))}),
                    Seq({T(orNchar), length}),
                    T(orClob),
                    T(orNclob),
                    T(orBlob),
                    T(orBfile),
                    Choice({T(orInt), T(orInteger), T(orSmallint), T(orReal),
                            Seq({T(orDouble), T(orPrecision)}), T(orDate)}),
                    Seq({Choice({Seq({Opt(T(orNational)), T(orCharacter), Opt(T(orVarying))}),
                                 T(orVarchar), Seq({T(orBit), Opt(T(orVarying))}),
                                 T(orFloat)}),
                         length}),
                    Seq({Tokens({orDecimal, orDec, orNumeric}), precisionAndScale}),
                    Seq({Tokens({orTime, orTimestamp}), length,
                         Opt(Seq({T(orWith), Opt(T(orLocal)), T(orTime), T(orZone)}))}),
                    Seq({T(orInterval), P(opIntervalQualifier)})}),
            BuildDataType);
    g->Rule(opUserTypeName, "UserTypeName", P(opQualifiedName), B::UserType);
    g->Rule(opIntervalQualifier, "IntervalQualifier",
            Choice({Seq({P(opIntervalStartField), T(orTo), P(opIntervalEndField)}),
                    P(opSingleIntervalField)}),
            BuildIntervalQualifier);
    g->Rule(opIntervalStartField, "IntervalStartField", Seq({P(opNonSecondField), length}),
            BuildIntervalStartField);
    g->Rule(opIntervalEndField, "IntervalEndField",
            Choice({P(opNonSecondField), Seq({T(orSecond), length})}), BuildIntervalEndField);
    g->Rule(opSingleIntervalField, "SingleIntervalField",
            Choice({Seq({P(opNonSecondField), length}), Seq({T(orSecond), precisionAndScale})}),
            BuildSingleIntervalField);

    // Statements.
    const TztRule withClause = Opt(P(opWithClause)).Gate(LevelAbove8);
    // ORDER BY follows the whole union, and SelectBlock has none of its own, so in "a UNION b
    // ORDER BY 1" the ordering belongs to the statement and not to the last block.
    g->Rule(opQueryStatement, "QueryStatement",
            Seq({withClause, P(opUnionQuery), Opt(P(opOrderByClause)),
                 Opt(P(opForUpdateClause)), Opt(P(opSubQueryRestriction)),
                 Opt(Tokens({orSemicolon, orSlash}))}),
            BuildQueryStatement);
    g->Rule(opWithClause, "WithClause",
            Seq({T(orWith), P(opWithClauseItem), Rep(Seq({T(orComma), P(opWithClauseItem)}))}),
            BuildWithClause);
    g->Rule(opWithClauseItem, "WithClauseItem",
            Seq({P(opIdentifier), T(orAs), T(orLParen), P(opSubQuery), T(orRParen)}),
            BuildWithClauseItem);
    g->Rule(opUnionQuery, "UnionQuery",
            Seq({P(opUnionOperand),
                 Rep(Seq({Choice({Seq({T(orUnion), Opt(T(orAll))}), T(orIntersect),
                                  T(orKwMinus)}),
                          P(opUnionOperand)}))}),
            BuildUnionQuery);
    // The brackets enclose a UnionQuery and not a SubQuery, so neither WITH nor ORDER BY is
    // accepted inside a bracketed operand.
    g->Rule(opUnionOperand, "UnionOperand",
            Choice({P(opSelectBlock), Seq({T(orLParen), P(opUnionQuery), T(orRParen)})}),
            B::QueryTerm);
    g->Rule(opSubQuery, "SubQuery",
            Seq({withClause, P(opUnionQuery), Opt(P(opOrderByClause))}), BuildSubQuery);
    // The order of these elements is fixed both for the text and for the indexes in
    // BuildSelectBlock. Below level 9 the hierarchical clause is switched off, but it keeps its
    // place in the sequence, so the later indexes do not move.
    g->Rule(opSelectBlock, "SelectBlock",
            Seq({P(opSelectClause), Opt(P(opFromClause)),
                 Opt(Seq({T(orWhere), P(opSearchCondition)})),
                 Opt(P(opHierarchicalClause)).Gate(LevelAbove8), Opt(P(opGroupByClause)),
                 Opt(Seq({T(orHaving), P(opSearchCondition)})), Opt(P(opModelClause))}),
            BuildSelectBlock);
    g->Rule(opSelectClause, "SelectClause",
            Seq({T(orSelect), Opt(Tokens({orAll, orDistinct, orUnique})), P(opSelectList)}),
            BuildSelectClause);
    // The whole list is optional, so "SELECT FROM t" parses. Code working on the tree has to cope
    // with a select list without items.
    g->Rule(opSelectList, "SelectList",
            Opt(Seq({P(opSelectItem), Rep(Seq({T(orComma), P(opSelectItem)}))})),
            B::SelectList);
    g->Rule(opSelectItem, "SelectItem",
            Choice({T(orStar), Seq({P(opQualifiedObjectName), T(orDotStar)}),
                    Seq({P(opExpression), Opt(Seq({Opt(T(orAs)), P(opColumnAlias)}))})}),
            B::SelectItemAsAlias);
    g->Rule(opColumnAlias, "ColumnAlias", Choice({P(opIdentifier), P(opStringConstant)}),
            B::ColumnAlias);
    g->Rule(opGroupByClause, "GroupByClause",
            Seq({T(orGroup), T(orBy), P(opExpression), Rep(Seq({T(orComma), P(opExpression)}))}),
            BuildGroupByClause);
    const TztRule noCycle = Opt(T(orNocycle)).Gate(LevelAbove9);
    // Two alternatives for the two orders of the parts. Only the first lets START WITH be left
    // out, so plain CONNECT BY has a single reading.
    g->Rule(opHierarchicalClause, "HierarchicalClause",
            Choice({Seq({Opt(Seq({T(orStart), T(orWith), P(opSearchCondition)})), T(orConnect),
                         T(orBy), noCycle, P(opSearchCondition)}),
                    Seq({T(orConnect), T(orBy), noCycle, P(opSearchCondition), T(orStart),
                         T(orWith), P(opSearchCondition)})}),
            BuildHierarchicalClause);

    // FROM.
    g->Rule(opFromClause, "FromClause", Seq({T(orFrom), Opt(P(opFromList))}), B::FromClause);
    g->Rule(opFromList, "FromList", Seq({P(opFromSource), Rep(P(opJoinedSource))}),
            B::FromItemList);
    g->Rule(opFromSource, "FromSource",
            Choice({Seq({T(orLParen), P(opFromList), T(orRParen)}),
                    Seq({P(opFromObject), Opt(P(opObjectAlias))})}),
            BuildFromSource);
    // Leaving out the join type, or OUTER after LEFT, RIGHT or FULL, is tried only when JOIN is
    // the next token. BuildJoinedSource supplies INNER when no type was written.
    const TztRule joinType =
        Opt(Choice({T(orInner), Seq({Tokens({orLeft, orRight, orFull}),
                                     Opt(T(orOuter)).Absent(KeepIfNext(orJoin))})}))
            .Absent(KeepIfNext(orJoin));
    // Further joins may stand between a source and its ON. In "a JOIN b JOIN c ON p ON q" the
    // inner join takes c with p, and the outer one then takes b with q. The lookahead lets the
    // nested part end only in front of ON.
    g->Rule(opJoinedSource, "JoinedSource",
            Choice({Seq({T(orComma), P(opFromSource)}),
                    Alt(Seq({T(orCross), T(orJoin), P(opFromSource)})).Gate(LevelAbove8),
                    Alt(Seq({joinType, T(orJoin), P(opFromSource),
                             Opt(Seq({P(opJoinedSource),
                                      Rep(P(opJoinedSource)).Absent(KeepIfNext(orOn))}))
                                 .Absent(KeepIfNext(orOn)),
                             T(orOn), P(opSearchCondition)}))
                        .Gate(LevelAbove8)}),
            BuildJoinedSource);
    g->Rule(opFromObject, "FromObject",
            Choice({Seq({P(opQualifiedObjectName), T(orLParen), P(opFromFunctionArguments),
                         T(orRParen)}),
                    Seq({T(orOnly), T(orLParen), P(opQualifiedObjectName), T(orRParen),
                         Opt(P(opPartitionExtension)), Opt(P(opSampleClause))}),
                    Seq({P(opQualifiedObjectName), Opt(P(opPartitionExtension)),
                         Opt(P(opSampleClause))}),
                    Seq({T(orTable), T(orLParen), P(opExpression), T(orRParen)}),
                    Seq({T(orLParen), P(opSubQuery), Opt(P(opSubQueryRestriction)),
                         T(orRParen)})}),
            BuildFromObject);
    // AS may be left out only if the next token can be a name. PARTITION and SAMPLE are not among
    // the non-reserved keywords, so they are read as table clauses and not as an alias.
    g->Rule(opObjectAlias, "ObjectAlias",
            Seq({Opt(T(orAs)).Absent(KeepIfNextIn(ident)), P(opIdentifier)}), B::ObjectAlias);
    g->Rule(opFromFunctionArguments, "FromFunctionArguments",
            Opt(Seq({P(opExpression), Rep(Seq({T(orComma), P(opExpression)}))})),
            B::ArgumentList);
    g->Rule(opPartitionExtension, "PartitionExtension",
            Seq({Tokens({orPartition, orSubpartition}), T(orLParen), P(opIdentifier),
                 T(orRParen)}),
            BuildPartitionExtension);
    const TztRule sampleNumber = Tokens({orRealNumber, orIntNumber});
    g->Rule(opSampleClause, "SampleClause",
            Seq({T(orSample), Opt(T(orBlock)), T(orLParen), sampleNumber, T(orRParen),
                 Opt(Seq({T(orSeed), T(orLParen), sampleNumber, T(orRParen)}))
                     .Gate(LevelAbove9)}),
            BuildSampleClause);

    // Ordering, locking, restriction.
    g->Rule(opOrderByClause, "OrderByClause",
            Seq({T(orOrder), Opt(T(orSiblings)), T(orBy), P(opOrderByItem),
                 Rep(Seq({T(orComma), P(opOrderByItem)}))}),
            BuildOrderByClause);
    g->Rule(opOrderByItem, "OrderByItem",
            Seq({P(opExpression), Opt(Tokens({orAsc, orDesc})),
                 Opt(Seq({T(orNulls), Tokens({orFirst, orLast})}))}),
            BuildOrderByItem);
    // The level gate sits on the WAIT alternative alone: at level 8 FOR UPDATE and NOWAIT are
    // still accepted, and WAIT n is not.
    g->Rule(opForUpdateClause, "ForUpdateClause",
            Seq({T(orFor), T(orUpdate),
                 Opt(Seq({T(orOf), P(opColumnReference),
                          Rep(Seq({T(orComma), P(opColumnReference)}))})),
                 Opt(Choice({T(orNowait),
                             Alt(Seq({T(orWait), T(orIntNumber)})).Gate(LevelAbove8)}))}),
            BuildForUpdateClause);
    g->Rule(opSubQueryRestriction, "SubQueryRestriction",
            Seq({T(orWith), Choice({Seq({T(orRead), T(orOnly)}),
                                    Seq({T(orCheck), T(orOption),
                                         Opt(Seq({T(orConstraint), P(opIdentifier)}))})})}),
            BuildSubQueryRestriction);

    // MODEL.
    g->Rule(opModelClause, "ModelClause",
            Seq({T(orModel), P(opCellReferenceOptions), Opt(P(opReturnRowsClause)),
                 Rep(P(opReferenceModel)), P(opMainModel)}),
            BuildModelClause);
    g->Rule(opCellReferenceOptions, "CellReferenceOptions",
            Seq({Opt(Choice({Seq({T(orIgnore), T(orNav)}), Seq({T(orKeep), T(orNav)})})),
                 Opt(Choice({Seq({T(orUnique), T(orDimension)}),
                             Seq({T(orUnique), T(orSingle), T(orReference)})}))}),
            BuildCellReferenceOptions);
    g->Rule(opReturnRowsClause, "ReturnRowsClause",
            Seq({T(orReturn), Tokens({orAll, orUpdated}), T(orRows)}), BuildReturnRowsClause);
    g->Rule(opReferenceModel, "ReferenceModel",
            Seq({T(orReference), P(opIdentifier), T(orOn), T(orLParen), P(opSubQuery),
                 T(orRParen), P(opModelColumnClauses), P(opCellReferenceOptions)}),
            BuildReferenceModel);
    g->Rule(opMainModel, "MainModel",
            Seq({Opt(Seq({T(orMain), P(opIdentifier)})), P(opModelColumnClauses),
                 P(opCellReferenceOptions), P(opModelRulesClause)}),
            BuildMainModel);
    g->Rule(opModelColumnClauses, "ModelColumnClauses",
            Seq({Opt(Seq({P(opModelPartitionBy), Opt(P(opIdentifier))})), T(orDimension),
                 T(orBy), T(orLParen), P(opModelColumnList), T(orRParen), T(orMeasures),
                 T(orLParen), P(opModelColumnList), T(orRParen)}),
            BuildModelColumnClauses);
    g->Rule(opModelPartitionBy, "ModelPartitionBy",
            Seq({T(orPartition), T(orBy), P(opExpression),
                 Rep(Seq({T(orComma), P(opExpression)}))}),
            BuildModelPartitionBy);
    g->Rule(opModelColumnList, "ModelColumnList",
            Seq({P(opModelColumn), Rep(Seq({T(orComma), P(opModelColumn)}))}),
            BuildModelColumnList);
    g->Rule(opModelColumn, "ModelColumn",
            Seq({P(opExpression), Opt(Seq({Opt(T(orAs)), P(opColumnAlias)}))}),
            BuildModelColumn);
    const TztRule updateMode =
        Opt(Choice({T(orUpdate), Seq({T(orUpsert), Opt(T(orAll))})}));
    g->Rule(opModelRulesClause, "ModelRulesClause",
            Seq({T(orRules), updateMode,
                 Opt(Seq({Tokens({orAutomatic, orSequential}), T(orOrder)})),
                 Opt(Seq({T(orIterate), T(orLParen), T(orIntNumber), T(orRParen),
                          Opt(Seq({T(orUntil), T(orLParen), P(opSearchCondition),
                                   T(orRParen)}))})),
                 T(orLParen), P(opModelRule), Rep(Seq({T(orComma), P(opModelRule)})),
                 T(orRParen)}),
            BuildModelRulesClause);
    g->Rule(opModelRule, "ModelRule",
            Seq({updateMode, P(opCellReference), Opt(P(opOrderByClause)), T(orEq),
                 P(opExpression)}),
            BuildModelRule);
    g->Rule(opCellReference, "CellReference",
            Seq({P(opColumnReference), T(orLBracket), P(opCellIndex),
                 Rep(Seq({T(orComma), P(opCellIndex)})), T(orRBracket)}),
            BuildCellReference);
    // A cell can be addressed by a condition, "[y = 2001]", or by a bare value, "[2001]". Both
    // builders return a node that fits the item list of the cell, so PassBody suffices.
    g->Rule(opCellIndex, "CellIndex", Choice({P(opSearchCondition), P(opExpression)}),
            PassBody);

    // Each entry type names the rule that a parse of that kind starts from, so fragments such as a
    // single condition or name can be parsed without a surrounding SELECT.
    g->Entry(etSelectStatement, opQueryStatement);
    g->Entry(etObjectName, opQualifiedObjectName);
    g->Entry(etExpression, opExpression);
    g->Entry(etSelectItem, opSelectItem);
    g->Entry(etSearchCondition, opSearchCondition);
    // A FROM object starts at FromSource and not at FromObject, so the text may include an alias
    // or be a bracketed list of joined sources.
    g->Entry(etFromObject, opFromSource);
    g->Entry(etIdentifier, opIdentifier);
    // Comes last because the rules refer to each other by number, many of them before they are
    // registered; the complete set exists only at this point.
    g->Finalize();
    return g;
}

} // namespace

const TztGrammar &ORACLEGrammar()
{
    // Built on the first call, and the language guarantees that only one thread runs the
    // initialisation. The grammar is not deleted, so the reference stays valid until the program
    // ends, even for a parser that outlives other static objects.
    static const TztGrammar *grammar = MakeGrammar();
    return *grammar;
}

// Parsers share the one grammar and differ in scanner, context and settings. Since the gates read
// ParserLevel and RequireLeftOperand from the parser, changing these does not call for a new
// grammar.
ORACLEParser::ORACLEParser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : TztGrammarParser(ORACLEGrammar(), scanner, context)
{
}

} // namespace Qb
