/*
 * Defines how MySQL query text becomes a query tree. MakeGrammar lists the rules and ties them to
 * builder functions; a builder receives the match of its rule and reads it by position, so the
 * order of a rule's parts and alternatives and the indexes in its builder must change together.
 * Builders get child nodes through b.Node, and some fill a node passed down as the target, as the
 * select clause and locking clause do with their select block. What only MySQL has, such as LIMIT,
 * INTO OUTFILE or WITH ROLLUP, goes into the node's MySQL extender. One grammar object is built on
 * first use and shared by the parsers.
 */
#include "querybuilder/dialects/mysql/MYSQLPars.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztGrammarBuilders.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "metadata/mysql/parser/MySQLLexer.h"
#include "querybuilder/dialects/mysql/MYSQLScan.h"
#include "querybuilder/dialects/mysql/ztMYSQLSynProvider.h"

namespace Qb {

namespace {

using namespace Qb::G;
namespace B = Qb::Builders;

// ---- token-kind sets --------------------------------------------------------------------

/// The keywords that may stand where a name stands (function names the scanner reads as
/// keywords, and words the server does not reserve).
const std::initializer_list<int> kKeywordsAsIdentifiers = {
    myCast,   myAvg,     myGroupConcat, myMin,       myMax,         mySum,   myBitAnd,
    myBitOr,  myBitXor,  myStd,         myStdev,     myStddev,      myStddevPop,
    myStddevSamp, myVarPop, myVarSamp,  myVariance,  myCount,       myAction, myBit,
    myDate,   myEnum,    myNo,          myText,      myTime,        myTimestamp, myKey,
    myReplace, myDiv,    myMod,         myYear,      myQuarter,     myMonth, myWeek,
    myDay,    myHour,    myMinute,      mySecond,    myMicrosecond, myTrue,  myFalse};

// The kinds a name can begin with. The lookahead conditions of the grammar use this set to decide
// whether an optional qualifier may be left out, so it must agree with the Identifier rule. A
// keyword added to kKeywordsAsIdentifiers reaches both, because KeywordAsIdentifier is made from
// the same list.
const TztKindSet &IdentifierStart()
{
    static const TztKindSet set = [] {
        TztKindSet s{myIdent, myQuotedIdent};
        for (int k : kKeywordsAsIdentifiers)
            s.Add(k);
        return s;
    }();
    return set;
}

/// The kinds that can follow the left operand of a predicate.
const TztKindSet &TailStart()
{
    // Must hold the first token of each form in the predicate's tail, since an implied left
    // operand is accepted only before one of these kinds. myNot is here for NOT LIKE, NOT BETWEEN
    // and NOT IN.
    static const TztKindSet set{myEq,    myNe,    myNe2,        myLe, myNotGt,   myLt,
                                myGe,    myNotLt, myGt,         myNullSafeEq, myIs,
                                myNot,   myLike,  myBetween,    myIn};
    return set;
}

// ---- gates ------------------------------------------------------------------------------

bool LeftOperandImplied(const TztBaseParser &parser)
{
    // Opens the grammar alternatives that read a condition without its left side, such as "> 5".
    // While the parser requires a left operand, those alternatives are closed.
    return !parser.RequireLeftOperand;
}

/// An alias may follow a select item's expression, except a string after a character-set
/// name written as "_charset": the server reads that pair as one introduced string, so reading
/// it as a column with an alias would write SQL that means something else once quoted.
bool AliasMayFollow(const TztBaseParser &parser, int next)
{
    const TztBaseScanner *scanner = parser.Scanner();
    // next is the index of the token after the expression, so next - 1 is the expression's last
    // token. Only a string right after an unquoted name is in question; the index check also keeps
    // next - 1 from going below zero.
    if (next < 1 || scanner->KindAt(next) != myString || scanner->KindAt(next - 1) != myIdent)
        return true;
    const QString &word = scanner->GetToken(next - 1).Text;
    // Both tests are needed. For _utf8 'abc' the word without its underscore is a character set
    // name, so no alias may follow; for _total 'abc' the underscore alone does not forbid the
    // alias, because total is no character set.
    return !(word.startsWith(QLatin1Char('_')) && Meta::IsCharsetName(word.mid(1)));
}

// ---- helpers ----------------------------------------------------------------------------

TztBaseSQLContext *Ctx(TztBuild &b)
{
    return b.Context();
}

/// The MySQL extender of \a node; the MySQL parser runs only under the MySQL provider.
template <class TExtender>
TExtender *MySQLExtender(TastNode *node)
{
    // Throws instead of returning null, so callers use the result without a check. Because it can
    // throw in the middle of a build, builders that call it hold their new node in a TastPtr.
    auto *extender = node->ExtenderAs<TExtender>();
    if (!extender)
        throw EztSQLError(
            QStringLiteral("The MySQL clauses of this query need the MySQL syntax provider."),
            nullptr);
    return extender;
}

/// A keyword token passed over and stored with a fixed spelling.
void AddWord(TastNodeWithList *list, TztMatch token, const char *spelling, bool spaceBefore)
{
    token.Text();
    list->AddKeyword(QString::fromLatin1(spelling), spaceBefore, 2);
}

// ---- builders: names --------------------------------------------------------------------

TastNode *BuildIdentifier(TztBuild &b, TztMatch m, TastNode *)
{
    // Alternative 1 of the Identifier rule is the quoted name. The flag given to the token records
    // that, and BuiltinIfPlain and BuildFunctionCall later read it through CaseSensitive() to tell
    // quoted names from plain ones.
    const QString text = m.Body().Text();
    if (m.Alt() == 1) {
        // A backquoted name, or a double-quoted one under ANSI quotes: each unquoted with its
        // own quote character.
        const QString quote = text.left(1);
        return new TastTokenIdentifier(Ctx(b), true, UnquoteIdentifier(text, quote, quote));
    }
    // Alternatives 0 and 2, a plain name and a keyword standing as a name, keep their text as
    // typed.
    return new TastTokenIdentifier(Ctx(b), false, text);
}

// LEFT and RIGHT are join keywords and are missing from kKeywordsAsIdentifiers, so as function
// names they need a rule of their own. LEFT(a, 2) gets a name with the single builtin part Left.
TastNode *BuildLeftRightName(TztBuild &b, TztMatch m, TastNode *)
{
    m.Body().Text();
    auto *name = new TSQLQualifiedName(Ctx(b));
    name->AddBuiltin(m.Alt() == 0 ? QStringLiteral("Left") : QStringLiteral("Right"), false, 2);
    return name;
}

/// A name the server reads as a word of its own (a type, a character set): an unquoted name
/// is written as it stands, never quoted (a quoted SIGNED is no type).
TastNode *BuiltinIfPlain(TztBaseSQLContext *c, TastNode *identifier)
{
    // The cast is unchecked: the node must come from the Identifier rule, whose builder makes
    // nothing but TastTokenIdentifier. The function takes the node over and returns either that
    // node or its replacement, so the caller must go on with the result alone.
    auto *name = static_cast<TastTokenIdentifier *>(identifier);
    if (name->CaseSensitive())
        return name;
    // Destroys the replaced identifier on return, after its text has been read for the new token.
    TastPtr<TastNode> owned(name);
    return new TastTokenBuiltin(c, name->Text());
}

// Copies a type name part by part, turning plain parts into builtin ones. In CAST(x AS SIGNED) the
// word SIGNED is not among the keyword types of the DataType rule, so it arrives here as a name
// and must leave unquoted, while a backquoted type name stays an identifier.
TastNode *BuildUserTypeName(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *type = new TSQLTypeUser(c);
    TastPtr<TSQLTypeUser> owned(type);
    auto *written = b.NodeAs<TSQLQualifiedName>(m);
    TastPtr<TSQLQualifiedName> ownedName(written);
    auto *name = new TSQLQualifiedName(c);
    type->TypeName = name;
    // Each part is cloned because the name that was read still owns its parts and is destroyed
    // with them at the end of this function.
    for (int i = 0; i < written->PartCount(); ++i)
        name->AppendPart(
            BuiltinIfPlain(c, static_cast<TastNode *>(written->DottedPart(i)->Clone(c))));
    return owned.release();
}

/// An identifier part, or an empty one for a part left out before ".".
TastNode *OptionalPart(TztBuild &b, TztMatch optional)
{
    if (optional.Present())
        return b.Node(optional.Body());
    return new TastTokenIdentifier(Ctx(b), false, QString());
}

/// [ [ [ Identifier ] "." ] Identifier "." ] Identifier: one to three parts.
TastNode *BuildColumnReference(TztBuild &b, TztMatch m, TastNode *)
{
    // Appends the parts from left to right. For db.t.c the schema db is table[0].Body()[0], t is
    // table[1] and c is m[1]. For .t.c the schema group is present because of its dot, but its
    // identifier is not, so an empty part goes first and the name still has three parts. For a
    // bare c, m[0] is absent and one part is appended.
    TztBaseSQLContext *c = Ctx(b);
    auto *column = new TSQLExpressionColumn(c);
    auto *name = new TSQLObjectColumn(c);
    column->Column = name;
    if (m[0].Present()) {
        TztMatch table = m[0].Body();
        if (table[0].Present())
            name->AppendPart(OptionalPart(b, table[0].Body()[0]));
        name->AppendPart(b.Node(table[1]));
    }
    name->AppendPart(b.Node(m[1]));
    return column;
}

/// [ [ Identifier ] "." ] Identifier.
TastNode *BuildQualifiedObjectName(TztBuild &b, TztMatch m, TastNode *target)
{
    // With a target, the caller's node is filled and returned instead of a new one. The cast is
    // unchecked, so a target must be a TSQLDatabaseObject.
    auto *name =
        target ? static_cast<TSQLDatabaseObject *>(target) : new TSQLDatabaseObject(Ctx(b));
    if (m[0].Present())
        name->AppendPart(OptionalPart(b, m[0].Body()[0]));
    name->AppendPart(b.Node(m[1]));
    return name;
}

// ---- builders: expressions --------------------------------------------------------------

TastNode *BuildPredicate(TztBuild &b, TztMatch m, TastNode *target)
{
    // Alternative 0 is an expression with no comparison after it and passes through with its
    // target, so no extra node wraps it. The operand with a tail and EXISTS go to the shared
    // predicate builder.
    if (m.Alt() == 0)
        return b.Node(m.Body(), target);
    return B::PredicateOf(b, m, B::IsNullNode);
}

// The case numbers are positions in the Choice of the PrimaryExpression rule: 0 is the bracketed
// expression, 4 the bracketed subquery, 11 to 13 the three parameter tokens. An alternative
// inserted in the rule shifts the numbers after it, and they must be changed here as well.
TastNode *BuildPrimaryExpression(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        return NewWithOperand<TSQLExpressionBrackets>(c, b.Node(s[1]));
    case 4: {
        auto *select = new TSQLExpressionSelect(c);
        select->Statement = b.NodeAs<TSQLSubSelectStatement>(s[1]);
        return select;
    }
    case 11:
    case 12:
    case 13:
        return B::PrefixedParameter(c, s.Text());
    default:   // constant, column, call and the calls with their own syntax: their node
        return b.Node(s);
    }
}

TastNode *BuildConstant(TztBuild &b, TztMatch m, TastNode *)
{
    auto *constant = new TSQLExpressionConstant(Ctx(b));
    TztMatch s = m.Body();
    // The shared builder reports whether it dealt with the alternative. What it leaves reaches the
    // switch: 6 for a server variable keyword, and 7 to 12 for the date, time and user words.
    if (B::AddCommonConstant(b, m, constant))
        return constant;
    switch (m.Alt()) {
    case 6:
        constant->AddKeyword(s.Body().Text());
        break;
    default: {
        static const char *const words[] = {"Current_Date", "Current_Time", "Current_TimeStamp",
                                            "Current_User", "LocalTime",    "LocalTimeStamp"};
        s[0].Text();
        // Seven alternatives, 0 to 6, stand before CURRENT_DATE in the Constant rule, hence the
        // offset. CURRENT_TIMESTAMP is alternative 9 and takes words[2]. The table must keep the
        // order of the rule.
        constant->AddKeyword(QString::fromLatin1(words[m.Alt() - 7]));
        // The empty brackets are optional and are kept only when they were written, so
        // CURRENT_DATE and CURRENT_DATE() each keep their form.
        if (s[1].Present()) {
            TztMatch brackets = s[1].Body();
            constant->AddSymbol(brackets[0].Text(), false, 2);
            constant->AddSymbol(brackets[1].Text(), false, 2);
        }
        break;
    }
    }
    return constant;
}

// Stores the call as one flat list of words, symbols and nodes in the order they are written,
// because the general FunctionCall rule has no place for ORDER BY or SEPARATOR inside the
// brackets. The indexes follow the rule: m[2] is DISTINCT, m[3] the first expression, m[4] the
// further ones, m[5] ORDER BY, m[6] SEPARATOR and m[7] the closing bracket.
TastNode *BuildGroupConcatFunction(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *node = new TSQLExpressionNodesList(c);
    auto *list = new TastNodeWithList(c);
    node->ListNode = list;
    AddWord(list, m[0], "Group_Concat", false);
    list->AddSymbol(m[1].Text(), false, 2);
    if (m[2].Present()) {
        AddWord(list, m[2].Body(), "Distinct", false);
        list->AddSpace(2);
    }
    list->AddItem(b.Node(m[3]));
    for (TztMatch it : m[4]) {
        list->AddSymbol(it[0].Text(), false, 2);
        list->AddSpace(2);
        list->AddItem(b.Node(it[1]));
    }
    if (m[5].Present()) {
        // The ORDER BY clause node writes only its items: the words go into the list.
        TztMatch order = m[5].Body();
        list->AddSpace(2);
        list->AddKeyword(QStringLiteral("Order"), false, 2);
        list->AddSpace(2);
        list->AddKeyword(QStringLiteral("By"), false, 2);
        list->AddSpace(2);
        list->AddItem(b.Node(order));
    }
    if (m[6].Present()) {
        TztMatch separator = m[6].Body();
        list->AddSpace(2);
        AddWord(list, separator[0], "Separator", false);
        list->AddSpace(2);
        list->AddItem(b.Node(separator[1]));
    }
    list->AddSymbol(m[7].Text(), false, 2);
    return node;
}

// Covers both forms of the call, which differ only in m[3]: alternative 0 is USING, as in
// CONVERT(x USING utf8), and alternative 1 is the comma, as in CONVERT(x, SIGNED). USING needs a
// space before it and the comma does not; the space after either is added once, below the branch.
TastNode *BuildConvertFunction(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *node = new TSQLExpressionNodesList(c);
    auto *list = new TastNodeWithList(c);
    node->ListNode = list;
    AddWord(list, m[0], "Convert", false);
    list->AddSymbol(m[1].Text(), false, 2);
    list->AddItem(b.Node(m[2]));
    if (m[3].Alt() == 0) {
        list->AddSpace(2);
        AddWord(list, m[3].Body(), "Using", false);
    } else {
        list->AddSymbol(m[3].Body().Text(), false, 2);
    }
    list->AddSpace(2);
    // The last argument is a character set or a type, so a plain name must become a builtin token;
    // quoted, it would no longer name either.
    list->AddItem(BuiltinIfPlain(c, b.Node(m[4])));
    list->AddSymbol(m[5].Text(), false, 2);
    return node;
}

// Indexed by the alternative matched for the unit, so the order must be exactly that of the token
// list in the IntervalTerm rule. In INTERVAL 2 DAY the unit is alternative 4, which gives "Day".
const char *const kIntervalUnits[] = {
    "Microsecond",        "Second",          "Minute",      "Hour",
    "Day",                "Week",            "Month",       "Quarter",
    "Year",               "Second_Microsecond", "Minute_Microsecond", "Minute_Second",
    "Hour_Microsecond",   "Hour_Second",     "Hour_Minute", "Day_Microsecond",
    "Day_Second",         "Day_Minute",      "Day_Hour",    "Year_Month"};

// Packs the word, the value and the unit into one constant node. The arithmetic levels can then
// treat the interval as an ordinary operand, as in d + INTERVAL 1 MONTH.
TastNode *BuildIntervalTerm(TztBuild &b, TztMatch m, TastNode *)
{
    auto *constant = new TSQLExpressionConstant(Ctx(b));
    m[0].Text();
    constant->AddKeyword(QStringLiteral("Interval"));
    constant->AddSpace(2);
    constant->AddItem(b.Node(m[1]));
    constant->AddSpace(2);
    m[2].Body().Text();
    constant->AddKeyword(QString::fromLatin1(kIntervalUnits[m[2].Alt()]));
    return constant;
}

// ---- builders: data types ---------------------------------------------------------------

/// "(" n [ "," m ] ")" of a type: \a part is the optional group's body.
void AddPrecision(TastNodeWithList *list, TztMatch part, bool withScale)
{
    // withScale must agree with the rule that matched. In the length group "(20)" the closing
    // bracket is part[2]; in the precision group "(10,2)" part[2] is the optional scale and the
    // bracket is part[3], even when no scale was written.
    list->AddSymbol(part[0].Text(), false, 2);
    list->AddNumber(part[1].Text(), false, 2);
    if (withScale && part[2].Present()) {
        list->AddSymbol(part[2].Body()[0].Text(), false, 2);
        list->AddNumber(part[2].Body()[1].Text(), false, 2);
    }
    list->AddSymbol(part[withScale ? 3 : 2].Text(), false, 2);
}

// Fills list with the words of a keyword type. The case numbers are the alternatives of the
// DataType rule; alternative 0, the type given by name, never gets here because BuildDataType
// returns it first. Each words table must keep the order of the tokens in its alternative.
void BuildStandardType(TztBuild &b, TztMatch m, TastNodeWithList *list)
{
    TztMatch g = m.Body();
    switch (m.Alt()) {
    case 1: {   // the types without a length
        static const char *const words[] = {
            "Bool",     "Boolean",    "Date",       "DateTime",   "Time",
            "TinyBLOb", "TinyText",   "MediumBLOb", "MediumText", "LongBLOb",
            "LongText", "Geometry",   "Point",      "LineString", "Polygon",
            "MultiGeometry", "MultiPoint", "MultiLineString", "MultiPolygon"};
        AddWord(list, g.Body(), words[g.Alt()], false);
        return;
    }
    case 2: {   // the types with an optional length
        // Slot 12 belongs to the CHAR family, which is put together word by word below, so its
        // entry is not read. It has to stay in the table all the same: without it Binary,
        // alternative 13, would take the word after its own.
        static const char *const words[] = {
            "Bit",    "TinyInt", "SmallInt", "MediumInt", "Int",  "Integer", "BigInt",
            "TimeStamp", "Year", "NChar",    "NVarChar",  "VarChar", "",     "Binary",
            "VarBinary", "BLOb", "Text"};
        TztMatch type = g[0];
        if (type.Alt() == 12) {   // [ NATIONAL ] ( CHAR | CHARACTER ) [ VARYING ]
            TztMatch t = type.Body();
            // NATIONAL CHARACTER VARYING(20) adds National from t[0], Character from t[1] and
            // Varying from t[2]. The length belongs to the outer match and is added after the
            // branch, as for the other types here.
            if (t[0].Present()) {
                AddWord(list, t[0].Body(), "National", false);
                list->AddSpace(2);
            }
            AddWord(list, t[1].Body(), t[1].Alt() == 0 ? "Char" : "Character", false);
            if (t[2].Present())
                AddWord(list, t[2].Body(), "Varying", true);
        } else {
            AddWord(list, type.Body(), words[type.Alt()], false);
        }
        if (g[1].Present())
            AddPrecision(list, g[1].Body(), false);
        return;
    }
    case 3: {   // the types with an optional precision and scale
        static const char *const words[] = {"Float", "Double", "Decimal", "Dec", "Numeric",
                                            "Fixed"};
        TztMatch type = g[0];
        // DOUBLE is handled apart because PRECISION may follow it. Its entry in the table only
        // keeps the later words in place, such as Decimal at 2 and Numeric at 4.
        if (type.Alt() == 1) {
            TztMatch d = type.Body();
            AddWord(list, d[0], "Double", false);
            if (d[1].Present())
                AddWord(list, d[1].Body(), "Precision", true);
        } else {
            AddWord(list, type.Body(), words[type.Alt()], false);
        }
        if (g[1].Present())
            AddPrecision(list, g[1].Body(), true);
        return;
    }
    default: {   // ENUM | SET "(" values ")"
        AddWord(list, g[0].Body(), g[0].Alt() == 0 ? "Enum" : "Set", false);
        list->AddSymbol(g[1].Text(), false, 2);
        // The values go in as nodes built by the CharacterString rule, so a character set or
        // COLLATE written with a value is kept. The first value is required and each further one
        // comes with its comma.
        list->AddItem(b.Node(g[2]));
        for (TztMatch it : g[3]) {
            list->AddSymbol(it[0].Text(), false, 2);
            list->AddItem(b.Node(it[1]));
        }
        list->AddSymbol(g[4].Text(), false, 2);
        return;
    }
    }
}

TastNode *BuildDataType(TztBuild &b, TztMatch m, TastNode *)
{
    // Some type words, such as DATE and TEXT, are also in kKeywordsAsIdentifiers and so fit the
    // type name rule too. BuildUserTypeName writes them unquoted, so they remain type words on
    // that path as well.
    if (m.Alt() == 0)
        return b.Node(m.Body());
    TztBaseSQLContext *c = Ctx(b);
    auto *type = new TSQLTypeStandard(c);
    auto *list = new TastNodeWithList(c);
    type->TypeTokens = list;
    BuildStandardType(b, m, list);
    return type;
}

// ---- builders: statements ---------------------------------------------------------------

TastNode *BuildQueryStatement(TztBuild &b, TztMatch m, TastNode *)
{
    // Creates the statement and hands it down as the target for the union query to fill. The
    // TastPtr destroys it if a nested builder throws. The optional semicolon, m[1], leaves nothing
    // in the tree.
    auto *statement = new TSQLSelectStatement(Ctx(b));
    TastPtr<TSQLSelectStatement> owned(statement);
    b.Node(m[0], statement);
    return owned.release();
}

// Does for a nested query what BuildQueryStatement does for a whole one. The SubQuery rule
// consists of the union query alone, so m itself is passed down and not its first part.
TastNode *BuildSubQuery(TztBuild &b, TztMatch m, TastNode *)
{
    auto *statement = new TSQLSubSelectStatement(Ctx(b));
    TastPtr<TSQLSubSelectStatement> owned(statement);
    b.Node(m, statement);
    return owned.release();
}

// Parts that are left out keep their place in the match, so the indexes are fixed: 5 is ORDER BY,
// 6 LIMIT, 7 PROCEDURE and 8 the locking clause. The parts before them are left to the shared
// ReadSelectBlockParts.
TastNode *BuildSelectBlock(TztBuild &b, TztMatch m, TastNode *)
{
    auto *block = new TSQLSubQuerySelectExpression(Ctx(b));
    TastPtr<TSQLSubQuerySelectExpression> owned(block);
    B::ReadSelectBlockParts(b, m, block);
    if (m[5].Present())
        block->OrderBy = b.NodeAs<TSQLOrderByClause>(m[5].Body());
    // The extender is fetched only when one of the MySQL clauses is there, so a block without them
    // does not depend on it at this point.
    if (m[6].Present() || m[7].Present() || m[8].Present()) {
        auto *extender = MySQLExtender<TMYSQLSubQuerySelectExpressionExtender>(block);
        if (m[6].Present())
            extender->Limit = b.NodeAs<TSQLLimit>(m[6].Body());
        if (m[7].Present())
            extender->Procedure = b.Node(m[7].Body());
        // The result is not used: the locking clause makes no node of its own but sets the lock
        // mode on the extender of the block it gets as target.
        if (m[8].Present())
            b.Node(m[8].Body(), block);
    }
    return owned.release();
}

// Fills the block passed as target and returns it. The target must be a select block, because the
// cast is unchecked and the block is used at once.
TastNode *BuildSelectClause(TztBuild &b, TztMatch m, TastNode *target)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *block = static_cast<TSQLSubQuerySelectExpression *>(target);
    // Alternative 0 is the empty one: with no mode word SelectMode stays unset, so a plain SELECT
    // can be told from SELECT ALL.
    switch (m[1].Alt()) {
    case 1:
        block->SelectMode = new TSQLSubQuerySelectModeAll(c);
        break;
    case 2:
        block->SelectMode = new TSQLSubQuerySelectModeDistinct(c);
        break;
    case 3:
        block->SelectMode = new TMYSQLSubQuerySelectModeDistinctRow(c);
        break;
    default:
        break;
    }
    if (m[2].Count() > 0) {
        auto *extender = MySQLExtender<TMYSQLSubQuerySelectExpressionExtender>(block);
        for (TztMatch option : m[2]) {
            option.Body().Text();
            // The position of the option word in the SelectClause rule is cast straight to the
            // enumeration, so both must keep the same order: HIGH_PRIORITY is 0 and SQL_CACHE is
            // 5. An option written twice just sets the same flag again.
            extender->SetOption(TMYSQLSelectOption(option.Alt()), true);
        }
    }
    block->SelectItems = b.NodeAs<TSQLSelectItems>(m[3]);
    if (m[4].Present()) {
        auto *extender = MySQLExtender<TMYSQLSubQuerySelectExpressionExtender>(block);
        TztMatch into = m[4].Body();
        TztMatch s = into.Body();
        // Alternative 1 is DUMPFILE, which takes a file name and nothing else. In both forms s[0]
        // is INTO, s[1] the kind of file and s[2] the name.
        if (into.Alt() == 1) {
            auto *dump = new TMYSQLSelectIntoDumpFile(c);
            extender->IntoClause = dump;
            dump->FileName = b.NodeAs<TastTokenString>(s[2]);
            return block;
        }
        auto *outfile = new TMYSQLSelectIntoOutfile(c);
        extender->IntoClause = outfile;
        outfile->FileName = b.NodeAs<TastTokenString>(s[2]);
        // FIELDS [ TERMINATED BY ] [ [ OPTIONALLY ] ENCLOSED BY ] [ ESCAPED BY ]
        if (s[3].Present()) {
            TztMatch f = s[3].Body();
            // f[0] is the word FIELDS. TERMINATED BY and ESCAPED BY are each a word, BY and a
            // string, so their string is at 2.
            if (f[1].Present())
                outfile->FieldsTerminatedBy = b.NodeAs<TastTokenString>(f[1].Body()[2]);
            // ENCLOSED BY may have OPTIONALLY before it, which moves the string to e[3]. The index
            // is the same without OPTIONALLY, when e[0] is merely absent and the flag is stored as
            // false.
            if (f[2].Present()) {
                TztMatch e = f[2].Body();
                outfile->FieldsOptionallyEnclosed = e[0].Present();
                outfile->FieldsEnclosedBy = b.NodeAs<TastTokenString>(e[3]);
            }
            if (f[3].Present())
                outfile->FieldsEscapedBy = b.NodeAs<TastTokenString>(f[3].Body()[2]);
        }
        if (s[4].Present()) {   // LINES [ STARTING BY ] [ TERMINATED BY ]
            TztMatch l = s[4].Body();
            if (l[1].Present())
                outfile->LinesStartingBy = b.NodeAs<TastTokenString>(l[1].Body()[2]);
            if (l[2].Present())
                outfile->LinesTerminatedBy = b.NodeAs<TastTokenString>(l[2].Body()[2]);
        }
    }
    return block;
}

