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

const TztKindSet &IdentifierStart()
{
    static const TztKindSet set{sqIdent, sqDQuoteIdent, sqAvg, sqMin, sqMax, sqSum, sqCount,
                                sqFalse, sqTrue};
    return set;
}

const TztKindSet &ColumnAliasStart()
{
    static const TztKindSet set = [] {
        TztKindSet s = IdentifierStart();
        s.Add(sqString);
        return s;
    }();
    return set;
}

/// The kinds with which an Expression can begin.
const TztKindSet &ExpressionStart()
{
    static const TztKindSet set = [] {
        TztKindSet s = IdentifierStart();
        for (int k : {sqIntNumber, sqRealNumber, sqOdbcDateTime, sqHexNumber, sqString,
                      sqLParen, sqPlus, sqMinus, sqTilde, sqQuestion, sqColon, sqBitLength,
                      sqCase, sqCast, sqCharLength, sqCharacterLength, sqCoalesce, sqConvert,
                      sqCurrentTime, sqCurrentTimestamp, sqCurrentUser, sqExtract, sqLower,
                      sqNull, sqNullif, sqOctetLength, sqPosition, sqSessionUser, sqSubstring,
                      sqSystemUser, sqTranslate, sqTrim, sqUpper})
            s.Add(k);
        return s;
    }();
    return set;
}

/// The kinds that can follow an expression in a predicate: the comparison symbols and the
/// keywords of the other predicate forms.
const TztKindSet &TailStart()
{
    static const TztKindSet set{sqEq, sqNe, sqNe2, sqLe, sqNotGt, sqLt,     sqGe,
                                sqNotLt, sqGt, sqIs, sqNot, sqLike, sqBetween, sqIn};
    return set;
}

// ---- gates ------------------------------------------------------------------------------

bool LeftOperandImplied(const TztBaseParser &parser)
{
    return !parser.RequireLeftOperand;
}

// ---- builders: names --------------------------------------------------------------------

TztBaseSQLContext *Ctx(TztBuild &b)
{
    return b.Context();
}

TastNode *BuildIdentifier(TztBuild &b, TztMatch m, TastNode *)
{
    const QString text = m.Body().Text();
    if (m.Alt() == 1)
        return new TastTokenIdentifier(
            Ctx(b), true, UnquoteIdentifier(text, QStringLiteral("\""), QStringLiteral("\"")));
    return new TastTokenIdentifier(Ctx(b), false, text);
}

TastNode *BuildDatabaseObject(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *name = target ? static_cast<TSQLDatabaseObject *>(target)
                        : new TSQLDatabaseObject(Ctx(b));
    Builders::AppendNestedParts(b, m[0], name);
    name->AppendPart(b.Node(m[1]));
    return name;
}

TastNode *BuildColumnReference(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *column = target ? static_cast<TSQLObjectColumn *>(target) : new TSQLObjectColumn(Ctx(b));
    Builders::AppendNestedParts(b, m[0], column);
    column->AppendPart(b.Node(m[1]));
    return column;
}

// ---- builders: expressions --------------------------------------------------------------

TastNode *NewParameter(TztBaseSQLContext *c, const QString &prefix, TastNode *name)
{
    auto *parameter = new TSQLExpressionParameter(c);
    parameter->Prefix = new TastTokenSymbol(c, prefix);
    parameter->ParamName = name;
    return parameter;
}

TastNode *BuildPrimaryExpression(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        return NewWithOperand<TSQLExpressionBrackets>(c, b.Node(s[1]));
    case 2: {
        auto *column = new TSQLExpressionColumn(c);
        auto *name = new TSQLObjectColumn(c);
        column->Column = name;
        b.Node(s, name);
        return column;
    }
    case 4: {
        auto *select = new TSQLExpressionSelect(c);
        select->Statement = b.NodeAs<TSQLSubSelectStatement>(s[1]);
        return select;
    }
    case 9:
        return NewParameter(c, QStringLiteral("?"),
                            s[1].Present() ? new TastTokenNumber(c, s[1].Body().Text()) : nullptr);
    case 10: {
        TztMatch name = s[1];
        return NewParameter(c, QStringLiteral(":"),
                            name.Alt() == 0 ? b.Node(name.Body())
                                            : new TastTokenNumber(c, name.Body().Text()));
    }
    default:   // constant, call, CASE, CAST, EXTRACT, SUBSTRING: their own node
        return b.Node(s);
    }
}

