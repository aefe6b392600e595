#pragma once

// Builders that every dialect grammar shares: the productions whose rule has the same shape in
// each dialect (a dotted name, a binary operator level, OR and AND lists, ORDER BY, a select
// list, CASE, CAST, a function call, ...). A dialect names them in its grammar table instead
// of writing its own; each function's comment gives the rule shape it reads, item by item, and
// a rule that differs in any item needs the dialect's own builder.
//
// Keyword and symbol kinds never matter here (builders read the chosen path, not kinds), so
// one builder serves every dialect's numbering.

#include "querybuilder/core/ztGrammar.h"

namespace Qb {

class TSQLQualifiedName;
class TSQLExpressionIs;
class TSQLJoinKind;
class TastNodeWithList;
class TSQLExpressionConstant;
class TSQLSubQuerySelectExpression;

namespace Builders {

/// P(x): the node of the one production called.
TastNode *PassThrough(TztBuild &b, TztMatch m, TastNode *target);
/// X { ( op | op ... ) X }: operands folded to the left in binary-operator nodes.
TastNode *BinaryLevel(TztBuild &b, TztMatch m, TastNode *target);
/// ( ( op | op ... ) PrefixExpression | PrimaryExpression ): a prefix-operator node or the
/// primary's node.
TastNode *PrefixExpression(TztBuild &b, TztMatch m, TastNode *target);
/// One string token (or a choice of string tokens): a string token node with the text as
/// written.
TastNode *StringLiteral(TztBuild &b, TztMatch m, TastNode *target);
/// ( name | "quoted name" | keyword ): an identifier; a double-quoted one is unquoted.
TastNode *DoubleQuotedIdentifier(TztBuild &b, TztMatch m, TastNode *target);
/// Identifier appended as the last part of the object name the caller hands over (a new one
/// when none).
TastNode *ObjectNamePart(TztBuild &b, TztMatch m, TastNode *target);
/// { Identifier "." } Identifier: the parts in written order (fills \a target when given).
TastNode *QualifiedName(TztBuild &b, TztMatch m, TastNode *target);

/// Gate of an INTO clause: open unless the context's syntax provider denies INTO.
bool IntoClauseAllowed(const TztBaseParser &parser);
/// A number token as a 32-bit signed integer; the conversion error names the token.
int IntegerOf(TztMatch number);
/// A parameter from its token's text: the first character the prefix, the rest (if any) the
/// name.
TastNode *PrefixedParameter(TztBaseSQLContext *context, const QString &text);
/// A name part that may be left out: ( Identifier | ) gives an empty identifier for the
/// empty alternative; a plain Identifier call gives its node.
TastNode *OptionalNamePart(TztBuild &b, TztMatch m);
/// [ [ X "." ] X "." ] X: a database object name, X built by its rule (fills \a target when
/// given).
TastNode *NestedObjectName(TztBuild &b, TztMatch m, TastNode *target);
/// The alternatives most Constant rules start with: ( IntNumber | RealNumber | NULL |
/// StringLiteral | HexNumber | OdbcDateTime | ... ), added to \a constant; false (nothing
/// added) for a later alternative, which the dialect builds itself.
bool AddCommonConstant(TztBuild &b, TztMatch m, TSQLExpressionConstant *constant);
/// X { OR X } and X { AND X }: one OR (AND) node over every operand, or the single operand.
TastNode *OrList(TztBuild &b, TztMatch m, TastNode *target);
TastNode *AndList(TztBuild &b, TztMatch m, TastNode *target);
/// ( NOT NotCondition | Predicate ).
TastNode *NotCondition(TztBuild &b, TztMatch m, TastNode *target);
/// ( op | op ... ): an operator node with the operator as written.
TastNode *ComparisonOperator(TztBuild &b, TztMatch m, TastNode *target);
/// ( ALL | SOME | ANY ) "(" SubSelect ")" into the comparison node the caller made (with its
/// left operand and operator).
TastNode *QuantifiedSubSelect(TztBuild &b, TztMatch m, TastNode *target);
/// Makes the node of an IS tail from the match of its word (NULL, or a dialect's choice of
/// words), the left operand set by the caller.
using TztIsNodeMaker = TSQLExpressionIs *(*)(TztBaseSQLContext *context, TztMatch word);
/// ( "(" SearchCondition ")" | ( | Expression ) Tail | EXISTS "(" SubSelect ")" | ... ), the
/// tail being ( "=" ( TRUE | FALSE ) | ComparisonOperator ( Expression | QuantifiedSubSelect )
/// | IS [ NOT ] word | [ NOT ] LIKE Expression [ ESCAPE Expression ] | [ NOT ] BETWEEN
/// Expression AND Expression | [ NOT ] IN "(" ( SubSelect | InValueList ) ")" ): the node of
/// the first three alternatives (a dialect builds its further ones itself).
TastNode *PredicateOf(TztBuild &b, TztMatch m, TztIsNodeMaker isNode);
/// The IS node of IS [ NOT ] NULL.
TSQLExpressionIs *IsNullNode(TztBaseSQLContext *context, TztMatch word);
/// PredicateOf with IS [ NOT ] NULL as the only IS tail.
TastNode *PredicateWithIsNull(TztBuild &b, TztMatch m, TastNode *target);
/// X { "," X }: an expressions list.
TastNode *ExpressionList(TztBuild &b, TztMatch m, TastNode *target);

/// QueryExpression [ OrderByClause ]: a sub-query statement.
TastNode *SubSelect(TztBuild &b, TztMatch m, TastNode *target);
/// ( SelectBlock | "(" QueryExpression ")" ): the block, or a bracketed union part.
TastNode *QueryTerm(TztBuild &b, TztMatch m, TastNode *target);
/// ORDER BY OrderByItem { "," OrderByItem }.
TastNode *OrderByClause(TztBuild &b, TztMatch m, TastNode *target);
/// Expression [ ( ASC | DESC ) ].
TastNode *OrderByItem(TztBuild &b, TztMatch m, TastNode *target);
/// ( Identifier | StringLiteral ) into the alias node the caller made.
TastNode *ColumnAlias(TztBuild &b, TztMatch m, TastNode *target);
/// Identifier (a production call) into the alias node the caller made.
TastNode *ColumnAliasName(TztBuild &b, TztMatch m, TastNode *target);
/// Identifier [ "(" ColumnNameList ")" ] AS "(" SubSelect ")": a WITH clause item.
TastNode *CommonTableExpression(TztBuild &b, TztMatch m, TastNode *target);
/// [ SelectItem { "," SelectItem } ]: the select items (none when absent).
TastNode *SelectList(TztBuild &b, TztMatch m, TastNode *target);
/// ( "*" | ColumnAlias "=" Expression | DatabaseObject ".*" | Expression [ [ AS ] ColumnAlias ] ).
TastNode *SelectItem(TztBuild &b, TztMatch m, TastNode *target);
/// ( "*" | DatabaseObject ".*" | Expression [ [ AS ] ColumnAlias ] ).
TastNode *SelectItemAsAlias(TztBuild &b, TztMatch m, TastNode *target);
/// GROUP BY Expression { "," Expression }.
TastNode *GroupByClause(TztBuild &b, TztMatch m, TastNode *target);
/// FROM [ FromItemList ].
TastNode *FromClause(TztBuild &b, TztMatch m, TastNode *target);
/// FromItem { JoinedItem } appended to the group the caller hands over.
TastNode *FromItemList(TztBuild &b, TztMatch m, TastNode *target);
/// The source of a join with ON, from the alternative's items: [1] JOIN, [2] FromItem, [3]
/// the optional nested joins [ JoinedItem { JoinedItem } ], [4] ON, [5] SearchCondition. A
/// source with nested joins becomes a group of the source and its joins.
TastNode *JoinedSource(TztBuild &b, TztMatch s, TSQLJoinKind *kind);
/// ( INNER | ( LEFT | RIGHT | FULL ) [ OUTER ] ): the join kind as written.
TSQLJoinKind *WrittenJoinKind(TztBaseSQLContext *context, TztMatch written);
/// [ AS ] Identifier.
TastNode *ObjectAlias(TztBuild &b, TztMatch m, TastNode *target);

/// ( FunctionNameKeyword | QualifiedName ) "(" ( "*" | [ ALL | DISTINCT ] ArgumentList ) ")":
/// an aggregate (the name spelled as the provider's lists spell it) or a function. A call
/// with DISTINCT is an aggregate whatever its name (dropping the word would change the rows);
/// an aggregate called with "()" keeps its brackets empty.
TastNode *FunctionCall(TztBuild &b, TztMatch m, TastNode *target);
/// The same, the aggregate's name kept as written.
TastNode *FunctionCallAsWritten(TztBuild &b, TztMatch m, TastNode *target);
/// FunctionCall OVER "(" [ PARTITION BY Expression { "," Expression } ] [ OrderByClause ] ")":
/// a node list of the call, the words, the partition expressions and the ORDER BY clause (which
/// writes only its items), spaced as written.
TastNode *WindowedFunctionCall(TztBuild &b, TztMatch m, TastNode *target);
/// [ Expression { "," Expression } ]: an expressions list, nil without arguments.
TastNode *ArgumentList(TztBuild &b, TztMatch m, TastNode *target);
/// CASE ( Expression W { W } | W' { W' } ) [ ELSE Expression ] END, W being
/// WHEN Expression THEN Expression and W' WHEN SearchCondition THEN Expression.
TastNode *CaseExpression(TztBuild &b, TztMatch m, TastNode *target);
/// EXTRACT "(" Field FROM Expression ")": the words and the field in a node list.
TastNode *ExtractFunction(TztBuild &b, TztMatch m, TastNode *target);
/// The field of EXTRACT: a non-second field (alternative 0, built by its own rule) or SECOND.
TastNode *ExtractDateTimeField(TztBuild &b, TztMatch m, TastNode *target);
/// TIMEZONE_HOUR | TIMEZONE_MINUTE, as the keyword spelled the one way.
TastNode *ExtractTimeZoneField(TztBuild &b, TztMatch m, TastNode *target);
/// YEAR | MONTH | DAY | HOUR | MINUTE, as the keyword spelled the one way.
TastNode *ExtractNonSecondField(TztBuild &b, TztMatch m, TastNode *target);
/// CAST "(" Expression AS DataType ")".
TastNode *CastExpression(TztBuild &b, TztMatch m, TastNode *target);

/// SUBSTRING "(" Expression FROM Expression [ FOR Expression ] ")": a SubString function node
/// whose arguments are the two or three expressions.
TastNode *SubstringExpression(TztBuild &b, TztMatch m, TastNode *target);

/// Data types. A built-in type is a token list of fixed spellings ("sep" below: a separator).
/// "(" n [ "," m ] ")" of a type: \a part is the group's body, \a first and \a second (-1: none)
/// the places of the number and of the optional [ "," m ] group.
void AppendTypePrecision(TastNodeWithList *list, TztMatch part, int first, int second = -1);
/// The keyword \a spelling for \a token (whatever its case as written), after a sep when
/// \a spaceBefore.
void AppendTypeWord(TastNodeWithList *list, TztMatch token, const char *spelling,
                    bool spaceBefore);
/// The built-in type forms both the SQL-92 family and DB2 write, by their alternative
/// number \a form (\a g being its body):
/// 1 ( [ NATIONAL ] ( CHAR | CHARACTER ) [ VARYING ] | VARCHAR | NCHAR [ VARYING ]
///   | BIT [ VARYING ] | FLOAT ) [ "(" n ")" ];
/// 2 ( DECIMAL | DEC | NUMERIC ) [ "(" p [ "," s ] ")" ];
/// 3 ( TIME | TIMESTAMP ) [ "(" p ")" ] [ WITH TIME ZONE ];
/// 4 INTERVAL ( Leading TO Trailing | Single ), the fields built into the list by their rules.
void AppendStandardType(TztBuild &b, int form, TztMatch g, TastNodeWithList *list);
/// QualifiedName: a user type of that name.
TastNode *UserType(TztBuild &b, TztMatch m, TastNode *target);
/// Interval fields, appended to the type's token list (the target):
/// NonSecondField [ "(" n ")" ].
TastNode *IntervalLeadingField(TztBuild &b, TztMatch m, TastNode *target);
/// ( NonSecondField | SECOND [ "(" n ")" ] ).
TastNode *IntervalTrailingField(TztBuild &b, TztMatch m, TastNode *target);
/// ( NonSecondField [ "(" n ")" ] | SECOND [ "(" n [ "," m ] ")" ] ).
TastNode *IntervalSingleField(TztBuild &b, TztMatch m, TastNode *target);

/// The parts of a name written as nested optional prefixes, [ [ X "." ] X "." ] X: the
/// prefix groups are read from the outermost inwards and appended in written order. \a part
/// builds one part's match (the identifier, or an empty one for a part left out).
void AppendNestedParts(TztBuild &b, TztMatch prefix, TSQLQualifiedName *name,
                       TastNode *(*part)(TztBuild &b, TztMatch m) = nullptr);
/// Operand { ( UNION | EXCEPT | ... ) [ ALL ] Operand } appended to the union parts the caller
/// hands over; each later part keeps its set operator as written.
TastNode *UnionQuery(TztBuild &b, TztMatch m, TastNode *target);
/// ( "," FromSource | CROSS JOIN FromSource | JoinType JOIN FromSource [ JoinPart
/// { JoinPart } ] ON Expression ), JoinType being ( ( INNER | ( LEFT | RIGHT | FULL )
/// [ OUTER ] ) | &JOIN ): the source carrying its join (a plain JOIN is an inner one).
TastNode *JoinPart(TztBuild &b, TztMatch m, TastNode *target);
/// ( "(" ( FromList ")" | SubQuery ")" ObjectAlias ) | Name "(" Arguments ")" [ ObjectAlias ]
/// | Name [ ObjectAlias ] ): a group, a derived table, a function or an object source.
TastNode *FromSource(TztBuild &b, TztMatch m, TastNode *target);
/// The items of Name "(" Arguments ")" [ ObjectAlias ]: a function source.
TastNode *FunctionSource(TztBuild &b, TztMatch s);
/// The items of Name [ ObjectAlias ]: an object source.
TastNode *ObjectSource(TztBuild &b, TztMatch s);
/// SelectHead [ FromClause ] [ WHERE Condition ] [ GroupByClause ] [ HAVING Condition ]...:
/// the first five items of a select block read into \a block (the head fills it).
void ReadSelectBlockParts(TztBuild &b, TztMatch m, TSQLSubQuerySelectExpression *block);
/// [ FromClause ] [ WHERE Condition ] [ GroupByClause ] [ HAVING Condition ] from item
/// \a first of a select block on, read into \a block.
void ReadSelectBlockClauses(TztBuild &b, TztMatch m, int first,
                            TSQLSubQuerySelectExpression *block);

} // namespace Builders
} // namespace Qb