// Sets the name on the alias node passed as target. Alternative 1 is a string, as in a AS 'Total',
// and is stored as a string token directly from the scanned text, so no MySQL extender is asked
// for.
TastNode *BuildColumnAlias(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *alias = static_cast<TSQLAliasExpression *>(target);
    if (m.Alt() == 0)
        alias->AliasName = b.NodeAs<TastToken>(m.Body());
    else
        alias->AliasName = new TastTokenString(Ctx(b), m.Body().Text());
    return alias;
}

/// A call with DISTINCT that no list names an aggregate keeps its name unquoted: the server
/// reads a quoted name as a stored function, which takes no DISTINCT.
TastNode *BuildFunctionCall(TztBuild &b, TztMatch m, TastNode *target)
{
    TastNode *call = B::FunctionCall(b, m, target);
    auto *aggregate = dynamic_cast<TSQLExpressionAggregate *>(call);
    TztBaseSQLContext *c = Ctx(b);
    TSQLQualifiedName *name = aggregate ? aggregate->FunctionName.Get() : nullptr;
    // A call that is no aggregate leaves name null and falls through unchanged. A name found on
    // one of the aggregate lists needs no further care.
    if (name && (c->IsAggregateName(name) || c->IsExtraAggregateName(name)
                 || c->IsUserAggregateName(name)))
        return call;
    // Only a name of a single unquoted part is changed. With db.f(DISTINCT x), or a name typed in
    // backquotes, the call is returned as it was built.
    auto *part = name && name->PartCount() == 1
                     ? dynamic_cast<TastTokenIdentifier *>(name->LastPart())
                     : nullptr;
    if (part && !part->CaseSensitive()) {
        const QString text = part->Text();
        // The text was copied before this step because the part it came from is destroyed here.
        // ExtractLastPart gives the part up to the caller, who must destroy it; the builtin part
        // then takes its place.
        DestroyNode(name->ExtractLastPart());
        name->AppendPart(new TastTokenBuiltin(c, text));
    }
    return call;
}

