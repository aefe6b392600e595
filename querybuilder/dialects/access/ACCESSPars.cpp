/*
 * Reads Access SELECT text into the core's syntax tree. MakeGrammar lays out the productions as a
 * rule table, and the rules name the builders that turn a match into nodes, some shared from
 * Builders and some defined here. A builder finds its parts by their position in the sequence or
 * by the number of the chosen alternative, so a rule and its builder must change together. Some
 * builders also take a target: a block or name to fill, or the left operand of a predicate. The
 * table is built on first use and shared by the parsers.
 */
#include "querybuilder/dialects/access/ACCESSPars.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztGrammarBuilders.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/dialects/access/ACCESSScan.h"
#include "querybuilder/dialects/access/ztACCESSSynProvider.h"

#include <stdexcept>

namespace Qb {

namespace {

using namespace Qb::G;

// ---- token-kind sets --------------------------------------------------------------------

const int kIdentifierKeywords[] = {acAvg,   acMax,  acMin,   acSum,  acCount, acStdev, acStdevp,
                                   acVar,   acVarp, acDate,  acLeft, acRight, acChar,  acNchar};

// The order matters: the FunctionKeyword rule makes one alternative per entry, and
// BuildFunctionKeyword uses the alternative's number as an index into its spellings. acAsc is
// entry 1 here and "Asc" is entry 1 there, so an entry added, moved or removed here needs the same
// change in that table.
const int kFunctionKeywords[] = {acAll,  acAsc,   acBnot,   acDate,   acDay,   acDistinct, acFirst,
                                 acHour, acInt,   acLast,   acLeft,   acMinute, acMonth,   acNot,
                                 acRight, acSecond, acSpace, acString, acTime,  acTrim,     acYear};

// The kinds that can open an Identifier. MakeGrammar checks the next token against this set before
// it accepts that a name prefix or the AS of a table alias is missing, so the set has to agree
// with the alternatives of the Identifier rule.
TztKindSet IdentifierStart()
{
    TztKindSet s{acIdent, acBracketIdent};
    for (int kind : kIdentifierKeywords)
        s.Add(kind);
    return s;
}

// ---- gates ------------------------------------------------------------------------------

bool LeftOperandImplied(const TztBaseParser &parser)
{
    // With the flag off, a condition may start at its operator, as in "> 5", and its node then has
    // a null left operand. The gate sits on the Predicate rule, so it also applies to the
    // predicate on the right of a comparison.
    return !parser.RequireLeftOperand;
}

bool DerivedTablesRead(const TztBaseParser &parser)
{
    // Closes just the FROM form "(SELECT ...) alias". Subqueries in expressions, EXISTS and IN
    // carry no gate and are read at any level.
    return parser.ParserLevel >= 4;
}

// ---- builder helpers --------------------------------------------------------------------

TztBaseSQLContext *Ctx(TztBuild &b)
{
    return b.Context();
}

/// The Access extender of a block; the Access parser runs only under the Access provider,
/// which attaches one to every select block.
TAccessSubQuerySelectExpressionExtender *ExtenderOf(TastNode *block)
{
    // Called only when INTO or TOP was read, so a block with neither does not need the extender. A
    // missing one throws instead of giving null, which is why the callers use the result without a
    // test.
    auto *extender = block->ExtenderAs<TAccessSubQuerySelectExpressionExtender>();
    if (!extender)
        throw std::logic_error("Access clauses need the Access syntax provider");
    return extender;
}

// ---- builders: names --------------------------------------------------------------------

TastNode *BuildIdentifier(TztBuild &b, TztMatch m, TastNode *)
{
    const QString text = m.Body().Text();
    // Alternative 1 is the bracketed name: "[unit price]" is stored without its brackets and
    // marked by the flag. Plain words and keywords that serve as names keep their text as written.
    if (m.Alt() == 1)
        return new TastTokenIdentifier(
            Ctx(b), true, UnquoteIdentifier(text, QStringLiteral("["), QStringLiteral("]")));
    return new TastTokenIdentifier(Ctx(b), false, text);
}

// For "a.b!c" the repetition yields a and b, and m[1] yields c. The parts go in from left to
// right, into the caller's name when a target is given and into a new one otherwise.
TastNode *BuildQualifiedName(TztBuild &b, TztMatch m, TastNode *target)
{
    // { Identifier ( "." | "!" ) } Identifier: the separators are not kept.
    auto *name = target ? static_cast<TSQLQualifiedName *>(target) : new TSQLQualifiedName(Ctx(b));
    for (TztMatch it : m[0]) {
        name->AppendPart(b.Node(it[0]));
        it[1].Text();
    }
    name->AppendPart(b.Node(m[1]));
    return name;
}

TastNode *BuildColumnName(TztBuild &b, TztMatch m, TastNode *)
{
    // Alternative 0 is a regular Identifier with a node of its own. The others are END-EXEC and
    // bare keywords, for which an unquoted identifier is made from the text.
    if (m.Alt() == 0)
        return b.Node(m.Body());
    return new TastTokenIdentifier(Ctx(b), false, m.Body().Text());
}

// The optional qualifiers nest to the left, so walking in from the outside meets the last one
// first. For "a.b.c" the loop collects b, then a; the reverse pass appends a and b, and the column
// name c comes last.
TastNode *BuildColumnReference(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *column = new TSQLExpressionColumn(c);
    TastPtr<TSQLExpressionColumn> owned(column);
    auto *name = new TSQLObjectColumn(c);
    column->Column = name;
    // [ [ [ [ Identifier Sep ] Identifier Sep ] Identifier Sep ] Identifier Sep ] ColumnName
    std::vector<TztMatch> parts;
    TztMatch prefix = m[0];
    while (prefix.Present()) {
        TztMatch s = prefix.Body();
        // Only the innermost level has two members, identifier and separator, because no further
        // prefix fits inside it. The others have three: inner prefix, identifier, separator.
        if (s.Count() == 2) {
            parts.push_back(s[0]);
            s[1].Text();
            break;
        }
        parts.push_back(s[1]);
        s[2].Text();
        prefix = s[0];
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        name->AppendPart(b.Node(*it));
    name->AppendPart(b.Node(m[1]));
    return owned.release();
}

// ---- builders: expressions --------------------------------------------------------------

TastNode *BuildPrimary(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    // The case numbers are the positions of the alternatives in the Primary rule. Cases 0 and 4
    // both start with "(": 0 wraps an expression in brackets, 4 holds a subquery.
    switch (m.Alt()) {
    case 0:
        return NewWithOperand<TSQLExpressionBrackets>(c, b.Node(s[1]));
    case 4: {
        auto *select = new TSQLExpressionSelect(c);
        select->Statement = b.NodeAs<TSQLSubSelectStatement>(s[1]);
        return select;
    }
    case 5: {
        auto *exists = new TSQLExpressionExists(c);
        exists->Statement = b.NodeAs<TSQLSubSelectStatement>(s[2]);
        return exists;
    }
    case 6:
    case 7:
    case 8: {
        // The marker, and the name written after it ("?[unit price]" keeps its brackets).
        const QString text = s.Text();
        auto *parameter = new TSQLExpressionParameter(c);
        // The marker is one character long: ":total" gives the prefix ":" and the name total. A
        // bare "?" has size 1, so ParamName stays unset.
        parameter->Prefix = new TastTokenSymbol(c, text.left(1));
        if (text.size() > 1)
            parameter->ParamName = new TastToken(c, text.mid(1));
        return parameter;
    }
    default:   // literal, column, call: their own node
        return b.Node(s);
    }
}

TastNode *BuildLiteral(TztBuild &b, TztMatch m, TastNode *)
{
    auto *constant = new TSQLExpressionConstant(Ctx(b));
    // Numbered as in the Literal rule: 0, 1 and 4 are integer, real and hexadecimal numbers kept
    // as written, 3 is a string with its own node, and 9 is a date, stored as a string item.
    switch (m.Alt()) {
    case 0:
    case 1:
    case 4:
        constant->AddNumber(m.Body().Text());
        break;
    case 3:
        constant->AddItem(b.Node(m.Body()));
        break;
    case 9:
        constant->AddString(m.Body().Text());
        break;
    default: {
        // Indexed by alternative, so "Null" sits at 2 and "Yes" at 5; the null entries belong to
        // alternatives handled above. The keyword gets this spelling whatever case the text used.
        static const char *const words[] = {nullptr, nullptr, "Null", nullptr, nullptr,
                                            "Yes",   "No",    "True", "False"};
        m.Body().Text();
        constant->AddKeyword(QString::fromLatin1(words[m.Alt()]));
        break;
    }
    }
    return constant;
}

TastNode *BuildPredicate(TztBuild &b, TztMatch m, TastNode *)
{
    if (m.Alt() == 0)   // a tail whose left operand the caller implies
        return b.Node(m.Body(), nullptr);
    TztMatch s = m.Body();
    TastNode *left = b.Node(s[0]);
    if (!s[1].Present())
        return left;
    // The left operand is built first and has no owner until the tail's node takes it, so owned
    // holds it during that call. Once the node is back it has the operand, and owned must let go
    // or the operand would be freed twice.
    TastPtr<TastNode> owned(left);
    TastNode *node = b.Node(s[1].Body(), left);
    owned.release();
    return node;
}

/// The tail of a predicate; \a target is its left operand (nil when implied).
TastNode *BuildPredicateTail(TztBuild &b, TztMatch m, TastNode *target)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    // The cases follow the PredicateTail rule: comparison, IS NULL, LIKE, BETWEEN, IN. An absent
    // NOT still takes its place in the sequence, so for LIKE s[0] is the NOT, s[1] the keyword and
    // s[2] the pattern, with or without a NOT.
    switch (m.Alt()) {
    case 0: {
        auto *op = b.NodeAs<TSQLOperator>(s[0]);
        // The right side is a whole Predicate, so comparisons nest to the right: "a = b = c"
        // becomes a = (b = c).
        return new TSQLExpressionOperatorBinary(c, target, op, b.Node(s[1]));
    }
    case 1: {
        auto *node = NewWithOperand<TSQLExpressionIsNull>(c, target);
        node->Negated = s[1].Present();
        return node;
    }
    case 2: {
        auto *node = NewWithOperand<TSQLExpressionLikeTemplate>(c, target);
        node->Negated = s[0].Present();
        node->Predicate = QStringLiteral("Like");
        node->Pattern = b.Node(s[2]);
        if (s[3].Present())
            node->EscapeExpression = b.Node(s[3].Body()[1]);
        return node;
    }
    case 3: {
        auto *node = NewWithOperand<TSQLExpressionBetween>(c, target);
        node->Negated = s[0].Present();
        node->LowValue = b.Node(s[2]);
        node->HighValue = b.Node(s[4]);
        return node;
    }
    default: {
        TztMatch content = s[3];
        TSQLExpressionIn *node = nullptr;
        // Alternative 0 is a subquery, 1 a list of values. Both nodes are then handled through
        // their common base, so the NOT is recorded in one place.
        if (content.Alt() == 0) {
            auto *sub = NewWithOperand<TSQLExpressionInSubQuery>(c, target);
            sub->Statement = b.NodeAs<TSQLSubSelectStatement>(content.Body());
            node = sub;
        } else {
            auto *set = NewWithOperand<TSQLExpressionInSet>(c, target);
            set->Values = b.Node(content.Body());
            node = set;
        }
        node->Negated = s[0].Present();
        return node;
    }
    }
}

TastNode *BuildFunctionKeyword(TztBuild &b, TztMatch m, TastNode *)
{
    static const char *const spellings[] = {
        "All",  "Asc",  "BNot", "Date",  "Day",    "Distinct", "First", "Hour",  "Int",  "Last",
        "Left", "Minute", "Month", "Not", "Right", "Second",   "Space", "String", "Time", "Trim",
        "Year"};
    m.Body().Text();
    auto *name = new TSQLQualifiedName(Ctx(b));
    name->AddBuiltin(QString::fromLatin1(spellings[m.Alt()]), false, 2);
    return name;
}

// ---- builders: statements and the select block ------------------------------------------

TastNode *BuildSelectStatement(TztBuild &b, TztMatch m, TastNode *)
{
    TastPtr<TSQLSelectStatement> statement(new TSQLSelectStatement(Ctx(b)));
    // The query expression is read into the statement passed as target. ORDER BY is attached to
    // the statement and not to a select block, so after a UNION it covers the combined result. The
    // optional semicolon, m[2], leaves no trace in the tree.
    b.Node(m[0], statement.get());
    if (m[1].Present())
        statement->OrderBy = b.NodeAs<TSQLOrderByClause>(m[1].Body());
    return statement.release();
}

TastNode *BuildSelectBlock(TztBuild &b, TztMatch m, TastNode *)
{
    TastPtr<TSQLSubQuerySelectExpression> block(new TSQLSubQuerySelectExpression(Ctx(b)));
    b.Node(m[0], block.get());
    if (m[1].Alt() == 0)   // INTO present
        ExtenderOf(block.get())->IntoName = b.NodeAs<TSQLQualifiedName>(m[1].Body()[1]);
    // Parts 2 to 5 are FROM, WHERE, GROUP BY and HAVING, and the 2 says where they begin. A new
    // part placed before FROM would shift this index.
    Builders::ReadSelectBlockClauses(b, m, 2, block.get());
    return block.release();
}

TastNode *BuildSelectClause(TztBuild &b, TztMatch m, TastNode *target)
{
    TztBaseSQLContext *c = Ctx(b);
    auto *block = static_cast<TSQLSubQuerySelectExpression *>(target);
    // 0 is the empty alternative: SelectMode is then left untouched, which keeps a plain SELECT
    // apart from one that spells out ALL.
    switch (m[1].Alt()) {
    case 1:
        block->SelectMode = new TSQLSubQuerySelectModeAll(c);
        break;
    case 2:
        block->SelectMode = new TSQLSubQuerySelectModeDistinct(c);
        break;
    case 3:
        block->SelectMode = new TSQLSubQuerySelectModeDistinctRow(c);
        break;
    default:
        break;
    }
    if (m[2].Present()) {
        TztMatch top = m[2].Body();
        // top[1] is the count and top[2] the optional PERCENT, so "TOP 10 PERCENT" makes a percent
        // node with 10 as its RowCount, and "TOP 10" a rows node.
        auto *node = top[2].Present() ? new TSQLSubQueryTopPercent(c) : new TSQLSubQueryTopRows(c);
        ExtenderOf(block)->TopNode = node;
        node->RowCount = b.Node(top[1]);
    }
    block->SelectItems = b.NodeAs<TSQLSelectItems>(m[3]);
    return block;
}

TastNode *BuildSelectItem(TztBuild &b, TztMatch m, TastNode *)
{
    TztBaseSQLContext *c = Ctx(b);
    TztMatch s = m.Body();
    switch (m.Alt()) {
    case 0:
        return new TSQLSelectItemAllColumns(c);
    case 1: {
        // The scanner delivers ".*" as a single token, s[1], so only the table name in s[0] needs
        // a node.
        auto *item = new TSQLSelectItemAllTableColumns(c);
        item->TableName = b.NodeAs<TSQLDatabaseObject>(s[0]);
        return item;
    }
    default: {
        TastPtr<TSQLSelectItemExpression> item(new TSQLSelectItemExpression(c));
        item->Expression = b.Node(s[0]);
        if (s[1].Present()) {   // AS ColumnAlias: an alias always has its AS
            auto *alias = new TSQLAliasExpressionAlias(c);
            alias->ExplicitAs = true;
            item->Alias = alias;
            b.Node(s[1].Body()[1], alias);
        }
        return item.release();
    }
    }
}

TastNode *BuildGroupByClause(TztBuild &b, TztMatch m, TastNode *)
{
    TastPtr<TSQLGroupByList> list(new TSQLGroupByList(Ctx(b)));
    list->AddItem(b.Node(m[2]));
    for (TztMatch it : m[3])
        list->AddItem(b.Node(it[1]));
    return list.release();
}

// ---- the grammar ------------------------------------------------------------------------

TztGrammar *MakeGrammar()
{
    auto *g = new TztGrammar();
    const TztKindSet ident = IdentifierStart();
    const TztRule separator = Tokens({acDot, acBang});

    // Statement and query expression.
    g->Rule(apSelectStatement, "SelectStatement",
            Seq({P(apQueryExpression), Opt(P(apOrderByClause)), Opt(T(acSemicolon))}),
            BuildSelectStatement);
    // UNION without ALL is accepted only when the next token can open a query term, SELECT or "(".
    // The same pattern recurs below: Absent puts a condition on the reading in which an optional
    // part is missing.
    g->Rule(apQueryExpression, "QueryExpression",
            Seq({P(apQueryTerm),
                 Rep(Seq({T(acUnion), Opt(T(acAll)).Absent(KeepIfNextIn({acSelect, acLParen})),
                          P(apQueryTerm)}))}),
            Builders::UnionQuery);
    g->Rule(apQueryTerm, "QueryTerm",
            Choice({P(apSelectBlock), Seq({T(acLParen), P(apQueryExpression), T(acRParen)})}),
            Builders::QueryTerm);
    g->Rule(apSubQuery, "SubQuery", Seq({P(apQueryExpression), Opt(P(apOrderByClause))}),
            Builders::SubSelect);
    g->Rule(apOrderByClause, "OrderByClause",
            Seq({T(acOrder), T(acBy), P(apOrderItem), Rep(Seq({T(acComma), P(apOrderItem)}))}),
            Builders::OrderByClause);
    g->Rule(apOrderItem, "OrderItem", Seq({P(apExpression), Opt(Tokens({acAsc, acDesc}))}),
            Builders::OrderByItem);

    // The select block.
    g->Rule(apSelectBlock, "SelectBlock",
            Seq({P(apSelectClause),
                 Choice({Alt(Seq({T(acInto), P(apQualifiedName)}))
                              .Gate(Builders::IntoClauseAllowed),
                         Empty()}),
                 Opt(P(apFromClause)), Opt(Seq({T(acWhere), P(apSearchCondition)})),
                 Opt(P(apGroupByClause)), Opt(Seq({T(acHaving), P(apSearchCondition)}))}),
            BuildSelectBlock);
    g->Rule(apSelectClause, "SelectClause",
            Seq({T(acSelect), Choice({Empty(), T(acAll), T(acDistinct), T(acDistinctrow)}),
                 Opt(Seq({T(acTop), P(apExpression), Opt(T(acPercent))})), P(apSelectList)}),
            BuildSelectClause);
    // The list may be empty, as may the source list after FROM, so a query still lacking its items
    // or tables is read and not refused.
    g->Rule(apSelectList, "SelectList",
            Opt(Seq({P(apSelectItem), Rep(Seq({T(acComma), P(apSelectItem)}))})),
            Builders::SelectList);
    g->Rule(apSelectItem, "SelectItem",
            Choice({T(acStar), Seq({P(apObjectName), T(acDotStar)}),
                    Seq({P(apExpression), Opt(Seq({T(acAs), P(apColumnAlias)}))})}),
            BuildSelectItem);
    g->Rule(apColumnAlias, "ColumnAlias", Choice({P(apIdentifier), P(apString)}),
            Builders::ColumnAlias);
    g->Rule(apFromClause, "FromClause", Seq({T(acFrom), Opt(P(apFromList))}),
            Builders::FromClause);
    g->Rule(apGroupByClause, "GroupByClause",
            Seq({T(acGroup), T(acBy), P(apExpression), Rep(Seq({T(acComma), P(apExpression)}))}),
            BuildGroupByClause);

    // FROM sources and joins.
    g->Rule(apFromList, "FromList", Seq({P(apFromSource), Rep(P(apJoinPart))}),
            Builders::FromItemList);
    g->Rule(apFromSource, "FromSource",
            Choice({Seq({T(acLParen),
                         Choice({Seq({P(apFromList), T(acRParen)}),
                                 Alt(Seq({P(apSubQuery), T(acRParen), P(apObjectAlias)}))
                                     .Gate(DerivedTablesRead)})}),
                    Seq({P(apObjectName), T(acLParen), P(apArgumentList), T(acRParen),
                         Opt(P(apObjectAlias))}),
                    Seq({P(apObjectName), Opt(P(apObjectAlias))})}),
            Builders::FromSource);
    const TztRule joinType = Choice({
        Choice({T(acInner),
                Seq({Tokens({acLeft, acRight, acFull}),
                     Opt(T(acOuter)).Absent(KeepIfNext(acJoin))})}),
        Alt(Empty()).Keep(KeepIfNext(acJoin)),
    });
    // Further joins may stand between a joined source and its ON. In "a JOIN b JOIN c ON x ON y"
    // the nested part is "JOIN c ON x", which joins c to b, and "ON y" then closes the join to a.
    g->Rule(apJoinPart, "JoinPart",
            Choice({Seq({T(acComma), P(apFromSource)}),
                    Seq({T(acCross), T(acJoin), P(apFromSource)}),
                    Seq({joinType, T(acJoin), P(apFromSource),
                         Opt(Seq({P(apJoinPart), Rep(P(apJoinPart)).Absent(KeepIfNext(acOn))}))
                             .Absent(KeepIfNext(acOn)),
                         T(acOn), P(apSearchCondition)})}),
            Builders::JoinPart);
    g->Rule(apObjectAlias, "ObjectAlias",
            Seq({Opt(T(acAs)).Absent(KeepIfNextIn(ident)), P(apIdentifier)}),
            Builders::ObjectAlias);

    // Names.
    TztRule objectPrefix = Opt(Seq({P(apIdentifier), T(acDot)})).Absent(KeepIfNextIn(ident));
    // Adds two levels to the one above, giving at most three qualifiers, as in "a.b.c.d". Only
    // dots separate the parts, while QualifiedName also takes "!" and sets no limit on their
    // number.
    for (int i = 0; i < 2; ++i)
        objectPrefix = Opt(Seq({objectPrefix, P(apIdentifier), T(acDot)}))
                           .Absent(KeepIfNextIn(ident));
    g->Rule(apObjectName, "ObjectName", Seq({objectPrefix, P(apIdentifier)}),
            Builders::NestedObjectName);
    g->Rule(apQualifiedName, "QualifiedName",
            Seq({Rep(Seq({P(apIdentifier), separator})).Absent(KeepIfNextIn(ident)),
                 P(apIdentifier)}),
            BuildQualifiedName);
    // A column name can start with more kinds than an identifier, and the look-ahead for a missing
    // prefix must cover them all. With a keyword in ColumnName but not here, an unqualified column
    // of that name would no longer be read.
    TztKindSet columnNameStart = ident;
    columnNameStart.Add(acEndExec);
    for (int kind : ACCESSColumnNameKeywords())
        columnNameStart.Add(kind);
    TztRule columnPrefix = Opt(Seq({P(apIdentifier), separator}))
                               .Absent(KeepIfNextIn(columnNameStart));
    // One inner level and three outer ones allow four qualifiers before the column.
    // BuildColumnReference recognises the inner level by its two members.
    for (int i = 0; i < 3; ++i)
        columnPrefix = Opt(Seq({columnPrefix, P(apIdentifier), separator}))
                           .Absent(KeepIfNextIn(columnNameStart));
    g->Rule(apColumnReference, "ColumnReference", Seq({columnPrefix, P(apColumnName)}),
            BuildColumnReference);
    std::vector<TztRule> columnNames{P(apIdentifier), T(acEndExec)};
    // NOT names a column, but not when another NOT follows: a chain of NOTs would keep one
    // reading alive per NOT to its end (work growing with the square of the chain).
    for (int kind : ACCESSColumnNameKeywords())
        columnNames.push_back(kind == acNot ? Alt(T(kind)).Drop(DropIfSecondNextIn({acNot})) : T(kind));
    g->Rule(apColumnName, "ColumnName", Choice(columnNames), BuildColumnName);
    g->Rule(apIdentifier, "Identifier",
            Choice({T(acIdent), QuotedName(acBracketIdent), P(apIdentifierKeyword)}), BuildIdentifier);
    std::vector<TztRule> identifierKeywords;
    for (int kind : kIdentifierKeywords)
        identifierKeywords.push_back(T(kind));
    g->Rule(apIdentifierKeyword, "IdentifierKeyword", Choice(identifierKeywords));
    g->Rule(apString, "String", T(acQuotedString), Builders::StringLiteral);

    // Expressions, conditions and predicates.
    g->Rule(apSearchCondition, "SearchCondition", P(apExpression), Builders::PassThrough);
    // From here down each level binds tighter than the one before: OR, AND, NOT, predicates,
    // additive operators, multiplicative operators, signs. "a Or b And c" therefore keeps b And c
    // together under the Or.
    g->Rule(apExpression, "Expression",
            Seq({P(apAndExpression), Rep(Seq({T(acOr), P(apAndExpression)}))}),
            Builders::OrList);
    g->Rule(apAndExpression, "AndExpression",
            Seq({P(apNotExpression), Rep(Seq({T(acAnd), P(apNotExpression)}))}),
            Builders::AndList);
    // A NOT directly before LIKE, BETWEEN or IN is left to PredicateTail, which has its own
    // optional NOT. With an implied left operand, "Not Like 'A*'" thus gives one negated Like node
    // and not a NOT wrapped around a Like.
    g->Rule(apNotExpression, "NotExpression",
            Choice({Alt(Seq({T(acNot), P(apNotExpression)}))
                        .Drop(DropIfSecondNextIn({acLike, acBetween, acIn})),
                    P(apPredicate)}),
            Builders::NotCondition);
    g->Rule(apPredicate, "Predicate",
            Choice({Alt(P(apPredicateTail)).Gate(LeftOperandImplied),
                    Seq({P(apArithmeticExpression), Opt(P(apPredicateTail))})}),
            BuildPredicate);
    // The bounds of BETWEEN are arithmetic expressions and not full conditions. In "a Between 1
    // And 5 And b" the first AND can thus only belong to BETWEEN, and the second is left to
    // AndExpression.
    g->Rule(apPredicateTail, "PredicateTail",
            Choice({
                Seq({P(apCompareOperator), P(apPredicate)}),
                Seq({T(acIs), Opt(T(acNot)).Absent(KeepIfNext(acNull)), T(acNull)}),
                Seq({Opt(T(acNot)).Absent(KeepIfNext(acLike)), T(acLike),
                     P(apArithmeticExpression),
                     Opt(Seq({T(acEscape), P(apArithmeticExpression)}))}),
                Seq({Opt(T(acNot)).Absent(KeepIfNext(acBetween)), T(acBetween),
                     P(apArithmeticExpression), T(acAnd), P(apArithmeticExpression)}),
                Seq({Opt(T(acNot)).Absent(KeepIfNext(acIn)), T(acIn), T(acLParen),
                     Choice({P(apSubQuery), P(apExpressionList)}), T(acRParen)}),
            }),
            BuildPredicateTail);
    g->Rule(apCompareOperator, "CompareOperator", Tokens({acEq, acNe, acLt, acLe, acGt, acGe}),
            Builders::ComparisonOperator);
    g->Rule(apArithmeticExpression, "ArithmeticExpression",
            Seq({P(apTerm), Rep(Seq({Tokens({acPlus, acMinus, acAmp}), P(apTerm)})).Deepens()}),
            Builders::BinaryLevel);
    g->Rule(apTerm, "Term",
            Seq({P(apFactor),
                 Rep(Seq({Tokens({acStar, acSlash, acBackslash, acCaret, acMod}), P(apFactor)}))
                     .Deepens()}),
            Builders::BinaryLevel);
    g->Rule(apFactor, "Factor",
            Choice({Seq({Tokens({acMinus, acPlus}), P(apFactor)}), P(apPrimary)}),
            Builders::PrefixExpression);
    g->Rule(apPrimary, "Primary",
            Choice({Seq({T(acLParen), P(apExpression), T(acRParen)}), P(apLiteral),
                    P(apColumnReference), P(apFunctionCall),
                    Seq({T(acLParen), P(apSubQuery), T(acRParen)}),
                    Seq({T(acExists), T(acLParen), P(apSubQuery), T(acRParen)}), T(acQParam),
                    T(acColonParam), T(acAtParam)}),
            BuildPrimary);

    // Calls.
    std::vector<TztRule> functionKeywords;
    for (int kind : kFunctionKeywords)
        functionKeywords.push_back(T(kind));
    g->Rule(apFunctionKeyword, "FunctionKeyword", Choice(functionKeywords),
            BuildFunctionKeyword);
    // Count and Sum are not function keywords; they reach a call through QualifiedName, whose
    // parts may be identifier keywords. The argument list may be empty, as in "Now()".
    g->Rule(apFunctionCall, "FunctionCall",
            Seq({Choice({P(apFunctionKeyword), P(apQualifiedName)}), T(acLParen),
                 Choice({T(acStar), Seq({Opt(Tokens({acAll, acDistinct})), P(apArgumentList)})}),
                 T(acRParen)}),
            Builders::FunctionCall);
    g->Rule(apArgumentList, "ArgumentList",
            Opt(Seq({P(apExpression), Rep(Seq({T(acComma), P(apExpression)}))})),
            Builders::ArgumentList);
    // Unlike ArgumentList, this needs at least one expression, so "In ()" is refused.
    g->Rule(apExpressionList, "ExpressionList",
            Seq({P(apExpression), Rep(Seq({T(acComma), P(apExpression)}))}),
            Builders::ExpressionList);
    g->Rule(apLiteral, "Literal",
            Choice({T(acIntNumber), T(acRealNumber), T(acNull), P(apString), T(acHexNumber),
                    T(acYes), T(acNo), T(acTrue), T(acFalse), T(acDateLiteral)}),
            BuildLiteral);

    // The rules a parse can start from. etFromObject starts at a single source, so a join is read
    // there only inside parentheses.
    g->Entry(etSelectStatement, apSelectStatement);
    g->Entry(etObjectName, apObjectName);
    g->Entry(etExpression, apExpression);
    g->Entry(etSelectItem, apSelectItem);
    g->Entry(etSearchCondition, apSearchCondition);
    g->Entry(etFromObject, apFromSource);
    g->Entry(etIdentifier, apIdentifier);
    g->Finalize();
    return g;
}

} // namespace

// Derived from the order of the token kinds: the loop runs from acAvg to acZone and leaves out the
// exceptions. A keyword kind added inside that range becomes a column name unless it is excluded
// here, and one outside it does not.
const std::vector<int> &ACCESSColumnNameKeywords()
{
    static const std::vector<int> kinds = [] {
        std::vector<int> list;
        for (int kind = acAvg; kind <= acZone; ++kind) {
            // The ColumnName rule adds END-EXEC itself; listing it here would give that rule the
            // same alternative twice.
            if (kind == acEndExec)
                continue;
            bool excluded = false;
            for (int other : {acIn, acInindex, acOf, acOleobject, acOnly, acYes})
                excluded = excluded || kind == other;
            for (int other : kIdentifierKeywords)
                excluded = excluded || kind == other;
            if (!excluded)
                list.push_back(kind);
        }
        return list;
    }();
    return kinds;
}

const TztGrammar &ACCESSGrammar()
{
    // The static is initialised once, and C++ makes other threads wait for it. The object is not
    // deleted, so the reference stays valid even while other statics are destroyed at exit.
    static const TztGrammar *grammar = MakeGrammar();
    return *grammar;
}

ACCESSParser::ACCESSParser(TztBaseScanner *scanner, TztBaseSQLContext *context)
    : TztGrammarParser(ACCESSGrammar(), scanner, context)
{
}

} // namespace Qb
