#pragma once

// The ANSI SQL-92 scanner: the token kinds of the SQL-92 dialect and the rules that cut query
// text into them. Square brackets, back quotes, "@", "#", "&" and "^" begin no token here;
// "?" and ":" are plain symbols; "||" is the concatenation; END-EXEC is one token; block
// comments do not nest.

#include "querybuilder/core/ztDialectScanner.h"

namespace Qb {

/// The SQL-92 token kinds (fixed numbers: the parser tests them). 0 is the end of the text,
/// 259 the no-symbol kind no rule accepts.
enum TSQL92Kind {
    sqEof = 0,
    sqIntNumber = 1,
    sqRealNumber = 2,
    sqOdbcDateTime = 3,
    sqIdent = 4,
    sqDQuoteIdent = 5,
    sqHexNumber = 6,
    sqString = 7,
    sqDot = 8,
    sqComma = 9,
    sqAvg = 10,   // avg
    sqMin = 11,   // min
    sqMax = 12,   // max
    sqSum = 13,   // sum
    sqCount = 14,   // count
    sqAbsolute = 15,   // absolute
    sqAction = 16,   // action
    sqAdd = 17,   // add
    sqAll = 18,   // all
    sqAllocate = 19,   // allocate
    sqAlter = 20,   // alter
    sqAnd = 21,   // and
    sqAny = 22,   // any
    sqAre = 23,   // are
    sqAs = 24,   // as
    sqAsc = 25,   // asc
    sqAssertion = 26,   // assertion
    sqAt = 27,   // at
    sqAuthorization = 28,   // authorization
    sqBegin = 29,   // begin
    sqBetween = 30,   // between
    sqBit = 31,   // bit
    sqBitLength = 32,   // bit_length
    sqBoth = 33,   // both
    sqBy = 34,   // by
    sqCascade = 35,   // cascade
    sqCascaded = 36,   // cascaded
    sqCase = 37,   // case
    sqCast = 38,   // cast
    sqCatalog = 39,   // catalog
    sqChar = 40,   // char
    sqCharacter = 41,   // character
    sqCharLength = 42,   // char_length
    sqCharacterLength = 43,   // character_length
    sqCheck = 44,   // check
    sqClose = 45,   // close
    sqCoalesce = 46,   // coalesce
    sqCollate = 47,   // collate
    sqCollation = 48,   // collation
    sqColumn = 49,   // column
    sqCommit = 50,   // commit
    sqConnect = 51,   // connect
    sqConnection = 52,   // connection
    sqConstraint = 53,   // constraint
    sqConstraints = 54,   // constraints
    sqContinue = 55,   // continue
    sqConvert = 56,   // convert
    sqCorresponding = 57,   // corresponding
    sqCreate = 58,   // create
    sqCross = 59,   // cross
    sqCurrent = 60,   // current
    sqCurrentDate = 61,   // current_date
    sqCurrentTime = 62,   // current_time
    sqCurrentTimestamp = 63,   // current_timestamp
    sqCurrentUser = 64,   // current_user
    sqCursor = 65,   // cursor
    sqDate = 66,   // date
    sqDay = 67,   // day
    sqDeallocate = 68,   // deallocate
    sqDec = 69,   // dec
    sqDecimal = 70,   // decimal
    sqDeclare = 71,   // declare
    sqDefault = 72,   // default
    sqDeferrable = 73,   // deferrable
    sqDeferred = 74,   // deferred
    sqDelete = 75,   // delete
    sqDesc = 76,   // desc
    sqDescribe = 77,   // describe
    sqDescriptor = 78,   // descriptor
    sqDiagnostics = 79,   // diagnostics
    sqDisconnect = 80,   // disconnect
    sqDistinct = 81,   // distinct
    sqDomain = 82,   // domain
    sqDouble = 83,   // double
    sqDrop = 84,   // drop
    sqElse = 85,   // else
    sqEnd = 86,   // end
    sqEscape = 88,   // escape
    sqExcept = 89,   // except
    sqException = 90,   // exception
    sqExec = 91,   // exec
    sqExecute = 92,   // execute
    sqExists = 93,   // exists
    sqExternal = 94,   // external
    sqExtract = 95,   // extract
    sqFalse = 96,   // false
    sqFetch = 97,   // fetch
    sqFirst = 98,   // first
    sqFloat = 99,   // float
    sqFor = 100,   // for
    sqForeign = 101,   // foreign
    sqFound = 102,   // found
    sqFrom = 103,   // from
    sqFull = 104,   // full
    sqGet = 105,   // get
    sqGlobal = 106,   // global
    sqGo = 107,   // go
    sqGoto = 108,   // goto
    sqGrant = 109,   // grant
    sqGroup = 110,   // group
    sqHaving = 111,   // having
    sqHour = 112,   // hour
    sqIdentity = 113,   // identity
    sqImmediate = 114,   // immediate
    sqIn = 115,   // in
    sqIndicator = 116,   // indicator
    sqInitially = 117,   // initially
    sqInner = 118,   // inner
    sqInput = 119,   // input
    sqInsensitive = 120,   // insensitive
    sqInsert = 121,   // insert
    sqInt = 122,   // int
    sqInteger = 123,   // integer
    sqIntersect = 124,   // intersect
    sqInterval = 125,   // interval
    sqInto = 126,   // into
    sqIs = 127,   // is
    sqIsolation = 128,   // isolation
    sqJoin = 129,   // join
    sqKey = 130,   // key
    sqLanguage = 131,   // language
    sqLast = 132,   // last
    sqLeading = 133,   // leading
    sqLeft = 134,   // left
    sqLevel = 135,   // level
    sqLike = 136,   // like
    sqLocal = 137,   // local
    sqLower = 138,   // lower
    sqMatch = 139,   // match
    sqMinute = 140,   // minute
    sqModule = 141,   // module
    sqMonth = 142,   // month
    sqNames = 143,   // names
    sqNational = 144,   // national
    sqNatural = 145,   // natural
    sqNchar = 146,   // nchar
    sqNext = 147,   // next
    sqNo = 148,   // no
    sqNot = 149,   // not
    sqNull = 150,   // null
    sqNullif = 151,   // nullif
    sqNumeric = 152,   // numeric
    sqOctetLength = 153,   // octet_length
    sqOf = 154,   // of
    sqOn = 155,   // on
    sqOnly = 156,   // only
    sqOpen = 157,   // open
    sqOption = 158,   // option
    sqOr = 159,   // or
    sqOrder = 160,   // order
    sqOuter = 161,   // outer
    sqOutput = 162,   // output
    sqOverlaps = 163,   // overlaps
    sqPad = 164,   // pad
    sqPartial = 165,   // partial
    sqPosition = 166,   // position
    sqPrecision = 167,   // precision
    sqPrepare = 168,   // prepare
    sqPreserve = 169,   // preserve
    sqPrimary = 170,   // primary
    sqPrior = 171,   // prior
    sqPrivileges = 172,   // privileges
    sqProcedure = 173,   // procedure
    sqPublic = 174,   // public
    sqRead = 175,   // read
    sqReal = 176,   // real
    sqReferences = 177,   // references
    sqRelative = 178,   // relative
    sqRestrict = 179,   // restrict
    sqRevoke = 180,   // revoke
    sqRight = 181,   // right
    sqRollback = 182,   // rollback
    sqRows = 183,   // rows
    sqSchema = 184,   // schema
    sqScroll = 185,   // scroll
    sqSecond = 186,   // second
    sqSection = 187,   // section
    sqSelect = 188,   // select
    sqSession = 189,   // session
    sqSessionUser = 190,   // session_user
    sqSet = 191,   // set
    sqSize = 192,   // size
    sqSmallint = 193,   // smallint
    sqSome = 194,   // some
    sqSpace = 195,   // space
    sqSql = 196,   // sql
    sqSqlcode = 197,   // sqlcode
    sqSqlerror = 198,   // sqlerror
    sqSqlstate = 199,   // sqlstate
    sqSubstring = 200,   // substring
    sqSystemUser = 201,   // system_user
    sqTable = 202,   // table
    sqTemporary = 203,   // temporary
    sqThen = 204,   // then
    sqTime = 205,   // time
    sqTimestamp = 206,   // timestamp
    sqTimezoneHour = 207,   // timezone_hour
    sqTimezoneMinute = 208,   // timezone_minute
    sqTo = 209,   // to
    sqTrailing = 210,   // trailing
    sqTransaction = 211,   // transaction
    sqTranslate = 212,   // translate
    sqTranslation = 213,   // translation
    sqTrim = 214,   // trim
    sqTrue = 215,   // true
    sqUnion = 216,   // union
    sqUnique = 217,   // unique
    sqUnknown = 218,   // unknown
    sqUpdate = 219,   // update
    sqUpper = 220,   // upper
    sqUsage = 221,   // usage
    sqUser = 222,   // user
    sqUsing = 223,   // using
    sqValue = 224,   // value
    sqValues = 225,   // values
    sqVarchar = 226,   // varchar
    sqVarying = 227,   // varying
    sqView = 228,   // view
    sqWhen = 229,   // when
    sqWhenever = 230,   // whenever
    sqWhere = 231,   // where
    sqWith = 232,   // with
    sqWork = 233,   // work
    sqWrite = 234,   // write
    sqYear = 235,   // year
    sqZone = 236,   // zone

    sqEndExec = 87,   // END-EXEC read as one token
    sqSemicolon = 237,
    sqLParen = 238,
    sqRParen = 239,
    sqStar = 240,
    sqEq = 241,
    sqDotStar = 242,
    sqPlus = 243,
    sqMinus = 244,
    sqConcat = 245,
    sqSlash = 246,
    sqPercent = 247,
    sqTilde = 248,   // the keyword "~"
    sqQuestion = 249,
    sqColon = 250,
    sqNe = 251,      // <>
    sqNe2 = 252,     // !=
    sqLe = 253,
    sqNotGt = 254,   // !>
    sqLt = 255,
    sqGe = 256,
    sqNotLt = 257,   // !<
    sqGt = 258,
    sqNoSym = 259,
    sqKindCount = 260
};

class SQL92Scanner : public TztDialectScanner
{
public:
    SQL92Scanner();

protected:
    void Init() override;
    void ReadRule(TztToken &token, int rule) override;
};

} // namespace Qb
