/*
 * Parses Firebird SELECT statements and their fragments with a table of rules and turns the
 * matches into syntax tree nodes. FBGrammar builds the table once; a rule pairs a pattern with a
 * builder, which reads the match by position and asks b.Node for the nodes of nested rules. Alt()
 * is the index of the alternative taken, so reordering a Seq or Choice also means changing the
 * builder that reads it. Some builders fill a node handed in as target instead of making one.
 * Clauses the shared nodes have no field for go to Firebird extenders.
 */
#include "querybuilder/dialects/firebird/FBPars.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztGrammarBuilders.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/firebird/FBScan.h"
#include "querybuilder/dialects/firebird/ztFbSynProvider.h"
#include "querybuilder/dialects/interbase/IBFamily.h"

namespace Qb {

namespace {

using namespace Qb::G;

// ---- gates ------------------------------------------------------------------------------

bool PartialMode(const TztBaseParser &parser)
{
    // Partial mode accepts a condition whose left side is missing, such as "= 5" or "is null".
    return !parser.RequireLeftOperand;
}

// Gates the CASE expression: level 15 passes, level 14 leaves it out of Primary.
bool Level15(const TztBaseParser &parser)
{
    return parser.ParserLevel >= 15;
}

// Gates derived tables. Below level 20 a "(" at the start of a FROM source can only open a
// bracketed group of joins.
bool Level20(const TztBaseParser &parser)
{
    return parser.ParserLevel >= 20;
}

// Gates the SIMILAR TO tail of a predicate.
bool Level25(const TztBaseParser &parser)
{
    return parser.ParserLevel >= 25;
}

// ---- builder helpers --------------------------------------------------------------------

TztBaseSQLContext *Ctx(TztBuild &b)
{
    return b.Context();
}

template <class TExtender>
TExtender *ExtenderOf(TastNode *node)
{
    return IBFamily::ExtenderOf<TExtender>(node, "Firebird");
}

TastNodeWithList *NewList(TztBuild &b)
{
    return new TastNodeWithList(Ctx(b));
}

/// A word the builders spell themselves; the token is read.
void AddWord(TastNodeWithList *list, TztMatch token, const char *spelling)
{
    token.Text();
    list->AddKeyword(QString::fromLatin1(spelling), false, 2);
}

// Works like AddWord for punctuation: the text written is the one given here, not the token's.
void AddSymbol(TastNodeWithList *list, TztMatch token, const char *symbol)
{
    token.Text();
    list->AddSymbol(QString::fromLatin1(symbol), false, 2);
}

// ---- builders: names --------------------------------------------------------------------

TastNode *BuildColumnReference(TztBuild &b, TztMatch m, TastNode *target)
{
    // With a target the parts go into that node, which is how BuildPrimary gets them inside its
    // expression. The qualifier must be appended first: "t.c" gives the parts t and c, a bare "c"
    // gives one part.
    auto *column = target ? static_cast<TSQLObjectColumn *>(target) : new TSQLObjectColumn(Ctx(b));
    if (m[0].Present())
        column->AppendPart(b.Node(m[0].Body()[0]));
    column->AppendPart(b.Node(m[1]));
    return column;
}

// ---- builders: statements ---------------------------------------------------------------

TastNode *BuildSelectStatement(TztBuild &b, TztMatch m, TastNode *)
{
    TastPtr<TSQLSelectStatement> statement(new TSQLSelectStatement(Ctx(b)));
    if (m[0].Present())
        statement->WithClause = b.NodeAs<TSQLWithClause>(m[0].Body());
    // The query expression is built into the statement itself, passed as target, so the statement
    // has to exist before this call.
    b.Node(m[1], statement.get());
    if (m[2].Present())
        statement->OrderBy = b.NodeAs<TSQLOrderByClause>(m[2].Body());
    // The extender is asked for only when FOR UPDATE was written; a plain statement skips the
    // call.
    if (m[3].Present())
        ExtenderOf<TFirebirdSQLSelectStatementExtender>(statement.get())->ForUpdateClause =
            b.NodeAs<TFirebirdSQLForUpdateClause>(m[3].Body());
    // The closing semicolon is read but leaves nothing in the tree.
    if (m[4].Present())
        m[4].Body().Text();
    return statement.release();
}

TastNode *BuildWithClause(TztBuild &b, TztMatch m, TastNode *)
{
    auto *with = new TSQLWithClause(Ctx(b));
    // RECURSIVE applies to the whole clause, so it is kept once as the modifier and not on an
    // item.
    if (m[1].Present()) {
        m[1].Body().Text();
        with->Modifier = new TastTokenKeyword(Ctx(b), QStringLiteral("Recursive"));
    }
    // A comma list is matched as one item and then repeats of (comma, item), so the item of a
    // repeat is its part 1. The other comma lists in these builders are read the same way.
    with->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3])
        with->AddItem(b.Node(it[1]));
    return with;
}

TastNode *BuildColumnAliasList(TztBuild &b, TztMatch m, TastNode *)
{
    auto *list = new TastAliasExpressionsList(Ctx(b));
    // The node joins the list first and is then filled as the target of the alias rule, so the
    // result of b.Node can be dropped.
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

TastNode *BuildOrderByItem(TztBuild &b, TztMatch m, TastNode *)
{
    auto *item = new TSQLOrderByItem(Ctx(b));
    item->Expression = b.Node(m[0]);
    // ASC is alternative 0 and gives false, DESC is 1 and gives true. With neither word the node
    // keeps its initial value.
    if (m[1].Present())
        item->Descending = m[1].Body().Alt() == 1;
    // Body()[1] is the word after NULLS: FIRST is stored as 1 and LAST as 2. Without NULLS the
    // field is left alone.
    if (m[2].Present())
        item->NullsOrder = m[2].Body()[1].Alt() == 0 ? 1 : 2;
    return item;
}

TastNode *BuildForUpdateClause(TztBuild &b, TztMatch m, TastNode *)
{
    // A bare FOR UPDATE still yields a node, so it is the node, and not its columns, that records
    // the clause.
    auto *clause = new TFirebirdSQLForUpdateClause(Ctx(b));
    IBFamily::AppendForUpdateColumns(b, m, clause);
    return clause;
}

// ---- builders: the select block ---------------------------------------------------------

TastNode *BuildSelectBlock(TztBuild &b, TztMatch m, TastNode *)
{
    TastPtr<TSQLSubQuerySelectExpression> block(new TSQLSubQuerySelectExpression(Ctx(b)));
    Builders::ReadSelectBlockParts(b, m, block.get());
    // PLAN is part 5, the last of the SelectBlock rule.
    if (m[5].Present())
        ExtenderOf<TFirebirdSQLSubQuerySelectExpressionExtender>(block.get())->PlanClause =
            b.NodeAs<TastNodeWithList>(m[5].Body());
    return block.release();
}

TastNode *BuildSelectHead(TztBuild &b, TztMatch m, TastNode *target)
{
    // The target must be the SELECT block: the cast is unchecked and no block is made here. Parts
    // of the rule are 1 TRANSACTION name, 2 FIRST and SKIP, 3 ALL or DISTINCT, 4 the select list.
    auto *block = static_cast<TSQLSubQuerySelectExpression *>(target);
    // For "select first 10 skip 20 a" part 2 is present and part 1 absent, so only FirstSkipClause
    // is set. A block with neither does not ask for the extender.
    if (m[1].Present() || m[2].Present()) {
        auto *extender = ExtenderOf<TFirebirdSQLSubQuerySelectExpressionExtender>(block);
        if (m[1].Present())
            extender->TransactionName = b.NodeAs<TastTokenIdentifier>(m[1].Body()[1]);
        if (m[2].Present())
            extender->FirstSkipClause = IBFamily::NewFirstSkip(b, m[2].Body());
    }
    IBFamily::ReadSelectModeAndList(b, m[3], m[4], block);
    return block;
}

// ---- builders: FROM ---------------------------------------------------------------------

TastNode *BuildFromSource(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    // The alternatives of FromSource are 0 derived table, 1 function call, 2 plain object name
    // (the default branch) and 3 bracketed joins.
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0: {
        auto *query = new TSQLFromQuery(c);
        query->Statement = b.NodeAs<TSQLSubSelectStatement>(s[1]);
        // No Present() test is needed, because the rule demands an alias after a derived table.
        query->Alias = b.NodeAs<TSQLAliasObjectAlias>(s[3]);
        return query;
    }
    case 1:
        return Builders::FunctionSource(b, s);
    case 3: {
        // The group is passed as target, so the bracketed FROM list is filled into it.
        auto *group = new TSQLFromGroup(c);
        b.Node(s[1], group);
        return group;
    }
    default:
        return Builders::ObjectSource(b, s);
    }
}

