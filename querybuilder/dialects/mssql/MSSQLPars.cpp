/*
 * Defines the SQL Server SELECT grammar as a table of rules, paired with builders that turn the
 * matched text into nodes of the query tree. MakeGrammar sets up the table, MSSQLGrammar keeps the
 * single instance, and MSSQLParser runs it over the scanner and context it is given. Builders
 * address a match by child position and alternative number, so a rule and its builder have to
 * change together. They get the nodes of nested rules through the TztBuild object, sometimes
 * handing in a node for the nested builder to fill. Gate functions read the parser's settings to
 * open or close alternatives, and clauses particular to SQL Server are stored on extenders of the
 * shared nodes.
 */
#include "querybuilder/dialects/mssql/MSSQLPars.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztGrammarBuilders.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/dialects/mssql/MSSQLScan.h"
#include "querybuilder/dialects/mssql/ztMSSQLSynProvider.h"

#include <stdexcept>

namespace Qb {

namespace {

using namespace Qb::G;

// ---- token-kind sets --------------------------------------------------------------------

/// The keywords that are also names.
const std::initializer_list<int> kKeywordNames = {
    msAvg,          msSum,           msCount,           msCountBig,        msChecksumAgg,
    msMax,          msMin,           msStdev,           msStdevp,          msVar,
    msVarp,         msChecksum,      msBinaryChecksum,  msPrecision,       msTable,
    msCursor,       msTies,          msCube,            msRollup,          msHash,
    msConcat,       msMerge,         msLoop,            msFast,            msForce,
    msMaxdop,       msRobust,        msKeep,            msKeepfixed,       msExpand,
    msViews,        msXml,           msRaw,             msAuto,            msExplicit,
    msXmldata,      msElements,      msBinary,          msBase64,          msTrue,
    msFalse,        msText,          msChar,            msCast,            msRemote,
    msFastfirstrow, msNolock,        msPaglock,         msReadcommitted,   msReadpast,
    msReaduncommitted, msRepeatableread, msRowlock,     msSerializable,    msTablock,
    msTablockx,     msUpdlock,       msXlock,           msNchar,           msBigint,
    msInt,          msInteger,       msSmallint,        msTinyint,         msBit,
    msReal,         msMoney,         msSmallmoney,      msDatetime,        msSmalldatetime,
    msNtext,        msImage,         msSqlVariant,      msTimestamp,       msRowversion,
    msUniqueidentifier, msFloat,     msNvarchar,        msVarchar,         msVarbinary,
    msDecimal,      msDec,           msNumeric};

// Built on the first call and then shared by reference. It joins the three identifier token kinds
// with kKeywordNames, the same list the KeywordAsIdentifier rule matches, so a keyword added to
// that list becomes acceptable both to the lookahead tests and to the Identifier rule.
const TztKindSet &IdentifierStart()
{
    static const TztKindSet set = [] {
        TztKindSet s{msIdent, msBracketIdent, msDQuoteIdent};
        for (int k : kKeywordNames)
            s.Add(k);
        return s;
    }();
    return set;
}

// Copies the shared set before adding to it, so the extra kinds affect only the caller's own
// lookahead, such as a dot where a qualifier may be left empty.
TztKindSet IdentifierStartAnd(std::initializer_list<int> kinds)
{
    TztKindSet s = IdentifierStart();
    for (int k : kinds)
        s.Add(k);
    return s;
}

/// The kinds with which an Expression can begin.
const TztKindSet &ExpressionStart()
{
    static const TztKindSet set = [] {
        // Steers the lookahead where something before an expression is left out: GROUP BY without
        // ALL, and the arguments of a call without ALL or DISTINCT. ALL, DISTINCT, LEFT, RIGHT,
        // COALESCE and NULLIF are in the set because FunctionNameKeyword lets them begin a call;
        // CHAR and NCHAR come in with the keyword names.
        TztKindSet s = IdentifierStartAnd(
            {msIntNumber, msRealNumber, msOdbcDateTime, msHexNumber, msString, msNString,
             msQMarkParam, msColonParam, msAtVariable, msLParen, msPlus, msMinus, msTilde, msDot,
             msAll, msCase, msRight, msCoalesce, msRowguidcol, msIdentitycol, msSessionUser,
             msConvert, msSystemUser, msLeft, msCurrentTimestamp, msCurrentUser, msNull,
             msNullif, msDistinct, msUser, msDatename, msDatepart, msDatediff, msDateadd});
        // Relies on the token kinds from msFConnections to msFVersion being numbered as one run.
        // The SystemValueKeyword rule walks the same run, so a kind inserted between the two ends
        // joins both places.
        for (int k = msFConnections; k <= msFVersion; ++k)
            s.Add(k);
        return s;
    }();
    return set;
}

/// The kinds that can follow an expression in a predicate.
const TztKindSet &TailStart()
{
    // These are the first tokens of the tail in the Predicate rule. The star is here for the *=
    // operator, and NOT for NOT LIKE, NOT BETWEEN and NOT IN. An implied left operand is accepted
    // only before one of these, so a tail form with a new first token has to be added here too.
    static const TztKindSet set{msEq,  msNe, msNe2, msLe,  msNotGt,   msLt, msGe, msNotLt,
                                msGt,  msStar, msIs, msNot, msLike, msBetween, msIn};
    return set;
}

// ---- gates ------------------------------------------------------------------------------

bool LeftOperandImplied(const TztBaseParser &parser)
{
    // Opens the empty left operand of the Predicate rule, so that a text such as > 5 counts as a
    // whole predicate when the parser does not insist on a left side.
    return !parser.RequireLeftOperand;
}

/// "=" TRUE / FALSE: a criterion of a logical column only.
bool LogicalCriterion(const TztBaseParser &parser)
{
    // With this gate closed, = TRUE goes to the ordinary comparison, where TRUE is one of the
    // keywords allowed as names and therefore reads as a column.
    return !parser.RequireLeftOperand && parser.LeftOperandLogical;
}

/// 2005 and later (and the automatic setting).
bool Level9(const TztBaseParser &parser)
{
    // Guards EXCEPT, INTERSECT and the FALSE, TRUE and UNKNOWN forms of IS. It is the counterpart
    // of StarEqualJoins: level 8 takes the star joins but not these forms, and level 9 does the
    // reverse.
    return parser.ParserLevel >= 9;
}

/// "*=" and "=*": 2000 and earlier.
bool StarEqualJoins(const TztBaseParser &parser)
{
    return parser.ParserLevel <= 8;
}

// ---- builder helpers --------------------------------------------------------------------

TztBaseSQLContext *Ctx(TztBuild &b)
{
    return b.Context();
}

/// The SQL Server extender of \a node; the SQL Server parser runs only under the SQL Server
/// provider, which attaches one to every node class it extends.
template <class TExtender>
TExtender *ExtenderOf(TastNode *node)
{
    // Throws rather than returning null, so callers use the result without a test. A node without
    // its extender points to a wrongly configured context and not to bad SQL, hence logic_error.
    // Because of the throw, several callers hold a half-built node in a TastPtr while they call
    // this.
    auto *extender = node->ExtenderAs<TExtender>();
    if (!extender)
        throw std::logic_error("SQL Server clauses need the SQL Server syntax provider");
    return extender;
}

/// The tokens of a clause the tree keeps as written (FOR, OPTION): keywords, numbers and
/// symbols, blanks between words and after commas.
TastNodeWithList *TokenList(TztBuild &b, TztMatch m)
{
    // Walks the scanner's tokens from the first to the last of the match and ignores the match's
    // inner structure, so the clause gets no nodes of its own beyond this flat list.
    auto *list = new TastNodeWithList(Ctx(b));
    const TztBaseScanner *scanner = b.Parser().Scanner();
    int previous = -1;
    for (int i = m.FirstToken(); i <= m.LastToken(); ++i) {
        const TztToken &token = scanner->GetToken(i);
        // In OPTION (HASH JOIN, FAST 10) the first word gets no blank because previous is still
        // -1, the opening bracket gets one, HASH gets none after the bracket, and FAST gets one
        // because only a comma itself, not the token after it, suppresses the blank.
        const bool space = previous >= 0 && previous != msLParen && token.Kind != msComma
                           && token.Kind != msRParen;
        switch (token.Kind) {
        case msComma:
        case msLParen:
        case msRParen:
            list->AddSymbol(token.Text, space, 2);
            break;
        case msIntNumber:
            list->AddNumber(token.Text, space, 2);
            break;
        // The FOR and OPTION rules contain only keywords besides integers, commas and brackets. An
        // identifier added to one of those rules would end up here and be written as a keyword.
        default:
            list->AddKeyword(token.Text, space, 2);
            break;
        }
        previous = token.Kind;
    }
    return list;
}

// ---- builders: names --------------------------------------------------------------------

TastNode *BuildIdentifier(TztBuild &b, TztMatch m, TastNode *)
{
    // The alternatives follow the Identifier rule: 0 is a plain word, 1 a bracketed name, 2 a
    // double-quoted name and 3 a keyword used as a name. Quoted forms go through UnquoteIdentifier
    // with their own delimiters and are flagged true; words and keywords share the default branch
    // and keep their text.
    const QString text = m.Body().Text();
    switch (m.Alt()) {
    case 1:
        return new TastTokenIdentifier(
            Ctx(b), true, UnquoteIdentifier(text, QStringLiteral("["), QStringLiteral("]")));
    case 2:
        return new TastTokenIdentifier(
            Ctx(b), true, UnquoteIdentifier(text, QStringLiteral("\""), QStringLiteral("\"")));
    default:
        return new TastTokenIdentifier(Ctx(b), false, text);
    }
}

// Fills the caller's node if one is passed and otherwise creates its own. The qualifiers in m[0]
// are appended before the final name in m[1], so the parts run from outermost to innermost;
// OptionalNamePart deals with a qualifier left empty, as between the dots of db..t.
TastNode *BuildDatabaseObject(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *name = target ? static_cast<TSQLDatabaseObject *>(target)
                        : new TSQLDatabaseObject(Ctx(b));
    Builders::AppendNestedParts(b, m[0], name, Builders::OptionalNamePart);
    name->AppendPart(b.Node(m[1]));
    return name;
}

// Works like BuildDatabaseObject up to the last part, which is a choice of three. IDENTITYCOL and
// ROWGUIDCOL become keyword tokens in a fixed spelling, whatever case the text used, while an
// ordinary name comes from its own rule.
TastNode *BuildColumnReference(TztBuild &b, TztMatch m, TastNode *target)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *column = target ? static_cast<TSQLObjectColumn *>(target) : new TSQLObjectColumn(c);
    Builders::AppendNestedParts(b, m[0], column, Builders::OptionalNamePart);
    switch (m[1].Alt()) {
    case 0:
        column->AppendPart(b.Node(m[1].Body()));
        break;
    case 1:
        column->AppendPart(new TastTokenKeyword(c, QStringLiteral("IdentityCol")));
        break;
    default:
        column->AppendPart(new TastTokenKeyword(c, QStringLiteral("RowGUIDCol")));
        break;
    }
    return column;
}

// ---- builders: expressions --------------------------------------------------------------

TastNode *BuildPrimaryExpression(TztBuild &b, TztMatch m, TastNode *)
{
    // The case numbers are positions in the choice of the PrimaryExpression rule: 0 is a bracketed
    // expression, 2 a column, 4 a subselect and 10 to 12 the parameter forms. An alternative
    // inserted in that rule shifts the later numbers, and this switch must move with them.
    TztBaseSQLContext *c = Ctx(b);
    TztMatch choice = m[0];
    TztMatch s = choice.Body();
    TastNode *node = nullptr;
    switch (choice.Alt()) {
    case 0:
        node = NewWithOperand<TSQLExpressionBrackets>(c, b.Node(s[1]));
        break;
    case 2: {
        // The empty column object is attached to the expression first and then passed as the
        // target, which makes BuildColumnReference fill it instead of creating another.
        auto *column = new TSQLExpressionColumn(c);
        column->Column = new TSQLObjectColumn(c);
        b.Node(s, column->Column);
        node = column;
        break;
    }
    case 4: {
        auto *select = new TSQLExpressionSelect(c);
        select->Statement = b.NodeAs<TSQLSubSelectStatement>(s[1]);
        node = select;
        break;
    }
    case 10:
    case 11:
    case 12: {
        // The scanner delivers the sign and the name as one token; the name keeps its
        // brackets or quotes.
        static const char *const prefixes[] = {"?", ":", "@"};
        const QString text = s.Text();
        auto *parameter = new TSQLExpressionParameter(c);
        // For @id the alternative is 12, so index 2 selects the @ sign and mid(1) leaves id as the
        // name. A lone question mark has just one character and leaves ParamName unset.
        parameter->Prefix =
            new TastTokenSymbol(c, QString::fromLatin1(prefixes[choice.Alt() - 10]));
        if (text.size() > 1)
            parameter->ParamName = new TastToken(c, text.mid(1));
        node = parameter;
        break;
    }
    default:   // constant, calls, CASE, CAST, CONVERT, date functions: their own node
        node = b.Node(s);
        break;
    }
    if (m[1].Present()) {
        // Holds the node while the COLLATE clause is built and the extender is looked up, since
        // ExtenderOf can throw. Releasing it afterwards gives ownership back to the plain pointer
        // that is returned.
        TastPtr<TastNode> owned(node);
        auto *collate = b.NodeAs<TMSSQLCollate>(m[1].Body());
        ExtenderOf<TMSSQLExpressionItemExtender>(node)->CollateNode = collate;
        owned.release();
    }
    return node;
}

TastNode *BuildCollateClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *collate = new TMSSQLCollate(Ctx(b));
    collate->CollationName = b.Node(m[1]);
    return collate;
}