// For _utf8 'abc' COLLATE utf8_bin, m[0] is _utf8, m[1] the string and m[2] the COLLATE group with
// the collation name second. The introducer is held in a TastPtr until the extender takes it over,
// so it is not lost if fetching the extender throws.
TastNode *BuildCharacterString(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TastPtr<TastTokenIdentifier> introducer(
        m[0].Present() ? b.NodeAs<TastTokenIdentifier>(m[0].Body()) : nullptr);
    auto *string = new TastTokenString(c, m[1].Text());
    TastPtr<TastTokenString> owned(string);
    if (introducer || m[2].Present()) {
        auto *extender = MySQLExtender<TMYSQLastTokenStringExtender>(string);
        extender->Introducer = introducer.release();
        if (m[2].Present())
            extender->Collation = b.NodeAs<TastTokenIdentifier>(m[2].Body()[1]);
    }
    return owned.release();
}

TastNode *BuildGroupByClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TSQLGroupByList(Ctx(b));
    TastPtr<TSQLGroupByList> owned(list);
    list->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3])
        list->AddItem(b.Node(it[1]));
    // WITH ROLLUP is not a list item: GROUP BY a, b WITH ROLLUP gives a list of a and b, with the
    // flag set on the list's extender.
    if (m[4].Present()) {
        m[4].Body()[0].Text();
        m[4].Body()[1].Text();
        MySQLExtender<TMYSQLGroupByListExtender>(list)->WithRollup = true;
    }
    return owned.release();
}