TastNode *BuildConstant(TztBuild &b, TztMatch m, TastNode *)
{
    auto *constant = new TSQLExpressionConstant(Ctx(b));
    switch (m.Alt()) {
    case 0:
    case 1:
    case 4:
        constant->AddNumber(m.Body().Text());
        break;
    case 2:
        m.Body().Text();
        constant->AddKeyword(QStringLiteral("Null"));
        break;
    case 3:
        constant->AddItem(b.Node(m.Body()));
        break;
    case 5:
        constant->AddString(m.Body().Text());
        break;
    default: {
        static const char *const words[] = {"Current_TimeStamp", "Current_User", "Session_User",
                                            "System_User"};
        m.Body().Text();
        constant->AddKeyword(QString::fromLatin1(words[m.Alt() - 6]));
        break;
    }
    }
    return constant;
}

// ---- builders: conditions ---------------------------------------------------------------

TastNode *BuildComparisonOperator(TztBuild &b, TztMatch m, TastNode *)
{
    return new TSQLOperator(Ctx(b), m.Body().Text());
}

TSQLExpressionIs *NewIsNull(TztBaseSQLContext *c, TztMatch)
{
    return new TSQLExpressionIsNull(c);
}

TastNode *BuildPredicate(TztBuild &b, TztMatch m, TastNode *)
{
    return Builders::PredicateOf(b, m, NewIsNull);
}

// ---- builders: statements ---------------------------------------------------------------

TastNode *BuildSelectStatement(TztBuild &b, TztMatch m, TastNode *)
{
    auto *statement = new TSQLSelectStatement(Ctx(b));
    b.Node(m[0], statement);
    if (m[1].Present())
        statement->OrderBy = b.NodeAs<TSQLOrderByClause>(m[1].Body());
    return statement;
}

TastNode *BuildQueryExpression(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *parts = static_cast<TSQLSubQueryExpressions *>(target);
    parts->Add(b.NodeAs<TSQLSubQueryExpression>(m[0]));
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
    b.Node(m[0], block);
    if (m[1].Present())
        block->FromClause = b.NodeAs<TSQLFromGroup>(m[1].Body());
    if (m[2].Present())
        block->WhereCondition = b.Node(m[2].Body()[1]);
    if (m[3].Present())
        block->GroupBy = b.NodeAs<TSQLGroupByList>(m[3].Body());
    if (m[4].Present())
        block->HavingCondition = b.Node(m[4].Body()[1]);
    return block;
}

TastNode *BuildSelectHead(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *block = static_cast<TSQLSubQuerySelectExpression *>(target);
    if (m[1].Alt() == 1)
        block->SelectMode = new TSQLSubQuerySelectModeAll(Ctx(b));
    else if (m[1].Alt() == 2)
        block->SelectMode = new TSQLSubQuerySelectModeDistinct(Ctx(b));
    block->SelectItems = b.NodeAs<TSQLSelectItems>(m[2]);
    return block;
}

TastNode *BuildGroupByClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TSQLGroupByList(Ctx(b));
    list->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3])
        list->AddItem(b.Node(it[1]));
    return list;
}

// ---- builders: FROM ---------------------------------------------------------------------