// AddCommonConstant gets the first try, and the switch handles what it declines. Alternatives 0 to
// 5, the literals and NULL, must be taken there: the default branch would index its word table
// with a negative number for them.
TastNode *BuildConstant(TztBuild &b, TztMatch m, TastNode *)
{
    auto *constant = new TSQLExpressionConstant(Ctx(b));
    if (Builders::AddCommonConstant(b, m, constant))
        return constant;
    switch (m.Alt()) {
    case 6:   // a server variable's word keeps its spelling
        constant->AddKeyword(m.Body().Text());
        break;
    case 13: {   // "@@" and a server variable's name, as written
        TztMatch name = m.Body()[1];
        // The word after @@ is written from its text, so the Identifier rule's node is not needed
        // and its match is skipped. The other alternative consists of bare tokens and has no
        // nested rule to skip.
        if (name.Alt() == 0)
            b.Skip(name.Body());
        constant->AddSymbol(QStringLiteral("@@"), false, 2);
        constant->AddKeyword(name.Body().Text());
        break;
    }
    default: {
        static const char *const words[] = {"Current_TimeStamp", "Current_User", "Session_User",
                                            "System_User",       "IdentityCol",  "User"};
        // CURRENT_USER is alternative 8 of the Constant rule, so 8 - 7 = 1 selects Current_User.
        // The words have to stay in the order of alternatives 7 to 12.
        constant->AddKeyword(QString::fromLatin1(words[m.Alt() - 7]));
        break;
    }
    }
    return constant;
}

// ---- builders: conditions ---------------------------------------------------------------

TSQLExpressionIs *NewIsNode(TztBaseSQLContext *c, TztMatch word)
{
    // Alternatives follow the words after IS in the Predicate rule: NULL is 0, FALSE 1, TRUE 2 and
    // UNKNOWN 3. The function sees only that word, not a NOT before it, and is handed to
    // PredicateOf as a callback.
    switch (word.Alt()) {
    case 1:
        return new TSQLExpressionIsFalse(c);
    case 2:
        return new TSQLExpressionIsTrue(c);
    case 3:
        return new TSQLExpressionIsUnknown(c);
    default:
        return new TSQLExpressionIsNull(c);
    }
}

// Only alternative 3, the full-text search, is built here. Bracketed conditions, comparisons with
// their other tails and EXISTS go to the shared PredicateOf, with NewIsNode supplying the IS
// variants.
TastNode *BuildPredicate(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() != 3)
        return Builders::PredicateOf(b, m, NewIsNode);
    // CONTAINS | FREETEXT "(" ( ColumnReference | "*" ) "," StringLiteral ")"
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    auto *node = new TSQLExpressionFulltextSearchItem(c);
    node->FunctionKeyword = new TastTokenKeyword(
        c, s[0].Alt() == 0 ? QStringLiteral("Contains") : QStringLiteral("FreeText"));
    // For CONTAINS(*, 'x') the star is alternative 1 and SearchColumn stays unset, which is how
    // the tree tells it from a search in a named column.
    if (s[2].Alt() == 0)
        node->SearchColumn = b.Node(s[2].Body());
    node->SearchText = b.NodeAs<TastToken>(s[4]);
    return node;
}

// The star joins are two tokens in the rule, so the operator's text is supplied whole here. The
// remaining operators are single tokens and keep the text as written.
TastNode *BuildComparisonOperator(TztBuild &b, TztMatch m, TastNode *)
{
    switch (m.Alt()) {
    case 1:
        return new TSQLOperator(Ctx(b), QStringLiteral("*="));
    case 2:
        return new TSQLOperator(Ctx(b), QStringLiteral("=*"));
    default:
        return new TSQLOperator(Ctx(b), m.Body().Text());
    }
}

// ---- builders: statements ---------------------------------------------------------------

TastNode *BuildSelectStatement(TztBuild &b, TztMatch m, TastNode *)
{
    // Children 0 to 5 are WITH, the query, ORDER BY, COMPUTE, FOR and OPTION. The closing
    // semicolon and any GO words, children 6 and 7, are matched but leave nothing in the tree.
    TastPtr<TSQLSelectStatement> statement(new TSQLSelectStatement(Ctx(b)));
    if (m[0].Present())
        statement->WithClause = b.NodeAs<TSQLWithClause>(m[0].Body());
    // Passes the statement as the target, so BuildQueryExpression adds the query's parts straight
    // to it. That works because the statement is itself a TSQLSubQueryExpressions, which the other
    // builder casts to.
    b.Node(m[1], statement.get());
    if (m[2].Present())
        statement->OrderBy = b.NodeAs<TSQLOrderByClause>(m[2].Body());
    // The extender is looked up only if one of the three clauses was written, so a statement
    // without them does not depend on it at this point.
    if (m[3].Present() || m[4].Present() || m[5].Present()) {
        auto *extender = ExtenderOf<TMSSQLSelectStatementExtender>(statement.get());
        if (m[3].Present())
            extender->ComputeNode = b.NodeAs<TSQLComputeClause>(m[3].Body());
        if (m[4].Present())
            extender->ForClause = b.NodeAs<TastNodeWithList>(m[4].Body());
        if (m[5].Present())
            extender->OptionClause = b.NodeAs<TastNodeWithList>(m[5].Body());
    }
    return statement.release();
}