// Uses a different node class for each spelling, so the form that was written is not lost. LIMIT
// 10 OFFSET 20 and LIMIT 20, 10 mean the same rows, but the numbers come in opposite order: in the
// first s[0] is the row limit, in the second it is the offset.
TastNode *BuildLimitClause(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    m[0].Text();
    TztMatch s = m[1].Body();
    switch (m[1].Alt()) {
    case 0: {   // count OFFSET offset
        auto *limit = new TSQLLimitOffset(c);
        TastPtr<TSQLLimitOffset> owned(limit);
        limit->RowLimit = B::IntegerOf(s[0]);
        limit->RowOffset = B::IntegerOf(s[2]);
        return owned.release();
    }
    case 1: {   // offset "," count
        auto *limit = new TSQLOffsetLimit(c);
        TastPtr<TSQLOffsetLimit> owned(limit);
        limit->RowOffset = B::IntegerOf(s[0]);
        limit->RowLimit = B::IntegerOf(s[2]);
        return owned.release();
    }
    // A lone number is not a sequence, so s is the token itself and takes no index.
    default: {
        auto *limit = new TSQLLimit(c);
        TastPtr<TSQLLimit> owned(limit);
        limit->RowLimit = B::IntegerOf(s);
        return owned.release();
    }
    }
}

