/*
 * Holds the DB2 grammar and the builders that turn parsed text into syntax-tree nodes.
 * MakeDB2Grammar composes the rules from sequences, choices, options and repetitions and ties them
 * to builders, some shared (Builders) and some local. A builder receives the match of its rule,
 * reads the parts by position or by the number of the alternative taken, and calls b.Node to build
 * nested rules, so a rule and its builder must change together. The finished grammar is made once
 * and shared by the parsers. DB2Parser itself adds the ranking of complete readings by their
 * marks.
 */
#include "querybuilder/dialects/db2/DB2Pars.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztGrammarBuilders.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/db2/DB2Scan.h"
#include "querybuilder/dialects/db2/ztDB2SynProvider.h"

#include <algorithm>

namespace Qb {

namespace {

using namespace Qb::G;

// ---- keyword sets -----------------------------------------------------------------------

/// The date-time unit words: keywords, but never names.
const int kUnitWords[] = {dbYear,   dbYears,   dbMonth,       dbMonths,      dbDay,
                          dbDays,   dbHour,    dbHours,       dbMinute,      dbMinutes,
                          dbSecond, dbSeconds, dbMicrosecond, dbMicroseconds};

// Walks the token kinds from dbAvg to dbWithin, so these keywords must stay one unbroken run in
// the enumeration. A keyword added inside the run can be used as a name at once, unless it is also
// listed in kUnitWords.
std::vector<int> NonReservedKinds()
{
    std::vector<int> kinds;
    for (int kind = dbAvg; kind <= dbWithin; ++kind)
        if (std::find(std::begin(kUnitWords), std::end(kUnitWords), kind) == std::end(kUnitWords))
            kinds.push_back(kind);   // END-EXEC (144) is one of them
    return kinds;
}

// The kinds that can begin a name. They must match the three alternatives of the Identifier rule,
// because the look-ahead filters use this set to decide whether an optional part may be left out
// before a name.
TztKindSet IdentifierStart()
{
    TztKindSet set = DB2NonReservedKeywords();
    set.Add(dbIdent);
    set.Add(dbDQuoteIdent);
    return set;
}

// ---- builders: names --------------------------------------------------------------------

TztBaseSQLContext *Ctx(TztBuild &b)
{
    return b.Context();
}

// Alternative 1 is the name in double quotes: the quotes are taken off and the flag true is passed
// along, so "My Col" is stored as My Col. Plain names and keywords used as names keep the text as
// written, with the flag false.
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
    // The qualifiers go in before the last part to keep the written order: for a.b.c, m[0] holds a
    // and b, nested, and m[1] holds c.
    Builders::AppendNestedParts(b, m[0], name);
    name->AppendPart(b.Node(m[1]));
    return name;
}

// Fills the target when the caller hands one in, otherwise a new TSQLDatabaseObject. The cast is
// unchecked, so a target must be a TSQLQualifiedName.
TastNode *BuildQualifiedObjectName(TztBuild &b, TztMatch m, TastNode *target)
{
    return FillDottedName(b, m,
                          target ? static_cast<TSQLQualifiedName *>(target)
                                 : new TSQLDatabaseObject(Ctx(b)));
}

// Works as the object-name builder does, but makes a TSQLObjectColumn by default.
// BuildPrimaryExpression passes its own node as the target.
TastNode *BuildQualifiedColumnName(TztBuild &b, TztMatch m, TastNode *target)
{
    return FillDottedName(b, m,
                          target ? static_cast<TSQLQualifiedName *>(target)
                                 : new TSQLObjectColumn(Ctx(b)));
}

TastNode *BuildDatetimeFunctionName(TztBuild &b, TztMatch m, TastNode *)
{
    // Indexed by the alternative number, so the order must be that of the token list in the
    // DatetimeFunctionName rule: DAY is 0, DAYS 1, YEAR 7.
    static const char *const words[] = {"Day",    "Days",   "Hour",   "Microsecond",
                                        "Minute", "Month",  "Second", "Year"};
    // The text is not used; the call passes over the token, and the name is written with the
    // spelling of the table.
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
    // Folds the operands from the left: a + b - c starts as a, becomes (a + b) and then ((a + b) -
    // c). Subtraction depends on this grouping.
    for (TztMatch it : m[1]) {
        TztMatch s = it.Body();
        // Alternative 0 is one of the symbols and keeps its text. Alternative 1 is the word
        // CONCAT: the comma operator reads the token, drops its text and yields the fixed spelling
        // "Concat", whatever the case in the source.
        const QString op = it.Alt() == 0 ? s[0].Text() : (s[0].Text(), QStringLiteral("Concat"));
        result = new TSQLExpressionOperatorBinary(c, result, new TSQLOperator(c, op),
                                                  b.Node(s[1]));
    }
    return result;
}

TastNode *BuildDurationOperand(TztBuild &b, TztMatch m, TastNode *)
{
    // Must keep the order of the unit tokens in the DurationOperand rule, since the alternative
    // number is the index: YEAR is 0, DAYS 5, MICROSECONDS 13.
    static const char *const units[] = {"Year",    "Years",        "Month",  "Months", "Day",
                                        "Days",    "Hour",         "Hours",  "Minute", "Minutes",
                                        "Second",  "Seconds",      "Microsecond",
                                        "Microseconds"};
    TastNode *primary = b.Node(m[0]);
    // Without a unit word the operand is passed up unchanged, so ordinary expressions gain no
    // extra node. With one, 3 DAYS becomes a list of the number, a space and the keyword Days.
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

// Makes a parameter from its marker and its name. The name may be null, which is how a bare "?" is
// represented.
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
    // The case numbers are positions in the Choice of the PrimaryExpression rule, counted from 0.
    // An alternative inserted there shifts those after it, and the default branch would then take
    // forms that need their own case.
    switch (m.Alt()) {
    case 0:
        return NewWithOperand<TSQLExpressionBrackets>(c, b.Node(s[1]));
    case 2: {
        auto *column = new TSQLExpressionColumn(c);
        // The name is attached to the column first and filled afterwards: b.Node hands it as the
        // target to BuildQualifiedColumnName, which appends the parts to it.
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
        // "?" alone gives a null name, while ?3 gives the number 3 as the name.
        return NewParameter(c, QStringLiteral("?"),
                            s[1].Present() ? new TastTokenNumber(c, s[1].Body().Text()) : nullptr);
    case 10: {
        // After the colon stands either an identifier, built by its own rule, or an integer:
        // :total and :1 both become parameters with the marker ":".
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
// Entry i belongs to alternative i + 7 of the ConstantOrRegister rule: Client Acctng is
// alternative 7, Current_Date 11 and System_User 21. A word with an underscore is one token in SQL
// and stays one word here.
const char *const kOtherRegisters[] = {
    "Client Acctng",  "Client ApplName",   "Client UserId",    "Client WrkStnName",
    "Current_Date",   "Current_Path",      "Current_Schema",   "Current_Server",
    "Current_Time",   "Current_TimeStamp", "Current_TimeZone", "Current_User",
    "Session_User",   "User",              "System_User"};

// Splits at the spaces and puts a space node between two words, not before the first: "Current
// Lock Timeout" gives three built-in words and two spaces.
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
    // Recursion ends at single tokens; a sequence such as EXPLAIN MODE is walked child by child,
    // in written order.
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
    // The shared helper has to take alternatives 0 to 5, the numbers, NULL, strings, hex numbers
    // and date-time escapes. The switch below knows only 6 and a default that subtracts 7, so a
    // smaller number arriving there would index before the table.
    if (Builders::AddCommonConstant(b, m, constant))
        return constant;
    switch (alt) {
    case 6:
        // The words come from the table and not from the source, so the tokens are only passed
        // over. In CURRENT LOCK TIMEOUT, s[1] is alternative 13, which selects "Lock Timeout".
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

// ---- builders: statement level ----------------------------------------------------------

template <class T>
T *ExtenderOf(TastNode *node)
{
    // The result is never null, so callers use it without a test. A context whose provider does
    // not attach the extender ends in the exception; callers therefore ask for it only after a DB2
    // clause was really read.
    T *extender = node->ExtenderAs<T>();
    if (!extender)   // the DB2 provider attaches it to every node of these classes
        throw Exception(QStringLiteral("A DB2 clause was read but the node has no DB2 extender"));
    return extender;
}

TastNode *BuildSelectStatement(TztBuild &b, TztMatch m, TastNode *)
{
    auto *statement = new TSQLSelectStatement(Ctx(b));
    // Holds the statement while nested builders run, since ExtenderOf can throw. release() gives
    // it to the caller only when it is complete.
    TastPtr<TSQLSelectStatement> owned(statement);
    if (m[0].Present())
        statement->WithClause = b.NodeAs<TSQLWithClause>(m[0].Body());
    // The statement itself is the target: the fullselect is built into it and not into a node of
    // its own.
    b.Node(m[1], statement);
    if (m[2].Present())
        statement->OrderBy = b.NodeAs<TSQLOrderByClause>(m[2].Body());
    // A statement without these three clauses never asks for the extender, so plain SELECT text
    // does not depend on it.
    const bool db2Clauses = m[3].Present() || m[4].Present() || m[5].Present();
    if (db2Clauses) {
        auto *extender = ExtenderOf<TDB2SQLSelectStatementExtender>(statement);
        // Two steps down: the option holds a choice, and the choice holds either the FOR UPDATE or
        // the read-only rule. Both land in the same field because at most one of them can be
        // written.
        if (m[3].Present())
            extender->ForClause = b.Node(m[3].Body().Body());
        if (m[4].Present())
            extender->OptimizeForClause = b.NodeAs<TDB2SQLOptimizeForClause>(m[4].Body());
        if (m[5].Present())
            extender->IsolationClause = b.NodeAs<TDB2SQLIsolationClause>(m[5].Body());
    }
    // The closing semicolon is passed over and leaves no node in the tree.
    if (m[6].Present())
        m[6].Body().Token();
    return owned.release();
}

TastNode *BuildWithClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new TSQLWithClause(Ctx(b));
    clause->AddItem(b.Node(m[1]));
    // In a repetition it[0] is the comma and it[1] the item; the other list builders here read
    // their repetitions the same way.
    for (TztMatch it : m[2])
        clause->AddItem(b.Node(it[1]));
    return clause;
}

TastNode *BuildColumnNameList(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *list = new TastAliasExpressionsList(c);
    // A new alias node is the target for each name, so (a, b) becomes a list of two aliases that
    // carry names without expressions.
    list->AddItem(b.Node(m[0], new TSQLAliasExpression(c)));
    for (TztMatch it : m[1])
        list->AddItem(b.Node(it[1], new TSQLAliasExpression(c)));
    return list;
}

TastNode *BuildSortKey(TztBuild &b, TztMatch m, TastNode *)
{
    auto *item = new TSQLOrderByItem(Ctx(b));
    item->Expression = b.Node(m[0]);
    // ASC is alternative 0 and DESC 1. With neither word Descending is not touched, so a sort key
    // without a direction and one with ASC differ only by the default of the field.
    if (m[1].Present()) {
        m[1].Body().Token();
        item->Descending = m[1].Body().Alt() == 1;
    }
    if (m[2].Present()) {
        TztMatch nulls = m[2].Body();
        nulls[1].Token();
        // NULLS FIRST is stored as 1 and NULLS LAST as 2. Without a NULLS part the field keeps its
        // default.
        item->NullsOrder = nulls[1].Alt() == 0 ? 1 : 2;
    }
    return item;
}

TastNode *BuildForUpdateClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new TDB2SQLForUpdateClause(Ctx(b));
    // FOR UPDATE without OF gives a clause with no items. With OF, the column names follow in
    // written order.
    if (m[2].Present()) {
        TztMatch of = m[2].Body();
        clause->AddItem(b.Node(of[1]));
        for (TztMatch it : of[2])
            clause->AddItem(b.Node(it[1]));
    }
    return clause;
}

TastNode *BuildReadOnlyClause(TztBuild &b, TztMatch m, TastNode *)
{
    m[1].Token();
    // READ and FETCH get separate node classes, so the tree keeps which of the two words was
    // written.
    if (m[1].Alt() == 0)
        return new TDB2SQLForReadOnlyClause(Ctx(b));
    return new TDB2SQLForFetchOnlyClause(Ctx(b));
}

TastNode *BuildOptimizeForClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new TDB2SQLOptimizeForClause(Ctx(b));
    clause->RowCount = new TastTokenNumber(Ctx(b), m[2].Text());
    // ROW or ROWS is passed over and not stored; the tree does not tell the two spellings apart.
    m[3].Token();
    return clause;
}

TastNode *BuildIsolationClause(TztBuild &b, TztMatch m, TastNode *)
{
    // Both tables follow the token order of the IsolationClause rule. WITH RS USE AND KEEP UPDATE
    // LOCKS has level alternative 1 and lock alternative 1, which gives RS and Update.
    static const char *const levels[] = {"RR", "RS", "CS", "UR"};
    static const char *const locks[] = {"Share", "Update", "Exclusive"};
    TztBaseSQLContext *c = Ctx(b);
    auto *clause = new TDB2SQLIsolationClause(c);
    m[1].Token();
    clause->IsolationLevel = new TastTokenKeyword(c, QString::fromLatin1(levels[m[1].Alt()]));
    if (m[2].Present()) {
        // Index 3 is the lock word, after USE, AND and KEEP; LOCKS follows it at index 4.
        TztMatch lock = m[2].Body()[3];
        lock.Token();
        clause->LockMode = new TastTokenKeyword(c, QString::fromLatin1(locks[lock.Alt()]));
    }
    return clause;
}

// ---- builders: the SELECT block ---------------------------------------------------------

TastNode *BuildSubselect(TztBuild &b, TztMatch m, TastNode *)
{
    auto *block = new TSQLSubQuerySelectExpression(Ctx(b));
    TastPtr<TSQLSubQuerySelectExpression> owned(block);
    // The select clause writes its mode and items straight into this block, which is passed as the
    // target.
    b.Node(m[0], block);
    block->FromClause = b.NodeAs<TSQLFromGroup>(m[1]);
    // Index 1 of the option is the condition; index 0 is the word WHERE. HAVING is read the same
    // way.
    if (m[2].Present())
        block->WhereCondition = b.Node(m[2].Body()[1]);
    if (m[3].Present())
        block->GroupBy = b.NodeAs<TSQLGroupByList>(m[3].Body());
    if (m[4].Present())
        block->HavingCondition = b.Node(m[4].Body()[1]);
    if (m[5].Present()) {
        TztMatch closing = m[5].Body();
        TztMatch fetch = closing.Body();
        // Alternative 0 is ORDER BY followed by FETCH FIRST, alternative 1 is FETCH FIRST alone.
        // An ORDER BY with no FETCH FIRST is not part of the block by this rule: the enclosing
        // statement or subquery takes it.
        if (closing.Alt() == 0) {
            block->OrderBy = b.NodeAs<TSQLOrderByClause>(fetch[0]);
            fetch = fetch[1];
        }
        ExtenderOf<TDB2SubQuerySelectExpressionExtender>(block)->FetchFirst =
            b.NodeAs<TSQLFetchFirst>(fetch);
    }
    return owned.release();
}

// Needs the SELECT block as its target and returns that same block; the cast is unchecked and
// there is no fallback for null, unlike in the name builders.
TastNode *BuildSelectClause(TztBuild &b, TztMatch m, TastNode *target)
{
    auto *block = static_cast<TSQLSubQuerySelectExpression *>(target);
    // Alternative 0 is the empty mode: SelectMode stays unset, so a plain SELECT remains distinct
    // from a written SELECT ALL.
    if (m[1].Alt() == 1)
        block->SelectMode = new TSQLSubQuerySelectModeAll(Ctx(b));
    else if (m[1].Alt() == 2)
        block->SelectMode = new TSQLSubQuerySelectModeDistinct(Ctx(b));
    if (m[1].Alt() != 0)
        m[1].Body().Token();
    block->SelectItems = b.NodeAs<TSQLSelectItems>(m[2]);
    return block;
}

TastNode *BuildFetchFirstClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *clause = new TSQLFetchFirst(Ctx(b));
    // Alternative 0 is the form without a number, FETCH FIRST ROW ONLY, which leaves RowCount
    // unset. FETCH FIRST 5 ROWS ONLY stores 5.
    if (m[2].Alt() == 1)
        clause->RowCount = new TastTokenNumber(Ctx(b), m[2].Body().Text());
    m[3].Token();
    return clause;
}

// Builds a flat list that holds keywords, commas and spaces as well as the rows. The parentheses
// around the whole clause are not part of it: BuildFromObject adds them.
TastNode *BuildValuesClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TastNodeWithList(Ctx(b));
    list->AddKeyword(QStringLiteral("Values"), false, 3);
    list->AddSpace(2);
    list->AddItem(b.Node(m[1]));
    for (TztMatch it : m[2]) {
        list->AddSymbol(QStringLiteral(","), false, 3);
        list->AddSpace(2);
        list->AddItem(b.Node(it[1]));
    }
    return list;
}

TastNode *BuildValuesRow(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TastNodeWithList(Ctx(b));
    TztMatch s = m.Body();
    // A single expression is a row without parentheses of its own. The other alternative writes
    // them into the list: (1, 2) gives "(", 1, ",", a space, 2 and ")".
    if (m.Alt() == 0) {
        list->AddItem(b.Node(s));
        return list;
    }
    list->AddSymbol(QStringLiteral("("), false, 3);
    list->AddItem(b.Node(s[1]));
    for (TztMatch it : s[2]) {
        list->AddSymbol(QStringLiteral(","), false, 3);
        list->AddSpace(2);
        list->AddItem(b.Node(it[1]));
    }
    list->AddSymbol(QStringLiteral(")"), false, 3);
    return list;
}

// ---- builders: FROM ---------------------------------------------------------------------

/// [ "(" ColumnNameList ")" ] of a derived or VALUES table.
TastNodeWithList *ColumnListOf(TztBuild &b, TztMatch optional)
{
    // Index 1 lies between the two parentheses. Null tells the caller that no column list was
    // written.
    return optional.Present() ? b.NodeAs<TastNodeWithList>(optional.Body()[1]) : nullptr;
}

TastNode *BuildFromObject(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    // The cases follow the six alternatives of the FromObject rule: joined group in parentheses,
    // derived table, VALUES table, table function, named object, and ONLY or OUTER. The new node
    // is held by a TastPtr in each case until its parts are built.
    switch (m.Alt()) {
    case 0: {
        auto *group = new TSQLFromGroup(c);
        TastPtr<TSQLFromGroup> owned(group);
        b.Node(s[1], group);
        return owned.release();
    }
    case 1: {
        auto *query = new TSQLFromQuery(c);
        TastPtr<TSQLFromQuery> owned(query);
        // The prefix is LATERAL or TABLE. The extender is fetched only inside this branch, so a
        // derived table without a prefix does not need it.
        if (s[0].Present()) {
            TztMatch prefix = s[0].Body();
            auto *extender = ExtenderOf<TDB2SQLFromQueryExtender>(query);
            prefix[0].Token();
            extender->PrefixKeyword = new TastTokenKeyword(
                c, prefix[0].Alt() == 0 ? QStringLiteral("Lateral") : QStringLiteral("Table"));
            if (prefix[1].Present()) {
                TztMatch until = prefix[1].Body();
                // The clause rule ends before WITHIN, which belongs to the option around it. The
                // word is therefore appended here, to the list that is already stored in the
                // extender.
                auto *clause = b.NodeAs<TastNodeWithList>(until[0]);
                extender->ReturnDataUntil = clause;
                until[1].Token();
                clause->AddSpace(2);
                clause->AddKeyword(QStringLiteral("Within"), false, 3);
            }
        }
        query->Statement = b.NodeAs<TSQLSubSelectStatement>(s[2]);
        query->Alias = b.NodeAs<TSQLAliasObjectAlias>(s[4]);
        query->ColumnList = ColumnListOf(b, s[5]);
        return owned.release();
    }
    case 2: {
        auto *values = new TSQLFromNodesList(c);
        TastPtr<TSQLFromNodesList> owned(values);
        auto *list = new TastNodeWithList(c);
        values->ListNode = list;
        list->AddSymbol(QStringLiteral("("), false, 3);
        list->AddItem(b.Node(s[1]));
        list->AddSymbol(QStringLiteral(")"), false, 3);
        values->Alias = b.NodeAs<TSQLAliasObjectAlias>(s[3]);
        values->ColumnList = ColumnListOf(b, s[4]);
        return owned.release();
    }
    case 3: {
        auto *function = new TSQLFromFunction(c);
        TastPtr<TSQLFromFunction> owned(function);
        // Index 2 is the function name and 4 its arguments, since TABLE and the two opening
        // parentheses take 0, 1 and 3. The two closing ones are 5 and 6, and the optional alias is
        // 7.
        function->FunctionName = b.NodeAs<TSQLDatabaseObject>(s[2]);
        function->Arguments = static_cast<TastNodeWithList *>(b.Node(s[4]));
        if (s[7].Present())
            function->Alias = b.NodeAs<TSQLAliasObjectAlias>(s[7].Body());
        return owned.release();
    }
    case 4: {
        auto *object = new TSQLFromObject(c);
        TastPtr<TSQLFromObject> owned(object);
        object->SourceName = b.NodeAs<TSQLDatabaseObject>(s[0]);
        if (s[1].Present())
            object->Alias = b.NodeAs<TSQLAliasObjectAlias>(s[1].Body());
        // TABLESAMPLE has no field on the node itself, so the clause goes into the DB2 extender,
        // again only when it was written.
        if (s[2].Present())
            ExtenderOf<TDB2SQLFromObjectExtender>(object)->TableSample =
                b.NodeAs<TastNodeWithList>(s[2].Body());
        return owned.release();
    }
    default: {
        // ONLY leaves the subtables of a typed table out and OUTER adds their columns: the
        // word is kept, or the written text would read other rows.
        auto *object = new TSQLFromObject(c);
        TastPtr<TSQLFromObject> owned(object);
        s[0].Token();
        ExtenderOf<TDB2SQLFromObjectExtender>(object)->ScopeKeyword = new TastTokenKeyword(
            c, s[0].Alt() == 0 ? QStringLiteral("Only") : QStringLiteral("Outer"));
        object->SourceName = b.NodeAs<TSQLDatabaseObject>(s[2]);
        if (s[4].Present())
            object->Alias = b.NodeAs<TSQLAliasObjectAlias>(s[4].Body());
        return owned.release();
    }
    }
}

TastNode *BuildJoinPart(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        // A comma source is returned as built, with no join kind set; this is what separates "a,
        // b" from a written CROSS JOIN.
        return b.Node(s[1]);
    case 1: {
        auto *source = b.NodeAs<TSQLFromSource>(s[2]);
        source->JoinKind = new TSQLJoinKindCross(c);
        return source;
    }
    default: {
        TztMatch type = s[0];
        // A JOIN without a kind word is the inner join, written as such.
        TSQLJoinKind *kind = type.Alt() == 0 ? Builders::WrittenJoinKind(c, type.Body())
                                             : new TSQLJoinKindInner(c);
        // Type alternative 0 means that a kind was written, and its inner alternative 0 is the
        // word INNER, which is passed over here. The empty alternative has no token to pass.
        if (type.Alt() == 0 && type.Body().Alt() == 0)
            type.Body().Body().Token();
        // The shared helper receives the whole sequence, because the joined object, the nested
        // join parts and the ON condition sit at fixed places in it.
        return Builders::JoinedSource(b, s, kind);
    }
    }
}