// The first item is m[1], and each repetition in m[2] is a comma followed by an item, hence it[1].
// The other list builders below read their matches in the same way.
TastNode *BuildWithClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *with = new TSQLWithClause(Ctx(b));
    with->AddItem(b.Node(m[1]));
    for (TztMatch it : m[2])
        with->AddItem(b.Node(it[1]));
    return with;
}

TastNode *BuildColumnAliasList(TztBuild &b, TztMatch m, TastNode *)
{
    // Each alias node is created here and handed to the ColumnAlias rule as its target, so the
    // list receives TSQLAliasExpression nodes whether the alias was an identifier or a string.
    auto *list = new TastAliasExpressionsList(Ctx(b));
    auto add = [&](TztMatch alias) {
        auto *node = new TSQLAliasExpression(Ctx(b));
        list->AddItem(node);
        b.Node(alias, node);
    };
    add(m[0]);
    for (TztMatch it : m[1])
        add(it[1]);
    return list;
}

// Needs a target that already is a TSQLSubQueryExpressions and creates none itself. Each operator
// is stored on the part to its right: A UNION ALL B EXCEPT C gives A no operator from here, B gets
// Union with UnionAll set, and C gets Except.
TastNode *BuildQueryExpression(TztBuild &b, TztMatch m, TastNode *target)
{
    static const char *const operators[] = {"Union", "Except", "Intersect"};
    auto *parts = static_cast<TSQLSubQueryExpressions *>(target);
    parts->Add(b.NodeAs<TSQLSubQueryExpression>(m[0]));
    for (TztMatch it : m[1]) {
        auto *part = b.NodeAs<TSQLSubQueryExpression>(it[1]);
        const int op = it[0].Alt();
        part->UnionOperator = QString::fromLatin1(operators[op]);
        // Only UNION, alternative 0, is a sequence with an optional ALL as its second element.
        // EXCEPT and INTERSECT are single tokens, so op has to be tested before the body is
        // indexed.
        part->UnionAll = op == 0 && it[0].Body()[1].Present();
        parts->Add(part);
    }
    return parts;
}

// In COMPUTE SUM(a), AVG(b) BY c the first pair comes from m[1] and m[3]. A repetition has its
// comma where the clause has COMPUTE, so AVG and b sit at positions 1 and 3 again. The optional BY
// list in m[6] has the shape of the other comma lists and is stored in ComputeByList.
TastNode *BuildComputeClause(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *clause = new TSQLComputeClause(c);
    auto add = [&](TztMatch aggregate, TztMatch argument) {
        auto *item = new TSQLComputeItem(c);
        clause->AddItem(item);
        item->AggregateFunction = b.NodeAs<TSQLQualifiedName>(aggregate);
        item->AggregateArgument = b.Node(argument);
    };
    add(m[1], m[3]);
    for (TztMatch it : m[5])
        add(it[1], it[3]);
    if (m[6].Present()) {
        TztMatch by = m[6].Body();
        auto *list = new TSQLExpressionsList(c);
        clause->ComputeByList = list;
        list->AddItem(b.Node(by[1]));
        for (TztMatch it : by[2])
            list->AddItem(b.Node(it[1]));
    }
    return clause;
}

// Wraps the aggregate's word as an unquoted one-part name, because AggregateFunction holds a
// TSQLQualifiedName.
TastNode *BuildComputeAggregate(TztBuild &b, TztMatch m, TastNode *)
{
    auto *name = new TSQLQualifiedName(Ctx(b));
    name->AppendPart(new TastTokenIdentifier(Ctx(b), false, m.Body().Text()));
    return name;
}

// The ForClause rule is made of tokens alone, so unlike BuildOptionClause there are no nested
// matches to skip before the tokens are copied.
TastNode *BuildForClause(TztBuild &b, TztMatch m, TastNode *)
{
    return TokenList(b, m);
}

TastNode *BuildOptionClause(TztBuild &b, TztMatch m, TastNode *)
{
    // The nested QueryHint matches produce no nodes. Both the first hint and each repeated one are
    // skipped, and TokenList then copies the tokens of the whole clause, hints included.
    b.Skip(m[2]);
    for (TztMatch it : m[3])
        b.Skip(it[1]);
    return TokenList(b, m);
}

// ---- builders: the select block ---------------------------------------------------------

TastNode *BuildSelectBlock(TztBuild &b, TztMatch m, TastNode *)
{
    // SelectHead fills the block with the mode, TOP and the select items; INTO follows.
    // ReadSelectBlockClauses takes over from child 2, which is FROM, with WHERE, GROUP BY and
    // HAVING after it. A child added to the rule before FROM would change that start index.
    TastPtr<TSQLSubQuerySelectExpression> block(new TSQLSubQuerySelectExpression(Ctx(b)));
    b.Node(m[0], block.get());
    // This child is a choice and not an optional part: alternative 0 is INTO and 1 is empty. The
    // empty one also matches when IntoClauseAllowed has closed the gate.
    if (m[1].Alt() == 0)
        ExtenderOf<TMSSQLSubQuerySelectExpressionExtender>(block.get())->IntoName =
            b.NodeAs<TSQLQualifiedName>(m[1].Body());
    Builders::ReadSelectBlockClauses(b, m, 2, block.get());
    return block.release();
}

TastNode *BuildSelectHead(TztBuild &b, TztMatch m, TastNode *target)
{
    // Expects the block created by BuildSelectBlock as its target. With neither ALL nor DISTINCT
    // the mode is left alone, so a written ALL stays distinguishable from no keyword.
    TztBaseSQLContext *c = Ctx(b);
    auto *block = static_cast<TSQLSubQuerySelectExpression *>(target);
    if (m[1].Alt() == 1)
        block->SelectMode = new TSQLSubQuerySelectModeAll(c);
    else if (m[1].Alt() == 2)
        block->SelectMode = new TSQLSubQuerySelectModeDistinct(c);
    if (m[2].Present()) {
        TztMatch top = m[2].Body();
        // In TOP 10 PERCENT WITH TIES, top[1] is the 10, top[2] is alternative 1 and selects the
        // percent node, and top[3] adds the WITH TIES node.
        auto *node = top[2].Alt() == 1 ? new TSQLSubQueryTopPercent(c)
                                       : new TSQLSubQueryTopRows(c);
        ExtenderOf<TMSSQLSubQuerySelectExpressionExtender>(block)->TopNode = node;
        node->RowCount = b.Node(top[1]);
        if (top[3].Present())
            node->WithTies = new TSQLSubQueryTopWithTies(c);
    }
    block->SelectItems = b.NodeAs<TSQLSelectItems>(m[3]);
    return block;
}

TastNode *BuildIntoClause(TztBuild &b, TztMatch m, TastNode *)
{
    return b.Node(m[1]);
}

// For GROUP BY ALL a, b WITH ROLLUP, m[2] is the ALL, m[3] is a, m[4] holds b, and the second
// token of m[5] is alternative 1, which gives gwRollup. GroupByAll is also assigned when only WITH
// is present, and is then false.
TastNode *BuildGroupByClause(TztBuild &b, TztMatch m, TastNode *)
{
    TastPtr<TSQLGroupByList> list(new TSQLGroupByList(Ctx(b)));
    list->AddItem(b.Node(m[3]));
    for (TztMatch it : m[4])
        list->AddItem(b.Node(it[1]));
    if (m[2].Present() || m[5].Present()) {
        auto *extender = ExtenderOf<TMSSQLGroupByListExtender>(list.get());
        extender->GroupByAll = m[2].Present();
        if (m[5].Present())
            extender->GroupByWith = m[5].Body()[1].Alt() == 0 ? TMSSQLGroupByListExtender::gwCube
                                                             : TMSSQLGroupByListExtender::gwRollup;
    }
    return list.release();
}

// ---- builders: FROM ---------------------------------------------------------------------

TSQLJoinKind *NewJoinKind(TztBuild &b, TztMatch type)
{
    // Reads the joinType choice of the grammar. Alternative 0 holds the written join words in
    // typed[0] and an optional hint in typed[1], so a hint needs a join type in front of it: INNER
    // HASH JOIN carries one, a bare JOIN does not.
    TztBaseSQLContext *c = Ctx(b);
    if (type.Alt() == 1) {   // a plain JOIN: no INNER written back
        auto *inner = new TSQLJoinKindInner(c);
        inner->ExplicitInner = false;
        return inner;
    }
    TztMatch typed = type.Body();
    TastPtr<TSQLJoinKind> kind(Builders::WrittenJoinKind(c, typed[0]));
    if (typed[1].Present())   // the hint is kept: a text written without it runs another plan
        ExtenderOf<TMSSQLJoinKindExtender>(kind.get())->JoinHint =
            b.NodeAs<TastToken>(typed[1].Body());
    return kind.release();
}

