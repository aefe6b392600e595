/*
 * Defines a small SQL dialect for tests, from scanner to provider. TTestScanner cuts text into
 * tokens, the grammar from MakeGrammar matches them, and the Build functions turn matches into
 * syntax tree nodes. Those functions read a match by position: m[i] is item i of a rule's sequence
 * and Alt() the number of the chosen alternative, so a rule and its builder must change together.
 * LIMIT, OFFSET and INTO live in extender nodes, which also write them. TTestSyntaxProvider
 * connects these parts and hands its level to the parser, where it opens the two-number LIMIT
 * form.
 */
#include "tests/support/qb/TestDialect.h"

#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"

#include <mutex>

using namespace Qb;

namespace qbtest {

// ---- scanner ------------------------------------------------------------------------------

namespace {

// What the first character of a token leads to in NextToken. ssNoToken has no case there and falls
// to the default branch, which makes a one-character error token.
enum ScanState { ssNoToken = 0, ssIdent, ssNumber, ssString, ssQuoted, ssBackQuoted, ssSymbol };

// The keys are in lower case because CheckLiteral looks up a lower-cased copy of the word. A word
// added here stops being a plain identifier; to keep it usable as a name it must also go into the
// KeywordAsIdentifier rule.
const QHash<QString, int> &Keywords()
{
    static const QHash<QString, int> keywords = {
        {"select", tkSelect},     {"distinct", tkDistinct}, {"all", tkAll},
        {"from", tkFrom},         {"where", tkWhere},       {"group", tkGroup},
        {"by", tkBy},             {"having", tkHaving},     {"order", tkOrder},
        {"asc", tkAsc},           {"desc", tkDesc},         {"nulls", tkNulls},
        {"first", tkFirst},       {"last", tkLast},         {"union", tkUnion},
        {"except", tkExcept},     {"intersect", tkIntersect}, {"with", tkWith},
        {"recursive", tkRecursive}, {"as", tkAs},           {"on", tkOn},
        {"join", tkJoin},         {"inner", tkInner},       {"left", tkLeft},
        {"right", tkRight},       {"full", tkFull},         {"outer", tkOuter},
        {"cross", tkCross},       {"and", tkAnd},           {"or", tkOr},
        {"not", tkNot},           {"in", tkIn},             {"between", tkBetween},
        {"like", tkLike},         {"escape", tkEscape},     {"is", tkIs},
        {"null", tkNull},         {"true", tkTrue},         {"false", tkFalse},
        {"exists", tkExists},     {"any", tkAny},           {"some", tkSome},
        {"case", tkCase},         {"when", tkWhen},         {"then", tkThen},
        {"else", tkElse},         {"end", tkEnd},           {"cast", tkCast},
        {"limit", tkLimit},       {"offset", tkOffset},     {"into", tkInto},
        {"count", tkCount},       {"sum", tkSum},           {"avg", tkAvg},
        {"min", tkMin},           {"max", tkMax},
    };
    return keywords;
}

// Takes an int because the current character is -1 at the end of the text. Characters from 128 up
// count as letters, so names in other scripts need no quotes.
bool IsIdentChar(int c)
{
    if (c < 0)
        return false;
    if (c >= 128)
        return true;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
           || c == '$';
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

} // namespace

void TTestScanner::Init()
{
    for (int c = 1; c <= 32; ++c)
        m_ignoreSet.SetMember(c, true);
    // Letters, the underscore and characters outside ASCII start an identifier by this default;
    // the lines below overwrite the exceptions. Later calls win, so their order matters.
    m_startTable.DefaultState = ssIdent;
    // Characters that begin no token: control characters and blanks (so a text that must be
    // one identifier cannot start with a blank), and punctuation the dialect does not know.
    for (int c = 0; c <= 32; ++c)
        m_startTable.SetState(char16_t(c), ssNoToken);
    // "$" is barred here as a first character but allowed by IsIdentChar further on: "a$b" is one
    // identifier, while "$a" begins with an error token.
    for (char c : QByteArrayLiteral("#@&^~{}\\!$"))
        if (c)
            m_startTable.SetState(char16_t(c), ssNoToken);
    // Has to follow the loop above, which has just marked "!" as starting no token; without this
    // line "!=" would not reach ReadSymbol.
    m_startTable.SetState(u'!', ssSymbol);
    for (char c = '0'; c <= '9'; ++c)
        m_startTable.SetState(char16_t(c), ssNumber);
    m_startTable.SetState(u'\'', ssString);
    m_startTable.SetState(u'"', ssQuoted);
    m_startTable.SetState(u'`', ssBackQuoted);
    for (char c : QByteArrayLiteral("(),.;*+-/%|=<>:?[]"))
        if (c)
            m_startTable.SetState(char16_t(c), ssSymbol);
}

// Changes the kind and leaves the text as written, so "Select" becomes tkSelect with the text
// "Select". NextToken calls it for bare words alone, which is why a quoted "select" stays an
// identifier.
void TTestScanner::CheckLiteral(TztToken &token)
{
    const auto it = Keywords().constFind(token.Text.toLower());
    if (it != Keywords().constEnd())
        token.Kind = it.value();
}

// Moves on by one character and stores nothing in the token. NextToken takes the text from the
// source afterwards, from the token's start to where reading stopped.
void TTestScanner::Accept(TztToken &)
{
    NextChar();
}

// Returns true when it has consumed a comment, which tells NextToken to look for blanks and
// further comments again. A single "-" or "/" is left untouched for ReadSymbol.
bool TTestScanner::SkipComment()
{
    if (m_currentChar == '-' && m_buffer->PeekChar() == '-') {
        while (m_currentChar != -1 && m_currentChar != '\r')
            NextChar();
        return true;
    }
    if (m_currentChar == '/' && m_buffer->PeekChar() == '*') {
        NextChar();
        NextChar();
        while (m_currentChar != -1) {
            if (m_currentChar == '*' && m_buffer->PeekChar() == '/') {
                NextChar();
                NextChar();
                break;
            }
            NextChar();
        }
        return true;
    }
    return false;
}

// Reads from the opening quote to its partner and sets the kind. For 'it''s' the doubled quote is
// taken as content, so one token covers the whole. An empty '' is a valid string, but "" becomes
// tkError, while """" is a name made of one quote.
void TTestScanner::ReadQuoted(TztToken &token, char16_t quote, int kind)
{
    Accept(token);   // the opening quote
    bool empty = true;
    for (;;) {
        if (m_currentChar == -1) {
            token.Kind = tkError;   // unterminated: no rule accepts it
            return;
        }
        if (m_sourceChar == quote) {
            Accept(token);
            // Having passed one quote, this looks for a second right behind it. The test for -1
            // keeps the end of the text from being taken for that second quote.
            if (m_sourceChar == quote && m_currentChar != -1) {
                Accept(token);   // a doubled quote stands for one
                empty = false;
                continue;
            }
            // a quoted name needs at least one character, as on the servers
            token.Kind = (kind != tkString && empty) ? tkError : kind;
            return;
        }
        empty = false;
        Accept(token);
    }
}

// Reads an integer and upgrades it to tkReal when a fraction or an exponent follows. The sign is
// not part of the number; the Unary rule handles it.
void TTestScanner::ReadNumber(TztToken &token)
{
    token.Kind = tkInt;
    while (IsDigit(m_currentChar))
        Accept(token);
    // The point belongs to the number only with a digit after it: "1.5" is one real, while "1."
    // gives the integer 1 and a separate dot.
    if (m_currentChar == '.' && IsDigit(m_buffer->PeekChar())) {
        token.Kind = tkReal;
        Accept(token);
        while (IsDigit(m_currentChar))
            Accept(token);
    }
    if (m_currentChar == 'e') {
        // Looks one character past the "e" before taking it, so "2e5" is a real, but "2em" is the
        // integer 2 followed by the identifier em.
        const int next = m_buffer->PeekChar();
        if (IsDigit(next) || next == '+' || next == '-') {
            token.Kind = tkReal;
            Accept(token);
            if (m_currentChar == '+' || m_currentChar == '-')
                Accept(token);
            while (IsDigit(m_currentChar))
                Accept(token);
        }
    }
}

// Reads punctuation, preferring the two-character symbol where one exists: "<>" and "<=" are
// tested before a plain "<". A lone "|" or "!" has no meaning in this dialect and becomes tkError.
void TTestScanner::ReadSymbol(TztToken &token)
{
    const int c = m_currentChar;
    // A number may start with its point, as in ".5". This is tested before the dot is taken as a
    // separator, so "t.5" yields the identifier t and the real .5.
    if (c == '.' && IsDigit(m_buffer->PeekChar())) {
        token.Kind = tkReal;
        Accept(token);
        while (IsDigit(m_currentChar))
            Accept(token);
        return;
    }
    // The first character is consumed here and the second merely looked at; it is the helper below
    // that consumes it once a pair is recognised.
    Accept(token);
    const int next = m_currentChar;
    auto two = [&](int kind) {
        Accept(token);
        token.Kind = kind;
    };
    switch (c) {
    case '(': token.Kind = tkLParen; break;
    case ')': token.Kind = tkRParen; break;
    case ',': token.Kind = tkComma; break;
    case '.': token.Kind = tkDot; break;
    case ';': token.Kind = tkSemicolon; break;
    case '*':
        if (next == '=')
            two(tkStarEq);
        else
            token.Kind = tkStar;
        break;
    case '+': token.Kind = tkPlus; break;
    case '-': token.Kind = tkMinus; break;
    case '/': token.Kind = tkSlash; break;
    case '%': token.Kind = tkPercent; break;
    case '=':
        if (next == '*')
            two(tkEqStar);
        else
            token.Kind = tkEq;
        break;
    case '?': token.Kind = tkQuestion; break;
    case '[': token.Kind = tkLBracket; break;
    case ']': token.Kind = tkRBracket; break;
    case '|':
        if (next == '|')
            two(tkConcat);
        else
            token.Kind = tkError;
        break;
    case '!':
        if (next == '=')
            two(tkNe2);
        else
            token.Kind = tkError;
        break;
    case '<':
        if (next == '=')
            two(tkLe);
        else if (next == '>')
            two(tkNe);
        else
            token.Kind = tkLt;
        break;
    case '>':
        if (next == '=')
            two(tkGe);
        else
            token.Kind = tkGt;
        break;
    case ':':
        if (next == ':')
            two(tkCastOp);
        else
            token.Kind = tkColon;
        break;
    default:
        token.Kind = tkError;
        break;
    }
}

TztToken TTestScanner::NextToken()
{
    // Blanks and comments can alternate, so after a comment the loop starts over with the blanks
    // behind it. With both options on, it ends at the first character that belongs to neither.
    for (;;) {
        if (SkipBlanks)
            while (m_currentChar != -1 && m_ignoreSet.Contains(m_currentChar))
                NextChar();
        if (SkipComments && SkipComment())
            continue;
        break;
    }
    TztToken token = StartToken();
    if (m_currentChar == -1) {
        token.Kind = tkEOF;
        return token;
    }
    // Remembered before the readers below advance, since SourceText needs it to cut out the
    // finished token.
    const int start = m_charStart;
    switch (m_startTable.GetState(m_currentChar)) {
    case ssIdent:
        Accept(token);
        while (IsIdentChar(m_currentChar))
            Accept(token);
        token.Kind = tkIdent;
        // Words take their text here and return early because CheckLiteral needs it to find
        // keywords; the other kinds get theirs after the switch.
        token.Text = SourceText(start);
        CheckLiteral(token);
        return token;
    case ssNumber:
        ReadNumber(token);
        break;
    case ssString:
        ReadQuoted(token, u'\'', tkString);
        break;
    case ssQuoted:
        ReadQuoted(token, u'"', tkQuotedIdent);
        break;
    case ssBackQuoted:
        ReadQuoted(token, u'`', tkBackQuotedIdent);
        break;
    case ssSymbol:
        ReadSymbol(token);
        break;
    default:
        // The unknown character has to be consumed, or the next call would start at the same place
        // and the scan would not move on.
        Accept(token);
        token.Kind = tkError;
        break;
    }
    token.Text = SourceText(start);
    return token;
}

// ---- grammar ------------------------------------------------------------------------------

namespace {

using namespace Qb::G;

TztBaseSQLContext *Ctx(TztBuild &b)
{
    return b.Context();
}

// Alternatives follow the Identifier rule: 0 a bare word, 1 double quotes, 2 back quotes, 3 a
// keyword used as a name. The quoted forms are unquoted and pass true to the constructor; the
// others keep their text as written and pass false.
TastNode *BuildIdentifier(TztBuild &b, TztMatch m, TastNode *)
{
    const QString text = m.Body().Text();
    switch (m.Alt()) {
    case 1:
        return new TastTokenIdentifier(
            Ctx(b), true, UnquoteIdentifier(text, QStringLiteral("\""), QStringLiteral("\"")));
    case 2:
        return new TastTokenIdentifier(
            Ctx(b), true, UnquoteIdentifier(text, QStringLiteral("`"), QStringLiteral("`")));
    default:
        return new TastTokenIdentifier(Ctx(b), false, text);
    }
}

// Fills the caller's node when there is one, so the same rule serves table names, columns and
// function names, which differ in class. For "a.b.c" the first part comes from m[0], and the pairs
// of dot and name in m[1] add b and c.
TastNode *BuildQualifiedName(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *name = target ? static_cast<TSQLQualifiedName *>(target) : new TSQLQualifiedName(Ctx(b));
    name->AppendPart(b.Node(m[0]));
    for (TztMatch it : m[1])
        name->AppendPart(b.Node(it[1]));
    return name;
}

// Passes the new statement down as the target, so BuildSubSelect fills this node instead of
// creating a nested sub-select inside it.
TastNode *BuildSelectStatement(TztBuild &b, TztMatch m, TastNode *)
{
    auto *statement = new TSQLSelectStatement(Ctx(b));
    b.Node(m[0], statement);
    return statement;
}

// The target is the statement itself when called from BuildSelectStatement and nil for a nested
// query. ORDER BY and LIMIT are stored on the statement, so they apply to the whole union and not
// to its last member.
TastNode *BuildSubSelect(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *statement = target ? static_cast<TSQLSubSelectStatement *>(target)
                             : new TSQLSubSelectStatement(Ctx(b));
    if (m[0].Present())
        statement->WithClause = b.NodeAs<TSQLWithClause>(m[0].Body());
    // The statement also serves as the list that BuildQueryExpression adds its union members to.
    b.Node(m[1], statement);
    if (m[2].Present())
        statement->OrderBy = b.NodeAs<TSQLOrderByClause>(m[2].Body());
    if (m[3].Present()) {
        TastNode *limit = b.Node(m[3].Body());
        auto *extender = statement->ExtenderAs<TTestStatementExtender>();
        if (!extender)
            throw Exception(QStringLiteral("test dialect: the statement has no extender"));
        // A lone OFFSET yields a TSQLOffset and must be sorted out first; the static cast below
        // relies on every other result of BuildLimitClause being a TSQLLimit.
        if (auto *offset = dynamic_cast<TSQLOffset *>(limit))
            extender->Offset = offset;
        else
            extender->Limit = static_cast<TSQLLimit *>(limit);
    }
    return statement;
}

// Item 0 is the word WITH, item 1 the optional RECURSIVE. The grammar guarantees one query in
// m[2], and m[3] holds the further ones, each with its comma in front.
TastNode *BuildWithClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *with = new TSQLWithClause(Ctx(b));
    if (m[1].Present())
        with->Modifier = new TastTokenKeyword(Ctx(b), QStringLiteral("Recursive"));
    with->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3])
        with->AddItem(b.Node(it[1]));
    return with;
}