TastNode *BuildJoinTail(TztBuild &b, TztMatch m, TastNode *)
{
    // Alternative 0 is the comma form: its source is returned bare, with no join node around it.
    // In the other form the parts are the join type, JOIN, the source, nested joins, ON and the
    // condition.
    TztMatch s = m.Body();
    if (m.Alt() == 0)
        return b.Node(s[1]);
    TztMatch type = s[0];
    TSQLJoinKind *kind = nullptr;
    if (type.Alt() == 1) {   // JOIN alone: inner, the word not written
        auto *inner = new TSQLJoinKindInner(Ctx(b));
        inner->ExplicitInner = false;
        kind = inner;
    } else {
        // Alternative 0 of the type holds the written kinds: INNER, or LEFT, RIGHT or FULL with an
        // optional OUTER.
        kind = Builders::WrittenJoinKind(Ctx(b), type.Body());
    }
    return Builders::JoinedSource(b, s, kind);
}

// ---- builders: PLAN ---------------------------------------------------------------------
// The plan is kept as nested lists of its words, names and brackets, in the order read, so
// that writing it back gives the plan as the server reads it.

/// "(" inner ")" into \a list.
void AddBracketed(TztBuild &b, TastNodeWithList *list, TztMatch open, TztMatch inner,
                  TztMatch close)
{
    AddSymbol(list, open, "(");
    list->AddItem(b.Node(inner));
    AddSymbol(list, close, ")");
}

TastNode *BuildPlanClause(TztBuild &b, TztMatch m, TastNode *)
{
    // The word PLAN is read but not put in the result, which starts with the plan expression.
    m[0].Text();
    return b.Node(m[1]);
}

TastNode *BuildPlanExpression(TztBuild &b, TztMatch m, TastNode *)
{
    // Alternative 0 is bracketed items and 4 a whole plan in one more pair of brackets; both have
    // the shape "(" body ")". SORT, JOIN and MERGE, 1 to 3, bring their own lists. "((t natural))"
    // runs case 4 and then case 0, so no bracket is lost.
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
    case 4: {
        TastNodeWithList *list = NewList(b);
        AddBracketed(b, list, s[0], s[1], s[2]);
        return list;
    }
    default:
        return b.Node(s);
    }
}

TastNode *BuildPlanItems(TztBuild &b, TztMatch m, TastNode *)
{
    // Plan items stand side by side with only a space between them; commas separate whole item
    // lists, in the JOIN body.
    TastNodeWithList *list = NewList(b);
    list->AddItem(b.Node(m[0]));
    for (TztMatch it : m[1]) {
        list->AddSpace(2);
        list->AddItem(b.Node(it));
    }
    return list;
}

TastNode *BuildPlanNatural(TztBuild &b, TztMatch m, TastNode *)
{
    TastNodeWithList *list = NewList(b);
    list->AddItem(b.Node(m[0]));
    list->AddSpace(2);
    AddWord(list, m[1], "Natural");
    return list;
}

TastNode *BuildPlanIndex(TztBuild &b, TztMatch m, TastNode *)
{
    // The word INDEX and its brackets come from BuildIndexList, so only the name and the space are
    // added here.
    TastNodeWithList *list = NewList(b);
    list->AddItem(b.Node(m[0]));
    list->AddSpace(2);
    list->AddItem(b.Node(m[1]));
    return list;
}

TastNode *BuildPlanOrder(TztBuild &b, TztMatch m, TastNode *)
{
    TastNodeWithList *list = NewList(b);
    list->AddItem(b.Node(m[0]));
    list->AddSpace(2);
    AddWord(list, m[1], "Order");
    list->AddSpace(2);
    list->AddItem(b.Node(m[2]));
    // ORDER names one index and a further INDEX list may follow: "t order i1 index (i2)" fills
    // parts 2 and 3. The space is added only with the list, so none trails behind.
    if (m[3].Present()) {
        list->AddSpace(2);
        list->AddItem(b.Node(m[3].Body()));
    }
    return list;
}

TastNode *BuildIndexList(TztBuild &b, TztMatch m, TastNode *)
{
    // "index (a,b)" becomes Index, space, "(", a, ",", space, b, ")", whatever spacing the input
    // had.
    TastNodeWithList *list = NewList(b);
    AddWord(list, m[0], "Index");
    list->AddSpace(2);
    AddSymbol(list, m[1], "(");
    list->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3]) {
        AddSymbol(list, it[0], ",");
        list->AddSpace(2);
        list->AddItem(b.Node(it[1]));
    }
    AddSymbol(list, m[4], ")");
    return list;
}

/// WORD "(" body ")" with the word's fixed spelling.
TastNode *WordAndBody(TztBuild &b, TztMatch m, const char *word)
{
    // Expects the four parts WORD, "(", body, ")", the shape shared by the PlanSort and PlanJoin
    // rules.
    TastNodeWithList *list = NewList(b);
    AddWord(list, m[0], word);
    list->AddSpace(2);
    AddBracketed(b, list, m[1], m[2], m[3]);
    return list;
}