TastNode *BuildReturnDataUntilClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TastNodeWithList(Ctx(b));
    // The three fixed words take indexes 0 to 2 of the match, so the first condition is m[3] and
    // the repeated ones are in m[4].
    for (const char *word : {"Return", "Data", "Until"}) {
        list->AddKeyword(QString::fromLatin1(word), false, 3);
        list->AddSpace(2);
    }
    list->AddItem(b.Node(m[3]));
    for (TztMatch it : m[4]) {
        list->AddSymbol(QStringLiteral(","), false, 3);
        list->AddSpace(2);
        list->AddItem(b.Node(it[1]));
    }
    return list;
}

// ---- builders: conditions ---------------------------------------------------------------

// ---- builders: sampling and federated conditions ----------------------------------------

TastNode *BuildTableSampleClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TastNodeWithList(Ctx(b));
    list->AddKeyword(QStringLiteral("TableSample"), false, 3);
    list->AddSpace(2);
    m[1].Token();
    // Alternative 0 is BERNOULLI, 1 is SYSTEM. The sampling expression stands at m[3], between its
    // parentheses.
    if (m[1].Alt() == 0) {
        list->AddKeyword(QStringLiteral("Bernoulli"), false, 3);
        list->AddSpace(2);
    } else {
        list->AddKeyword(QStringLiteral("System"), false, 3);
    }
    list->AddSymbol(QStringLiteral("("), false, 3);
    list->AddItem(b.Node(m[3]));
    list->AddSymbol(QStringLiteral(")"), false, 3);
    if (m[5].Present()) {
        TztMatch repeatable = m[5].Body();
        list->AddSpace(2);
        list->AddKeyword(QStringLiteral("Repeatable"), false, 3);
        list->AddSymbol(QStringLiteral("("), false, 3);
        // Index 2 is the expression inside REPEATABLE ( ... ); the word and the opening
        // parenthesis take 0 and 1.
        list->AddItem(b.Node(repeatable[2]));
        list->AddSymbol(QStringLiteral(")"), false, 3);
    }
    return list;
}