TastNode *BuildWithItem(TztBuild &b, TztMatch m, TastNode *)
{
    auto *item = new TSQLWithClauseItem(Ctx(b));
    item->QueryName = b.NodeAs<TastTokenIdentifier>(m[0]);
    // The optional part includes its brackets, so the column list is item 1 of its body. Items 2
    // and 3 are AS and the opening bracket, which puts the query at 4.
    if (m[1].Present())
        item->ColumnList = b.NodeAs<TastNodeWithList>(m[1].Body()[1]);
    item->Statement = b.NodeAs<TSQLSubSelectStatement>(m[4]);
    return item;
}

// Wraps each name in an alias node, so "(x, y)" becomes a list of two aliases. It serves both WITH
// columns and the column list after a derived table.
TastNode *BuildColumnAliasList(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TastAliasExpressionsList(Ctx(b));
    auto add = [&](TztMatch identifier) {
        auto *alias = new TSQLAliasExpression(Ctx(b));
        alias->AliasName = b.NodeAs<TastToken>(identifier);
        list->AddItem(alias);
    };
    add(m[0]);
    for (TztMatch it : m[1])
        add(it[1]);
    return list;
}

// Needs a target, which BuildSubSelect and BuildQueryTerm supply; nil is not handled. Members are
// kept flat, with each operator stored on the part to its right: in "a union all b except c", b
// holds Union with UnionAll set, c holds Except, and a keeps its defaults.
TastNode *BuildQueryExpression(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *parts = static_cast<TSQLSubQueryExpressions *>(target);
    parts->Add(b.NodeAs<TSQLSubQueryExpression>(m[0]));
    for (TztMatch it : m[1]) {
        TztMatch op = it[0].Body();
        auto *part = b.NodeAs<TSQLSubQueryExpression>(it[1]);
        // The order must match the choice in the SetOperator rule, whose alternative number is the
        // index.
        static const char *const words[3] = {"Union", "Except", "Intersect"};
        part->UnionOperator = QString::fromLatin1(words[op[0].Alt()]);
        // ALL is alternative 0. A written DISTINCT is alternative 1 and leaves the flag false, the
        // same as writing nothing.
        part->UnionAll = op[1].Present() && op[1].Body().Alt() == 0;
        parts->Add(part);
    }
    return parts;
}