// The spellings are in the token order of the JoinHint rule, so REMOTE, alternative 3, gives
// Remote.
TastNode *BuildJoinHint(TztBuild &b, TztMatch m, TastNode *)
{
    static const char *const hints[] = {"Loop", "Hash", "Merge", "Remote"};
    m.Body().Text();
    return new TastTokenKeyword(Ctx(b), QString::fromLatin1(hints[m.Alt()]));
}

// A source after a comma is returned without a join kind being set here, which keeps FROM a, b
// apart from FROM a CROSS JOIN b. A typed join goes to the shared JoinedSource together with the
// kind made from its first child.
TastNode *BuildJoinedItem(TztBuild &b, TztMatch m, TastNode *)
{
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        return b.Node(s[1]);
    case 1: {
        auto *source = b.NodeAs<TSQLFromSource>(s[2]);
        source->JoinKind = new TSQLJoinKindCross(Ctx(b));
        return source;
    }
    default:
        return Builders::JoinedSource(b, s, NewJoinKind(b, s[0]));
    }
}

// Serves the sources whose alias may be left out. A derived table sets its alias directly, because
// the grammar requires one there.
void SetAlias(TztBuild &b, TSQLFromSource *source, TztMatch alias)
{
    if (alias.Present())
        source->Alias = b.NodeAs<TSQLAliasObjectAlias>(alias.Body());
}

// Takes ownership of the function at once, so it is held while its name, arguments and alias are
// built. An invalid name match means that the caller has set FunctionName already, as the
// OPENQUERY branch does.
TastNode *BuildFunctionSource(TztBuild &b, TSQLFromFunction *function, TztMatch name,
                              TztMatch arguments, TztMatch alias)
{
    TastPtr<TSQLFromFunction> owned(function);
    if (name.IsValid())
        function->FunctionName = b.NodeAs<TSQLDatabaseObject>(name);
    function->Arguments = b.NodeAs<TastNodeWithList>(arguments);
    SetAlias(b, function, alias);
    return owned.release();
}

// The rule nests one choice in another. Outer alternative 1 is OPENQUERY; outer 0 contains an
// inner choice numbered 0 for brackets, 1 for a function, 2 for a table or other named object, 3
// for a full-text table and 4 for a function prefixed with @@.
TastNode *BuildFromItem(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    if (m.Alt() == 1) {   // OPENQUERY "(" ArgumentList ")" [ ObjectAlias ]
        TztMatch s = m.Body();
        auto *function = new TSQLFromBuiltInFunction(c);
        // OPENQUERY is a keyword that no name rule accepts, so its one-part name is put together
        // by hand and an empty match is passed in place of a name.
        function->FunctionName = new TSQLDatabaseObject(c);
        function->FunctionName->AppendPart(new TastTokenKeyword(c, QStringLiteral("OpenQuery")));
        return BuildFunctionSource(b, function, TztMatch(), s[2], s[4]);
    }
    TztMatch inner = m.Body();
    TztMatch s = inner.Body();
    switch (inner.Alt()) {
    case 0: {
        TztMatch bracketed = s[1];
        // After the opening bracket, alternative 0 is a joined group such as (a JOIN b ON ...),
        // whose items are added to the group passed as the target. Alternative 1 is a derived
        // table.
        if (bracketed.Alt() == 0) {
            auto *group = new TSQLFromGroup(c);
            b.Node(bracketed.Body()[0], group);
            return group;
        }
        // For (SELECT ...) AS t (x, y), q[0] is the subselect, q[1] the closing bracket, q[2] the
        // alias and q[3] the optional column list, whose names lie between its own brackets at
        // position 1.
        TztMatch q = bracketed.Body();
        TastPtr<TSQLFromQuery> query(new TSQLFromQuery(c));
        query->Statement = b.NodeAs<TSQLSubSelectStatement>(q[0]);
        query->Alias = b.NodeAs<TSQLAliasObjectAlias>(q[2]);
        if (q[3].Present())
            query->ColumnList = b.NodeAs<TastNodeWithList>(q[3].Body()[1]);
        return query.release();
    }
    case 1:
        return BuildFunctionSource(b, new TSQLFromFunction(c), s[0], s[2], s[4]);
    case 2: {
        TastPtr<TSQLFromObject> object(new TSQLFromObject(c));
        object->SourceName = b.NodeAs<TSQLDatabaseObject>(s[0]);
        SetAlias(b, object.get(), s[1]);
        if (s[2].Present())
            ExtenderOf<TMSSQLFromSourceExtender>(object.get())->TableHints =
                b.NodeAs<TastNodeWithList>(s[2].Body());
        return object.release();
    }
    case 3: {
        // CONTAINSTABLE | FREETEXTTABLE "(" object "," ( column | "*" ) "," text
        // [ "," limit ] ")" [ alias ]
        TastPtr<TSQLFromFullTextQuery> query(new TSQLFromFullTextQuery(c));
        query->FunctionKeyword =
            new TastTokenKeyword(c, s[0].Alt() == 0 ? QStringLiteral("ContainsTable")
                                                    : QStringLiteral("FreeTextTable"));
        // In CONTAINSTABLE(docs, *, 'x', 10) AS k, s[2] is docs and s[4] is alternative 1, so
        // SearchColumn stays unset. The text is s[6], the limit 10 is the token after the comma in
        // s[7], and the alias is s[9].
        query->SourceName = b.NodeAs<TSQLDatabaseObject>(s[2]);
        if (s[4].Alt() == 0)
            query->SearchColumn = b.Node(s[4].Body());
        query->SearchText = b.NodeAs<TastToken>(s[6]);
        if (s[7].Present())
            query->RowLimit = new TastTokenNumber(c, s[7].Body()[1].Text());
        SetAlias(b, query.get(), s[9]);
        return query.release();
    }
    default: {   // "@@" DatabaseObject "(" ArgumentList ")" [ ObjectAlias ]
        // Shares its builder with plain functions, but the children lie one position further on
        // because of the leading @@. The prefix is kept on the extender, and the source is held in
        // a TastPtr while the extender is looked up.
        TastPtr<TastNode> source(
            BuildFunctionSource(b, new TSQLFromBuiltInFunction(c), s[1], s[3], s[5]));
        ExtenderOf<TMSSQLFromSourceExtender>(source.get())->SourcePrefix =
            new TastTokenSymbol(c, QStringLiteral("@@"));
        return source.release();
    }
    }
}

// Writes the clause piece by piece, as in With(NoLock, RowLock), with no blank before the bracket
// and one after each comma. The hints are added as nodes and not copied as tokens, so an index
// name inside INDEX(...) remains an identifier in the tree.
TastNode *BuildTableHintClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TastNodeWithList(Ctx(b));
    list->AddKeyword(QStringLiteral("With"), false, 2);
    list->AddSymbol(QStringLiteral("("), false, 2);
    list->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3]) {
        list->AddSymbol(QStringLiteral(","), false, 2);
        list->AddSpace(2);
        list->AddItem(b.Node(it[1]));
    }
    list->AddSymbol(QStringLiteral(")"), false, 2);
    return list;
}

TastNode *BuildTableHint(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    // Alternative 0 is INDEX, the one hint that takes arguments; the others are single words.
    // NOLOCK is alternative 3, so index 2 gives NoLock, and the table must follow the order of the
    // TableHint rule.
    if (m.Alt() > 0) {
        static const char *const hints[] = {
            "FastFirstRow",   "HoldLock", "NoLock",       "PagLock", "ReadCommitted",
            "ReadPast",       "ReadUncommitted", "RepeatableRead", "RowLock", "Serializable",
            "TabLock",        "TabLockX", "UpdLock",      "XLock"};
        return new TastTokenKeyword(c, QString::fromLatin1(hints[m.Alt() - 1]));
    }
    // INDEX ( "(" reference [ "," reference ] ")" | "=" Identifier )
    auto *list = new TastNodeWithList(c);
    list->AddKeyword(QStringLiteral("Index"), false, 2);
    TztMatch form = m.Body()[1];
    TztMatch s = form.Body();
    if (form.Alt() == 1) {
        list->AddSymbol(QStringLiteral("="), false, 2);
        list->AddItem(b.Node(s[1]));
        return list;
    }
    // An index may be named or given by number: alternative 0 builds the identifier's node, and
    // the other writes the digits as a number token.
    auto addReference = [&](TztMatch reference) {
        if (reference.Alt() == 0)
            list->AddItem(b.Node(reference.Body()));
        else
            list->AddNumber(reference.Body().Text(), false, 2);
    };
    list->AddSymbol(QStringLiteral("("), false, 2);
    addReference(s[1]);
    // The rule allows one optional further reference and no repetition, so INDEX(ix, 2) is handled
    // by a single test instead of a loop.
    if (s[2].Present()) {
        list->AddSymbol(QStringLiteral(","), false, 2);
        list->AddSpace(2);
        addReference(s[2].Body()[1]);
    }
    list->AddSymbol(QStringLiteral(")"), false, 2);
    return list;
}

// ---- builders: calls and special forms --------------------------------------------------

