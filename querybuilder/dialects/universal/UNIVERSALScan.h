#pragma once

// The universal scanner: the token kinds of the universal dialect, which serves any server
// through a server descriptor, and the rules that cut query text into them. It delivers every
// quoted form it knows (square brackets, double quotes, back quotes) whatever the server;
// "?", ":" and "@" are plain symbols; "||" is the concatenation; block comments do not nest.

#include "querybuilder/core/ztDialectScanner.h"

namespace Qb {

/// The universal token kinds (fixed numbers: the parser tests them). 0 is the end of the text,
/// 134 the no-symbol kind no rule accepts.
enum TUniversalKind {
    ukEof = 0,
    ukIntNumber = 1,
    ukRealNumber = 2,
    ukOdbcDateTime = 3,
    ukIdent = 4,
    ukBracketIdent = 5,
    ukDQuoteIdent = 6,
    ukBQuoteIdent = 7,
    ukHexNumber = 8,
    ukString = 9,
    ukDot = 10,
    ukComma = 11,
    ukAvg = 12,   // avg
    ukMin = 13,   // min
    ukMax = 14,   // max
    ukSum = 15,   // sum
    ukCount = 16,   // count
    ukLike = 17,   // like
    ukBetween = 18,   // between
    ukIn = 19,   // in
    ukOrder = 21,   // order
    ukBy = 22,   // by
    ukAsc = 23,   // asc
    ukDesc = 24,   // desc
    ukUnion = 25,   // union
    ukExcept = 26,   // except
    ukIntersect = 27,   // intersect
    ukAll = 28,   // all
    ukWhere = 31,   // where
    ukHaving = 32,   // having
    ukSelect = 33,   // select
    ukDistinct = 34,   // distinct
    ukGroup = 35,   // group
    ukAs = 39,   // as
    ukFrom = 40,   // from
    ukCross = 41,   // cross
    ukJoin = 42,   // join
    ukInner = 43,   // inner
    ukLeft = 44,   // left
    ukRight = 45,   // right
    ukFull = 46,   // full
    ukOuter = 47,   // outer
    ukOn = 48,   // on
    ukOr = 49,   // or
    ukAnd = 50,   // and
    ukNot = 51,   // not
    ukTrue = 52,   // true
    ukFalse = 53,   // false
    ukIs = 54,   // is
    ukNull = 55,   // null
    ukEscape = 56,   // escape
    ukExists = 57,   // exists
    ukSome = 58,   // some
    ukAny = 59,   // any
    ukYear = 69,   // year
    ukMonth = 70,   // month
    ukDay = 71,   // day
    ukHour = 72,   // hour
    ukMinute = 73,   // minute
    ukCase = 74,   // case
    ukWhen = 75,   // when
    ukThen = 76,   // then
    ukElse = 77,   // else
    ukEnd = 78,   // end
    ukInt = 79,   // int
    ukInteger = 80,   // integer
    ukSmallint = 81,   // smallint
    ukReal = 82,   // real
    ukDouble = 83,   // double
    ukPrecision = 84,   // precision
    ukDate = 85,   // date
    ukNational = 86,   // national
    ukChar = 87,   // char
    ukCharacter = 88,   // character
    ukVarying = 89,   // varying
    ukVarchar = 90,   // varchar
    ukNchar = 91,   // nchar
    ukBit = 92,   // bit
    ukFloat = 93,   // float
    ukDecimal = 94,   // decimal
    ukDec = 95,   // dec
    ukNumeric = 96,   // numeric
    ukTime = 97,   // time
    ukTimestamp = 98,   // timestamp
    ukWith = 99,   // with
    ukZone = 100,   // zone
    ukInterval = 101,   // interval
    ukTo = 102,   // to
    ukSecond = 103,   // second
    ukCast = 104,   // cast
    ukSubstring = 105,   // substring
    ukFor = 106,   // for
    ukPosition = 107,   // position
    ukCharLength = 108,   // char_length
    ukCharacterLength = 109,   // character_length
    ukOctetLength = 110,   // octet_length
    ukBitLength = 111,   // bit_length
    ukExtract = 112,   // extract
    ukUpper = 113,   // upper
    ukLower = 114,   // lower
    ukConvert = 115,   // convert
    ukTranslate = 116,   // translate
    ukTrim = 117,   // trim
    ukCurrentTime = 118,   // current_time
    ukCurrentTimestamp = 119,   // current_timestamp
    ukMicrosecond = 120,   // microsecond
    ukNullif = 121,   // nullif
    ukCoalesce = 122,   // coalesce
    ukCurrentUser = 123,   // current_user
    ukSessionUser = 124,   // session_user
    ukSystemUser = 125,   // system_user
    ukSemicolon = 20,
    ukLParen = 29,
    ukRParen = 30,
    ukStar = 36,
    ukEq = 37,
    ukDotStar = 38,
    ukPlus = 60,
    ukMinus = 61,
    ukConcat = 62,
    ukSlash = 63,
    ukPercent = 64,
    ukTilde = 65,   // the keyword "~"
    ukQuestion = 66,
    ukColon = 67,
    ukAt = 68,
    ukNe = 126,      // <>
    ukNe2 = 127,     // !=
    ukLe = 128,
    ukNotGt = 129,   // !>
    ukLt = 130,
    ukGe = 131,
    ukNotLt = 132,   // !<
    ukGt = 133,
    ukNoSym = 134,
    ukKindCount = 135
};

class UNIVERSALScanner : public TztDialectScanner
{
public:
    UNIVERSALScanner();

protected:
    void Init() override;
    void ReadRule(TztToken &token, int rule) override;
};

} // namespace Qb