// A plain SELECT block is returned as it is. Brackets get a list node of their own, so "a except
// (b union c)" keeps b and c together instead of joining the outer flat list.
TastNode *BuildQueryTerm(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 0)
        return b.Node(m.Body());
    auto *parts = new TSQLSubQueryExpressions(Ctx(b));
    if (m.Alt() == 1) {
        b.Node(m.Body()[1], parts);
        return parts;
    }
    // A bracketed SELECT block with its own ORDER BY.
    auto *block = b.NodeAs<TSQLSubQuerySelectExpression>(m.Body()[1]);
    // Stored on the block and not on the surrounding statement, because here ORDER BY stands
    // inside the brackets and sorts this one member.
    block->OrderBy = b.NodeAs<TSQLOrderByClause>(m.Body()[2]);
    parts->Add(block);
    return parts;
}

// Goes through the parts of the SelectBlock rule in order; an absent clause leaves its field
// unset. SELECT and FROM differ, since the grammar accepts both words without a list behind them.
TastNode *BuildSelectBlock(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *block = new TSQLSubQuerySelectExpression(c);
    if (m[1].Present()) {
        if (m[1].Body().Alt() == 0)
            block->SelectMode = new TSQLSubQuerySelectModeDistinct(c);
        else
            block->SelectMode = new TSQLSubQuerySelectModeAll(c);
    }
    // With no select list, as in "select from t", the block gets an empty list instead of nil.
    block->SelectItems = m[2].Present() ? b.NodeAs<TSQLSelectItems>(m[2].Body())
                                        : new TSQLSelectItems(c);
    if (m[3].Present()) {
        auto *into = new TSQLQualifiedName(c);
        b.Node(m[3].Body()[1], into);
        // The target table goes into the extender that the provider registers for this class;
        // TTestSelectExtender::WriteNodeSQL writes it from there.
        block->ExtenderAs<TTestSelectExtender>()->Into = into;
    }
    // The word FROM with nothing after it gives an empty clause, which stays distinct from a block
    // that has no FROM.
    if (m[4].Present())
        block->FromClause = m[4].Body()[1].Present()
                                ? b.NodeAs<TSQLFromGroup>(m[4].Body()[1].Body())
                                : new TSQLFromClause(c);
    if (m[5].Present())
        block->WhereCondition = b.Node(m[5].Body()[1]);
    if (m[6].Present()) {
        auto *groupBy = new TSQLGroupByList(c);
        b.Node(m[6].Body()[2], groupBy);
        block->GroupBy = groupBy;
    }
    if (m[7].Present())
        block->HavingCondition = b.Node(m[7].Body()[1]);
    return block;
}

TastNode *BuildSelectList(TztBuild &b, TztMatch m, TastNode *)
{
    auto *items = new TSQLSelectItems(Ctx(b));
    items->AddItem(b.Node(m[0]));
    for (TztMatch it : m[1])
        items->AddItem(b.Node(it[1]));
    return items;
}

TastNode *BuildSelectItem(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        return new TSQLSelectItemAllColumns(c);
    // For "a.b.*" the name takes a and b: the repetition in QualifiedName stops at the last dot
    // because a star is not an identifier. The name node is attached first and then filled as the
    // target.
    case 1: {
        auto *item = new TSQLSelectItemAllTableColumns(c);
        auto *name = new TSQLDatabaseObject(c);
        item->TableName = name;
        b.Node(s[0], name);
        return item;
    }
    default: {
        auto *item = new TSQLSelectItemExpression(c);
        item->Expression = b.Node(s[0]);
        if (s[1].Present()) {
            TztMatch a = s[1].Body();
            auto *alias = new TSQLAliasExpressionAlias(c);
            // Keeps the difference between "a as x" and "a x", which mean the same.
            alias->ExplicitAs = a[0].Present();
            alias->AliasName = b.NodeAs<TastToken>(a[1]);
            item->Alias = alias;
        }
        return item;
    }
    }
}

// The target is the group that BuildTablePrimary made for brackets; with nil, a new FROM clause is
// started. Sources form one flat list: "a, b join c" has three items, and the join is recorded on
// c.
TastNode *BuildFromList(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *group = target ? static_cast<TSQLFromGroup *>(target) : new TSQLFromClause(Ctx(b));
    group->AddItem(b.NodeAs<TSQLFromSource>(m[0]));
    for (TztMatch it : m[1]) {
        TztMatch body = it.Body();
        // Alternative 0 is a comma and a table, so the table is item 1. Alternative 1 is a
        // JoinPart, whose body is the source itself.
        group->AddItem(b.NodeAs<TSQLFromSource>(it.Alt() == 0 ? body[1] : body));
    }
    return group;
}

// The joined table carries its own join kind and condition; no separate join node is made. ON is
// optional for every kind of join here, so the condition may stay unset.
TastNode *BuildJoinPart(TztBuild &b, TztMatch m, TastNode *)
{
    auto *source = b.NodeAs<TSQLFromSource>(m[2]);
    source->JoinKind = b.NodeAs<TSQLJoinKind>(m[0]);
    if (m[3].Present())
        source->JoinCondition = b.Node(m[3].Body()[1]);
    return source;
}

TastNode *BuildJoinType(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    switch (m.Alt()) {
    // A bare JOIN matched the empty alternative. It is an inner join too, and the cleared flag
    // records that INNER was not written.
    case 0: {
        auto *kind = new TSQLJoinKindInner(c);
        kind->ExplicitInner = false;
        return kind;
    }
    case 1:
        return new TSQLJoinKindInner(c);
    case 2:
    case 3:
    case 4: {
        TSQLJoinKindOuter *kind = nullptr;
        if (m.Alt() == 2)
            kind = new TSQLJoinKindLeft(c);
        else if (m.Alt() == 3)
            kind = new TSQLJoinKindRight(c);
        else
            kind = new TSQLJoinKindFull(c);
        // Item 1 is the optional word OUTER; the flag tells "left outer join" from "left join".
        kind->ExplicitOuter = m.Body()[1].Present();
        return kind;
    }
    default:
        return new TSQLJoinKindCross(c);
    }
}