TSQLJoinKind *NewJoinKind(TztBaseSQLContext *c, TztMatch type)
{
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
        return b.Node(s[1]);
    case 1: {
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
        TztMatch inner = s[1];
        if (inner.Alt() == 0) {
            auto *group = new TSQLFromGroup(c);
            b.Node(inner.Body()[0], group);
            return group;
        }
        TztMatch q = inner.Body();
        auto *query = new TSQLFromQuery(c);
        query->Statement = b.NodeAs<TSQLSubSelectStatement>(q[0]);
        query->Alias = b.NodeAs<TSQLAliasObjectAlias>(q[2]);
        return query;
    }
    case 1: {
        auto *function = new TSQLFromFunction(c);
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
    static const char *const spellings[] = {
        "Position",  "Char_Length", "Character_Length", "Octet_Length",
        "Bit_Length", "Extract",    "SubString",        "Upper",
        "Lower",     "Convert",     "Translate",        "Trim",
        "Current_Time", "Current_Timestamp", "NullIf", "Coalesce"};
    m.Body().Text();
    auto *name = new TSQLQualifiedName(Ctx(b));
    name->AddBuiltin(QString::fromLatin1(spellings[m.Alt()]), false, 2);
    return name;
}

TastNode *BuildSubstringExpression(TztBuild &b, TztMatch m, TastNode *)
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

TastNode *BuildExtractCall(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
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

TastNode *BuildPrimaryDateTimeField(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 0)
        return b.Node(m.Body());
    m.Body().Text();
    return new TastTokenKeyword(Ctx(b), QStringLiteral("Second"));
}

TastNode *BuildTimeZoneField(TztBuild &b, TztMatch m, TastNode *)
{
    m.Body().Text();
    return new TastTokenKeyword(Ctx(b), m.Alt() == 0 ? QStringLiteral("TimeZone_Hour")
                                                     : QStringLiteral("TimeZone_Minute"));
}

TastNode *BuildDateTimeField(TztBuild &b, TztMatch m, TastNode *)
{
    static const char *const words[] = {"Year", "Month", "Day", "Hour", "Minute"};
    m.Body().Text();
    return new TastTokenKeyword(Ctx(b), QString::fromLatin1(words[m.Alt()]));
}

// ---- builders: data types ---------------------------------------------------------------

/// "(" n [ "," m ] ")" of a type: \a part is the optional group's body.
void AddPrecision(TastNodeWithList *list, TztMatch part, int first, int second = -1)
{
    list->AddSymbol(QStringLiteral("("), false, 2);
    list->AddNumber(part[first].Text(), false, 2);
    if (second >= 0 && part[second].Present()) {
        list->AddSymbol(QStringLiteral(","), false, 2);
        list->AddNumber(part[second].Body()[1].Text(), false, 2);
    }
    list->AddSymbol(QStringLiteral(")"), false, 2);
}

void AddWord(TastNodeWithList *list, TztMatch token, const char *spelling, bool spaceBefore)
{
    token.Text();
    list->AddKeyword(QString::fromLatin1(spelling), spaceBefore, 2);
}

/// [ VARYING ] after a character or bit type.
void AddVarying(TastNodeWithList *list, TztMatch varying)
{
    if (varying.Present())
        AddWord(list, varying.Body(), "Varying", true);
}

void BuildStandardType(TztBuild &b, TztMatch m, TastNodeWithList *list)
{
    TztMatch g = m.Body();
    switch (m.Alt()) {
    case 0: {   // INT | INTEGER | SMALLINT | REAL | DOUBLE PRECISION | DATE
        static const char *const words[] = {"Int", "Integer", "SmallInt", "Real", "", "Date"};
        if (m.Body().Alt() == 4) {
            TztMatch d = g.Body();
            AddWord(list, d[0], "Double", false);
            AddWord(list, d[1], "Precision", true);
        } else {
            AddWord(list, g.Body(), words[g.Alt()], false);
        }
        return;
    }
    case 1: {   // character and bit types, FLOAT, with an optional length
        TztMatch type = g[0];
        TztMatch t = type.Body();
        switch (type.Alt()) {
        case 0:
            if (t[0].Present()) {
                AddWord(list, t[0].Body(), "National", false);
                list->AddSpace(2);
            }
            AddWord(list, t[1].Body(), t[1].Alt() == 0 ? "Char" : "Character", false);
            AddVarying(list, t[2]);
            break;
        case 1:
            AddWord(list, t, "VarChar", false);
            break;
        case 2:
            AddWord(list, t[0], "NChar", false);
            AddVarying(list, t[1]);
            break;
        case 3:
            AddWord(list, t[0], "Bit", false);
            AddVarying(list, t[1]);
            break;
        default:
            AddWord(list, t, "Float", false);
            break;
        }
        if (g[1].Present())
            AddPrecision(list, g[1].Body(), 1);
        return;
    }
    case 2: {   // DECIMAL | DEC | NUMERIC [ "(" p [ "," s ] ")" ]
        static const char *const words[] = {"Decimal", "Dec", "Numeric"};
        AddWord(list, g[0].Body(), words[g[0].Alt()], false);
        if (g[1].Present())
            AddPrecision(list, g[1].Body(), 1, 2);
        return;
    }
    case 3: {   // TIME | TIMESTAMP [ "(" p ")" ] [ WITH TIME ZONE ]
        AddWord(list, g[0].Body(), g[0].Alt() == 0 ? "Time" : "TimeStamp", false);
        if (g[1].Present())
            AddPrecision(list, g[1].Body(), 1);
        if (g[2].Present()) {
            TztMatch w = g[2].Body();
            AddWord(list, w[0], "With", true);
            AddWord(list, w[1], "Time", true);
            AddWord(list, w[2], "Zone", true);
        }
        return;
    }
    default: {   // INTERVAL
        AddWord(list, g[0], "Interval", false);
        list->AddSpace(2);
        TztMatch fields = g[1];
        if (fields.Alt() == 0) {
            TztMatch f = fields.Body();
            b.Node(f[0], list);
            list->AddSpace(2);
            AddWord(list, f[1], "To", true);
            list->AddSpace(2);
            b.Node(f[2], list);
        } else {
            b.Node(fields.Body(), list);
        }
        return;
    }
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
    BuildStandardType(b, m.Body(), list);
    return type;
}

TastNode *BuildUserType(TztBuild &b, TztMatch m, TastNode *)
{
    auto *type = new TSQLTypeUser(Ctx(b));
    type->TypeName = b.Node(m);
    return type;
}

TastNode *BuildIntervalLeadingField(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *list = static_cast<TastNodeWithList *>(target);
    list->AddItem(b.Node(m[0]));
    if (m[1].Present())
        AddPrecision(list, m[1].Body(), 1);
    return nullptr;
}

TastNode *BuildIntervalTrailingField(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *list = static_cast<TastNodeWithList *>(target);
    if (m.Alt() == 0) {
        list->AddItem(b.Node(m.Body()));
        return nullptr;
    }
    TztMatch s = m.Body();
    AddWord(list, s[0], "Second", false);
    if (s[1].Present())
        AddPrecision(list, s[1].Body(), 1);
    return nullptr;
}

TastNode *BuildIntervalSingleField(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *list = static_cast<TastNodeWithList *>(target);
    TztMatch s = m.Body();
    if (m.Alt() == 0) {
        list->AddItem(b.Node(s[0]));
        if (s[1].Present())
            AddPrecision(list, s[1].Body(), 1);
        return nullptr;
    }
    AddWord(list, s[0], "Second", false);
    if (s[1].Present())
        AddPrecision(list, s[1].Body(), 1, 2);
    return nullptr;
}

// ---- the grammar ------------------------------------------------------------------------

/// "(" int_number ")"
TztRule Precision()
{
    return Seq({T(sqLParen), T(sqIntNumber), T(sqRParen)});
}

/// "(" int_number [ "," int_number ] ")"
TztRule PrecisionAndScale()
{
    return Seq({T(sqLParen), T(sqIntNumber),
                Opt(Seq({T(sqComma), T(sqIntNumber)})).Absent(KeepIfNext(sqRParen)),
                T(sqRParen)});
}

TztGrammar *MakeGrammar()
{
    auto *g = new TztGrammar();
    const TztKindSet &ident = IdentifierStart();

    // Names.
    g->Rule(spIdentifier, "Identifier",
            Choice({T(sqIdent), T(sqDQuoteIdent), P(spKeywordAsIdentifier)}), BuildIdentifier);
    g->Rule(spKeywordAsIdentifier, "KeywordAsIdentifier",
            Tokens({sqAvg, sqMax, sqMin, sqSum, sqCount, sqTrue, sqFalse}));
    g->Rule(spQualifiedName, "QualifiedName",
            Seq({Rep(Seq({P(spIdentifier), T(sqDot)})).Absent(KeepIfNextIn(ident)),
                 P(spIdentifier)}),
            Builders::QualifiedName);

    // Expressions.
    g->Rule(spExpression, "Expression", P(spAdditiveExpression), Builders::PassThrough);
    g->Rule(spAdditiveExpression, "AdditiveExpression",
            Seq({P(spMultiplicativeExpression),
                 Rep(Seq({Tokens({sqPlus, sqMinus, sqConcat}), P(spMultiplicativeExpression)}))
                     .Deepens()}),
            Builders::BinaryLevel);
    g->Rule(spMultiplicativeExpression, "MultiplicativeExpression",
            Seq({P(spPrefixExpression),
                 Rep(Seq({Tokens({sqStar, sqSlash, sqPercent}), P(spPrefixExpression)}))
                     .Deepens()}),
            Builders::BinaryLevel);
    g->Rule(spPrefixExpression, "PrefixExpression",
            Choice({Seq({Tokens({sqMinus, sqPlus, sqTilde}), P(spPrefixExpression)}),
                    P(spPrimaryExpression)}),
            Builders::PrefixExpression);
    g->Rule(spPrimaryExpression, "PrimaryExpression",
            Choice({Seq({T(sqLParen), P(spExpression), T(sqRParen)}),
                    P(spConstant),
                    P(spColumnReference),
                    P(spFunctionCall),
                    Seq({T(sqLParen), P(spSubSelect), T(sqRParen)}),
                    P(spCaseExpression),
                    P(spCastExpression),
                    P(spExtractExpression),
                    P(spSubstringExpression),
                    Seq({T(sqQuestion), Opt(T(sqIntNumber))}),
                    Seq({T(sqColon), Choice({P(spIdentifier), T(sqIntNumber)})})}),
            BuildPrimaryExpression);
    g->Rule(spConstant, "Constant",
            Choice({T(sqIntNumber), T(sqRealNumber), T(sqNull), P(spStringLiteral),
                    T(sqHexNumber), T(sqOdbcDateTime), T(sqCurrentTimestamp), T(sqCurrentUser),
                    T(sqSessionUser), T(sqSystemUser)}),
            BuildConstant);
    g->Rule(spStringLiteral, "StringLiteral", T(sqString), Builders::StringLiteral);
    // [ [ [ [ Identifier "." ] Identifier "." ] Identifier "." ] Identifier "." ] Identifier
    TztRule columnPrefix = Opt(Seq({P(spIdentifier), T(sqDot)})).Absent(KeepIfNextIn(ident));
    for (int i = 0; i < 3; ++i)
        columnPrefix = Opt(Seq({columnPrefix, P(spIdentifier), T(sqDot)}))
                           .Absent(KeepIfNextIn(ident));
    g->Rule(spColumnReference, "ColumnReference", Seq({columnPrefix, P(spIdentifier)}),
            BuildColumnReference);

    // Search conditions.
    g->Rule(spSearchCondition, "SearchCondition",
            Seq({P(spAndCondition), Rep(Seq({T(sqOr), P(spAndCondition)}))}),
            Builders::OrList);
    g->Rule(spAndCondition, "AndCondition",
            Seq({P(spNotCondition), Rep(Seq({T(sqAnd), P(spNotCondition)}))}),
            Builders::AndList);
    g->Rule(spNotCondition, "NotCondition",
            Choice({Alt(Seq({T(sqNot), P(spNotCondition)}))
                        .Drop(DropIfSecondNextIn({sqLike, sqBetween, sqIn})),
                    P(spPredicate)}),
            Builders::NotCondition);
    const TztRule leftOperand =
        Choice({Alt(Empty()).Gate(LeftOperandImplied).Keep(KeepIfNextIn(TailStart())),
                P(spExpression)});
    const TztRule tail = Choice({
        Alt(Seq({T(sqEq), Tokens({sqTrue, sqFalse})})).Gate(LeftOperandImplied),
        Seq({P(spComparisonOperator),
             Choice({P(spExpression), P(spQuantifiedSubSelect)})}),
        Seq({T(sqIs), Opt(T(sqNot)).Absent(KeepIfNext(sqNull)), T(sqNull)}),
        Seq({Opt(T(sqNot)).Absent(KeepIfNext(sqLike)), T(sqLike), P(spExpression),
             Opt(Seq({T(sqEscape), P(spExpression)}))}),
        Seq({Opt(T(sqNot)).Absent(KeepIfNext(sqBetween)), T(sqBetween), P(spExpression),
             T(sqAnd), P(spExpression)}),
        Seq({Opt(T(sqNot)).Absent(KeepIfNext(sqIn)), T(sqIn), T(sqLParen),
             Choice({P(spSubSelect), P(spInValueList)}), T(sqRParen)}),
    });
    g->Rule(spPredicate, "Predicate",
            Choice({Seq({T(sqLParen), P(spSearchCondition), T(sqRParen)}),
                    Seq({leftOperand, tail}),
                    Seq({T(sqExists), T(sqLParen), P(spSubSelect), T(sqRParen)})}),
            BuildPredicate);
    g->Rule(spComparisonOperator, "ComparisonOperator",
            Tokens({sqEq, sqNe, sqNe2, sqLe, sqNotGt, sqLt, sqGe, sqNotLt, sqGt}),
            BuildComparisonOperator);
    g->Rule(spQuantifiedSubSelect, "QuantifiedSubSelect",
            Seq({Tokens({sqAll, sqSome, sqAny}), T(sqLParen), P(spSubSelect), T(sqRParen)}),
            Builders::QuantifiedSubSelect);
    g->Rule(spInValueList, "InValueList",
            Seq({P(spExpression), Rep(Seq({T(sqComma), P(spExpression)}))}),
            Builders::ExpressionList);

    // Statements.
    g->Rule(spSelectStatement, "SelectStatement",
            Seq({P(spQueryExpression), Opt(P(spOrderByClause)), Opt(T(sqSemicolon))}),
            BuildSelectStatement);
    g->Rule(spQueryExpression, "QueryExpression",
            Seq({P(spQueryTerm),
                 Rep(Seq({Tokens({sqUnion, sqExcept, sqIntersect}),
                          Opt(T(sqAll)).Absent(KeepIfNextIn({sqSelect, sqLParen})),
                          P(spQueryTerm)}))}),
            BuildQueryExpression);
    g->Rule(spQueryTerm, "QueryTerm",
            Choice({P(spSelectBlock), Seq({T(sqLParen), P(spQueryExpression), T(sqRParen)})}),
            Builders::QueryTerm);
    g->Rule(spSubSelect, "SubSelect", Seq({P(spQueryExpression), Opt(P(spOrderByClause))}),
            Builders::SubSelect);
    g->Rule(spOrderByClause, "OrderByClause",
            Seq({T(sqOrder), T(sqBy), P(spOrderByItem),
                 Rep(Seq({T(sqComma), P(spOrderByItem)}))}),
            Builders::OrderByClause);
    g->Rule(spOrderByItem, "OrderByItem",
            Seq({P(spExpression), Opt(Tokens({sqAsc, sqDesc}))}), Builders::OrderByItem);
    g->Rule(spColumnAlias, "ColumnAlias", Choice({P(spIdentifier), P(spStringLiteral)}),
            Builders::ColumnAlias);

    // The select block.
    g->Rule(spSelectBlock, "SelectBlock",
            Seq({P(spSelectHead), Opt(P(spFromClause)),
                 Opt(Seq({T(sqWhere), P(spSearchCondition)})), Opt(P(spGroupByClause)),
                 Opt(Seq({T(sqHaving), P(spSearchCondition)}))}),
            BuildSelectBlock);
    g->Rule(spSelectHead, "SelectHead",
            Seq({T(sqSelect), Choice({Empty(), T(sqAll), T(sqDistinct)}), P(spSelectList)}),
            BuildSelectHead);
    g->Rule(spSelectList, "SelectList",
            Opt(Seq({P(spSelectItem), Rep(Seq({T(sqComma), P(spSelectItem)}))})),
            Builders::SelectList);
    g->Rule(spSelectItem, "SelectItem",
            Choice({T(sqStar),
                    Seq({P(spColumnAlias), T(sqEq), P(spExpression)}),
                    Seq({P(spDatabaseObject), T(sqDotStar)}),
                    Seq({P(spExpression),
                         Opt(Seq({Opt(T(sqAs)).Absent(KeepIfNextIn(ColumnAliasStart())),
                                  P(spColumnAlias)}))})}),
            Builders::SelectItem);
    g->Rule(spFromClause, "FromClause", Seq({T(sqFrom), Opt(P(spFromItemList))}),
            Builders::FromClause);
    g->Rule(spGroupByClause, "GroupByClause",
            Seq({T(sqGroup), T(sqBy), P(spExpression), Rep(Seq({T(sqComma), P(spExpression)}))}),
            BuildGroupByClause);

    // FROM.
    g->Rule(spFromItemList, "FromItemList", Seq({P(spFromItem), Rep(P(spJoinedItem))}),
            Builders::FromItemList);
    const TztRule joinType = Choice({
        Choice({T(sqInner),
                Seq({Tokens({sqLeft, sqRight, sqFull}),
                     Opt(T(sqOuter)).Absent(KeepIfNext(sqJoin))})}),
        Alt(Empty()).Keep(KeepIfNext(sqJoin)),
    });
    g->Rule(spJoinedItem, "JoinedItem",
            Choice({Seq({T(sqComma), P(spFromItem)}),
                    Seq({T(sqCross), T(sqJoin), P(spFromItem)}),
                    Seq({joinType, T(sqJoin), P(spFromItem),
                         Opt(Seq({P(spJoinedItem),
                                  Rep(P(spJoinedItem)).Absent(KeepIfNext(sqOn))}))
                             .Absent(KeepIfNext(sqOn)),
                         T(sqOn), P(spSearchCondition)})}),
            BuildJoinedItem);
    g->Rule(spFromItem, "FromItem",
            Choice({Seq({T(sqLParen),
                         Choice({Seq({P(spFromItemList), T(sqRParen)}),
                                 Seq({P(spSubSelect), T(sqRParen), P(spObjectAlias)})})}),
                    Seq({P(spDatabaseObject), T(sqLParen), P(spArgumentList), T(sqRParen),
                         Opt(P(spObjectAlias))}),
                    Seq({P(spDatabaseObject), Opt(P(spObjectAlias))})}),
            BuildFromItem);
    TztRule objectPrefix = Opt(Seq({P(spIdentifier), T(sqDot)})).Absent(KeepIfNextIn(ident));
    for (int i = 0; i < 2; ++i)
        objectPrefix = Opt(Seq({objectPrefix, P(spIdentifier), T(sqDot)}))
                           .Absent(KeepIfNextIn(ident));
    g->Rule(spDatabaseObject, "DatabaseObject", Seq({objectPrefix, P(spIdentifier)}),
            BuildDatabaseObject);
    g->Rule(spObjectAlias, "ObjectAlias",
            Seq({Opt(T(sqAs)).Absent(KeepIfNextIn(ident)), P(spIdentifier)}),
            Builders::ObjectAlias);

    // Calls and special forms.
    TztKindSet expressionOrEnd = ExpressionStart();
    expressionOrEnd.Add(sqRParen);
    TztKindSet argumentsStart = expressionOrEnd;
    argumentsStart.Add(sqAll);
    argumentsStart.Add(sqDistinct);
    g->Rule(spFunctionCall, "FunctionCall",
            Seq({Choice({P(spFunctionNameKeyword), P(spQualifiedName)}), T(sqLParen),
                 Choice({T(sqStar),
                         Alt(Seq({Opt(Tokens({sqAll, sqDistinct}))
                                      .Absent(KeepIfNextIn(expressionOrEnd)),
                                  P(spArgumentList)}))
                             .Keep(KeepIfNextIn(argumentsStart))}),
                 T(sqRParen)}),
            Builders::FunctionCall);
    g->Rule(spFunctionNameKeyword, "FunctionNameKeyword",
            Tokens({sqPosition, sqCharLength, sqCharacterLength, sqOctetLength, sqBitLength,
                    sqExtract, sqSubstring, sqUpper, sqLower, sqConvert, sqTranslate, sqTrim,
                    sqCurrentTime, sqCurrentTimestamp, sqNullif, sqCoalesce}),
            BuildFunctionNameKeyword);
    g->Rule(spArgumentList, "ArgumentList",
            Opt(Seq({P(spExpression), Rep(Seq({T(sqComma), P(spExpression)}))})),
            Builders::ArgumentList);
    const TztRule whenValue =
        Seq({T(sqWhen), P(spExpression), T(sqThen), P(spExpression)});
    const TztRule whenCondition =
        Seq({T(sqWhen), P(spSearchCondition), T(sqThen), P(spExpression)});
    const TztKindSet elseOrEnd{sqElse, sqEnd};
    g->Rule(spCaseExpression, "CaseExpression",
            Seq({T(sqCase),
                 Choice({Seq({P(spExpression), whenValue,
                              Rep(whenValue).Absent(KeepIfNextIn(elseOrEnd))}),
                         Seq({whenCondition,
                              Rep(whenCondition).Absent(KeepIfNextIn(elseOrEnd))})}),
                 Opt(Seq({T(sqElse), P(spExpression)})).Absent(KeepIfNext(sqEnd)), T(sqEnd)}),
            Builders::CaseExpression);
    g->Rule(spCastExpression, "CastExpression",
            Seq({T(sqCast), T(sqLParen), P(spExpression), T(sqAs), P(spDataType), T(sqRParen)}),
            Builders::CastExpression);
    g->Rule(spSubstringExpression, "SubstringExpression",
            Seq({T(sqSubstring), T(sqLParen), P(spExpression), T(sqFrom), P(spExpression),
                 Opt(Seq({T(sqFor), P(spExpression)})).Absent(KeepIfNext(sqRParen)),
                 T(sqRParen)}),
            BuildSubstringExpression);
    g->Rule(spExtractExpression, "ExtractExpression", P(spExtractCall), Builders::PassThrough);
    g->Rule(spExtractCall, "ExtractCall",
            Seq({T(sqExtract), T(sqLParen), P(spExtractField), T(sqFrom), P(spExpression),
                 T(sqRParen)}),
            BuildExtractCall);
    g->Rule(spExtractField, "ExtractField",
            Choice({P(spPrimaryDateTimeField), P(spTimeZoneField)}),
            [](TztBuild &b, TztMatch m, TastNode *) { return b.Node(m.Body()); });
    g->Rule(spPrimaryDateTimeField, "PrimaryDateTimeField",
            Choice({P(spDateTimeField), T(sqSecond)}), BuildPrimaryDateTimeField);
    g->Rule(spTimeZoneField, "TimeZoneField", Tokens({sqTimezoneHour, sqTimezoneMinute}),
            BuildTimeZoneField);
    g->Rule(spDateTimeField, "DateTimeField", Tokens({sqYear, sqMonth, sqDay, sqHour, sqMinute}),
            BuildDateTimeField);

    // Data types.
    g->Rule(spDataType, "DataType",
            Choice({P(spUserType),
                    Choice({
                        Choice({T(sqInt), T(sqInteger), T(sqSmallint), T(sqReal),
                                Seq({T(sqDouble), T(sqPrecision)}), T(sqDate)}),
                        Seq({Choice({Seq({Opt(T(sqNational))
                                              .Absent(KeepIfNextIn({sqChar, sqCharacter})),
                                          Tokens({sqChar, sqCharacter}), Opt(T(sqVarying))}),
                                     T(sqVarchar), Seq({T(sqNchar), Opt(T(sqVarying))}),
                                     Seq({T(sqBit), Opt(T(sqVarying))}), T(sqFloat)}),
                             Opt(Precision())}),
                        Seq({Tokens({sqDecimal, sqDec, sqNumeric}), Opt(PrecisionAndScale())}),
                        Seq({Tokens({sqTime, sqTimestamp}), Opt(Precision()),
                             Opt(Seq({T(sqWith), T(sqTime), T(sqZone)}))}),
                        Seq({T(sqInterval),
                             Choice({Seq({P(spIntervalLeadingField), T(sqTo),
                                          P(spIntervalTrailingField)}),
                                     P(spIntervalSingleField)})}),
                    })}),
            BuildDataType);
    g->Rule(spUserType, "UserType", P(spQualifiedName), BuildUserType);
    g->Rule(spIntervalLeadingField, "IntervalLeadingField",
            Seq({P(spDateTimeField), Opt(Precision())}), BuildIntervalLeadingField);
    g->Rule(spIntervalTrailingField, "IntervalTrailingField",
            Choice({P(spDateTimeField), Seq({T(sqSecond), Opt(Precision())})}),
            BuildIntervalTrailingField);
    g->Rule(spIntervalSingleField, "IntervalSingleField",
            Choice({Seq({P(spDateTimeField), Opt(Precision())}),
                    Seq({T(sqSecond), Opt(PrecisionAndScale())})}),
            BuildIntervalSingleField);

    g->Entry(etSelectStatement, spSelectStatement);
    g->Entry(etObjectName, spDatabaseObject);
    g->Entry(etExpression, spExpression);
    g->Entry(etSelectItem, spSelectItem);
    g->Entry(etSearchCondition, spSearchCondition);
    g->Entry(etFromObject, spFromItem);
    g->Entry(etIdentifier, spIdentifier);
    g->Finalize();
    return g;
}

} // namespace

const TztGrammar &SQL92Grammar()
{
    static const TztGrammar *grammar = MakeGrammar();
    return *grammar;
}

SQL92Parser::SQL92Parser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : TztGrammarParser(SQL92Grammar(), scanner, context)
{
}

} // namespace Qb