TastNode *BuildPlanSort(TztBuild &b, TztMatch m, TastNode *)
{
    return WordAndBody(b, m, "Sort");
}

TastNode *BuildPlanJoin(TztBuild &b, TztMatch m, TastNode *)
{
    return WordAndBody(b, m, "Join");
}

TastNode *BuildPlanMerge(TztBuild &b, TztMatch m, TastNode *)
{
    // The optional SORT takes part 0 and moves MERGE to part 1 and the brackets to 2 and 4, so
    // WordAndBody does not fit here.
    TastNodeWithList *list = NewList(b);
    if (m[0].Present()) {
        AddWord(list, m[0].Body(), "Sort");
        list->AddSpace(2);
    }
    AddWord(list, m[1], "Merge");
    list->AddSpace(2);
    AddBracketed(b, list, m[2], m[3], m[4]);
    return list;
}

/// ( X | "(" Body ")" ): X's list, or the bracketed body's.
TastNode *BracketedBodyOr(TztBuild &b, TztMatch m, TastNode *(*first)(TztBuild &, TztMatch))
{
    // The SORT, JOIN and MERGE body rules all put their own form at alternative 0 and the
    // bracketed one at 1. As first is a plain function pointer, the lambdas passed to it must not
    // capture anything.
    TztMatch s = m.Body();
    if (m.Alt() == 0)
        return first(b, s);
    TastNodeWithList *list = NewList(b);
    AddBracketed(b, list, s[0], s[1], s[2]);
    return list;
}

TastNode *BuildPlanSortBody(TztBuild &b, TztMatch m, TastNode *)
{
    // Alternative 0 is a single nested rule, the plan items, so it is only forwarded. Extra
    // brackets come back to this builder, each pair adding one list.
    return BracketedBodyOr(b, m, [](TztBuild &b, TztMatch s) { return b.Node(s); });
}

TastNode *BuildPlanJoinBody(TztBuild &b, TztMatch m, TastNode *)
{
    // One or more item lists separated by commas: "a natural, b index (i)" gives two sub-lists
    // with a comma and a space between them.
    return BracketedBodyOr(b, m, [](TztBuild &b, TztMatch s) -> TastNode * {
        TastNodeWithList *list = NewList(b);
        list->AddItem(b.Node(s[0]));
        for (TztMatch it : s[1]) {
            AddSymbol(list, it[0], ",");
            list->AddSpace(2);
            list->AddItem(b.Node(it[1]));
        }
        return list;
    });
}

TastNode *BuildPlanMergeBody(TztBuild &b, TztMatch m, TastNode *)
{
    // MERGE takes exactly two SORT plans, parts 0 and 2 around the comma, so there is no loop.
    return BracketedBodyOr(b, m, [](TztBuild &b, TztMatch s) -> TastNode * {
        TastNodeWithList *list = NewList(b);
        list->AddItem(b.Node(s[0]));
        AddSymbol(list, s[1], ",");
        list->AddSpace(2);
        list->AddItem(b.Node(s[2]));
        return list;
    });
}

// ---- builders: conditions ---------------------------------------------------------------

TastNode *BuildPredicate(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    // The alternatives of Predicate are 0 bracketed condition, 1 operand with a tail, 2 EXISTS and
    // 3 SINGULAR.
    TztMatch s = m.Body();
    if (m.Alt() == 3) {
        auto *singular = new TSQLExpressionSingular(c);
        singular->Statement = b.NodeAs<TSQLSubSelectStatement>(s[2]);
        return singular;
    }
    // Tails 0 to 5 (= TRUE or FALSE, comparison, IS NULL, LIKE, BETWEEN, IN) go to the shared
    // builder with the brackets and EXISTS. A tail inserted before position 6 in the grammar would
    // shift these numbers. m.Alt() is tested first because s[1] is a tail only in alternative 1.
    if (m.Alt() != 1 || s[1].Alt() < 6)
        return Builders::PredicateOf(b, m, Builders::IsNullNode);
    // The Firebird tails.
    TastNode *left = s[0].Alt() == 1 ? b.Node(s[0].Body()) : nullptr;
    // left is null when partial mode took the empty operand, alternative 0 of s[0]. From here on t
    // holds the parts of the tail alone.
    TztMatch t = s[1].Body();
    switch (s[1].Alt()) {
    case 6: {   // IS [ NOT ] DISTINCT FROM Expression
        auto *node = NewWithOperand<TSQLExpressionIsDistinctFrom>(c, left);
        // NOT is part 1 here because IS comes before it; in the tails below it is part 0.
        node->Negated = t[1].Present();
        node->Value = b.Node(t[4]);
        return node;
    }
    case 7: {   // [ NOT ] SIMILAR TO Expression [ ESCAPE Expression ]
        auto *node = NewWithOperand<TSQLExpressionLikeTemplate>(c, left);
        node->Negated = t[0].Present();
        // SIMILAR TO has the pattern and optional ESCAPE of LIKE, so it uses the LIKE node with
        // another predicate word.
        node->Predicate = QStringLiteral("Similar To");
        node->Pattern = b.Node(t[3]);
        if (t[4].Present())
            node->EscapeExpression = b.Node(t[4].Body()[1]);
        return node;
    }
    case 8: {   // [ NOT ] CONTAINING Expression
        auto *node = NewWithOperand<Firebird::TSQLExpressionContaining>(c, left);
        node->Negated = t[0].Present();
        node->SecondOperand = b.Node(t[2]);
        return node;
    }
    default: {   // [ NOT ] STARTING [ WITH ] Expression
        auto *node = NewWithOperand<Firebird::TSQLExpressionStarting>(c, left);
        node->Negated = t[0].Present();
        // The node remembers if WITH was written. The operand is part 3 either way, since an
        // absent option still holds its place.
        node->WithWord = t[2].Present();
        node->SecondOperand = b.Node(t[3]);
        return node;
    }
    }
}

// ---- builders: expressions --------------------------------------------------------------