TastNode *BuildFederatedSqlstateCondition(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *list = new TastNodeWithList(c);
    list->AddKeyword(QStringLiteral("Federated"), false, 3);
    list->AddSpace(2);
    list->AddKeyword(QStringLiteral("SQLState"), false, 3);
    list->AddSpace(2);
    // VALUE is optional in the source, and it is written only if it was there, so the text keeps
    // its form.
    if (m[2].Present()) {
        m[2].Body().Token();
        list->AddKeyword(QStringLiteral("Value"), false, 3);
        list->AddSpace(2);
    }
    list->AddItem(b.Node(m[3]));
    list->AddSpace(2);
    if (m[4].Present()) {
        // The SQLCODE numbers are added as plain text in written order: for SQLCODE 10, 20 the
        // first is codes[1] and the second comes from the repetition.
        TztMatch codes = m[4].Body();
        list->AddKeyword(QStringLiteral("SQLCode"), false, 3);
        list->AddSpace(2);
        list->AddNumber(codes[1].Text(), false, 3);
        for (TztMatch it : codes[2]) {
            list->AddSymbol(QStringLiteral(","), false, 3);
            list->AddSpace(2);
            list->AddNumber(it[1].Text(), false, 3);
        }
    }
    return list;
}

// ---- grammar pieces ---------------------------------------------------------------------

