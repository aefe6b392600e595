/*
 * Turns SQL text of the SQL-92 family into the syntax tree. One function writes the grammar for
 * two shapes of dialect, SQL-92 proper and a wider "universal" one, from a table of token kinds.
 * Each rule pairs a token pattern with a builder, and a builder reads its match by position (m[0],
 * m[1], Alt()), so the order of a pattern's parts and alternatives is a contract between the two.
 * Some builders make a node, while others fill a target node passed by the rule above, which must
 * then be of the expected type. The SQL-92 grammar is built once and shared by its parsers.
 */
#include "querybuilder/dialects/sql92/SQL92Pars.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztGrammarBuilders.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/dialects/sql92/SQL92Scan.h"

namespace Qb {

namespace {

using namespace Qb::G;

// ---- token-kind sets --------------------------------------------------------------------

TztKindSet IdentifierStart(const TSQL92FamilyKinds &k, bool universal)
{
    // These are the first tokens of the Identifier rule, including the seven keywords that
    // KeywordAsIdentifier accepts. The grammar uses the set to decide when a qualifier or the word
    // AS may be missing, so a kind added to either rule belongs here too.
    TztKindSet s{k.Ident, k.DQuoteIdent, k.Avg, k.Min, k.Max, k.Sum, k.Count, k.False, k.True};
    if (universal) {
        s.Add(k.BracketIdent);
        s.Add(k.BQuoteIdent);
    }
    return s;
}

/// The keywords that name a built-in function, in the order of their spellings.
std::vector<int> FunctionNameKeywords(const TSQL92FamilyKinds &k, bool universal)
{
    // The universal list has LEFT, RIGHT and the date part names on top of the others. Positions
    // therefore differ between the two lists: CURRENT_TIME is at 14 here and at 12 in the shorter
    // one, which is why the builder finds the spelling by text and not by alternative number.
    if (universal)
        return {k.Position,  k.CharLength, k.CharacterLength, k.OctetLength, k.BitLength,
                k.Extract,   k.Substring,  k.Upper,           k.Lower,       k.Convert,
                k.Translate, k.Trim,       k.Left,            k.Right,       k.CurrentTime,
                k.CurrentTimestamp, k.Day, k.Hour,            k.Microsecond, k.Minute,
                k.Month,     k.Second,     k.Year,            k.Nullif,      k.Coalesce};
    return {k.Position, k.CharLength, k.CharacterLength, k.OctetLength, k.BitLength,
            k.Extract,  k.Substring,  k.Upper,           k.Lower,       k.Convert,
            k.Translate, k.Trim,      k.CurrentTime,     k.CurrentTimestamp, k.Nullif,
            k.Coalesce};
}

/// The kinds with which an Expression can begin.
TztKindSet ExpressionStart(const TSQL92FamilyKinds &k, bool universal)
{
    // An expression can begin with a name, so the identifier set is the base, and the literals,
    // signs, parameter marks and special forms are added to it. The function call rule uses the
    // result to tell when its arguments may begin.
    TztKindSet s = IdentifierStart(k, universal);
    for (int kind : {k.IntNumber, k.RealNumber, k.OdbcDateTime, k.HexNumber, k.String,
                     k.LParen, k.Plus, k.Minus, k.Tilde, k.Question, k.Colon, k.Case, k.Cast,
                     k.CurrentUser, k.Null, k.SessionUser, k.Substring, k.SystemUser})
        s.Add(kind);
    for (int kind : FunctionNameKeywords(k, universal))
        s.Add(kind);
    if (universal)
        s.Add(k.At);
    return s;
}

/// The kinds that can follow an expression in a predicate: the comparison symbols and the
/// keywords of the other predicate forms.
TztKindSet TailStart(const TSQL92FamilyKinds &k)
{
    // NOT is here because it can open a tail, as in "NOT LIKE" or "NOT IN". The nine comparison
    // symbols are those of the ComparisonOperator rule and have to be kept in step with it.
    return TztKindSet{k.Eq,    k.Ne, k.Ne2,  k.Le,   k.NotGt,   k.Lt, k.Ge,
                      k.NotLt, k.Gt, k.Is, k.Not, k.Like, k.Between, k.In};
}

// ---- gates ------------------------------------------------------------------------------

bool LeftOperandImplied(const TztBaseParser &parser)
{
    // Opens the grammar alternatives for a condition written without its left side, such as "> 5".
    // The answer comes from the parser at hand, so one shared grammar serves parsers with either
    // setting.
    return !parser.RequireLeftOperand;
}

// ---- builders: names --------------------------------------------------------------------

TztBaseSQLContext *Ctx(TztBuild &b)
{
    return b.Context();
}

TastNode *BuildIdentifier(TztBuild &b, TztMatch m, TastNode *)
{
    // A plain word or keyword never begins with a quote, so the first character tells the
    // quoted forms apart in every dialect of the family.
    const QString text = m.Body().Text();
    // Empty text gives a null character, which matches no quote and so leads to the unquoted
    // branch.
    const QChar first = text.isEmpty() ? QChar() : text.front();
    if (first != u'"' && first != u'[' && first != u'`')
        return new TastTokenIdentifier(Ctx(b), false, text);
    // A bracket closes with a different character, while a double quote or back quote closes with
    // itself: [a b] is unquoted with "[" and "]", "a b" with the same mark twice.
    const QString close = first == u'[' ? QStringLiteral("]") : QString(first);
    auto *identifier =
        new TastTokenIdentifier(Ctx(b), true, UnquoteIdentifier(text, QString(first), close));
    // The opening character is kept on the node, because the unquoted name no longer shows which
    // of the three quote forms was read.
    identifier->SetReadQuote(first.unicode());
    return identifier;
}

TastNode *BuildColumnReference(TztBuild &b, TztMatch m, TastNode *target)
{
    // PrimaryOf hands in a column already attached to its expression node, and that one is filled.
    // Without a target a new column is made, so the cast needs any target to be a
    // TSQLObjectColumn.
    auto *column = target ? static_cast<TSQLObjectColumn *>(target) : new TSQLObjectColumn(Ctx(b));
    // The qualifiers are appended before the final name so that the parts stay in written order:
    // s.t.c gives s, t, c.
    Builders::AppendNestedParts(b, m[0], column);
    column->AppendPart(b.Node(m[1]));
    return column;
}

// ---- builders: expressions --------------------------------------------------------------

TastNode *NewParameter(TztBaseSQLContext *c, const QString &prefix, TastNode *name)
{
    // The name may be an identifier node, a number node or null; null stands for a bare "?".
    auto *parameter = new TSQLExpressionParameter(c);
    parameter->Prefix = new TastTokenSymbol(c, prefix);
    parameter->ParamName = name;
    return parameter;
}

/// PrimaryExpression: the alternatives that need more than their production's node, by the
/// dialect's numbering (the sub-query and the first parameter form move between dialects).
TastNode *PrimaryOf(TztBuild &b, TztMatch m, int subSelectAlt, int firstParameterAlt)
{
    // The alternative numbers are positions in the PrimaryExpression choice. Brackets, constant,
    // column and call are 0 to 3 in both shapes, so only the two numbers that move are passed in.
    // The parameter forms must stay last and in the order "?", ":", "@", since they are recognised
    // by their distance from the first one.
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    const int alt = m.Alt();
    if (alt == subSelectAlt) {
        auto *select = new TSQLExpressionSelect(c);
        select->Statement = b.NodeAs<TSQLSubSelectStatement>(s[1]);
        return select;
    }
    // "?" may carry a number: "?1" gets a number node as its name.
    if (alt == firstParameterAlt)
        return NewParameter(c, QStringLiteral("?"),
                            s[1].Present() ? new TastTokenNumber(c, s[1].Body().Text()) : nullptr);
    if (alt > firstParameterAlt) {   // ":" or "@" ( Identifier | int_number )
        // Alternative 0 of the inner choice is an identifier with a node of its own, as in ":id".
        // Alternative 1 is a bare number token, as in ":1", which needs a node made for it here.
        TztMatch name = s[1];
        return NewParameter(c, alt == firstParameterAlt + 1 ? QStringLiteral(":")
                                                            : QStringLiteral("@"),
                            name.Alt() == 0 ? b.Node(name.Body())
                                            : new TastTokenNumber(c, name.Body().Text()));
    }
    switch (alt) {
    case 0:
        return NewWithOperand<TSQLExpressionBrackets>(c, b.Node(s[1]));
    // The column rule builds a TSQLObjectColumn, which has to sit inside an expression node. The
    // wrapper is made first and its inner column passed as the target, so the node returned by the
    // rule can be ignored.
    case 2: {
        auto *column = new TSQLExpressionColumn(c);
        auto *name = new TSQLObjectColumn(c);
        column->Column = name;
        b.Node(s, name);
        return column;
    }
    default:   // constant, call, CASE, CAST, EXTRACT, SUBSTRING: their own node
        return b.Node(s);
    }
}

TastNode *BuildPrimaryExpression(TztBuild &b, TztMatch m, TastNode *)
{
    // In the SQL-92 choice the sub-query is alternative 4 and "?" is 9, which makes ":" 10. Moving
    // an alternative in that rule means changing these numbers.
    return PrimaryOf(b, m, 4, 9);
}

TastNode *BuildUniversalPrimaryExpression(TztBuild &b, TztMatch m, TastNode *)
{
    // In the universal choice SUBSTRING comes before the sub-query, making that 5, and there is no
    // EXTRACT, so "?" is 8, ":" is 9 and "@" is 10.
    return PrimaryOf(b, m, 5, 8);
}

TastNode *BuildConstant(TztBuild &b, TztMatch m, TastNode *)
{
    auto *constant = new TSQLExpressionConstant(Ctx(b));
    // The shared helper has to take alternatives 0 to 5 (numbers, NULL, string, hexadecimal and
    // ODBC date-time), because the table below starts at alternative 6.
    if (Builders::AddCommonConstant(b, m, constant))
        return constant;
    switch (m.Alt()) {
    default: {
        static const char *const words[] = {"Current_TimeStamp", "Current_User", "Session_User",
                                            "System_User"};
        m.Body().Text();
        // The fixed spelling replaces the one typed: for CURRENT_USER the alternative is 7, so
        // words[7 - 6] gives "Current_User".
        constant->AddKeyword(QString::fromLatin1(words[m.Alt() - 6]));
        break;
    }
    }
    return constant;
}

// ---- builders: conditions ---------------------------------------------------------------

// ---- builders: statements ---------------------------------------------------------------

TastNode *BuildSelectStatement(TztBuild &b, TztMatch m, TastNode *)
{
    // The statement itself is the target of the query expression and receives its parts directly,
    // with no node in between. The optional semicolon is the third element and is not read here.
    auto *statement = new TSQLSelectStatement(Ctx(b));
    b.Node(m[0], statement);
    if (m[1].Present())
        statement->OrderBy = b.NodeAs<TSQLOrderByClause>(m[1].Body());
    return statement;
}

TastNode *BuildQueryExpression(TztBuild &b, TztMatch m, TastNode *target)
{
    // The target is cast without a test, so a rule that uses QueryExpression has to pass the list
    // to be filled.
    auto *parts = static_cast<TSQLSubQueryExpressions *>(target);
    parts->Add(b.NodeAs<TSQLSubQueryExpression>(m[0]));
    // Each operator is stored on the part to its right, and the first part has none. "A UNION ALL
    // B EXCEPT C" gives A, then B with UNION and UnionAll set, then C with EXCEPT.
    for (TztMatch it : m[1]) {
        auto *part = b.NodeAs<TSQLSubQueryExpression>(it[2]);
        part->UnionOperator = it[0].Body().Text();   // as written
        part->UnionAll = it[1].Present();
        parts->Add(part);
    }
    return parts;
}

// ---- builders: the select block ---------------------------------------------------------

TastNode *BuildSelectBlock(TztBuild &b, TztMatch m, TastNode *)
{
    auto *block = new TSQLSubQuerySelectExpression(Ctx(b));
    // The whole match is passed on, so the helper depends on the order head, FROM, WHERE, GROUP
    // BY, HAVING in the SelectBlock rule.
    Builders::ReadSelectBlockParts(b, m, block);
    return block;
}

TastNode *BuildSelectHead(TztBuild &b, TztMatch m, TastNode *target)
{
    // Fills a block that already exists, so the target must be a non-null select block.
    auto *block = static_cast<TSQLSubQuerySelectExpression *>(target);
    // Alternative 0 is the empty one: with neither ALL nor DISTINCT written, SelectMode is left as
    // the block had it.
    if (m[1].Alt() == 1)
        block->SelectMode = new TSQLSubQuerySelectModeAll(Ctx(b));
    else if (m[1].Alt() == 2)
        block->SelectMode = new TSQLSubQuerySelectModeDistinct(Ctx(b));
    block->SelectItems = b.NodeAs<TSQLSelectItems>(m[2]);
    return block;
}

// ---- builders: FROM ---------------------------------------------------------------------

TSQLJoinKind *NewJoinKind(TztBaseSQLContext *c, TztMatch type)
{
    // Alternative 1 of the join type is the empty one, so "a JOIN b" becomes an inner join.
    // Alternative 0 holds the words INNER, LEFT, RIGHT or FULL.
    if (type.Alt() == 1)   // a plain JOIN
        return new TSQLJoinKindInner(c);
    return Builders::WrittenJoinKind(c, type.Body());
}

TastNode *BuildJoinedItem(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        // A comma adds the source as it is, with no join kind set on it.
        return b.Node(s[1]);
    case 1: {
        // The source is element 2, after the words CROSS and JOIN. A cross join has no ON
        // condition, so setting the kind completes it.
        auto *source = b.NodeAs<TSQLFromSource>(s[2]);
        source->JoinKind = new TSQLJoinKindCross(c);
        return source;
    }
    default:
        return Builders::JoinedSource(b, s, NewJoinKind(c, s[0]));
    }
}

TastNode *BuildFromItem(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0: {
        // The parenthesis holds either a group of joined sources or a sub-query. Alternative 0 is
        // the group, which is filled as the target of the item list and takes no alias.
        TztMatch inner = s[1];
        if (inner.Alt() == 0) {
            auto *group = new TSQLFromGroup(c);
            b.Node(inner.Body()[0], group);
            return group;
        }
        // Here q[1] is the closing parenthesis and q[2] the alias. The alias is read without a
        // presence test because the rule demands one.
        TztMatch q = inner.Body();
        auto *query = new TSQLFromQuery(c);
        query->Statement = b.NodeAs<TSQLSubSelectStatement>(q[0]);
        query->Alias = b.NodeAs<TSQLAliasObjectAlias>(q[2]);
        return query;
    }
    case 1: {
        auto *function = new TSQLFromFunction(c);
        // Elements 1 and 3 are the parentheses, so the name, arguments and optional alias are at
        // 0, 2 and 4.
        function->FunctionName = b.NodeAs<TSQLDatabaseObject>(s[0]);
        function->Arguments = b.NodeAs<TastNodeWithList>(s[2]);
        if (s[4].Present())
            function->Alias = b.NodeAs<TSQLAliasObjectAlias>(s[4].Body());
        return function;
    }
    default: {
        auto *object = new TSQLFromObject(c);
        object->SourceName = b.NodeAs<TSQLDatabaseObject>(s[0]);
        if (s[1].Present())
            object->Alias = b.NodeAs<TSQLAliasObjectAlias>(s[1].Body());
        return object;
    }
    }
}