TastNode *BuildPrimary(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    // The numbers follow the order of the Primary rule. Alternatives 1, 3 and 5 to 9 have no case
    // of their own and reach the default branch.
    switch (m.Alt()) {
    case 0:
        return NewWithOperand<TSQLExpressionBrackets>(c, b.Node(s[1]));
    case 2: {
        auto *column = new TSQLExpressionColumn(c);
        // The column is hung under the expression and then passed as target, so
        // BuildColumnReference fills it in place.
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
    case 10:
        return IBFamily::NewPositionalParameter(b, s);
    case 11:
    case 12:
        return IBFamily::NewNamedParameter(
            b, s, m.Alt() == 11 ? QStringLiteral(":") : QStringLiteral("@"));
    default:   // literal, call, CASE, CAST, IIF, EXTRACT, SUBSTRING: their own node
        return b.Node(s);
    }
}

TastNode *BuildLiteral(TztBuild &b, TztMatch m, TastNode *)
{
    auto *constant = new TSQLExpressionConstant(Ctx(b));
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
    case 1:
    case 4:
        constant->AddNumber(s.Text());
        break;
    case 2:
    case 5:
    case 6: {
        s.Text();
        // Indexed by the alternative number itself, so only slots 2, 5 and 6 hold words; the empty
        // slots belong to alternatives that other cases handle.
        static const char *const words[] = {"", "", "Null", "", "", "User", "RDB$DB_Key"};
        constant->AddKeyword(QString::fromLatin1(words[m.Alt()]));
        break;
    }
    case 3:
        constant->AddItem(b.Node(s));
        break;
    case 7:
        s[0].Text();
        constant->AddKeyword(QStringLiteral("Date"));
        constant->AddSpace(2);
        constant->AddItem(b.Node(s[1]));
        break;
    default: {
        s.Text();
        // Alternatives 8 to 10 arrive here: 9 gives words[1], "Current_Time". A literal added at
        // the end of the rule would index past this array unless it gets a word or a case of its
        // own.
        static const char *const words[] = {"Current_Date", "Current_Time",
                                            "Current_Timestamp"};
        constant->AddBuiltin(QString::fromLatin1(words[m.Alt() - 8]));
        break;
    }
    }
    return constant;
}

TastNode *BuildIifExpression(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    // The call is kept as a flat list inside one expression node. Parts 2, 4 and 6 are the
    // condition and the two results; the odd parts are brackets and commas.
    auto *node = new TSQLExpressionNodesList(c);
    auto *list = new TastNodeWithList(c);
    node->ListNode = list;
    m[0].Text();
    list->AddBuiltin(QStringLiteral("iif"), false, 2);
    AddSymbol(list, m[1], "(");
    list->AddItem(b.Node(m[2]));
    AddSymbol(list, m[3], ",");
    list->AddSpace(2);
    list->AddItem(b.Node(m[4]));
    AddSymbol(list, m[5], ",");
    list->AddSpace(2);
    list->AddItem(b.Node(m[6]));
    AddSymbol(list, m[7], ")");
    return node;
}

// ---- builders: data types ---------------------------------------------------------------

void AddLength(TastNodeWithList *list, TztMatch part)
{
    AddSymbol(list, part[0], "(");
    list->AddNumber(part[1].Text(), false, 2);
    // The plain length "(10)" has three parts and part 2 is its closing bracket, so the count is
    // tested before part 2 is taken for a scale. "(10,2)" has four parts, with the scale in part
    // 2. The bracket is the last part in both.
    if (part.Count() > 3 && part[2].Present()) {
        TztMatch scale = part[2].Body();
        AddSymbol(list, scale[0], ",");
        list->AddNumber(scale[1].Text(), false, 2);
    }
    AddSymbol(list, part[part.Count() - 1], ")");
}

void AddVarying(TastNodeWithList *list, TztMatch varying)
{
    // Without VARYING nothing is added, not even the space.
    if (!varying.Present())
        return;
    list->AddSpace(2);
    AddWord(list, varying.Body(), "Varying");
}

TastNode *BuildDataType(TztBuild &b, TztMatch m, TastNode *)
{
    // Alternative 0 is a domain name, built by BuildDomainName. Alternative 1 is a standard type,
    // split again below into simple, character and decimal types.
    if (m.Alt() == 0)
        return b.Node(m.Body());
    TztBaseSQLContext *c = Ctx(b);
    auto *type = new TSQLTypeStandard(c);
    auto *list = new TastNodeWithList(c);
    type->TypeTokens = list;
    TztMatch standard = m.Body();
    TztMatch g = standard.Body();
    switch (standard.Alt()) {
    case 0: {   // SMALLINT | INTEGER | FLOAT | DOUBLE PRECISION | DATE | TIME | TIMESTAMP | BLOB
        // Indexed by alternative: TIMESTAMP is 6 and gives "TimeStamp". Slot 3 is blank because
        // DOUBLE PRECISION is two words and is written by the branch below.
        static const char *const words[] = {"SmallInt", "Integer", "Float", "",
                                            "Date",     "Time",    "TimeStamp", "BLOb"};
        if (g.Alt() == 3) {
            TztMatch d = g.Body();
            AddWord(list, d[0], "Double");
            list->AddSpace(2);
            AddWord(list, d[1], "Precision");
        } else {
            AddWord(list, g.Body(), words[g.Alt()]);
        }
        break;
    }
    case 1: {   // the character types with an optional length
        TztMatch type = g[0];
        TztMatch t = type.Body();
        // 0 is NCHAR, 1 is VARCHAR, and the default is CHAR or CHARACTER with an optional
        // NATIONAL. VARCHAR is matched as a single token, hence t there and not t[0].
        switch (type.Alt()) {
        case 0:
            AddWord(list, t[0], "NChar");
            AddVarying(list, t[1]);
            break;
        case 1:
            AddWord(list, t, "VarChar");
            break;
        default:
            if (t[0].Present()) {
                AddWord(list, t[0].Body(), "National");
                list->AddSpace(2);
            }
            AddWord(list, t[1].Body(), t[1].Alt() == 0 ? "Char" : "Character");
            AddVarying(list, t[2]);
            break;
        }
        if (g[1].Present())
            AddLength(list, g[1].Body());
        break;
    }
    default: {   // DECIMAL | NUMERIC [ "(" p [ "," s ] ")" ]
        AddWord(list, g[0].Body(), g[0].Alt() == 0 ? "Decimal" : "Numeric");
        if (g[1].Present())
            AddLength(list, g[1].Body());
        break;
    }
    }
    return type;
}

TastNode *BuildDomainName(TztBuild &b, TztMatch m, TastNode *)
{
    auto *type = new TSQLTypeUser(Ctx(b));
    // The name is stored as read; nothing here looks up such a domain.
    type->TypeName = b.Node(m);
    return type;
}

} // namespace

// ---- the grammar ------------------------------------------------------------------------