TastNode *BuildTableAlias(TztBuild &b, TztMatch m, TastNode *)
{
    auto *alias = new TSQLAliasObjectAlias(Ctx(b));
    alias->ExplicitAs = m[0].Present();
    alias->AliasName = b.NodeAs<TastTokenIdentifier>(m[1]);
    return alias;
}

// Tells a named table or function, a derived table and a bracketed list of sources apart. Aliases
// belong to the first two; a bracketed group has none in this grammar.
TastNode *BuildTablePrimary(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0: {
        auto *name = new TSQLDatabaseObject(c);
        TSQLFromSource *source = nullptr;
        // The brackets decide the class, not the arguments: "f()" becomes a function with an empty
        // argument list, "f" a plain object.
        if (s[1].Present()) {
            auto *function = new TSQLFromFunction(c);
            function->FunctionName = name;
            auto *arguments = new TSQLExpressionsList(c);
            function->Arguments = arguments;
            TztMatch inner = s[1].Body()[1];
            if (inner.Present())
                b.Node(inner.Body(), arguments);
            source = function;
        } else {
            auto *object = new TSQLFromObject(c);
            object->SourceName = name;
            source = object;
        }
        // Done after the name node has been attached to its function or object, so both branches
        // share this line.
        b.Node(s[0], name);
        if (s[2].Present())
            source->Alias = b.NodeAs<TSQLAliasObjectAlias>(s[2].Body());
        return source;
    }
    case 1: {
        auto *query = new TSQLFromQuery(c);
        query->Statement = b.NodeAs<TSQLSubSelectStatement>(s[1]);
        if (s[3].Present())
            query->Alias = b.NodeAs<TSQLAliasObjectAlias>(s[3].Body());
        if (s[4].Present())
            query->ColumnList = b.NodeAs<TastNodeWithList>(s[4].Body()[1]);
        return query;
    }
    default: {
        auto *group = new TSQLFromGroup(c);
        // The group is passed as the target, so BuildFromList adds the bracketed sources straight
        // to it.
        b.Node(s[1], group);
        return group;
    }
    }
}

TastNode *BuildPassThrough(TztBuild &b, TztMatch m, TastNode *target)
{
    return b.Node(m, target);
}

// A single operand is returned unchanged, so an expression without OR gets no extra node. "a or b
// or c" becomes one node with three items, not a nested pair.
TastNode *BuildOrExpr(TztBuild &b, TztMatch m, TastNode *)
{
    TastNode *first = b.Node(m[0]);
    if (m[1].Count() == 0)
        return first;
    auto *disjunction = new TSQLExpressionOr(Ctx(b));
    disjunction->AddItem(first);
    for (TztMatch it : m[1])
        disjunction->AddItem(b.Node(it[1]));
    return disjunction;
}

// Built like BuildOrExpr, one level below it, so AND binds tighter: "a or b and c" is an OR of a
// and an AND of b and c.
TastNode *BuildAndExpr(TztBuild &b, TztMatch m, TastNode *)
{
    TastNode *first = b.Node(m[0]);
    if (m[1].Count() == 0)
        return first;
    auto *conjunction = new TSQLExpressionAnd(Ctx(b));
    conjunction->AddItem(first);
    for (TztMatch it : m[1])
        conjunction->AddItem(b.Node(it[1]));
    return conjunction;
}

// The operand is a NotExpr again, so "not not a" gives two nested nodes. NOT takes the whole
// predicate after it: "not a = b" negates the comparison.
TastNode *BuildNotExpr(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 1)
        return b.Node(m.Body());
    return NewWithOperand<TSQLExpressionNot>(Ctx(b), b.Node(m.Body()[1]));
}

TastNode *BuildPredicate(TztBuild &b, TztMatch m, TastNode *)
{
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0: {
        // The left side is built first and handed to the tail as its target argument; with no tail
        // it is the result itself.
        TastNode *left = b.Node(s[0]);
        return s[1].Present() ? b.Node(s[1].Body(), left) : left;
    }
    case 1:
        return b.Node(s, nullptr);   // criteria: the left operand is implied
    default: {
        auto *exists = new TSQLExpressionExists(Ctx(b));
        exists->Statement = b.NodeAs<TSQLSubSelectStatement>(s[2]);
        return exists;
    }
    }
}

// Here the third argument is the left operand, not a node to fill. It is nil when BuildPredicate
// takes the criteria form, and the new node then has no left operand.
TastNode *BuildPredicateTail(TztBuild &b, TztMatch m, TastNode *left)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        return new TSQLExpressionOperatorBinary(c, left, new TSQLOperator(c, s[0].Text()),
                                                b.Node(s[1]));
    case 1: {
        TztMatch set = s[3];
        TSQLExpressionCompWithSet *node = nullptr;
        if (set.Alt() == 0) {
            auto *sub = new TSQLExpressionCompWithSubQuery(c);
            sub->Statement = b.NodeAs<TSQLSubSelectStatement>(set.Body());
            node = sub;
        } else {
            auto *list = b.NodeAs<TSQLExpressionsList>(set.Body());
            // One expression in brackets, as in "a = any (b)", is stored directly and not as a
            // list of one. It must be taken out of the list before the list is destroyed.
            if (list->GetCount() == 1) {
                auto *one = new TSQLExpressionCompWithSetExpression(c);
                one->SetExpression = list->ExtractItem(0);
                DestroyNode(list);
                node = one;
            } else {
                auto *many = new TSQLExpressionCompWithSetSetOfExpressions(c);
                many->SetExpression = list;
                node = many;
            }
        }
        node->Operand = left;
        node->Operator = new TSQLOperator(c, s[0].Text());
        // The alternative number is stored as it is, so 0 is ALL, 1 SOME and 2 ANY, in the order
        // of the Quantifier rule.
        node->Quantifier = s[1].Body().Alt();
        return node;
    }
    case 2: {
        TztMatch set = s[3];
        TSQLExpressionIn *node = nullptr;
        if (set.Alt() == 0) {
            auto *sub = new TSQLExpressionInSubQuery(c);
            sub->Statement = b.NodeAs<TSQLSubSelectStatement>(set.Body());
            node = sub;
        } else {
            // Unlike ANY above, IN keeps its list even for a single value.
            auto *in = new TSQLExpressionInSet(c);
            in->Values = b.Node(set.Body());
            node = in;
        }
        node->Operand = left;
        node->Negated = s[0].Present();
        return node;
    }
    case 3: {
        auto *node = new TSQLExpressionBetween(c);
        node->Operand = left;
        node->Negated = s[0].Present();
        node->LowValue = b.Node(s[2]);
        // Item 3 is the word AND, so the upper bound is item 4.
        node->HighValue = b.Node(s[4]);
        return node;
    }
    case 4: {
        auto *node = new TSQLExpressionLikeTemplate(c);
        node->Operand = left;
        node->Negated = s[0].Present();
        node->Pattern = b.Node(s[2]);
        // The optional part holds the word ESCAPE and its expression; without it the field stays
        // unset.
        if (s[3].Present())
            node->EscapeExpression = b.Node(s[3].Body()[1]);
        return node;
    }
    case 5: {
        TSQLExpressionIs *node = nullptr;
        // Follows the choice NULL, TRUE, FALSE in the rule. Item 1 is the optional NOT, read once
        // for the three classes below.
        switch (s[2].Alt()) {
        case 0:
            node = new TSQLExpressionIsNull(c);
            break;
        case 1:
            node = new TSQLExpressionIsTrue(c);
            break;
        default:
            node = new TSQLExpressionIsFalse(c);
            break;
        }
        node->Operand = left;
        node->Negated = s[1].Present();
        return node;
    }
    default: {
        auto *node = new TSQLExpressionIsDistinctFrom(c);
        node->Operand = left;
        node->Negated = s[1].Present();
        // Items 2 and 3 are DISTINCT and FROM, so "a is distinct from b" finds b at 4.
        node->Value = b.Node(s[4]);
        return node;
    }
    }
}