/// [ [ [ Identifier "." ] Identifier "." ] ... ]: \a depth nested qualifiers, each present or
/// absent only before a name.
TztRule Qualifiers(int depth, const TztKindSet &identStart)
{
    TztRule inner = Seq({P(dpIdentifier), T(dbDot)});
    TztRule group = Opt(inner).Absent(KeepIfNextIn(identStart));
    // Each round wraps the group so far into a new outer option, so the innermost one is the
    // leftmost qualifier. Depth 2 gives [ [ a . ] b . ]. The absent form survives only where a
    // name can start, which stops a reading that skips a qualifier in front of something else.
    for (int i = 1; i < depth; ++i)
        group = Opt(Seq({group, P(dpIdentifier), T(dbDot)})).Absent(KeepIfNextIn(identStart));
    return group;
}

/// ALL or DISTINCT after SELECT: the empty select mode (the word as a name) ranks below.
bool NextIsSelectMode(const TztBaseParser &parser, int next)
{
    // A true result marks the path that took the empty mode, and marked paths sort behind unmarked
    // ones in ReorderFinishedPaths.
    const int kind = parser.Scanner()->KindAt(next);
    return kind == dbAll || kind == dbDistinct;
}

// Gate of the "= TRUE" and "= FALSE" alternative: that form is open only while the parser accepts
// conditions without a left operand.
bool LeftOperandOptional(const TztBaseParser &parser)
{
    return !parser.RequireLeftOperand;
}

/// The left operand may be left out (the criteria of a select-list row) before an operator.
bool LeftOperandLeftOut(const TztBaseParser &parser, int next)
{
    // Has to cover the tokens that can begin the operator part of BooleanPrimary: the nine
    // comparison signs, BETWEEN, IN, IS, LIKE, and NOT for NOT LIKE and its relatives. A new
    // predicate word that is missing here could not stand without a left operand.
    static const TztKindSet tailStart = {dbEq,    dbNe, dbNe2,    dbLe, dbNotGt, dbLt, dbGe,
                                         dbNotLt, dbGt, dbBetween, dbIn, dbIs,   dbLike, dbNot};
    return !parser.RequireLeftOperand && tailStart.Contains(parser.Scanner()->KindAt(next));
}