// ---- builders: calls and special forms --------------------------------------------------

TastNode *BuildFunctionNameKeyword(TztBuild &b, TztMatch m, TastNode *)
{
    // Each keyword's fixed spelling differs from the keyword in case only.
    static const char *const spellings[] = {
        "Position",  "Char_Length", "Character_Length", "Octet_Length", "Bit_Length",
        "Extract",   "SubString",   "Upper",            "Lower",        "Convert",
        "Translate", "Trim",        "Left",             "Right",        "Current_Time",
        "Current_Timestamp", "Day", "Hour",             "Microsecond",  "Minute",
        "Month",     "Second",      "Year",             "NullIf",       "Coalesce"};
    const QString written = m.Body().Text();
    // Starts from the written text, so a keyword missing from the table keeps the user's spelling.
    // A match replaces it: "COALESCE" becomes "Coalesce".
    QString spelling = written;
    for (const char *s : spellings)
        if (written.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            spelling = QString::fromLatin1(s);
    auto *name = new TSQLQualifiedName(Ctx(b));
    name->AddBuiltin(spelling, false, 2);
    return name;
}

/// Universal: ( Expression | SearchCondition ) { "," Expression }, always a list (empty for
/// "()").
TastNode *BuildUniversalArgumentList(TztBuild &b, TztMatch m, TastNode *)
{
    // The list is made before the test, so "f()" yields an empty list and not a null pointer.
    auto *list = new TSQLExpressionsList(Ctx(b));
    if (!m.Present())
        return list;
    TztMatch s = m.Body();
    // The first argument is a choice between an expression and a condition, hence the extra
    // Body(). Later arguments are plain expressions, read from element 1 after the comma.
    list->AddItem(b.Node(s[0].Body()));
    for (TztMatch it : s[1])
        list->AddItem(b.Node(it[1]));
    return list;
}

TastNode *BuildExtractCall(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    // The call is kept as a flat list of pieces in output order, giving text such as "Extract(Year
    // From d)". Only the field (element 2) and the source expression (element 4) come from the
    // match; the words and parentheses are written anew.
    auto *node = new TSQLExpressionNodesList(c);
    auto *list = new TastNodeWithList(c);
    node->ListNode = list;
    list->AddBuiltin(QStringLiteral("Extract"), false, 2);
    list->AddSymbol(QStringLiteral("("), false, 2);
    list->AddItem(b.Node(m[2]));
    list->AddSpace(2);
    list->AddKeyword(QStringLiteral("From"), false, 2);
    list->AddSpace(2);
    list->AddItem(b.Node(m[4]));
    list->AddSymbol(QStringLiteral(")"), false, 2);
    return node;
}

// ---- builders: data types ---------------------------------------------------------------

/// The built-in types: alternative 0 is the SQL-92 family's own (INT, INTEGER, SMALLINT, REAL,
/// DOUBLE PRECISION, DATE), the others are the shared forms.
void BuildStandardType(TztBuild &b, TztMatch m, TastNodeWithList *list)
{
    TztMatch g = m.Body();
    // Alternatives 1 to 4 are character and bit types, exact numerics, times and intervals. The
    // helper gets that number, so it depends on their order in the DataType rule.
    if (m.Alt() != 0) {
        Builders::AppendStandardType(b, m.Alt(), g, list);
        return;
    }
    // Indexed by alternative, so DATE is at 5. The slot at 4 belongs to DOUBLE PRECISION and is
    // not read, because two words need the branch below.
    static const char *const words[] = {"Int", "Integer", "SmallInt", "Real", "", "Date"};
    if (g.Alt() == 4) {
        TztMatch d = g.Body();
        Builders::AppendTypeWord(list, d[0], "Double", false);
        Builders::AppendTypeWord(list, d[1], "Precision", true);
    } else {
        Builders::AppendTypeWord(list, g.Body(), words[g.Alt()], false);
    }
}

TastNode *BuildDataType(TztBuild &b, TztMatch m, TastNode *)
{
    // Alternative 0 is a type named by a qualified name, which builds its own node. Built-in types
    // are collected as a list of tokens under a TSQLTypeStandard.
    if (m.Alt() == 0)
        return b.Node(m.Body());
    TztBaseSQLContext *c = Ctx(b);
    auto *type = new TSQLTypeStandard(c);
    auto *list = new TastNodeWithList(c);
    type->TypeTokens = list;
    BuildStandardType(b, m.Body(), list);
    return type;
}

// ---- the grammar ------------------------------------------------------------------------

/// "(" int_number ")"
TztRule Precision(const TSQL92FamilyKinds &k)
{
    return Seq({T(k.LParen), T(k.IntNumber), T(k.RParen)});
}

/// "(" int_number [ "," int_number ] ")"
TztRule PrecisionAndScale(const TSQL92FamilyKinds &k)
{
    // The scale may be missing only when ")" comes next, as in "(10)"; "(10, 2)" has both numbers.
    return Seq({T(k.LParen), T(k.IntNumber),
                Opt(Seq({T(k.Comma), T(k.IntNumber)})).Absent(KeepIfNext(k.RParen)),
                T(k.RParen)});
}

} // namespace