/// The binary-level loop: operands fold to the left.
TastNode *BuildBinaryLevel(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TastNode *result = b.Node(m[0]);
    // Each round makes the result so far the left operand: "8 - 3 - 2" becomes (8 - 3) - 2.
    // Folding the other way would change its value.
    for (TztMatch it : m[1])
        result = new TSQLExpressionOperatorBinary(c, result, new TSQLOperator(c, it[0].Text()),
                                                  b.Node(it[1]));
    return result;
}

// The operand is a Unary again, so signs can be stacked. Casts sit deeper in the grammar:
// "-a::int" negates the cast value, and "-1" is a minus applied to the constant 1.
TastNode *BuildUnary(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 1)
        return b.Node(m.Body());
    TztMatch s = m.Body();
    return NewOperator<TSQLExpressionOperatorPrefix>(Ctx(b), s[0].Text(), b.Node(s[1]));
}

// Each cast wraps the one before it, so "x::a::b" casts x to a and the outcome to b.
TastNode *BuildPostfix(TztBuild &b, TztMatch m, TastNode *)
{
    TastNode *result = b.Node(m[0]);
    for (TztMatch it : m[1]) {
        auto *cast = NewWithOperand<TSQLExpressionCastOperator>(Ctx(b), result);
        cast->TargetType = b.NodeAs<TSQLType>(it[1]);
        result = cast;
    }
    return result;
}

// Case numbers are positions in the Primary rule. Alternatives 2, 3 and 5 are plain references to
// constants, CASE and aggregates, whose own builders do the work. The default branch is
// alternative 9, a named parameter.
TastNode *BuildPrimary(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        return NewWithOperand<TSQLExpressionBrackets>(c, b.Node(s[1]));
    case 1: {
        auto *select = new TSQLExpressionSelect(c);
        select->Statement = b.NodeAs<TSQLSubSelectStatement>(s[1]);
        return select;
    }
    case 2:
    case 3:
    case 5:
        return b.Node(s);
    case 4: {
        auto *cast = new TSQLExpressionCast(c);
        cast->Operand = b.Node(s[2]);
        cast->TargetType = b.NodeAs<TSQLType>(s[4]);
        return cast;
    }
    case 6: {
        auto *function = new TSQLExpressionFunction(c);
        auto *name = new TSQLQualifiedName(c);
        function->FunctionName = name;
        b.Node(s[0], name);
        // With no arguments, as in "now()", the field is left unset, whereas a function in FROM
        // gets an empty list.
        if (s[2].Present())
            function->Arguments = b.NodeAs<TastNodeWithList>(s[2].Body());
        return function;
    }
    case 7: {
        auto *column = new TSQLExpressionColumn(c);
        auto *name = new TSQLObjectColumn(c);
        column->Column = name;
        b.Node(s, name);
        return column;
    }
    // Needs its own case, as the default branch would treat it as a named parameter.
    case 10: {
        // column(+): the old outer-join mark.
        auto *column = new TSQLExpressionColumn(c);
        auto *name = new TSQLObjectColumn(c);
        column->Column = name;
        b.Node(s[0], name);
        name->OuterJoinMark = true;
        return column;
    }
    case 8: {
        auto *parameter = new TSQLExpressionParameter(c);
        parameter->Prefix = new TastTokenSymbol(c, QStringLiteral("?"));
        // The number is optional: "?2" keeps 2 as the parameter name, and a plain "?" has none.
        if (s[1].Present())
            parameter->ParamName = new TastTokenNumber(c, s[1].Body().Text());
        return parameter;
    }
    default: {
        auto *parameter = new TSQLExpressionParameter(c);
        parameter->Prefix = new TastTokenSymbol(c, QStringLiteral(":"));
        parameter->ParamName = b.Node(s[1]);
        return parameter;
    }
    }
}

TastNode *BuildAggregate(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *aggregate = new TSQLExpressionAggregate(c);
    auto *name = new TSQLQualifiedName(c);
    name->AppendIdentifier(m[0].Text(), false);
    aggregate->FunctionName = name;
    // Alternative 0 is the star: "count(*)" leaves the argument unset, and that is how it differs
    // from "count(a)".
    if (m[2].Alt() == 1) {
        TztMatch s = m[2].Body();
        // Only DISTINCT sets the mode. A written ALL is alternative 1 and leaves the default, so
        // it is not kept in the tree.
        if (s[0].Present() && s[0].Body().Alt() == 0)
            aggregate->AggregateMode = 1;
        aggregate->Argument = b.NodeAs<TSQLExpressionsList>(s[1]);
    }
    return aggregate;
}

// Numbers and strings keep their source text, a string with its quotes. The three keyword
// constants get a fixed spelling, so "NULL" and "null" give the same node.
TastNode *BuildConstant(TztBuild &b, TztMatch m, TastNode *)
{
    auto *constant = new TSQLExpressionConstant(Ctx(b));
    const QString text = m.Body().Text();
    switch (m.Alt()) {
    case 0:
    case 1:
        constant->AddNumber(text);
        break;
    case 2:
        constant->AddString(text);
        break;
    case 3:
        constant->AddKeyword(QStringLiteral("Null"));
        break;
    case 4:
        constant->AddKeyword(QStringLiteral("True"));
        break;
    default:
        constant->AddKeyword(QStringLiteral("False"));
        break;
    }
    return constant;
}

// The operand in m[1] separates "case x when 1" from "case when x = 1". One WHEN is required and
// comes from m[2]; the further ones are in m[3].
TastNode *BuildCaseExpr(TztBuild &b, TztMatch m, TastNode *)
{
    auto *node = new TSQLExpressionCaseFunction(Ctx(b));
    if (m[1].Present())
        node->CaseOperand = b.Node(m[1].Body());
    node->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3])
        node->AddItem(b.Node(it));
    if (m[4].Present())
        node->ElseResult = b.Node(m[4].Body()[1]);
    return node;
}

TastNode *BuildWhenClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *item = new TSQLCaseFunctionItem(Ctx(b));
    item->WhenExpression = b.Node(m[1]);
    item->ThenExpression = b.Node(m[3]);
    return item;
}

// Alternatives 0 and 2, a plain word and a keyword usable as a name, become builtin tokens; a
// quoted type name is unquoted and becomes an identifier.
TastNode *BuildTypeWord(TztBuild &b, TztMatch m, TastNode *)
{
    const QString text = m.Body().Text();
    if (m.Alt() == 1)
        return new TastTokenIdentifier(
            Ctx(b), true, UnquoteIdentifier(text, QStringLiteral("\""), QStringLiteral("\"")));
    return new TastTokenBuiltin(Ctx(b), text);   // type words are never quoted
}

// Keeps a type as a flat run of tokens, without knowing what it means: "numeric(10, 2)" becomes
// numeric, an opening bracket, 10, a comma, 2 and a closing bracket. Any word is therefore
// accepted as a type.
TastNode *BuildTypeName(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *type = new TSQLTypeStandard(c);
    auto *tokens = new TastNodeWithList(c);
    type->TypeTokens = tokens;
    tokens->AddItem(b.Node(m[0]));
    for (TztMatch it : m[1]) {
        // Alternative 0 is a dot and a word, as in "s.money"; alternative 1 is a further word, as
        // in "double precision".
        if (it.Alt() == 0) {
            tokens->AddSymbol(QStringLiteral("."), false, 3);
            tokens->AddItem(b.Node(it.Body()[1]));
        } else {
            tokens->AddNode(b.Node(it.Body()), true, 3);
        }
    }
    if (m[2].Present()) {
        TztMatch s = m[2].Body();
        tokens->AddSymbol(QStringLiteral("("), false, 3);
        tokens->AddNumber(s[1].Text(), false, 3);
        for (TztMatch it : s[2]) {
            tokens->AddSymbol(QStringLiteral(","), false, 3);
            tokens->AddNumber(it[1].Text(), false, 3);
        }
        tokens->AddSymbol(QStringLiteral(")"), false, 3);
    }
    // One symbol per pair of brackets, so a two-dimensional array type ends in two of them.
    for (int i = 0; i < m[3].Count(); ++i)
        tokens->AddSymbol(QStringLiteral("[]"), false, 3);
    return type;
}