/// CURRENT followed by a register word: the column current with an alias ranks below it.
bool CurrentBeforeRegisterWord(const TztBaseParser &parser, int next)
{
    // The first words of the registers read after CURRENT in the ConstantOrRegister rule; a
    // register added there needs its first word here too.
    static const TztKindSet words = {
        dbClientAcctng, dbClientApplname, dbClientUserid, dbClientWrkstnname, dbDate,
        dbDbpartitionnum, dbDefault, dbDegree, dbExplain, dbFederated, dbImplicit, dbIsolation,
        dbLock, dbMaintained, dbPackage, dbPath, dbQuery, dbRefresh, dbSchema, dbServer, dbTime,
        dbTimestamp, dbTimezone, dbUser};
    const TztBaseScanner *scanner = parser.Scanner();
    // The count is tested before the second token is read, because CURRENT may be the last token
    // of the text. For CURRENT DATE the function answers true, so the reading "column current,
    // alias date" gets a mark.
    return next + 1 < scanner->GetTokenCount() && scanner->GetToken(next).Kind == dbCurrent
           && words.Contains(scanner->GetToken(next + 1).Kind);
}

// ---- calls, CASE, CAST, SUBSTRING and data types ----------------------------------------

/// { Identifier "." } Identifier: the parts in written order, without a limit.
TastNode *BuildQualifiedFunctionName(TztBuild &b, TztMatch m, TastNode *)
{
    auto *name = new TSQLQualifiedName(Ctx(b));
    // In each repetition index 0 is the name and 1 the dot: s.f gives the parts s and f.
    for (TztMatch qualifier : m[0])
        name->AppendPart(b.Node(qualifier[0]));
    name->AppendPart(b.Node(m[1]));
    return name;
}

/// TypeName, or a built-in type as its token list: DOUBLE PRECISION (DB2's own form 0) or
/// one of the forms the SQL-92 family shares.
TastNode *BuildDataType(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 0)
        return b.Node(m.Body());
    TztBaseSQLContext *c = Ctx(b);
    auto *type = new TSQLTypeStandard(c);
    auto *list = new TastNodeWithList(c);
    type->TypeTokens = list;
    TztMatch form = m.Body();
    TztMatch g = form.Body();
    // The number of the form is also passed to the shared helper, so the order of forms 1 to 4 in
    // the DataType rule is fixed: character and bit types, decimals, times, intervals.
    if (form.Alt() == 0) {
        Builders::AppendTypeWord(list, g[0], "Double", false);
        Builders::AppendTypeWord(list, g[1], "Precision", true);
    } else {
        Builders::AppendStandardType(b, form.Alt(), g, list);
    }
    return type;
}

/// The rules of function and OLAP calls, CASE, CAST, SUBSTRING and the data types.
void AddCallAndTypeRules(TztGrammar *g, const TztKindSet &ident)
{
    // The argument is either a star, as in COUNT(*), or an optional ALL or DISTINCT with an
    // argument list. That list may be empty, so a call with nothing between the parentheses is
    // accepted.
    g->Rule(dpFunctionCall, "FunctionCall",
            Seq({Choice({P(dpDatetimeFunctionName), P(dpQualifiedFunctionName)}), T(dbLParen),
                 Choice({T(dbStar), Seq({Opt(Tokens({dbAll, dbDistinct})), P(dpArgumentList)})}),
                 T(dbRParen)}),
            Builders::FunctionCall);
    // Inside OVER ( ... ) the PARTITION BY part may be missing, and its list may stop, only in
    // front of ORDER or ")". In OVER (PARTITION BY a, b ORDER BY c) the list cannot end before the
    // comma.
    const TztKindSet orderOrEnd{dbOrder, dbRParen};
    g->Rule(dpOlapFunctionCall, "OlapFunctionCall",
            Seq({P(dpFunctionCall), T(dbOver), T(dbLParen),
                 Opt(Seq({T(dbPartition), T(dbBy), P(dpExpression),
                          Rep(Seq({T(dbComma), P(dpExpression)}))
                              .Absent(KeepIfNextIn(orderOrEnd))}))
                     .Absent(KeepIfNextIn(orderOrEnd)),
                 Opt(P(dpOrderByClause)).Absent(KeepIfNext(dbRParen)), T(dbRParen)}),
            Builders::WindowedFunctionCall);
    g->Rule(dpQualifiedFunctionName, "QualifiedFunctionName",
            Seq({Rep(Seq({P(dpIdentifier), T(dbDot)})).Absent(KeepIfNextIn(ident)),
                 P(dpIdentifier)}),
            BuildQualifiedFunctionName);
    g->Rule(dpTypeName, "TypeName", P(dpQualifiedFunctionName), Builders::UserType);

    // The two kinds of CASE differ in what follows WHEN: an expression compared with the operand
    // after CASE, or a full search condition when there is no operand. The shared sequences keep
    // the first WHEN, which is required, equal to the repeated ones.
    const TztRule whenValue = Seq({T(dbWhen), P(dpExpression), T(dbThen), P(dpExpression)});
    const TztRule whenCondition =
        Seq({T(dbWhen), P(dpSearchCondition), T(dbThen), P(dpExpression)});
    // The WHEN list may end only where ELSE or END follows.
    const TztKindSet elseOrEnd{dbElse, dbEnd};
    g->Rule(dpCaseExpression, "CaseExpression",
            Seq({T(dbCase),
                 Choice({Seq({P(dpExpression), whenValue,
                              Rep(whenValue).Absent(KeepIfNextIn(elseOrEnd))}),
                         Seq({whenCondition,
                              Rep(whenCondition).Absent(KeepIfNextIn(elseOrEnd))})}),
                 Opt(Seq({T(dbElse), P(dpExpression)})).Absent(KeepIfNext(dbEnd)), T(dbEnd)}),
            Builders::CaseExpression);
    g->Rule(dpCastExpression, "CastExpression",
            Seq({T(dbCast), T(dbLParen), P(dpExpression), T(dbAs), P(dpDataType), T(dbRParen)}),
            Builders::CastExpression);
    // Reads the form with keywords, SUBSTRING(a FROM 2 FOR 3). FOR may be missing only if ")"
    // comes next.
    g->Rule(dpSubstringExpression, "SubstringExpression",
            Seq({T(dbSubstring), T(dbLParen), P(dpExpression), T(dbFrom), P(dpExpression),
                 Opt(Seq({T(dbFor), P(dpExpression)})).Absent(KeepIfNext(dbRParen)),
                 T(dbRParen)}),
            Builders::SubstringExpression);

    // Data types: a length, precision or scale is one integer token.
    const TztRule length = Seq({T(dbLParen), T(dbIntNumber), T(dbRParen)});
    // Accepts (10) and (10, 2); the scale may be left out only directly before ")".
    const TztRule precisionAndScale =
        Seq({T(dbLParen), T(dbIntNumber),
             Opt(Seq({T(dbComma), T(dbIntNumber)})).Absent(KeepIfNext(dbRParen)), T(dbRParen)});
    g->Rule(dpDataType, "DataType",
            Choice({P(dpTypeName),
                    Choice({Seq({T(dbDouble), T(dbPrecision)}),
                            Seq({Choice({Seq({Opt(T(dbNational)),
                                              Tokens({dbChar, dbCharacter}), Opt(T(dbVarying))}),
                                         T(dbVarchar), Seq({T(dbNchar), Opt(T(dbVarying))}),
                                         Seq({T(dbBit), Opt(T(dbVarying))}), T(dbFloat)}),
                                 Opt(length)}),
                            Seq({Tokens({dbDecimal, dbDec, dbNumeric}), Opt(precisionAndScale)}),
                            Seq({Tokens({dbTime, dbTimestamp}), Opt(length),
                                 Opt(Seq({T(dbWith), T(dbTime), T(dbZone)}))}),
                            Seq({T(dbInterval),
                                 Choice({Seq({P(dpIntervalStartField), T(dbTo),
                                              P(dpIntervalEndField)}),
                                         P(dpIntervalSingleField)})})})}),
            BuildDataType);
    // In INTERVAL DAY(2) TO SECOND(3) this rule reads DAY(2) and the next one SECOND(3). SECOND
    // cannot be the start of such a range.
    g->Rule(dpIntervalStartField, "IntervalStartField",
            Seq({P(dpNonSecondDatetimeField), Opt(length)}), Builders::IntervalLeadingField);
    g->Rule(dpIntervalEndField, "IntervalEndField",
            Choice({P(dpNonSecondDatetimeField), Seq({T(dbSecond), Opt(length)})}),
            Builders::IntervalTrailingField);
    // An interval of one field. Only SECOND takes two numbers here, as in SECOND(5, 2); the other
    // fields take one length at most.
    g->Rule(dpIntervalSingleField, "IntervalSingleField",
            Choice({Seq({P(dpNonSecondDatetimeField), Opt(length)}),
                    Seq({T(dbSecond), Opt(precisionAndScale)})}),
            Builders::IntervalSingleField);
    g->Rule(dpNonSecondDatetimeField, "NonSecondDatetimeField",
            Tokens({dbYear, dbMonth, dbDay, dbHour, dbMinute}), Builders::ExtractNonSecondField);
}

