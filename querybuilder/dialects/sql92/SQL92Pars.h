#pragma once

// The ANSI SQL-92 parser: its grammar (productions, look-ahead sets and gates) as a table for
// the grammar runtime, and one builder per production that makes the core's syntax-tree nodes.

#include "querybuilder/core/ztGrammar.h"

namespace Qb {

/// The productions of the SQL-92 grammar (the universal grammar has the same ones, without
/// the EXTRACT forms).
enum TSQL92Production {
    spIdentifier,
    spKeywordAsIdentifier,
    spQualifiedName,
    spExpression,
    spAdditiveExpression,
    spMultiplicativeExpression,
    spPrefixExpression,
    spPrimaryExpression,
    spConstant,
    spStringLiteral,
    spColumnReference,
    spSearchCondition,
    spAndCondition,
    spNotCondition,
    spPredicate,
    spComparisonOperator,
    spQuantifiedSubSelect,
    spInValueList,
    spSelectStatement,
    spQueryExpression,
    spQueryTerm,
    spSubSelect,
    spOrderByClause,
    spOrderByItem,
    spColumnAlias,
    spSelectBlock,
    spSelectHead,
    spSelectList,
    spSelectItem,
    spFromClause,
    spGroupByClause,
    spFromItemList,
    spJoinedItem,
    spFromItem,
    spDatabaseObject,
    spObjectAlias,
    spFunctionCall,
    spFunctionNameKeyword,
    spArgumentList,
    spCaseExpression,
    spCastExpression,
    spSubstringExpression,
    spExtractExpression,
    spExtractCall,
    spExtractField,
    spPrimaryDateTimeField,
    spTimeZoneField,
    spDateTimeField,
    spDataType,
    spUserType,
    spIntervalLeadingField,
    spIntervalTrailingField,
    spIntervalSingleField,
    spProductionCount
};

/// The token kinds that the SQL-92 grammar names and both dialects of the family (SQL-92 and
/// universal) have, by their name without the dialect's prefix.
#define TW_SQL92_FAMILY_KINDS(X) \
    X(All) X(And) X(Any) X(As) X(Asc) X(Avg) X(Between) X(Bit) X(BitLength) X(By) X(Case) \
    X(Cast) X(Char) X(CharLength) X(Character) X(CharacterLength) X(Coalesce) X(Colon) X(Comma) \
    X(Concat) X(Convert) X(Count) X(Cross) X(CurrentTime) X(CurrentTimestamp) X(CurrentUser) \
    X(DQuoteIdent) X(Date) X(Day) X(Dec) X(Decimal) X(Desc) X(Distinct) X(Dot) X(DotStar) \
    X(Double) X(Else) X(End) X(Eq) X(Escape) X(Except) X(Exists) X(Extract) X(False) X(Float) \
    X(For) X(From) X(Full) X(Ge) X(Group) X(Gt) X(Having) X(HexNumber) X(Hour) X(Ident) X(In) \
    X(Inner) X(Int) X(IntNumber) X(Integer) X(Intersect) X(Interval) X(Is) X(Join) X(LParen) \
    X(Le) X(Left) X(Like) X(Lower) X(Lt) X(Max) X(Min) X(Minus) X(Minute) X(Month) X(National) \
    X(Nchar) X(Ne) X(Ne2) X(Not) X(NotGt) X(NotLt) X(Null) X(Nullif) X(Numeric) X(OctetLength) \
    X(OdbcDateTime) X(On) X(Or) X(Order) X(Outer) X(Percent) X(Plus) X(Position) X(Precision) \
    X(Question) X(RParen) X(Real) X(RealNumber) X(Right) X(Second) X(Select) X(Semicolon) \
    X(SessionUser) X(Slash) X(Smallint) X(Some) X(Star) X(String) X(Substring) X(Sum) \
    X(SystemUser) X(Then) X(Tilde) X(Time) X(Timestamp) X(To) X(Translate) X(Trim) X(True) \
    X(Union) X(Upper) X(Varchar) X(Varying) X(When) X(Where) X(With) X(Year) X(Zone)

/// The kinds of one dialect of the SQL-92 family, as its scanner numbers them; -1 marks a
/// kind the dialect has not (its grammar never names it).
struct TSQL92FamilyKinds {
#define TW_SQL92_FAMILY_FIELD(name) int name = -1;
    TW_SQL92_FAMILY_KINDS(TW_SQL92_FAMILY_FIELD)
#undef TW_SQL92_FAMILY_FIELD
    // SQL-92 only.
    int TimezoneHour = -1;
    int TimezoneMinute = -1;
    // Universal only.
    int BracketIdent = -1;
    int BQuoteIdent = -1;
    int At = -1;
    int Microsecond = -1;
};

/// The grammar of the SQL-92 family over a dialect's kinds. The universal dialect differs from
/// SQL-92 in a few rules: square-bracket and back-quote names, "@" parameters, more function
/// name keywords (LEFT, RIGHT and the date parts) and no EXTRACT form, a search condition as
/// first argument of a call, an argument list even when empty, aggregate names as written.
TztGrammar *MakeSQL92FamilyGrammar(const TSQL92FamilyKinds &kinds, bool universal);

/// The SQL-92 grammar, built once and shared by every parser on any thread.
const TztGrammar &SQL92Grammar();

class SQL92Parser : public TztGrammarParser
{
public:
    SQL92Parser(TztBaseScanner *scanner, TztBaseSQLContext *context);
};

} // namespace Qb