// GROUP BY and the arguments of a function in FROM pass in their own list to be filled. Other
// callers pass none and get a new TSQLExpressionsList.
TastNode *BuildExpressionList(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *list =
        target ? static_cast<TastNodeWithList *>(target) : new TSQLExpressionsList(Ctx(b));
    list->AddItem(b.Node(m[0]));
    for (TztMatch it : m[1])
        list->AddItem(b.Node(it[1]));
    return list;
}

TastNode *BuildOrderByClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new TSQLOrderByClause(Ctx(b));
    clause->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3])
        clause->AddItem(b.Node(it[1]));
    return clause;
}

TastNode *BuildOrderItem(TztBuild &b, TztMatch m, TastNode *)
{
    auto *item = new TSQLOrderByItem(Ctx(b));
    item->Expression = b.Node(m[0]);
    // True for a written DESC alone; ASC and no direction at all give the same node.
    item->Descending = m[1].Present() && m[1].Body().Alt() == 1;
    if (m[2].Present())
        item->NullsOrder = m[2].Body()[1].Alt() + 1;
    return item;
}

// Picks the node class by the form written, so each form can be told apart in the tree. The
// conversions need no error check, because LimitInt accepts only numbers that FitsInt32 has
// tested.
TastNode *BuildLimitClause(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0: {
        const int count = s[1].Text().toInt();
        if (!s[2].Present()) {
            auto *limit = new TSQLLimit(c);
            limit->RowLimit = count;
            return limit;
        }
        auto *limit = new TSQLLimitOffset(c);
        limit->RowLimit = count;
        limit->RowOffset = s[2].Body()[1].Text().toInt();
        return limit;
    }
    // Here the offset comes first: "limit 5, 10" skips 5 rows and returns 10, the reverse of the
    // order in "limit 10 offset 5".
    case 1: {
        auto *limit = new TSQLOffsetLimit(c);
        limit->RowOffset = s[1].Text().toInt();
        limit->RowLimit = s[3].Text().toInt();
        return limit;
    }
    default: {
        auto *offset = new TSQLOffset(c);
        offset->RowOffset = s[1].Text().toInt();
        return offset;
    }
    }
}

// Without this test "limit 2147483648" would convert to 0, as toInt gives 0 on overflow. With it
// the token is refused, and the statement does not parse.
bool FitsInt32(const TztBaseParser &parser, int tokenIndex)
{
    bool ok = false;
    parser.Scanner()->GetToken(tokenIndex).Text.toInt(&ok);
    return ok;
}

// With no provider INTO is allowed. The two outer-join gates below take the opposite default and
// refuse their syntax then.
bool NoIntoDenied(const TztBaseParser &parser)
{
    TztBaseSyntaxProvider *provider = parser.Context()->SyntaxProvider();
    return !provider || !provider->DenyIntoClause();
}

// Opens the predicate form without a left side, such as "> 5" typed as a criterion for a column.
bool LeftOperandImplied(const TztBaseParser &parser)
{
    return !parser.RequireLeftOperand;
}

// The level comes from TTestSyntaxProvider::SetLevel through PrepareParser; at level 0 the comma
// form of LIMIT is a syntax error.
bool MySqlLimit(const TztBaseParser &parser)
{
    return parser.ParserLevel >= 1;
}

bool PlusOuterJoins(const TztBaseParser &parser)
{
    TztBaseSyntaxProvider *provider = parser.Context()->SyntaxProvider();
    return provider && provider->SupportsPlusOuterJoins();
}

bool StarEqualJoins(const TztBaseParser &parser)
{
    TztBaseSyntaxProvider *provider = parser.Context()->SyntaxProvider();
    return provider && provider->SupportsStarEqualJoins();
}