TastNode *BuildFunctionNameKeyword(TztBuild &b, TztMatch m, TastNode *)
{
    // The scanner delivers these words as keywords, but before a bracket they are function names.
    // They are stored as builtin names in a fixed spelling, so LEFT gives Left, in the order of
    // the FunctionNameKeyword rule.
    static const char *const spellings[] = {"All",   "Distinct", "Left",     "Right",
                                            "Char",  "NChar",    "Coalesce", "NullIf"};
    auto *name = new TSQLQualifiedName(Ctx(b));
    name->AddBuiltin(QString::fromLatin1(spellings[m.Alt()]), false, 2);
    return name;
}

// CONVERT puts the type before the value: in CONVERT(varchar(10), d, 120) the type is m[2], the
// operand d is m[4], and the style 120 is the token after the comma in m[5].
TastNode *BuildConvertExpression(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *convert = new TSQLExpressionConvert(c);
    convert->TargetType = b.NodeAs<TSQLType>(m[2]);
    convert->Operand = b.Node(m[4]);
    if (m[5].Present())
        convert->Style = new TastTokenNumber(c, m[5].Body()[1].Text());
    return convert;
}

// The date functions become ordinary function nodes and have no class of their own. In
// DATEADD(day, 1, d) the name comes from alternative 3, day is stored from its text as a builtin
// token so that it does not turn into a column reference, and 1 and d are normal expressions.
TastNode *BuildDateFunction(TztBuild &b, TztMatch m, TastNode *)
{
    static const char *const names[] = {"DateName", "DatePart", "DateDiff", "DateAdd"};
    TztBaseSQLContext *c = Ctx(b);
    auto *function = new TSQLExpressionFunction(c);
    function->FunctionName = new TSQLQualifiedName(c);
    function->FunctionName->AppendIdentifier(QString::fromLatin1(names[m[0].Alt()]), false);
    auto *arguments = new TastNodeWithList(c);
    function->Arguments = arguments;
    arguments->AddItem(new TastTokenBuiltin(c, m[2].Text()));
    for (TztMatch it : m[3])
        arguments->AddItem(b.Node(it[1]));
    return function;
}

// ---- builders: data types ---------------------------------------------------------------

TastNode *BuildDataType(TztBuild &b, TztMatch m, TastNode *)
{
    // Case 0 covers the types written as one name, such as int or varchar, whose keywords also
    // serve as names. The other cases are the forms of several words, NATIONAL TEXT, DOUBLE
    // PRECISION, CHAR or CHARACTER with its options, and BINARY VARYING, which are spelled out
    // token by token.
    TztBaseSQLContext *c = Ctx(b);
    auto *type = new TSQLTypeStandard(c);
    auto *list = new TastNodeWithList(c);
    type->TypeTokens = list;
    TztMatch name = m[0];
    TztMatch s = name.Body();
    switch (name.Alt()) {
    case 0:
        list->AddItem(b.Node(s));
        break;
    case 1:
        list->AddKeyword(QStringLiteral("National"), false, 2);
        list->AddKeyword(QStringLiteral("Text"), true, 2);
        break;
    case 2:
        list->AddKeyword(QStringLiteral("Double"), false, 2);
        list->AddKeyword(QStringLiteral("Precision"), true, 2);
        break;
    case 3:
        if (s[0].Present()) {
            list->AddKeyword(QStringLiteral("National"), false, 2);
            // The type word is written without a leading blank, since it comes first when NATIONAL
            // is absent, so NATIONAL has to bring the blank itself.
            list->AddSpace(2);
        }
        list->AddKeyword(s[1].Alt() == 0 ? QStringLiteral("Char") : QStringLiteral("Character"),
                         false, 2);
        if (s[2].Present())
            list->AddKeyword(QStringLiteral("Varying"), true, 2);
        break;
    default:
        list->AddKeyword(QStringLiteral("Binary"), false, 2);
        list->AddKeyword(QStringLiteral("Varying"), true, 2);
        break;
    }
    if (m[1].Present()) {
        // For decimal(10, 2), p[1] is the 10 and the token after the comma in p[2] is the 2. The
        // result is written as (10,2), without a blank after the comma.
        TztMatch p = m[1].Body();
        list->AddSymbol(QStringLiteral("("), false, 2);
        list->AddNumber(p[1].Text(), false, 2);
        if (p[2].Present()) {
            list->AddSymbol(QStringLiteral(","), false, 2);
            list->AddNumber(p[2].Body()[1].Text(), false, 2);
        }
        list->AddSymbol(QStringLiteral(")"), false, 2);
    }
    return type;
}

// ---- the grammar ------------------------------------------------------------------------