const TztGrammar &FBGrammar()
{
    // Built on the first call and shared from then on; the initialiser of a local static runs once
    // even with several threads. The grammar is not freed here, so the returned reference stays
    // valid while the program runs.
    static const TztGrammar *grammar = [] {
        auto *g = new TztGrammar();
        // The tokens that can start a name: plain and quoted identifiers and the words of the
        // KeywordName rule. Look-ahead conditions below rely on it, so a word added to that rule
        // belongs here too.
        const TztKindSet ident{fbIdent, fbQuotedIdent, fbAvg,  fbSum,
                               fbCount, fbMax,         fbMin,  fbIif,
                               fbTrue,  fbFalse};
        // A column alias may also be a string literal, as AliasName allows, so the look-ahead for
        // an alias without AS includes both string tokens.
        TztKindSet aliasStart = ident;
        aliasStart.Add(fbString);
        aliasStart.Add(fbHexString);
        // The first tokens of the tails listed under Predicate. Partial mode leaves out the
        // operand only in front of one of these, so a new tail needs its first token here.
        const TztKindSet tailStart{fbEq,  fbLt,  fbGt,  fbLe,      fbGe,         fbNotLt,
                                   fbNotGt, fbNe, fbNe2, fbNot,    fbIs,         fbLike,
                                   fbSimilar, fbBetween, fbIn, fbContaining, fbStarting};

        // Names and literals.
        g->Rule(fpIdentifier, "Identifier",
                Choice({T(fbIdent), QuotedName(fbQuotedIdent), P(fpKeywordName)}),
                Builders::DoubleQuotedIdentifier);
        // Keywords that may still serve as names, so that a column called Count can be written
        // without quotes.
        g->Rule(fpKeywordName, "KeywordName",
                Tokens({fbAvg, fbSum, fbCount, fbMax, fbMin, fbIif, fbTrue, fbFalse}));
        g->Rule(fpObjectName, "ObjectName", P(fpIdentifier), Builders::ObjectNamePart);
        g->Rule(fpQualifiedName, "QualifiedName",
                Seq({Rep(Seq({P(fpIdentifier), T(fbDot)})).Absent(KeepIfNextIn(ident)),
                     P(fpIdentifier)}),
                Builders::QualifiedName);
        // At most one qualifier is read here, while QualifiedName takes a chain of them: "a.b.c"
        // fits only the latter.
        g->Rule(fpColumnReference, "ColumnReference",
                Seq({Opt(Seq({P(fpIdentifier), T(fbDot)})).Absent(KeepIfNextIn(ident)),
                     P(fpIdentifier)}),
                BuildColumnReference);
        g->Rule(fpStringLiteral, "StringLiteral", Tokens({fbString, fbHexString}),
                Builders::StringLiteral);

        // Statement and query expression.
        g->Rule(fpSelectStatement, "SelectStatement",
                Seq({Opt(P(fpWithClause)).Absent(KeepIfNext(fbSelect)), P(fpQueryExpression),
                     Opt(P(fpOrderByClause)), Opt(P(fpForUpdateClause)),
                     Opt(T(fbSemicolon))}),
                BuildSelectStatement);
        g->Rule(fpWithClause, "WithClause",
                Seq({T(fbWith), Opt(T(fbRecursive)), P(fpWithItem),
                     Rep(Seq({T(fbComma), P(fpWithItem)}))}),
                BuildWithClause);
        // Without a column list AS has to follow the name. The body is a SubQuery, so it may have
        // its own ORDER BY but no WITH.
        g->Rule(fpWithItem, "WithItem",
                Seq({P(fpIdentifier),
                     Opt(Seq({T(fbLParen), P(fpColumnAliasList), T(fbRParen)}))
                         .Absent(KeepIfNext(fbAs)),
                     T(fbAs), T(fbLParen), P(fpSubQuery), T(fbRParen)}),
                Builders::CommonTableExpression);
        g->Rule(fpColumnAliasList, "ColumnAliasList",
                Seq({P(fpAliasName), Rep(Seq({T(fbComma), P(fpAliasName)}))}),
                BuildColumnAliasList);
        g->Rule(fpAliasName, "AliasName", Choice({P(fpIdentifier), P(fpStringLiteral)}),
                Builders::ColumnAlias);
        // UNION is the only set operator read. With ALL left out, SELECT has to come next, as a
        // query term starts with it.
        g->Rule(fpQueryExpression, "QueryExpression",
                Seq({P(fpQueryTerm),
                     Rep(Seq({Tokens({fbUnion}),
                              Opt(T(fbAll)).Absent(KeepIfNext(fbSelect)), P(fpQueryTerm)}))}),
                Builders::UnionQuery);
        g->Rule(fpQueryTerm, "QueryTerm", P(fpSelectBlock), Builders::PassThrough);
        g->Rule(fpSubQuery, "SubQuery", Seq({P(fpQueryExpression), Opt(P(fpOrderByClause))}),
                Builders::SubSelect);
        g->Rule(fpOrderByClause, "OrderByClause",
                Seq({T(fbOrder), T(fbBy), P(fpOrderByItem),
                     Rep(Seq({T(fbComma), P(fpOrderByItem)}))}),
                Builders::OrderByClause);
        g->Rule(fpOrderByItem, "OrderByItem",
                Seq({P(fpExpression), Opt(Tokens({fbAsc, fbDesc})),
                     Opt(Seq({T(fbNulls), Tokens({fbFirst, fbLast})}))}),
                BuildOrderByItem);
        g->Rule(fpForUpdateClause, "ForUpdateClause",
                Seq({T(fbFor), T(fbUpdate),
                     Opt(Seq({T(fbOf), P(fpColumnReference),
                              Rep(Seq({T(fbComma), P(fpColumnReference)}))}))}),
                BuildForUpdateClause);

        // The SELECT block.
        g->Rule(fpSelectBlock, "SelectBlock",
                Seq({P(fpSelectHead), Opt(P(fpFromClause)),
                     Opt(Seq({T(fbWhere), P(fpSearchCondition)})), Opt(P(fpGroupByClause)),
                     Opt(Seq({T(fbHaving), P(fpSearchCondition)})), Opt(P(fpPlanClause))}),
                BuildSelectBlock);
        // SKIP is read only after FIRST. Both take a Primary, so a sum needs brackets: "first (1 +
        // 2)".
        g->Rule(fpSelectHead, "SelectHead",
                Seq({T(fbSelect), Opt(Seq({T(fbTransaction), P(fpIdentifier)})),
                     Opt(Seq({T(fbFirst), P(fpPrimary),
                              Opt(Seq({T(fbSkip), P(fpPrimary)}))})),
                     Choice({Empty(), T(fbAll), T(fbDistinct)}), P(fpSelectList)}),
                BuildSelectHead);
        // The whole list is optional, so a SELECT with no items still parses.
        g->Rule(fpSelectList, "SelectList",
                Opt(Seq({P(fpSelectItem), Rep(Seq({T(fbComma), P(fpSelectItem)}))})),
                Builders::SelectList);
        g->Rule(fpSelectItem, "SelectItem",
                Choice({T(fbStar), Seq({P(fpObjectName), T(fbDotStar)}),
                        Seq({P(fpExpression),
                             Opt(Seq({Opt(T(fbAs)).Absent(KeepIfNextIn(aliasStart)),
                                      P(fpAliasName)}))})}),
                Builders::SelectItemAsAlias);
        g->Rule(fpGroupByClause, "GroupByClause",
                Seq({T(fbGroup), T(fbBy), P(fpExpression),
                     Rep(Seq({T(fbComma), P(fpExpression)}))}),
                Builders::GroupByClause);

        // FROM sources and joins.
        g->Rule(fpFromClause, "FromClause", Seq({T(fbFrom), Opt(P(fpFromList))}),
                Builders::FromClause);
        // The comma counts as a join tail: "a, b join c on x" is the source a followed by two
        // tails.
        g->Rule(fpFromList, "FromList", Seq({P(fpFromSource), Rep(P(fpJoinTail))}),
                Builders::FromItemList);
        // Two alternatives open with "(". SELECT after it means a derived table, anything that
        // starts a source means bracketed joins.
        g->Rule(fpFromSource, "FromSource",
                Choice({Alt(Seq({T(fbLParen), P(fpSubQuery), T(fbRParen), P(fpSourceAlias)}))
                            .Gate(Level20),
                        Seq({P(fpObjectName), T(fbLParen), P(fpArgumentList), T(fbRParen),
                             Opt(P(fpSourceAlias))}),
                        Seq({P(fpObjectName), Opt(P(fpSourceAlias))}),
                        // Joins in brackets, as a group of joins is written back.
                        Seq({T(fbLParen), P(fpFromList), T(fbRParen)})}),
                BuildFromSource);
        // The outer choice is what BuildJoinTail reads as type.Alt(): 0 for a written kind, 1 for
        // a bare JOIN, kept only when JOIN comes next.
        const TztRule joinType = Choice({
            Choice({T(fbInner),
                    Seq({Tokens({fbLeft, fbRight, fbFull}),
                         Opt(T(fbOuter)).Absent(KeepIfNext(fbJoin))})}),
            Alt(Empty()).Keep(KeepIfNext(fbJoin)),
        });
        // Joins may nest before ON: in "a join b join c on x on y" the source b gets the tail
        // "join c on x", and the outer join takes y.
        g->Rule(fpJoinTail, "JoinTail",
                Choice({Seq({T(fbComma), P(fpFromSource)}),
                        Seq({joinType, T(fbJoin), P(fpFromSource),
                             Opt(Seq({P(fpJoinTail),
                                      Rep(P(fpJoinTail)).Absent(KeepIfNext(fbOn))}))
                                 .Absent(KeepIfNext(fbOn)),
                             T(fbOn), P(fpSearchCondition)})}),
                BuildJoinTail);
        // A source alias cannot be a string, so the look-ahead uses ident and not aliasStart.
        g->Rule(fpSourceAlias, "SourceAlias",
                Seq({Opt(T(fbAs)).Absent(KeepIfNextIn(ident)), P(fpIdentifier)}),
                Builders::ObjectAlias);

        // PLAN.
        g->Rule(fpPlanClause, "PlanClause", Seq({T(fbPlan), P(fpPlanExpression)}),
                BuildPlanClause);
        // Alternatives 0 and 4 both begin with a bracket and differ in the next token: a name
        // starts plan items, while "(", SORT, JOIN or MERGE starts a nested plan.
        g->Rule(fpPlanExpression, "PlanExpression",
                Choice({Seq({T(fbLParen), P(fpPlanItems), T(fbRParen)}), P(fpPlanSort),
                        P(fpPlanJoin), P(fpPlanMerge),
                        Seq({T(fbLParen), P(fpPlanExpression), T(fbRParen)})}),
                BuildPlanExpression);
        g->Rule(fpPlanItems, "PlanItems", Seq({P(fpPlanItem), Rep(P(fpPlanItem))}),
                BuildPlanItems);
        g->Rule(fpPlanItem, "PlanItem",
                Choice({P(fpPlanNatural), P(fpPlanIndex), P(fpPlanOrder)}),
                [](TztBuild &b, TztMatch m, TastNode *) { return b.Node(m.Body()); });
        g->Rule(fpPlanNatural, "PlanNatural", Seq({P(fpObjectName), T(fbNatural)}),
                BuildPlanNatural);
        g->Rule(fpPlanIndex, "PlanIndex", Seq({P(fpObjectName), P(fpIndexList)}),
                BuildPlanIndex);
        g->Rule(fpPlanOrder, "PlanOrder",
                Seq({P(fpObjectName), T(fbOrder), P(fpIdentifier), Opt(P(fpIndexList))}),
                BuildPlanOrder);
        g->Rule(fpIndexList, "IndexList",
                Seq({T(fbIndex), T(fbLParen), P(fpIdentifier),
                     Rep(Seq({T(fbComma), P(fpIdentifier)})), T(fbRParen)}),
                BuildIndexList);
        g->Rule(fpPlanSort, "PlanSort",
                Seq({T(fbSort), T(fbLParen), P(fpPlanSortBody), T(fbRParen)}), BuildPlanSort);
        g->Rule(fpPlanSortBody, "PlanSortBody",
                Choice({P(fpPlanItems), Seq({T(fbLParen), P(fpPlanSortBody), T(fbRParen)})}),
                BuildPlanSortBody);
        g->Rule(fpPlanJoin, "PlanJoin",
                Seq({T(fbJoin), T(fbLParen), P(fpPlanJoinBody), T(fbRParen)}), BuildPlanJoin);
        g->Rule(fpPlanJoinBody, "PlanJoinBody",
                Choice({Seq({P(fpPlanItems), Rep(Seq({T(fbComma), P(fpPlanItems)}))}),
                        Seq({T(fbLParen), P(fpPlanMergeBody), T(fbRParen)})}),
                BuildPlanJoinBody);
        // "sort merge (" belongs to this rule and "sort (" to PlanSort; the token after SORT tells
        // them apart.
        g->Rule(fpPlanMerge, "PlanMerge",
                Seq({Opt(T(fbSort)), T(fbMerge), T(fbLParen), P(fpPlanMergeBody),
                     T(fbRParen)}),
                BuildPlanMerge);
        g->Rule(fpPlanMergeBody, "PlanMergeBody",
                Choice({Seq({P(fpPlanSort), T(fbComma), P(fpPlanSort)}),
                        Seq({T(fbLParen), P(fpPlanMergeBody), T(fbRParen)})}),
                BuildPlanMergeBody);

        // Conditions and predicates.
        g->Rule(fpSearchCondition, "SearchCondition",
                Seq({P(fpAndCondition), Rep(Seq({T(fbOr), P(fpAndCondition)}))}),
                Builders::OrList);
        // AND binds tighter than OR because it sits one rule lower: "x or y and z" is an OR of x
        // and the pair y, z.
        g->Rule(fpAndCondition, "AndCondition",
                Seq({P(fpBooleanFactor), Rep(Seq({T(fbAnd), P(fpBooleanFactor)}))}),
                Builders::AndList);
        // In "not like 'a%'" the left operand is missing and NOT belongs to the tail. The drop
        // condition looks at the second token, so that such text goes to Predicate and is not read
        // as a negated condition.
        g->Rule(fpBooleanFactor, "BooleanFactor",
                Choice({Alt(Seq({T(fbNot), P(fpBooleanFactor)}))
                            .Drop(DropIfSecondNextIn({fbLike, fbBetween, fbIn})),
                        P(fpPredicate)}),
                Builders::NotCondition);
        // Alternative 0, the empty operand, is open only in partial mode and only before a token
        // that starts a tail.
        const TztRule leftOperand =
            Choice({Alt(Empty()).Gate(PartialMode).Keep(KeepIfNextIn(tailStart)),
                    P(fpExpression)});
        // Reads an optional NOT. The condition only looks ahead at the word; the T(...) after it
        // in the tail still has to read it.
        auto negatable = [](int word) { return Opt(T(fbNot)).Absent(KeepIfNext(word)); };
        // The position of a tail is the number BuildPredicate switches on. "= TRUE" as tail 0
        // exists only in partial mode; in a full condition TRUE is read as a name through
        // KeywordName.
        const TztRule tail = Choice({
            Alt(Seq({T(fbEq), Tokens({fbTrue, fbFalse})})).Gate(PartialMode),
            Seq({P(fpComparisonOperator),
                 Choice({P(fpExpression), P(fpQuantifiedSubQuery)})}),
            Seq({T(fbIs), negatable(fbNull), T(fbNull)}),
            Seq({negatable(fbLike), T(fbLike), P(fpExpression),
                 Opt(Seq({T(fbEscape), P(fpExpression)}))}),
            Seq({negatable(fbBetween), T(fbBetween), P(fpExpression), T(fbAnd),
                 P(fpExpression)}),
            Seq({negatable(fbIn), T(fbIn), T(fbLParen),
                 Choice({P(fpSubQuery), P(fpExpressionList)}), T(fbRParen)}),
            Seq({T(fbIs), negatable(fbDistinct), T(fbDistinct), T(fbFrom), P(fpExpression)}),
            Alt(Seq({negatable(fbSimilar), T(fbSimilar), T(fbTo), P(fpExpression),
                     Opt(Seq({T(fbEscape), P(fpExpression)}))}))
                .Gate(Level25),
            Seq({negatable(fbContaining), T(fbContaining), P(fpExpression)}),
            Seq({negatable(fbStarting), T(fbStarting), Opt(T(fbWith)), P(fpExpression)}),
        });
        // A "(" may open a condition or just the left operand: "(a > 1 or b > 2)" is alternative
        // 0, "(a + b) > 1" is alternative 1.
        g->Rule(fpPredicate, "Predicate",
                Choice({Seq({T(fbLParen), P(fpSearchCondition), T(fbRParen)}),
                        Seq({leftOperand, tail}),
                        Seq({T(fbExists), T(fbLParen), P(fpSubQuery), T(fbRParen)}),
                        Seq({T(fbSingular), T(fbLParen), P(fpSubQuery), T(fbRParen)})}),
                BuildPredicate);
        g->Rule(fpComparisonOperator, "ComparisonOperator",
                Tokens({fbEq, fbLt, fbGt, fbLe, fbGe, fbNotLt, fbNotGt, fbNe, fbNe2}),
                Builders::ComparisonOperator);
        g->Rule(fpQuantifiedSubQuery, "QuantifiedSubQuery",
                Seq({Tokens({fbAll, fbSome, fbAny}), T(fbLParen), P(fpSubQuery), T(fbRParen)}),
                Builders::QuantifiedSubSelect);
        g->Rule(fpExpressionList, "ExpressionList",
                Seq({P(fpExpression), Rep(Seq({T(fbComma), P(fpExpression)}))}),
                Builders::ExpressionList);

        // Expressions.
        g->Rule(fpExpression, "Expression", P(fpAdditiveExpression), Builders::PassThrough);
        // Precedence comes from the nesting of rules: "a + b * c" is one sum whose second term is
        // b * c. The concatenation operator shares the level of plus and minus.
        g->Rule(fpAdditiveExpression, "AdditiveExpression",
                Seq({P(fpTerm),
                     Rep(Seq({Tokens({fbPlus, fbMinus, fbConcat}), P(fpTerm)})).Deepens()}),
                Builders::BinaryLevel);
        g->Rule(fpTerm, "Term",
                Seq({P(fpFactor), Rep(Seq({Tokens({fbStar, fbSlash}), P(fpFactor)})).Deepens()}),
                Builders::BinaryLevel);
        g->Rule(fpFactor, "Factor",
                Choice({Seq({Tokens({fbMinus, fbPlus, fbTilde}), P(fpFactor)}), P(fpPrimary)}),
                Builders::PrefixExpression);
        // SELECT after "(" means a scalar sub-query, otherwise a bracketed expression. "?" may
        // stand without a number, while ":" and "@" need a name or a number.
        g->Rule(fpPrimary, "Primary",
                Choice({Seq({T(fbLParen), P(fpExpression), T(fbRParen)}), P(fpLiteral),
                        P(fpColumnReference), P(fpFunctionCall),
                        Seq({T(fbLParen), P(fpSubQuery), T(fbRParen)}),
                        Alt(P(fpCaseExpression)).Gate(Level15), P(fpCastExpression),
                        P(fpIifExpression), P(fpExtractExpression), P(fpSubstringExpression),
                        Seq({T(fbQuestion), Opt(T(fbIntNumber))}),
                        Seq({T(fbColon), Choice({P(fpIdentifier), T(fbIntNumber)})}),
                        Seq({T(fbAtSign), Choice({P(fpIdentifier), T(fbIntNumber)})})}),
                BuildPrimary);
        // The order is what BuildLiteral switches on and indexes its word tables with. DATE is a
        // literal only with a string after it; as a type name it is read by DataType.
        g->Rule(fpLiteral, "Literal",
                Choice({T(fbIntNumber), T(fbRealNumber), T(fbNull), P(fpStringLiteral),
                        T(fbHexNumber), T(fbUser), T(fbRdbDbKey),
                        Seq({T(fbDate), P(fpStringLiteral)}), T(fbCurrentDate),
                        T(fbCurrentTime), T(fbCurrentTimestamp)}),
                BuildLiteral);
        // The tokens that can start an Expression, collected from the names, Literal, Factor and
        // Primary. A new kind of primary needs its first token here to be accepted as the first
        // argument of a call.
        TztKindSet expressionStart = ident;
        for (int kind : {fbIntNumber, fbRealNumber, fbNull, fbString, fbHexString, fbHexNumber,
                         fbUser, fbRdbDbKey, fbDate, fbCurrentDate, fbCurrentTime,
                         fbCurrentTimestamp, fbLParen, fbMinus, fbPlus, fbTilde, fbCase,
                         fbCast, fbIif, fbExtract, fbSubstring, fbQuestion, fbColon, fbAtSign})
            expressionStart.Add(kind);
        // The closing bracket is included because the argument list may be empty, as in "f()".
        TztKindSet expressionOrEnd = expressionStart;
        expressionOrEnd.Add(fbRParen);
        // ALL and DISTINCT may open the arguments but not an expression. The star is left out
        // because "count(*)" is an alternative of its own.
        TztKindSet argumentsStart = expressionOrEnd;
        argumentsStart.Add(fbAll);
        argumentsStart.Add(fbDistinct);
        g->Rule(fpFunctionCall, "FunctionCall",
                Seq({Choice({P(fpQualifiedName)}), T(fbLParen),
                     Choice({T(fbStar),
                             Alt(Seq({Opt(Tokens({fbAll, fbDistinct}))
                                          .Absent(KeepIfNextIn(expressionOrEnd)),
                                      P(fpArgumentList)}))
                                 .Keep(KeepIfNextIn(argumentsStart))}),
                     T(fbRParen)}),
                Builders::FunctionCall);
        g->Rule(fpArgumentList, "ArgumentList",
                Opt(Seq({P(fpExpression), Rep(Seq({T(fbComma), P(fpExpression)}))})),
                Builders::ArgumentList);
        const TztRule whenValue =
            Seq({T(fbWhen), P(fpExpression), T(fbThen), P(fpExpression)});
        const TztRule whenCondition =
            Seq({T(fbWhen), P(fpSearchCondition), T(fbThen), P(fpExpression)});
        const TztKindSet elseOrEnd{fbElse, fbEnd};
        // The first form is "case a when 1 then 'x' end", the second "case when a = 1 then 'x'
        // end"; WHEN right after CASE means the second. Both need at least one WHEN.
        g->Rule(fpCaseExpression, "CaseExpression",
                Seq({T(fbCase),
                     Choice({Seq({P(fpExpression), whenValue,
                                  Rep(whenValue).Absent(KeepIfNextIn(elseOrEnd))}),
                             Seq({whenCondition,
                                  Rep(whenCondition).Absent(KeepIfNextIn(elseOrEnd))})}),
                     Opt(Seq({T(fbElse), P(fpExpression)})).Absent(KeepIfNext(fbEnd)),
                     T(fbEnd)}),
                Builders::CaseExpression);
        g->Rule(fpCastExpression, "CastExpression",
                Seq({T(fbCast), T(fbLParen), P(fpExpression), T(fbAs), P(fpDataType),
                     T(fbRParen)}),
                Builders::CastExpression);
        // This has three parts and precisionAndScale four, as an absent scale keeps its place.
        // AddLength tells them apart by that count.
        const TztRule length = Seq({T(fbLParen), T(fbIntNumber), T(fbRParen)});
        const TztRule precisionAndScale =
            Seq({T(fbLParen), T(fbIntNumber),
                 Opt(Seq({T(fbComma), T(fbIntNumber)})).Absent(KeepIfNext(fbRParen)),
                 T(fbRParen)});
        g->Rule(fpDataType, "DataType",
                Choice({P(fpDomainName),
                        Choice({
                            Choice({T(fbSmallint), T(fbInteger), T(fbFloat),
                                    Seq({T(fbDouble), T(fbPrecision)}), T(fbDate), T(fbTime),
                                    T(fbTimestamp), T(fbBlob)}),
                            Seq({Choice({Seq({T(fbNchar), Opt(T(fbVarying))}), T(fbVarchar),
                                         Seq({Opt(T(fbNational))
                                                  .Absent(KeepIfNextIn({fbChar, fbCharacter})),
                                              Tokens({fbChar, fbCharacter}),
                                              Opt(T(fbVarying))})}),
                                 Opt(length)}),
                            Seq({Tokens({fbDecimal, fbNumeric}), Opt(precisionAndScale)}),
                        })}),
                BuildDataType);
        g->Rule(fpDomainName, "DomainName", P(fpQualifiedName), BuildDomainName);
        // The first argument is a full search condition, such as "a = 1", which the expression
        // list of an ordinary function call cannot hold.
        g->Rule(fpIifExpression, "IifExpression",
                Seq({T(fbIif), T(fbLParen), P(fpSearchCondition), T(fbComma), P(fpExpression),
                     T(fbComma), P(fpExpression), T(fbRParen)}),
                BuildIifExpression);
        g->Rule(fpExtractExpression, "ExtractExpression",
                Seq({T(fbExtract), T(fbLParen), P(fpExtractPart), T(fbFrom), P(fpExpression),
                     T(fbRParen)}),
                Builders::ExtractFunction);
        g->Rule(fpExtractPart, "ExtractPart", Choice({P(fpDateTimePart), P(fpTimeZonePart)}),
                [](TztBuild &b, TztMatch m, TastNode *) { return b.Node(m.Body()); });
        // SECOND is split from the other date and time parts because it has a different builder:
        // "second" matches here, "year" goes on to DatePart.
        g->Rule(fpDateTimePart, "DateTimePart", Choice({P(fpDatePart), T(fbSecond)}),
                Builders::ExtractDateTimeField);
        g->Rule(fpDatePart, "DatePart", Tokens({fbYear, fbMonth, fbDay, fbHour, fbMinute}),
                Builders::ExtractNonSecondField);
        g->Rule(fpTimeZonePart, "TimeZonePart", Tokens({fbTimezoneHour, fbTimezoneMinute}),
                Builders::ExtractTimeZoneField);
        // FOR and its length are optional; without them the closing bracket has to follow the
        // start position.
        g->Rule(fpSubstringExpression, "SubstringExpression",
                Seq({T(fbSubstring), T(fbLParen), P(fpExpression), T(fbFrom), P(fpExpression),
                     Opt(Seq({T(fbFor), P(fpExpression)})).Absent(KeepIfNext(fbRParen)),
                     T(fbRParen)}),
                Builders::SubstringExpression);

        // Entries let a fragment, such as one expression or one FROM source, be parsed alone with
        // the same rules as in a whole statement.
        g->Entry(etSelectStatement, fpSelectStatement);
        g->Entry(etObjectName, fpObjectName);
        g->Entry(etExpression, fpExpression);
        g->Entry(etSelectItem, fpSelectItem);
        g->Entry(etSearchCondition, fpSearchCondition);
        g->Entry(etFromObject, fpFromSource);
        g->Entry(etIdentifier, fpIdentifier);
        // Has to follow the last rule and entry: rules refer to each other by id, also to ones
        // defined further down, as WithItem does to SubQuery.
        g->Finalize();
        return g;
    }();
    return *grammar;
}

// Creating a parser builds the grammar if nothing has asked for it before; later parsers reuse the
// same table.
FBParser::FBParser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : TztGrammarParser(FBGrammar(), scanner, context)
{
}

} // namespace Qb
