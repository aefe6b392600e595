#pragma once

// The SQL Server scanner: the token kinds of the SQL Server dialect and the rules that cut
// T-SQL query text into them. Square brackets and double quotes make names, N'...' is a
// national string, "?", ":" and "@" begin parameters that carry their name ("@@" is a symbol
// of its own), "^", "|" and "&" are operators, block comments nest. Strings, national strings,
// bracketed and quoted names and comments end exactly where core/sql's TMSSQLTokenizer ends
// them (the batch splitter's reading of T-SQL); the scanner tests hold the two side by side.

#include "querybuilder/core/ztDialectScanner.h"

namespace Qb {

/// The SQL Server token kinds (fixed numbers: the parser tests them). 0 is the end of the
/// text, 333 the no-symbol kind no rule accepts. Keywords are spelled in lower case as their
/// names say ("count_big" is msCountBig); the keywords that begin "f_" stand for the server
/// variables only when written so (‹@@rowcount› is "@@" and the keyword rowcount).
enum TMSSQLKind {
    msEof = 0,
    msIntNumber = 1,
    msRealNumber = 2,
    msOdbcDateTime = 3,
    msIdent = 4,
    msBracketIdent = 5,
    msDQuoteIdent = 6,
    msHexNumber = 7,
    msString = 8,
    msNString = 9,
    msQMarkParam = 10,
    msColonParam = 11,
    msAtVariable = 12,
    msAvg = 13,
    msSum = 14,
    msCount = 15,
    msCountBig = 16,   // count_big
    msChecksumAgg = 17,   // checksum_agg
    msMax = 18,
    msMin = 19,
    msStdev = 20,
    msStdevp = 21,
    msVar = 22,
    msVarp = 23,
    msChecksum = 24,
    msBinaryChecksum = 25,   // binary_checksum
    msAdd = 26,
    msExcept = 27,
    msPercent = 28,
    msAll = 29,
    msExec = 30,
    msPlan = 31,
    msAlter = 32,
    msExecute = 33,
    msPrecision = 34,
    msAnd = 35,
    msExists = 36,
    msPrimary = 37,
    msAny = 38,
    msExit = 39,
    msPrint = 40,
    msAs = 41,
    msFetch = 42,
    msProc = 43,
    msAsc = 44,
    msFile = 45,
    msProcedure = 46,
    msAuthorization = 47,
    msFillfactor = 48,
    msPublic = 49,
    msBackup = 50,
    msFor = 51,
    msRaiserror = 52,
    msBegin = 53,
    msForeign = 54,
    msRead = 55,
    msBetween = 56,
    msFreetext = 57,
    msReadtext = 58,
    msBreak = 59,
    msFreetexttable = 60,
    msReconfigure = 61,
    msBrowse = 62,
    msFrom = 63,
    msReferences = 64,
    msBulk = 65,
    msFull = 66,
    msReplication = 67,
    msBy = 68,
    msFunction = 69,
    msRestore = 70,
    msCascade = 71,
    msGoto = 72,
    msRestrict = 73,
    msCase = 74,
    msGrant = 75,
    msReturn = 76,
    msCheck = 77,
    msGroup = 78,
    msRevoke = 79,
    msCheckpoint = 80,
    msHaving = 81,
    msRight = 82,
    msClose = 83,
    msHoldlock = 84,
    msRollback = 85,
    msClustered = 86,
    msIdentity = 87,
    msRowcount = 88,
    msCoalesce = 89,
    msIdentityInsert = 90,   // identity_insert
    msRowguidcol = 91,
    msCollate = 92,
    msIdentitycol = 93,
    msRule = 94,
    msColumn = 95,
    msIf = 96,
    msSave = 97,
    msCommit = 98,
    msIn = 99,
    msSchema = 100,
    msCompute = 101,
    msIndex = 102,
    msSelect = 103,
    msConstraint = 104,
    msInner = 105,
    msSessionUser = 106,   // session_user
    msContains = 107,
    msInsert = 108,
    msSet = 109,
    msContainstable = 110,
    msIntersect = 111,
    msSetuser = 112,
    msContinue = 113,
    msInto = 114,
    msShutdown = 115,
    msConvert = 116,
    msIs = 117,
    msSome = 118,
    msCreate = 119,
    msJoin = 120,
    msStatistics = 121,
    msCross = 122,
    msKey = 123,
    msSystemUser = 124,   // system_user
    msCurrent = 125,
    msKill = 126,
    msTable = 127,
    msCurrentDate = 128,   // current_date
    msLeft = 129,
    msTextsize = 130,
    msCurrentTime = 131,   // current_time
    msLike = 132,
    msThen = 133,
    msCurrentTimestamp = 134,   // current_timestamp
    msLineno = 135,
    msTo = 136,
    msCurrentUser = 137,   // current_user
    msLoad = 138,
    msTop = 139,
    msCursor = 140,
    msNational = 141,
    msTran = 142,
    msDatabase = 143,
    msNocheck = 144,
    msTransaction = 145,
    msDbcc = 146,
    msNonclustered = 147,
    msTrigger = 148,
    msDeallocate = 149,
    msNot = 150,
    msTruncate = 151,
    msDeclare = 152,
    msNull = 153,
    msTsequal = 154,
    msDefault = 155,
    msNullif = 156,
    msUnion = 157,
    msDelete = 158,
    msOf = 159,
    msUnique = 160,
    msDeny = 161,
    msOff = 162,
    msUpdate = 163,
    msDesc = 164,
    msOffsets = 165,
    msUpdatetext = 166,
    msDisk = 167,
    msOn = 168,
    msUse = 169,
    msDistinct = 170,
    msOpen = 171,
    msUser = 172,
    msDistributed = 173,
    msOpendatasource = 174,
    msValues = 175,
    msDouble = 176,
    msOpenquery = 177,
    msVarying = 178,
    msDrop = 179,
    msOpenrowset = 180,
    msView = 181,
    msDummy = 182,
    msOpenxml = 183,
    msWaitfor = 184,
    msDump = 185,
    msOption = 186,
    msWhen = 187,
    msElse = 188,
    msOr = 189,
    msWhere = 190,
    msEnd = 191,
    msOrder = 192,
    msWhile = 193,
    msErrlvl = 194,
    msOuter = 195,
    msWith = 196,
    msEscape = 197,
    msOver = 198,
    msWritetext = 199,
    msSemicolon = 200,
    msGo = 201,
    msComma = 202,
    msLParen = 203,
    msRParen = 204,
    msTies = 205,
    msCube = 206,
    msRollup = 207,
    msHash = 208,
    msConcat = 209,
    msMerge = 210,
    msLoop = 211,
    msFast = 212,
    msForce = 213,
    msMaxdop = 214,
    msRobust = 215,
    msKeep = 216,
    msKeepfixed = 217,
    msExpand = 218,
    msViews = 219,
    msXml = 220,
    msRaw = 221,
    msAuto = 222,
    msExplicit = 223,
    msXmldata = 224,
    msElements = 225,
    msBinary = 226,
    msBase64 = 227,
    msEq = 228,
    msTrue = 229,
    msFalse = 230,
    msUnknown = 231,
    msStar = 232,
    msCaret = 233,
    msBar = 234,
    msPlus = 235,
    msMinus = 236,
    msAmp = 237,
    msSlash = 238,
    msPercentSign = 239,   // %
    msTilde = 240,   // ~
    msDatename = 241,
    msDatepart = 242,
    msDatediff = 243,
    msDateadd = 244,
    msPartition = 245,
    msText = 246,
    msChar = 247,
    msCharacter = 248,
    msCast = 249,
    msDotStar = 250,
    msAtAt = 251,
    msRemote = 252,
    msFastfirstrow = 253,
    msNolock = 254,
    msPaglock = 255,
    msReadcommitted = 256,
    msReadpast = 257,
    msReaduncommitted = 258,
    msRepeatableread = 259,
    msRowlock = 260,
    msSerializable = 261,
    msTablock = 262,
    msTablockx = 263,
    msUpdlock = 264,
    msXlock = 265,
    msNchar = 266,
    msDot = 267,
    msFConnections = 268,   // f_connections
    msFCpuBusy = 269,   // f_cpu_busy
    msFCursorRows = 270,   // f_cursor_rows
    msFDatefirst = 271,   // f_datefirst
    msFDbts = 272,   // f_dbts
    msFError = 273,   // f_error
    msFFetchStatus = 274,   // f_fetch_status
    msFIdentity = 275,   // f_identity
    msFIdle = 276,   // f_idle
    msFIoBusy = 277,   // f_io_busy
    msFLangid = 278,   // f_langid
    msFLanguage = 279,   // f_language
    msFLockTimeout = 280,   // f_lock_timeout
    msFMaxConnections = 281,   // f_max_connections
    msFMaxPrecision = 282,   // f_max_precision
    msFNestlevel = 283,   // f_nestlevel
    msFOptions = 284,   // f_options
    msFPackReceived = 285,   // f_pack_received
    msFPackSent = 286,   // f_pack_sent
    msFPacketErrors = 287,   // f_packet_errors
    msFProcid = 288,   // f_procid
    msFRemserver = 289,   // f_remserver
    msFRowcount = 290,   // f_rowcount
    msFServername = 291,   // f_servername
    msFServicename = 292,   // f_servicename
    msFSpid = 293,   // f_spid
    msFTextsize = 294,   // f_textsize
    msFTimeticks = 295,   // f_timeticks
    msFTotalErrors = 296,   // f_total_errors
    msFTotalRead = 297,   // f_total_read
    msFTotalWrite = 298,   // f_total_write
    msFTrancount = 299,   // f_trancount
    msFVersion = 300,   // f_version
    msBigint = 301,
    msInt = 302,
    msInteger = 303,
    msSmallint = 304,
    msTinyint = 305,
    msBit = 306,
    msReal = 307,
    msMoney = 308,
    msSmallmoney = 309,
    msDatetime = 310,
    msSmalldatetime = 311,
    msNtext = 312,
    msImage = 313,
    msSqlVariant = 314,   // sql_variant
    msTimestamp = 315,
    msRowversion = 316,
    msUniqueidentifier = 317,
    msFloat = 318,
    msNvarchar = 319,
    msVarchar = 320,
    msVarbinary = 321,
    msDecimal = 322,
    msDec = 323,
    msNumeric = 324,
    msNe = 325,
    msNe2 = 326,
    msLe = 327,
    msNotGt = 328,
    msLt = 329,
    msGe = 330,
    msNotLt = 331,
    msGt = 332,
    msNoSym = 333,
    msKindCount = 334
};

class MSSQLScanner : public TztDialectScanner
{
public:
    MSSQLScanner();

protected:
    void Init() override;
    void ReadRule(TztToken &token, int rule) override;

private:
    /// "?", ":" or "@" and the parameter's name: name characters, a bracketed or a quoted
    /// part; "@@" is a symbol.
    void ReadParameter(TztToken &token);
    bool IsNameChar(int c) const;
};

} // namespace Qb