// Builds the grammar for one set of token kinds. With universal set, it adds bracket and
// back-quote names, "@" parameters and conditions as a first argument, and drops the EXTRACT
// rules. The grammar is allocated here and passes to the caller.
TztGrammar *MakeSQL92FamilyGrammar(const TSQL92FamilyKinds &k, bool universal)
{
    auto *g = new TztGrammar();
    const TztKindSet ident = IdentifierStart(k, universal);
    // A column alias may also be a string, so AS can be left out before 'Total' as well as before
    // Total.
    TztKindSet columnAliasStart = ident;
    columnAliasStart.Add(k.String);
    const TztKindSet tailStart = TailStart(k);

    // Names.
    g->Rule(spIdentifier, "Identifier",
            universal ? Choice({T(k.Ident), QuotedName(k.BracketIdent), QuotedName(k.DQuoteIdent),
                                QuotedName(k.BQuoteIdent), P(spKeywordAsIdentifier)})
                      : Choice({T(k.Ident), QuotedName(k.DQuoteIdent), P(spKeywordAsIdentifier)}),
            BuildIdentifier);
    // Has no builder of its own: BuildIdentifier takes the keyword's text. This lets a column be
    // called "count", and it is also how TRUE and FALSE get into an expression, since Constant
    // does not list them.
    g->Rule(spKeywordAsIdentifier, "KeywordAsIdentifier",
            Tokens({k.Avg, k.Max, k.Min, k.Sum, k.Count, k.True, k.False}));
    // Takes any number of qualifiers, unlike the column and object names further down, which have
    // a fixed limit.
    g->Rule(spQualifiedName, "QualifiedName",
            Seq({Rep(Seq({P(spIdentifier), T(k.Dot)})).Absent(KeepIfNextIn(ident)),
                 P(spIdentifier)}),
            Builders::QualifiedName);

    // Expressions.
    g->Rule(spExpression, "Expression", P(spAdditiveExpression), Builders::PassThrough);
    // Levels are nested so that the tighter operator is read lower down. In "a + b * c" this level
    // sees a, "+" and then one multiplicative operand, "b * c". Concatenation shares the level of
    // plus and minus.
    g->Rule(spAdditiveExpression, "AdditiveExpression",
            Seq({P(spMultiplicativeExpression),
                 Rep(Seq({Tokens({k.Plus, k.Minus, k.Concat}), P(spMultiplicativeExpression)}))
                     .Deepens()}),
            Builders::BinaryLevel);
    g->Rule(spMultiplicativeExpression, "MultiplicativeExpression",
            Seq({P(spPrefixExpression),
                 Rep(Seq({Tokens({k.Star, k.Slash, k.Percent}), P(spPrefixExpression)}))
                     .Deepens()}),
            Builders::BinaryLevel);
    // Refers to itself, so signs can be stacked as in "- ~ a". It lies below multiplication, so in
    // "-a * b" the sign covers a alone.
    g->Rule(spPrefixExpression, "PrefixExpression",
            Choice({Seq({Tokens({k.Minus, k.Plus, k.Tilde}), P(spPrefixExpression)}),
                    P(spPrimaryExpression)}),
            Builders::PrefixExpression);
    const TztRule bracketed = Seq({T(k.LParen), P(spExpression), T(k.RParen)});
    const TztRule subSelect = Seq({T(k.LParen), P(spSubSelect), T(k.RParen)});
    const TztRule question = Seq({T(k.Question), Opt(T(k.IntNumber))});
    const TztRule colon = Seq({T(k.Colon), Choice({P(spIdentifier), T(k.IntNumber)})});
    // The position of each alternative is known to the primary expression builders, so new ones
    // need matching numbers there.
    if (universal)
        g->Rule(spPrimaryExpression, "PrimaryExpression",
                Choice({bracketed, P(spConstant), P(spColumnReference), P(spFunctionCall),
                        P(spSubstringExpression), subSelect, P(spCaseExpression),
                        P(spCastExpression), question, colon,
                        Seq({T(k.At), Choice({P(spIdentifier), T(k.IntNumber)})})}),
                BuildUniversalPrimaryExpression);
    else
        g->Rule(spPrimaryExpression, "PrimaryExpression",
                Choice({bracketed, P(spConstant), P(spColumnReference), P(spFunctionCall),
                        subSelect, P(spCaseExpression), P(spCastExpression),
                        P(spExtractExpression), P(spSubstringExpression), question, colon}),
                BuildPrimaryExpression);
    // CURRENT_TIMESTAMP is listed here and also among the function names; the "(" after it makes
    // it a call. The last four alternatives must stay in the order of the word table in
    // BuildConstant.
    g->Rule(spConstant, "Constant",
            Choice({T(k.IntNumber), T(k.RealNumber), T(k.Null), P(spStringLiteral),
                    T(k.HexNumber), T(k.OdbcDateTime), T(k.CurrentTimestamp), T(k.CurrentUser),
                    T(k.SessionUser), T(k.SystemUser)}),
            BuildConstant);
    g->Rule(spStringLiteral, "StringLiteral", T(k.String), Builders::StringLiteral);
    // [ [ [ [ Identifier "." ] Identifier "." ] Identifier "." ] Identifier "." ] Identifier
    TztRule columnPrefix = Opt(Seq({P(spIdentifier), T(k.Dot)})).Absent(KeepIfNextIn(ident));
    // Each pass wraps the prefix in one more optional qualifier. One qualifier plus three passes
    // makes four, so a.b.c.d.e, with five parts, is the longest column name accepted.
    for (int i = 0; i < 3; ++i)
        columnPrefix = Opt(Seq({columnPrefix, P(spIdentifier), T(k.Dot)}))
                           .Absent(KeepIfNextIn(ident));
    g->Rule(spColumnReference, "ColumnReference", Seq({columnPrefix, P(spIdentifier)}),
            BuildColumnReference);

    // Search conditions.
    g->Rule(spSearchCondition, "SearchCondition",
            Seq({P(spAndCondition), Rep(Seq({T(k.Or), P(spAndCondition)}))}),
            Builders::OrList);
    // AND is read below OR and NOT below AND, so "a = 1 OR b = 2 AND NOT c = 3" groups as a = 1 OR
    // (b = 2 AND (NOT c = 3)).
    g->Rule(spAndCondition, "AndCondition",
            Seq({P(spNotCondition), Rep(Seq({T(k.And), P(spNotCondition)}))}),
            Builders::AndList);
    // When the left operand is implied, "NOT IN (1, 2)" is one predicate whose tail starts with
    // NOT, not the negation of another condition. Looking at the token after NOT sends such text
    // to Predicate.
    g->Rule(spNotCondition, "NotCondition",
            Choice({Alt(Seq({T(k.Not), P(spNotCondition)}))
                        .Drop(DropIfSecondNextIn({k.Like, k.Between, k.In})),
                    P(spPredicate)}),
            Builders::NotCondition);
    // The empty operand is open only if the parser allows it and the next token can start a tail.
    // Thus "> 5" parses with nothing on the left, while other text must supply an expression.
    const TztRule leftOperand =
        Choice({Alt(Empty()).Gate(LeftOperandImplied).Keep(KeepIfNextIn(tailStart)),
                P(spExpression)});
    // The first alternative exists only with an implied operand, where "= TRUE" is taken as a
    // keyword and not as a comparison with a name. NOT may be missing only in front of the keyword
    // of its own form. BETWEEN takes plain expressions, which cannot contain AND, so in "a BETWEEN
    // 1 AND 2 AND b = 3" the first AND closes the range and the second joins conditions.
    const TztRule tail = Choice({
        Alt(Seq({T(k.Eq), Tokens({k.True, k.False})})).Gate(LeftOperandImplied),
        Seq({P(spComparisonOperator),
             Choice({P(spExpression), P(spQuantifiedSubSelect)})}),
        Seq({T(k.Is), Opt(T(k.Not)).Absent(KeepIfNext(k.Null)), T(k.Null)}),
        Seq({Opt(T(k.Not)).Absent(KeepIfNext(k.Like)), T(k.Like), P(spExpression),
             Opt(Seq({T(k.Escape), P(spExpression)}))}),
        Seq({Opt(T(k.Not)).Absent(KeepIfNext(k.Between)), T(k.Between), P(spExpression),
             T(k.And), P(spExpression)}),
        Seq({Opt(T(k.Not)).Absent(KeepIfNext(k.In)), T(k.In), T(k.LParen),
             Choice({P(spSubSelect), P(spInValueList)}), T(k.RParen)}),
    });
    // An opening parenthesis is ambiguous here: "(a = 1 OR b = 2)" is a nested condition, while
    // "(a + b) > 3" starts with a bracketed operand. The text after the parenthesis has to decide
    // between the first two alternatives.
    g->Rule(spPredicate, "Predicate",
            Choice({Seq({T(k.LParen), P(spSearchCondition), T(k.RParen)}),
                    Seq({leftOperand, tail}),
                    Seq({T(k.Exists), T(k.LParen), P(spSubSelect), T(k.RParen)})}),
            Builders::PredicateWithIsNull);
    g->Rule(spComparisonOperator, "ComparisonOperator",
            Tokens({k.Eq, k.Ne, k.Ne2, k.Le, k.NotGt, k.Lt, k.Ge, k.NotLt, k.Gt}),
            Builders::ComparisonOperator);
    g->Rule(spQuantifiedSubSelect, "QuantifiedSubSelect",
            Seq({Tokens({k.All, k.Some, k.Any}), T(k.LParen), P(spSubSelect), T(k.RParen)}),
            Builders::QuantifiedSubSelect);
    // At least one value is required, so "IN ()" does not match.
    g->Rule(spInValueList, "InValueList",
            Seq({P(spExpression), Rep(Seq({T(k.Comma), P(spExpression)}))}),
            Builders::ExpressionList);

    // Statements.
    g->Rule(spSelectStatement, "SelectStatement",
            Seq({P(spQueryExpression), Opt(P(spOrderByClause)), Opt(T(k.Semicolon))}),
            BuildSelectStatement);
    // UNION, EXCEPT and INTERSECT share one level and are read left to right into a flat list;
    // grouping needs parentheses. ALL may be missing only before SELECT or "(", the two ways a
    // query term begins.
    g->Rule(spQueryExpression, "QueryExpression",
            Seq({P(spQueryTerm),
                 Rep(Seq({Tokens({k.Union, k.Except, k.Intersect}),
                          Opt(T(k.All)).Absent(KeepIfNextIn({k.Select, k.LParen})),
                          P(spQueryTerm)}))}),
            BuildQueryExpression);
    g->Rule(spQueryTerm, "QueryTerm",
            Choice({P(spSelectBlock), Seq({T(k.LParen), P(spQueryExpression), T(k.RParen)})}),
            Builders::QueryTerm);
    // Differs from a whole statement in having no closing semicolon, but it too may have an ORDER
    // BY.
    g->Rule(spSubSelect, "SubSelect", Seq({P(spQueryExpression), Opt(P(spOrderByClause))}),
            Builders::SubSelect);
    g->Rule(spOrderByClause, "OrderByClause",
            Seq({T(k.Order), T(k.By), P(spOrderByItem),
                 Rep(Seq({T(k.Comma), P(spOrderByItem)}))}),
            Builders::OrderByClause);
    g->Rule(spOrderByItem, "OrderByItem",
            Seq({P(spExpression), Opt(Tokens({k.Asc, k.Desc}))}), Builders::OrderByItem);
    // Its first tokens are the set columnAliasStart, so a change here must be made there too.
    g->Rule(spColumnAlias, "ColumnAlias", Choice({P(spIdentifier), P(spStringLiteral)}),
            Builders::ColumnAlias);

    // The select block.
    g->Rule(spSelectBlock, "SelectBlock",
            Seq({P(spSelectHead), Opt(P(spFromClause)),
                 Opt(Seq({T(k.Where), P(spSearchCondition)})), Opt(P(spGroupByClause)),
                 Opt(Seq({T(k.Having), P(spSearchCondition)}))}),
            BuildSelectBlock);
    g->Rule(spSelectHead, "SelectHead",
            Seq({T(k.Select), Choice({Empty(), T(k.All), T(k.Distinct)}), P(spSelectList)}),
            BuildSelectHead);
    // The list is optional, so "SELECT FROM t" parses while its columns are still to be chosen.
    g->Rule(spSelectList, "SelectList",
            Opt(Seq({P(spSelectItem), Rep(Seq({T(k.Comma), P(spSelectItem)}))})),
            Builders::SelectList);
    // The items are expressions and not conditions, so "x = a + 1" can be read as alias x for a +
    // 1. ".*" is a single token, which keeps "t.*" apart from a qualified name. AS is optional,
    // but only where an alias can begin.
    g->Rule(spSelectItem, "SelectItem",
            Choice({T(k.Star),
                    Seq({P(spColumnAlias), T(k.Eq), P(spExpression)}),
                    Seq({P(spDatabaseObject), T(k.DotStar)}),
                    Seq({P(spExpression),
                         Opt(Seq({Opt(T(k.As)).Absent(KeepIfNextIn(columnAliasStart)),
                                  P(spColumnAlias)}))})}),
            Builders::SelectItem);
    // As with the select list, the sources may be missing after FROM.
    g->Rule(spFromClause, "FromClause", Seq({T(k.From), Opt(P(spFromItemList))}),
            Builders::FromClause);
    g->Rule(spGroupByClause, "GroupByClause",
            Seq({T(k.Group), T(k.By), P(spExpression), Rep(Seq({T(k.Comma), P(spExpression)}))}),
            Builders::GroupByClause);

    // FROM.
    g->Rule(spFromItemList, "FromItemList", Seq({P(spFromItem), Rep(P(spJoinedItem))}),
            Builders::FromItemList);
    // NewJoinKind relies on this order: 0 for a written type, 1 for none. OUTER may be left out
    // only directly before JOIN.
    const TztRule joinType = Choice({
        Choice({T(k.Inner),
                Seq({Tokens({k.Left, k.Right, k.Full}),
                     Opt(T(k.Outer)).Absent(KeepIfNext(k.Join))})}),
        Alt(Empty()).Keep(KeepIfNext(k.Join)),
    });
    // Further joins may stand between a source and its ON. In "a JOIN b JOIN c ON x ON y", the
    // join to c takes x and the join to b takes y. In "a JOIN b ON x JOIN c ON y", ON follows b at
    // once, so no join is nested and FromItemList reads the second one.
    g->Rule(spJoinedItem, "JoinedItem",
            Choice({Seq({T(k.Comma), P(spFromItem)}),
                    Seq({T(k.Cross), T(k.Join), P(spFromItem)}),
                    Seq({joinType, T(k.Join), P(spFromItem),
                         Opt(Seq({P(spJoinedItem),
                                  Rep(P(spJoinedItem)).Absent(KeepIfNext(k.On))}))
                             .Absent(KeepIfNext(k.On)),
                         T(k.On), P(spSearchCondition)})}),
            BuildJoinedItem);
    // A group in parentheses takes no alias, a sub-query must have one, and for a function or a
    // plain object it is optional.
    g->Rule(spFromItem, "FromItem",
            Choice({Seq({T(k.LParen),
                         Choice({Seq({P(spFromItemList), T(k.RParen)}),
                                 Seq({P(spSubSelect), T(k.RParen), P(spObjectAlias)})})}),
                    Seq({P(spDatabaseObject), T(k.LParen), P(spArgumentList), T(k.RParen),
                         Opt(P(spObjectAlias))}),
                    Seq({P(spDatabaseObject), Opt(P(spObjectAlias))})}),
            BuildFromItem);
    TztRule objectPrefix = Opt(Seq({P(spIdentifier), T(k.Dot)})).Absent(KeepIfNextIn(ident));
    // Two passes around one qualifier give three, so an object name has at most four parts, one
    // fewer than a column.
    for (int i = 0; i < 2; ++i)
        objectPrefix = Opt(Seq({objectPrefix, P(spIdentifier), T(k.Dot)}))
                           .Absent(KeepIfNextIn(ident));
    g->Rule(spDatabaseObject, "DatabaseObject", Seq({objectPrefix, P(spIdentifier)}),
            Builders::NestedObjectName);
    g->Rule(spObjectAlias, "ObjectAlias",
            Seq({Opt(T(k.As)).Absent(KeepIfNextIn(ident)), P(spIdentifier)}),
            Builders::ObjectAlias);

    // Calls and special forms.
    // A universal call's first argument may be a search condition: its arguments begin with
    // a predicate's kinds.
    TztKindSet expressionOrEnd = ExpressionStart(k, universal);
    // A condition may begin with an implied operand, NOT or EXISTS, so a call such as "f(NOT a =
    // 1)" needs these kinds.
    if (universal) {
        expressionOrEnd.AddSet(tailStart);
        expressionOrEnd.Add(k.Exists);
    }
    // The closing parenthesis is included for a call without arguments, "f()".
    expressionOrEnd.Add(k.RParen);
    TztKindSet argumentsStart = expressionOrEnd;
    // ALL and DISTINCT are added to the copy alone: they may start the arguments, as in
    // COUNT(DISTINCT x), but they must not count as a sign that the quantifier is missing.
    argumentsStart.Add(k.All);
    argumentsStart.Add(k.Distinct);
    g->Rule(spFunctionCall, "FunctionCall",
            Seq({Choice({P(spFunctionNameKeyword), P(spQualifiedName)}), T(k.LParen),
                 Choice({T(k.Star),
                         Alt(Seq({Opt(Tokens({k.All, k.Distinct}))
                                      .Absent(KeepIfNextIn(expressionOrEnd)),
                                  P(spArgumentList)}))
                             .Keep(KeepIfNextIn(argumentsStart))}),
                 T(k.RParen)}),
            universal ? Builders::FunctionCallAsWritten : Builders::FunctionCall);
    // Made from the same list that ExpressionStart uses, so the rule and its start set stay in
    // step.
    std::vector<TztRule> nameKeywords;
    for (int kind : FunctionNameKeywords(k, universal))
        nameKeywords.push_back(T(kind));
    g->Rule(spFunctionNameKeyword, "FunctionNameKeyword", Choice(nameKeywords),
            BuildFunctionNameKeyword);
    const TztRule moreArguments = Rep(Seq({T(k.Comma), P(spExpression)}));
    // The condition is allowed as first argument only; the ones after a comma are expressions in
    // both shapes.
    if (universal)
        g->Rule(spArgumentList, "ArgumentList",
                Opt(Seq({Choice({P(spExpression), P(spSearchCondition)}), moreArguments})),
                BuildUniversalArgumentList);
    else
        g->Rule(spArgumentList, "ArgumentList", Opt(Seq({P(spExpression), moreArguments})),
                Builders::ArgumentList);
    // Belongs to the form with an operand, "CASE x WHEN 1 THEN 'a' END", where WHEN holds a value.
    // In the other form WHEN holds a whole condition. No expression starts with WHEN, so the token
    // after CASE tells which form it is.
    const TztRule whenValue =
        Seq({T(k.When), P(spExpression), T(k.Then), P(spExpression)});
    const TztRule whenCondition =
        Seq({T(k.When), P(spSearchCondition), T(k.Then), P(spExpression)});
    // The run of WHEN branches may stop only before one of these two words.
    const TztKindSet elseOrEnd{k.Else, k.End};
    g->Rule(spCaseExpression, "CaseExpression",
            Seq({T(k.Case),
                 Choice({Seq({P(spExpression), whenValue,
                              Rep(whenValue).Absent(KeepIfNextIn(elseOrEnd))}),
                         Seq({whenCondition,
                              Rep(whenCondition).Absent(KeepIfNextIn(elseOrEnd))})}),
                 Opt(Seq({T(k.Else), P(spExpression)})).Absent(KeepIfNext(k.End)), T(k.End)}),
            Builders::CaseExpression);
    g->Rule(spCastExpression, "CastExpression",
            Seq({T(k.Cast), T(k.LParen), P(spExpression), T(k.As), P(spDataType), T(k.RParen)}),
            Builders::CastExpression);
    // Covers the form with FROM and an optional FOR. A comma form such as "Substring(s, 1, 2)"
    // goes through FunctionCall, because SUBSTRING is also a function name keyword.
    g->Rule(spSubstringExpression, "SubstringExpression",
            Seq({T(k.Substring), T(k.LParen), P(spExpression), T(k.From), P(spExpression),
                 Opt(Seq({T(k.For), P(spExpression)})).Absent(KeepIfNext(k.RParen)),
                 T(k.RParen)}),
            Builders::SubstringExpression);
    if (!universal) {   // EXTRACT is a plain function name there
        g->Rule(spExtractExpression, "ExtractExpression", P(spExtractCall),
                Builders::PassThrough);
        g->Rule(spExtractCall, "ExtractCall",
                Seq({T(k.Extract), T(k.LParen), P(spExtractField), T(k.From), P(spExpression),
                     T(k.RParen)}),
                BuildExtractCall);
        g->Rule(spExtractField, "ExtractField",
                Choice({P(spPrimaryDateTimeField), P(spTimeZoneField)}),
                [](TztBuild &b, TztMatch m, TastNode *) { return b.Node(m.Body()); });
        // SECOND is added here and not in DateTimeField, because the interval rules share that one
        // and give SECOND its own precision.
        g->Rule(spPrimaryDateTimeField, "PrimaryDateTimeField",
                Choice({P(spDateTimeField), T(k.Second)}), Builders::ExtractDateTimeField);
        g->Rule(spTimeZoneField, "TimeZoneField", Tokens({k.TimezoneHour, k.TimezoneMinute}),
                Builders::ExtractTimeZoneField);
    }
    // Stands outside the condition above because intervals need it in both shapes.
    g->Rule(spDateTimeField, "DateTimeField", Tokens({k.Year, k.Month, k.Day, k.Hour, k.Minute}),
            Builders::ExtractNonSecondField);

    // Data types.
    g->Rule(spDataType, "DataType",
            Choice({P(spUserType),
                    Choice({
                        Choice({T(k.Int), T(k.Integer), T(k.Smallint), T(k.Real),
                                Seq({T(k.Double), T(k.Precision)}), T(k.Date)}),
                        Seq({Choice({Seq({Opt(T(k.National))
                                              .Absent(KeepIfNextIn({k.Char, k.Character})),
                                          Tokens({k.Char, k.Character}), Opt(T(k.Varying))}),
                                     T(k.Varchar), Seq({T(k.Nchar), Opt(T(k.Varying))}),
                                     Seq({T(k.Bit), Opt(T(k.Varying))}), T(k.Float)}),
                             Opt(Precision(k))}),
                        Seq({Tokens({k.Decimal, k.Dec, k.Numeric}), Opt(PrecisionAndScale(k))}),
                        Seq({Tokens({k.Time, k.Timestamp}), Opt(Precision(k)),
                             Opt(Seq({T(k.With), T(k.Time), T(k.Zone)}))}),
                        Seq({T(k.Interval),
                             Choice({Seq({P(spIntervalLeadingField), T(k.To),
                                          P(spIntervalTrailingField)}),
                                     P(spIntervalSingleField)})}),
                    })}),
            BuildDataType);
    // A type that is not one of the keywords comes through here, with or without qualifiers, such
    // as "myschema.mytype".
    g->Rule(spUserType, "UserType", P(spQualifiedName), Builders::UserType);
    // Used before TO, as in "YEAR(4) TO MONTH". SECOND cannot lead a range.
    g->Rule(spIntervalLeadingField, "IntervalLeadingField",
            Seq({P(spDateTimeField), Opt(Precision(k))}), Builders::IntervalLeadingField);
    // In a range's second field only SECOND may carry a precision: "DAY TO SECOND(3)".
    g->Rule(spIntervalTrailingField, "IntervalTrailingField",
            Choice({P(spDateTimeField), Seq({T(k.Second), Opt(Precision(k))})}),
            Builders::IntervalTrailingField);
    // A lone SECOND may have two numbers, "SECOND(5, 2)"; the other fields take one at most.
    g->Rule(spIntervalSingleField, "IntervalSingleField",
            Choice({Seq({P(spDateTimeField), Opt(Precision(k))}),
                    Seq({T(k.Second), Opt(PrecisionAndScale(k))})}),
            Builders::IntervalSingleField);

    // Besides a whole statement, a fragment can be parsed on its own, such as one expression,
    // select item or FROM source.
    g->Entry(etSelectStatement, spSelectStatement);
    g->Entry(etObjectName, spDatabaseObject);
    g->Entry(etExpression, spExpression);
    g->Entry(etSelectItem, spSelectItem);
    g->Entry(etSearchCondition, spSearchCondition);
    g->Entry(etFromObject, spFromItem);
    g->Entry(etIdentifier, spIdentifier);
    // Comes last because rules name each other before they are defined, as Expression does with
    // AdditiveExpression.
    g->Finalize();
    return g;
}

// The grammar is built on the first call, and C++ makes that initialisation run once even if
// threads race. It is not deleted, so references held by parsers stay valid until the program
// ends.
const TztGrammar &SQL92Grammar()
{
    static const TztGrammar *grammar = [] {
        TSQL92FamilyKinds k;
// For each kind in the family list, this copies the SQL-92 scanner's value into the field of the
// same name, so Comma gets sqComma.
#define TW_SQL92_KIND(name) k.name = sq##name;
        TW_SQL92_FAMILY_KINDS(TW_SQL92_KIND)
#undef TW_SQL92_KIND
        k.TimezoneHour = sqTimezoneHour;
        // The time zone kinds are set by hand after the list; the TimeZoneField rule, which exists
        // only in the SQL-92 shape, uses them.
        k.TimezoneMinute = sqTimezoneMinute;
        return MakeSQL92FamilyGrammar(k, false);
    }();
    return *grammar;
}

// The parser adds no state of its own: it joins the shared grammar to the given scanner and
// context.
SQL92Parser::SQL92Parser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : TztGrammarParser(SQL92Grammar(), scanner, context)
{
}

} // namespace Qb