// Creates the grammar on the heap and returns it to DB2Grammar, which calls this once. P() refers
// to a rule by its id, so a rule may be used before the line that defines it: SelectStatement
// names Subselect's parent Fullselect long before either is added.
TztGrammar *MakeDB2Grammar()
{
    auto *g = new TztGrammar();
    const TztKindSet ident = IdentifierStart();
    // A name standing as an alias without AS is never one of the words that begin the next
    // clause: "select a from t where" is an unfinished WHERE, not the alias "where".
    const TztFilter notClauseWord =
        DropIfNextIn({dbWhere, dbGroup, dbHaving, dbOrder, dbFetch, dbUnion, dbExcept,
                      dbIntersect, dbOptimize});

    // Keywords as names.
    const std::vector<int> nonReserved = NonReservedKinds();
    std::vector<TztRule> nonReservedTokens;
    for (int kind : nonReserved)
        nonReservedTokens.push_back(T(kind));
    // Has no builder: BuildIdentifier takes the text of the whole alternative, and the keyword
    // becomes an ordinary name.
    g->Rule(dpNonReservedKeyword, "NonReservedKeyword", Choice(nonReservedTokens));
    // The unit words are kept out of the identifiers, so the general function name cannot match
    // them. This rule is what lets DAY(d) be read as a call.
    g->Rule(dpDatetimeFunctionName, "DatetimeFunctionName",
            Tokens({dbDay, dbDays, dbHour, dbMicrosecond, dbMinute, dbMonth, dbSecond, dbYear}),
            BuildDatetimeFunctionName);

    // Names.
    g->Rule(dpIdentifier, "Identifier",
            Choice({T(dbIdent), QuotedName(dbDQuoteIdent), P(dpNonReservedKeyword)}), BuildIdentifier);
    // Four qualifiers and the name allow five parts, a.b.c.d.e. Object names below stop at four
    // parts.
    g->Rule(dpQualifiedColumnName, "QualifiedColumnName",
            Seq({Qualifiers(4, ident), P(dpIdentifier)}), BuildQualifiedColumnName);
    g->Rule(dpQualifiedObjectName, "QualifiedObjectName",
            Seq({Qualifiers(3, ident), P(dpIdentifier)}), BuildQualifiedObjectName);

    // Expressions.
    g->Rule(dpExpression, "Expression", P(dpAdditiveExpression), Builders::PassThrough);
    // The operands are multiplicative expressions, so in a + b * c the product is built first and
    // becomes the right operand. The symbols and the word CONCAT must stay two alternatives in
    // this order, because the builder tells them apart by number.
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
    // The sign applies to a whole unary expression again, so signs can be stacked, and in - 3 DAYS
    // the minus covers the duration and not just the 3.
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
    // The whole list is optional here; ExpressionList, used for IN, needs at least one expression.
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
    // The order of both choices is a contract: the outer one with kOtherRegisters and the shared
    // constants, the inner one after CURRENT with kCurrentRegisters. Adding a register means
    // adding its spelling at the same place in the table.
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

    AddCallAndTypeRules(g, ident);


    // Statement level and fullselect.
    const TztKindSet fullselectStart = {dbSelect, dbLParen};
    // The trailing clauses have one fixed order: ORDER BY, FOR, OPTIMIZE FOR, WITH isolation,
    // semicolon. The builder relies on these positions as m[2] to m[6].
    g->Rule(dpSelectStatement, "SelectStatement",
            Seq({Opt(P(dpWithClause)).Absent(KeepIfNextIn(fullselectStart)), P(dpFullselect),
                 Opt(P(dpOrderByClause)),
                 Opt(Choice({P(dpForUpdateClause), P(dpReadOnlyClause)})),
                 Opt(P(dpOptimizeForClause)), Opt(P(dpIsolationClause)),
                 Opt(T(dbSemicolon))}),
            BuildSelectStatement);
    g->Rule(dpWithClause, "WithClause",
            Seq({T(dbWith), P(dpCommonTableExpression),
                 Rep(Seq({T(dbComma), P(dpCommonTableExpression)}))}),
            BuildWithClause);
    // The column list may be left out only before AS, so t AS ( ... ) and t (a, b) AS ( ... ) are
    // both read.
    g->Rule(dpCommonTableExpression, "CommonTableExpression",
            Seq({P(dpIdentifier),
                 Opt(Seq({T(dbLParen), P(dpColumnNameList), T(dbRParen)}))
                     .Absent(KeepIfNext(dbAs)),
                 T(dbAs), T(dbLParen), P(dpOrderedFullselect), T(dbRParen)}),
            Builders::CommonTableExpression);
    g->Rule(dpColumnNameList, "ColumnNameList",
            Seq({P(dpColumnAliasName), Rep(Seq({T(dbComma), P(dpColumnAliasName)}))}),
            BuildColumnNameList);
    g->Rule(dpColumnAliasName, "ColumnAliasName", P(dpIdentifier), Builders::ColumnAliasName);
    // The query form used inside parentheses: common tables, derived tables, IN, EXISTS and scalar
    // subqueries. It allows ORDER BY, but not the FOR, OPTIMIZE FOR and isolation clauses of a
    // whole statement.
    g->Rule(dpOrderedFullselect, "OrderedFullselect",
            Seq({P(dpFullselect), Opt(P(dpOrderByClause))}), Builders::SubSelect);
    // The three set operators share one level: a UNION b INTERSECT c reaches the builder as one
    // operand and two repetitions, with no grouping made by the rule.
    g->Rule(dpFullselect, "Fullselect",
            Seq({P(dpFullselectOperand),
                 Rep(Seq({Tokens({dbUnion, dbExcept, dbIntersect}),
                          Opt(T(dbAll)).Absent(KeepIfNextIn(fullselectStart)),
                          P(dpFullselectOperand)}))}),
            Builders::UnionQuery);
    g->Rule(dpFullselectOperand, "FullselectOperand",
            Choice({P(dpSubselect), Seq({T(dbLParen), P(dpFullselect), T(dbRParen)})}),
            Builders::QueryTerm);
    g->Rule(dpOrderByClause, "OrderByClause",
            Seq({T(dbOrder), T(dbBy), P(dpSortKey), Rep(Seq({T(dbComma), P(dpSortKey)}))}),
            Builders::OrderByClause);
    g->Rule(dpSortKey, "SortKey",
            Seq({P(dpExpression), Opt(Tokens({dbAsc, dbDesc})),
                 Opt(Seq({T(dbNulls), Tokens({dbFirst, dbLast})}))}),
            BuildSortKey);
    g->Rule(dpForUpdateClause, "ForUpdateClause",
            Seq({T(dbFor), T(dbUpdate),
                 Opt(Seq({T(dbOf), P(dpQualifiedColumnName),
                          Rep(Seq({T(dbComma), P(dpQualifiedColumnName)}))}))}),
            BuildForUpdateClause);
    g->Rule(dpReadOnlyClause, "ReadOnlyClause",
            Seq({T(dbFor), Tokens({dbRead, dbFetch}), T(dbOnly)}), BuildReadOnlyClause);
    g->Rule(dpOptimizeForClause, "OptimizeForClause",
            Seq({T(dbOptimize), T(dbFor), T(dbIntNumber), Tokens({dbRow, dbRows})}),
            BuildOptimizeForClause);
    // This WITH stands after the query and is followed by an isolation level; the WITH of common
    // tables stands in front of it.
    g->Rule(dpIsolationClause, "IsolationClause",
            Seq({T(dbWith), Tokens({dbRr, dbRs, dbCs, dbUr}),
                 Opt(Seq({T(dbUse), T(dbAnd), T(dbKeep),
                          Tokens({dbShare, dbUpdate, dbExclusive}), T(dbLocks)}))}),
            BuildIsolationClause);

    // The SELECT block.
    g->Rule(dpSubselect, "Subselect",
            Seq({P(dpSelectClause), P(dpFromClause),
                 Opt(Seq({T(dbWhere), P(dpSearchCondition)})), Opt(P(dpGroupByClause)),
                 Opt(Seq({T(dbHaving), P(dpSearchCondition)})),
                 Opt(Choice({Seq({P(dpOrderByClause), P(dpFetchFirstClause)}),
                             P(dpFetchFirstClause)}))}),
            BuildSubselect);
    // The empty mode is listed first, which makes it alternative 0 in BuildSelectClause, with ALL
    // as 1 and DISTINCT as 2.
    g->Rule(dpSelectClause, "SelectClause",
            Seq({T(dbSelect),
                 Choice({Alt(Empty()).Mark(NextIsSelectMode), T(dbAll), T(dbDistinct)}),
                 P(dpSelectList)}),
            BuildSelectClause);
    // The list may be empty, as may the list after FROM, so a query that is still being written,
    // such as SELECT FROM t, can be parsed.
    g->Rule(dpSelectList, "SelectList",
            Opt(Seq({P(dpSelectItem), Rep(Seq({T(dbComma), P(dpSelectItem)}))})),
            Builders::SelectList);
    g->Rule(dpFromClause, "FromClause", Seq({T(dbFrom), Opt(P(dpFromList))}),
            Builders::FromClause);
    // OR joins terms that are built from AND, so AND binds tighter: a = 1 OR b = 2 AND c = 3 has
    // two terms, the second holding two factors.
    g->Rule(dpSearchCondition, "SearchCondition",
            Seq({P(dpBooleanTerm), Rep(Seq({T(dbOr), P(dpBooleanTerm)}))}), Builders::OrList);
    g->Rule(dpGroupByClause, "GroupByClause",
            Seq({T(dbGroup), T(dbBy), P(dpExpression),
                 Rep(Seq({T(dbComma), P(dpExpression)}))}),
            Builders::GroupByClause);
    // The number may be missing only if ROW or ROWS comes next.
    g->Rule(dpFetchFirstClause, "FetchFirstClause",
            Seq({T(dbFetch), T(dbFirst),
                 Choice({Alt(Empty()).Keep(KeepIfNextIn({dbRow, dbRows})), T(dbIntNumber)}),
                 Tokens({dbRow, dbRows}), T(dbOnly)}),
            BuildFetchFirstClause);
    g->Rule(dpValuesClause, "ValuesClause",
            Seq({T(dbValues), P(dpValuesRow), Rep(Seq({T(dbComma), P(dpValuesRow)}))}),
            BuildValuesClause);
    g->Rule(dpValuesRow, "ValuesRow",
            Choice({P(dpExpression),
                    Seq({T(dbLParen), P(dpExpression), Rep(Seq({T(dbComma), P(dpExpression)})),
                         T(dbRParen)})}),
            BuildValuesRow);

    // Select items.
    g->Rule(dpSelectItem, "SelectItem",
            Choice({T(dbStar), Seq({P(dpColumnAliasName), T(dbEq), P(dpExpression)}),
                    Seq({P(dpQualifiedObjectName), T(dbDotStar)}),
                    Seq({P(dpExpression),
                         Opt(Seq({Opt(T(dbAs)).Absent(KeepIfNextIn(ident)).Absent(notClauseWord),
                                  P(dpColumnAliasName)}))})}),
            Builders::SelectItem);

    // FROM sources and joins.
    const TztRule columnList = Opt(Seq({T(dbLParen), P(dpColumnNameList), T(dbRParen)}));
    g->Rule(dpFromList, "FromList", Seq({P(dpFromObject), Rep(P(dpJoinPart))}),
            Builders::FromItemList);
    // The first three alternatives can all begin with "(". They separate by what follows, a source
    // list, a query or VALUES, and by the alias, which is required for the derived and the VALUES
    // table but not allowed after the group.
    g->Rule(dpFromObject, "FromObject",
            Choice({Seq({T(dbLParen), P(dpFromList), T(dbRParen)}),
                    Seq({Opt(Seq({Tokens({dbLateral, dbTable}),
                                  Opt(Seq({P(dpReturnDataUntilClause), T(dbWithin)}))
                                      .Absent(KeepIfNext(dbLParen))}))
                             .Absent(KeepIfNext(dbLParen)),
                         T(dbLParen), P(dpOrderedFullselect), T(dbRParen), P(dpObjectAlias),
                         columnList}),
                    Seq({T(dbLParen), P(dpValuesClause), T(dbRParen), P(dpObjectAlias),
                         columnList}),
                    Seq({T(dbTable), T(dbLParen), P(dpQualifiedObjectName), T(dbLParen),
                         P(dpArgumentList), T(dbRParen), T(dbRParen), Opt(P(dpObjectAlias))}),
                    Seq({P(dpQualifiedObjectName), Opt(P(dpObjectAlias)),
                         Opt(P(dpTableSampleClause))}),
                    Seq({Tokens({dbOnly, dbOuter}), T(dbLParen), P(dpQualifiedObjectName),
                         T(dbRParen), Opt(P(dpObjectAlias))})}),
            BuildFromObject);
    // A source may be followed by further join parts before its own ON, which reads nested joins:
    // in a JOIN b JOIN c ON x ON y, the part JOIN c ON x belongs to b, and y is the condition of
    // the first join. These inner parts may end only where ON follows. The comma and CROSS JOIN
    // take no condition.
    g->Rule(dpJoinPart, "JoinPart",
            Choice({Seq({T(dbComma), P(dpFromObject)}),
                    Seq({T(dbCross), T(dbJoin), P(dpFromObject)}),
                    Seq({Choice({Choice({T(dbInner),
                                         Seq({Tokens({dbLeft, dbRight, dbFull}),
                                              Opt(T(dbOuter)).Absent(KeepIfNext(dbJoin))})}),
                                 Alt(Empty()).Keep(KeepIfNext(dbJoin))}),
                         T(dbJoin), P(dpFromObject),
                         Opt(Seq({P(dpJoinPart), Rep(P(dpJoinPart)).Absent(KeepIfNext(dbOn))}))
                             .Absent(KeepIfNext(dbOn)),
                         T(dbOn), P(dpSearchCondition)})}),
            BuildJoinPart);
    g->Rule(dpReturnDataUntilClause, "ReturnDataUntilClause",
            Seq({T(dbReturn), T(dbData), T(dbUntil), P(dpFederatedSqlstateCondition),
                 Rep(Seq({T(dbComma), P(dpFederatedSqlstateCondition)}))}),
            BuildReturnDataUntilClause);
    // Without AS two filters apply: a name must follow, and it must not be a word that begins the
    // next clause.
    g->Rule(dpObjectAlias, "ObjectAlias",
            Seq({Opt(T(dbAs)).Absent(KeepIfNextIn(ident)).Absent(notClauseWord),
                 P(dpIdentifier)}),
            Builders::ObjectAlias);

    // Search conditions and predicates.
    g->Rule(dpBooleanTerm, "BooleanTerm",
            Seq({P(dpBooleanFactor), Rep(Seq({T(dbAnd), P(dpBooleanFactor)}))}),
            Builders::AndList);
    // NOT directly before BETWEEN, IN or LIKE is part of that predicate, as in NOT LIKE 'a%' with
    // the left operand left out. This alternative is dropped there, so the text is not also read
    // as a negated LIKE.
    g->Rule(dpBooleanFactor, "BooleanFactor",
            Choice({Alt(Seq({T(dbNot), P(dpBooleanFactor)}))
                        .Drop(DropIfSecondNextIn({dbBetween, dbIn, dbLike})),
                    P(dpBooleanPrimary)}),
            Builders::NotCondition);
    // A "(" can open a nested condition, as in (a = 1 OR b = 2), or an expression, as in (a + 1) =
    // 2; both alternatives are offered. In the negatable forms the missing NOT is kept only if the
    // predicate word itself comes next.
    g->Rule(dpBooleanPrimary, "BooleanPrimary",
            Choice({Seq({T(dbLParen), P(dpSearchCondition), T(dbRParen)}),
                    Seq({Opt(P(dpExpression)).Absent(KeepIf(LeftOperandLeftOut)),
                         Choice({Alt(Seq({T(dbEq), Tokens({dbTrue, dbFalse})}))
                                     .Gate(LeftOperandOptional),
                                 Seq({P(dpComparisonOperator),
                                      Choice({P(dpExpression), P(dpQuantifiedSubquery)})}),
                                 Seq({T(dbIs), Opt(T(dbNot)).Absent(KeepIfNext(dbNull)),
                                      T(dbNull)}),
                                 Seq({Opt(T(dbNot)).Absent(KeepIfNext(dbLike)), T(dbLike),
                                      P(dpExpression),
                                      Opt(Seq({T(dbEscape), P(dpExpression)}))}),
                                 Seq({Opt(T(dbNot)).Absent(KeepIfNext(dbBetween)),
                                      T(dbBetween), P(dpExpression), T(dbAnd),
                                      P(dpExpression)}),
                                 Seq({Opt(T(dbNot)).Absent(KeepIfNext(dbIn)), T(dbIn),
                                      T(dbLParen),
                                      Choice({P(dpOrderedFullselect), P(dpExpressionList)}),
                                      T(dbRParen)})})}),
                    Seq({T(dbExists), T(dbLParen), P(dpOrderedFullselect), T(dbRParen)})}),
            Builders::PredicateWithIsNull);
    g->Rule(dpComparisonOperator, "ComparisonOperator",
            Tokens({dbEq, dbNe, dbNe2, dbLe, dbNotGt, dbLt, dbGe, dbNotLt, dbGt}),
            Builders::ComparisonOperator);
    g->Rule(dpQuantifiedSubquery, "QuantifiedSubquery",
            Seq({Tokens({dbAll, dbSome, dbAny}), T(dbLParen), P(dpOrderedFullselect),
                 T(dbRParen)}),
            Builders::QuantifiedSubSelect);
    g->Rule(dpExpressionList, "ExpressionList",
            Seq({P(dpExpression), Rep(Seq({T(dbComma), P(dpExpression)}))}),
            Builders::ExpressionList);

    // Sampling and federated conditions.
    g->Rule(dpTableSampleClause, "TableSampleClause",
            Seq({T(dbTablesample), Tokens({dbBernoulli, dbSystem}), T(dbLParen), P(dpExpression),
                 T(dbRParen),
                 Opt(Seq({T(dbRepeatable), T(dbLParen), P(dpExpression), T(dbRParen)}))}),
            BuildTableSampleClause);
    // VALUE may be left out only in front of a string literal.
    g->Rule(dpFederatedSqlstateCondition, "FederatedSqlstateCondition",
            Seq({T(dbFederated), T(dbSqlstate),
                 Opt(T(dbValue)).Absent(KeepIfNextIn({dbString, dbNString})),
                 P(dpStringLiteral),
                 Opt(Seq({T(dbSqlcode), T(dbIntNumber),
                          Rep(Seq({T(dbComma), T(dbIntNumber)}))}))}),
            BuildFederatedSqlstateCondition);

    // The entries are the rules from which a parse can start, so fragments such as one expression,
    // one select item or one name can be read without a statement around them.
    g->Entry(etSelectStatement, dpSelectStatement);
    g->Entry(etObjectName, dpQualifiedObjectName);
    g->Entry(etExpression, dpExpression);
    g->Entry(etSelectItem, dpSelectItem);
    g->Entry(etSearchCondition, dpSearchCondition);
    g->Entry(etFromObject, dpFromObject);
    g->Entry(etIdentifier, dpIdentifier);
    // Comes last, when the rules and entries above are in place.
    g->Finalize();
    return g;
}

} // namespace