// Keeps only the call after the word PROCEDURE; the select block stores that call as the
// extender's Procedure.
TastNode *BuildProcedureClause(TztBuild &b, TztMatch m, TastNode *)
{
    m[0].Text();
    return b.Node(m[1]);
}

// Makes no node: the lock mode is set on the extender of the block passed as target. The loop
// passes over the words of either form, two for FOR UPDATE and four for LOCK IN SHARE MODE.
TastNode *BuildLockingClause(TztBuild &, TztMatch m, TastNode *target)
{
    auto *block = static_cast<TSQLSubQuerySelectExpression *>(target);
    for (TztMatch word : m.Body())
        word.Text();
    MySQLExtender<TMYSQLSubQuerySelectExpressionExtender>(block)->LockMode =
        m.Alt() == 0 ? mlmForUpdate : mlmLockInShareMode;
    return block;
}

// ---- builders: FROM ---------------------------------------------------------------------


// ---- the grammar ------------------------------------------------------------------------

TztGrammar *MakeGrammar()
{
    // Rules refer to each other by number through P, so a rule may use one that is defined further
    // down, and rules can be recursive. Finalize must therefore stay after the last rule and
    // entry.
    auto *g = new TztGrammar();
    const TztKindSet &ident = IdentifierStart();

    // Names.
    g->Rule(mpIdentifier, "Identifier",
            Choice({T(myIdent), QuotedName(myQuotedIdent), P(mpKeywordAsIdentifier)}), BuildIdentifier);
    g->Rule(mpKeywordAsIdentifier, "KeywordAsIdentifier", Tokens(kKeywordsAsIdentifiers));
    // The condition on Absent says when the qualifiers may be left out: only if a name can start
    // at the next token.
    g->Rule(mpQualifiedName, "QualifiedName",
            Seq({Rep(Seq({P(mpIdentifier), T(myDot)})).Absent(KeepIfNextIn(ident)),
                 P(mpIdentifier)}),
            B::QualifiedName);
    g->Rule(mpUserTypeName, "UserTypeName", P(mpQualifiedName), BuildUserTypeName);
    g->Rule(mpLeftRightName, "LeftRightName", Tokens({myLeft, myRight}), BuildLeftRightName);

    // Conditions.
    g->Rule(mpExpression, "Expression",
            Seq({P(mpAndCondition), Rep(Seq({T(myOr), P(mpAndCondition)}))}), B::OrList);
    g->Rule(mpAndCondition, "AndCondition",
            Seq({P(mpNotCondition), Rep(Seq({T(myAnd), P(mpNotCondition)}))}), B::AndList);
    // A NOT followed by LIKE, BETWEEN or IN is not the negation of a whole condition. In NOT LIKE
    // 'a%' with an implied left operand it belongs to the predicate, so this alternative is
    // dropped and the predicate's tail reads the NOT.
    g->Rule(mpNotCondition, "NotCondition",
            Choice({Alt(Seq({T(myNot), P(mpNotCondition)}))
                        .Drop(DropIfSecondNextIn({myLike, myBetween, myIn})),
                    P(mpPredicate)}),
            B::NotCondition);
    // When the left operand may be implied, it can be empty, but only before a token that starts a
    // tail. For "> 5" the left side is empty and the tail reads the operator and 5.
    const TztRule leftOperand =
        Choice({Alt(Empty()).Gate(LeftOperandImplied).Keep(KeepIfNextIn(TailStart())),
                P(mpAdditiveExpression)});
    // NOT may be left out only when the predicate's own word comes next. The bounds of BETWEEN are
    // additive expressions, which take no bare AND, so in x BETWEEN 1 AND 5 AND y the first AND
    // separates the bounds and the second joins two conditions. The first alternative reads "=
    // TRUE" and "= FALSE" as words of their own; elsewhere TRUE and FALSE can pass as names.
    const TztRule tail = Choice({
        Alt(Seq({T(myEq), Tokens({myTrue, myFalse})})).Gate(LeftOperandImplied),
        Seq({P(mpComparisonOperator),
             Choice({P(mpAdditiveExpression), P(mpQuantifiedSubQuery)})}),
        Seq({T(myIs), Opt(T(myNot)).Absent(KeepIfNext(myNull)), T(myNull)}),
        Seq({Opt(T(myNot)).Absent(KeepIfNext(myLike)), T(myLike), P(mpAdditiveExpression),
             Opt(Seq({T(myEscape), P(mpAdditiveExpression)}))}),
        Seq({Opt(T(myNot)).Absent(KeepIfNext(myBetween)), T(myBetween),
             P(mpAdditiveExpression), T(myAnd), P(mpAdditiveExpression)}),
        Seq({Opt(T(myNot)).Absent(KeepIfNext(myIn)), T(myIn), T(myLParen),
             Choice({P(mpSubQuery), P(mpExpressionList)}), T(myRParen)}),
    });
    g->Rule(mpPredicate, "Predicate",
            Choice({P(mpAdditiveExpression), Seq({leftOperand, tail}),
                    Seq({T(myExists), T(myLParen), P(mpSubQuery), T(myRParen)})}),
            BuildPredicate);
    g->Rule(mpComparisonOperator, "ComparisonOperator",
            Tokens({myEq, myNe, myNe2, myLe, myNotGt, myLt, myGe, myNotLt, myGt, myNullSafeEq}),
            B::ComparisonOperator);
    g->Rule(mpQuantifiedSubQuery, "QuantifiedSubQuery",
            Seq({Tokens({myAll, mySome, myAny}), T(myLParen), P(mpSubQuery), T(myRParen)}),
            B::QuantifiedSubSelect);

    // Arithmetic.
    g->Rule(mpAdditiveExpression, "AdditiveExpression",
            Seq({P(mpMultiplicativeExpression),
                 Rep(Seq({Tokens({myPlus, myMinus}), P(mpMultiplicativeExpression)}))
                     .Deepens()}),
            B::BinaryLevel);
    // Binds tighter than the additive level, whose operands come from this rule: a + b * c adds a
    // to the product. MOD and DIV are operators here but also count as names, so both a MOD b and
    // MOD(a, b) can be read.
    g->Rule(mpMultiplicativeExpression, "MultiplicativeExpression",
            Seq({P(mpUnaryExpression),
                 Rep(Seq({Tokens({myStar, mySlash, myPercent, myMod, myDiv}),
                          P(mpUnaryExpression)}))
                     .Deepens()}),
            B::BinaryLevel);
    g->Rule(mpUnaryExpression, "UnaryExpression",
            Choice({Seq({Tokens({myMinus, myPlus, myTilde}), P(mpUnaryExpression)}),
                    P(mpPrimaryExpression)}),
            B::PrefixExpression);
    g->Rule(mpPrimaryExpression, "PrimaryExpression",
            Choice({Seq({T(myLParen), P(mpExpression), T(myRParen)}),
                    P(mpConstant),
                    P(mpColumnReference),
                    P(mpFunctionCall),
                    Seq({T(myLParen), P(mpSubQuery), T(myRParen)}),
                    P(mpExtractFunction),
                    P(mpCaseExpression),
                    P(mpCastFunction),
                    P(mpGroupConcatFunction),
                    P(mpConvertFunction),
                    P(mpIntervalTerm),
                    T(myQuestionParam),
                    T(myColonParam),
                    T(myUserVar)}),
            BuildPrimaryExpression);
    const TztRule emptyBrackets = Opt(Seq({T(myLParen), T(myRParen)}));
    g->Rule(mpConstant, "Constant",
            Choice({T(myIntNumber), T(myRealNumber), T(myNull), P(mpCharacterString),
                    T(myHexNumber), T(myOdbcDateTime), P(mpServerVariableKeyword),
                    Seq({T(myCurrentDate), emptyBrackets}), Seq({T(myCurrentTime), emptyBrackets}),
                    Seq({T(myCurrentTimestamp), emptyBrackets}),
                    Seq({T(myCurrentUser), emptyBrackets}), Seq({T(myLocaltime), emptyBrackets}),
                    Seq({T(myLocaltimestamp), emptyBrackets})}),
            BuildConstant);
    // Takes the whole run of token kinds from myFConnections to myFVersion, both included. The
    // kinds must stay consecutive: one placed outside the run is not matched, and an unrelated one
    // placed inside it would be read as a server variable.
    g->Rule(mpServerVariableKeyword, "ServerVariableKeyword", [] {
        std::vector<TztRule> words;
        for (int k = myFConnections; k <= myFVersion; ++k)
            words.push_back(T(k));
        return Choice(words);
    }());
    // Either level of the prefix may be left out only when a name comes next. For .t.c the next
    // token is a dot, so the prefix must be there; its schema group is read with the identifier
    // missing, which is allowed right before a dot.
    const TztRule tablePart =
        Opt(Seq({Opt(Seq({Opt(P(mpIdentifier)).Absent(KeepIfNext(myDot)), T(myDot)}))
                     .Absent(KeepIfNextIn(ident)),
                 P(mpIdentifier), T(myDot)}))
            .Absent(KeepIfNextIn(ident));
    g->Rule(mpColumnReference, "ColumnReference", Seq({tablePart, P(mpIdentifier)}),
            BuildColumnReference);

    // Calls.
    g->Rule(mpFunctionCall, "FunctionCall",
            Seq({Choice({P(mpLeftRightName), P(mpQualifiedName)}), T(myLParen),
                 Choice({T(myStar),
                         Seq({Opt(Tokens({myAll, myDistinct})), P(mpFromFunctionArguments)})}),
                 T(myRParen)}),
            BuildFunctionCall);
    g->Rule(mpExtractFunction, "ExtractFunction",
            Seq({T(myExtract), T(myLParen), P(mpExtractField), T(myFrom), P(mpExpression),
                 T(myRParen)}),
            B::ExtractFunction);
    g->Rule(mpExtractField, "ExtractField",
            Choice({P(mpExtractDateTimeField), P(mpExtractTimeZoneField)}),
            [](TztBuild &b, TztMatch m, TastNode *) { return b.Node(m.Body()); });
    g->Rule(mpExtractDateTimeField, "ExtractDateTimeField",
            Choice({P(mpNonSecondField), T(mySecond)}), B::ExtractDateTimeField);
    g->Rule(mpExtractTimeZoneField, "ExtractTimeZoneField",
            Tokens({myTimezoneHour, myTimezoneMinute}), B::ExtractTimeZoneField);
    g->Rule(mpNonSecondField, "NonSecondField",
            Tokens({myYear, myMonth, myDay, myHour, myMinute}), B::ExtractNonSecondField);
    const TztRule whenValue = Seq({T(myWhen), P(mpExpression), T(myThen), P(mpExpression)});
    const TztRule whenCondition =
        Seq({T(myWhen), P(mpSearchCondition), T(myThen), P(mpExpression)});
    // The first WHEN is spelled out before the repetition, so at least one is required in both
    // forms. With an expression after CASE the branches hold values; without one they hold
    // conditions.
    g->Rule(mpCaseExpression, "CaseExpression",
            Seq({T(myCase),
                 Choice({Seq({P(mpExpression), whenValue, Rep(whenValue)}),
                         Seq({whenCondition, Rep(whenCondition)})}),
                 Opt(Seq({T(myElse), P(mpExpression)})), T(myEnd)}),
            B::CaseExpression);
    g->Rule(mpCastFunction, "CastFunction",
            Seq({T(myCast), T(myLParen), P(mpExpression), T(myAs), P(mpDataType), T(myRParen)}),
            B::CastExpression);
    g->Rule(mpGroupConcatFunction, "GroupConcatFunction",
            Seq({T(myGroupConcat), T(myLParen), Opt(T(myDistinct)), P(mpExpression),
                 Rep(Seq({T(myComma), P(mpExpression)})), Opt(P(mpOrderByClause)),
                 Opt(Seq({T(mySeparator), P(mpCharacterString)})), T(myRParen)}),
            BuildGroupConcatFunction);
    g->Rule(mpConvertFunction, "ConvertFunction",
            Seq({T(myConvert), T(myLParen), P(mpExpression), Tokens({myUsing, myComma}),
                 P(mpIdentifier), T(myRParen)}),
            BuildConvertFunction);
    g->Rule(mpIntervalTerm, "IntervalTerm",
            Seq({T(myInterval), P(mpExpression),
                 Tokens({myMicrosecond, mySecond, myMinute, myHour, myDay, myWeek, myMonth,
                         myQuarter, myYear, mySecondMicrosecond, myMinuteMicrosecond,
                         myMinuteSecond, myHourMicrosecond, myHourSecond, myHourMinute,
                         myDayMicrosecond, myDaySecond, myDayMinute, myDayHour, myYearMonth})}),
            BuildIntervalTerm);
    const TztRule length = Seq({T(myLParen), T(myIntNumber), T(myRParen)});
    const TztRule precisionAndScale =
        Seq({T(myLParen), T(myIntNumber), Opt(Seq({T(myComma), T(myIntNumber)})), T(myRParen)});
    g->Rule(mpDataType, "DataType",
            Choice({P(mpUserTypeName),
                    Tokens({myBool, myBoolean, myDate, myDatetime, myTime, myTinyblob,
                            myTinytext, myMediumblob, myMediumtext, myLongblob, myLongtext,
                            myGeometry, myPoint, myLinestring, myPolygon, myMultigeometry,
                            myMultipoint, myMultilinestring, myMultipolygon}),
                    Seq({Choice({T(myBit), T(myTinyint), T(mySmallint), T(myMediumint),
                                 T(myInt), T(myInteger), T(myBigint), T(myTimestamp),
                                 T(myYear), T(myNchar), T(myNvarchar), T(myVarchar),
                                 Seq({Opt(T(myNational)), Tokens({myChar, myCharacter}),
                                      Opt(T(myVarying))}),
                                 T(myBinary), T(myVarbinary), T(myBlob), T(myText)}),
                         Opt(length)}),
                    Seq({Choice({T(myFloat), Seq({T(myDouble), Opt(T(myPrecision))}),
                                 T(myDecimal), T(myDec), T(myNumeric), T(myFixed)}),
                         Opt(precisionAndScale)}),
                    Seq({Tokens({myEnum, mySet}), T(myLParen), P(mpCharacterString),
                         Rep(Seq({T(myComma), P(mpCharacterString)})), T(myRParen)})}),
            BuildDataType);
    g->Rule(mpExpressionList, "ExpressionList",
            Seq({P(mpExpression), Rep(Seq({T(myComma), P(mpExpression)}))}), B::ExpressionList);

    // Statements.
    g->Rule(mpQueryStatement, "QueryStatement", Seq({P(mpUnionQuery), Opt(T(mySemicolon))}),
            BuildQueryStatement);
    g->Rule(mpUnionQuery, "UnionQuery",
            Seq({P(mpUnionOperand),
                 Rep(Seq({T(myUnion), Opt(T(myAll)), P(mpUnionOperand)}))}),
            B::UnionQuery);
    g->Rule(mpSubQuery, "SubQuery", P(mpUnionQuery), BuildSubQuery);
    // A bracketed operand is a full union query, so brackets nest and group. In SELECT 1 UNION
    // (SELECT 2 UNION ALL SELECT 3) the second operand is itself a union of two blocks.
    g->Rule(mpUnionOperand, "UnionOperand",
            Choice({P(mpSelectBlock), Seq({T(myLParen), P(mpUnionQuery), T(myRParen)})}),
            B::QueryTerm);
    g->Rule(mpSelectBlock, "SelectBlock",
            Seq({P(mpSelectClause), Opt(P(mpFromClause)),
                 Opt(Seq({T(myWhere), P(mpSearchCondition)})), Opt(P(mpGroupByClause)),
                 Opt(Seq({T(myHaving), P(mpSearchCondition)})), Opt(P(mpOrderByClause)),
                 Opt(P(mpLimitClause)), Opt(P(mpProcedureClause)), Opt(P(mpLockingClause))}),
            BuildSelectBlock);
    auto by = [](int word) { return Seq({T(word), T(myBy), P(mpCharacterString)}); };
    const TztRule fields =
        Seq({T(myFields), Opt(by(myTerminated)),
             Opt(Seq({Opt(T(myOptionally)), T(myEnclosed), T(myBy), P(mpCharacterString)})),
             Opt(by(myEscaped))});
    const TztRule lines = Seq({T(myLines), Opt(by(myStarting)), Opt(by(myTerminated))});
    // INTO stands between the select list and FROM, and both of its forms are open only where the
    // shared gate allows the clause. The select options may come in any order and number.
    g->Rule(mpSelectClause, "SelectClause",
            Seq({T(mySelect), Choice({Empty(), T(myAll), T(myDistinct), T(myDistinctrow)}),
                 Rep(Tokens({myHighPriority, myStraightJoin, mySqlSmallResult, mySqlBigResult,
                             mySqlBufferResult, mySqlCache, mySqlNoCache, mySqlCalcFoundRows})),
                 P(mpSelectList),
                 Opt(Choice({Alt(Seq({T(myInto), T(myOutfile), P(mpCharacterString),
                                      Opt(fields), Opt(lines)}))
                                 .Gate(B::IntoClauseAllowed),
                             Alt(Seq({T(myInto), T(myDumpfile), P(mpCharacterString)}))
                                 .Gate(B::IntoClauseAllowed)}))}),
            BuildSelectClause);
    // The whole list is optional, so a SELECT with nothing selected yet, such as SELECT FROM t,
    // still parses.
    g->Rule(mpSelectList, "SelectList",
            Opt(Seq({P(mpSelectItem), Rep(Seq({T(myComma), P(mpSelectItem)}))})),
            B::SelectList);
    // Without AS, _utf8 'abc' fits this rule in two ways: as the column _utf8 with a string alias
    // and as one string with its character set. The condition on the alias drops the first reading
    // and leaves the second.
    g->Rule(mpSelectItem, "SelectItem",
            Choice({T(myStar), Seq({P(mpQualifiedObjectName), T(myDotStar)}),
                    Seq({P(mpExpression), Opt(Seq({Opt(T(myAs)), P(mpColumnAlias)}))
                                              .Drop(KeepIf(AliasMayFollow))})}),
            B::SelectItemAsAlias);
    // A string alias is a plain string: the server takes no introducer or COLLATE there.
    g->Rule(mpColumnAlias, "ColumnAlias", Choice({P(mpIdentifier), T(myString)}),
            BuildColumnAlias);
    g->Rule(mpCharacterString, "CharacterString",
            Seq({Opt(P(mpIdentifier)), T(myString), Opt(Seq({T(myCollate), P(mpIdentifier)}))}),
            BuildCharacterString);

    // FROM.
    g->Rule(mpFromClause, "FromClause", Seq({T(myFrom), Opt(P(mpFromList))}), B::FromClause);
    g->Rule(mpFromList, "FromList", Seq({P(mpFromSource), Rep(P(mpJoinedSource))}),
            B::FromItemList);
    // OUTER may be missing only right before JOIN, and so may the whole join kind. A bare JOIN
    // therefore matches through the empty alternative.
    const TztRule joinType = Choice({
        Choice({T(myInner),
                Seq({Tokens({myLeft, myRight, myFull}),
                     Opt(T(myOuter)).Absent(KeepIfNext(myJoin))})}),
        Alt(Empty()).Keep(KeepIfNext(myJoin)),
    });
    // A join whose source is not followed by ON must contain further joins first. In a JOIN b JOIN
    // c ON x ON y, JOIN follows b, so the join with c is read inside and takes ON x, and ON y
    // closes the outer join. In a JOIN b ON x JOIN c ON y, ON follows b at once, so the two joins
    // stay side by side.
    g->Rule(mpJoinedSource, "JoinedSource",
            Choice({Seq({T(myComma), P(mpFromSource)}),
                    Seq({T(myCross), T(myJoin), P(mpFromSource)}),
                    Seq({joinType, T(myJoin), P(mpFromSource),
                         Opt(Seq({P(mpJoinedSource),
                                  Rep(P(mpJoinedSource)).Absent(KeepIfNext(myOn))}))
                             .Absent(KeepIfNext(myOn)),
                         T(myOn), P(mpExpression)})}),
            B::JoinPart);
    // A bracketed subquery must have an alias, while a bracketed list of joined sources takes
    // none. For a call and for a plain table the alias is optional, and the opening bracket after
    // the name tells the two apart.
    g->Rule(mpFromSource, "FromSource",
            Choice({Seq({T(myLParen),
                         Choice({Seq({P(mpFromList), T(myRParen)}),
                                 Seq({P(mpSubQuery), T(myRParen), P(mpObjectAlias)})})}),
                    Seq({P(mpQualifiedObjectName), T(myLParen), P(mpFromFunctionArguments),
                         T(myRParen), Opt(P(mpObjectAlias))}),
                    Seq({P(mpQualifiedObjectName), Opt(P(mpObjectAlias))})}),
            B::FromSource);
    g->Rule(mpObjectAlias, "ObjectAlias",
            Seq({Opt(T(myAs)).Absent(KeepIfNextIn(ident)), P(mpIdentifier)}), B::ObjectAlias);
    // Also serves ordinary function calls, not only those in FROM. The list may be empty, as in
    // NOW().
    g->Rule(mpFromFunctionArguments, "FromFunctionArguments",
            Opt(Seq({P(mpExpression), Rep(Seq({T(myComma), P(mpExpression)}))})),
            B::ArgumentList);
    g->Rule(mpQualifiedObjectName, "QualifiedObjectName",
            Seq({Opt(Seq({Opt(P(mpIdentifier)).Absent(KeepIfNext(myDot)), T(myDot)}))
                     .Absent(KeepIfNextIn(ident)),
                 P(mpIdentifier)}),
            BuildQualifiedObjectName);

    // The other clauses.
    g->Rule(mpSearchCondition, "SearchCondition", P(mpExpression), B::PassThrough);
    g->Rule(mpGroupByClause, "GroupByClause",
            Seq({T(myGroup), T(myBy), P(mpExpression), Rep(Seq({T(myComma), P(mpExpression)})),
                 Opt(Seq({T(myWith), T(myRollup)}))}),
            BuildGroupByClause);
    g->Rule(mpOrderByClause, "OrderByClause",
            Seq({T(myOrder), T(myBy), P(mpOrderByItem), Rep(Seq({T(myComma), P(mpOrderByItem)}))}),
            B::OrderByClause);
    g->Rule(mpOrderByItem, "OrderByItem", Seq({P(mpExpression), Opt(Tokens({myAsc, myDesc}))}),
            B::OrderByItem);
    g->Rule(mpLimitClause, "LimitClause",
            Seq({T(myLimit), Choice({Seq({T(myIntNumber), T(myOffset), T(myIntNumber)}),
                                     Seq({T(myIntNumber), T(myComma), T(myIntNumber)}),
                                     T(myIntNumber)})}),
            BuildLimitClause);
    g->Rule(mpProcedureClause, "ProcedureClause", Seq({T(myProcedure), P(mpFunctionCall)}),
            BuildProcedureClause);
    g->Rule(mpLockingClause, "LockingClause",
            Choice({Seq({T(myFor), T(myUpdate)}),
                    Seq({T(myLock), T(myIn), T(myShare), T(myMode)})}),
            BuildLockingClause);

    // The rules a parse can start from: a whole statement or one fragment, such as a single
    // expression or FROM source. Only the whole statement accepts a closing semicolon.
    g->Entry(etSelectStatement, mpQueryStatement);
    g->Entry(etObjectName, mpQualifiedObjectName);
    g->Entry(etExpression, mpExpression);
    g->Entry(etSelectItem, mpSelectItem);
    g->Entry(etSearchCondition, mpSearchCondition);
    g->Entry(etFromObject, mpFromSource);
    g->Entry(etIdentifier, mpIdentifier);
    g->Finalize();
    return g;
}

} // namespace

// The grammar is built on the first call, which the language makes safe when threads race for it.
// It is never deleted, so the reference that parsers receive stays valid until the process ends.
const TztGrammar &MYSQLGrammar()
{
    static const TztGrammar *grammar = MakeGrammar();
    return *grammar;
}

MYSQLParser::MYSQLParser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : TztGrammarParser(MYSQLGrammar(), scanner, context)
{
}

} // namespace Qb