// Lists the rules with their builders. Inserting, removing or moving an item in a sequence or
// choice shifts the numbers the builder uses, so new alternatives are easiest to add at the end.
TztGrammar *MakeGrammar()
{
    auto *g = new TztGrammar();
    // An optional sequence. Its builder asks Present() first and then finds the items, keywords
    // and brackets included, by position in Body().
    auto opt = [](std::initializer_list<TztRule> items) { return Opt(Seq(items)); };

    g->Rule(tpIdentifier, "Identifier",
            Choice({T(tkIdent), T(tkQuotedIdent), T(tkBackQuotedIdent), P(tpKeywordAsIdentifier)}),
            BuildIdentifier);
    // Keywords that may also serve as names, so a column can be called "count" or "first". The
    // rule has no builder; BuildIdentifier and BuildTypeWord read its text.
    g->Rule(tpKeywordAsIdentifier, "KeywordAsIdentifier",
            Choice({T(tkCount), T(tkSum), T(tkAvg), T(tkMin), T(tkMax), T(tkFirst), T(tkLast),
                    T(tkNulls), T(tkRecursive)}));
    g->Rule(tpQualifiedName, "QualifiedName",
            Seq({P(tpIdentifier), Rep(Seq({T(tkDot), P(tpIdentifier)}))}), BuildQualifiedName);

    g->Rule(tpSelectStatement, "SelectStatement", Seq({P(tpSubSelect), Opt(T(tkSemicolon))}),
            BuildSelectStatement);
    // ORDER BY and LIMIT stand outside the query expression, so they close the whole union.
    g->Rule(tpSubSelect, "SubSelect",
            Seq({Opt(P(tpWithClause)), P(tpQueryExpression), Opt(P(tpOrderByClause)),
                 Opt(P(tpLimitClause))}),
            BuildSubSelect);
    g->Rule(tpWithClause, "WithClause",
            Seq({T(tkWith), Opt(T(tkRecursive)), P(tpWithItem),
                 Rep(Seq({T(tkComma), P(tpWithItem)}))}),
            BuildWithClause);
    g->Rule(tpWithItem, "WithItem",
            Seq({P(tpIdentifier), opt({T(tkLParen), P(tpColumnAliasList), T(tkRParen)}), T(tkAs),
                 T(tkLParen), P(tpSubSelect), T(tkRParen)}),
            BuildWithItem);
    g->Rule(tpColumnAliasList, "ColumnAliasList",
            Seq({P(tpIdentifier), Rep(Seq({T(tkComma), P(tpIdentifier)}))}),
            BuildColumnAliasList);
    // The three set operators share one level, so INTERSECT does not bind tighter than UNION here;
    // brackets are needed to group them.
    g->Rule(tpQueryExpression, "QueryExpression",
            Seq({P(tpQueryTerm), Rep(Seq({P(tpSetOperator), P(tpQueryTerm)}))}),
            BuildQueryExpression);
    g->Rule(tpSetOperator, "SetOperator",
            Seq({Choice({T(tkUnion), T(tkExcept), T(tkIntersect)}),
                 Opt(Choice({T(tkAll), T(tkDistinct)}))}));
    // The third form exists because a bare SelectBlock has no ORDER BY of its own; inside brackets
    // it may have one.
    g->Rule(tpQueryTerm, "QueryTerm",
            Choice({P(tpSelectBlock), Seq({T(tkLParen), P(tpQueryExpression), T(tkRParen)}),
                    Seq({T(tkLParen), P(tpSelectBlock), P(tpOrderByClause), T(tkRParen)})}),
            BuildQueryTerm);
    // The select list and the list after FROM are optional, so a half-written query still parses.
    // INTO is open unless the provider denies it.
    g->Rule(tpSelectBlock, "SelectBlock",
            Seq({T(tkSelect), Opt(Choice({T(tkDistinct), T(tkAll)})), Opt(P(tpSelectList)),
                 opt({T(tkInto), P(tpQualifiedName)}).Gate(NoIntoDenied),
                 opt({T(tkFrom), Opt(P(tpFromList))}), opt({T(tkWhere), P(tpExpression)}),
                 opt({T(tkGroup), T(tkBy), P(tpExpressionList)}),
                 opt({T(tkHaving), P(tpExpression)})}),
            BuildSelectBlock);
    g->Rule(tpSelectList, "SelectList",
            Seq({P(tpSelectItem), Rep(Seq({T(tkComma), P(tpSelectItem)}))}), BuildSelectList);
    g->Rule(tpSelectItem, "SelectItem",
            Choice({T(tkStar), Seq({P(tpQualifiedName), T(tkDot), T(tkStar)}),
                    Seq({P(tpExpression), Opt(Seq({Opt(T(tkAs)), P(tpIdentifier)}))})}),
            BuildSelectItem);
    g->Rule(tpFromList, "FromList",
            Seq({P(tpTablePrimary),
                 Rep(Choice({Seq({T(tkComma), P(tpTablePrimary)}), P(tpJoinPart)}))}),
            BuildFromList);
    g->Rule(tpJoinPart, "JoinPart",
            Seq({P(tpJoinType), T(tkJoin), P(tpTablePrimary), opt({T(tkOn), P(tpExpression)})}),
            BuildJoinPart);
    // The empty alternative lets a plain JOIN through, as JoinPart requires a join type before the
    // word JOIN.
    g->Rule(tpJoinType, "JoinType",
            Choice({Empty(), T(tkInner), Seq({T(tkLeft), Opt(T(tkOuter))}),
                    Seq({T(tkRight), Opt(T(tkOuter))}), Seq({T(tkFull), Opt(T(tkOuter))}),
                    T(tkCross)}),
            BuildJoinType);
    g->Rule(
        tpTablePrimary, "TablePrimary",
        Choice({Seq({P(tpQualifiedName), opt({T(tkLParen), Opt(P(tpExpressionList)), T(tkRParen)}),
                     Opt(P(tpTableAlias))}),
                Seq({T(tkLParen), P(tpSubSelect), T(tkRParen), Opt(P(tpTableAlias)),
                     opt({T(tkLParen), P(tpColumnAliasList), T(tkRParen)})}),
                Seq({T(tkLParen), P(tpFromList), T(tkRParen)})}),
        BuildTablePrimary);
    g->Rule(tpTableAlias, "TableAlias", Seq({Opt(T(tkAs)), P(tpIdentifier)}), BuildTableAlias);

    g->Rule(tpExpression, "Expression", P(tpOrExpr), BuildPassThrough);
    g->Rule(tpOrExpr, "OrExpr", Seq({P(tpAndExpr), Rep(Seq({T(tkOr), P(tpAndExpr)}))}),
            BuildOrExpr);
    g->Rule(tpAndExpr, "AndExpr", Seq({P(tpNotExpr), Rep(Seq({T(tkAnd), P(tpNotExpr)}))}),
            BuildAndExpr);
    g->Rule(tpNotExpr, "NotExpr", Choice({Seq({T(tkNot), P(tpNotExpr)}), P(tpPredicate)}),
            BuildNotExpr);
    // At most one tail may follow an operand, so "a = b = c" is not a valid predicate.
    g->Rule(tpPredicate, "Predicate",
            Choice({Seq({P(tpAdditive), Opt(P(tpPredicateTail))}),
                    P(tpPredicateTail).Gate(LeftOperandImplied),
                    Seq({T(tkExists), T(tkLParen), P(tpSubSelect), T(tkRParen)})}),
            BuildPredicate);
    // Shared by ANY and IN. BuildPredicateTail relies on the order: 0 is a sub-select, 1 a list of
    // expressions.
    const TztRule setOrQuery = Choice({P(tpSubSelect), P(tpExpressionList)});
    // The operands are Additive and not Expression. With a full expression, the AND in "between 1
    // and 2" could be read as a conjunction.
    g->Rule(
        tpPredicateTail, "PredicateTail",
        Choice({Seq({P(tpCompOp), P(tpAdditive)}),
                Seq({P(tpCompOp), P(tpQuantifier), T(tkLParen), setOrQuery, T(tkRParen)}),
                Seq({Opt(T(tkNot)), T(tkIn), T(tkLParen), setOrQuery, T(tkRParen)}),
                Seq({Opt(T(tkNot)), T(tkBetween), P(tpAdditive), T(tkAnd), P(tpAdditive)}),
                Seq({Opt(T(tkNot)), T(tkLike), P(tpAdditive), opt({T(tkEscape), P(tpAdditive)})}),
                Seq({T(tkIs), Opt(T(tkNot)), Choice({T(tkNull), T(tkTrue), T(tkFalse)})}),
                Seq({T(tkIs), Opt(T(tkNot)), T(tkDistinct), T(tkFrom), P(tpAdditive)})}),
        BuildPredicateTail);
    g->Rule(tpCompOp, "CompOp",
            Choice({T(tkEq), T(tkNe), T(tkNe2), T(tkLt), T(tkLe), T(tkGt), T(tkGe),
                    T(tkStarEq).Gate(StarEqualJoins), T(tkEqStar).Gate(StarEqualJoins)}));
    g->Rule(tpQuantifier, "Quantifier", Choice({T(tkAll), T(tkSome), T(tkAny)}));
    // Additive is built from Multiplicative, so "a + b * c" multiplies first. Deepens() stands on
    // the three repetitions whose builders wrap the result once more per round; AND and OR, which
    // stay flat, do without it.
    g->Rule(tpAdditive, "Additive",
            Seq({P(tpMultiplicative),
                 Rep(Seq({Choice({T(tkPlus), T(tkMinus), T(tkConcat)}), P(tpMultiplicative)}))
                     .Deepens()}),
            BuildBinaryLevel);
    g->Rule(tpMultiplicative, "Multiplicative",
            Seq({P(tpUnary),
                 Rep(Seq({Choice({T(tkStar), T(tkSlash), T(tkPercent)}), P(tpUnary)})).Deepens()}),
            BuildBinaryLevel);
    g->Rule(tpUnary, "Unary",
            Choice({Seq({Choice({T(tkMinus), T(tkPlus)}), P(tpUnary)}), P(tpPostfix)}),
            BuildUnary);
    g->Rule(tpPostfix, "Postfix",
            Seq({P(tpPrimary), Rep(Seq({T(tkCastOp), P(tpTypeName)})).Deepens()}), BuildPostfix);
    // BuildPrimary uses these positions as case numbers. The old outer-join mark comes last, as
    // number 10, and is open only when the provider supports it.
    g->Rule(tpPrimary, "Primary",
            Choice({Seq({T(tkLParen), P(tpExpression), T(tkRParen)}),
                    Seq({T(tkLParen), P(tpSubSelect), T(tkRParen)}),
                    P(tpConstant),
                    P(tpCaseExpr),
                    Seq({T(tkCast), T(tkLParen), P(tpExpression), T(tkAs), P(tpTypeName),
                         T(tkRParen)}),
                    P(tpAggregate),
                    Seq({P(tpQualifiedName), T(tkLParen), Opt(P(tpExpressionList)), T(tkRParen)}),
                    P(tpQualifiedName),
                    Seq({T(tkQuestion), Opt(T(tkInt))}),
                    Seq({T(tkColon), P(tpIdentifier)}),
                    Seq({P(tpQualifiedName), T(tkLParen), T(tkPlus), T(tkRParen)})
                        .Gate(PlusOuterJoins)}),
            BuildPrimary);
    // The names are keywords of their own, which is what allows a star or DISTINCT inside the
    // brackets; an ordinary function call accepts neither.
    g->Rule(tpAggregate, "Aggregate",
            Seq({P(tpAggregateName), T(tkLParen),
                 Choice({T(tkStar),
                         Seq({Opt(Choice({T(tkDistinct), T(tkAll)})), P(tpExpressionList)})}),
                 T(tkRParen)}),
            BuildAggregate);
    g->Rule(tpAggregateName, "AggregateName",
            Choice({T(tkCount), T(tkSum), T(tkAvg), T(tkMin), T(tkMax)}));
    g->Rule(tpConstant, "Constant",
            Choice({T(tkInt), T(tkReal), T(tkString), T(tkNull), T(tkTrue), T(tkFalse)}),
            BuildConstant);
    g->Rule(tpCaseExpr, "CaseExpr",
            Seq({T(tkCase), Opt(P(tpExpression)), P(tpWhenClause), Rep(P(tpWhenClause)),
                 opt({T(tkElse), P(tpExpression)}), T(tkEnd)}),
            BuildCaseExpr);
    g->Rule(tpWhenClause, "WhenClause",
            Seq({T(tkWhen), P(tpExpression), T(tkThen), P(tpExpression)}), BuildWhenClause);
    g->Rule(tpTypeName, "TypeName",
            Seq({P(tpTypeWord), Rep(Choice({Seq({T(tkDot), P(tpTypeWord)}), P(tpTypeWord)})),
                 opt({T(tkLParen), T(tkInt), Rep(Seq({T(tkComma), T(tkInt)})), T(tkRParen)}),
                 Rep(Seq({T(tkLBracket), T(tkRBracket)}))}),
            BuildTypeName);
    g->Rule(tpTypeWord, "TypeWord",
            Choice({T(tkIdent), T(tkQuotedIdent), P(tpKeywordAsIdentifier)}), BuildTypeWord);
    g->Rule(tpExpressionList, "ExpressionList",
            Seq({P(tpExpression), Rep(Seq({T(tkComma), P(tpExpression)}))}),
            BuildExpressionList);
    g->Rule(tpOrderByClause, "OrderByClause",
            Seq({T(tkOrder), T(tkBy), P(tpOrderItem), Rep(Seq({T(tkComma), P(tpOrderItem)}))}),
            BuildOrderByClause);
    g->Rule(tpOrderItem, "OrderItem",
            Seq({P(tpExpression), Opt(Choice({T(tkAsc), T(tkDesc)})),
                 opt({T(tkNulls), Choice({T(tkFirst), T(tkLast)})})}),
            BuildOrderItem);
    // Wraps the integer token in a rule of its own so that the range test applies wherever a LIMIT
    // or OFFSET number is read.
    g->Rule(tpLimitInt, "LimitInt", Choice({Alt(T(tkInt)).Keep(KeepIf(FitsInt32))}));
    g->Rule(tpLimitClause, "LimitClause",
            Choice({Seq({T(tkLimit), P(tpLimitInt), opt({T(tkOffset), P(tpLimitInt)})}),
                    Seq({T(tkLimit), P(tpLimitInt), T(tkComma), P(tpLimitInt)}).Gate(MySqlLimit),
                    Seq({T(tkOffset), P(tpLimitInt)})}),
            BuildLimitClause);

    // Starting points for parsing a fragment instead of a whole statement. An expression and a
    // search condition share the same rule.
    g->Entry(etSelectStatement, tpSelectStatement);
    g->Entry(etObjectName, tpQualifiedName);
    g->Entry(etExpression, tpExpression);
    g->Entry(etSelectItem, tpSelectItem);
    g->Entry(etSearchCondition, tpExpression);
    g->Entry(etFromObject, tpTablePrimary);
    g->Entry(etIdentifier, tpIdentifier);
    // Comes after the last rule and entry, so the grammar is complete when it is finalised and
    // handed out.
    g->Finalize();
    return g;
}

} // namespace