const TztKindSet &DB2NonReservedKeywords()
{
    // Filled on the first call and then returned by reference. The set must not depend on the
    // grammar, because building the grammar calls this function through IdentifierStart.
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
    // Initialised once, also when several threads ask at the same time, and never deleted. The
    // parsers hold it by reference, so it has to outlive them.
    static const TztGrammar *grammar = MakeDB2Grammar();
    return *grammar;
}

DB2Parser::DB2Parser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : TztGrammarParser(DB2Grammar(), scanner, context)
{
}

// Sorts the complete readings by their number of marks, fewest first, so a reading that took a
// less likely alternative falls behind. The sort is stable: with marks 1, 0, 0 for A, B, C the
// result is B, C, A, and B stays before C.
void DB2Parser::ReorderFinishedPaths(TztWayPointsList *list)
{
    std::vector<TztWayPoint *> paths;
    for (int i = 0; i < list->Count(); ++i)
        paths.push_back(list->GetItem(i));
    std::stable_sort(paths.begin(), paths.end(), [](const TztWayPoint *a, const TztWayPoint *b) {
        return a->GetMarks() < b->GetMarks();
    });
    // The same pointers are written back in a new order; none is added, dropped or copied as an
    // object.
    for (int i = 0; i < list->Count(); ++i)
        list->PutItem(i, paths[size_t(i)]);
}

// Uses the same measure as the sort above, so both agree on how a path ranks; a change to one
// needs the same change to the other.
std::int64_t DB2Parser::PathKey(const TztWayPoint *point) const
{
    return point->GetMarks();
}

} // namespace Qb