TztGrammar *MakeGrammar()
{
    // Rules refer to each other by id through P, so one may name another that is registered later,
    // as Identifier does with KeywordAsIdentifier. Gate ties an alternative to the parser's
    // settings. Absent with a KeepIf test lets an optional or repeated part be left out or end
    // only if the next token fits, and Keep puts the same condition on an alternative.
    auto *g = new TztGrammar();
    const TztKindSet &ident = IdentifierStart();
    const TztKindSet identOrDot = IdentifierStartAnd({msDot});

    // Names.
    g->Rule(mpIdentifier, "Identifier",
            Choice({T(msIdent), QuotedName(msBracketIdent), QuotedName(msDQuoteIdent),
                    P(mpKeywordAsIdentifier)}),
            BuildIdentifier);
    g->Rule(mpKeywordAsIdentifier, "KeywordAsIdentifier", Tokens(kKeywordNames));
    // Here each part has to be written out. Names with empty qualifiers, such as db..t, are
    // matched by DatabaseObject and ColumnReference instead.
    g->Rule(mpQualifiedName, "QualifiedName",
            Seq({Rep(Seq({P(mpIdentifier), T(msDot)})).Absent(KeepIfNextIn(ident)),
                 P(mpIdentifier)}),
            Builders::QualifiedName);

    // Expressions.
    g->Rule(mpExpression, "Expression", P(mpBitwiseOrExpression), Builders::PassThrough);
    // Precedence comes from nesting, each level being built from the tighter one below it. The
    // caret and the bar bind loosest, the ampersand stands with plus and minus, and star, slash
    // and percent bind tighter, so a | b + c * d groups as a | (b + (c * d)).
    g->Rule(mpBitwiseOrExpression, "BitwiseOrExpression",
            Seq({P(mpAdditiveExpression),
                 Rep(Seq({Tokens({msCaret, msBar}), P(mpAdditiveExpression)})).Deepens()}),
            Builders::BinaryLevel);
    g->Rule(mpAdditiveExpression, "AdditiveExpression",
            Seq({P(mpMultiplicativeExpression),
                 Rep(Seq({Tokens({msPlus, msMinus, msAmp}), P(mpMultiplicativeExpression)}))
                     .Deepens()}),
            Builders::BinaryLevel);
    g->Rule(mpMultiplicativeExpression, "MultiplicativeExpression",
            Seq({P(mpPrefixExpression),
                 Rep(Seq({Tokens({msStar, msSlash, msPercentSign}), P(mpPrefixExpression)}))
                     .Deepens()}),
            Builders::BinaryLevel);
    // Refers to itself, so signs can be stacked as in -~x, and it lies below multiplication, so -a
    // * b means (-a) * b.
    g->Rule(mpPrefixExpression, "PrefixExpression",
            Choice({Seq({Tokens({msMinus, msPlus, msTilde}), P(mpPrefixExpression)}),
                    P(mpPrimaryExpression)}),
            Builders::PrefixExpression);
    // Several alternatives begin alike: an opening bracket may start an expression or a subselect,
    // a word may start a column or a call, and a windowed call begins with a complete
    // FunctionCall. One token of lookahead therefore does not settle the choice.
    g->Rule(mpPrimaryExpression, "PrimaryExpression",
            Seq({Choice({Seq({T(msLParen), P(mpExpression), T(msRParen)}),
                         P(mpConstant),
                         P(mpColumnReference),
                         P(mpFunctionCall),
                         Seq({T(msLParen), P(mpSubSelect), T(msRParen)}),
                         P(mpWindowedFunctionCall),
                         P(mpCaseExpression),
                         P(mpCastExpression),
                         P(mpConvertExpression),
                         P(mpDateFunction),
                         T(msQMarkParam),
                         T(msColonParam),
                         T(msAtVariable)}),
                 Opt(P(mpCollateClause))}),
            BuildPrimaryExpression);
    g->Rule(mpCollateClause, "CollateClause", Seq({T(msCollate), P(mpIdentifier)}),
            BuildCollateClause);
    // IDENTITYCOL is accepted both here and in ColumnReference. Only the column rule takes a
    // qualifier, so t.IDENTITYCOL can be nothing but a column.
    g->Rule(mpConstant, "Constant",
            Choice({T(msIntNumber), T(msRealNumber), T(msNull), P(mpStringLiteral),
                    T(msHexNumber), T(msOdbcDateTime), P(mpSystemValueKeyword),
                    T(msCurrentTimestamp), T(msCurrentUser), T(msSessionUser), T(msSystemUser),
                    T(msIdentitycol), T(msUser),
                    // a server variable (@@ROWCOUNT, @@VERSION, ...): "@@" and its name, which
                    // is a plain word or one of the keywords that name one
                    Seq({T(msAtAt), Choice({P(mpIdentifier),
                                            Tokens({msRowcount, msIdentity, msTextsize})})})}),
            BuildConstant);
    std::vector<TztRule> systemValues;
    for (int k = msFConnections; k <= msFVersion; ++k)
        systemValues.push_back(T(k));
    g->Rule(mpSystemValueKeyword, "SystemValueKeyword", Choice(systemValues));
    g->Rule(mpStringLiteral, "StringLiteral", Choice({T(msNString), T(msString)}),
            Builders::StringLiteral);
    // [ [ [ [ ( Identifier | ) "." ] ( Identifier | ) "." ] ( Identifier | ) "." ] Identifier
    // "." ] ( Identifier | IDENTITYCOL | ROWGUIDCOL ): the outer qualifiers may be left out
    // while their "." is written (db..t.c).
    const TztRule namePart =
        Choice({P(mpIdentifier), Alt(Empty()).Keep(KeepIfNext(msDot))});
    // The prefix is built from the outside in: each assignment wraps the value before it as its
    // optional first element, which allows up to four qualifiers. In db..t.c the third qualifier
    // is the empty one, and the first level is absent. AppendNestedParts walks this nesting in the
    // builder.
    TztRule columnPrefix = Opt(Seq({namePart, T(msDot)})).Absent(KeepIfNextIn(identOrDot));
    columnPrefix = Opt(Seq({columnPrefix, namePart, T(msDot)})).Absent(KeepIfNextIn(identOrDot));
    // The next level requires a written identifier in place of namePart, because the qualifier
    // directly before the column cannot be empty. If this level is absent, a name must therefore
    // follow; a dot is no longer enough.
    columnPrefix = Opt(Seq({columnPrefix, namePart, T(msDot)})).Absent(KeepIfNextIn(ident));
    // With no qualifier at all, IDENTITYCOL and ROWGUIDCOL may come next as well as a name,
    // matching the three endings of the rule below.
    columnPrefix = Opt(Seq({columnPrefix, P(mpIdentifier), T(msDot)}))
                       .Absent(KeepIfNextIn(IdentifierStartAnd({msIdentitycol, msRowguidcol})));
    g->Rule(mpColumnReference, "ColumnReference",
            Seq({columnPrefix,
                 Choice({P(mpIdentifier), T(msIdentitycol), T(msRowguidcol)})}),
            BuildColumnReference);

    // Search conditions.
    g->Rule(mpSearchCondition, "SearchCondition",
            Seq({P(mpAndCondition), Rep(Seq({T(msOr), P(mpAndCondition)}))}), Builders::OrList);
    // OR is built from AND, and AND from NOT, so a = 1 OR b = 2 AND c = 3 groups the last two
    // comparisons.
    g->Rule(mpAndCondition, "AndCondition",
            Seq({P(mpNotCondition), Rep(Seq({T(msAnd), P(mpNotCondition)}))}),
            Builders::AndList);
    // With an implied left operand, a criterion such as NOT LIKE 'a%' also begins with NOT. There
    // the NOT belongs to the predicate's tail, so this alternative is dropped if LIKE, BETWEEN or
    // IN comes second and the text goes to Predicate.
    g->Rule(mpNotCondition, "NotCondition",
            Choice({Alt(Seq({T(msNot), P(mpNotCondition)}))
                        .Drop(DropIfSecondNextIn({msLike, msBetween, msIn})),
                    P(mpPredicate)}),
            Builders::NotCondition);
    // The next-token test is needed besides the gate: even when the left operand may be implied, a
    // complete predicate such as a > 5 still has to be read with its own left side.
    const TztRule leftOperand =
        Choice({Alt(Empty()).Gate(LeftOperandImplied).Keep(KeepIfNextIn(TailStart())),
                P(mpExpression)});
    // BETWEEN takes two expressions, and an expression cannot contain AND, so the AND in x BETWEEN
    // 1 AND 5 belongs to the range and does not join two conditions. Where NOT is left out before
    // LIKE, BETWEEN or IN, the lookahead insists on that very keyword.
    const TztRule tail = Choice({
        Alt(Seq({T(msEq), Tokens({msTrue, msFalse})})).Gate(LogicalCriterion),
        Seq({P(mpComparisonOperator),
             Choice({P(mpExpression), P(mpQuantifiedSubSelect)})}),
        Seq({T(msIs),
             Opt(T(msNot)).Absent(KeepIfNextIn({msNull, msFalse, msTrue, msUnknown})),
             Choice({T(msNull), Alt(T(msFalse)).Gate(Level9), Alt(T(msTrue)).Gate(Level9),
                     Alt(T(msUnknown)).Gate(Level9)})}),
        Seq({Opt(T(msNot)).Absent(KeepIfNext(msLike)), T(msLike), P(mpExpression),
             Opt(Seq({T(msEscape), P(mpExpression)}))}),
        Seq({Opt(T(msNot)).Absent(KeepIfNext(msBetween)), T(msBetween), P(mpExpression),
             T(msAnd), P(mpExpression)}),
        Seq({Opt(T(msNot)).Absent(KeepIfNext(msIn)), T(msIn), T(msLParen),
             Choice({P(mpSubSelect), P(mpInValueList)}), T(msRParen)}),
    });
    // An opening bracket may start a condition or an operand: (a = 1) is alternative 0, while (a +
    // 1) > 2 is alternative 1. BuildPredicate depends on the full-text form being alternative 3.
    g->Rule(mpPredicate, "Predicate",
            Choice({Seq({T(msLParen), P(mpSearchCondition), T(msRParen)}),
                    Seq({leftOperand, tail}),
                    Seq({T(msExists), T(msLParen), P(mpSubSelect), T(msRParen)}),
                    Seq({Tokens({msContains, msFreetext}), T(msLParen),
                         Choice({P(mpColumnReference), T(msStar)}), T(msComma),
                         P(mpStringLiteral), T(msRParen)})}),
            BuildPredicate);
    g->Rule(mpComparisonOperator, "ComparisonOperator",
            Choice({Tokens({msEq, msNe, msNe2, msLe, msNotGt, msLt, msGe, msNotLt, msGt}),
                    Alt(Seq({T(msStar), T(msEq)})).Gate(StarEqualJoins),
                    Alt(Seq({T(msEq), T(msStar)})).Gate(StarEqualJoins)}),
            BuildComparisonOperator);
    g->Rule(mpQuantifiedSubSelect, "QuantifiedSubSelect",
            Seq({Tokens({msAll, msSome, msAny}), T(msLParen), P(mpSubSelect), T(msRParen)}),
            Builders::QuantifiedSubSelect);
    g->Rule(mpInValueList, "InValueList",
            Seq({P(mpExpression), Rep(Seq({T(msComma), P(mpExpression)}))}),
            Builders::ExpressionList);

    // Statements.
    g->Rule(mpSelectStatement, "SelectStatement",
            Seq({Opt(P(mpWithClause)).Absent(KeepIfNextIn({msLParen, msSelect})),
                 P(mpQueryExpression), Opt(P(mpOrderByClause)), Opt(P(mpComputeClause)),
                 Opt(P(mpForClause)), Opt(P(mpOptionClause)), Opt(T(msSemicolon)),
                 Rep(T(msGo))}),
            BuildSelectStatement);
    g->Rule(mpWithClause, "WithClause",
            Seq({T(msWith), P(mpWithClauseItem), Rep(Seq({T(msComma), P(mpWithClauseItem)}))}),
            BuildWithClause);
    g->Rule(mpWithClauseItem, "WithClauseItem",
            Seq({P(mpIdentifier),
                 Opt(Seq({T(msLParen), P(mpColumnAliasList), T(msRParen)}))
                     .Absent(KeepIfNext(msAs)),
                 T(msAs), T(msLParen), P(mpSubSelect), T(msRParen)}),
            Builders::CommonTableExpression);
    g->Rule(mpColumnAliasList, "ColumnAliasList",
            Seq({P(mpColumnAlias), Rep(Seq({T(msComma), P(mpColumnAlias)}))}),
            BuildColumnAliasList);
    g->Rule(mpColumnAlias, "ColumnAlias", Choice({P(mpIdentifier), P(mpStringLiteral)}),
            Builders::ColumnAlias);
    // The set operators share one level, and BuildQueryExpression keeps the parts in written
    // order. Other groupings have to be written with brackets, which QueryTerm accepts around a
    // whole query expression.
    g->Rule(mpQueryExpression, "QueryExpression",
            Seq({P(mpQueryTerm),
                 Rep(Seq({Choice({Seq({T(msUnion), Opt(T(msAll)).Absent(
                                                       KeepIfNextIn({msSelect, msLParen}))}),
                                  Alt(T(msExcept)).Gate(Level9),
                                  Alt(T(msIntersect)).Gate(Level9)}),
                          P(mpQueryTerm)}))}),
            BuildQueryExpression);
    g->Rule(mpQueryTerm, "QueryTerm",
            Choice({P(mpSelectBlock), Seq({T(msLParen), P(mpQueryExpression), T(msRParen)})}),
            Builders::QueryTerm);
    // A nested query may end with ORDER BY. WITH, COMPUTE, FOR and OPTION belong to
    // SelectStatement alone and are not accepted inside brackets.
    g->Rule(mpSubSelect, "SubSelect", Seq({P(mpQueryExpression), Opt(P(mpOrderByClause))}),
            Builders::SubSelect);
    g->Rule(mpOrderByClause, "OrderByClause",
            Seq({T(msOrder), T(msBy), P(mpOrderByItem),
                 Rep(Seq({T(msComma), P(mpOrderByItem)}))}),
            Builders::OrderByClause);
    g->Rule(mpOrderByItem, "OrderByItem",
            Seq({P(mpExpression), Opt(Tokens({msAsc, msDesc}))}), Builders::OrderByItem);
    g->Rule(mpComputeClause, "ComputeClause",
            Seq({T(msCompute), P(mpComputeAggregate), T(msLParen), P(mpExpression), T(msRParen),
                 Rep(Seq({T(msComma), P(mpComputeAggregate), T(msLParen), P(mpExpression),
                          T(msRParen)})),
                 Opt(Seq({T(msBy), P(mpExpression), Rep(Seq({T(msComma), P(mpExpression)}))}))}),
            BuildComputeClause);
    // A closed list of aggregates and not a general function call, so another function name after
    // COMPUTE does not match.
    g->Rule(mpComputeAggregate, "ComputeAggregate",
            Tokens({msAvg, msCount, msMax, msMin, msStdev, msStdevp, msVar, msVarp, msSum}),
            BuildComputeAggregate);
    // The XML options are accepted in one fixed order: XMLDATA, ELEMENTS, BINARY BASE64. Each
    // begins with its own comma, so it takes the token after the comma to tell which option
    // follows.
    g->Rule(mpForClause, "ForClause",
            Seq({T(msFor),
                 Choice({T(msBrowse),
                         Seq({T(msXml), Tokens({msRaw, msAuto, msExplicit}),
                              Opt(Seq({T(msComma), T(msXmldata)})),
                              Opt(Seq({T(msComma), T(msElements)})),
                              Opt(Seq({T(msComma), T(msBinary), T(msBase64)}))})})}),
            BuildForClause);
    g->Rule(mpOptionClause, "OptionClause",
            Seq({T(msOption), T(msLParen), P(mpQueryHint),
                 Rep(Seq({T(msComma), P(mpQueryHint)})).Absent(KeepIfNext(msRParen)),
                 T(msRParen)}),
            BuildOptionClause);
    // Has no builder, since BuildOptionClause skips these matches and copies the tokens. A new
    // hint made of keywords and integers therefore needs a line here and no further tree code.
    g->Rule(mpQueryHint, "QueryHint",
            Choice({Seq({T(msHash), Tokens({msGroup, msUnion, msJoin})}),
                    Seq({T(msOrder), T(msGroup)}),
                    Seq({T(msConcat), T(msUnion)}),
                    Seq({T(msMerge), Tokens({msUnion, msJoin})}),
                    Seq({T(msLoop), T(msJoin)}),
                    Seq({T(msFast), T(msIntNumber)}),
                    Seq({T(msForce), T(msOrder)}),
                    Seq({T(msMaxdop), T(msIntNumber)}),
                    Seq({T(msRobust), T(msPlan)}),
                    Seq({T(msKeep), T(msPlan)}),
                    Seq({T(msKeepfixed), T(msPlan)}),
                    Seq({T(msExpand), T(msViews)})}));

    // The select block.
    g->Rule(mpSelectBlock, "SelectBlock",
            Seq({P(mpSelectHead),
                 Choice({Alt(P(mpIntoClause)).Gate(Builders::IntoClauseAllowed), Empty()}),
                 Opt(P(mpFromClause)), Opt(Seq({T(msWhere), P(mpSearchCondition)})),
                 Opt(P(mpGroupByClause)), Opt(Seq({T(msHaving), P(mpSearchCondition)}))}),
            BuildSelectBlock);
    // TOP takes a full expression, so both TOP 10 and TOP (@n) match. In SELECT TOP 10 * FROM t
    // the star could begin a multiplication, but FROM cannot be an operand, so only the reading as
    // a select item fits the rule.
    g->Rule(mpSelectHead, "SelectHead",
            Seq({T(msSelect), Choice({Empty(), T(msAll), T(msDistinct)}),
                 Opt(Seq({T(msTop), P(mpExpression), Choice({Empty(), T(msPercent)}),
                          Opt(Seq({T(msWith), T(msTies)}))})),
                 P(mpSelectList)}),
            BuildSelectHead);
    g->Rule(mpIntoClause, "IntoClause", Seq({T(msInto), P(mpQualifiedName)}), BuildIntoClause);
    // The list may be empty, and so may the one after FROM, so SELECT FROM t and SELECT a FROM
    // both match.
    g->Rule(mpSelectList, "SelectList",
            Opt(Seq({P(mpSelectItem), Rep(Seq({T(msComma), P(mpSelectItem)}))})),
            Builders::SelectList);
    TztKindSet aliasStart = IdentifierStartAnd({msString, msNString});
    // In x = a + 1 the x is a column alias: the equals sign is no part of an expression, only of
    // predicates. The .* of t.* is one token, so it does not compete with the dots between name
    // parts. An alias may be a string, which is why aliasStart includes both string kinds.
    g->Rule(mpSelectItem, "SelectItem",
            Choice({T(msStar),
                    Seq({P(mpColumnAlias), T(msEq), P(mpExpression)}),
                    Seq({P(mpDatabaseObject), T(msDotStar)}),
                    Seq({P(mpExpression),
                         Opt(Seq({Opt(T(msAs)).Absent(KeepIfNextIn(aliasStart)),
                                  P(mpColumnAlias)}))})}),
            Builders::SelectItem);
    g->Rule(mpFromClause, "FromClause", Seq({T(msFrom), Opt(P(mpFromItemList))}),
            Builders::FromClause);
    g->Rule(mpGroupByClause, "GroupByClause",
            Seq({T(msGroup), T(msBy), Opt(T(msAll)).Absent(KeepIfNextIn(ExpressionStart())),
                 P(mpExpression), Rep(Seq({T(msComma), P(mpExpression)})),
                 Opt(Seq({T(msWith), Tokens({msCube, msRollup})}))}),
            BuildGroupByClause);

    // FROM.
    g->Rule(mpFromItemList, "FromItemList", Seq({P(mpFromItem), Rep(P(mpJoinedItem))}),
            Builders::FromItemList);
    // For LEFT OUTER HASH JOIN the first child holds LEFT with its OUTER and the second the hint;
    // OUTER may be left out only before JOIN or a hint word. The empty alternative stands for a
    // plain JOIN and must stay second, since NewJoinKind tests for number 1.
    const TztRule joinType = Choice({
        Seq({Choice({T(msInner),
                     Seq({Tokens({msLeft, msRight, msFull}),
                          Opt(T(msOuter)).Absent(
                              KeepIfNextIn({msJoin, msHash, msLoop, msMerge, msRemote}))})}),
             Opt(P(mpJoinHint)).Absent(KeepIfNext(msJoin))}),
        Alt(Empty()).Keep(KeepIfNext(msJoin)),
    });
    // Joins may be nested before their ON. In a JOIN b JOIN c ON p ON q, the inner item takes JOIN
    // c ON p, and q is the condition of the outer join. The nested part is left out only when ON
    // comes next.
    g->Rule(mpJoinedItem, "JoinedItem",
            Choice({Seq({T(msComma), P(mpFromItem)}),
                    Seq({T(msCross), T(msJoin), P(mpFromItem)}),
                    Seq({joinType, T(msJoin), P(mpFromItem),
                         Opt(Seq({P(mpJoinedItem),
                                  Rep(P(mpJoinedItem)).Absent(KeepIfNext(msOn))}))
                             .Absent(KeepIfNext(msOn)),
                         T(msOn), P(mpSearchCondition)})}),
            BuildJoinedItem);
    // The derived table requires an alias and the joined group takes none. A function source
    // differs from a plain object by the bracket after its name. The order of the alternatives in
    // both choices is what BuildFromItem switches on.
    g->Rule(mpFromItem, "FromItem",
            Choice({
                Choice({Seq({T(msLParen),
                             Choice({Seq({P(mpFromItemList), T(msRParen)}),
                                     Seq({P(mpSubSelect), T(msRParen), P(mpObjectAlias),
                                          Opt(Seq({T(msLParen), P(mpColumnAliasList),
                                                   T(msRParen)}))})})}),
                        Seq({P(mpDatabaseObject), T(msLParen), P(mpArgumentList), T(msRParen),
                             Opt(P(mpObjectAlias))}),
                        Seq({P(mpDatabaseObject), Opt(P(mpObjectAlias)),
                             Opt(P(mpTableHintClause))}),
                        Seq({Tokens({msContainstable, msFreetexttable}), T(msLParen),
                             P(mpDatabaseObject), T(msComma),
                             Choice({P(mpColumnReference), T(msStar)}), T(msComma),
                             P(mpStringLiteral),
                             Opt(Seq({T(msComma), T(msIntNumber)})).Absent(KeepIfNext(msRParen)),
                             T(msRParen), Opt(P(mpObjectAlias))}),
                        Seq({T(msAtAt), P(mpDatabaseObject), T(msLParen), P(mpArgumentList),
                             T(msRParen), Opt(P(mpObjectAlias))})}),
                Seq({T(msOpenquery), T(msLParen), P(mpArgumentList), T(msRParen),
                     Opt(P(mpObjectAlias))}),
            }),
            BuildFromItem);
    // [ [ [ ( Identifier | ) "." ] ( Identifier | ) "." ] ( Identifier | ) "." ] Identifier
    TztRule objectPrefix = Opt(Seq({namePart, T(msDot)})).Absent(KeepIfNextIn(identOrDot));
    // Built like columnPrefix with one level fewer, so an object has at most three qualifiers. All
    // of them use namePart, so the last one may be empty as well, as in db..t.
    objectPrefix = Opt(Seq({objectPrefix, namePart, T(msDot)})).Absent(KeepIfNextIn(identOrDot));
    objectPrefix = Opt(Seq({objectPrefix, namePart, T(msDot)})).Absent(KeepIfNextIn(ident));
    g->Rule(mpDatabaseObject, "DatabaseObject", Seq({objectPrefix, P(mpIdentifier)}),
            BuildDatabaseObject);
    // Without AS, a following name is enough to make an alias. LEFT, INNER and WHERE are not in
    // kKeywordNames, so in FROM a LEFT JOIN b the LEFT is not taken for an alias of a. Adding a
    // word to that list also makes it a possible alias here.
    g->Rule(mpObjectAlias, "ObjectAlias",
            Seq({Opt(T(msAs)).Absent(KeepIfNextIn(ident)), P(mpIdentifier)}),
            Builders::ObjectAlias);
    g->Rule(mpTableHintClause, "TableHintClause",
            Seq({T(msWith), T(msLParen), P(mpTableHint),
                 Rep(Seq({T(msComma), P(mpTableHint)})).Absent(KeepIfNext(msRParen)),
                 T(msRParen)}),
            BuildTableHintClause);
    const TztRule indexReference = Choice({P(mpIdentifier), T(msIntNumber)});
    g->Rule(mpTableHint, "TableHint",
            Choice({Seq({T(msIndex),
                         Choice({Seq({T(msLParen), indexReference,
                                      Opt(Seq({T(msComma), indexReference}))
                                          .Absent(KeepIfNext(msRParen)),
                                      T(msRParen)}),
                                 Seq({T(msEq), P(mpIdentifier)})})}),
                    T(msFastfirstrow), T(msHoldlock), T(msNolock), T(msPaglock),
                    T(msReadcommitted), T(msReadpast), T(msReaduncommitted),
                    T(msRepeatableread), T(msRowlock), T(msSerializable), T(msTablock),
                    T(msTablockx), T(msUpdlock), T(msXlock)}),
            BuildTableHint);
    g->Rule(mpJoinHint, "JoinHint", Tokens({msLoop, msHash, msMerge, msRemote}), BuildJoinHint);

    // Calls and special forms.
    TztKindSet expressionOrEnd = ExpressionStart();
    // A closing bracket may come directly after the opening one, as in GETDATE(), because the
    // argument list can be empty. The variable is a copy, so the shared ExpressionStart set does
    // not change.
    expressionOrEnd.Add(msRParen);
    // COUNT(*) takes the star alternative, and COUNT(DISTINCT a) the other one with its modifier.
    // CHAR and NCHAR are both function keywords and permitted names, so their calls fit either
    // form of the name; LEFT and RIGHT are reachable only through FunctionNameKeyword.
    g->Rule(mpFunctionCall, "FunctionCall",
            Seq({Choice({P(mpFunctionNameKeyword), P(mpQualifiedName)}), T(msLParen),
                 Choice({T(msStar),
                         Alt(Seq({Opt(Tokens({msAll, msDistinct}))
                                      .Absent(KeepIfNextIn(expressionOrEnd)),
                                  P(mpArgumentList)}))
                             .Keep(KeepIfNextIn(expressionOrEnd))}),
                 T(msRParen)}),
            Builders::FunctionCall);
    g->Rule(mpFunctionNameKeyword, "FunctionNameKeyword",
            Tokens({msAll, msDistinct, msLeft, msRight, msChar, msNchar, msCoalesce, msNullif}),
            BuildFunctionNameKeyword);
    g->Rule(mpArgumentList, "ArgumentList",
            Opt(Seq({P(mpExpression), Rep(Seq({T(msComma), P(mpExpression)}))})),
            Builders::ArgumentList);
    const TztKindSet orderOrEnd{msOrder, msRParen};
    // Both parts inside OVER are optional: ROW_NUMBER() OVER (PARTITION BY a, b ORDER BY c) has
    // both, and SUM(x) OVER () has neither. The partition list can end only at ORDER or at the
    // closing bracket.
    g->Rule(mpWindowedFunctionCall, "WindowedFunctionCall",
            Seq({P(mpFunctionCall), T(msOver), T(msLParen),
                 Opt(Seq({T(msPartition), T(msBy), P(mpExpression),
                          Rep(Seq({T(msComma), P(mpExpression)}))
                              .Absent(KeepIfNextIn(orderOrEnd))}))
                     .Absent(KeepIfNextIn(orderOrEnd)),
                 Opt(P(mpOrderByClause)).Absent(KeepIfNext(msRParen)), T(msRParen)}),
            Builders::WindowedFunctionCall);
    const TztRule whenValue = Seq({T(msWhen), P(mpExpression), T(msThen), P(mpExpression)});
    const TztRule whenCondition =
        Seq({T(msWhen), P(mpSearchCondition), T(msThen), P(mpExpression)});
    const TztKindSet elseOrEnd{msElse, msEnd};
    // CASE x WHEN 1 THEN ... compares values, while CASE WHEN x = 1 THEN ... tests conditions;
    // whether an expression follows CASE directly decides between them. Both forms need at least
    // one WHEN, and the list of them ends only at ELSE or END.
    g->Rule(mpCaseExpression, "CaseExpression",
            Seq({T(msCase),
                 Choice({Seq({P(mpExpression), whenValue,
                              Rep(whenValue).Absent(KeepIfNextIn(elseOrEnd))}),
                         Seq({whenCondition,
                              Rep(whenCondition).Absent(KeepIfNextIn(elseOrEnd))})}),
                 Opt(Seq({T(msElse), P(mpExpression)})).Absent(KeepIfNext(msEnd)), T(msEnd)}),
            Builders::CaseExpression);
    g->Rule(mpCastExpression, "CastExpression",
            Seq({T(msCast), T(msLParen), P(mpExpression), T(msAs), P(mpDataType), T(msRParen)}),
            Builders::CastExpression);
    g->Rule(mpConvertExpression, "ConvertExpression",
            Seq({T(msConvert), T(msLParen), P(mpDataType), T(msComma), P(mpExpression),
                 Opt(Seq({T(msComma), T(msIntNumber)})).Absent(KeepIfNext(msRParen)),
                 T(msRParen)}),
            BuildConvertExpression);
    g->Rule(mpDateFunction, "DateFunction",
            Seq({Tokens({msDatename, msDatepart, msDatediff, msDateadd}), T(msLParen),
                 P(mpDatePartName),
                 Rep(Seq({T(msComma), P(mpExpression)})).Absent(KeepIfNext(msRParen)),
                 T(msRParen)}),
            BuildDateFunction);
    // Accepts only the plain word kind, not bracketed or quoted names or keywords. It has no
    // builder, because BuildDateFunction reads the word's text from the match.
    g->Rule(mpDatePartName, "DatePartName", T(msIdent));

    // Data types.
    g->Rule(mpDataType, "DataType",
            Seq({Choice({P(mpQualifiedName),
                         Seq({T(msNational), T(msText)}),
                         Seq({T(msDouble), T(msPrecision)}),
                         Seq({Opt(T(msNational)).Absent(KeepIfNextIn({msChar, msCharacter})),
                              Tokens({msChar, msCharacter}), Opt(T(msVarying))}),
                         Seq({T(msBinary), T(msVarying)})}),
                 Opt(Seq({T(msLParen), T(msIntNumber),
                          Opt(Seq({T(msComma), T(msIntNumber)})).Absent(KeepIfNext(msRParen)),
                          T(msRParen)}))}),
            BuildDataType);

    // The entries tie a kind of text to the rule that reads it, so a fragment such as a single
    // search condition or select item can be parsed without a statement around it.
    g->Entry(etSelectStatement, mpSelectStatement);
    g->Entry(etObjectName, mpDatabaseObject);
    g->Entry(etExpression, mpExpression);
    g->Entry(etSelectItem, mpSelectItem);
    g->Entry(etSearchCondition, mpSearchCondition);
    g->Entry(etFromObject, mpFromItem);
    g->Entry(etIdentifier, mpIdentifier);
    // Comes after the last rule and entry, because rules refer forward to each other and the table
    // is not complete before this point.
    g->Finalize();
    return g;
}

} // namespace

const TztGrammar &MSSQLGrammar()
{
    // Built on the first call, exactly once even if several threads arrive together, and then
    // shared by the parsers as const. It is never deleted, so references to it stay valid until
    // the process ends.
    static const TztGrammar *grammar = MakeGrammar();
    return *grammar;
}

// Adds nothing of its own beyond choosing the grammar. The scanner passed in has to deliver the ms
// token kinds in which the rules are written.
MSSQLParser::MSSQLParser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : TztGrammarParser(MSSQLGrammar(), scanner, context)
{
}

} // namespace Qb