// Built on the first call, then shared by the parsers of this dialect. It is not freed, so it
// outlives any parser that refers to it, even at program exit.
const TztGrammar &TestGrammar()
{
    static const TztGrammar *grammar = MakeGrammar();
    return *grammar;
}

TTestParser::TTestParser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : TztGrammarParser(TestGrammar(), scanner, context)
{
}

// ---- extenders and provider ---------------------------------------------------------------

QB_NODE_IMPL(TTestStatementExtender, TastExtender)
QB_NODE_IMPL(TTestSelectExtender, TastExtender)

TTestStatementExtender::TTestStatementExtender(TztBaseSQLContext *context) : TastExtender(context)
{
    // Registering the fields makes them visible to code that walks Fields(), such as the tree
    // dump, where Limit is number 0 and Offset number 1 of this class.
    AddField(Limit, &StaticClass);
    AddField(Offset, &StaticClass);
}

// Writes the statement in its normal way first and then adds the row limits, which must come last,
// after ORDER BY. BuildSubSelect sets at most one of the two fields.
void TTestStatementExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                          TSQLBuilderSelectFormat *format)
{
    node->BuildSQL(builder, format);
    if (Limit)
        Limit->WriteSQL(builder, format);
    if (Offset)
        Offset->WriteSQL(builder, format);
}

TTestSelectExtender::TTestSelectExtender(TztBaseSQLContext *context) : TastExtender(context)
{
    AddField(Into, &StaticClass);
}

void TTestSelectExtender::WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                                       TSQLBuilderSelectFormat *format)
{
    auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(node);
    // Without INTO the node writes itself as usual; the piecewise path below is needed only to get
    // a clause into the middle.
    if (!block || !Into) {
        node->BuildSQL(builder, format);
        return;
    }
    // INTO belongs between the select list and FROM, so the block is written part by part. The
    // calls follow the order of the clauses in SQL, and a part left out here would be missing from
    // the text whenever INTO is present.
    block->BuildSelectSQL(builder, format);
    builder->NewLineOrSeparator(format->MainPartsFromNewLine(), 0);
    builder->AddKeyword(QStringLiteral("Into"));
    builder->RequestSeparator(3);
    Into->WriteSQL(builder, format);
    block->BuildFromSQL(builder, format);
    block->BuildWhereSQL(builder, format);
    block->BuildGroupBySQL(builder, format);
    block->BuildHavingSQL(builder, format);
    block->BuildOrderBySQL(builder, format);
}

// Describes the provider by name and by a function that creates one for a given owner;
// RegisterTestDialect puts it on the list of dialects.
const TztSyntaxProviderClass TTestSyntaxProvider::Class{
    "TTestSyntaxProvider",
    [](TztObject *owner) -> TztBaseSyntaxProvider * { return new TTestSyntaxProvider(owner); }};

TTestSyntaxProvider::TTestSyntaxProvider(TztObject *owner) : TztBaseSyntaxProvider(owner)
{
    // Ties each extender to the node class it extends. The builders depend on this: BuildSubSelect
    // looks for the first to store a limit, BuildSelectBlock for the second to store INTO.
    RegisterExtender(&TSQLSubSelectStatement::StaticClass, &TTestStatementExtender::StaticClass);
    RegisterExtender(&TSQLSubQuerySelectExpression::StaticClass,
                     &TTestSelectExtender::StaticClass);
}

const TztScannerClass *TTestSyntaxProvider::GetScannerClass() const
{
    static const TztScannerClass scannerClass{"TTestScanner", &NewScannerOf<TTestScanner>};
    return &scannerClass;
}

const TztParserClass *TTestSyntaxProvider::GetParserClass() const
{
    static const TztParserClass parserClass{
        "TTestParser", [](TztBaseScanner *scanner, TztBaseSQLContext *context) -> TztBaseParser * {
            return new TTestParser(scanner, context);
        }};
    return &parserClass;
}

// Clears the list first, so the caller ends up with these names alone. The aggregates are absent
// because the scanner treats them as keywords.
void TTestSyntaxProvider::GetBuiltinFunctionNames(TSQLQualifiedNamesList &list) const
{
    list.Clear();
    for (const char *name : {"coalesce", "nullif", "lower", "upper", "length", "abs", "round"})
        list.AddBuiltinName(QString::fromLatin1(name));
}

// Copies the level into the parser, where the gate MySqlLimit reads it. A parser prepared earlier
// keeps its old level until it is prepared again.
void TTestSyntaxProvider::PrepareParser(TztBaseParser *parser) const
{
    parser->ParserLevel = m_level;
}

// Setting the current level again returns early and sends no change notice. The new value is
// stored before the notice, so whoever reacts to it already sees the new level.
void TTestSyntaxProvider::SetLevel(int level)
{
    if (level == m_level)
        return;
    m_level = level;
    NotifyChanged();
}

// May be called from every test that needs the dialect, also from several threads: call_once
// registers it a single time.
void RegisterTestDialect()
{
    static std::once_flag once;
    std::call_once(
        once, [] { GetSyntaxProvidersList()->RegisterProvider(&TTestSyntaxProvider::Class); });
}

} // namespace qbtest
