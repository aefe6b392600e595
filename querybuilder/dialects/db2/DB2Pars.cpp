#include "querybuilder/dialects/db2/DB2Pars.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztGrammarBuilders.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/db2/DB2Scan.h"

#include <algorithm>

namespace Qb {

namespace {

using namespace Qb::G;

// ---- keyword sets -----------------------------------------------------------------------

/// The date-time unit words: keywords, but never names.
const int kUnitWords[] = {dbYear,   dbYears,   dbMonth,       dbMonths,      dbDay,
                          dbDays,   dbHour,    dbHours,       dbMinute,      dbMinutes,
                          dbSecond, dbSeconds, dbMicrosecond, dbMicroseconds};

std::vector<int> NonReservedKinds()
{
    std::vector<int> kinds;
    for (int kind = dbAvg; kind <= dbWithin; ++kind)
        if (std::find(std::begin(kUnitWords), std::end(kUnitWords), kind) == std::end(kUnitWords))
            kinds.push_back(kind);   // END-EXEC (144) is one of them
    return kinds;
}

TztKindSet IdentifierStart()
{
    TztKindSet set = DB2NonReservedKeywords();
    set.Add(dbIdent);
    set.Add(dbDQuoteIdent);
    return set;
}

// ---- hooks ------------------------------------------------------------------------------

bool NotBuiltYet(const TztBaseParser &)
{
    return false;
}

/// A production whose rules are not written yet: no text reads through it.
TztRule NotYetWritten()
{
    return Choice({Alt(T(dbNoSym)).Gate(NotBuiltYet)});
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

/// [ [ ... [ Identifier "." ] ... ] Identifier "." ] Identifier into \a name.
TastNode *FillDottedName(TztBuild &b, TztMatch m, TSQLQualifiedName *name)
{
    Builders::AppendNestedParts(b, m[0], name);
    name->AppendPart(b.Node(m[1]));
    return name;
}

TastNode *BuildQualifiedObjectName(TztBuild &b, TztMatch m, TastNode *target)
{
    return FillDottedName(b, m,
                          target ? static_cast<TSQLQualifiedName *>(target)
                                 : new TSQLDatabaseObject(Ctx(b)));
}

TastNode *BuildQualifiedColumnName(TztBuild &b, TztMatch m, TastNode *target)
{
    return FillDottedName(b, m,
                          target ? static_cast<TSQLQualifiedName *>(target)
                                 : new TSQLObjectColumn(Ctx(b)));
}

TastNode *BuildDatetimeFunctionName(TztBuild &b, TztMatch m, TastNode *)
{
    static const char *const words[] = {"Day",    "Days",   "Hour",   "Microsecond",
                                        "Minute", "Month",  "Second", "Year"};
    m.Body().Text();
    auto *name = new TSQLQualifiedName(Ctx(b));
    name->AppendPart(new TastTokenBuiltin(Ctx(b), QString::fromLatin1(words[m.Alt()])));
    return name;
}

// ---- builders: expressions --------------------------------------------------------------

TastNode *BuildAdditiveExpression(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TastNode *result = b.Node(m[0]);
    for (TztMatch it : m[1]) {
        TztMatch s = it.Body();
        const QString op = it.Alt() == 0 ? s[0].Text() : (s[0].Text(), QStringLiteral("Concat"));
        result = new TSQLExpressionOperatorBinary(c, result, new TSQLOperator(c, op),
                                                  b.Node(s[1]));
    }
    return result;
}

TastNode *BuildDurationOperand(TztBuild &b, TztMatch m, TastNode *)
{
    static const char *const units[] = {"Year",    "Years",        "Month",  "Months", "Day",
                                        "Days",    "Hour",         "Hours",  "Minute", "Minutes",
                                        "Second",  "Seconds",      "Microsecond",
                                        "Microseconds"};
    TastNode *primary = b.Node(m[0]);
    if (!m[1].Present())
        return primary;
    TztBaseSQLContext *c = Ctx(b);
    auto *node = new TSQLExpressionNodesList(c);
    auto *list = new TastNodeWithList(c);
    node->ListNode = list;
    list->AddItem(primary);
    list->AddSpace(2);
    TztMatch unit = m[1].Body();
    unit.Body().Text();
    list->AddKeyword(QString::fromLatin1(units[unit.Alt()]), false, 3);
    return node;
}

TastNode *NewParameter(TztBaseSQLContext *c, const QString &marker, TastNode *name)
{
    auto *parameter = new TSQLExpressionParameter(c);
    parameter->Prefix = new TastTokenSymbol(c, marker);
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
    default:   // constant or register, calls, CASE, CAST, SUBSTRING: their own node
        return b.Node(s);
    }
}

// The built-in words of the special registers, a space between two words.
const char *const kCurrentRegisters[] = {"Client_Acctng",
                                         "Client_ApplName",
                                         "Client_UserId",
                                         "Client_WrkStnName",
                                         "Date",
                                         "DBPartitionNum",
                                         "Default Transform Group",
                                         "Degree",
                                         "Explain Mode",
                                         "Explain Snapshot",
                                         "Federated Asynchrony",
                                         "Implicit XMLParse Option",
                                         "Isolation",
                                         "Lock Timeout",
                                         "Maintained Table Types For Optimization",
                                         "Package Path",
                                         "Path",
                                         "Query Optimization",
                                         "Refresh Age",
                                         "Schema",
                                         "Server",
                                         "Time",
                                         "TimeStamp",
                                         "TimeZone",
                                         "User"};
const char *const kOtherRegisters[] = {
    "Client Acctng",  "Client ApplName",   "Client UserId",    "Client WrkStnName",
    "Current_Date",   "Current_Path",      "Current_Schema",   "Current_Server",
    "Current_Time",   "Current_TimeStamp", "Current_TimeZone", "Current_User",
    "Session_User",   "User",              "System_User"};

void AddRegisterWords(TSQLExpressionConstant *constant, const QString &words)
{
    bool first = true;
    for (const QString &word : words.split(u' ')) {
        if (!first)
            constant->AddSpace(2);
        constant->AddBuiltin(word);
        first = false;
    }
}

/// Passes over every token of a match (the words of a register).
void SkipTokens(TztMatch m)
{
    if (m.IsToken()) {
        m.Token();
        return;
    }
    if (m.Count() == 0 && !m.IsCall()) {
        return;
    }
    for (TztMatch child : m)
        SkipTokens(child);
}

TastNode *BuildConstantOrRegister(TztBuild &b, TztMatch m, TastNode *)
{
    auto *constant = new TSQLExpressionConstant(Ctx(b));
    const int alt = m.Alt();
    TztMatch s = m.Body();
    switch (alt) {
    case 0:
    case 1:
    case 4:
        constant->AddNumber(s.Text());
        break;
    case 2:
        s.Text();
        constant->AddKeyword(QStringLiteral("Null"));
        break;
    case 3:
        constant->AddItem(b.Node(s));
        break;
    case 5:
        constant->AddString(s.Text());
        break;
    case 6:
        SkipTokens(s);
        AddRegisterWords(constant, QStringLiteral("Current ")
                                       + QString::fromLatin1(kCurrentRegisters[s[1].Alt()]));
        break;
    default:
        SkipTokens(s);
        AddRegisterWords(constant, QString::fromLatin1(kOtherRegisters[alt - 7]));
        break;
    }
    return constant;
}

// ---- grammar pieces ---------------------------------------------------------------------

/// [ [ [ Identifier "." ] Identifier "." ] ... ]: \a depth nested qualifiers, each present or
/// absent only before a name.
TztRule Qualifiers(int depth, const TztKindSet &identStart)
{
    TztRule inner = Seq({P(dpIdentifier), T(dbDot)});
    TztRule group = Opt(inner).Absent(KeepIfNextIn(identStart));
    for (int i = 1; i < depth; ++i)
        group = Opt(Seq({group, P(dpIdentifier), T(dbDot)})).Absent(KeepIfNextIn(identStart));
    return group;
}

/// CURRENT followed by a register word: the column current with an alias ranks below it.
bool CurrentBeforeRegisterWord(const TztBaseParser &parser, int next)
{
    static const TztKindSet words = {
        dbClientAcctng, dbClientApplname, dbClientUserid, dbClientWrkstnname, dbDate,
        dbDbpartitionnum, dbDefault, dbDegree, dbExplain, dbFederated, dbImplicit, dbIsolation,
        dbLock, dbMaintained, dbPackage, dbPath, dbQuery, dbRefresh, dbSchema, dbServer, dbTime,
        dbTimestamp, dbTimezone, dbUser};
    const TztBaseScanner *scanner = parser.Scanner();
    return next + 1 < scanner->GetTokenCount() && scanner->GetToken(next).Kind == dbCurrent
           && words.Contains(scanner->GetToken(next + 1).Kind);
}

TztGrammar *MakeDB2Grammar()
{
    auto *g = new TztGrammar();
    const TztKindSet ident = IdentifierStart();

    // Keywords as names.
    const std::vector<int> nonReserved = NonReservedKinds();
    std::vector<TztRule> nonReservedTokens;
    for (int kind : nonReserved)
        nonReservedTokens.push_back(T(kind));
    g->Rule(dpNonReservedKeyword, "NonReservedKeyword", Choice(nonReservedTokens));
    g->Rule(dpDatetimeFunctionName, "DatetimeFunctionName",
            Tokens({dbDay, dbDays, dbHour, dbMicrosecond, dbMinute, dbMonth, dbSecond, dbYear}),
            BuildDatetimeFunctionName);

    // Names.
    g->Rule(dpIdentifier, "Identifier",
            Choice({T(dbIdent), T(dbDQuoteIdent), P(dpNonReservedKeyword)}), BuildIdentifier);
    g->Rule(dpQualifiedColumnName, "QualifiedColumnName",
            Seq({Qualifiers(4, ident), P(dpIdentifier)}), BuildQualifiedColumnName);
    g->Rule(dpQualifiedObjectName, "QualifiedObjectName",
            Seq({Qualifiers(3, ident), P(dpIdentifier)}), BuildQualifiedObjectName);

    // Expressions.
    g->Rule(dpExpression, "Expression", P(dpAdditiveExpression), Builders::PassThrough);
    g->Rule(dpAdditiveExpression, "AdditiveExpression",
            Seq({P(dpMultiplicativeExpression),
                 Rep(Choice({Seq({Tokens({dbPlus, dbMinus, dbDoubleBar}),
                                  P(dpMultiplicativeExpression)}),
                             Seq({T(dbConcat), P(dpMultiplicativeExpression)})}))
                     .Deepens()}),
            BuildAdditiveExpression);
    g->Rule(dpMultiplicativeExpression, "MultiplicativeExpression",
            Seq({P(dpUnaryExpression),
                 Rep(Seq({Tokens({dbStar, dbSlash, dbPercent}), P(dpUnaryExpression)}))
                     .Deepens()}),
            Builders::BinaryLevel);
    g->Rule(dpUnaryExpression, "UnaryExpression",
            Choice({Seq({Tokens({dbMinus, dbPlus, dbTilde}), P(dpUnaryExpression)}),
                    P(dpDurationOperand)}),
            Builders::PrefixExpression);
    g->Rule(dpDurationOperand, "DurationOperand",
            Seq({P(dpPrimaryExpression),
                 Opt(Tokens({dbYear, dbYears, dbMonth, dbMonths, dbDay, dbDays, dbHour, dbHours,
                             dbMinute, dbMinutes, dbSecond, dbSeconds, dbMicrosecond,
                             dbMicroseconds}))}),
            BuildDurationOperand);
    g->Rule(dpArgumentList, "ArgumentList",
            Opt(Seq({P(dpExpression), Rep(Seq({T(dbComma), P(dpExpression)}))})),
            Builders::ArgumentList);

    // Primary expressions and constants.
    g->Rule(dpPrimaryExpression, "PrimaryExpression",
            Choice({Seq({T(dbLParen), P(dpExpression), T(dbRParen)}), P(dpConstantOrRegister),
                    P(dpQualifiedColumnName).Mark(CurrentBeforeRegisterWord),
                    P(dpFunctionCall), Seq({T(dbLParen), P(dpOrderedFullselect), T(dbRParen)}),
                    P(dpOlapFunctionCall), P(dpCaseExpression), P(dpCastExpression),
                    P(dpSubstringExpression), Seq({T(dbQuestion), Opt(T(dbIntNumber))}),
                    Seq({T(dbColon), Choice({P(dpIdentifier), T(dbIntNumber)})})}),
            BuildPrimaryExpression);
    g->Rule(dpConstantOrRegister, "ConstantOrRegister",
            Choice({T(dbIntNumber), T(dbRealNumber), T(dbNull), P(dpStringLiteral),
                    T(dbHexNumber), T(dbDateTimeEscape),
                    Seq({T(dbCurrent),
                         Choice({T(dbClientAcctng), T(dbClientApplname), T(dbClientUserid),
                                 T(dbClientWrkstnname), T(dbDate), T(dbDbpartitionnum),
                                 Seq({T(dbDefault), T(dbTransform), T(dbGroup)}), T(dbDegree),
                                 Seq({T(dbExplain), T(dbMode)}),
                                 Seq({T(dbExplain), T(dbSnapshot)}),
                                 Seq({T(dbFederated), T(dbAsynchrony)}),
                                 Seq({T(dbImplicit), T(dbXmlparse), T(dbOption)}),
                                 T(dbIsolation), Seq({T(dbLock), T(dbTimeout)}),
                                 Seq({T(dbMaintained), T(dbTable), T(dbTypes), T(dbFor),
                                      T(dbOptimization)}),
                                 Seq({T(dbPackage), T(dbPath)}), T(dbPath),
                                 Seq({T(dbQuery), T(dbOptimization)}),
                                 Seq({T(dbRefresh), T(dbAge)}), T(dbSchema), T(dbServer),
                                 T(dbTime), T(dbTimestamp), T(dbTimezone), T(dbUser)})}),
                    Seq({T(dbClient), T(dbAcctng)}), Seq({T(dbClient), T(dbApplname)}),
                    Seq({T(dbClient), T(dbUserid)}), Seq({T(dbClient), T(dbWrkstnname)}),
                    T(dbCurrentDate), T(dbCurrentPath), T(dbCurrentSchema), T(dbCurrentServer),
                    T(dbCurrentTime), T(dbCurrentTimestamp), T(dbCurrentTimezone),
                    T(dbCurrentUser), T(dbSessionUser), T(dbUser), T(dbSystemUser)}),
            BuildConstantOrRegister);
    g->Rule(dpStringLiteral, "StringLiteral", Tokens({dbNString, dbString}),
            Builders::StringLiteral);

    // Function calls, OLAP calls, CASE, CAST, SUBSTRING and data types: hooks until their
    // rules are written.
    for (int production : {dpFunctionCall, dpOlapFunctionCall, dpCaseExpression,
                           dpCastExpression, dpSubstringExpression})
        g->Rule(production, "NotWrittenYet", NotYetWritten());

    // Statement level (rules follow).
    for (int production : {dpSelectStatement, dpOrderedFullselect, dpSelectItem,
                           dpSearchCondition, dpFromObject})
        g->Rule(production, "NotWrittenYet", NotYetWritten());

    g->Entry(etSelectStatement, dpSelectStatement);
    g->Entry(etObjectName, dpQualifiedObjectName);
    g->Entry(etExpression, dpExpression);
    g->Entry(etSelectItem, dpSelectItem);
    g->Entry(etSearchCondition, dpSearchCondition);
    g->Entry(etFromObject, dpFromObject);
    g->Entry(etIdentifier, dpIdentifier);
    g->Finalize();
    return g;
}

} // namespace

const TztKindSet &DB2NonReservedKeywords()
{
    static const TztKindSet set = [] {
        TztKindSet s;
        for (int kind : NonReservedKinds())
            s.Add(kind);
        return s;
    }();
    return set;
}

const TztGrammar &DB2Grammar()
{
    static const TztGrammar *grammar = MakeDB2Grammar();
    return *grammar;
}

DB2Parser::DB2Parser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : TztGrammarParser(DB2Grammar(), scanner, context)
{
}

void DB2Parser::ReorderFinishedPaths(TztWayPointsList *list)
{
    std::vector<TztWayPoint *> paths;
    for (int i = 0; i < list->Count(); ++i)
        paths.push_back(list->GetItem(i));
    std::stable_sort(paths.begin(), paths.end(), [](const TztWayPoint *a, const TztWayPoint *b) {
        return a->GetMarks() < b->GetMarks();
    });
    for (int i = 0; i < list->Count(); ++i)
        list->PutItem(i, paths[size_t(i)]);
}

std::int64_t DB2Parser::PathKey(const TztWayPoint *point) const
{
    return point->GetMarks();
}

} // namespace Qb
